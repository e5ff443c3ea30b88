#pragma once
// ZIP archives of Lua source trees (libzip).
//
// UnZip treats the archive as outside input: before anything is written it refuses the whole
// archive for an entry with an absolute name, a ".." segment (with "/" or "\" as separator), a
// symbolic-link entry, duplicate or clashing names, too many entries or declared sizes above
// the limits. It then fills a temporary sibling of the target, creating every component with
// O_NOFOLLOW and new files with O_EXCL, counts the inflated bytes against the declared sizes
// and the limits, and only when every entry succeeded puts the folder in place of the target.
// A failure leaves the target as it was and logs "ZipHelper UnZip exception " + the reason.
// Main thread or any one thread at a time per target.
#include <cstdint>
#include <string>

namespace vorlan {

struct ZipLimits {
  std::int64_t maxArchiveBytes = 32ll << 20;
  std::int64_t maxUnpackedBytes = 128ll << 20;
  std::int64_t maxEntries = 10000;
  // lua.remote_code.max_archive_bytes, max_unpacked_bytes and max_entries (values below 1 keep
  // the defaults).
  static ZipLimits FromConfig();
};

}  // namespace vorlan

class ZipHelper {
 public:
  // Packs every regular file below sourceFilePath whose path below it contains `filter` (empty:
  // all), at any depth, into a new archive (deflate, level 6); entry names are the paths below
  // the source with "/" separators. Symbolic links and the archive itself are skipped. False
  // (with an error line) when the source is not a folder or the archive cannot be written.
  static bool CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath,
                        const std::string& filter);
  // Unpacks into unZipDir (empty: the archive's path without its extension) under the
  // configured limits. False when the path is empty, the file is missing or the archive is
  // refused.
  static bool UnZip(const std::string& zipFilePath, const std::string& unZipDir);
  static bool UnZip(const std::string& zipFilePath, const std::string& unZipDir, const vorlan::ZipLimits& limits,
                    std::string* error = nullptr);
};
