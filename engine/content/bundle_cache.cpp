#include "engine/content/bundle_cache.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>

namespace engine {
namespace fs = std::filesystem;

namespace {
std::atomic<unsigned> g_temporaryCounter{0};

// Visits the entries of a directory; an unreadable directory or entry ends the visit quietly
// (the range-for form would throw on a failed step).
template <typename F>
void ForEachEntry(const fs::path& dir, F&& visit) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) visit(*it);
}

bool IsBundleData(const std::string& name, const std::string& hash) {
  static const RE2 rule(R"(([0-9a-fA-F]+)[\\/]([0-9a-fA-F]+)[\\/]__data)");
  return RE2::FullMatch(name + '/' + hash + "/__data", rule);
}
}  // namespace

bool BundleCache::Contains(const std::string& name, const std::string& hash) const {
  std::error_code ec;
  return fs::is_regular_file(DataPath(name, hash), ec);
}

fs::path BundleCache::TemporaryPath(const std::string& name, const std::string& hash) const {
  const fs::path dir = root_ / name / hash;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir / ("__data.part" + std::to_string(g_temporaryCounter.fetch_add(1)));
}

bool BundleCache::Commit(const fs::path& temporary, const std::string& name, const std::string& hash,
                         std::string* error) const {
  std::error_code ec;
  fs::rename(temporary, DataPath(name, hash), ec);
  if (ec) {
    if (error) *error = ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

// Only root/name/hash/__data can match the rule (a hexadecimal name holds no separator), so
// the walk goes two levels down and looks up "__data" in each hash directory.
std::vector<CachedBundle> BundleCache::List() const {
  std::vector<CachedBundle> out;
  ForEachEntry(root_, [&](const fs::directory_entry& nameDir) {
    std::error_code ec;
    if (!nameDir.is_directory(ec)) return;
    const std::string name = nameDir.path().filename().string();
    ForEachEntry(nameDir.path(), [&](const fs::directory_entry& hashDir) {
      std::error_code ec2;
      if (!hashDir.is_directory(ec2)) return;
      const std::string hash = hashDir.path().filename().string();
      if (!IsBundleData(name, hash)) return;
      const fs::directory_entry data(hashDir.path() / "__data", ec2);
      if (ec2 || !data.is_regular_file(ec2)) return;
      const std::uintmax_t size = data.file_size(ec2);
      if (ec2) return;
      out.push_back({name, hash, static_cast<std::uint64_t>(size)});
    });
  });
  std::sort(out.begin(), out.end(), [](const CachedBundle& a, const CachedBundle& b) {
    return a.name != b.name ? a.name < b.name : a.hash < b.hash;
  });
  return out;
}

std::uint64_t BundleCache::OccupiedBytes() const {
  std::uint64_t total = 0;
  for (const auto& b : List()) total += b.size;
  return total;
}

std::size_t BundleCache::RemoveTemporaries() const {
  std::size_t removed = 0;
  ForEachEntry(root_, [&](const fs::directory_entry& nameDir) {
    std::error_code ec;
    if (!nameDir.is_directory(ec)) return;
    ForEachEntry(nameDir.path(), [&](const fs::directory_entry& hashDir) {
      std::error_code ec2;
      if (!hashDir.is_directory(ec2)) return;
      ForEachEntry(hashDir.path(), [&](const fs::directory_entry& file) {
        std::error_code ec3;
        if (file.path().filename().string().starts_with("__data.part") && fs::remove(file.path(), ec3)) ++removed;
      });
    });
  });
  return removed;
}

bool BundleCache::RemoveDirectories(std::string* error) const {
  std::error_code ec;
  if (root_.empty() || !fs::is_directory(root_, ec)) return true;
  // the names first: removing while iterating would leave the iterator's position undefined
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status own = it->symlink_status(ec);
    if (ec) break;
    // a link to a directory counts as one and goes as a link; remove_all never follows links
    if (fs::is_directory(own) || (fs::is_symlink(own) && it->is_directory(ec))) doomed.push_back(it->path());
    ec.clear();
  }
  for (const fs::path& path : doomed) {
    if (ec) break;
    fs::remove_all(path, ec);
  }
  if (ec && error) *error = ec.message();
  return !ec;
}

}  // namespace engine
