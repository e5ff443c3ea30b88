// Loads arbitrary bytes as a shipped and as a CDN text file (test build, so repeated keys are
// reported), then looks up every stored key, written upper-case with blanks around it, with
// arguments. Whatever the bytes, nothing crashes or leaks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "host/boot/project_config.h"
#include "host/localization/game_text_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* player = new engine::Player(std::make_unique<engine::ManualClock>());
  static engine::Ref<GameTextModel> model = [] {
    ProjectConfig::SetTestMode(true);
    return engine::SceneObject::Create("texts")->AddComponent<GameTextModel>();
  }();
  (void)player;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  model->Clear();
  model->LoadText(bytes, false, "shipped.json");
  model->LoadText(bytes, true, "cdn.json");
  static const std::vector<vorlan::FormatArg> args = {std::int64_t{42}, 1.5, std::string("x")};
  std::string out;
  for (const auto& entry : model->m_text) {
    const std::string& key = entry.first;
    model->HasText(key);
    model->GetText(" " + key + "\t", args, out);
  }
  return 0;
}
