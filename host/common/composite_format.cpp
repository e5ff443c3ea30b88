/*
 * Expands a format text in one walk from left to right: literal runs are copied, doubled braces
 * become one, and an item is parsed, rendered into a scratch string, padded and appended. Numbers
 * that need rounding or layout pass through one decimal form, built from the integer or floating
 * value, rounded there and then laid out, so the fixed and pattern formats share their sign,
 * grouping and zero filling. Hexadecimal output and the plain integer item bypass that form.
 * Nothing is kept between calls. A failure comes back as false with a reason, to which the outer
 * loop adds the byte position.
 */
#include "host/common/composite_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vorlan {

namespace {

constexpr int kMaxWidth = 1000;
constexpr int kMaxPrecision = 100;
// ToDecimal tells floats from doubles by comparing with kFloatDigits, so these two counts must
// stay different.
constexpr int kDoubleDigits = 15;
constexpr int kFloatDigits = 7;

// A decimal number: value = digits * 10^(point - digits.size()); digits carry no leading or
// trailing zeros (empty for zero).
struct Decimal {
  bool negative = false;
  std::string digits;
  // With digits "125", a point of 1 means 1.25, 5 means 12500 and -1 means 0.0125.
  int point = 0;  // digits before the decimal point (may be <= 0 or beyond digits.size())

  bool zero() const { return digits.empty(); }

  // Restores the normal form after digits were built or rounded. A dropped leading zero moves the
  // point left by one, a dropped trailing zero does not: "0120" with point 3 becomes "12" with
  // point 2, still 12.
  void Trim() {
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    digits.erase(0, lead);
    point -= static_cast<int>(lead);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) point = 0;
  }

  // Rounds to `decimals` digits after the point, halves away from zero.
  void Round(int decimals) {
    // The number of leading digits that survive: 12.345 has point 2, so Round(1) keeps 3 of its 5
    // digits. When keep reaches the digit count there is nothing to cut.
    const long keep = static_cast<long>(point) + decimals;
    if (keep >= static_cast<long>(digits.size())) return;
    // The first digit lies beyond the rounding position, so the value is under half a unit: 0.004
    // to one decimal has keep -1 and becomes zero. A keep of 0 must go on, since 0.05 still rounds
    // up to 0.1.
    if (keep < 0) {
      digits.clear();
      point = 0;
      return;
    }
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      // Carries through trailing nines. For 9.96 to one decimal, "99" becomes "00", the inserted
      // '1' makes "100" and the point moves from 1 to 2; Trim then leaves "1", which is 10.
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        ++point;
      } else {
        ++digits[i - 1];
      }
    }
    Trim();
  }

  // The integer digits (possibly empty) and the fraction digits (possibly empty).
  std::string IntegerPart() const {
    if (point <= 0) return {};
    std::string out = digits.substr(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(point)));
    // Puts back the zeros that Trim removed: "12" with point 4 gives "1200".
    out.append(static_cast<std::size_t>(point) > digits.size() ? static_cast<std::size_t>(point) - digits.size() : 0, '0');
    return out;
  }
  std::string FractionPart() const {
    if (static_cast<long>(point) >= static_cast<long>(digits.size())) return {};
    // A negative point stands for zeros between the decimal point and the first digit: "5" with
    // point -2 gives "005".
    std::string out(point < 0 ? static_cast<std::size_t>(-point) : 0, '0');
    out.append(digits, point > 0 ? static_cast<std::size_t>(point) : 0);
    return out;
  }
};

Decimal FromInteger(std::int64_t v) {
  Decimal d;
  d.negative = v < 0;
  // Negating in unsigned arithmetic keeps the most negative 64-bit value correct, where negating
  // it as a signed number would overflow.
  const std::uint64_t magnitude = d.negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  d.digits.assign(buffer, end);
  d.point = static_cast<int>(d.digits.size());
  d.Trim();
  return d;
}

