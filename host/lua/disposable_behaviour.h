#pragma once
// Base of components that own Lua state: LuaDispose() releases it. The component's own
// destruction calls it, and so does the Lua manager when it shuts down (for every loaded one).
#include <algorithm>
#include <vector>

#include "engine/core/scene_object.h"

namespace vorlan {

// Every live object of a class, for the shutdown sweeps (active or not). Main thread only.
template <typename T>
class LiveRegistry {
 public:
  static void Add(T* object) { list().push_back(object); }
  static void Remove(T* object) { std::erase(list(), object); }
  // Handles of every live one, taken before a sweep that may destroy some of them.
  static std::vector<engine::Ref<T>> Snapshot() { return {list().begin(), list().end()}; }

 private:
  static std::vector<T*>& list() {
    static std::vector<T*> objects;
    return objects;
  }
};

class DisposableBehaviour : public engine::Behaviour {
 public:
  DisposableBehaviour() { LiveRegistry<DisposableBehaviour>::Add(this); }
  ~DisposableBehaviour() override { LiveRegistry<DisposableBehaviour>::Remove(this); }
  virtual void LuaDispose() = 0;
  std::string_view TypeName() const override { return "DisposableBehaviour"; }

 protected:
  void OnDestroy() override { LuaDispose(); }
};

}  // namespace vorlan
