#include "engine/render/render_components.h"

#include "engine/render/camera.h"
#include "engine/serial/component_registry.h"

namespace engine {

void RegisterRenderComponents() {
  auto& registry = ComponentRegistry::Instance();
  registry.Add<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("depth", &Camera::depth);
}

}  // namespace engine
