#pragma once
// The bundle cache: each downloaded bundle is stored as root/<name>/<hash>/"__data", both
// names hexadecimal. A bundle enters the cache only whole and verified: it is written to a
// temporary sibling and renamed to "__data" once its size and CRC-32 match the catalog.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct CachedBundle {
  std::string name;
  std::string hash;
  std::uint64_t size = 0;
};

class BundleCache {
 public:
  explicit BundleCache(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }

  std::filesystem::path DataPath(const std::string& name, const std::string& hash) const {
    return root_ / name / hash / "__data";
  }
  bool Contains(const std::string& name, const std::string& hash) const;
  // A fresh temporary file name beside the bundle's "__data" (directories created).
  std::filesystem::path TemporaryPath(const std::string& name, const std::string& hash) const;
  // Moves a verified temporary file into place; false with the reason on failure.
  bool Commit(const std::filesystem::path& temporary, const std::string& name, const std::string& hash,
              std::string* error = nullptr) const;
  // Every root/name/hash/__data file with hexadecimal names.
  std::vector<CachedBundle> List() const;
  // Bytes occupied by the cached bundles.
  std::uint64_t OccupiedBytes() const;
  // Removes the "__data.part<n>" files an interrupted earlier run left; the number removed.
  // Any thread.
  std::size_t RemoveTemporaries() const;

 private:
  std::filesystem::path root_;
};

}  // namespace engine
