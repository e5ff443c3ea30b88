#pragma once
// The singleton family: five ways a manager's single instance comes to exist and goes away.
//
// Each concrete class names itself for logs and object names:
//   class NetLibManager : public SingletonInSceneDontDestroy<NetLibManager> {
//    public:
//     static constexpr const char* kTypeName = "NetLib.NetLibManager";  // full name, dotted
//   };
// Its scene object is named "[" + short name + "]" ("[NetLibManager]"). A slot that refers to a
// destroyed component reads as empty. Main thread only, no locks.
//
// The in-scene kinds register in their creation step; concrete classes put their own creation
// work in OnSingletonAwake(), which a destroyed duplicate never reaches. A duplicate of a
// kept-across-loads kind is disabled at once and its whole scene object destroyed; its
// OnDestroy still runs, so managers check IsRegisteredInstance() before releasing shared state.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/application.h"
#include "engine/core/find.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace vorlan {

namespace detail {
template <typename T>
std::string_view FullTypeName() {
  return T::kTypeName;
}
template <typename T>
std::string_view ShortTypeName() {
  std::string_view full = T::kTypeName;
  auto dot = full.rfind('.');
  return dot == std::string_view::npos ? full : full.substr(dot + 1);
}
template <typename T>
std::string SingletonObjectName() {
  const std::string_view shortName = ShortTypeName<T>();
  std::string name;
  name.reserve(shortName.size() + 2);
  name.push_back('[');
  name.append(shortName);
  name.push_back(']');
  return name;
}
}  // namespace detail

// A plain object created with its parameterless constructor on the first read of Instance.
template <typename T>
class Singleton {
 public:
  static T& Instance() {
    if (!slot()) slot().reset(new T());
    return *slot();
  }

 protected:
  Singleton() = default;

 private:
  static std::unique_ptr<T>& slot() {
    static std::unique_ptr<T> instance;
    return instance;
  }
};

// Found among the loaded scene objects or created on first read; destroyed with its scene.
template <typename T, bool KeepCreated = false>
class SingletonMonoBase : public engine::Behaviour {
 public:
  static T* Instance() {
    if (!engine::Application::isPlaying()) return nullptr;
    if (!slot_) slot_ = engine::FindObjectOfType<T>();
    if (!slot_) {
      engine::Log::Info("creating singleton " + std::string(detail::FullTypeName<T>()));
      auto* object = engine::SceneObject::Create(detail::SingletonObjectName<T>());
      slot_ = object->template AddComponent<T>();
      if constexpr (KeepCreated) engine::SceneObject::DontDestroyOnLoad(object);
    }
    return slot_.Get();
  }
  std::string_view TypeName() const override { return detail::ShortTypeName<T>(); }

 protected:
  static inline engine::Ref<T> slot_;
};

template <typename T>
class SingletonMono : public SingletonMonoBase<T, false> {
 public:
  // True when the slot holds a live instance; never finds or creates one.
  static bool exists() { return static_cast<bool>(SingletonMonoBase<T, false>::slot_); }

 protected:
  void OnDestroy() override {
    auto& slot = SingletonMonoBase<T, false>::slot_;
    if (slot.Get() == static_cast<T*>(this)) {
      engine::Log::Info("destroying singleton " + std::string(detail::FullTypeName<T>()));
      slot.Reset();
    }
    OnSingletonDestroy();
  }
  virtual void OnSingletonDestroy() {}
};

template <typename T>
class SingletonMonoDontDestroy : public SingletonMonoBase<T, true> {};

// The registration slot shared by the two in-scene kinds.
template <typename T>
class SingletonSlot : public engine::Behaviour {
 public:
  static T* Instance() { return slot_.Get(); }
  bool IsRegisteredInstance() const { return slot_.Get() == static_cast<const T*>(this); }
  std::string_view TypeName() const override { return detail::ShortTypeName<T>(); }

 protected:
  // Stores this component and names its scene object.
  void Register() {
    slot_ = static_cast<T*>(this);
    sceneObject().SetName(detail::SingletonObjectName<T>());
  }
  virtual void OnSingletonAwake() {}
  static inline engine::Ref<T> slot_;
};

// Registers itself on creation; never created on demand; cleared when destroyed.
template <typename T>
class SingletonInScene : public SingletonSlot<T> {
 protected:
  using Slot = SingletonSlot<T>;
  void Awake() final {
    if (Slot::slot_) return;  // a newcomer stays alive, unregistered, with its own name
    Slot::Register();
    this->OnSingletonAwake();
  }
  void OnDestroy() override {
    if (this->IsRegisteredInstance()) {
      engine::Log::Info("destroying singleton " + std::string(detail::FullTypeName<T>()));
      Slot::slot_.Reset();
    }
  }
};

// Registers itself on creation and is kept across scene loads; a later duplicate destroys its
// own scene object.
template <typename T>
class SingletonInSceneDontDestroy : public SingletonSlot<T> {
 protected:
  using Slot = SingletonSlot<T>;
  void Awake() final {
    if (Slot::slot_) {
      this->SetEnabled(false);
      engine::Object::Destroy(&this->sceneObject());
      return;
    }
    Slot::Register();
    engine::SceneObject::DontDestroyOnLoad(&this->sceneObject());
    this->OnSingletonAwake();
  }
};

}  // namespace vorlan
