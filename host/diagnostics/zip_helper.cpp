/*
 * Unpacks and creates zip archives through libzip, with strict limits on what an archive may
 * contain. UnZip first checks the whole entry list in CheckEntries, then lets Extract write into a
 * temporary folder beside the target, and only at the end does PutInPlace swap that folder in. The
 * helpers report failure by throwing UnzipError; UnZip turns it into a false result and removes
 * the temporary folder, so a failed run leaves the old target as it was. CreateZip is independent
 * of that path and reports through the log.
 */
#include "host/diagnostics/zip_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "host/common/config.h"

namespace fs = std::filesystem;

namespace vorlan {

ZipLimits ZipLimits::FromConfig() {
  const Config& cfg = Config::Current();
  ZipLimits limits;
  auto read = [&](std::string_view key, std::int64_t& field) {
    // A missing key reads as 0 and is treated like a zero or negative setting: the built-in limit
    // stays, so configuration cannot switch a limit off.
    const std::int64_t v = cfg.GetInt(key, 0);
    if (v > 0) field = v;
  };
  read("lua.remote_code.max_archive_bytes", limits.maxArchiveBytes);
  read("lua.remote_code.max_unpacked_bytes", limits.maxUnpackedBytes);
  read("lua.remote_code.max_entries", limits.maxEntries);
  return limits;
}

}  // namespace vorlan

