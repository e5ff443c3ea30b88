#pragma once
// Application-wide facts and controls, as game code reads them.
#include <string>
#include <string_view>

namespace engine {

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
};

}  // namespace engine
