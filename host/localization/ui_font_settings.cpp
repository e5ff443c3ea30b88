/*
 * Builds the font settings for UI texts by laying the config over the engine's defaults, then
 * makes a font library from them and hands it to UiFonts.
 */
#include "host/localization/ui_font_settings.h"

#include <toml++/toml.h>

#include "engine/ui/ui_fonts.h"

namespace vorlan {

engine::text::FontSettings ReadFontSettings(const Config& config) {
  engine::text::FontSettings settings = engine::text::FontSettings::Defaults();
  if (config.Has("ui.font_dirs")) {
    settings.fontDirs.clear();
    for (const std::string& dir : config.GetStrings("ui.font_dirs")) settings.fontDirs.emplace_back(dir);
  }
  if (const auto* table = config.Table().at_path("ui.fallback_fonts").as_table()) {
    // A present table replaces all default fallbacks, including those of languages it doesn't
    // name.
    settings.fallbackFonts.clear();
    for (const auto& [language, value] : *table) {
      std::vector<std::string>& fonts = settings.fallbackFonts[std::string(language.str())];
      // A value that isn't an array leaves its language with an empty list.
      if (const auto* list = value.as_array())
        for (const auto& item : *list)
          if (auto name = item.value<std::string>()) fonts.push_back(*name);
    }
  }
  return settings;
}

void InstallUiFontSettings(const Config& config) {
  auto library = std::make_unique<engine::text::FontLibrary>(ReadFontSettings(config));
  library->SetLanguage("default");
  engine::UiFonts::Install(std::move(library));
}

}  // namespace vorlan
