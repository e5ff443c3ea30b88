#pragma once
// The per-language configuration, a data asset ("LocalizationConfig"):
//   {"type": "LocalizationConfig", "value": {"m_config": [
//     {"language": "EN_US", "abbreviation": "en", "font": {"guid": "..."}, "meshProFont": {"guid": "..."},
//      "tmpMaterials": [{"type": "OutlineWhite", "material": {"guid": "..."}}],
//      "textShortName": "game_text_en", "bold": false}]}}
// A language and a material type are given by name or by number; a reference without a GUID is
// unset and loads nothing. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/asset_reference.h"
#include "engine/core/task.h"
#include "host/localization/language.h"

namespace vorlan {

class LocalizationConfig {
 public:
  struct TextMaterialConfig {
    TextMaterialType type = TextMaterialType::Default;
    std::shared_ptr<engine::AssetReference> material;
  };

  // One language's entry. Copies share the asset references (and so what they loaded).
  struct Config {
    Language language = Language::EN_US;
    std::string abbreviation;
    std::shared_ptr<engine::AssetReference> font;
    std::shared_ptr<engine::AssetReference> meshProFont;
    std::vector<TextMaterialConfig> tmpMaterials;
    std::string textShortName;
    bool bold = false;

    // Loads the font, the rich-text font asset and the materials, one after the other; a load
    // another caller started on a reference is awaited instead of started again. True when
    // every set reference holds its asset at the end.
    engine::Task<bool> Load() const;
    // Releases what the references hold.
    void Unload() const;
  };

  std::vector<Config> m_config;

  // The first entry of the language, or null.
  const Config* GetConfig(Language language) const;
  std::vector<Language> GetLanguages() const;
};

// Registers the "LocalizationConfig" reader with engine::DataAssetTypes. The reader refuses a
// malformed asset whole, with the reason. Repeating the call is harmless.
void RegisterLocalizationConfigReader();

}  // namespace vorlan
