/*
 * Turns a camera's settings and transform into matrices, point conversions, rays and frustum
 * planes, and finds the main camera. The conversions work through viewport and camera-local space
 * without the matrices, which keeps depth in world units; the frustum planes are taken from the
 * matrices. The pixel rectangle is worked out from the screen size at each call, so a resize needs
 * no notice. The shared state is the main camera cache, which camera lifecycle events mark dirty.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/find.h"
#include "engine/render/screen.h"

namespace engine {
namespace {

// The last answer of Camera::main with the player and tag generation it was found under. A null
// answer is kept as well, so a scene without a main camera is not searched on every call.
struct MainCameraCache {
  Ref<Camera> camera;
  const Player* player = nullptr;
  std::uint64_t tagGeneration = 0;
  bool dirty = true;
};
MainCameraCache g_main;

Camera* FindMainCamera() {
  for (Camera* camera : FindObjectsOfType<Camera>())
    if (camera->isActiveAndEnabled() && camera->sceneObject().tag() == "MainCamera") return camera;
  return nullptr;
}

float TanHalfFov(float fieldOfView) { return std::tan(glm::radians(fieldOfView) * 0.5f); }

}  // namespace

Camera* Camera::main() {
  const Player* player = Player::Current();
  if (g_main.dirty || g_main.player != player || g_main.tagGeneration != SceneObject::tagGeneration()) {
    // Without a current player the search is skipped; a player that appears later differs from the
    // stored one and triggers it.
    g_main.camera = player ? FindMainCamera() : nullptr;
    g_main.player = player;
    g_main.tagGeneration = SceneObject::tagGeneration();
    g_main.dirty = false;
  }
  return g_main.camera.Get();
}

void Camera::OnEnable() { g_main.dirty = true; }
void Camera::OnDisable() { g_main.dirty = true; }
void Camera::OnDestroy() { g_main.dirty = true; }

Rect Camera::pixelRect() const {
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  // The minimum of one pixel keeps aspect and ScreenToViewportPoint from dividing by zero.
  return {rect.x * w, rect.y * h, std::max(rect.width * w, 1.0f), std::max(rect.height * h, 1.0f)};
}

int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height)); }

float Camera::aspect() const {
  const Rect r = pixelRect();
  return r.width / r.height;
}

glm::mat4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  // View space looks along -z: flip the camera's forward axis.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
}

glm::mat4 Camera::projectionMatrix() const {
  if (orthographic) {
    const float h = orthographicSize;
    const float w = h * aspect();
    return glm::ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
  }
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
  const Transform& t = transform();
  const glm::vec3 local = glm::inverse(t.rotation()) * (world - t.position());
  float halfH = orthographicSize;
  // Half the view's height at the point's depth: with a 60 degree field and depth 10 it is about
  // 5.77, so a point 5.77 above the axis lands at viewport y = 1. Behind the camera it turns
  // negative and mirrors x and y, so callers must look at z.
  if (!orthographic) halfH = local.z * TanHalfFov(fieldOfView);
  const float halfW = halfH * aspect();
  // At zero depth a perspective view has no extent; the middle is returned instead of dividing by
  // zero.
  if (halfH == 0.0f) return {0.5f, 0.5f, local.z};
  return {local.x / halfW * 0.5f + 0.5f, local.y / halfH * 0.5f + 0.5f, local.z};
}

// Undoes the mapping of WorldToViewportPoint. Orthographic size 5 with aspect 2 puts viewport (1,
// 0.5) at local (10, 0). In perspective a depth of 0 puts every point at the camera itself.
glm::vec3 Camera::ViewportToCameraLocal(const glm::vec3& viewport) const {
  float halfH = orthographicSize;
  if (!orthographic) halfH = viewport.z * TanHalfFov(fieldOfView);
  const float halfW = halfH * aspect();
  return {(viewport.x - 0.5f) * 2.0f * halfW, (viewport.y - 0.5f) * 2.0f * halfH, viewport.z};
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewport) const {
  const Transform& t = transform();
  return t.position() + t.rotation() * ViewportToCameraLocal(viewport);
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& screen) const {
  const Rect r = pixelRect();
  return {(screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z};
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& viewport) const {
  const Rect r = pixelRect();
  return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const glm::vec3& viewport) const {
  const Transform& t = transform();
  // The z passed in is ignored: rays start on the near plane.
  const glm::vec3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  if (orthographic) return {nearPoint, glm::normalize(t.rotation() * glm::vec3(0.0f, 0.0f, 1.0f))};
  // Perspective rays fan out from the camera's position, so the near plane must not be at 0 or
  // there is no direction to normalise.
  return {nearPoint, glm::normalize(nearPoint - t.position())};
}

Ray Camera::ScreenPointToRay(const glm::vec3& screen) const {
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

std::array<Plane, 6> Camera::CalculateFrustumPlanes() const {
  // Rows of the clip matrix give the planes (Gribb and Hartmann); normals point inwards.
  const glm::mat4 m = glm::transpose(projectionMatrix() * worldToCameraMatrix());
  // After the transpose m[i] is row i of the clip matrix. A point is in view while -w <= x <= w,
  // so w + x >= 0 gives the left plane and w - x >= 0 the right; y and z follow the same way.
  const glm::vec4 rows[6] = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
  std::array<Plane, 6> planes;
  for (int i = 0; i < 6; ++i) {
    const glm::vec3 n(rows[i]);
    const float len = glm::length(n);
    // Dividing both parts by the normal's length makes a plane's value at a point its distance in
    // world units.
    planes[static_cast<std::size_t>(i)] = {n / len, rows[i].w / len};
  }
  return planes;
}

}  // namespace engine
