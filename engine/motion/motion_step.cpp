/*
 * Steps the live animators, then the live particle systems, from one late hook on the current
 * player. Items call EnsureMotionStep as they are enabled; it moves the hook when the current
 * player has changed. A guard owned by the hook empties the lists when the hook is destroyed.
 */
#include "engine/motion/motion_step.h"

#include <memory>

#include "engine/core/player.h"
#include "engine/motion/animator.h"
#include "engine/motion/particle_system.h"

namespace engine::detail {
namespace {

struct StepState {
  Player* player = nullptr;
  std::size_t hookId = 0;
};
StepState g_step;

// Lives in the hook: when the player drops its hooks the lists forget their items.
struct StepGuard {
  Player* player;
  explicit StepGuard(Player* p) : player(p) {}
  StepGuard(const StepGuard&) = delete;
  StepGuard& operator=(const StepGuard&) = delete;
  ~StepGuard() {
    // A guard outliving its player's turn must not empty the lists now used by another player.
    if (g_step.player != player) return;
    g_step.player = nullptr;
    LiveAnimators().Clear();
    LiveParticleSystems().Clear();
  }
};

}  // namespace

LiveList<Animator>& LiveAnimators() {
  static LiveList<Animator> list;
  return list;
}

LiveList<ParticleSystem>& LiveParticleSystems() {
  static LiveList<ParticleSystem> list;
  return list;
}

void EnsureMotionStep() {
  Player* player = Player::Current();
  // Without a player no hook is installed; a later call tries again.
  if (!player || player == g_step.player) return;
  if (g_step.player) g_step.player->RemoveLateStepHook(g_step.hookId);
  g_step.player = player;
  auto guard = std::make_shared<StepGuard>(player);
  g_step.hookId = player->AddLateStepHook([player, guard] {
    const float dt = static_cast<float>(player->deltaTime());
    LiveAnimators().ForEach([dt](Animator& a) { a.Step(dt); });
    LiveParticleSystems().ForEach([dt](ParticleSystem& p) { p.Step(dt); });
  });
}

}  // namespace engine::detail
