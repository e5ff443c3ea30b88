// ZipHelper::UnZip on arbitrary bytes, into a folder inside a sandbox folder of this process.
// Afterwards the sandbox holds only the archive and (on success) the target folder, and the
// target holds no links: whatever the entries say, nothing lands outside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/diagnostics/zip_helper.h"

namespace fs = std::filesystem;

namespace {
const fs::path& Sandbox() {
  static const fs::path dir = fs::temp_directory_path() / ("vorlan-zip-fuzz-" + std::to_string(::getpid()));
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path work = Sandbox() / "work";
  fs::remove_all(Sandbox());
  fs::create_directories(work);
  const fs::path archive = work / "Lua.zip";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  vorlan::ZipLimits limits;
  limits.maxUnpackedBytes = 4 << 20;
  limits.maxEntries = 1000;
  const bool ok = ZipHelper::UnZip(archive.string(), "", limits);
  for (const auto& entry : fs::directory_iterator(Sandbox()))
    if (entry.path() != work) std::abort();
  for (const auto& entry : fs::directory_iterator(work)) {
    if (entry.path() == archive) continue;
    if (!ok || entry.path() != work / "Lua") std::abort();
  }
  if (ok)
    for (const auto& entry : fs::recursive_directory_iterator(work / "Lua"))
      if (entry.is_symlink()) std::abort();
  return 0;
}
