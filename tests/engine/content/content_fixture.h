/*
 * Generates test content in memory and lays it out on disk as an application and its CDN would
 * hold it. Callers describe bundles as FixtureBundle values filled with FixtureAsset entries,
 * using Png and Wav for binary data. ContentFixture::Build then packs each bundle, hashes the
 * finished bytes, files it under the application or the CDN directory, and records it in a
 * catalog. The catalog is written last, because it carries the hashes, checksums and sizes of the
 * bundles. Calling Build again on the same directories imitates a later release.
 */
#pragma once
// Builds small content sets for the content system tests: bundles (zip + manifest), the
// built-in catalog under the application data directory and the CDN tree of a hotfix folder.
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/content/bundle_archive.h"
#include "engine/content/catalog.h"
#include "engine/core/file_util.h"

namespace vorlan::test {

// The .invalid top-level domain is reserved and does not resolve, so a request that keeps this
// prefix cannot reach a real host. Tests have to rewrite it to their local server.
inline constexpr const char* kPrefix = "http://remote.vorlan.invalid";

// The constructor covers the fields most assets need, so they can be written as short brace lists.
// The rect, pivot and alphaFile are set on the object afterwards.
struct FixtureAsset {
  FixtureAsset(std::string f, engine::AssetType t, std::string a, std::string b, std::vector<std::string> l = {},
               std::string g = {})
      : file(std::move(f)), type(t), address(std::move(a)), bytes(std::move(b)), labels(std::move(l)), guid(std::move(g)) {}
  std::string file;
  engine::AssetType type;
  std::string address;
  std::string bytes;
  std::vector<std::string> labels;
  std::string guid;
  std::optional<engine::Rect> rect;
  glm::vec2 pivot{0.5f, 0.5f};
  std::string alphaFile;  // a further file of the bundle (must be added as an extra)
};

struct FixtureBundle {
  std::string group;  // hex name is derived from it
  bool remote = false;
  std::vector<FixtureAsset> assets;
  std::map<std::string, std::string> extras;  // more files in the bundle (alpha textures, atlas images)
};

// Fills all four channels with the same value, alpha included, so Png(8, 4, 100) is a partly
// transparent grey image.
inline std::string Png(int w, int h, unsigned char value = 200) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4, value);
  std::string out;
  // The encoder hands its output to the callback, which appends so that several pieces would join
  // up in order. The last argument is the row stride: four bytes a pixel.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

// Builds a silent 16-bit PCM file; samples counts per channel. Wav(2, 22050, 11025) holds 2 *
// 11025 * 2 = 44100 data bytes, which play for 0.5 s.
inline std::string Wav(int channels, int frequency, int samples) {
  // RIFF numbers are little-endian, so the low byte goes first whatever the host's byte order.
  auto le = [](std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(channels * samples * 2);
  std::string s = "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format chunk
  // and 8 for the data chunk's header make 36, plus the samples.
  le(s, 36 + dataBytes, 4);
  s += "WAVEfmt ";
  le(s, 16, 4);
  le(s, 1, 2);
  le(s, static_cast<std::uint32_t>(channels), 2);
  le(s, static_cast<std::uint32_t>(frequency), 4);
  le(s, static_cast<std::uint32_t>(frequency * channels * 2), 4);
  le(s, static_cast<std::uint32_t>(channels * 2), 2);
  le(s, 16, 2);
  s += "data";
  le(s, dataBytes, 4);
  s += std::string(dataBytes, '\0');
  return s;
}

// Writes a content set: app/content/catalog.json, app/content/bundles/*, and
// cdn/<folder>/Android/{catalog_<version>.json,.hash,*.bundle}.
class ContentFixture {
 public:
  ContentFixture(std::filesystem::path appDir, std::filesystem::path cdnRoot, std::string folder = "hotfix",
                 std::string version = "3.23.1")
      : appDir_(std::move(appDir)), cdnRoot_(std::move(cdnRoot)), folder_(std::move(folder)), version_(std::move(version)) {}

  std::string remoteDir() const { return std::string(kPrefix) + "/remoteLoadFolder/Android/"; }
  std::filesystem::path cdnDir() const { return cdnRoot_ / folder_ / "Android"; }
  std::string catalogFile() const { return "catalog_" + version_ + ".json"; }

  // Builds the bundles and the catalog; writeBuiltin false leaves the built-in catalog as it is
  // (a hotfix build: only the CDN tree changes).
  engine::Catalog Build(const std::vector<FixtureBundle>& bundles, bool writeBuiltin = true) {
    engine::Catalog catalog;
    catalog.version = version_;
    catalog.remoteCatalog = remoteDir() + catalogFile();
    for (const auto& b : bundles) {
      // The name depends on the group alone, so a rebuilt bundle keeps its name while its hash
      // changes with its content. That is how two catalogs can be compared bundle by bundle.
      const std::string name = engine::Md5Hex(b.group).substr(0, 16);
      engine::BundleWriter writer;
      engine::BundleManifest manifest;
      manifest.name = name;
      for (const auto& a : b.assets) {
        writer.Add(a.file, a.bytes);
        manifest.entries.push_back({a.file, a.type, a.address, a.rect, a.pivot, a.alphaFile});
      }
      for (const auto& [file, bytes] : b.extras) writer.Add(file, bytes);
      // The writer produces a file, but the final file name contains the hash of the bytes. The
      // bundle is therefore written to a scratch file, read back, hashed and then stored under its
      // real name.
      const auto scratch = cdnRoot_ / ("scratch_" + name);
      std::string error;
      std::filesystem::create_directories(cdnRoot_);
      if (!writer.Write(scratch.string(), manifest, &error)) throw std::runtime_error(error);
      const std::string bytes = engine::ReadFile(scratch).value();
      std::filesystem::remove(scratch);
      engine::CatalogBundle cb{name, engine::Md5Hex(bytes), engine::Crc32(bytes), bytes.size(), b.remote, ""};
      const std::string fileName = name + "_" + cb.hash + ".bundle";
      // A remote bundle gets a full placeholder URL and goes to the CDN tree; a built-in one gets
      // a path relative to the application directory.
      if (b.remote) {
        cb.path = remoteDir() + fileName;
        engine::WriteFileAtomic(cdnDir() / fileName, bytes);
      } else {
        cb.path = "content/bundles/" + fileName;
        engine::WriteFileAtomic(appDir_ / cb.path, bytes);
      }
      catalog.bundles.push_back(cb);
      for (const auto& a : b.assets)
        catalog.assets.push_back({a.address, a.guid, a.type, name, a.file, a.labels, {}});
    }
    const std::string json = catalog.ToJson();
    engine::WriteFileAtomic(cdnDir() / catalogFile(), json);
    // The hash is taken from exactly the text written as the catalog; any later change to the JSON
    // file would make the two disagree.
    engine::WriteFileAtomic(cdnDir() / ("catalog_" + version_ + ".hash"), engine::Md5Hex(json));
    if (writeBuiltin) engine::WriteFileAtomic(appDir_ / "content/catalog.json", json);
    return catalog;
  }

  const std::string& folder() const { return folder_; }

 private:
  std::filesystem::path appDir_;
  std::filesystem::path cdnRoot_;
  std::string folder_;
  std::string version_;
};

}  // namespace vorlan::test
