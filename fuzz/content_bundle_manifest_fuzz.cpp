// Bundle manifests and bundle archives: a manifest parses or is refused; arbitrary archive
// bytes open as a bundle or are refused, and every listed entry reads or fails cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/bundle_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto manifest = engine::BundleManifest::Parse(bytes, &error)) {
    auto again = engine::BundleManifest::Parse(manifest->ToJson(), &error);
    if (!again || again->name != manifest->name || again->entries.size() != manifest->entries.size()) std::abort();
  }
  if (auto bundle = engine::BundleArchive::OpenMemory(bytes, &error)) {
    for (const auto& entry : bundle->manifest().entries) (void)bundle->Read(entry.file, &error);
  }
  return 0;
}
