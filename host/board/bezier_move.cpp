/*
 * Moves objects along cubic Bezier curves in x and y while keeping their z. BezierConfig holds the
 * curve, its timing and the evaluation; BezierMove2D drives its own object along one curve, and
 * BezierMoveManager steps a list of moves for many objects. Both advance by the player's frame
 * time and run a completion callback after the object has been placed at the end. Callbacks may
 * start or cancel moves, so the manager holds such changes back until its pass is over.
 */
#include "host/board/bezier_move.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/player.h"

namespace vorlan {
namespace {

// Without a current player the step is 0, so moves stand still.
float FrameDelta() {
  engine::Player* player = engine::Player::Current();
  return player ? static_cast<float>(player->deltaTime()) : 0.0f;
}

glm::vec3 PositionOf(const engine::Transform& t, EBezierPosType type) {
  return type == EBezierPosType::World ? t.position() : t.localPosition();
}

// Reads the whole position first so that z survives the write.
void SetXY(engine::Transform& t, EBezierPosType type, glm::vec2 xy) {
  glm::vec3 p = PositionOf(t, type);
  p.x = xy.x;
  p.y = xy.y;
  if (type == EBezierPosType::World) t.SetPosition(p);
  else t.SetLocalPosition(p);
}

// Starts fast and slows toward the end: 0 stays 0, 0.5 becomes about 0.707 and 1 becomes 1.
float SinEase(float t) { return std::sin(t * std::numbers::pi_v<float> / 2.0f); }

}  // namespace

// a and d are the end points, b and c the control values. At t = 0.5 the weights are 1/8, 3/8, 3/8
// and 1/8, so 0, 0, 10, 10 gives 3.75 + 1.25 = 5.
float BezierConfig::BezierAt(float a, float b, float c, float d, float t) {
  const float u = 1.0f - t;
  return u * u * u * a + 3.0f * t * u * u * b + 3.0f * u * t * t * c + t * t * t * d;
}

glm::vec2 BezierConfig::BezierAt(const BezierConfig& c, float t) {
  return {BezierAt(c.from.x, c.control1.x, c.control2.x, c.to.x, t),
          BezierAt(c.from.y, c.control1.y, c.control2.y, c.to.y, t)};
}

float BezierConfig::EasedT(float elapsed) const {
  // A duration of 0 or less is used up at once: the move ends at `to`.
  float t = time > 0.0f ? std::clamp(elapsed / time, 0.0f, 1.0f) : 1.0f;
  // The sine ease takes precedence, so timeFunc counts only for other ease types. Its result is
  // not clamped and may overshoot the end points.
  if (easeType == EBezierEaseType::Sin) t = SinEase(t);
  else if (timeFunc) t = timeFunc(t);
  return t;
}

void BezierConfig::Place(float t) const {
  // A transform that no longer exists is skipped without an error.
  if (engine::Transform* t0 = transform.Get()) SetXY(*t0, posType, BezierAt(*this, t));
}

void BezierConfig::Update(float dt) {
  timer += dt;
  Place(EasedT(timer));
  if (completed() && onCompleted) onCompleted();
}

void BezierConfig::GetBezier3D(glm::vec3& start, glm::vec3& end, glm::vec3& startTangent, glm::vec3& endTangent) const {
  engine::Transform* t = transform.Get();
  const float z = t ? PositionOf(*t, posType).z : 0.0f;
  start = {from, z};
  end = {to, z};
  startTangent = {control1, z};
  endTangent = {control2, z};
  if (posType != EBezierPosType::Local || !t || !t->parent()) return;
  const glm::mat4 m = t->parent()->localToWorldMatrix();
  // Local curve points are relative to the parent, so its matrix brings them to world space;
  // without a parent they already are.
  for (glm::vec3* p : {&start, &end, &startTangent, &endTangent}) *p = glm::vec3(m * glm::vec4(*p, 1.0f));
}

void BezierMove2D::MoveTo(const BezierConfig& config, float time, Callback arriveCallback) {
  m_config = config;
  // The object's own transform replaces whatever the passed config named.
  m_config.transform = &transform();
  m_moveTime = time;
  m_runTime = 0.0f;
  m_running = true;
  // The object jumps to the start at once and does not wait for the next Step. A move still
  // running is replaced without its callback being called.
  SetXY(transform(), m_config.posType, m_config.from);
  m_arriveCallback = std::move(arriveCallback);
}

void BezierMove2D::Step(float dt) {
  if (!m_running) return;
  m_runTime += dt;
  // The duration is the one given to MoveTo, not the config's own. With m_moveTime 2 and m_runTime
  // 0.5, t is 0.25.
  float t = m_moveTime > 0.0f ? std::clamp(m_runTime / m_moveTime, 0.0f, 1.0f) : 1.0f;
  if (m_config.easeType == EBezierEaseType::Sin) t = SinEase(t);
  SetXY(transform(), m_config.posType, BezierConfig::BezierAt(m_config, t));
  if (m_moveTime > m_runTime) return;
  m_running = false;
  // The callback is moved out before it runs, so it may call MoveTo again without its new callback
  // being cleared here.
  Callback done = std::move(m_arriveCallback);
  m_arriveCallback = nullptr;
  if (done) done();
}

void BezierMove2D::Update() { Step(FrameDelta()); }

void BezierMoveManager::MoveTo(engine::SceneObject* go, glm::vec2 from, glm::vec2 to, float time, glm::vec2 control1,
                               glm::vec2 control2, bool worldSpace, bool sinEaseType, Callback callback,
                               TimeFunc timeFunc) {
  if (!go) return;
  BezierConfig config;
  config.control1 = control1;
  config.control2 = control2;
  config.to = to;
  config.from = from;
  config.posType = worldSpace ? EBezierPosType::World : EBezierPosType::Local;
  config.easeType = sinEaseType ? EBezierEaseType::Sin : EBezierEaseType::Linear;
  config.transform = &go->transform();
  config.onCompleted = std::move(callback);
  config.time = time;
  config.timer = 0.0f;
  config.timeFunc = std::move(timeFunc);
  (m_stepping ? m_added : m_movingObjects).push_back(std::move(config));
}

void BezierMoveManager::Cancel(engine::SceneObject* go) {
  if (!go) return;
  if (m_stepping) {
    // The list being stepped must not shrink during the pass, so the object is only noted; Step
    // does the removal.
    m_cancelled.emplace_back(go);
    // A move added earlier in this pass is dropped too.
    std::erase_if(m_added, [go](const BezierConfig& c) { return c.transform.Get() == &go->transform(); });
    return;
  }
  // Cancelled moves are dropped without running their callbacks.
  std::erase_if(m_movingObjects, [go](const BezierConfig& c) { return c.transform.Get() == &go->transform(); });
}

bool BezierMoveManager::GetBezier(std::int32_t index, glm::vec3& start, glm::vec3& end, glm::vec3& startTangent,
                                  glm::vec3& endTangent) const {
  if (index < 0 || index >= count()) {
    start = end = startTangent = endTangent = glm::vec3(0.0f);
    return false;
  }
  m_movingObjects[static_cast<std::size_t>(index)].GetBezier3D(start, end, startTangent, endTangent);
  return true;
}

void BezierMoveManager::Step(float dt) {
  m_stepping = true;
  // The list keeps its size during the pass, so the reference c stays valid even after a callback
  // has run.
  for (std::size_t i = m_movingObjects.size(); i-- > 0;) {
    BezierConfig& c = m_movingObjects[i];
    bool cancelled = false;
    for (const auto& go : m_cancelled)
      if (go && c.transform.Get() == &go->transform()) cancelled = true;
    if (cancelled || !c.transform) {
      c.transform = nullptr;  // marked; removed after the pass
      continue;
    }
    // The callback runs after the entry is settled; what it adds or cancels waits for the pass end.
    std::function<void()> done = std::move(c.onCompleted);
    // Taking the callback out keeps c.Update from calling it before the entry is marked as
    // finished.
    c.onCompleted = nullptr;
    c.Update(dt);
    if (c.completed()) {
      c.transform = nullptr;
      if (done) done();
    } else {
      // Still under way: the callback goes back for a later pass.
      c.onCompleted = std::move(done);
    }
  }
  m_stepping = false;
  // Also drops cancelled moves that were stepped before the cancel came. With three entries, a
  // callback of entry 1 that cancels the other two has entry 0 skipped in the loop and entry 2
  // removed here.
  std::erase_if(m_movingObjects, [&](const BezierConfig& c) {
    if (!c.transform) return true;
    for (const auto& go : m_cancelled)
      if (go && c.transform.Get() == &go->transform()) return true;
    return false;
  });
  m_cancelled.clear();
  // New moves join only after the cancelled ones are gone, so a callback may cancel an object and
  // then start a fresh move for it.
  for (BezierConfig& c : m_added) m_movingObjects.push_back(std::move(c));
  m_added.clear();
}

void BezierMoveManager::Update() { Step(FrameDelta()); }

}  // namespace vorlan
