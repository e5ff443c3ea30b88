#pragma once
// The small text table of the boot's own widgets (the pre-init view and its labels), read from
// the built-in text asset "PreInit/Text/<file>" of the cached language before any content or
// game text is available. Each file is one JSON object of lower-case key -> text; texts may hold
// composite-format placeholders. Main thread only.
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "host/common/composite_format.h"
#include "host/localization/language.h"

class PreInitLocalization {
 public:
  using TextTable = std::map<std::string, std::string, std::less<>>;

  // The table is read at the first GetText (also when that read finds nothing) and kept until
  // Clear.
  static inline std::optional<TextTable> _textDic;
  static inline bool _bInited = false;

  // The text of the key (lower-cased, trimmed), formatted when arguments are given. Without a
  // table or a non-empty text: the normalised key, then ", " and each argument's text form.
  // A text the arguments cannot format is returned raw, with one warning per key.
  static std::string GetText(std::string_view key, std::span<const vorlan::FormatArg> args = {});
  // Forgets the table: the next GetText reads the file of the then cached language.
  static void Clear();

  // "game_text_en" ... by language; "game_text_en" for a value outside the enumeration.
  static std::string_view FileName(vorlan::Language language);
  static constexpr const char* kFolder = "PreInit/Text/";

 private:
  static void Load();
  static inline std::set<std::string, std::less<>> formatWarned_;
};
