/*
 * Fills one map of lower-case keys to texts from JSON files and answers lookups from it. A shipped
 * file arrives through an asynchronous asset load and a CDN file through a direct read, and both
 * end in LoadText, where the bCdnText flag decides whether existing texts are replaced. Since
 * shipped texts never replace anything, Clear has to come before loading another language whose
 * texts should take over. The name of the last shipped file loaded is kept to skip repeated loads.
 */
#include "host/localization/game_text_model.h"

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "engine/content/content_system.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "host/boot/force_restart_window.h"
#include "host/boot/project_config.h"
#include "host/content/cdn_loader.h"
#include "host/content/path_helper.h"
#include "host/localization/localization_model.h"
#include "host/localization/text_key.h"

namespace {

// Empty both when there is no localization model and when the model has no short name to give;
// callers treat the two alike.
std::optional<std::string> ShownShortName() {
  LocalizationModel* model = LocalizationModel::Instance();
  return model ? model->GetTextShortName() : std::nullopt;
}

}  // namespace

void GameTextModel::OnSingletonAwake() {
  // The hook is static and can be called after this component is gone, so it captures a Ref that
  // it tests rather than a bare this.
  ForceRestartWindow::gameText = [self = engine::Ref<GameTextModel>(this)](std::string_view key)
      -> std::optional<std::string> {
    if (!self) return std::nullopt;
    return self->GetText(key);
  };
}

void GameTextModel::OnDestroy() {
  // A duplicate that is being discarded must not remove the hook of the registered instance.
  if (IsRegisteredInstance()) ForceRestartWindow::gameText = nullptr;
}

engine::FrameTask GameTextModel::LoadLocalTextAsync(std::function<void(bool)> callback) {
  return RunLoad(engine::Ref<GameTextModel>(this), std::move(callback));
}

// Static, with self as a parameter, so that the coroutine frame holds the Ref across the wait; a
// member coroutine would only keep a raw this. Each way out answers the callback once.
engine::FrameTask GameTextModel::RunLoad(engine::Ref<GameTextModel> self, std::function<void(bool)> callback) {
  auto answer = [&callback](bool ok) {
    if (callback) callback(ok);
  };
  // The name is copied before the wait, so the file recorded at the end is the one requested even
  // if the shown language changes meanwhile.
  const std::optional<std::string> shortName = ShownShortName();
  if (!self || !shortName) {
    answer(false);
    co_return;
  }
  if (*shortName == self->curLoadedLocalTextFileName) {
    answer(true);
    co_return;
  }
  const std::string address = kShippedPrefix + *shortName + ".json";
  auto load = engine::ContentSystem::LoadAsset(address, engine::AssetType::TextAsset);
  auto done = load.AsTask();
  co_await done;
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(load.Result());
  // self is tested again because the component may have been destroyed during the wait.
  const bool ok = self && load.Status() == engine::OperationStatus::Succeeded && text;
  if (ok) {
    self->LoadText(text->text(), false, address);
    self->curLoadedLocalTextFileName = *shortName;  // only a loaded file counts as loaded
  }
  // The answer comes after the texts are merged, so the callback can already look them up. The
  // load is released on failure as well.
  answer(ok);
  load.Release();
}

void GameTextModel::ReloadLocalText(std::function<void(bool)> callback) {
  // An empty name defeats the "already loaded" check. The texts in m_text stay, so the reload by
  // itself only adds keys that are missing.
  curLoadedLocalTextFileName.clear();
  StartCoroutine(LoadLocalTextAsync(std::move(callback)));
}

std::string GameTextModel::GetCdnTextFileKey() const {
  const std::optional<std::string> shortName = ShownShortName();
  return shortName ? kCdnPrefix + *shortName + ".json" : std::string();
}

bool GameTextModel::LoadCdnText() {
  const std::string key = GetCdnTextFileKey();
  if (key.empty()) return false;
  const std::string path = vorlan::PathHelper::GetCdnPath() + key;
  std::optional<std::string> text = vorlan::CDNLoader::LoadText(path);
  if (!text) return false;
  LoadText(*text, true, path);
  return true;
}

bool GameTextModel::LoadText(std::optional<std::string_view> text, bool bCdnText, std::string_view textPath) {
  if (!text) return false;
  rapidjson::Document doc;
  doc.Parse(text->data(), text->size());
  if (doc.HasParseError() || !doc.IsObject()) {
    engine::Log::Error(fmt::format("[GameText]{} is not a JSON object of texts", textPath));
    return false;
  }
  const bool reportDuplicates = ProjectConfig::IS_TEST_MODE();
  // Tracks the keys of this file alone; m_text could not serve, as it also holds keys from earlier
  // files. Keys are compared after lower-casing, so "Title" and "title" are reported as
  // duplicates.
  vorlan::StringMap<bool> seen;
  if (reportDuplicates) seen.reserve(doc.MemberCount());
  m_text.reserve(m_text.size() + doc.MemberCount());
  // RapidJSON keeps repeated members, in file order.
  for (const auto& member : doc.GetObject()) {
    // Members whose value is not a string are skipped without a message, and the rest of the file
    // still loads.
    if (!member.name.IsString() || !member.value.IsString()) continue;
    std::string key = vorlan::LowerKey(std::string_view(member.name.GetString(), member.name.GetStringLength()));
    if (reportDuplicates && !seen.try_emplace(key, true).second)
      engine::Log::Error(fmt::format("To策划：{0}文案包含相同的key:{1}", textPath, key));
    std::string_view value(member.value.GetString(), member.value.GetStringLength());
    // Within one file the flag also settles repeats: from {"a":"1","A":"2"} a shipped file keeps
    // "1" on an empty map, while a CDN file ends with "2".
    auto it = m_text.find(key);
    if (it == m_text.end()) {
      m_text.emplace(std::move(key), std::string(value));
    } else if (bCdnText) {
      it->second.assign(value);
    }
  }
  return true;
}

void GameTextModel::Clear() {
  m_text.clear();
  curLoadedLocalTextFileName.clear();
}

bool GameTextModel::HasText(std::string_view key) const {
  const vorlan::TextKey k(key, false);
  return m_text.find(k.view()) != m_text.end();
}

void GameTextModel::GetText(std::string_view key, std::span<const vorlan::FormatArg> args, std::string& out) {
  // A test switch that shows the key exactly as the caller passed it, before any normalising.
  if (ProjectConfig::IS_TEST_MODE() && engine::PlayerPrefs::GetInt(kShowKeyPref) == 1) {
    out.assign(key);
    return;
  }
  const vorlan::TextKey k(key, true);
  auto it = m_text.find(k.view());
  // An empty text is treated as a missing one and shows the key, although HasText answers true for
  // it.
  if (it == m_text.end() || it->second.empty()) {
    out.assign(k.view());
    return;
  }
  const std::string& text = it->second;
  if (args.empty()) {
    out.assign(text);
    return;
  }
  vorlan::CompositeFormatError error;
  if (vorlan::CompositeFormat(text, args, out, &error)) return;
  // Replaces whatever the failed formatting may have left in out.
  out.assign(text);
  // insert reports true only for a key not seen before. Clear leaves this set alone, so a key
  // warns once in the component's lifetime, even after its text is reloaded.
  if (formatWarned_.insert(it->first).second)
    engine::Log::Warning(fmt::format("[GameText]text of {} does not format at {}: {}; shown raw", it->first,
                                     error.position, error.reason));
}
