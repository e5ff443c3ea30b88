#pragma once
// The bundle cache: each downloaded bundle is stored as root/<name>/<hash>/"__data", both
// names hexadecimal. A bundle enters the cache only whole and verified: it is written to a
// temporary sibling and renamed to "__data" once its size and CRC-32 match the catalog.
//
// A cached bundle is a regular file whose whole path below the root matches
// ([0-9a-fA-F]+)[\\/]([0-9a-fA-F]+)[\\/]__data; nothing else in the tree (temporaries, other
// files, other depths) is listed or counted.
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
  friend bool operator==(const CachedBundle&, const CachedBundle&) = default;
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
  // The cached bundles sorted by name, then hash; one whose size cannot be read is left out.
  // Empty when the root does not exist. Any thread.
  std::vector<CachedBundle> List() const;
  // Bytes occupied by the cached bundles: the sum of List()'s sizes.
  std::uint64_t OccupiedBytes() const;
  // Removes the "__data.part<n>" files an interrupted earlier run left; the number removed.
  // Any thread.
  std::size_t RemoveTemporaries() const;
  // Deletes every directory directly below the root with all it holds; a symbolic link there
  // is removed as a link, never what it points to; files directly in the root stay. Stops at
  // the first error (false, with its message). True when there is no root.
  bool RemoveDirectories(std::string* error = nullptr) const;

 private:
  std::filesystem::path root_;
};

}  // namespace engine
