#pragma once
// A camera: projection (orthographic or perspective), conversions between world, viewport and
// screen points, rays through screen points and the view's frustum planes.
//
// Conventions: the camera looks along its transform's +z with +y up and +x to the right;
// viewport points run from (0, 0) at the bottom-left to (1, 1) at the top-right of the camera's
// rectangle, screen points are pixels from the bottom-left of the screen, and the z of a screen
// or viewport point is the depth in world units in front of the camera. The transform's scale
// is ignored. Headless: nothing is rendered. Main thread only.
#include <array>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/content/assets.h"
#include "engine/core/scene_object.h"
#include "engine/render/geometry.h"

namespace engine {

class RenderTexture;

class Camera : public Behaviour {
 public:
  bool orthographic = true;
  float orthographicSize = 5.0f;  // half the view height in world units
  float fieldOfView = 60.0f;      // vertical, degrees (perspective)
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};  // normalised viewport rectangle on the screen
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
  float depth = 0.0f;
  std::string_view TypeName() const override { return "Camera"; }

  // The camera's rectangle in screen pixels; its size is at least 1 x 1.
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  // Right-handed view matrix (the camera looks along -z of view space) and the matching
  // OpenGL-style projection.
  glm::mat4 worldToCameraMatrix() const;
  glm::mat4 projectionMatrix() const;

  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
  glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
  glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
  // From the near plane through the screen point.
  Ray ScreenPointToRay(const glm::vec3& screen) const;
  Ray ViewportPointToRay(const glm::vec3& viewport) const;

  // Left, right, bottom, top, near, far; normals point into the view.
  std::array<Plane, 6> CalculateFrustumPlanes() const;

  // The first camera, in scene order, that is enabled on an active scene object tagged
  // "MainCamera"; null when none. Cached: found again only after a camera is enabled,
  // disabled or destroyed, or a tag changes, so a steady frame reads it without searching.
  static Camera* main();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  glm::vec3 ViewportToCameraLocal(const glm::vec3& viewport) const;
};

}  // namespace engine
