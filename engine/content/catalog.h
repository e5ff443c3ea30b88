#pragma once
// The content catalog: every asset (address, GUID, labels, type, bundle, entry), every bundle
// (hexadecimal name and hash, CRC-32, size, local or remote path) and the remote catalog that
// updates it. Its JSON form is written by the content build and read here; see
// docs/content-format.md. Parsing never throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/assets.h"

namespace engine {

struct CatalogBundle {
  std::string name;  // hexadecimal; the cache directory name
  std::string hash;  // hexadecimal; the cache version directory name
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  bool remote = false;
  // Remote: a URL starting with the remote load path prefix. Local: a path relative to the
  // application data directory.
  std::string path;
  friend bool operator==(const CatalogBundle&, const CatalogBundle&) = default;
};

struct CatalogAsset {
  std::string address;
  std::string guid;
  AssetType type = AssetType::Unknown;
  std::string bundle;                // name of the bundle that holds it
  std::string entry;                 // file name inside the bundle
  std::vector<std::string> labels;
  std::vector<std::string> dependencies;  // names of further bundles it needs
  friend bool operator==(const CatalogAsset&, const CatalogAsset&) = default;
};

struct Catalog {
  static constexpr int kFormat = 1;
  std::string version;        // content version (the application version)
  std::string remoteCatalog;  // remote URL of the catalog JSON ("" when there is none)
  std::vector<CatalogBundle> bundles;
  std::vector<CatalogAsset> assets;

  // Null with the reason when the text is not a valid catalog.
  static std::optional<Catalog> Parse(std::string_view json, std::string* error = nullptr);
  // Deterministic JSON (same catalog, same bytes).
  std::string ToJson() const;
  const CatalogBundle* FindBundle(std::string_view name) const;
  // The remote hash URL: the remote catalog with ".json" replaced by ".hash".
  std::string RemoteHashUrl() const;
};

// Lower-case hexadecimal MD5 of the bytes (catalog hashes, bundle hashes).
std::string Md5Hex(std::string_view bytes);
// zlib CRC-32 of the bytes.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t previous = 0);

}  // namespace engine
