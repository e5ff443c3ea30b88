#pragma once
// Registers the animator and particle system component types for descriptions. Main thread;
// call once at start (repeating is harmless).
namespace engine {

void RegisterMotionComponents();

}  // namespace engine
