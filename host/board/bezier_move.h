#pragma once
// Bezier movement on the board: objects flying along cubic curves in the plane, moved by a
// component on the object (BezierMove2D) or by the scene-wide manager (BezierMoveManager).
// Both clamp the curve parameter to [0, 1], so a move ends exactly at `to`; a duration of 0 or
// less completes at `to` on the next step. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene_object.h"
#include "host/common/singleton.h"

namespace vorlan {

enum class EBezierPosType : std::int32_t { Local = 0, World = 1 };
enum class EBezierEaseType : std::int32_t { Linear = 0, Sin = 1 };

struct BezierConfig {
  glm::vec2 control1{0.0f};
  glm::vec2 control2{0.0f};
  glm::vec2 to{0.0f};
  glm::vec2 from{0.0f};
  EBezierPosType posType = EBezierPosType::Local;
  EBezierEaseType easeType = EBezierEaseType::Linear;
  engine::Ref<engine::Transform> transform;
  std::function<void()> onCompleted;
  float time = 0.0f;
  float timer = 0.0f;
  std::function<float(float)> timeFunc;  // easing used with Linear

  bool completed() const { return time <= timer; }
  // Advances by dt, places the object on the curve (x and y; z kept) and calls onCompleted
  // once the time is used up.
  void Update(float dt);
  // The curve's points at the object's current depth, in world coordinates.
  void GetBezier3D(glm::vec3& start, glm::vec3& end, glm::vec3& startTangent, glm::vec3& endTangent) const;
  // The curve parameter after clamping and easing for an elapsed time.
  float EasedT(float elapsed) const;
  // Places the object's x and y at the curve point for t.
  void Place(float t) const;
  static float BezierAt(float a, float b, float c, float d, float t);
  static glm::vec2 BezierAt(const BezierConfig& c, float t);
};

class BezierMove2D : public engine::Behaviour {
 public:
  using Callback = std::function<void()>;
  // Starts (or restarts) a move of this object: it is placed at config.from at once.
  void MoveTo(const BezierConfig& config, float time, Callback arriveCallback);
  bool running() const { return m_running; }
  // Advances by dt (Update calls it with the scaled frame delta).
  void Step(float dt);
  std::string_view TypeName() const override { return "BezierMove2D"; }

 protected:
  void Update() override;
  void OnDisable() override { m_arriveCallback = nullptr; }
  void OnDestroy() override { m_arriveCallback = nullptr; }

 private:
  BezierConfig m_config;
  float m_moveTime = 0.0f;
  float m_runTime = 0.0f;
  bool m_running = false;
  Callback m_arriveCallback;
};

// Moves many objects at once. Completion callbacks may call MoveTo and Cancel: their changes
// wait until the running pass has finished.
class BezierMoveManager : public SingletonInSceneDontDestroy<BezierMoveManager> {
 public:
  static constexpr const char* kTypeName = "BezierMoveManager";
  using Callback = std::function<void()>;
  using TimeFunc = std::function<float(float)>;

  void MoveTo(engine::SceneObject* go, glm::vec2 from, glm::vec2 to, float time, glm::vec2 control1,
              glm::vec2 control2, bool worldSpace, bool sinEaseType, Callback callback, TimeFunc timeFunc);
  // Removes every move of go.
  void Cancel(engine::SceneObject* go);
  std::int32_t count() const { return static_cast<std::int32_t>(m_movingObjects.size()); }
  // The points of move `index` in world coordinates; false (and all zero) for no such move.
  bool GetBezier(std::int32_t index, glm::vec3& start, glm::vec3& end, glm::vec3& startTangent,
                 glm::vec3& endTangent) const;
  // Advances every move by dt (Update calls it with the scaled frame delta).
  void Step(float dt);

 protected:
  void Update() override;

 private:
  std::vector<BezierConfig> m_movingObjects;
  // Changes asked for by callbacks during a pass.
  std::vector<BezierConfig> m_added;
  std::vector<engine::Ref<engine::SceneObject>> m_cancelled;
  bool m_stepping = false;
};

}  // namespace vorlan
