#pragma once
// The frame step of animators and particle systems: one late-step hook per player (after the
// frame tasks), installed by the first item that goes live under it. Main thread only.
#include "engine/motion/live_list.h"

namespace engine {
class Animator;
class ParticleSystem;
}  // namespace engine

namespace engine::detail {

LiveList<Animator>& LiveAnimators();
LiveList<ParticleSystem>& LiveParticleSystems();
void EnsureMotionStep();

}  // namespace engine::detail
