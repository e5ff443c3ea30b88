/*
 * Calls the registration function of each motion component type in turn.
 */
#include "engine/motion/motion_components.h"

#include "engine/motion/animator.h"
#include "engine/motion/particle_system.h"

namespace engine {

void RegisterMotionComponents() {
  RegisterAnimatorComponent();
  RegisterParticleSystemComponent();
}

}  // namespace engine
