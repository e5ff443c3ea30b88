#pragma once
// The event system: one current EventSystem, the raycasters that find what lies under a
// pointer, and the input modules on the event system's object that turn input into pointer
// events.
//
// Each frame the event system's early-frame hook updates `Input`, lets every module on its
// object update, activates the first supported module that wants to be active (else the first
// supported one) and runs its Process. `RaycastAll` fills one list the caller reuses, sorted
// nearest first. Main thread only.
#include <glm/glm.hpp>

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/input/input.h"
#include "engine/ui/event_data.h"

namespace engine {

class BaseInputModule;

class BaseRaycaster : public Behaviour {
 public:
  std::string_view TypeName() const override { return "BaseRaycaster"; }
  // Appends what lies under the pointer; results carry this raycaster as their module.
  virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) = 0;
  // The camera the raycaster sees through; null for screen space.
  virtual Camera* eventCamera() const { return nullptr; }
  virtual int sortOrderPriority() const { return INT_MIN; }
  virtual int renderOrderPriority() const { return INT_MIN; }

  // The enabled raycasters, in the order they were enabled.
  static const std::vector<Ref<BaseRaycaster>>& All();
  int registrationOrder() const { return order_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int order_ = 0;
};

class EventSystem : public Behaviour {
 public:
  Ref<SceneObject> firstSelectedGameObject;
  int pixelDragThreshold = 10;
  std::string_view TypeName() const override { return "EventSystem"; }

  // The event system enabled last (and still enabled); null when none.
  static EventSystem* current();

  SceneObject* currentSelectedGameObject() const { return selected_.Get(); }
  void SetSelectedGameObject(SceneObject* object) { selected_ = object; }
  // Whether the application has focus.
  bool isFocused() const;
  BaseInputModule* currentInputModule() const { return currentModule_.Get(); }

  // Every raycaster's hits for the pointer, sorted: the first result is what the pointer is on.
  void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;
  // The first result with an object; an empty result when none.
  static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& results);
  // The frame step (what the early-frame hook runs).
  void Tick();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ChangeModule(BaseInputModule* module);
  Ref<SceneObject> selected_;
  Ref<BaseInputModule> currentModule_;
  std::size_t hook_ = 0;
};

class BaseInputModule : public Behaviour {
 public:
  std::string_view TypeName() const override { return "BaseInputModule"; }
  // The source the module reads; `inputOverride` when set, else the engine's input.
  InputSource* input() const;
  Ref<InputSource> inputOverride;
  EventSystem* eventSystem() const;

  virtual bool IsModuleSupported() { return true; }
  virtual bool ShouldActivateModule() { return isActiveAndEnabled(); }
  virtual void ActivateModule() {}
  virtual void DeactivateModule() {}
  virtual void UpdateModule() {}
  virtual void Process() = 0;
  virtual bool IsPointerOverGameObject(int /*pointerId*/) { return false; }

 protected:
  // Sends exit to the objects the pointer left and enter to those it entered (up to their
  // common parent), keeping the pointer's hovered list.
  void HandlePointerExitAndEnter(const PointerEvent& e, SceneObject* newEnterTarget);
  std::vector<RaycastResult> raycastResultCache_;
};

// The standard pointer module: touches, else the mouse's left button.
class StandaloneInputModule : public BaseInputModule {
 public:
  static constexpr int kMouseLeftId = -1;
  static constexpr int kMouseRightId = -2;
  static constexpr int kMouseMiddleId = -3;
  static constexpr float kClickSpeed = 0.3f;

  StandaloneInputModule();
  std::string_view TypeName() const override { return "StandaloneInputModule"; }

  glm::vec2 m_LastMousePosition{0.0f};
  glm::vec2 m_MousePosition{0.0f};
  Ref<SceneObject> m_CurrentFocusedGameObject;
  PointerEvent m_InputPointerEvent;
  std::string m_HorizontalAxis = "Horizontal";
  std::string m_VerticalAxis = "Vertical";
  std::string m_SubmitButton = "Submit";
  std::string m_CancelButton = "Cancel";
  float m_InputActionsPerSecond = 10.0f;
  float m_RepeatDelay = 0.5f;
  bool m_ForceModuleActive = false;

  bool IsModuleSupported() override;
  bool ShouldActivateModule() override;
  void ActivateModule() override;
  void DeactivateModule() override;
  void UpdateModule() override;
  void Process() override;
  bool IsPointerOverGameObject(int pointerId) override;

  // The module's event for a pointer id; creates it when absent and `create` (returns true
  // then). Modules that need their own event type override it.
  virtual bool GetPointerEventData(int id, PointerEvent& data, bool create);
  SceneObject* GetCurrentFocusedGameObject() const { return m_CurrentFocusedGameObject.Get(); }
  // The module's live pointer events.
  const std::vector<std::pair<int, PointerEvent>>& pointerData() const { return pointerData_; }
  // Puts another event in the place of a pointer id's event (a module's own event kind).
  void ReplacePointerData(int id, PointerEvent data);

 protected:
  // Runs at the start of each Process step that is not skipped for lost focus.
  virtual void BeginProcess() {}
  // Runs after each touch step and after the mouse's left-button step.
  virtual void AfterPointerStep(const PointerEvent& /*pointer*/, bool /*pressed*/, bool /*released*/) {}
  // Desktop systems ignore input while the application has no focus.
  static bool ShouldIgnoreEventsOnNoFocus() { return true; }
  bool ProcessTouchEvents();
  void ProcessMouseEvent();
  void ProcessTouchPress(const PointerEvent& e, bool pressed, bool released);
  void ProcessMousePress(const PointerEvent& e, bool pressed, bool released);
  void ReleaseMouse(const PointerEvent& e, SceneObject* currentOverGo);
  void ProcessMove(const PointerEvent& e);
  void ProcessDrag(const PointerEvent& e);
  void RemovePointerData(const PointerEvent& e);
  PointerEvent GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released);
  PointerEvent GetMousePointerEventData();
  void RaycastInto(PointerEventData& e);

 private:
  void PressCommon(const PointerEvent& e);
  std::vector<std::pair<int, PointerEvent>> pointerData_;
};

}  // namespace engine
