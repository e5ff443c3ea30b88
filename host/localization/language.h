#pragma once
// The game's languages. The localisation model adds what depends on them.
#include <cstdint>
#include <string_view>

namespace Tarrow {

enum class Language : std::int32_t { ZH_CN = 0, ZH_TW, EN_US, ES, FR, DE, RU, KO, JA, PT, IT };

constexpr std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::ZH_CN: return "ZH_CN";
    case Language::ZH_TW: return "ZH_TW";
    case Language::EN_US: return "EN_US";
    case Language::ES: return "ES";
    case Language::FR: return "FR";
    case Language::DE: return "DE";
    case Language::RU: return "RU";
    case Language::KO: return "KO";
    case Language::JA: return "JA";
    case Language::PT: return "PT";
    case Language::IT: return "IT";
  }
  return "";
}

}  // namespace Tarrow
