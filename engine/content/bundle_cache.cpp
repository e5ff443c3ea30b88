#include "engine/content/bundle_cache.h"

#include <atomic>
#include <cctype>

namespace engine {
namespace fs = std::filesystem;

namespace {
std::atomic<unsigned> g_temporaryCounter{0};

bool IsHexName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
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

std::vector<CachedBundle> BundleCache::List() const {
  std::vector<CachedBundle> out;
  std::error_code ec;
  if (!fs::is_directory(root_, ec)) return out;
  for (const auto& nameDir : fs::directory_iterator(root_, ec)) {
    if (!nameDir.is_directory(ec) || !IsHexName(nameDir.path().filename().string())) continue;
    for (const auto& hashDir : fs::directory_iterator(nameDir.path(), ec)) {
      if (!hashDir.is_directory(ec) || !IsHexName(hashDir.path().filename().string())) continue;
      const fs::path data = hashDir.path() / "__data";
      if (!fs::is_regular_file(data, ec)) continue;
      out.push_back({nameDir.path().filename().string(), hashDir.path().filename().string(), fs::file_size(data, ec)});
    }
  }
  return out;
}

std::uint64_t BundleCache::OccupiedBytes() const {
  std::uint64_t total = 0;
  for (const auto& b : List()) total += b.size;
  return total;
}

std::size_t BundleCache::RemoveTemporaries() const {
  std::error_code ec;
  if (!fs::is_directory(root_, ec)) return 0;
  std::size_t removed = 0;
  for (const auto& nameDir : fs::directory_iterator(root_, ec)) {
    if (!nameDir.is_directory(ec)) continue;
    for (const auto& hashDir : fs::directory_iterator(nameDir.path(), ec)) {
      if (!hashDir.is_directory(ec)) continue;
      for (const auto& file : fs::directory_iterator(hashDir.path(), ec))
        if (file.path().filename().string().starts_with("__data.part") && fs::remove(file.path(), ec)) ++removed;
    }
  }
  return removed;
}

}  // namespace engine
