#include "engine/core/application.h"

#include <sys/utsname.h>

#include <fstream>
#include <random>

#include "engine/core/file_util.h"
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
  if (auto existing = ReadFile(file); existing && existing->size() == 32) return *existing;
  std::random_device rd;
  std::string id;
  static const char* hex = "0123456789abcdef";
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

}  // namespace engine
