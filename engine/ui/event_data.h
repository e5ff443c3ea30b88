#pragma once
// Pointer events, raycast results and the handler interfaces the event system dispatches to.
//
// Pointer events are owned by the input module that made them (std::shared_ptr); handlers get
// the shared pointer so that script bridges can hand out weak handles: an event kept after its
// dispatch reads as gone once the module drops it (its pointer ended). Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

class BaseRaycaster;
class Camera;

struct RaycastResult {
  Ref<SceneObject> gameObject;
  Ref<BaseRaycaster> module;
  float distance = 0.0f;
  float index = 0.0f;
  int depth = 0;
  int sortingLayer = 0;
  int sortingOrder = 0;
  glm::vec3 worldPosition{0.0f};
  glm::vec3 worldNormal{0.0f};
  glm::vec2 screenPosition{0.0f};
  int raycasterOrder = 0;  // registration order of the module, the last tie-break

  bool isValid() const;
  void Clear() { *this = RaycastResult{}; }
};

enum class InputButton : std::int32_t { Left = 0, Right = 1, Middle = 2 };

class PointerEventData {
 public:
  virtual ~PointerEventData() = default;

  bool used = false;
  int pointerId = -1;
  glm::vec2 position{0.0f};
  glm::vec2 delta{0.0f};
  glm::vec2 pressPosition{0.0f};
  glm::vec2 scrollDelta{0.0f};
  float clickTime = 0.0f;
  int clickCount = 0;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  bool dragging = false;
  InputButton button = InputButton::Left;
  Ref<SceneObject> pointerEnter;
  Ref<SceneObject> lastPress;
  Ref<SceneObject> rawPointerPress;
  Ref<SceneObject> pointerDrag;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  std::vector<Ref<SceneObject>> hovered;

  void Use() { used = true; }
  void Reset() { used = false; }
  SceneObject* pointerPress() const { return pointerPress_.Get(); }
  // Setting another object remembers the previous one as lastPress.
  void SetPointerPress(SceneObject* object);
  bool IsPointerMoving() const { return glm::dot(delta, delta) > 0.0f; }
  bool IsScrolling() const { return glm::dot(scrollDelta, scrollDelta) > 0.0f; }
  Camera* enterEventCamera() const;
  Camera* pressEventCamera() const;

 private:
  Ref<SceneObject> pointerPress_;
};

using PointerEvent = std::shared_ptr<PointerEventData>;

struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(const PointerEvent& e) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(const PointerEvent& e) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEvent& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEvent& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEvent& e) = 0;
};
struct IInitializePotentialDragHandler {
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(const PointerEvent& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(const PointerEvent& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(const PointerEvent& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(const PointerEvent& e) = 0;
};
struct IDropHandler {
  virtual ~IDropHandler() = default;
  virtual void OnDrop(const PointerEvent& e) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(const PointerEvent& e) = 0;
};

// Finding and calling handlers. A handler counts when its component is enabled and active (or
// is not a behaviour).
namespace ExecuteEvents {

template <typename H>
bool HasHandler(const SceneObject& object) {
  for (const auto& c : object.components()) {
    if (c->IsDestroyPending() || !dynamic_cast<H*>(c.get())) continue;
    const auto* b = dynamic_cast<const Behaviour*>(c.get());
    if (!b || b->isActiveAndEnabled()) return true;
  }
  return false;
}

// Calls f on every live handler of the object; whether there was one.
template <typename H, typename F>
bool Execute(SceneObject* object, F&& f) {
  if (!object || !object->activeInHierarchy()) return false;
  bool any = false;
  const auto& components = object->components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component* c = components[i].get();
    H* h = dynamic_cast<H*>(c);
    if (!h || c->IsDestroyPending()) continue;
    if (const auto* b = dynamic_cast<const Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
    f(*h);
    any = true;
  }
  return any;
}

// The nearest object at or above `object` with a handler of kind H; null when none.
template <typename H>
SceneObject* GetEventHandler(SceneObject* object) {
  for (SceneObject* at = object; at; at = at->parent())
    if (at->activeInHierarchy() && HasHandler<H>(*at)) return at;
  return nullptr;
}

// Executes on the nearest object at or above `root` that has a handler; returns that object.
template <typename H, typename F>
SceneObject* ExecuteHierarchy(SceneObject* root, F&& f) {
  SceneObject* target = GetEventHandler<H>(root);
  if (target) Execute<H>(target, f);
  return target;
}

}  // namespace ExecuteEvents

}  // namespace engine
