// Catalog parsing: any bytes either parse into a catalog that writes back and re-parses to the
// same catalog, or are refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto catalog = engine::Catalog::Parse(text, &error);
  if (!catalog) {
    if (error.empty()) std::abort();
    return 0;
  }
  auto again = engine::Catalog::Parse(catalog->ToJson(), &error);
  if (!again || again->bundles != catalog->bundles || again->assets != catalog->assets) std::abort();
  return 0;
}
