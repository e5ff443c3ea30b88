/*
 * Turns the pointer position into a camera ray and appends a RaycastResult for each 2D collider it
 * meets, at most kMaxHits per call.
 */
#include "engine/ui/physics2d_raycaster.h"

#include "engine/render/camera.h"

namespace engine {

Camera* Physics2DRaycaster::eventCamera() const { return sceneObject().GetComponent<Camera>(); }

void Physics2DRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
  Camera* camera = eventCamera();
  if (!camera || !camera->isActiveAndEnabled()) return;
  const Ray ray = camera->ScreenPointToRay(glm::vec3(eventData.position, 0.0f));
  // The ray reaches as far as the clip range is deep: planes at 1 and 100 give 99.
  const float limit = camera->farClipPlane - camera->nearClipPlane;
  const int count = Physics2D::GetRayIntersectionNonAlloc(ray.origin, ray.direction, hits_, kMaxHits, limit, eventMask);
  for (int i = 0; i < count; ++i) {
    Collider2D* collider = hits_[i].collider.Get();
    if (!collider) continue;
    RaycastResult r;
    r.gameObject = &collider->sceneObject();
    r.module = this;
    r.distance = hits_[i].distance;
    // Numbering continues after results already in the list.
    r.index = static_cast<float>(results.size());
    r.worldPosition = glm::vec3(hits_[i].point, collider->transform().position().z);
    r.worldNormal = glm::vec3(hits_[i].normal, 0.0f);
    r.screenPosition = eventData.position;
    results.push_back(r);
    // Resets the reused slot so it keeps no collider reference between casts.
    hits_[i] = RaycastHit2D{};
  }
}

}  // namespace engine
