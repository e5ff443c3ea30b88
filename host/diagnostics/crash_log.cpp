/*
 * Appends one line per call to a text file in the persistent data directory, reopening it each
 * time, and reports a failed write to the engine log.
 */
#include "host/diagnostics/crash_log.h"

#include <fstream>

#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace vorlan {

std::filesystem::path CrashLog::File() { return engine::Paths::PersistentDataPath() / "crash_log.txt"; }

void CrashLog::Log(std::string_view line) {
  std::ofstream out(File(), std::ios::app | std::ios::binary);
  out << line << '\n';
  if (!out) engine::Log::Error("[CrashLog] cannot write " + File().string());
}

}  // namespace vorlan