// A finite floating value with `significant` digits, correctly rounded.
template <typename F>
Decimal FromFloating(F v, int significant) {
  Decimal d;
  d.negative = std::signbit(v);
  char buffer[64];
  // One digit stands before the point in scientific form, so the precision is one less than the
  // significant digits. The value must be finite, because the parsing below relies on finding an
  // 'e'.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::scientific, significant - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exponent = 0;
  // std::from_chars does not accept a leading '+', so it is stepped over; a '-' is left for it to
  // read.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  // Scientific form has its point after the first digit: 123.5 is printed with exponent 2, which
  // makes point 3.
  d.point = exponent + 1;
  d.Trim();
  return d;
}

bool SpecialText(double v, std::string& out) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
    return true;
  }
  return false;
}

void AppendGrouped(std::string& out, const std::string& integer) {
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // Counts the digits still to come, so groups line up from the right: "1234567" gets commas
    // before its second and fifth digits.
    if (i > 0 && (integer.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(integer[i]);
  }
}

// Renders a rounded decimal with at least minInt integer digits and minFrac..(already rounded)
// fraction digits.
void AppendFixed(std::string& out, const Decimal& d, int minInt, int minFrac, bool grouped) {
  std::string integer = d.IntegerPart();
  std::string fraction = d.FractionPart();
  // Filling comes before grouping, so added zeros are grouped too: 12 with the pattern "0,000"
  // gives "0,012". With minInt 0 and no integer digits, 0.5 under "#.##" starts at the point,
  // ".5".
  if (static_cast<int>(integer.size()) < minInt) integer.insert(0, static_cast<std::size_t>(minInt) - integer.size(), '0');
  if (static_cast<int>(fraction.size()) < minFrac) fraction.append(static_cast<std::size_t>(minFrac) - fraction.size(), '0');
  // Tests the rounded value, so -0.004 with two decimals prints "0.00" without a sign.
  if (d.negative && !d.zero()) out.push_back('-');
  if (grouped) AppendGrouped(out, integer);
  else out += integer;
  if (!fraction.empty()) out.append(1, '.').append(fraction);
}

// The general form: fixed from 0.0001 to below 10^significant, else "d.dddE+XX".
void AppendGeneral(std::string& out, Decimal d, int significant) {
  // The exponent of the first digit: 0.0001 has point -3 and exponent -4, the smallest still
  // written in fixed form.
  const int exponent = d.zero() ? 0 : d.point - 1;
  if (d.zero() || (exponent > -5 && exponent < significant)) {
    if (d.zero()) d.negative = false;
    AppendFixed(out, d, 1, 0, false);
    return;
  }
  if (d.negative) out.push_back('-');
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) out.append(1, '.').append(d.digits, 1);
  char buffer[16];
  // At least two exponent digits are written, and three when needed, as in "1E+100".
  std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += buffer;
}

struct Numeric {
  bool integral = false;
  std::int64_t integer = 0;
  double floating = 0;
  int significant = kDoubleDigits;
};

Decimal ToDecimal(const Numeric& n) {
  if (n.integral) return FromInteger(n.integer);
  // Widening a float to double was exact, so narrowing it here gives back the same value, which is
  // then cut to 7 digits.
  return n.significant == kFloatDigits ? FromFloating(static_cast<float>(n.floating), kFloatDigits)
                                       : FromFloating(n.floating, kDoubleDigits);
}

// A custom pattern of '0', '#', ',' and one '.'.
struct Pattern {
  int minInt = 0;
  int minFrac = 0;
  int maxFrac = 0;
  int scale = 0;  // thousands divided out
  bool grouped = false;
};

bool ParsePattern(std::string_view spec, Pattern& p) {
  const std::size_t dot = spec.find('.');
  if (dot != std::string_view::npos && spec.find('.', dot + 1) != std::string_view::npos) return false;
  const std::string_view integer = spec.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : spec.substr(dot + 1);
  bool placeholders = false;
  std::size_t end = integer.size();
  // Commas at the end of the integer part are taken off first and only scale; the loop below then
  // sees just the commas that ask for grouping.
  while (end > 0 && integer[end - 1] == ',') {
    ++p.scale;
    --end;
  }
  bool zeroSeen = false;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = integer[i];
    if (c == '0') zeroSeen = true;
    if (c == '0' || c == '#') {
      placeholders = true;
      // Once a '0' has appeared, a later '#' counts as a required digit as well: "#0#" needs two.
      if (zeroSeen) ++p.minInt;
    } else if (c == ',') {
      p.grouped = true;
    } else {
      return false;
    }
  }
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    const char c = fraction[i];
    if (c != '0' && c != '#') return false;
    placeholders = true;
    ++p.maxFrac;
    // The last '0' sets the minimum, including any '#' before it: "0.0#0" needs three fraction
    // digits.
    if (c == '0') p.minFrac = static_cast<int>(i) + 1;
  }
  return placeholders;
}

