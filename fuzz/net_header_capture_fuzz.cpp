// Host-side capture of response header lines and netlib log lines (outside input).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/net/http_request.h"
#include "host/net/network_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto header = NetLib::ParseHeaderLine(line)) {
    // A captured name never keeps blanks at its ends and never is empty-before-colon.
    if (!header->first.empty() && (header->first.front() == ' ' || header->first.back() == ' ')) __builtin_trap();
  }
  if (auto content = NetLib::Record::Parse(line)) {
    if (content->size() > size) __builtin_trap();
  }
  return 0;
}
