/*
 * Turns a pointer position into hits on one canvas. Raycast compares the point with the cached
 * screen boxes first, then checks each graphic's state and has RaycastValid walk its ancestors,
 * and only then sorts the survivors and works out their world points. Results are appended, so
 * hits already in the caller's list stay. The scratch list hits_ is shared between calls, so a
 * filter must not raycast on the same raycaster again.
 */
#include "engine/ui/graphic_raycaster.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace engine {

Canvas* GraphicRaycaster::canvas() const { return sceneObject().GetComponent<Canvas>(); }

Camera* GraphicRaycaster::eventCamera() const {
  const Canvas* c = canvas();
  return c ? c->eventCamera() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
  const Canvas* c = canvas();
  // Canvases in other modes report INT_MIN, the same as a raycaster that does not override this.
  return c && c->renderMode == Canvas::RenderMode::ScreenSpaceOverlay ? c->sortingOrder : INT_MIN;
}

int GraphicRaycaster::renderOrderPriority() const {
  const Canvas* c = canvas();
  return c && c->renderMode == Canvas::RenderMode::ScreenSpaceOverlay ? c->rootCanvas()->sortingOrder : INT_MIN;
}

bool GraphicRaycaster::RaycastValid(const Graphic& graphic, glm::vec2 screenPoint, Camera* camera) {
  bool groupsCount = true;
  for (SceneObject* at = &graphic.sceneObject(); at; at = at->parent()) {
    const auto& components = at->components();
    for (std::size_t i = 0; i < components.size(); ++i) {
      Component* c = components[i].get();
      if (auto* group = dynamic_cast<CanvasGroup*>(c)) {
        if (!groupsCount || !group->isActiveAndEnabled()) continue;
        if (!group->blocksRaycasts) return false;
        // A flag rather than a return: groups further up stop counting, but raycast filters up
        // there must still be asked.
        if (group->ignoreParentGroups) groupsCount = false;
        continue;
      }
      auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c);
      if (!filter) continue;
      // A disabled filter has no say; one that is not a Behaviour has no enabled state and is
      // always asked.
      if (const auto* b = dynamic_cast<const Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
      if (!filter->IsRaycastLocationValid(screenPoint, camera)) return false;
    }
  }
  return true;
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
  Canvas* c = canvas();
  if (!c) return;
  Camera* camera = eventCamera();
  const glm::vec2 sp = eventData.position;
  hits_.clear();
  for (const Canvas::CachedGraphic& cached : c->graphicsCache()) {
    // The box edges count as inside.
    if (sp.x < cached.screenMin.x || sp.y < cached.screenMin.y || sp.x > cached.screenMax.x || sp.y > cached.screenMax.y)
      continue;
    Graphic* g = cached.graphic.Get();
    // The cache holds only boxes and depths, so the graphic's present state is read here.
    if (!g || !g->raycastTarget || g->culled() || !g->isActiveAndEnabled()) continue;
    if (!RaycastValid(*g, sp, camera)) continue;
    hits_.push_back({g, cached.depth});
  }
  // Highest depth first, so the index given below rises from front to back. Graphics of equal
  // depth come in no fixed order.
  std::sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
  for (const Hit& hit : hits_) {
    Transform& t = hit.graphic->transform();
    const glm::vec3 forward = t.rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    // Without a camera the view looks along +z. A graphic turned 180 degrees about y has forward
    // (0, 0, -1) and a dot product of -1, so it is dropped; an edge-on one gives about 0.
    if (!camera && ignoreReversedGraphics && glm::dot(glm::vec3(0.0f, 0.0f, 1.0f), forward) <= 0.0f) continue;
    float distance = 0.0f;
    glm::vec3 world(sp, t.position().z);
    if (camera) {
      // The point where the ray through the pixel meets the graphic's plane.
      const Ray ray = camera->ScreenPointToRay(glm::vec3(sp, 0.0f));
      const float denom = glm::dot(forward, ray.direction);
      // A ray parallel to the plane never meets it, and the division below would blow up.
      if (std::fabs(denom) < 1e-12f) continue;
      // With the ray starting at z = -10 along +z and the plane at z = 0 facing +z, this is 10 / 1
      // = 10. A negative value means the plane lies behind the ray's start.
      distance = glm::dot(forward, t.position() - ray.origin) / denom;
      if (distance < 0.0f) continue;
      world = ray.GetPoint(distance);
      if (ignoreReversedGraphics && glm::dot(camera->transform().rotation() * glm::vec3(0, 0, 1), forward) <= 0.0f) continue;
    }
    RaycastResult r;
    r.gameObject = &hit.graphic->sceneObject();
    r.module = this;
    r.distance = distance;
    // Counts the hits of earlier raycasters in the list too; skipped graphics leave no gap.
    r.index = static_cast<float>(results.size());
    r.depth = hit.depth;
    r.sortingOrder = c->sortingOrder;
    r.worldPosition = world;
    r.worldNormal = -forward;
    r.screenPosition = sp;
    results.push_back(r);
  }
}

}  // namespace engine