namespace {

// Used within this file only; UnZip catches it through std::exception.
struct UnzipError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ZipCloser {
  // Discarding closes the archive without writing, which suits one opened read-only.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
// Owns one descriptor and closes it once, hence no copies. A negative value marks a failed open
// and is left alone; callers test fd themselves.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

std::string ZipErrorText(zip_t* z) { return zip_strerror(z); }

// The entry name split into its segments; throws for names that could leave the folder.
std::vector<std::string> SafeSegments(std::string_view name) {
  if (name.empty()) throw UnzipError("an entry has no name");
  if (name.front() == '/' || name.front() == '\\') throw UnzipError("absolute entry name " + std::string(name));
  // A colon in second place means a drive prefix, as in "C:file".
  if (name.size() >= 2 && name[1] == ':') throw UnzipError("entry name with a drive " + std::string(name));
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    // Both slash kinds separate, whatever system wrote the archive. Empty and "." segments are
    // dropped, so "a//./b\c" gives a, b, c.
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    std::string_view segment = name.substr(start, i - start);
    start = i + 1;
    if (segment.empty() || segment == ".") continue;
    // Refused rather than resolved, so each remaining segment leads one level down.
    if (segment == "..") throw UnzipError("entry name with a \"..\" segment " + std::string(name));
    // The file calls take C strings and would stop at a NUL, creating a name other than the one
    // checked.
    if (segment.find('\0') != std::string_view::npos) throw UnzipError("entry name with a NUL byte");
    segments.emplace_back(segment);
  }
  return segments;
}

bool IsLinkEntry(zip_t* z, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
  if (opsys != ZIP_OPSYS_UNIX) return false;
  // On Unix entries the upper 16 bits hold the file mode: attributes 0xA1FF0000 shift to 0xA1FF,
  // and the type bits 0xA000 mean a symbolic link. Entries whose attributes cannot be read count
  // as no link; Extract creates just plain files and folders in any case.
  return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// One checked archive entry. A file has at least one segment and a declared size within the
// limits; a directory keeps size 0 and may have no segments, as for "./".
struct Entry {
  zip_uint64_t index;
  std::vector<std::string> segments;
  bool directory;
  std::int64_t declaredSize;
};

// Runs to the end before the first byte is written, so a bad entry late in the archive stops the
// unpacking before it starts.
std::vector<Entry> CheckEntries(zip_t* z, const vorlan::ZipLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0) throw UnzipError("cannot count entries");
  if (count > limits.maxEntries)
    throw UnzipError("too many entries: " + std::to_string(count) + " (limit " + std::to_string(limits.maxEntries) + ")");
  std::vector<Entry> entries;
  std::set<std::string> files, directories;
  std::int64_t declaredTotal = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) throw UnzipError("unreadable entry");
    const std::string_view name = st.name;
    if (IsLinkEntry(z, index)) throw UnzipError("link entry " + std::string(name));
    // Braced initializers are evaluated left to right, so SafeSegments throws on an empty name
    // before name.back() would read it.
    Entry e{index, SafeSegments(name), name.back() == '/' || name.back() == '\\', 0};
    if (!e.directory && e.segments.empty()) throw UnzipError("entry without a file name " + std::string(name));
    if (!e.directory) {
      // Compared as unsigned before the cast below, so a huge declared size is refused and cannot
      // turn negative.
      if (!(st.valid & ZIP_STAT_SIZE) || st.size > static_cast<zip_uint64_t>(limits.maxUnpackedBytes))
        throw UnzipError("entry too large " + std::string(name));
      e.declaredSize = static_cast<std::int64_t>(st.size);
      declaredTotal += e.declaredSize;
      if (declaredTotal > limits.maxUnpackedBytes)
        throw UnzipError("declared sizes above " + std::to_string(limits.maxUnpackedBytes) + " bytes");
    }
    // A name used as a file and as a folder, or two files of one name, cannot both be written.
    std::string path;
    // Records each prefix of the path: "a/b.lua" adds folder "a" and file "a/b.lua". A later file
    // "a" or an entry "a/b.lua/c" then clashes, while naming folder "a" again is fine.
    for (std::size_t s = 0; s < e.segments.size(); ++s) {
      path += (s ? "/" : "") + e.segments[s];
      const bool last = s + 1 == e.segments.size();
      if (last && !e.directory) {
        if (directories.count(path) || !files.insert(path).second) throw UnzipError("clashing entry " + path);
      } else {
        if (files.count(path)) throw UnzipError("clashing entry " + path);
        directories.insert(path);
      }
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// Opens (creating when missing) the folder `segment` below dirFd, never through a link.
int OpenDirAt(int dirFd, const std::string& segment) {
  // An existing folder is normal, since earlier entries may share it. What lies there is judged by
  // the open below, which fails on a link or a plain file.
  if (::mkdirat(dirFd, segment.c_str(), 0755) != 0 && errno != EEXIST)
    throw UnzipError("cannot create folder " + segment + ": " + std::strerror(errno));
  const int fd = ::openat(dirFd, segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw UnzipError("cannot open folder " + segment + ": " + std::strerror(errno));
  return fd;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A call broken off by a signal wrote nothing and is repeated; a short write just moves the
    // pointer on for the next round.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw UnzipError(std::string("write failed: ") + std::strerror(errno));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void Extract(zip_t* z, const std::vector<Entry>& entries, int rootFd, const vorlan::ZipLimits& limits) {
  std::int64_t inflatedTotal = 0;
  std::vector<char> buffer(64 * 1024);
  for (const Entry& e : entries) {
    // Starts from a duplicate, so that closing the folders during the walk leaves rootFd open for
    // the next entry.
    auto dir = std::make_unique<Fd>(::dup(rootFd));
    // The last segment of a file is its name, not a folder. CheckEntries guarantees that it
    // exists, so the subtraction cannot wrap.
    const std::size_t folders = e.directory ? e.segments.size() : e.segments.size() - 1;
    // The new folder is opened relative to the old descriptor before the assignment closes that
    // one.
    for (std::size_t s = 0; s < folders; ++s) dir = std::make_unique<Fd>(OpenDirAt(dir->fd, e.segments[s]));
    if (e.directory) continue;
    const std::string& fileName = e.segments.back();
    // O_EXCL makes an existing file an error, so two names that the file system treats as one
    // cannot overwrite each other.
    Fd out(::openat(dir->fd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0) throw UnzipError("cannot create " + fileName + ": " + std::strerror(errno));
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, e.index, 0));
    if (!in) throw UnzipError("cannot read entry " + fileName + ": " + ZipErrorText(z));
    std::int64_t written = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
      if (n < 0) throw UnzipError("cannot inflate " + fileName + ": " + zip_file_strerror(in.get()));
      if (n == 0) break;
      written += n;
      inflatedTotal += n;
      // Both limits are tested before the write, so bytes above them do not reach the disk. The
      // declared sizes are only claims of the archive, which is why the inflated bytes are counted
      // again.
      if (written > e.declaredSize) throw UnzipError("entry inflates past its declared size: " + fileName);
      if (inflatedTotal > limits.maxUnpackedBytes) throw UnzipError("inflated bytes above the limit");
      WriteAll(out.fd, buffer.data(), static_cast<std::size_t>(n));
    }
    if (written != e.declaredSize) throw UnzipError("entry shorter than its declared size: " + fileName);
    // Flushes the content before the folder is put in place, so the finished tree does not appear
    // with files still unwritten.
    if (::fsync(out.fd) != 0) throw UnzipError(std::string("fsync failed: ") + std::strerror(errno));
  }
}

// Puts the filled folder in place of the target: a plain rename when there is none, else an
// atomic exchange, after which the old tree is removed.
void PutInPlace(const fs::path& filled, const fs::path& target) {
  struct stat st;
  // lstat does not follow links, so a link at the target is seen as such and refused below, even
  // when it points to a folder.
  if (::lstat(target.c_str(), &st) != 0) {
    if (::rename(filled.c_str(), target.c_str()) != 0)
      throw UnzipError("cannot rename into " + target.string() + ": " + std::strerror(errno));
    return;
  }
  if (!S_ISDIR(st.st_mode)) throw UnzipError(target.string() + " exists and is not a folder");
  // Swaps both names in one step, so the target exists at each moment. It works only within one
  // file system, which is why the temporary folder is created in the target's parent.
  if (::renameat2(AT_FDCWD, filled.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
    throw UnzipError("cannot replace " + target.string() + ": " + std::strerror(errno));
  std::error_code ec;
  fs::remove_all(filled, ec);  // now the old tree
}

// "/data/Lua.zip" unpacks into "/data/Lua".
fs::path DefaultTarget(const fs::path& archive) { return archive.parent_path() / archive.stem(); }

}  // namespace

bool ZipHelper::UnZip(const std::string& zipFilePath, const std::string& unZipDir) {
  return UnZip(zipFilePath, unZipDir, vorlan::ZipLimits::FromConfig());
}

bool ZipHelper::UnZip(const std::string& zipFilePath, const std::string& unZipDir, const vorlan::ZipLimits& limits,
                      std::string* error) {
  std::error_code ec;
  if (zipFilePath.empty() || !fs::is_regular_file(zipFilePath, ec)) return false;
  fs::path target = unZipDir.empty() ? DefaultTarget(zipFilePath) : fs::path(unZipDir);
  while (!target.empty() && !target.has_filename()) target = target.parent_path();  // "dir/" names dir
  // Stays empty until the temporary folder exists, which tells the handler below whether there is
  // one to remove.
  fs::path temp;
  try {
    if (target.empty()) throw UnzipError("no target folder");
    // The file size is checked before libzip opens the archive, so an oversized one is not parsed
    // at all.
    const auto size = fs::file_size(zipFilePath, ec);
    if (ec || static_cast<std::int64_t>(size) > limits.maxArchiveBytes)
      throw UnzipError("archive larger than " + std::to_string(limits.maxArchiveBytes) + " bytes");
    int zipError = 0;
    // ZIP_CHECKCONS has libzip test the archive's structure more strictly and fail on
    // inconsistencies.
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(zipFilePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!z) {
      zip_error_t e;
      zip_error_init_with_code(&e, zipError);
      const std::string text = zip_error_strerror(&e);
      zip_error_fini(&e);
      throw UnzipError("cannot open archive: " + text);
    }
    const std::vector<Entry> entries = CheckEntries(z.get(), limits);
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // An error here is not examined; if the parent is missing, mkdtemp fails next and reports it.
    fs::create_directories(parent, ec);
    // mkdtemp replaces the six X in place, so it needs a writable string. For target "Lua" the
    // name starts with ".Lua.unzip-".
    std::string pattern = (parent / ("." + target.filename().string() + ".unzip-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw UnzipError(std::string("cannot create a temporary folder: ") + std::strerror(errno));
    temp = pattern;
    Fd root(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) throw UnzipError("cannot open the temporary folder");
    Extract(z.get(), entries, root.fd, limits);
    PutInPlace(temp, target);
    return true;
  } catch (const std::exception& e) {
    // By now the unwinding has closed the archive and descriptors. PutInPlace throws only before
    // the target has changed, so what is deleted here is the unfinished tree.
    if (!temp.empty()) fs::remove_all(temp, ec);
    if (error) *error = e.what();
    engine::Log::Error(std::string("ZipHelper UnZip exception ") + e.what());
    return false;
  }
}

// Packs the regular files below the folder whose relative path contains filter; an empty filter
// takes all of them. Folders get no entries of their own, so empty ones are lost.
bool ZipHelper::CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath,
                          const std::string& filter) {
  std::error_code ec;
  const fs::path source = fs::path(sourceFilePath);
  if (!fs::is_directory(source, ec)) {
    engine::Log::Error("ZipHelper CreateZip: not a folder: " + sourceFilePath);
    return false;
  }
  const fs::path destination = fs::absolute(destinationZipFilePath, ec);
  // Files in name order, so the same tree gives the same entries.
  std::vector<std::pair<std::string, fs::path>> files;
  for (auto it = fs::recursive_directory_iterator(source, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Looks at the entry itself, so symbolic links are skipped and not packed as the files they
    // point to.
    const fs::file_status st = it->symlink_status(ec);
    if (ec || fs::is_symlink(st) || !fs::is_regular_file(st)) continue;
    // The archive may lie inside the source tree; an older copy of it must not be packed into the
    // new one.
    if (fs::equivalent(it->path(), destination, ec)) continue;
    // Entry names are relative and use "/" on each platform, as the zip format expects.
    const std::string relative = it->path().lexically_relative(source).generic_string();
    if (!filter.empty() && relative.find(filter) == std::string::npos) continue;
    files.emplace_back(relative, it->path());
  }
  // Set when the walk itself broke off; packing the files found so far would give an incomplete
  // archive.
  if (ec) {
    engine::Log::Error("ZipHelper CreateZip: cannot list " + sourceFilePath + ": " + ec.message());
    return false;
  }
  std::sort(files.begin(), files.end());
  if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), ec);
  int zipError = 0;
  zip_t* z = zip_open(destination.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
  if (!z) {
    engine::Log::Error("ZipHelper CreateZip: cannot create " + destinationZipFilePath);
    return false;
  }
  // One time for all entries, taken from the clock and not from the files.
  const std::time_t now = std::time(nullptr);
  for (const auto& [name, path] : files) {
    // Only names the file: libzip reads it when zip_close runs, so the sources must stay in place
    // until then.
    zip_source_t* src = zip_source_file(z, path.c_str(), 0, -1);
    const zip_int64_t index = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      // A successful add hands the source to the archive; after a failed one it still belongs to
      // this function and has to be freed.
      if (src) zip_source_free(src);
      engine::Log::Error("ZipHelper CreateZip: cannot add " + name + ": " + zip_strerror(z));
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), now, 0);
  }
  // Compression and writing happen here, so read errors of the sources surface at this point. A
  // failed close leaves the handle open, which is why it is discarded.
  if (zip_close(z) != 0) {
    engine::Log::Error("ZipHelper CreateZip: cannot write " + destinationZipFilePath + ": " + zip_strerror(z));
    zip_discard(z);
    return false;
  }
  if (files.empty()) {
    // libzip writes no file for an archive without entries; an empty archive is still an archive.
    static constexpr std::array<unsigned char, 22> kEmpty{0x50, 0x4b, 0x05, 0x06};
    if (FILE* f = std::fopen(destination.c_str(), "wb")) {
      std::fwrite(kEmpty.data(), 1, kEmpty.size(), f);
      std::fclose(f);
    }
  }
  return true;
}
