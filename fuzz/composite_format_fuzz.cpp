// Formats arbitrary text with a fixed set of arguments of every kind. Whatever the text, the
// formatter returns (text or error), an error names a position inside the text, and a text
// without braces comes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "host/common/composite_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string format(reinterpret_cast<const char*>(data), size);
  static const std::vector<vorlan::FormatArg> args = {
      std::int64_t{-1234567}, 2.5, 0.1f, std::string("text"), true, std::monostate{},
      std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), std::int64_t{INT64_MIN}};
  std::string out;
  vorlan::CompositeFormatError error;
  if (!vorlan::CompositeFormat(format, args, out, &error)) {
    if (error.position >= format.size() || error.reason.empty()) std::abort();
  } else if (format.find_first_of("{}") == std::string::npos && out != format) {
    std::abort();
  }
  return 0;
}