bool FormatNumeric(const Numeric& n, std::string_view spec, std::string& out, std::string& reason) {
  // NaN and the infinities are written before the format is looked at, so even an unknown format
  // succeeds for them.
  if (!n.integral && SpecialText(n.floating, out)) return true;
  const char kind = spec.empty() ? 'G' : spec[0];
  const std::string_view digitsText = spec.empty() ? spec : spec.substr(1);
  const bool standard = std::string_view("DdFfNnXx").find(kind) != std::string_view::npos;
  int precision = -1;
  if (standard && !digitsText.empty()) {
    auto [ptr, ec] = std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), precision);
    // The whole rest must be one number: "F2x", "F-1" and a number too large for int all end here.
    if (ec != std::errc() || ptr != digitsText.data() + digitsText.size() || precision < 0) {
      reason = "bad precision in format \"" + std::string(spec) + "\"";
      return false;
    }
    if (precision > kMaxPrecision) {
      reason = "precision over " + std::to_string(kMaxPrecision) + " in format \"" + std::string(spec) + "\"";
      return false;
    }
  }
  if (spec.empty()) {
    if (n.integral) AppendFixed(out, FromInteger(n.integer), 1, 0, false);
    else AppendGeneral(out, ToDecimal(n), n.significant);
    return true;
  }
  // Other first characters are mapped to '\0' so that they reach the pattern case. D and X on a
  // non-integer break out to the error after the switch.
  switch (standard ? kind : '\0') {
    case 'D':
    case 'd': {
      if (!n.integral) break;
      Decimal d = FromInteger(n.integer);
      AppendFixed(out, d, std::max(precision, 1), 0, false);
      return true;
    }
    case 'X':
    case 'x': {
      if (!n.integral) break;
      char buffer[24];
      // Negative values show their 64-bit two's complement: -1 gives sixteen f's.
      auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(n.integer), 16).ptr;
      std::string hex(buffer, end);
      if (static_cast<int>(hex.size()) < precision) hex.insert(0, static_cast<std::size_t>(precision) - hex.size(), '0');
      if (kind == 'X')
        for (char& c : hex) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
      out += hex;
      return true;
    }
    case 'F':
    case 'f':
    case 'N':
    case 'n': {
      const int decimals = precision < 0 ? 2 : precision;
      Decimal d = ToDecimal(n);
      // ToDecimal has already rounded once, which changes ties: the double nearest 1.005 is
      // slightly smaller, but at 15 digits it reads 1.005 and F2 gives "1.01".
      d.Round(decimals);
      AppendFixed(out, d, 1, decimals, kind == 'N' || kind == 'n');
      return true;
    }
    default: {
      Pattern p;
      if (!ParsePattern(spec, p)) {
        reason = "unknown format \"" + std::string(spec) + "\"";
        return false;
      }
      Decimal d = ToDecimal(n);
      // Divides by moving the point before rounding: 1234567 with "0," becomes 1234.567 and prints
      // "1235".
      d.point -= 3 * p.scale;
      d.Round(p.maxFrac);
      AppendFixed(out, d, p.minInt, p.minFrac, p.grouped);
      return true;
    }
  }
  reason = std::string("format \"") + std::string(spec) + "\" needs an integer";
  return false;
}

std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
  // once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool ParseInt(std::string_view text, int& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  // Spaces around the number were dropped, but anything else left over, or a value outside int, is
  // a failure.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

