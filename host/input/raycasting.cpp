/*
 * Answers ray queries for scripts and UI, and keeps two process-wide references, to the raycaster
 * registry and to the scene camera, that behaviours fill in Awake and clear in OnDestroy.
 * OptimizedGraphicRaycaster finds the UI raycaster on its own object and passes it to the
 * registry, whose Solo and Unsolo switch the enabled flags of what is registered. The camera drag
 * keeps its state per component: Update supplies the scale, OnDown the start positions, and OnDrag
 * moves the main camera from both.
 */
#include "host/input/raycasting.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/screen.h"

namespace vorlan {

engine::RaycastHit RaycastWithHit::Raycast(const engine::Ray& ray) {
  return RaycastWithLengthAndLayerMask(ray, engine::Physics::kInfinity, engine::LayerMask::kEverything);
}

engine::RaycastHit2D RaycastWithHit::Raycast2D(glm::vec2 origin, glm::vec2 direction) {
  return engine::Physics2D::Raycast(origin, direction);
}

// The query's own return value is dropped, so the caller must tell a hit from a miss by the
// returned record.
engine::RaycastHit RaycastWithHit::RaycastWithLengthAndLayerMask(const engine::Ray& ray, float maxDistance, int layerMask) {
  engine::RaycastHit hit;
  engine::Physics::Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask);
  return hit;
}

engine::RaycastHit2D RaycastWithHit::Raycast2DWithLengthAndLayerMask(const engine::Ray& ray, float maxDistance,
                                                                     int layerMask) {
  // One slot is enough because a single intersection is asked for; a count of 0 gives an empty
  // hit, which tests as false in RaycastFilter.
  engine::RaycastHit2D result[1];
  if (engine::Physics2D::GetRayIntersectionNonAlloc(ray.origin, ray.direction, result, 1, maxDistance, layerMask) == 0)
    return {};
  return result[0];
}

// True means the UI element takes the touch. A collider of the filter layer under the point turns
// the result to false, so the touch goes past the element. Without an event camera no ray can be
// built and the point is accepted.
bool RaycastFilter::IsRaycastLocationValid(glm::vec2 sp, engine::Camera* eventCamera) {
  if (!eventCamera) return true;
  const engine::Ray ray = eventCamera->ScreenPointToRay(glm::vec3(sp, 0.0f));
  // The mask is looked up on each call, so a changed FilterLayerName takes effect at the next
  // test.
  const int mask = engine::LayerMask::GetMask(FilterLayerName);
  return !RaycastWithHit::Raycast2DWithLengthAndLayerMask(ray, engine::Physics2D::kInfinity, mask);
}

// ---- raycaster registry

namespace {
engine::Ref<OptimizedGraphicRaycasterManager> g_manager;
engine::Ref<engine::Camera> g_sceneCamera;
}  // namespace

OptimizedGraphicRaycasterManager* OptimizedGraphicRaycasterManager::Instance() { return g_manager.Get(); }

void OptimizedGraphicRaycasterManager::Awake() {
  // A second instance destroys its whole scene object and returns before it touches g_manager, so
  // the first one and its registrations stay in force.
  if (g_manager && g_manager.Get() != this) {
    engine::Object::Destroy(&sceneObject());  // one instance
    return;
  }
  g_manager = this;
  // Only a root object is marked to survive scene loads; a child lives as long as its parent does.
  if (!sceneObject().parent()) engine::SceneObject::DontDestroyOnLoad(&sceneObject());
}

void OptimizedGraphicRaycasterManager::OnDestroy() {
  // The check matters for a rejected duplicate: its destruction must not clear the reference to
  // the live instance.
  if (g_manager.Get() == this) g_manager.Reset();
}

void OptimizedGraphicRaycasterManager::Register(engine::GraphicRaycaster* r) {
  if (r) m_graphicRaycasters.emplace_back(r);
}

void OptimizedGraphicRaycasterManager::Unregister(engine::GraphicRaycaster* r) {
  // Entries whose raycaster has gone are dropped in the same pass, so a call with null still
  // prunes the list.
  std::erase_if(m_graphicRaycasters, [&](const auto& x) { return !x || x.Get() == r; });
  if (!r) return;
  // By now r is off the list, so Unsolo would no longer reach it; it has to be enabled here in
  // case a solo had switched it off.
  r->SetEnabled(true);
  if (current_.Get() == r) Unsolo();
}

