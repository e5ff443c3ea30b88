/*
 * Saves and loads whole files so that an interrupted save leaves the old contents in place.
 * WriteFileAtomic fills a temporary sibling, syncs it and renames it over the target;
 * RemoveStaleTempFiles parses the names of such siblings to find those whose writer is gone. The
 * two depend on one name format, so a change to it must be made in both. WriteFileAtomic and
 * ReadFile report failure through their result and an optional error text.
 */
#include "engine/core/file_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace engine {
namespace {
// The pid keeps the names of different processes apart, this counter those of threads and saves
// within one.
std::atomic<unsigned> g_tmpCounter{0};

void SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

// The writer's pid when `name` is "<base>.tmp<pid>_<n>", else 0.
pid_t TempFileWriter(std::string_view name, std::string_view base) {
  const std::string prefix = std::string(base) + ".tmp";
  if (!name.starts_with(prefix)) return 0;
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t underscore = rest.find('_');
  // For "a.tmp12_0" with base "a" the rest is "12_0"; both sides of the underscore must be
  // present.
  if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == rest.size()) return 0;
  const auto allDigits = [](std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!allDigits(rest.substr(0, underscore)) || !allDigits(rest.substr(underscore + 1))) return 0;
  long pid = 0;
  const auto parsed = std::from_chars(rest.data(), rest.data() + underscore, pid);
  // An overlong number fails in from_chars with a range error. 0 is kept out since it means no
  // match here.
  if (parsed.ec != std::errc() || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
  return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only tests for the process. EPERM means it exists under another
// user, so ESRCH alone counts as gone.
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }
}  // namespace

std::size_t RemoveStaleTempFiles(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string base = path.filename().string();
  const pid_t self = ::getpid();
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t writer = TempFileWriter(it->path().filename().string(), base);
    if (writer == 0 || (writer != self && ProcessRuns(writer))) continue;
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  // ec isn't checked here: a directory that can't be made shows up as a failure of open below.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(g_tmpCounter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetError(error, std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno));
    return false;
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, std::string("write failed: ") + std::strerror(errno));
      ::close(fd);
      std::filesystem::remove(tmp, ec);
      return false;
    }
    // write may take fewer bytes than asked: after 60 of 100 the next round sends the last 40.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    SetError(error, std::string("flush failed: ") + std::strerror(errno));
    std::filesystem::remove(tmp, ec);
    return false;
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The message is taken before remove, which overwrites ec.
    SetError(error, "rename failed: " + ec.message());
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path, std::string* error) {
  // open(2) + fstat: a directory, device or pipe is refused before anything is read (a stream
  // would report a directory's size as unknown or huge).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetError(error, path.string() + " is not a regular file");
    ::close(fd);
    return std::nullopt;
  }
  // one spare byte: the read that finds the end needs no reallocation
  std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    // A read into no space returns 0 and would look like the end of the file. A 10-byte file gets
    // 11 bytes: the first read can fill 10, the next finds the end in the spare byte.
    if (used == data.size()) data.resize(data.size() + 4096);  // the file may have grown
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, "cannot read " + path.string() + ": " + std::strerror(errno));
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return data;
}

}  // namespace engine
