#pragma once
// The game's languages and text material styles, with their names as stored and shown.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlan {

enum class Language : std::int32_t {
  ZH_CN = 0,
  ZH_TW = 1,
  EN_US = 2,
  ES = 3,
  FR = 4,
  DE = 5,
  RU = 6,
  KO = 7,
  JA = 8,
  PT = 9,
  IT = 10,
};
inline constexpr int kLanguageCount = 11;

// "ZH_CN" ... "IT"; "" for a value outside the enumeration. Inline: the platform services name
// languages too, and sit below the localisation library.
constexpr std::string_view LanguageName(Language language) {
  constexpr std::string_view kNames[kLanguageCount] = {"ZH_CN", "ZH_TW", "EN_US", "ES", "FR", "DE",
                                                       "RU",    "KO",    "JA",    "PT", "IT"};
  const auto i = static_cast<std::int32_t>(language);
  return i >= 0 && i < kLanguageCount ? kNames[i] : std::string_view{};
}
// The value named exactly (case-sensitive), or nothing.
std::optional<Language> LanguageFromName(std::string_view name);
// Chinese (both scripts), Korean and Japanese.
bool IsLanguageCJK(Language language);

// The language the device is set to, as far as the choice of a first language cares.
enum class SystemLanguage : std::int32_t {
  Unknown,
  Chinese,             // unspecified script
  ChineseSimplified,
  ChineseTraditional,
  English,
  Spanish,
  French,
  German,
  Russian,
  Korean,
  Japanese,
  Portuguese,
  Italian,
  Other,
};
// Reads a locale or language tag: "zh_TW", "zh-Hant", "zh_HK" (traditional), "zh_CN",
// "zh-Hans", "zh_SG" (simplified), "zh" (unspecified), "ja_JP.UTF-8", "de", ...; "C", "POSIX"
// and "" are Unknown.
SystemLanguage SystemLanguageFromLocale(std::string_view locale);

enum class TextMaterialType : std::int32_t {
  Default = 0,
  OutlineWhite = 1,
  YellowArtText = 2,
  Shadow = 3,
  OutlineBlue = 4,
  OutlineSmallActivityWindow = 5,
  OutlineGreen = 6,
  OutlineBrown = 7,
  Alchemy = 8,
  OutlinePurple = 9,
  OutlineActivityVip = 10,
};
inline constexpr int kTextMaterialTypeCount = 11;

std::string_view TextMaterialTypeName(TextMaterialType type);
std::optional<TextMaterialType> TextMaterialTypeFromName(std::string_view name);

}  // namespace vorlan

// The platform services' spelling.
namespace Tarrow {
using vorlan::Language;
using vorlan::LanguageName;
}  // namespace Tarrow
