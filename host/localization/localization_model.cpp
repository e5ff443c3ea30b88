/*
 * Chooses the language to show, loads its configuration entry and hands out that entry's fonts and
 * materials. Init loads the configuration asset, reads the stored language and runs
 * RunUpdateConfig, which replaces the current entry; the getters then read from it. ChangeLanguage
 * only records a choice, so m_curLanguage can differ from m_curRealShowLanguage until
 * TryUpdateLanguage runs the same update and reloads the texts. RunInit and RunUpdateConfig hold
 * the model by Ref and test it again after waiting, since it may be destroyed while they are
 * suspended.
 */
#include "host/localization/localization_model.h"

#include <cstdlib>

#include "engine/content/content_system.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/ui_fonts.h"
#include "host/common/config.h"
#include "host/localization/game_text_model.h"

using engine::NextFrame;
using vorlan::Language;
using vorlan::SystemLanguage;

namespace {

// The first non-empty source decides, even if its locale maps to no known language. With LC_ALL=""
// and LANG="de_DE.UTF-8", the empty variable is passed over and LANG is used.
SystemLanguage DeviceSystemLanguage() {
  std::string configured = vorlan::Config::Current().GetString("device.system_language");
  if (!configured.empty()) return vorlan::SystemLanguageFromLocale(configured);
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return vorlan::SystemLanguageFromLocale(value);
  }
  return SystemLanguage::Unknown;
}

}  // namespace

// An installed systemLanguage replaces the device lookup entirely. ZH_CN is not among the results,
// so it is reached only by an explicit or stored choice.
Language LocalizationModel::GetDefaultLanguage() {
  const SystemLanguage system = systemLanguage ? systemLanguage() : DeviceSystemLanguage();
  switch (system) {
    case SystemLanguage::ChineseTraditional: return Language::ZH_TW;
    case SystemLanguage::Spanish: return Language::ES;
    case SystemLanguage::French: return Language::FR;
    case SystemLanguage::German: return Language::DE;
    case SystemLanguage::Russian: return Language::RU;
    case SystemLanguage::Korean: return Language::KO;
    case SystemLanguage::Japanese: return Language::JA;
    case SystemLanguage::Portuguese: return Language::PT;
    case SystemLanguage::Italian: return Language::IT;
    default: return Language::EN_US;
  }
}

Language LocalizationModel::FromString(std::string_view str) {
  if (auto language = vorlan::LanguageFromName(str)) return *language;
  return GetDefaultLanguage();
}

Language LocalizationModel::CachedLanguage() { return FromString(engine::PlayerPrefs::GetString(LANGUAGE_KEY)); }

// Follows the stored choice rather than the shown language and needs no instance, so it can be
// asked before Init.
std::string LocalizationModel::GetTitleLogo() {
  switch (CachedLanguage()) {
    case Language::ZH_CN:
    case Language::ZH_TW: return "Loading/loading_logo_tw";
    case Language::KO: return "Loading/loading_logo_ko";
    case Language::JA: return "Loading/loading_logo_jp";
    default: return "Loading/loading_logo_en";
  }
}

void LocalizationModel::OnDestroy() {
  // An instance that is not the registered one must not unload anything, because asset references
  // can be shared.
  if (!IsRegisteredInstance()) return;
  if (m_curLanguageConfig) m_curLanguageConfig->Unload();
  configLoad_.Release();
}

engine::FrameTask LocalizationModel::Init() { return RunInit(engine::Ref<LocalizationModel>(this)); }

