/*
 * Turns path strings from scripts into file operations, each of which first goes through Resolve.
 * Resolve makes the path absolute, tests its canonical form against the roots that the kind of
 * access permits, and hands back the path as spelled, not the link target. The operations then
 * work on that path and report failure by their return value. The roots are read from Paths on
 * each call, and the PathText helpers work on text alone, without Resolve.
 */
#include "engine/core/app_files.h"

#include <algorithm>
#include <system_error>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> Refuse(std::string_view path, std::string_view why) {
  Log::Warning("[Files] refused " + std::string(path) + ": " + std::string(why));
  return std::nullopt;
}

// Whether `p` (lexically normal, absolute) is `root` or lies under it.
bool Within(const fs::path& p, const fs::path& root) {
  // Compares whole components, so "/data/app2/x" is not within "/data/app", though a plain string
  // prefix test would accept it. A root with a trailing slash ends in an empty component, which
  // the second test below allows for.
  auto [rootEnd, pEnd] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty());
}

// Unlike a strict canonical path, the weak form accepts a tail that does not exist yet, which
// writing a new file needs. If it fails, the path is only normalised as text.
fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

std::vector<std::string> List(std::string_view path, bool directories) {
  std::vector<std::string> out;
  const auto dir = AppFiles::Resolve(path, AppFiles::Access::Read);
  if (!dir) return out;
  std::error_code ec;
  // An error on opening or stepping ends the loop with what was gathered. An error on one entry
  // only skips it, since increment sets ec again before the test.
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    const bool isDir = it->is_directory(ec);
    // Not being a directory is not enough for a file: sockets and devices appear in neither list.
    if (isDir == directories && (directories || it->is_regular_file(ec))) out.push_back(it->path().string());
  }
  // Directory iteration has no specified order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::optional<fs::path> AppFiles::Resolve(std::string_view text, Access access) {
  if (text.empty()) return Refuse(text, "empty path");
  const fs::path given{std::string(text)};
  // Checked before normalising, which would fold "a/../b" into "b" and hide it. Whole components
  // are compared, so a name like "v1..2" passes.
  for (const fs::path& part : given) {
    if (part == "..") return Refuse(text, "\"..\" is not allowed");
  }
  const fs::path writable = Canonical(Paths::PersistentDataPath());
  std::vector<fs::path> roots{writable};
  if (access == Access::Read) {
    roots.push_back(Canonical(Paths::DataPath()));
    roots.push_back(Canonical(Paths::ResourcesPath()));
  }
  const fs::path full = (given.is_absolute() ? given : writable / given).lexically_normal();
  // The canonical form follows symbolic links, so a link inside a root cannot lead out of it.
  const fs::path real = Canonical(full);
  for (const fs::path& root : roots) {
    // An empty root has no component that could differ, so Within would accept every path for it;
    // it is skipped.
    if (!root.empty() && Within(real, root)) return full;
  }
  return Refuse(text, access == Access::Write ? "outside the writable data directory"
                                              : "outside the application's directories");
}

bool AppFiles::FileExists(std::string_view path) {
  const auto p = Resolve(path, Access::Read);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

std::optional<std::string> AppFiles::ReadAllText(std::string_view path) {
  const auto p = Resolve(path, Access::Read);
  if (!p) return std::nullopt;
  return ReadFile(*p);
}

bool AppFiles::WriteAllText(std::string_view path, std::string_view text) {
  const auto p = Resolve(path, Access::Write);
  if (!p) return false;
  std::string error;
  if (WriteFileAtomic(*p, text, &error)) return true;
  Log::Error("[Files] cannot write " + p->string() + ": " + error);
  return false;
}

bool AppFiles::DeleteFile(std::string_view path) {
  const auto p = Resolve(path, Access::Write);
  std::error_code ec;
  // The regular-file test matters because remove would also delete an empty directory.
  return p && fs::is_regular_file(*p, ec) && fs::remove(*p, ec);
}

bool AppFiles::DirectoryExists(std::string_view path) {
  const auto p = Resolve(path, Access::Read);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

bool AppFiles::CreateDirectory(std::string_view path) {
  const auto p = Resolve(path, Access::Write);
  if (!p) return false;
  std::error_code ec;
  fs::create_directories(*p, ec);
  // Asks for the end state, because create_directories returns false when the directory already
  // exists.
  return fs::is_directory(*p, ec);
}

bool AppFiles::DeleteDirectory(std::string_view path) {
  const auto p = Resolve(path, Access::Write);
  if (!p) return false;
  std::error_code ec;
  // Both sides are canonical, so ".", the absolute path and a link to the root are all recognised.
  if (Canonical(*p) == Canonical(Paths::PersistentDataPath())) {
    Refuse(path, "the data directory itself is kept");
    return false;
  }
  if (!fs::is_directory(*p, ec)) return false;
  // remove_all gives the largest uintmax_t value on error; part of the tree may already be gone
  // when this returns false.
  return fs::remove_all(*p, ec) != static_cast<std::uintmax_t>(-1) && !ec;
}

std::vector<std::string> AppFiles::GetFiles(std::string_view path) { return List(path, false); }
std::vector<std::string> AppFiles::GetDirectories(std::string_view path) { return List(path, true); }

// An absolute second path replaces the first: "saves" and "/tmp/x" give "/tmp/x" on POSIX systems.
std::string PathText::Combine(std::string_view a, std::string_view b) {
  return (fs::path(std::string(a)) / fs::path(std::string(b))).string();
}
std::string PathText::GetFileName(std::string_view path) { return fs::path(std::string(path)).filename().string(); }
// Strips the last extension only: "a.tar.gz" gives "a.tar", while ".profile" stays whole.
std::string PathText::GetFileNameWithoutExtension(std::string_view path) {
  return fs::path(std::string(path)).stem().string();
}
std::string PathText::GetExtension(std::string_view path) { return fs::path(std::string(path)).extension().string(); }
std::string PathText::GetDirectoryName(std::string_view path) {
  return fs::path(std::string(path)).parent_path().string();
}
// The dot is optional: "a.txt" with "json" or ".json" gives "a.json", and an empty extension gives
// "a".
std::string PathText::ChangeExtension(std::string_view path, std::string_view extension) {
  return fs::path(std::string(path)).replace_extension(std::string(extension)).string();
}

}  // namespace engine
