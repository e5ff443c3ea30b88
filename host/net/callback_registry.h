#pragma once
// Registration of objects that the native library calls back.
//
// A registered object is owned by the registry and stays alive and reachable from native code
// until its registration is released, which deletes it. Its context pointer (the object's own
// address) is what every native callback receives. Register and release on the main thread.
#include <cstddef>
#include <cstdint>

namespace NetLib {

class Registered {
 public:
  virtual ~Registered() = default;
};

class CallbackRegistry {
 public:
  using Handle = std::uint64_t;

  // Takes ownership of a heap object; returns its handle (never 0).
  static Handle Register(Registered* object);
  // Deletes the object of that handle; nothing for 0 or an unknown handle.
  static void Release(Handle handle);
  static std::size_t Count();
};

}  // namespace NetLib
