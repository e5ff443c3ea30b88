#pragma once
// Application-wide facts and controls, as game code reads them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The device's language, as the operating system reports it.
enum class SystemLanguage : std::int32_t {
  Unknown = 0, English, Chinese, ChineseSimplified, ChineseTraditional, Spanish, French, German, Russian, Korean,
  Japanese, Portuguese, Italian, Dutch, Polish, Turkish, Arabic, Thai, Vietnamese, Indonesian
};

class Application {
 public:
  // Ends the frame loop after the current frame (quit events are sent, preferences saved).
  static void Quit();
  static bool isPlaying();
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  // The application identifier (package name), e.g. "com.vorlan.islands".
  static const std::string& identifier();
  static void SetIdentifier(std::string_view id);
  static const std::string& version();
  static void SetVersion(std::string_view version);
  // A stable identifier of this device (kept in the writable data directory).
  static std::string deviceUniqueIdentifier();
  static std::string deviceModel();
  static std::string operatingSystem();
  // 0 not reachable, 1 through the carrier's data network, 2 through a local area network.
  static int internetReachability();
  static void SetInternetReachability(int reachability);
  // Refresh rate of the display's current resolution (headless: 60).
  static int screenRefreshRate();

  // The device's language: from the setting the host passes in when it is set, else from the
  // process locale (LC_ALL, LC_MESSAGES, LANG; "C" and "POSIX" are Unknown).
  static SystemLanguage systemLanguage();
  // The host's setting: a locale ("zh_TW", "fr_FR.UTF-8") or a language name ("German");
  // empty uses the process locale.
  static void SetSystemLanguageSetting(std::string_view setting);
  // A locale's language: zh_TW, zh_HK, zh_MO and zh_Hant are traditional Chinese, zh_CN, zh_SG and
  // zh_Hans simplified, a bare zh is Chinese; a language name reads as itself.
  static SystemLanguage SystemLanguageOf(std::string_view localeOrName);
  static std::string_view SystemLanguageName(SystemLanguage language);

  // The low-memory warning of the operating system (a desktop raises it when the host's memory
  // watch sees the resident set cross its limit). Handlers run on the main thread in the order
  // they were added; a handler may add or remove handlers (changes apply to the next warning).
  static std::size_t AddLowMemoryHandler(std::function<void()> handler);
  static void RemoveLowMemoryHandler(std::size_t id);
  static void RaiseLowMemory();

  // Opens an address in the system's browser. A desktop records it (openedURLs) and logs it;
  // nothing is launched.
  static void OpenURL(std::string_view url);
  static const std::vector<std::string>& openedURLs();
  static void ClearOpenedURLs();
};

}  // namespace engine
