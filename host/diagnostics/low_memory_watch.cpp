/*
 * Samples memory from a player hook and turns the readings into single warnings. The watch
 * remembers which side of the limit the last reading was on, so staying above it raises nothing
 * more.
 */
#include "host/diagnostics/low_memory_watch.h"

#include <fmt/format.h>

#include <memory>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/system_info.h"

namespace vorlan {

bool LowMemoryWatch::Check(std::int64_t residentBytes) {
  const bool above = residentBytes >= limitBytes_;
  // With a limit of 100, the readings 90, 110, 120, 90, 100 raise at 110 and at the final 100.
  const bool crossed = above && !above_;
  above_ = above;
  if (crossed) {
    engine::Log::Info(fmt::format("[Memory] resident set {} MiB reached the limit of {} MiB", residentBytes >> 20,
                                  limitBytes_ >> 20));
    engine::Application::RaiseLowMemory();
  }
  return crossed;
}

std::size_t InstallLowMemoryWatch(engine::Player& player, std::int64_t limitMb) {
  if (limitMb <= 0) return 0;
  auto watch = std::make_shared<LowMemoryWatch>(limitMb * 1024 * 1024);
  engine::Player* p = &player;
  // Negative means no reading yet, so the first frame checks at once.
  auto last = std::make_shared<double>(-1.0);
  // The hook's copies of the shared pointers keep the watch and the last time alive after this
  // function returns.
  return player.AddEarlyFrameHook([watch, p, last] {
    const double now = p->realtimeSinceStartup();
    if (*last >= 0.0 && now - *last < 1.0) return;
    *last = now;
    watch->Check(engine::ProcessMemory::ResidentBytes());
  });
}

}  // namespace vorlan
