// Log lines built from arbitrary texts (URLs and error messages come from outside) always keep their
// four TAB-separated fields, hold no line end, and carry a JSON object as content.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netlib/src/log_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  std::string_view url = input.substr(0, cut);
  std::string_view error = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  std::string content = netlib::FormatLogContent("retry", {{"url", url}, {"error", error}, {"id", uint64_t{size}}});
  std::string line = netlib::FormatLogLine(NETLIB_LOG_REQUEST, NETLIB_LOG_WARN, 1, content);
  size_t tabs = 0;
  for (char c : line) {
    if (c == '\n' || c == '\r') __builtin_trap();
    tabs += c == '\t';
  }
  if (tabs != 3) __builtin_trap();
  rapidjson::Document json;
  json.Parse(content.c_str(), content.size());
  if (!json.IsObject() || json["url"].GetStringLength() != url.size()) __builtin_trap();

  // Mask names come from the host; any text is either taken or refused, never half applied.
  netlib::LogOutput output;
  bool taken = output.SetMask(url, error);
  if (!taken && !output.SetMask("All", "Warn")) __builtin_trap();
  return 0;
}
