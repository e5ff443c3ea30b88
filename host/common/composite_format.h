#pragma once
// The game's composite formatting of texts: "{0} of {1}", "{0,8}", "{0:0.00}", "{{".
//
//   item   : "{" index ["," width] [":" format] "}"     index 0..n-1, |width| <= 1000
//   width  : padding to |width| code points, on the left when positive, on the right when negative
//   format : D[n] (integers, at least n digits), F[n] (fixed, n decimals, default 2),
//            N[n] (as F with "," between thousands), X[n] (integers in hexadecimal, x lower case),
//            or a pattern of '0', '#', ',' and one '.' ("0", "0.000", "#,##0.##"); a ',' just
//            before the decimal point (or the end) divides by 1000
//   "{{" and "}}" stand for one brace.
//
// Values without a format: integers in decimal, doubles with 15 significant digits and floats
// with 7 (trailing zeros dropped; "1E+20" from 10^15 (10^7) up and "1E-05" below 0.0001), booleans "True"/"False", nothing as "". A
// format on a string or a boolean is ignored. Numbers are rounded to their significant digits first, then to
// the format's decimals, halves away from zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vorlan {

// One argument of a composite format. std::monostate is "nothing" (nil in Lua).
using FormatArg = std::variant<std::monostate, bool, std::int64_t, double, float, std::string>;

struct CompositeFormatError {
  std::size_t position = 0;  // byte offset in the format text
  std::string reason;
};

// Formats `format` with `args` into `out`. False (with the error when asked for) on a lone brace,
// a bad or too high index, a bad width or an unknown format; `out` is unspecified then.
bool CompositeFormat(std::string_view format, std::span<const FormatArg> args, std::string& out,
                     CompositeFormatError* error = nullptr);

// One value with one format specifier (the part after ':'), as an item would show it.
bool FormatValue(const FormatArg& value, std::string_view spec, std::string& out, std::string* reason = nullptr);

}  // namespace vorlan