// Appends to out without clearing it. A std::monostate matches no branch, so it adds nothing and
// succeeds.
bool FormatValue(const FormatArg& value, std::string_view spec, std::string& out, std::string* reason) {
  std::string why;
  bool ok = true;
  if (const auto* s = std::get_if<std::string>(&value)) {
    out += *s;
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out += *b ? "True" : "False";
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    ok = FormatNumeric(Numeric{true, *i, 0, 0}, spec, out, why);
  } else if (const auto* d = std::get_if<double>(&value)) {
    ok = FormatNumeric(Numeric{false, 0, *d, kDoubleDigits}, spec, out, why);
  } else if (const auto* f = std::get_if<float>(&value)) {
    ok = FormatNumeric(Numeric{false, 0, static_cast<double>(*f), kFloatDigits}, spec, out, why);
  }
  if (!ok && reason) *reason = std::move(why);
  return ok;
}

bool CompositeFormat(std::string_view format, std::span<const FormatArg> args, std::string& out,
                     CompositeFormatError* error) {
  const auto fail = [&](std::size_t position, std::string reason) {
    if (error) *error = {position, std::move(reason)};
    return false;
  };
  // out is emptied before format is read, so format must not be a view into out.
  out.clear();
  out.reserve(format.size() + 16 * args.size());
  std::string item;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '}') {
      if (i + 1 < format.size() && format[i + 1] == '}') {
        out.push_back('}');
        ++i;
        continue;
      }
      return fail(i, "unexpected '}' (write \"}}\" for a brace)");
    }
    if (c != '{') {
      // Copy the literal run up to the next brace at once.
      std::size_t next = i + 1;
      while (next < format.size() && format[next] != '{' && format[next] != '}') ++next;
      out.append(format.substr(i, next - i));
      // The loop's own increment then lands on the brace, or on the end.
      i = next - 1;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '{') {
      out.push_back('{');
      ++i;
      continue;
    }
    const std::size_t start = i;
    // The first '}' ends the item, even where two follow: "{0:0}}}" is the item "{0:0}" and then
    // an escaped brace.
    const std::size_t close = format.find('}', i + 1);
    if (close == std::string_view::npos) return fail(start, "'{' without its '}'");
    const std::string_view body = format.substr(i + 1, close - i - 1);
    if (body.find('{') != std::string_view::npos) return fail(start, "'{' inside an item");
    const std::size_t colon = body.find(':');
    const std::string_view head = body.substr(0, colon);
    const std::string_view spec = colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1);
    // Searched only before the colon, so the comma in "{0:#,##0}" belongs to the format and is not
    // taken for a width.
    const std::size_t comma = head.find(',');
    int index = 0;
    if (!ParseInt(head.substr(0, comma), index) || index < 0) return fail(start, "the item's index is not a number");
    if (static_cast<std::size_t>(index) >= args.size())
      return fail(start, "index " + std::to_string(index) + " is out of range (" + std::to_string(args.size()) +
                             " arguments)");
    int width = 0;
    if (comma != std::string_view::npos) {
      if (!ParseInt(head.substr(comma + 1), width)) return fail(start, "the item's width is not a number");
      // Checking both bounds here also keeps the lowest int, which std::abs cannot represent, away
      // from the padding below.
      if (width > kMaxWidth || width < -kMaxWidth) return fail(start, "width beyond " + std::to_string(kMaxWidth));
    }
    const FormatArg& arg = args[static_cast<std::size_t>(index)];
    if (width == 0 && spec.empty()) {
      // The common item, "{i}": no padding to measure, integers straight into the output.
      if (const auto* integer = std::get_if<std::int64_t>(&arg)) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, *integer).ptr);
        i = close;
        continue;
      }
    }
    item.clear();
    std::string reason;
    if (!FormatValue(arg, spec, item, &reason)) return fail(start, reason);
    const std::size_t length = CodePoints(item);
    // An item already as wide as asked gets no padding and is never cut. "abc" with width 8 gets
    // five spaces in front, with -8 five behind.
    const std::size_t pad = static_cast<std::size_t>(std::abs(width)) > length ? static_cast<std::size_t>(std::abs(width)) - length : 0;
    if (width > 0) out.append(pad, ' ');
    out += item;
    if (width < 0) out.append(pad, ' ');
    i = close;
  }
  return true;
}

}  // namespace vorlan
