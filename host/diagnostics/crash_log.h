#pragma once
// The crash reporter's log, as the diagnostics write to it. Until a crash reporter is wired in,
// each line is appended to "crash_log.txt" in the writable data directory. Main thread only.
#include <filesystem>
#include <string_view>

namespace vorlan {

class CrashLog {
 public:
  static void Log(std::string_view line);
  static std::filesystem::path File();
};

}  // namespace vorlan