engine::FrameTask LocalizationModel::RunInit(engine::Ref<LocalizationModel> self) {
  if (!self) co_return;
  auto address = self->m_localizationConfigAddr;
  if (!address || !address->RuntimeKeyIsValid()) {
    engine::Log::Error("[Addressable]Load LocalizationConfig error.");
    co_return;
  }
  auto load = address->LoadAssetAsync(engine::AssetType::DataAsset);
  auto done = load.AsTask();
  co_await done;
  if (!self) co_return;
  // Either cast may give null: the asset may not be a data asset, or may hold another type. Both
  // count as a failed load below.
  auto data = std::dynamic_pointer_cast<engine::DataAsset>(load.Result());
  vorlan::LocalizationConfig* config = data ? data->As<vorlan::LocalizationConfig>() : nullptr;
  if (load.Status() != engine::OperationStatus::Succeeded || !config) {
    engine::Log::Error("[Addressable]Load LocalizationConfig error.");
    address->ReleaseAsset();
    co_return;
  }
  // The table lives as long as the loaded data asset; the model keeps the asset's load.
  self->configLoad_ = load;
  // This shared_ptr points at the table but shares ownership of the data asset, so no separate
  // copy of the table is made.
  self->m_localizationConfig = std::shared_ptr<vorlan::LocalizationConfig>(data, config);
  self->m_curLanguage = CachedLanguage();
  co_await RunUpdateConfig(self);
}

// The result points into m_config, so RunUpdateConfig copies it before suspending. If IT has no
// entry and the default is KO, the KO entry is returned, then the first entry if KO is absent too.
// m_curLanguage stays IT.
const LocalizationModel::Config* LocalizationModel::ChooseConfig() const {
  if (!m_localizationConfig) return nullptr;
  if (const Config* own = m_localizationConfig->GetConfig(m_curLanguage)) return own;
  const Config* stand = m_localizationConfig->GetConfig(GetDefaultLanguage());
  if (!stand && !m_localizationConfig->m_config.empty()) stand = &m_localizationConfig->m_config.front();
  engine::Log::Error("[Localization] no configuration for " + GetCurLanguageInString() + "; showing " +
                     (stand ? std::string(vorlan::LanguageName(stand->language)) : std::string("nothing")));
  return stand;
}

engine::FrameTask LocalizationModel::RunUpdateConfig(engine::Ref<LocalizationModel> self) {
  // Each update takes its own number. If update 1 is waiting when update 2 starts, update 1 finds
  // 2 on its next frame and ends without marking anything as loaded.
  const std::uint64_t generation = ++self->updateGeneration_;
  self->isLoaded_ = false;
  if (self->m_curLanguageConfig) self->m_curLanguageConfig->Unload();
  const Config* chosen = self->ChooseConfig();
  // The copy shares its references with the table, so a later Unload releases what Load obtained
  // through them. From here on the getters read the new entry, even while it is loading.
  self->m_curLanguageConfig = chosen ? std::optional<Config>(*chosen) : std::nullopt;
  self->bold_ = chosen && chosen->bold;
  if (self->m_curLanguageConfig) {
    engine::Task<bool> load = self->m_curLanguageConfig->Load();
    // Polling once a frame, instead of awaiting the load, lets a superseded update stop before the
    // load has finished.
    while (!load.IsDone()) {
      co_await NextFrame();
      if (!self || self->updateGeneration_ != generation) co_return;  // superseded by a newer update
    }
    // A failed load is only logged. The update still completes and Isloaded becomes true, so
    // callers must handle null fonts and materials.
    if (load.Failed() || !load.Result()) engine::Log::Error("[Localization] load font failed");
    // Characters the language's font lacks come from that language's fallback faces.
    engine::UiFonts::Library().SetLanguage(vorlan::LanguageName(self->m_curLanguageConfig->language));
  }
  self->isLoaded_ = true;
  // The requested language is recorded even when another language's entry stands in for it;
  // otherwise RunTryUpdate would see a difference and load again on every call.
  self->m_curRealShowLanguage = self->m_curLanguage;
}

engine::FrameTask LocalizationModel::TryUpdateLanguage(std::function<void(bool)> callback) {
  return RunTryUpdate(engine::Ref<LocalizationModel>(this), std::move(callback));
}

