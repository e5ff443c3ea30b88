/*
 * Runs format texts with items of the form {index,width:format} through CompositeFormat and
 * compares the result. The Format helper turns success and failure alike into one string, so the
 * value table and the error table share one Case type and one kind of comparison. The last test
 * covers what a single argument cannot: order, reuse and an empty argument list.
 */
#include "host/common/composite_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using vorlan::CompositeFormat;
using vorlan::CompositeFormatError;
using vorlan::FormatArg;

std::string Format(std::string_view format, std::vector<FormatArg> args) {
  std::string out;
  CompositeFormatError error;
  // A failure becomes "error at", the position and the reason, so a row that fails unexpectedly
  // shows its cause in the test output.
  if (!CompositeFormat(format, args, out, &error)) return "error at " + std::to_string(error.position) + ": " + error.reason;
  return out;
}

struct Case {
  const char* format;
  FormatArg arg;
  const char* expected;
};

// Without a format, doubles keep 15 significant digits and floats 7. The exponent form starts once
// the whole part would need more digits than that: 123456789012345 stays plain and 1e15 becomes
// 1E+15. On the small side, 0.0001 stays plain and 0.00001 becomes 1E-05.
TEST(CompositeFormatTest, ValuesAndFormats) {
  const double third = 1.0 / 3.0;
  // Rounding can carry into a new digit, as 9.96 becomes 10.0, and a negative value that rounds to
  // zero loses its sign. With "0," 12500 is scaled to 12.5 and then rounds up to 13. Widths are
  // minimums, so "long" is not cut to 2. "{{{0}}}" reads as an escaped brace, an item and another
  // escaped brace.
  const Case cases[] = {
      // Text forms without a format.
      {"{0}", std::int64_t{-42}, "-42"},
      {"{0}", 0.1 + 0.2, "0.3"},  // 15 significant digits
      {"{0}", third, "0.333333333333333"},
      {"{0}", 2.5, "2.5"},
      {"{0}", 1e20, "1E+20"},
      {"{0}", 123456789012345.0, "123456789012345"},
      {"{0}", 1e15, "1E+15"},
      {"{0}", 0.0001, "0.0001"},
      {"{0}", 0.00001, "1E-05"},
      {"{0}", -0.0, "0"},
      {"{0}", 1.0f / 3.0f, "0.3333333"},  // floats: 7 digits
      {"{0}", 12345678.0f, "1.234568E+07"},
      {"{0}", true, "True"},
      {"{0}", false, "False"},
      {"{0}", std::monostate{}, ""},
      {"{0}", std::string("héllo"), "héllo"},
      {"{0}", std::numeric_limits<double>::infinity(), "Infinity"},
      {"{0}", std::nan(""), "NaN"},
      // Patterns, halves away from zero after rounding to the significant digits.
      {"{0:0}", 2.5, "3"},
      {"{0:0}", -2.5, "-3"},
      {"{0:0}", 0.4, "0"},
      {"{0:0}", -0.4, "0"},
      {"{0:0.000}", 1.0625, "1.063"},
      {"{0:0.00}", 1.005, "1.01"},  // 1.00499999999999989... is 1.005 at 15 digits
      {"{0:0.##}", 1.5, "1.5"},
      {"{0:0.##}", 2.0, "2"},
      {"{0:#.##}", 0.5, ".5"},
      {"{0:00.0}", 3.14159, "03.1"},
      {"{0:#,##0}", std::int64_t{1234567}, "1,234,567"},
      {"{0:#,##0.00}", -1234.5, "-1,234.50"},
      {"{0:0,}", std::int64_t{12500}, "13"},  // a comma before the point divides by 1000
      {"{0:0.0}", 9.96, "10.0"},
      // Standard formats.
      {"{0:D5}", std::int64_t{-12}, "-00012"},
      {"{0:d}", std::int64_t{7}, "7"},
      {"{0:F}", 2.0, "2.00"},
      {"{0:F1}", 0.05, "0.1"},
      {"{0:F0}", std::int64_t{3}, "3"},
      {"{0:N2}", 1234567.891, "1,234,567.89"},
      {"{0:N0}", -999.5, "-1,000"},
      {"{0:X}", std::int64_t{255}, "FF"},
      {"{0:x4}", std::int64_t{255}, "00ff"},
      {"{0:X}", std::int64_t{-1}, "FFFFFFFFFFFFFFFF"},
      {"{0:X8}", std::int64_t{255}, "000000FF"},
      {"{0}", 51.3f, "51.3"},
      {"金币{0}个", std::int64_t{1234}, "金币1234个"},
      // A format on a string or a boolean is ignored.
      {"{0:0.00}", std::string("text"), "text"},
      {"{0:D3}", true, "True"},
      // Widths count code points.
      {"[{0,5}]", std::int64_t{42}, "[   42]"},
      {"[{0,-5}]", std::int64_t{42}, "[42   ]"},
      {"[{0,3}]", std::string("日本"), "[ 日本]"},
      {"[{0,2}]", std::string("long"), "[long]"},
      {"[{0, 4:0.0}]", 1.25, "[ 1.3]"},
      // Braces.
      {"{{", std::monostate{}, "{"},
      {"{{{0}}}", std::int64_t{1}, "{1}"},
      {"}}", std::monostate{}, "}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, {c.arg}), c.expected) << c.format;
}

TEST(CompositeFormatTest, ErrorsNameTheirPosition) {
  // For a faulty item the position is that of its opening brace and not of the bad character: "ok
  // {1}" reports 3 and "{0,1001}" reports 0. The limits are inclusive, so width 1001 and precision
  // 101 are the first ones refused.
  const Case cases[] = {
      {"a {", std::int64_t{1}, "error at 2: '{' without its '}'"},
      {"a }", std::int64_t{1}, "error at 2: unexpected '}' (write \"}}\" for a brace)"},
      {"{x}", std::int64_t{1}, "error at 0: the item's index is not a number"},
      {"ok {1}", std::int64_t{1}, "error at 3: index 1 is out of range (1 arguments)"},
      {"{0,1001}", std::int64_t{1}, "error at 0: width beyond 1000"},
      {"{0,w}", std::int64_t{1}, "error at 0: the item's width is not a number"},
      {"{0:Q}", std::int64_t{1}, "error at 0: unknown format \"Q\""},
      {"{0:0.0.0}", 1.0, "error at 0: unknown format \"0.0.0\""},
      {"{0:D2}", 1.5, "error at 0: format \"D2\" needs an integer"},
      {"{0:F101}", 1.5, "error at 0: precision over 100 in format \"F101\""},
      {"{0{1}}", std::int64_t{1}, "error at 0: '{' inside an item"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, {c.arg}), c.expected) << c.format;
}

TEST(CompositeFormatTest, SeveralItemsInOneText) {
  // Items pick arguments by index, not by order: {1} prints 10 before {0} prints 40.
  EXPECT_EQ(Format("{1} of {0} ({2:0.0}%)", {std::int64_t{40}, std::int64_t{10}, 25.0}), "10 of 40 (25.0%)");
  EXPECT_EQ(Format("{0}{0}", {std::string("ab")}), "abab");
  EXPECT_EQ(Format("no items", {}), "no items");
}

}  // namespace
