#pragma once
// Hit tests for scripts and the small input components around them: RaycastWithHit (3D and 2D
// physics queries), RaycastFilter (a UI element that ignores touches over colliders of one
// layer), the UI raycaster registry that can leave one canvas taking touches ("solo"), the
// scene camera with its viewport test, and an orthographic camera drag. Main thread only.
#include <glm/glm.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic_raycaster.h"

namespace vorlan {

struct RaycastWithHit {
  static engine::RaycastHit Raycast(const engine::Ray& ray);
  static engine::RaycastHit2D Raycast2D(glm::vec2 origin, glm::vec2 direction);
  static engine::RaycastHit RaycastWithLengthAndLayerMask(const engine::Ray& ray, float maxDistance, int layerMask);
  static engine::RaycastHit2D Raycast2DWithLengthAndLayerMask(const engine::Ray& ray, float maxDistance, int layerMask);
};

class RaycastFilter : public engine::Behaviour, public engine::ICanvasRaycastFilter {
 public:
  std::string FilterLayerName;
  std::string_view TypeName() const override { return "RaycastFilter"; }
  bool IsRaycastLocationValid(glm::vec2 screenPoint, engine::Camera* eventCamera) override;
};

class OptimizedGraphicRaycasterManager : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "OptimizedGraphicRaycasterManager"; }
  // The instance (kept across scene loads); null when none.
  static OptimizedGraphicRaycasterManager* Instance();
  std::vector<engine::Ref<engine::GraphicRaycaster>> m_graphicRaycasters;
  engine::GraphicRaycaster* current() const { return current_.Get(); }

  void Register(engine::GraphicRaycaster* raycaster);
  // Removes and enables it; unregistering the soloed raycaster unsolos the rest.
  void Unregister(engine::GraphicRaycaster* raycaster);
  void Solo(engine::GraphicRaycaster* raycaster);
  void Unsolo();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Ref<engine::GraphicRaycaster> current_;
};

class OptimizedGraphicRaycaster : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "OptimizedGraphicRaycaster"; }
  engine::Ref<engine::GraphicRaycaster> m_graphicRaycaster;
  void Solo();
  void Unsolo();

 protected:
  void Awake() override;
  void OnDestroy() override;
};

class SceneCamera : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "SceneCamera"; }
  static engine::Camera* s_camera();
  // The viewport point of the transform's world position lies in [0, 1] on x and y.
  static bool IsInViewport(const engine::Transform& t);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Ref<engine::Camera> own_;
};

class CameraDrag : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "CameraDrag"; }
  glm::vec2 mStartTouchPos{0.0f};
  glm::vec3 mStartCameraPos{0.0f};
  float mScreenFactor = 0.0f;
  engine::Ref<engine::SceneObject> IslandInput;
  bool dragging() const { return dragging_; }

  void OnDown(const engine::PointerEventData& data);
  void OnDrag(const engine::PointerEventData& data);
  void OnUp(const engine::PointerEventData& data);
  void OnCloseInput();

 protected:
  void Update() override;

 private:
  bool dragging_ = false;  // a press started a drag (a touch at (0, 0) drags too)
};

}  // namespace vorlan
