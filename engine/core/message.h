#pragma once
// Messages sent to every component of a scene object by method name (SceneObject::SendMessage).
//
// C++ receivers register a handler under a component type and a name:
//   Messages::Register<DestroyGameObject>("DestroyObject", &DestroyGameObject::DestroyObject);
// A handler takes nothing, an int, a float, a string view or the MessageArg itself; an int is
// also given to a float handler. Components may also receive messages themselves
// (Component::ReceiveMessage; script components call their table's function of that name).
// Nobody receiving a message is no error. Sending allocates nothing. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

class Component;

using MessageArg = std::variant<std::monostate, std::int32_t, float, std::string_view>;

class Messages {
 public:
  using Invoke = void (*)(Component&, const MessageArg&, const void* method);

  // Adds a handler; handlers of one name are tried in registration order.
  template <typename T, typename M>
  static void Register(std::string_view name, M method) {
    static_assert(std::is_member_function_pointer_v<M>);
    Add(name, &Caster<T>, &Call<T, M>, StoreMethod(method));
  }
  // Calls the handlers of that name that fit the component; true when one ran.
  static bool Dispatch(Component& component, std::string_view name, const MessageArg& arg);

 private:
  template <typename T>
  static void* Caster(Component& c) {
    return dynamic_cast<T*>(&c);
  }
  template <typename M>
  static std::shared_ptr<const void> StoreMethod(M method) {
    return std::make_shared<const M>(method);  // kept with its registration
  }
  template <typename T, typename M>
  static void Call(Component& c, const MessageArg& arg, const void* stored) {
    M method = *static_cast<const M*>(stored);
    T& self = *dynamic_cast<T*>(&c);
    using Traits = MethodTraits<M>;
    if constexpr (Traits::arity == 0) {
      (self.*method)();
    } else {
      using P = std::remove_cvref_t<typename Traits::Arg>;
      if constexpr (std::is_same_v<P, MessageArg>) {
        (self.*method)(arg);
      } else if constexpr (std::is_same_v<P, float>) {
        if (auto* i = std::get_if<std::int32_t>(&arg)) (self.*method)(static_cast<float>(*i));
        else if (auto* f = std::get_if<float>(&arg)) (self.*method)(*f);
        else Mismatch(c, "a float");
      } else if constexpr (std::is_integral_v<P>) {
        if (auto* i = std::get_if<std::int32_t>(&arg)) (self.*method)(static_cast<P>(*i));
        else Mismatch(c, "an int");
      } else {
        if (auto* s = std::get_if<std::string_view>(&arg)) (self.*method)(P(*s));
        else Mismatch(c, "a string");
      }
    }
  }
  template <typename M>
  struct MethodTraits;
  template <typename C, typename R>
  struct MethodTraits<R (C::*)()> {
    static constexpr int arity = 0;
  };
  template <typename C, typename R>
  struct MethodTraits<R (C::*)() const> {
    static constexpr int arity = 0;
  };
  template <typename C, typename R, typename A>
  struct MethodTraits<R (C::*)(A)> {
    static constexpr int arity = 1;
    using Arg = A;
  };
  template <typename C, typename R, typename A>
  struct MethodTraits<R (C::*)(A) const> {
    static constexpr int arity = 1;
    using Arg = A;
  };
  static void Add(std::string_view name, void* (*caster)(Component&), Invoke invoke, std::shared_ptr<const void> method);
  [[gnu::cold]] static void Mismatch(Component& c, const char* wanted);
};

}  // namespace engine
