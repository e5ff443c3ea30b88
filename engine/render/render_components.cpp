/*
 * Tells the component registry which name each render component goes by and which members can be
 * set under which field names. It only fills the registry; no component is created here.
 */
#include "engine/render/render_components.h"

#include "engine/content/asset_reference_field.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/serial/component_registry.h"

namespace engine {

void RegisterRenderComponents() {
  auto& registry = ComponentRegistry::Instance();
  // The quoted strings are the names that descriptions use, so a C++ member can be renamed freely
  // as long as its string stays the same.
  registry.Add<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("depth", &Camera::depth);
  // The address of an inherited member has the type of a pointer into Renderer, so the casts turn
  // it into a pointer into the registered class.
  registry.Add<SpriteRenderer>("SpriteRenderer")
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("sharedMaterial", static_cast<std::shared_ptr<Material> SpriteRenderer::*>(&Renderer::sharedMaterial))
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY)
      .Field("sortingLayerName", static_cast<std::string SpriteRenderer::*>(&Renderer::sortingLayerName))
      .Field("sortingOrder", static_cast<int SpriteRenderer::*>(&Renderer::sortingOrder))
      .Field("maskInteraction", &SpriteRenderer::maskInteraction);
  registry.Add<SpriteMask>("SpriteMask");
  registry.Add<SortingGroup>("SortingGroup")
      .Field("sortingLayerName", &SortingGroup::sortingLayerName)
      .Field("sortingOrder", &SortingGroup::sortingOrder);
  registry.Add<MeshRenderer>("MeshRenderer")
      .Field("sortingLayerName", static_cast<std::string MeshRenderer::*>(&Renderer::sortingLayerName))
      .Field("sortingOrder", static_cast<int MeshRenderer::*>(&Renderer::sortingOrder));
  registry.Add<MeshFilter>("MeshFilter");
}

}  // namespace engine
