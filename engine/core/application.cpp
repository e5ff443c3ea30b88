/*
 * Answers questions about the running application and its host, and keeps the settings behind some
 * of the answers. Play state, quitting and the frame rate go through the current Player when there
 * is one; identifier, version, reachability and the language setting are file-local variables
 * changed by setters. The device id is read from a file and created on first use. Language lookup
 * turns the host's setting or a locale variable into an enum through two tables. Low-memory
 * handlers and opened addresses live in function-local statics.
 */
#include "engine/core/application.h"

#include <sys/utsname.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <utility>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/player.h"

namespace engine {
namespace {
std::string g_identifier = "com.vorlan.islands";
std::string g_version = "0.0.0";
int g_targetFrameRate = -1;
}  // namespace


void Application::Quit() {
  if (Player* p = Player::Current()) p->Quit();
}
bool Application::isPlaying() { return Player::Current() != nullptr; }
int Application::targetFrameRate() {
  Player* p = Player::Current();
  return p ? p->targetFrameRate() : g_targetFrameRate;
}
void Application::SetTargetFrameRate(int fps) {
  g_targetFrameRate = fps;
  if (Player* p = Player::Current()) p->SetTargetFrameRate(fps);
}
const std::string& Application::identifier() { return g_identifier; }
void Application::SetIdentifier(std::string_view id) { g_identifier = id; }
const std::string& Application::version() { return g_version; }
void Application::SetVersion(std::string_view version) { g_version = version; }

std::string Application::deviceUniqueIdentifier() {
  const auto file = Paths::PersistentDataPath() / "device_id";
  // A file of any other length, such as a cut-off one, counts as missing and is replaced by a new
  // id.
  if (auto existing = ReadFile(file); existing && existing->size() == 32) return *existing;
  std::random_device rd;
  std::string id;
  static const char* hex = "0123456789abcdef";
  // The low four bits pick one of 16 digits: 0x2b & 15 is 11, which is 'b'. The 32 digits must
  // match the length test above, or each call would make a new id.
  for (int i = 0; i < 32; ++i) id.push_back(hex[rd() & 15]);
  WriteFileAtomic(file, id);
  return id;
}

std::string Application::deviceModel() {
  utsname u{};
  if (uname(&u) != 0) return "Desktop";
  return std::string("Desktop ") + u.machine;
}

std::string Application::operatingSystem() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release;
}

int Application::screenRefreshRate() { return 60; }

namespace {
int g_reachability = 2;  // a desktop is on a local network
}
int Application::internetReachability() { return g_reachability; }
void Application::SetInternetReachability(int reachability) { g_reachability = reachability; }

namespace {
std::string g_systemLanguageSetting;

// Read in both directions, name to value and value to name. A new language needs an entry and a
// larger array size; too large a size would pad the table with Unknown and empty names.
constexpr std::array<std::pair<SystemLanguage, std::string_view>, 20> kLanguageNames{{
    {SystemLanguage::Unknown, "Unknown"},       {SystemLanguage::English, "English"},
    {SystemLanguage::Chinese, "Chinese"},       {SystemLanguage::ChineseSimplified, "ChineseSimplified"},
    {SystemLanguage::ChineseTraditional, "ChineseTraditional"},
    {SystemLanguage::Spanish, "Spanish"},       {SystemLanguage::French, "French"},
    {SystemLanguage::German, "German"},         {SystemLanguage::Russian, "Russian"},
    {SystemLanguage::Korean, "Korean"},         {SystemLanguage::Japanese, "Japanese"},
    {SystemLanguage::Portuguese, "Portuguese"}, {SystemLanguage::Italian, "Italian"},
    {SystemLanguage::Dutch, "Dutch"},           {SystemLanguage::Polish, "Polish"},
    {SystemLanguage::Turkish, "Turkish"},       {SystemLanguage::Arabic, "Arabic"},
    {SystemLanguage::Thai, "Thai"},             {SystemLanguage::Vietnamese, "Vietnamese"},
    {SystemLanguage::Indonesian, "Indonesian"},
}};

constexpr std::array<std::pair<std::string_view, SystemLanguage>, 18> kLanguageCodes{{
    {"en", SystemLanguage::English},    {"es", SystemLanguage::Spanish},    {"fr", SystemLanguage::French},
    {"de", SystemLanguage::German},     {"ru", SystemLanguage::Russian},    {"ko", SystemLanguage::Korean},
    {"ja", SystemLanguage::Japanese},   {"pt", SystemLanguage::Portuguese}, {"it", SystemLanguage::Italian},
    {"nl", SystemLanguage::Dutch},      {"pl", SystemLanguage::Polish},     {"tr", SystemLanguage::Turkish},
    {"ar", SystemLanguage::Arabic},     {"th", SystemLanguage::Thai},       {"vi", SystemLanguage::Vietnamese},
    {"id", SystemLanguage::Indonesian}, {"in", SystemLanguage::Indonesian}, {"zh", SystemLanguage::Chinese},
}};

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Matches prefixes, so a script decides before a region that follows it: "hanshk" fits none of the
// traditional prefixes and is simplified.
SystemLanguage ChineseOf(std::string_view rest) {
  // rest: what follows "zh" without separators, lower case: "tw", "hant_tw", "cn", "hans", ...
  for (std::string_view traditional : {"hant", "tw", "hk", "mo"})
    if (rest.starts_with(traditional)) return SystemLanguage::ChineseTraditional;
  for (std::string_view simplified : {"hans", "cn", "sg"})
    if (rest.starts_with(simplified)) return SystemLanguage::ChineseSimplified;
  return SystemLanguage::Chinese;
}
}  // namespace

