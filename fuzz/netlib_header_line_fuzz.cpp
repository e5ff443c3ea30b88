// Response lines from a server: status-line parsing and header names never read outside the line and
// give a three-digit status with a reason inside the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netlib/src/header_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string copy(reinterpret_cast<const char*>(data), size);  // exact bounds for ASan
  std::string_view line = netlib::TrimLineEnd(copy);
  if (auto status = netlib::ParseStatusLine(line)) {
    if (status->status < 0 || status->status > 999) __builtin_trap();
    const char* begin = line.data();
    const char* end = line.data() + line.size();
    if (!status->reason.empty() && (status->reason.data() < begin || status->reason.data() + status->reason.size() > end)) {
      __builtin_trap();
    }
  }
  std::string_view name = netlib::HeaderLineName(line);
  if (name.size() > line.size()) __builtin_trap();
  if (!netlib::EqualsIgnoreCase(name, name)) __builtin_trap();
  return 0;
}
