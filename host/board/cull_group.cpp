/*
 * Turns the visibility changes of an engine visibility group into object activation or script
 * callbacks. CullGroupController has a group with one sphere and switches its own object; AutoSize
 * can fit that sphere to the renderers through the smallest enclosing circle.
 * MultipleCullGroupController collects spheres and hands them over in Apply, which has to be
 * called again for spheres added later. The group callbacks reach their controller through a
 * checked reference, and each controller disposes of its group when destroyed.
 */
#include "host/board/cull_group.h"

#include <cmath>

#include "engine/render/renderer.h"

namespace vorlan {
namespace {

engine::Camera* MainCameraOfTag() {
  engine::SceneObject* tagged = engine::SceneObject::FindWithTag("MainCamera");
  return tagged ? tagged->GetComponent<engine::Camera>() : nullptr;
}

float Dist2(glm::vec2 a, glm::vec2 b) {
  const glm::vec2 d = a - b;
  return glm::dot(d, d);
}

// The circle through a, b and c; collinear points (D = 0) have none, so the circle over the
// farthest of the three pairs stands in.
std::pair<glm::vec2, float> Circumcircle(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  const glm::vec2 u = b - a, v = c - a;
  const float B = glm::dot(u, u), C = glm::dot(v, v);
  const float D = u.x * v.y - u.y * v.x;
  if (D == 0.0f) {
    std::pair<glm::vec2, glm::vec2> pairs[3] = {{a, b}, {a, c}, {b, c}};
    auto best = pairs[0];
    for (const auto& p : pairs)
      if (Dist2(p.first, p.second) > Dist2(best.first, best.second)) best = p;
    const glm::vec2 centre = (best.first + best.second) * 0.5f;
    return {centre, Dist2(best.first, centre)};
  }
  // The point equally far from all three, worked out relative to a. For (0,0), (2,0) and (0,2), B,
  // C and D are all 4, the centre is (1,1) and r² is 2.
  const glm::vec2 centre(a.x + (v.y * B / 2 - u.y * C / 2) / D, a.y + (u.x * C / 2 - v.x * B / 2) / D);
  return {centre, Dist2(a, centre)};
}

}  // namespace

// When a point lies outside, the circle is rebuilt with that point on its edge from the points
// before it; a second and a third point found outside then fix it as a pair or a triple. For
// (0,0), (2,0), (0,2) this gives centre (1,0) with r² 1, then (0,1) with 1, then (1,1) with 2.
// start decides the result only for an empty list, which returns start and 0.
std::pair<glm::vec2, float> SmallestEnclosingCircle(const std::vector<glm::vec2>& points, glm::vec2 start) {
  glm::vec2 centre = start;
  float r2 = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const glm::vec2 p = points[i];
    if (Dist2(p, centre) <= r2) continue;
    centre = p;
    r2 = 0.0f;
    for (std::size_t j = 0; j < i; ++j) {
      const glm::vec2 q = points[j];
      if (Dist2(q, centre) <= r2) continue;
      centre = (p + q) * 0.5f;
      r2 = Dist2(q, centre);
      for (std::size_t k = 0; k < j; ++k) {
        if (Dist2(points[k], centre) <= r2) continue;
        std::tie(centre, r2) = Circumcircle(p, q, points[k]);
      }
    }
  }
  return {centre, r2};
}

void CullGroupController::Awake() { mAnimator = sceneObject().GetComponent<engine::Animator>(); }

void CullGroupController::Init() {
  if (mGroup) {
    UpdatePos();
  } else {
    engine::Camera* camera = MainCameraOfTag();
    if (!camera) return;
    mGroup = engine::VisibilityGroup::Create();
    mGroup->SetTargetCamera(camera);
    // Radius enters the sphere only here, while UpdatePos later changes just the position.
    // AutoSize therefore has to run before the Init that creates the group.
    mSpheres[0] = {transform().position() + Offset, Radius};
    mGroup->SetBoundingSpheres(mSpheres, 1);
    mGroup->SetBoundingSphereCount(1);
    engine::Ref<CullGroupController> self(this);
    mGroup->SetCallback([self](const engine::VisibilityGroup::StateChange& change) {
      if (CullGroupController* c = self.Get()) c->SetCullVisible(change.isVisible);
    });
  }
  if (mGroup) SetCullVisible(mGroup->IsVisible(0));
}