engine::FrameTask LocalizationModel::RunTryUpdate(engine::Ref<LocalizationModel> self,
                                                  std::function<void(bool)> callback) {
  // An empty m_curRealShowLanguage equals no language, so before the first showing this does not
  // return early.
  if (!self || self->m_curRealShowLanguage == self->m_curLanguage) co_return;
  co_await RunUpdateConfig(self);
  GameTextModel* texts = GameTextModel::Instance();
  if (!texts) {
    if (callback) callback(false);
    co_return;
  }
  // The entry was replaced first, so GetTextShortName already answers for the new entry when the
  // texts are loaded.
  texts->Clear();
  co_await texts->LoadLocalTextAsync(std::move(callback));
}

// The preference is written before the hooks run, so a hook that calls CachedLanguage gets the new
// language. The hooks also run when the language is unchanged.
void LocalizationModel::ChangeLanguage(Language language) {
  m_curLanguage = language;
  engine::PlayerPrefs::SetString(LANGUAGE_KEY, vorlan::LanguageName(language));
  if (clearPreInitTexts) clearPreInitTexts();
  if (onLanguageChanged) onLanguageChanged(language);
}

std::vector<Language> LocalizationModel::GetLanguageOptions() const {
  return m_localizationConfig ? m_localizationConfig->GetLanguages() : std::vector<Language>{};
}

// An unknown name becomes the default language, so on a German device "xx" gives the DE entry's
// abbreviation, not "".
std::string LocalizationModel::GetLanguageAbbreviation(std::string_view language) const {
  const Config* c = m_localizationConfig ? m_localizationConfig->GetConfig(FromString(language)) : nullptr;
  return c ? c->abbreviation : std::string();
}

std::optional<std::string> LocalizationModel::GetTextShortName() const {
  if (!m_curRealShowLanguage || !m_curLanguageConfig) return std::nullopt;
  return m_curLanguageConfig->textShortName;
}

std::shared_ptr<engine::Font> LocalizationModel::font() const {
  return m_curLanguageConfig && m_curLanguageConfig->font ? m_curLanguageConfig->font->AssetAs<engine::Font>()
                                                          : nullptr;
}

std::shared_ptr<engine::RichTextFont> LocalizationModel::meshProFont() const {
  return m_curLanguageConfig && m_curLanguageConfig->meshProFont
             ? m_curLanguageConfig->meshProFont->AssetAs<engine::RichTextFont>()
             : nullptr;
}

std::shared_ptr<engine::Material> LocalizationModel::GetTextMaterial(vorlan::TextMaterialType type) const {
  if (!m_curLanguageConfig) return nullptr;
  // The first entry of the type decides; if it has no material the result is null and later
  // duplicates are not tried.
  for (const auto& m : m_curLanguageConfig->tmpMaterials)
    if (m.type == type) return m.material ? m.material->AssetAs<engine::Material>() : nullptr;
  return nullptr;
}

namespace {

// A missing guid is accepted and leaves an empty address for Init's key check to judge; a guid
// that is not a string is refused.
bool ReadConfigAddress(LocalizationModel& model, const rapidjson::Value& value, engine::LoadContext&) {
  if (!value.IsObject()) return false;
  std::string guid;
  if (auto g = value.FindMember("guid"); g != value.MemberEnd()) {
    if (!g->value.IsString()) return false;
    guid = g->value.GetString();
  }
  model.m_localizationConfigAddr = std::make_shared<engine::AssetReference>(std::move(guid));
  return true;
}

}  // namespace

void RegisterLocalizationComponents() {
  vorlan::RegisterLocalizationConfigReader();
  engine::ComponentRegistry::Instance()
      .Add<LocalizationModel>(LocalizationModel::kTypeName)
      .Custom("m_localizationConfigAddr", &ReadConfigAddress);
  engine::ComponentRegistry::Instance().Add<GameTextModel>(GameTextModel::kTypeName);
}
