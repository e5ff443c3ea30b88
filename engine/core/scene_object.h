#pragma once
// Scene objects, components, behaviours and transforms.
//
// A scene object owns its components and its children; a scene owns its root objects.
// Life cycle of a component (driven by the scene object and the player):
//   Awake (creation step; when its object is first active in the hierarchy)
//   OnEnable / OnDisable (a behaviour becoming active-and-enabled, or leaving it)
//   Start (once, before the first frame step after it was first enabled)
//   FixedUpdate, Update, LateUpdate (per frame, started behaviours only)
//   OnApplicationPause, OnApplicationFocus, OnApplicationQuit
//   OnDestroy (when destroyed; at the end of the frame for Destroy)
// Main thread only.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component_arena.h"
#include "engine/core/message.h"
#include "engine/core/object.h"

namespace engine {

class SceneObject;
class Scene;
class Transform;
class Player;
class FrameTask;

class Component : public Object {
 public:
  // Components come from the component arena (see component_arena.h): the behaviours a frame
  // walks sit close together in memory.
  static void* operator new(std::size_t bytes) { return component_arena::Allocate(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { component_arena::Free(p, bytes); }
  static void* operator new(std::size_t bytes, std::align_val_t alignment) { return ::operator new(bytes, alignment); }
  static void operator delete(void* p, std::size_t bytes, std::align_val_t alignment) noexcept {
    ::operator delete(p, bytes, alignment);
  }

  SceneObject& sceneObject() const { return *owner_; }
  Transform& transform() const;
  const std::string& name() const override;
  void SetName(std::string_view name) override;
  std::string_view TypeName() const override { return "Component"; }

 protected:
  friend class SceneObject;
  friend class Player;
  virtual void Awake() {}
  virtual void OnDestroy() {}
  // Called by the scene object when activeness in the hierarchy changes (behaviours react).
  virtual void OnActiveChanged() {}
  // A message by name (SceneObject::SendMessage) for components that receive messages
  // themselves; true when it was handled.
  virtual bool ReceiveMessage(std::string_view /*name*/, const MessageArg& /*arg*/) { return false; }
  void DestroyNow() override;

 private:
  SceneObject* owner_ = nullptr;
  bool awoken_ = false;
};

class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on a scene object that is active in the hierarchy.
  bool isActiveAndEnabled() const { return live_; }
  bool started() const { return started_; }
  std::string_view TypeName() const override { return "Behaviour"; }

  // Starts a frame-stepped task owned by this behaviour: it runs at once up to its first wait
  // and stops when the behaviour is destroyed or its scene object deactivated.
  void StartCoroutine(FrameTask task);
  void StopAllCoroutines();

 protected:
  friend class Player;
  friend class SceneObject;
  friend class Component;
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}
  void OnActiveChanged() override;

 private:
  // The per-frame hooks. Their empty defaults are private, so a derived class can override
  // them but never call them: a default that runs proves the hook is not overridden, and the
  // player drops the behaviour from that hook's list (an idle hook then costs nothing).
  virtual void Update() { DropIdleHook(0); }
  virtual void LateUpdate() { DropIdleHook(1); }
  virtual void FixedUpdate() { DropIdleHook(2); }
  void DropIdleHook(int hook);

  void Refresh();
  bool enabled_ = true;
  bool live_ = false;     // enabled and active in hierarchy (OnEnable has run)
  bool started_ = false;  // Start has run
  bool startQueued_ = false;
  std::uint8_t idleHooks_ = 0;  // hooks found to be the empty defaults
  std::uint32_t playerIndex_ = UINT32_MAX;  // slot in the player's live list
  std::uint32_t hookIndex_[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};  // slots in the hook lists
};

class Transform : public Component {
 public:
  Transform* parent() const { return parent_; }
  // Re-parents; with worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);

  const glm::vec3& localPosition() const { return localPosition_; }
  const glm::quat& localRotation() const { return localRotation_; }
  const glm::vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const glm::vec3& p) { localPosition_ = p; }
  void SetLocalRotation(const glm::quat& r) { localRotation_ = r; }
  void SetLocalScale(const glm::vec3& s) { localScale_ = s; }

  glm::mat4 localToWorldMatrix() const;
  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 lossyScale() const;
  void SetPosition(const glm::vec3& world);
  void SetRotation(const glm::quat& world);

  std::size_t childCount() const;
  Transform* GetChild(std::size_t index) const;
  // Finds a descendant by a relative path of names ("a/b/c"); null when absent.
  Transform* Find(std::string_view path) const;
  std::string_view TypeName() const override { return "Transform"; }

 private:
  friend class SceneObject;
  Transform* parent_ = nullptr;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
};

class SceneObject : public Object {
 public:
  // Creates an active scene object in the given scene (the active scene when null).
  static SceneObject* Create(std::string_view name, Scene* scene = nullptr);
  ~SceneObject() override;

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }
  Scene* scene() const { return scene_; }
  SceneObject* parent() const;
  const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }

  const std::string& tag() const { return tag_; }
  void SetTag(std::string_view tag);
  // Counts tag changes of every scene object, so caches keyed by tags know when to look again.
  static std::uint64_t tagGeneration();
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  std::string_view TypeName() const override { return "SceneObject"; }

  // Calls the message handlers of that name on every component of this object, in component
  // order (see engine/core/message.h); nobody receiving it is no error. Allocates nothing.
  void SendMessage(std::string_view name, const MessageArg& arg = {});

  // "/" followed by the names from the scene root down to this object.
  std::string HierarchyPath() const;

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  Component* AddComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  template <typename T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyPending()) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Finds an active scene object by name, or by hierarchy path when the text contains "/"
  // ("/Root/Child" from a scene root, "Parent/Child" anywhere). Null when none.
  static SceneObject* Find(std::string_view nameOrPath);
  static SceneObject* FindWithTag(std::string_view tag);

  // Keeps the object (it must be a root) across single-mode scene loads.
  static void DontDestroyOnLoad(SceneObject* object);

 protected:
  void DestroyNow() override;

 private:
  friend class Transform;
  friend class Scene;
  friend class Component;
  friend class Player;
  SceneObject(std::string_view name, Scene* scene);
  void Attach(std::unique_ptr<Component> component);
  void RemoveComponent(Component* component);
  void UpdateActiveInHierarchy();
  void RunLifeCycleForActivation(std::vector<Component*>& awakeList);
  void DestroyTree();
  void MoveToScene(Scene* scene);
  std::unique_ptr<SceneObject> Detach();

  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroying_ = false;
};

}  // namespace engine