void CullGroupController::UpdatePos() {
  if (mGroup) mSpheres[0].position = transform().position() + Offset;
}

void CullGroupController::SetCullVisible(bool visible) {
  if (visible) {
    sceneObject().SetActive(true);
    return;
  }
  engine::Animator* animator = mAnimator.Get();
  // Hiding is skipped here, not postponed: a later visibility change or Init call has to ask again
  // once the animator is off.
  if (animator && animator->enabled()) return;
  sceneObject().SetActive(false);
}

bool CullGroupController::AutoSize() {
  std::vector<engine::Renderer*> renderers;
  struct Walk {
    std::vector<engine::Renderer*>& out;
    void operator()(const engine::SceneObject& o) {
      for (const auto& c : o.components())
        if (auto* r = dynamic_cast<engine::Renderer*>(c.get()); r && !r->IsDestroyPending()) out.push_back(r);
      for (const auto& child : o.children()) (*this)(*child);
    }
  };
  Walk{renderers}(sceneObject());
  if (renderers.empty()) return false;
  const glm::vec2 start(renderers.front()->bounds().center);
  std::vector<glm::vec2> points;
  for (engine::Renderer* r : renderers) {
    // Leaves out this renderer alone; those of its children still count. If no other remains, the
    // empty point list gives r² 0 and AutoSize returns false.
    if (r->sceneObject().name() == "indicate") continue;
    const engine::Bounds b = r->bounds();
    const float cx = b.center.x, cy = b.center.y, ex = b.extents.x, ey = b.extents.y;
    for (glm::vec2 p : {glm::vec2(cx + ex, cy + ey), glm::vec2(cx - ex, cy + ey), glm::vec2(cx - ex, cy - ey),
                        glm::vec2(cx + ex, cy - ey)})
      points.push_back(p);
  }
  const auto [centre, r2] = SmallestEnclosingCircle(points, start);
  // The negated comparison refuses a NaN radius too.
  if (!(r2 > 0.01f)) return false;
  const glm::vec3 object = transform().position();
  Radius = std::sqrt(r2);
  // The z offset cancels the object's own z, so the sphere lies at z 0. An object at (5,3,2) with
  // the circle's centre at (6,3) gets Offset (1,0,-2).
  Offset = {centre.x - object.x, centre.y - object.y, -object.z};
  return true;
}

void CullGroupController::PublicOnDestroy() {
  if (mGroup) mGroup->Dispose();
  mGroup.reset();
}

// Position and Radius are fixed at this call, so moving the object later does not shift the
// sphere. The index reported to the callback is the order of adding, starting at 0 again after
// Clear.
void MultipleCullGroupController::AddBoundingSphere(float x, float y, float z) {
  m_boundingSpheres.push_back({transform().position() + glm::vec3(x, y, z) + Offset, Radius});
}

void MultipleCullGroupController::Apply(Callback callback) {
  if (!m_cullingGroup) {
    if (!m_camLooked) {
      m_cam = MainCameraOfTag();
      m_camLooked = true;
    }
    m_cullingGroup = engine::VisibilityGroup::Create();
    m_cullingGroup->SetTargetCamera(m_cam.Get());
    engine::Ref<MultipleCullGroupController> self(this);
    m_cullingGroup->SetCallback([self](const engine::VisibilityGroup::StateChange& change) {
      MultipleCullGroupController* c = self.Get();
      if (!c || !c->m_callback) return;
      std::shared_ptr<const Callback> callback = c->m_callback;
      (*callback)(change.index, change.isVisible);
    });
  }
  // With its own copy for the group, AddBoundingSphere can grow the other list without moving the
  // array that the group reads.
  m_applied = m_boundingSpheres;
  m_cullingGroup->SetBoundingSpheres(m_applied.data(), static_cast<int>(m_applied.size()));
  m_cullingGroup->SetBoundingSphereCount(static_cast<int>(m_applied.size()));
  m_callback = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
}

void MultipleCullGroupController::Clear() {
  if (m_cullingGroup) m_cullingGroup->Dispose();
  m_cullingGroup.reset();
  m_boundingSpheres.clear();
  m_callback = nullptr;
}

}  // namespace vorlan
