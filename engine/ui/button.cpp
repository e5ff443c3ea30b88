/*
 * Connects clicks to handlers of two kinds: methods found by name in a table shared by the
 * program, and callbacks held by the event itself. A left pointer click goes through Click, which
 * checks that the button may react, and on to Invoke. Names are resolved at each Invoke, so a
 * method has to be registered before the click, not before the content is read.
 */
#include "engine/ui/button.h"

#include <map>

#include "engine/core/log.h"
#include "engine/ui/graphic.h"

namespace engine {
namespace {
std::map<std::pair<std::string, std::string>, UiMethods::Method, std::less<>>& MethodTable() {
  static std::map<std::pair<std::string, std::string>, UiMethods::Method, std::less<>> table;
  return table;
}
}  // namespace

void UiMethods::Register(std::string componentType, std::string method, Method call) {
  // Registering the same pair again replaces the earlier method.
  MethodTable()[{std::move(componentType), std::move(method)}] = std::move(call);
}

const UiMethods::Method* UiMethods::Find(std::string_view componentType, std::string_view method) {
  auto& table = MethodTable();
  auto it = table.find(std::pair<std::string, std::string>(componentType, method));
  return it == table.end() ? nullptr : &it->second;
}

UiEvent::ListenerId UiEvent::AddListener(std::function<void()> listener) {
  // Ids count up and are not reused, so removing an old id cannot hit a newer listener.
  const ListenerId id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void UiEvent::RemoveListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void UiEvent::AddPersistentCall(Ref<SceneObject> target, std::string method) {
  persistent_.push_back(PersistentCall{target, std::move(method)});
}

void UiEvent::Invoke() {
  // Copies: a handler may change the event (or destroy its object) while it runs.
  const auto persistent = persistent_;
  // A listener removed during the run is still called this time; one added waits for the next
  // Invoke.
  const auto listeners = listeners_;
  for (const PersistentCall& call : persistent) {
    SceneObject* target = call.target.Get();
    const UiMethods::Method* method = nullptr;
    Component* receiver = nullptr;
    if (target) {
      // The search ends before the method is called, so a handler may add or remove components
      // without upsetting this loop.
      for (const auto& component : target->components()) {
        method = UiMethods::Find(component->TypeName(), call.method);
        if (method) {
          receiver = component.get();
          break;
        }
      }
    }
    if (!method) {
      Log::Warning("[UI] click target has no method " + call.method);
      continue;
    }
    (*method)(*receiver);
  }
  for (const auto& [id, listener] : listeners) listener();
}

bool UiEvent::ReadPersistentCalls(const rapidjson::Value& value, LoadContext& ctx) {
  if (!value.IsArray()) return false;
  std::vector<PersistentCall> calls;
  for (const auto& item : value.GetArray()) {
    if (!item.IsObject() || !item.HasMember("target") || !item.HasMember("method") || !item["method"].IsString())
      return false;
    Ref<SceneObject> target;
    if (!FieldCodec<Ref<SceneObject>>::Read(item["target"], ctx, target)) return false;
    calls.push_back(PersistentCall{target, item["method"].GetString()});
  }
  // Replaces the earlier calls rather than adding to them; an empty array clears them.
  persistent_ = std::move(calls);
  return true;
}

bool Button::Click() {
  if (!interactable || !isActiveAndEnabled() || !CanvasGroup::InteractableAt(sceneObject())) return false;
  onClick.Invoke();
  // Touches no member after Invoke, since a handler may have destroyed the button.
  return true;
}

void Button::OnPointerClick(const PointerEvent& e) {
  if (e && e->button == InputButton::Left) Click();
}

}  // namespace engine
