/*
 * Adds the four concrete collider types to the component registry, each with a name and the fields
 * that can be set through it.
 */
#include "engine/physics/physics_components.h"

#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/serial/component_registry.h"

namespace engine {

void RegisterPhysicsComponents() {
  auto& registry = ComponentRegistry::Instance();
  // layer and offset are declared in Collider2D, so their member pointers have the base class's
  // type; the casts turn them into pointers to members of the registered class. size is the
  // class's own and needs none.
  registry.Add<BoxCollider2D>("BoxCollider2D")
      .Field("layer", static_cast<int BoxCollider2D::*>(&BoxCollider2D::layer))
      .Field("offset", static_cast<glm::vec2 BoxCollider2D::*>(&BoxCollider2D::offset))
      .Field("size", &BoxCollider2D::size);
  registry.Add<CircleCollider2D>("CircleCollider2D")
      .Field("layer", static_cast<int CircleCollider2D::*>(&CircleCollider2D::layer))
      .Field("offset", static_cast<glm::vec2 CircleCollider2D::*>(&CircleCollider2D::offset))
      .Field("radius", &CircleCollider2D::radius);
  // layer and center come from Collider and need the same casts.
  registry.Add<BoxCollider>("BoxCollider")
      .Field("layer", static_cast<int BoxCollider::*>(&BoxCollider::layer))
      .Field("center", static_cast<glm::vec3 BoxCollider::*>(&BoxCollider::center))
      .Field("size", &BoxCollider::size);
  registry.Add<SphereCollider>("SphereCollider")
      .Field("layer", static_cast<int SphereCollider::*>(&SphereCollider::layer))
      .Field("center", static_cast<glm::vec3 SphereCollider::*>(&SphereCollider::center))
      .Field("radius", &SphereCollider::radius);
}

}  // namespace engine
