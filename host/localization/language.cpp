/*
 * Converts between enumeration values and their names through tables indexed by value, and reduces
 * a device locale string to one SystemLanguage. The functions hold no state; a name or value
 * without a match gives an empty result, while a locale falls back to Unknown or Other.
 */
#include "host/localization/language.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vorlan {
namespace {

// The position is the enumeration value, so the order must follow Language, and LanguageName in
// the header holds the same list. The array size is fixed: a name left out at the end still
// compiles and leaves an empty entry.
constexpr std::array<std::string_view, kLanguageCount> kLanguageNames = {
    "ZH_CN", "ZH_TW", "EN_US", "ES", "FR", "DE", "RU", "KO", "JA", "PT", "IT"};
// Ordered by the values of TextMaterialType; inserting a name in the middle would shift the
// meaning of the ones after it.
constexpr std::array<std::string_view, kTextMaterialTypeCount> kMaterialNames = {
    "Default",      "OutlineWhite", "YellowArtText", "Shadow",        "OutlineBlue",       "OutlineSmallActivityWindow",
    "OutlineGreen", "OutlineBrown", "Alchemy",       "OutlinePurple", "OutlineActivityVip"};

template <typename E, std::size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, E value) {
  // The signed value is checked for being negative before the cast to size_t, which would
  // otherwise turn -1 into a huge index.
  const auto i = static_cast<std::int32_t>(value);
  return i >= 0 && static_cast<std::size_t>(i) < N ? names[static_cast<std::size_t>(i)] : std::string_view{};
}
template <typename E, std::size_t N>
std::optional<E> FromNameOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 127 can be; hence the cast
  // to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<Language> LanguageFromName(std::string_view name) { return FromNameOf<Language>(kLanguageNames, name); }
bool IsLanguageCJK(Language language) {
  return language == Language::ZH_CN || language == Language::ZH_TW || language == Language::KO ||
         language == Language::JA;
}

std::string_view TextMaterialTypeName(TextMaterialType type) { return NameOf(kMaterialNames, type); }
std::optional<TextMaterialType> TextMaterialTypeFromName(std::string_view name) {
  return FromNameOf<TextMaterialType>(kMaterialNames, name);
}

// Works on ever shorter pieces: "zh_TW.UTF-8" becomes "zh_TW", then "zh_tw", then primary "zh"
// with rest "tw", which gives ChineseTraditional. A find without a match returns npos, the largest
// value, so min picks the earlier separator or keeps the whole string.
SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
  // Drop the encoding and modifier ("ja_JP.UTF-8@x").
  locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
  const std::string tag = Lower(locale);
  // Tested after the encoding is cut, so "C.UTF-8" counts as "c" and is Unknown too.
  if (tag.empty() || tag == "c" || tag == "posix") return SystemLanguage::Unknown;
  const std::string primary = tag.substr(0, tag.find_first_of("_-"));
  if (primary == "zh") {
    // With a primary of exactly two letters, a longer tag has its separator at index 2, and the
    // script or region starts at 3. For "zh_" substr(3) is at the very end, which is allowed and
    // gives an empty rest.
    const std::string rest = tag.size() > 2 ? tag.substr(3) : std::string();
    auto has = [&rest](std::string_view part) { return rest.find(part) != std::string::npos; };
    if (has("hant") || has("tw") || has("hk") || has("mo")) return SystemLanguage::ChineseTraditional;
    if (has("hans") || has("cn") || has("sg")) return SystemLanguage::ChineseSimplified;
    return SystemLanguage::Chinese;
  }
  static constexpr std::pair<std::string_view, SystemLanguage> kPrimary[] = {
      {"en", SystemLanguage::English},  {"es", SystemLanguage::Spanish}, {"fr", SystemLanguage::French},
      {"de", SystemLanguage::German},   {"ru", SystemLanguage::Russian}, {"ko", SystemLanguage::Korean},
      {"ja", SystemLanguage::Japanese}, {"pt", SystemLanguage::Portuguese}, {"it", SystemLanguage::Italian}};
  for (const auto& [code, language] : kPrimary)
    if (primary == code) return language;
  // A language was named but is not in the table, as with "nl_NL"; Unknown is kept for locales
  // that name none.
  return SystemLanguage::Other;
}

}  // namespace vorlan
