#pragma once
// Engine objects and weak handles.
//
// Every engine object (scene objects, components) is registered in one slot table. A `Ref<T>`
// holds a slot index and a generation and is resolved on every use, so it reads as empty once
// the object is destroyed: "the object no longer exists" is the same test everywhere.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct ObjectId {
  std::uint32_t slot = 0;  // 0 is never a live slot
  std::uint32_t generation = 0;
  friend bool operator==(ObjectId, ObjectId) = default;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId Id() const { return id_; }
  virtual const std::string& name() const { return name_; }
  virtual void SetName(std::string_view name) { name_ = name; }
  // The class's name as scripts and logs see it ("SceneObject", "ApplicationManager").
  virtual std::string_view TypeName() const { return "Object"; }

  // True from Destroy() until the object is gone at the end of the frame.
  bool IsDestroyPending() const { return destroyPending_; }

  // Destroys the object at the end of the current frame (a scene object takes its children
  // and components along). Destroying twice, or a null object, does nothing.
  static void Destroy(Object* object);
  // Destroys now; for the few places that cannot wait for the end of the frame.
  static void DestroyImmediate(Object* object);

  // Resolves a handle; null when the object is gone.
  static Object* Resolve(ObjectId id);
  static std::size_t LiveCount();

 protected:
  friend class Player;
  friend class SceneObject;
  // Performs the destruction (life-cycle calls and freeing); called by the player.
  virtual void DestroyNow() = 0;
  void MarkDestroyPending() { destroyPending_ = true; }

 private:
  ObjectId id_;
  std::string name_;
  bool destroyPending_ = false;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : id_(object ? object->Id() : ObjectId{}) {}
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  // The object, or null once it has been destroyed.
  T* Get() const { return static_cast<T*>(Object::Resolve(id_)); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  ObjectId Id() const { return id_; }
  void Reset() { id_ = {}; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }

 private:
  ObjectId id_;
};

}  // namespace engine
