#pragma once
// The game's current language and what depends on it: the per-language configuration (fonts,
// rich-text font asset, text materials, the text file's short name, bold), the player's stored
// choice ("LanguageKey") and the change of language, applied when the game restarts for it.
// A behaviour of the boot scene, kept across scene loads. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/assets.h"
#include "engine/core/task.h"
#include "host/common/singleton.h"
#include "host/localization/language.h"
#include "host/localization/localization_config.h"

class LocalizationModel : public vorlan::SingletonInSceneDontDestroy<LocalizationModel> {
 public:
  using Language = vorlan::Language;
  using Config = vorlan::LocalizationConfig::Config;
  static constexpr const char* kTypeName = "LocalizationModel";
  static constexpr const char* LANGUAGE_KEY = "LanguageKey";

  std::shared_ptr<engine::AssetReference> m_localizationConfigAddr;
  std::shared_ptr<vorlan::LocalizationConfig> m_localizationConfig;
  Language m_curLanguage = Language::EN_US;
  std::optional<Language> m_curRealShowLanguage;  // nothing until a configuration was shown
  std::optional<Config> m_curLanguageConfig;

  bool bold() const { return bold_; }
  bool Isloaded() const { return isLoaded_; }

  // Loads the configuration asset, then the cached language's fonts and materials.
  engine::FrameTask Init();
  // Shows a chosen language that differs from the shown one, then reloads the game texts
  // (callback(success) goes to that load); ends at once, without the callback, otherwise.
  engine::FrameTask TryUpdateLanguage(std::function<void(bool)> callback = {});
  // Stores the choice; nothing visible changes before TryUpdateLanguage.
  void ChangeLanguageWithString(std::string_view language) { ChangeLanguage(FromString(language)); }
  void ChangeLanguage(Language language);

  Language GetCurLanguage() const { return m_curLanguage; }
  std::string GetCurLanguageInString() const { return std::string(vorlan::LanguageName(m_curLanguage)); }
  std::vector<Language> GetLanguageOptions() const;
  // The abbreviation of the entry of the language named; "" without one.
  std::string GetLanguageAbbreviation(std::string_view language) const;
  // The shown entry's text file short name; nothing before a language is shown.
  std::optional<std::string> GetTextShortName() const;
  bool IsLanguageCJK() const { return vorlan::IsLanguageCJK(m_curLanguage); }

  // The shown entry's loaded assets; null when not loaded or of another type.
  std::shared_ptr<engine::Font> font() const;
  std::shared_ptr<engine::RichTextFont> meshProFont() const;
  std::shared_ptr<engine::Material> GetTextMaterial(vorlan::TextMaterialType type) const;

  // The language stored under "LanguageKey", or the default language.
  static Language CachedLanguage();
  static std::string GetTitleLogo();
  // The language named exactly; the default language for "" or a name of no language.
  static Language FromString(std::string_view str);
  static Language GetDefaultLanguage();

  // Where the device's language comes from; by default [device] system_language, else the
  // process locale (LC_ALL, LC_MESSAGES, LANG).
  static inline std::function<vorlan::SystemLanguage()> systemLanguage;
  // Empties the pre-init text table (installed by its owner).
  static inline std::function<void()> clearPreInitTexts;
  // Told every language change (the support desk connects here).
  static inline std::function<void(Language)> onLanguageChanged;

 protected:
  void OnSingletonAwake() override {}
  void OnDestroy() override;

 private:
  static engine::FrameTask RunInit(engine::Ref<LocalizationModel> self);
  static engine::FrameTask RunUpdateConfig(engine::Ref<LocalizationModel> self);
  static engine::FrameTask RunTryUpdate(engine::Ref<LocalizationModel> self, std::function<void(bool)> callback);
  // The entry to show for m_curLanguage: its own, else the default language's, else the first.
  const Config* ChooseConfig() const;

  bool bold_ = false;
  bool isLoaded_ = false;
  std::uint64_t updateGeneration_ = 0;
  engine::OperationHandle<std::shared_ptr<engine::Asset>> configLoad_;
};

// Adds "LocalizationModel" and "GameTextModel" to the component registry and the
// "LocalizationConfig" data asset reader:
//   {"type": "LocalizationModel", "fields": {"m_localizationConfigAddr": {"guid": "..."}}}
void RegisterLocalizationComponents();
