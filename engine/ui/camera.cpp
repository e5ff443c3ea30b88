/*
 * Finds the main camera: the first enabled one found whose tag is "MainCamera".
 */
#include "engine/ui/camera.h"

#include "engine/core/find.h"

namespace engine {

Camera* Camera::main() {
  for (Camera* camera : FindObjectsOfType<Camera>())
    if (camera->enabled() && camera->sceneObject().tag() == "MainCamera") return camera;
  return nullptr;
}

}  // namespace engine
