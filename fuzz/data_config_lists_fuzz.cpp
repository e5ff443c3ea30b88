// Data-asset text into the four list readers: the input is read as a data asset file and, for
// each list type, as that list's value. A read either gives a list of its type, from which the
// lookup map builds, or is refused with a reason; nothing throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/data_asset_types.h"
#include "engine/core/log.h"
#include "host/content/data_config.h"

namespace {

template <typename List, typename Map>
void Check(const std::shared_ptr<engine::DataAsset>& asset, const std::string& error) {
  if (!asset) {
    if (error.empty()) std::abort();
    return;
  }
  const List* list = asset->As<List>();
  if (!list) return;  // another list type named by the input itself
  const Map map(*list, "Fuzz");
  (void)map.Count();
}

void ReadAll(const std::string& text) {
  std::string error;
  auto asset = engine::DataAssetTypes::Read(text, &error);
  if (!asset && error.empty()) std::abort();
  Check<vorlan::ResConfigList, vorlan::ResConfigMap>(asset, error);
  Check<vorlan::TextResConfigList, vorlan::TextResConfigMap>(asset, error);
  Check<vorlan::ElementNameMapConfigList, vorlan::ElementNameMap>(asset, error);
  Check<vorlan::ElementUIConfigList, vorlan::ElementUIConfigMap>(asset, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetStderr(false);
  vorlan::RegisterDataConfigReaders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadAll(text);
  for (const char* type : {"ResConfigList", "TextResConfigList", "ElementNameMapConfigList", "ElementUIConfigList"})
    ReadAll(std::string("{\"type\": \"") + type + "\", \"value\": " + text + "}");
  return 0;
}