void OptimizedGraphicRaycasterManager::Solo(engine::GraphicRaycaster* r) {
  // Both loops test each reference, since a raycaster can be destroyed while it is still listed.
  for (const auto& x : m_graphicRaycasters)
    if (engine::GraphicRaycaster* g = x.Get()) g->SetEnabled(g == r);
  current_ = r;
}

void OptimizedGraphicRaycasterManager::Unsolo() {
  current_.Reset();
  for (const auto& x : m_graphicRaycasters)
    if (engine::GraphicRaycaster* g = x.Get()) g->SetEnabled(true);
}

void OptimizedGraphicRaycaster::Awake() {
  m_graphicRaycaster = sceneObject().GetComponent<engine::GraphicRaycaster>();
  // Registration happens only here, so the manager must have run its own Awake earlier; with no
  // instance the raycaster stays outside solo handling.
  if (auto* m = OptimizedGraphicRaycasterManager::Instance()) m->Register(m_graphicRaycaster.Get());
}

void OptimizedGraphicRaycaster::OnDestroy() {
  if (auto* m = OptimizedGraphicRaycasterManager::Instance()) m->Unregister(m_graphicRaycaster.Get());
}

void OptimizedGraphicRaycaster::Solo() {
  if (auto* m = OptimizedGraphicRaycasterManager::Instance()) m->Solo(m_graphicRaycaster.Get());
}

void OptimizedGraphicRaycaster::Unsolo() {
  if (auto* m = OptimizedGraphicRaycasterManager::Instance()) m->Unsolo();
}

// ---- scene camera

engine::Camera* SceneCamera::s_camera() { return g_sceneCamera.Get(); }

void SceneCamera::Awake() {
  own_ = sceneObject().GetComponent<engine::Camera>();
  // The camera that awakes last wins. If a new scene's camera awakes before the old one is
  // destroyed, the old one's OnDestroy finds a different camera in g_sceneCamera and leaves it
  // alone.
  if (own_) g_sceneCamera = own_;
}

void SceneCamera::OnDestroy() {
  if (own_ && g_sceneCamera.Get() == own_.Get()) g_sceneCamera.Reset();  // only its own camera
}

bool SceneCamera::IsInViewport(const engine::Transform& t) {
  const engine::Camera* camera = s_camera();
  if (!camera) return false;
  const glm::vec3 v = camera->WorldToViewportPoint(t.position());
  return v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f;
}

// ---- camera drag

void CameraDrag::Update() {
  const engine::Camera* camera = engine::Camera::main();
  if (!camera || camera->orthographicSize <= 0.0f) return;  // nothing to drag this frame
  // Screen pixels per world unit: orthographicSize is half the visible height, so a 1080 pixel
  // screen at size 5 gives 540 / 5 = 108. It is renewed each frame to follow zoom and resolution
  // changes.
  mScreenFactor = static_cast<float>(engine::Screen::height()) * 0.5f / camera->orthographicSize;
}

void CameraDrag::OnDown(const engine::PointerEventData& data) {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  mStartCameraPos = camera->transform().position();
  mStartTouchPos = data.position;
  dragging_ = true;
}

void CameraDrag::OnDrag(const engine::PointerEventData& data) {
  engine::Camera* camera = engine::Camera::main();
  if (!dragging_ || !camera || mScreenFactor <= 0.0f) return;
  // The camera moves against the finger so that the world seems to stick to it: at a factor of
  // 108, a drag of 216 pixels to the right puts the camera 2 units left of its start. Working from
  // the press position rather than the previous event keeps rounding errors from adding up.
  const glm::vec2 p = glm::vec2(mStartCameraPos) - (data.position - mStartTouchPos) / mScreenFactor;
  // Depth stays as it was at the press; only x and y follow the drag.
  camera->transform().SetPosition(glm::vec3(p, mStartCameraPos.z));
}

void CameraDrag::OnUp(const engine::PointerEventData&) {
  mStartTouchPos = glm::vec2(0.0f);
  mStartCameraPos = glm::vec3(0.0f);
  dragging_ = false;
}

void CameraDrag::OnCloseInput() {
  if (engine::SceneObject* o = IslandInput.Get()) o->SetActive(false);
}

}  // namespace vorlan
