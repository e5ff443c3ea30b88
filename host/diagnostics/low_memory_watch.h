#pragma once
// The desktop's low-memory warning: the process's resident set is compared with a limit
// (diagnostics.low_memory_limit_mb) and engine::Application::RaiseLowMemory runs once each time
// it crosses from below the limit to the limit or above. Main thread only.
#include <cstddef>
#include <cstdint>

namespace engine {
class Player;
}

namespace vorlan {

class LowMemoryWatch {
 public:
  explicit LowMemoryWatch(std::int64_t limitBytes) : limitBytes_(limitBytes) {}
  // True when this reading crossed the limit (the warning was raised).
  bool Check(std::int64_t residentBytes);
  std::int64_t limitBytes() const { return limitBytes_; }

 private:
  std::int64_t limitBytes_;
  bool above_ = false;
};

// Reads the resident set once a second of real time in an early-frame hook of the player and
// feeds a watch with that limit. Returns the hook's id (0 and nothing installed for a limit of
// 0 or less).
std::size_t InstallLowMemoryWatch(engine::Player& player, std::int64_t limitMb);

}  // namespace vorlan
