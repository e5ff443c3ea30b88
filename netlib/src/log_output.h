// Log lines of the library: four TAB-separated fields (type, level, milliseconds since 1970 UTC, content
// as one JSON object) handed to the log output callback when the mask lets them through.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "netlib/include/netlib.h"

namespace netlib {

std::optional<netlib_log_type> LogTypeFromName(std::string_view name);
std::optional<netlib_log_level> LogLevelFromName(std::string_view name);
const char* LogTypeName(netlib_log_type type);
const char* LogLevelName(netlib_log_level level);

// One field of a log line's JSON content.
struct LogField {
  LogField(const char* key, std::string_view text) : key(key), text(text) {}
  LogField(const char* key, const char* text) : key(key), text(text ? text : "") {}
  LogField(const char* key, const std::string& text) : key(key), text(text) {}
  LogField(const char* key, uint64_t number) : key(key), number(number), is_number(true) {}
  LogField(const char* key, uint32_t number) : key(key), number(number), is_number(true) {}
  LogField(const char* key, int32_t number)
      : key(key), number(static_cast<uint64_t>(number)), is_number(true), is_signed(true) {}

  const char* key;
  std::string_view text;
  uint64_t number = 0;
  bool is_number = false;
  bool is_signed = false;
};

// The JSON object {"event": event, key: value, ...}; texts are escaped, so it holds no TAB or line end.
std::string FormatLogContent(std::string_view event, std::initializer_list<LogField> fields);
std::string FormatLogLine(netlib_log_type type, netlib_log_level level, int64_t time_ms,
                          std::string_view content);

class LogOutput {
 public:
  void SetOutput(void* context, netlib_log_output_fn fn);
  // "All" or type names joined by '|' or ','; false for an unknown name (mask unchanged).
  bool SetMask(std::string_view types, std::string_view level);
  bool Enabled(netlib_log_type type, netlib_log_level level) const;
  void Write(netlib_log_type type, netlib_log_level level, std::string_view event,
             std::initializer_list<LogField> fields);

 private:
  // Held while the callback runs: once SetOutput returns, the previous callback is not running (a
  // callback that logs again through the library re-enters on its own thread).
  std::recursive_mutex mutex_;
  void* context_ = nullptr;
  netlib_log_output_fn fn_ = nullptr;
  std::atomic<bool> has_output_{false};
  std::atomic<uint32_t> type_bits_{0xF};
  std::atomic<int32_t> min_level_{NETLIB_LOG_WARN};
};

}  // namespace netlib
