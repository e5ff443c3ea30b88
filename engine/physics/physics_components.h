#pragma once
// Registers the collider types for scene descriptions.
namespace engine {
void RegisterPhysicsComponents();
}
