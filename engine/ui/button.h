#pragma once
// A clickable UI element and its click event; the event system's pointer clicks reach it.
//
// A click event carries listeners added in code and persistent calls that content describes:
//   {"type": "Button", "fields": {"onClick": [{"target": {"ref": "win"}, "method": "OnClose"}]}}
// A persistent call names a method registered for a component type (UiMethods::Register); at
// invocation it runs on the first component of the target object whose type has that method.
// Main thread only.
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/event_data.h"

namespace engine {

// Methods that content may bind to UI events, by component type name and method name.
class UiMethods {
 public:
  using Method = std::function<void(Component&)>;
  static void Register(std::string componentType, std::string method, Method call);
  // The registered method of a component type; null when none.
  static const Method* Find(std::string_view componentType, std::string_view method);
};

class UiEvent {
 public:
  using ListenerId = std::uint64_t;
  struct PersistentCall {
    Ref<SceneObject> target;
    std::string method;
  };

  ListenerId AddListener(std::function<void()> listener);
  void RemoveListener(ListenerId id);
  void RemoveAllListeners() { listeners_.clear(); }
  void AddPersistentCall(Ref<SceneObject> target, std::string method);
  const std::vector<PersistentCall>& persistentCalls() const { return persistent_; }
  std::size_t listenerCount() const { return listeners_.size(); }

  // Runs the persistent calls in order, then the listeners in the order they were added. A
  // persistent call whose target is gone or has no such method logs a warning and is skipped.
  void Invoke();

  // Reads a JSON array of persistent calls; false (event unchanged) when it is malformed.
  bool ReadPersistentCalls(const rapidjson::Value& value, LoadContext& ctx);

 private:
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
  std::vector<PersistentCall> persistent_;
  ListenerId nextId_ = 1;
};

class Button : public Behaviour, public IPointerClickHandler {
 public:
  bool interactable = true;
  UiEvent onClick;
  std::string_view TypeName() const override { return "Button"; }

  // A click (the input layer's pointer click, or a test): invokes onClick when the button is
  // interactable (itself and every canvas group above it), enabled and active. Returns whether
  // it was invoked.
  bool Click();
  // The event system's click: a left-button click clicks the button.
  void OnPointerClick(const PointerEvent& e) override;
};

}  // namespace engine