SystemLanguage Application::SystemLanguageOf(std::string_view localeOrName) {
  // Names are tried first and match by exact case: "German" is found here, while "german" goes on
  // as a locale and ends as Unknown.
  for (const auto& [language, name] : kLanguageNames)
    if (name == localeOrName) return language;
  // language[_territory][.codeset][@modifier], "-" accepted for "_".
  std::string locale = Lower(localeOrName.substr(0, localeOrName.find_first_of(".@")));
  // The codeset is already cut off and the case lowered, so "C.UTF-8" arrives as "c".
  if (locale.empty() || locale == "c" || locale == "posix") return SystemLanguage::Unknown;
  const std::size_t sep = locale.find_first_of("_-");
  const std::string code = locale.substr(0, sep);
  if (code == "zh") {
    std::string rest = sep == std::string::npos ? std::string() : locale.substr(sep + 1);
    // "zh-Hant-TW" leaves "hant-tw", then "hanttw", which ChineseOf reads as traditional.
    std::erase_if(rest, [](char c) { return c == '_' || c == '-'; });
    return ChineseOf(rest);
  }
  for (const auto& [prefix, language] : kLanguageCodes)
    if (code == prefix) return language;
  return SystemLanguage::Unknown;
}

std::string_view Application::SystemLanguageName(SystemLanguage language) {
  for (const auto& [value, name] : kLanguageNames)
    if (value == language) return name;
  return "Unknown";
}

void Application::SetSystemLanguageSetting(std::string_view setting) { g_systemLanguageSetting = setting; }

SystemLanguage Application::systemLanguage() {
  // A setting that isn't recognised gives Unknown; the environment isn't consulted then.
  if (!g_systemLanguageSetting.empty()) return SystemLanguageOf(g_systemLanguageSetting);
  // The first variable with a non-empty value decides, even when it yields Unknown: LC_ALL=C hides
  // LANG=fr_FR.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return SystemLanguageOf(value);
  return SystemLanguage::Unknown;
}

}  // namespace engine

namespace engine {
namespace {
struct LowMemoryHandlers {
  std::vector<std::pair<std::size_t, std::function<void()>>> list;
  // Ids count up from 1 and aren't reused after a removal, so an old id can't remove a later
  // handler.
  std::size_t nextId = 1;
};
// Built on first use, so handlers can be added during static initialisation of other source files.
LowMemoryHandlers& Handlers() {
  static LowMemoryHandlers handlers;
  return handlers;
}
std::vector<std::string>& OpenedUrls() {
  static std::vector<std::string> urls;
  return urls;
}
}  // namespace

std::size_t Application::AddLowMemoryHandler(std::function<void()> handler) {
  auto& h = Handlers();
  const std::size_t id = h.nextId++;
  h.list.emplace_back(id, std::move(handler));
  return id;
}

void Application::RemoveLowMemoryHandler(std::size_t id) {
  auto& list = Handlers().list;
  std::erase_if(list, [id](const auto& entry) { return entry.first == id; });
}

void Application::RaiseLowMemory() {
  // An entry removed by an earlier handler still runs in this pass.
  const auto snapshot = Handlers().list;  // handlers may change the list while it runs
  for (const auto& [id, handler] : snapshot)
    if (handler) handler();
}

void Application::OpenURL(std::string_view url) {
  OpenedUrls().emplace_back(url);
  Log::Info("[Application] OpenURL " + std::string(url));
}
// Refers to the live list: later OpenURL calls show up in it, and ClearOpenedURLs empties it.
const std::vector<std::string>& Application::openedURLs() { return OpenedUrls(); }
void Application::ClearOpenedURLs() { OpenedUrls().clear(); }

}  // namespace engine
