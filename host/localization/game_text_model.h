#pragma once
// Every player-visible text of the game by key, for the shown language: the shipped text file
// ("Assets/Text/GameText/<short name>.json", a content asset) overridden key by key by a newer
// file of the same name fetched from the CDN. Keys compare without letter case. A behaviour of
// the boot scene, kept across scene loads; while it exists it answers the restart window's text
// lookups. Main thread only.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/task.h"
#include "host/common/composite_format.h"
#include "host/common/singleton.h"
#include "host/content/data_config.h"

class GameTextModel : public vorlan::SingletonInSceneDontDestroy<GameTextModel> {
 public:
  static constexpr const char* kTypeName = "GameTextModel";
  static constexpr const char* kShippedPrefix = "Assets/Text/GameText/";
  static constexpr const char* kCdnPrefix = "Text/GameText/";
  static constexpr const char* kShowKeyPref = "TestShowTextKey";

  vorlan::StringMap<std::string> m_text;  // lower-case key -> text
  std::string curLoadedLocalTextFileName;

  // Loads the shipped file of the shown language.
  engine::FrameTask Init() { return LoadLocalTextAsync(); }
  // Loads the shown language's shipped file unless it was the last one loaded; callback(success)
  // once at the end. With no shown language: callback(false), nothing loaded. The file counts as
  // loaded only once its load has succeeded.
  engine::FrameTask LoadLocalTextAsync(std::function<void(bool)> callback = {});
  // Forgets the loaded shipped file and starts LoadLocalTextAsync on this component.
  void ReloadLocalText(std::function<void(bool)> callback = {});
  // Adds the shown language's CDN file, overriding; false without one.
  bool LoadCdnText();
  // "Text/GameText/<short name>.json"; "" before a language is shown.
  std::string GetCdnTextFileKey() const;
  // Adds a JSON object of key -> text. A CDN file overrides existing texts, a shipped file never
  // does. False (with one error line) when the text is not a JSON object.
  bool LoadText(std::optional<std::string_view> text, bool bCdnText, std::string_view textPath);
  void Clear();
  // Whether the key, lower-cased but not trimmed, has a text.
  bool HasText(std::string_view key) const;
  // The text of the key (lower-cased, trimmed), formatted when arguments are given; the
  // normalised key when there is no text. A text the arguments cannot format is returned raw,
  // with one warning per key. Reuses out's storage: a found key allocates nothing.
  void GetText(std::string_view key, std::span<const vorlan::FormatArg> args, std::string& out);
  std::string GetText(std::string_view key, std::span<const vorlan::FormatArg> args = {}) {
    std::string out;
    GetText(key, args, out);
    return out;
  }

 protected:
  void OnSingletonAwake() override;
  void OnDestroy() override;

 private:
  static engine::FrameTask RunLoad(engine::Ref<GameTextModel> self, std::function<void(bool)> callback);

  std::unordered_set<std::string> formatWarned_;
};
