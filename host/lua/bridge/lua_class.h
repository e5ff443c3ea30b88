#pragma once
// Registration of C++ classes for scripts. The thunks that Lua calls are generated at compile
// time from the member pointers; nothing is looked up by name or type at call time beyond one
// table access for the member.
//
//   env.Class<HttpRequest>("NetLib.HttpRequest")
//       .Base<RequestBase>()
//       .Method<&HttpRequest::Send>("Send")
//       .Method<&HttpRequest::SetHeader, &HttpRequest::SetHeaders>("SetHeader")  // overloads
//       .StaticMethod<&HttpRequest::Create>("Create")
//       .Property<&HttpRequest::url, &HttpRequest::SetUrl>("Url")                // read-write
//       .Property<&HttpRequest::status>("Status")                                 // read-only
//       .Field<&HttpRequest::MaxRetry>("MaxRetry")
//       .Event<&HttpRequest::OnFinish>("OnFinish");
//
// Overloads are tried in the order given; the first whose argument count and types match the
// call wins. Free functions given to Method() are extension operations: their first parameter
// is the object. Script names: "A.B.C" puts class C in table A.B (tables are created); a name
// without a dot is a global.
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/lua/bridge/lua_catalog.h"
#include "host/lua/bridge/lua_event.h"
#include "host/lua/bridge/lua_stack.h"

namespace vorlan::lua {

namespace detail {

template <typename F>
struct FnTraits;
template <typename R, typename... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  using Class = void;
  static constexpr bool kMember = false;
  static constexpr std::size_t kArity = sizeof...(A);
};
template <typename R, typename... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <typename R, typename C, typename... A>
struct FnTraits<R (C::*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  using Class = C;
  static constexpr bool kMember = true;
  static constexpr std::size_t kArity = sizeof...(A);
};
template <typename R, typename C, typename... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

template <typename M>
struct MemberTraits;
template <typename M, typename C>
struct MemberTraits<M C::*> {
  using Type = M;
  using Class = C;
};

class NoOverloadError : public std::runtime_error {
 public:
  NoOverloadError() : std::runtime_error("no overload matches the arguments") {}
};

// The object at `index` as the `this` of a member; null and destroyed objects are refused.
template <typename C>
C& SelfRef(lua_State* L, int index) {
  C* p = GetObject<C>(L, index);
  if (!p) throw ArgError(index, ClassOf<C>(L).name);
  return *p;
}

// An object reached through another (a reference to a field, a returned reference): engine
// objects cross by handle; other classes as a box that keeps the object at `ownerIndex` alive
// (0: no owner, the object outlives its script use).
template <typename V>
int PushInside(lua_State* L, V& value, int ownerIndex) {
  using D = std::remove_cv_t<V>;
  if constexpr (requires { Stack<D>::kClassBox; } && !kIsEngineObject<D>) {
    const ClassInfo* cls = FindClass<D>(L);
    if (cls && ownerIndex > 0 && typeid(value) == typeid(D)) {
      PushInterior(L, *cls, const_cast<D*>(&value), ownerIndex);
      return 1;
    }
  }
  return PushValue(L, value);
}

template <typename R, int OwnerIdx, typename Fn>
int CallAndPush(lua_State* L, Fn&& fn) {
  if constexpr (std::is_void_v<R>) {
    fn();
    return 0;
  } else if constexpr (std::is_lvalue_reference_v<R>) {
    R r = fn();
    return PushInside(L, r, OwnerIdx);
  } else {
    return PushValue(L, fn());
  }
}

// Stack index of parameter k: with a self (SelfIdx > 0) the first parameter of a free function
// is the object; the others follow from ArgIdx.
template <int SelfIdx, int ArgIdx, bool kMember>
constexpr int ParamIndex(std::size_t k) {
  if constexpr (kMember || SelfIdx == 0) {
    return ArgIdx + static_cast<int>(k);
  } else {
    return k == 0 ? SelfIdx : ArgIdx + static_cast<int>(k) - 1;
  }
}

template <auto F, int SelfIdx, int ArgIdx, typename... A, std::size_t... I>
int InvokeWith(lua_State* L, std::tuple<A...>*, std::index_sequence<I...>) {
  using T = FnTraits<decltype(F)>;
  using R = typename T::Ret;
  if constexpr (T::kMember) {
    auto& self = SelfRef<typename T::Class>(L, SelfIdx);
    return CallAndPush<R, SelfIdx>(L, [&]() -> R {
      return (self.*F)(Param<A>::Get(L, ParamIndex<SelfIdx, ArgIdx, true>(I))...);
    });
  } else {
    return CallAndPush<R, SelfIdx>(L, [&]() -> R { return F(Param<A>::Get(L, ParamIndex<SelfIdx, ArgIdx, false>(I))...); });
  }
}

template <auto F, int SelfIdx, int ArgIdx>
int CallOne(lua_State* L) {
  using T = FnTraits<decltype(F)>;
  return InvokeWith<F, SelfIdx, ArgIdx>(L, static_cast<typename T::Args*>(nullptr),
                                         std::make_index_sequence<T::kArity>{});
}

template <auto F, bool kStatic, typename... A, std::size_t... I>
bool MatchesWith(lua_State* L, int top, std::tuple<A...>*, std::index_sequence<I...>) {
  using T = FnTraits<decltype(F)>;
  if constexpr (T::kMember) {
    return top == 1 + static_cast<int>(sizeof...(A)) && IsObject<typename T::Class>(L, 1, false) &&
           (Param<A>::Is(L, 2 + static_cast<int>(I)) && ...);
  } else {
    return top == static_cast<int>(sizeof...(A)) && (Param<A>::Is(L, 1 + static_cast<int>(I)) && ...);
  }
}

template <auto F, bool kStatic>
bool Matches(lua_State* L, int top) {
  using T = FnTraits<decltype(F)>;
  return MatchesWith<F, kStatic>(L, top, static_cast<typename T::Args*>(nullptr),
                                 std::make_index_sequence<T::kArity>{});
}

template <bool kStatic, auto... Fs>
int MethodBody(lua_State* L) {
  constexpr int kSelf = kStatic ? 0 : 1;
  constexpr int kArg = kStatic ? 1 : 2;
  if constexpr (sizeof...(Fs) == 1) {
    return (CallOne<Fs, kSelf, kArg>(L), ...);
  } else {
    const int top = lua_gettop(L);
    int result = 0;
    const bool found = ((Matches<Fs, kStatic>(L, top) && ((result = CallOne<Fs, kSelf, kArg>(L)), true)) || ...);
    if (!found) throw NoOverloadError();
    return result;
  }
}

template <int kArg, auto... Fs>
int KeepingArgBody(lua_State* L) {
  const int results = MethodBody<false, Fs...>(L);
  if (results == 1) KeepAlive(L, -1, 1 + kArg);
  return results;
}

// Properties: __index calls getters as (object, key), __newindex setters as (object, key, value).
template <auto Getter, bool kStatic>
int GetterBody(lua_State* L) {
  return CallOne<Getter, kStatic ? 0 : 1, 2>(L);
}
template <auto Setter, bool kStatic>
int SetterBody(lua_State* L) {
  return CallOne<Setter, kStatic ? 0 : 1, 3>(L);
}

template <auto Member>
int FieldGetBody(lua_State* L) {
  if constexpr (std::is_member_object_pointer_v<decltype(Member)>) {
    using C = typename MemberTraits<decltype(Member)>::Class;
    return PushInside(L, SelfRef<C>(L, 1).*Member, 1);
  } else {
    return PushValue(L, *Member);
  }
}
template <auto Member>
int FieldSetBody(lua_State* L) {
  if constexpr (std::is_member_object_pointer_v<decltype(Member)>) {
    using MT = MemberTraits<decltype(Member)>;
    SelfRef<typename MT::Class>(L, 1).*Member = Param<typename MT::Type>::Get(L, 3);
  } else {
    *Member = Param<std::remove_pointer_t<decltype(Member)>>::Get(L, 3);
  }
  return 0;
}

void PushEventProxy(lua_State* L, int ownerIndex, const ClassInfo* ownerClass, EventBase* (*access)(void*));
int EventSetBody(lua_State* L);
int ReadOnlyBody(lua_State* L);

template <auto Member>
EventBase* AccessEvent(void* object) {
  using C = typename MemberTraits<decltype(Member)>::Class;
  return &(static_cast<C*>(object)->*Member);
}
template <auto Member>
int EventGetBody(lua_State* L) {
  using C = typename MemberTraits<decltype(Member)>::Class;
  SelfRef<C>(L, 1);
  PushEventProxy(L, 1, &ClassOf<C>(L), &AccessEvent<Member>);
  return 1;
}

template <typename T, int First, typename... A, std::size_t... I>
int ConstructWith(lua_State* L, std::index_sequence<I...>) {
  void* storage = NewOwned<T>(L, ClassOf<T>(L));
  new (storage) T(Param<A>::Get(L, First + static_cast<int>(I))...);
  CommitOwned(L, storage);
  return 1;
}
template <typename T, int First, typename... A>
int ConstructBody(lua_State* L) {
  return ConstructWith<T, First, A...>(L, std::index_sequence_for<A...>{});
}

// The signature a script sees: an extension operation's first parameter is its object.
template <auto F, bool kDropSelf>
ApiSignature SignatureOf() {
  using T = FnTraits<decltype(F)>;
  ApiSignature s{ParamTypes(static_cast<typename T::Args*>(nullptr)),
                 ResultTypes<std::remove_cvref_t<typename T::Ret>>::Get()};
  if (kDropSelf && !T::kMember && !s.params.empty()) s.params.erase(s.params.begin());
  return s;
}
template <auto Member>
ApiType FieldType() {
  if constexpr (std::is_member_object_pointer_v<decltype(Member)>) {
    return DescribeType<typename MemberTraits<decltype(Member)>::Type>();
  } else {
    return DescribeType<std::remove_pointer_t<decltype(Member)>>();
  }
}

enum class MemberKind { Method, Getter, Setter, StaticMethod, StaticGetter, StaticSetter };

struct ClassSetup {
  std::size_t slot;
  const std::type_info* type;
  void* (*fromObject)(engine::Object*);
  void (*destroyOwned)(void*);
  std::size_t ownedSize;
};
// Creates the class's tables, metatable and script name; returns its description.
ClassInfo* RegisterClass(lua_State* L, std::string_view fullName, const ClassSetup& setup);
// Adds one member. Methods are closures that carry their name for error messages.
void AddMember(lua_State* L, const ClassInfo& cls, MemberKind kind, const char* name, lua_CFunction fn);
void SetBase(lua_State* L, ClassInfo& cls, const ClassInfo& base, void* (*upcast)(void*));
void SetConstructor(lua_State* L, const ClassInfo& cls, lua_CFunction create, lua_CFunction call);
// A table of name = number entries at a script path ("A.B.E", or nested in a class table).
void RegisterEnum(lua_State* L, std::string_view fullName,
                  std::initializer_list<std::pair<const char*, lua_Integer>> entries);

template <typename T>
ClassSetup SetupFor() {
  ClassSetup s{ClassSlot<T>(), &typeid(T), nullptr, nullptr, 0};
  if constexpr (kIsEngineObject<T>) {
    s.fromObject = [](engine::Object* o) -> void* { return static_cast<T*>(o); };
  } else if constexpr (!std::is_abstract_v<T> && std::is_destructible_v<T>) {
    s.destroyOwned = [](void* p) { static_cast<T*>(p)->~T(); };
    s.ownedSize = sizeof(T);
  }
  return s;
}

}  // namespace detail

template <typename T>
class ClassBuilder {
 public:
  ClassBuilder(lua_State* L, detail::ClassInfo* info) : L_(L), info_(info) {
    if (ApiCatalog* catalog = CatalogOf(L)) entry_ = &catalog->ClassEntry(info->name, typeid(T));
  }

  // Declares the registered base class (registered earlier in the same environment): its
  // members become reachable on T, and a T is accepted where a B is expected.
  template <typename B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>);
    detail::SetBase(L_, *info_, detail::ClassOf<B>(L_),
                    [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    if (entry_) entry_->base = &typeid(B);
    return *this;
  }

  // T.New(args...) and T(args...) create a Lua-owned T.
  template <typename... A>
  ClassBuilder& Constructor() {
    static_assert(!detail::kIsEngineObject<T>, "engine objects are created by the engine");
    detail::SetConstructor(L_, *info_, &detail::Guarded<&detail::ConstructBody<T, 1, A...>>,
                           &detail::Guarded<&detail::ConstructBody<T, 2, A...>>);
    if (entry_) entry_->constructors.push_back({{detail::DescribeType<A>()...}, {}});
    return *this;
  }

  template <auto... Fs>
  ClassBuilder& Method(const char* name) {
    detail::AddMember(L_, *info_, detail::MemberKind::Method, name,
                      &detail::Guarded<&detail::MethodBody<false, Fs...>>);
    NoteOperation<false, Fs...>(name);
    return *this;
  }

  // A method whose result points into its argument number kArg (1 = the first after the
  // object): the returned box keeps that argument alive while the script holds the result.
  template <int kArg, auto... Fs>
  ClassBuilder& MethodKeepingArg(const char* name) {
    detail::AddMember(L_, *info_, detail::MemberKind::Method, name,
                      &detail::Guarded<&detail::KeepingArgBody<kArg, Fs...>>);
    NoteOperation<false, Fs...>(name);
    return *this;
  }

  template <auto... Fs>
  ClassBuilder& StaticMethod(const char* name) {
    detail::AddMember(L_, *info_, detail::MemberKind::StaticMethod, name,
                      &detail::Guarded<&detail::MethodBody<true, Fs...>>);
    NoteOperation<true, Fs...>(name);
    return *this;
  }

  // Read-write with a setter, read-only without.
  template <auto Getter, auto Setter = nullptr>
  ClassBuilder& Property(const char* name) {
    AddProperty<Getter, Setter, false>(name);
    return *this;
  }
  template <auto Getter, auto Setter = nullptr>
  ClassBuilder& StaticProperty(const char* name) {
    AddProperty<Getter, Setter, true>(name);
    return *this;
  }

  // A public data member (or, for static fields, a pointer to a variable).
  template <auto Member>
  ClassBuilder& Field(const char* name) {
    AddField<Member, true>(name);
    return *this;
  }
  template <auto Member>
  ClassBuilder& ReadOnlyField(const char* name) {
    AddField<Member, false>(name);
    return *this;
  }

  // A static variable of the class (pointer to it), on the class table.
  template <auto Variable>
  ClassBuilder& StaticField(const char* name) {
    static_assert(!std::is_member_object_pointer_v<decltype(Variable)>);
    AddField<Variable, true>(name);
    return *this;
  }
  template <auto Variable>
  ClassBuilder& StaticReadOnlyField(const char* name) {
    static_assert(!std::is_member_object_pointer_v<decltype(Variable)>);
    AddField<Variable, false>(name);
    return *this;
  }

  template <auto Member>
  ClassBuilder& Event(const char* name) {
    detail::AddMember(L_, *info_, detail::MemberKind::Getter, name,
                      &detail::Guarded<&detail::EventGetBody<Member>, detail::NameFrom::Key>);
    detail::AddMember(L_, *info_, detail::MemberKind::Setter, name,
                      &detail::Guarded<&detail::EventSetBody, detail::NameFrom::Key>);
    if (entry_) {
      using E = typename detail::MemberTraits<decltype(Member)>::Type;
      ApiMember m{name, ApiKind::Event, false, false, {}, {}, detail::EventParamTypes(static_cast<const E*>(nullptr))};
      CatalogOf(L_)->AddMember(*entry_, std::move(m));
    }
    return *this;
  }

  // An enumeration nested in the class table (Class.Name.Value).
  ClassBuilder& Enum(const char* name, std::initializer_list<std::pair<const char*, lua_Integer>> entries) {
    detail::RegisterEnum(L_, info_->name + "." + name, entries);
    if (ApiCatalog* catalog = CatalogOf(L_)) catalog->AddEnum(info_->name + "." + name, entries);
    return *this;
  }

  // A remark for the generated documentation (how a script passes something, an addition to
  // the classes the host used to expose); several notes are joined.
  ClassBuilder& Note(std::string_view text) {
    if (entry_) entry_->note += (entry_->note.empty() ? "" : " ") + std::string(text);
    return *this;
  }

  const detail::ClassInfo& info() const { return *info_; }

 private:
  template <bool kStatic, auto... Fs>
  void NoteOperation(const char* name) {
    if (!entry_) return;
    ApiMember m{name, ApiKind::Operation, kStatic, false, {detail::SignatureOf<Fs, !kStatic>()...}, {}, {}};
    CatalogOf(L_)->AddMember(*entry_, std::move(m));
  }
  void NoteProperty(const char* name, bool isStatic, bool readOnly, ApiType type) {
    if (!entry_) return;
    CatalogOf(L_)->AddMember(*entry_, ApiMember{name, ApiKind::Property, isStatic, readOnly, {}, std::move(type), {}});
  }

  template <auto Getter, auto Setter, bool kStatic>
  void AddProperty(const char* name) {
    using namespace detail;
    NoteProperty(name, kStatic, std::is_same_v<decltype(Setter), std::nullptr_t>,
                 ApiTypeOf<std::remove_cvref_t<typename FnTraits<decltype(Getter)>::Ret>>::Get());
    AddMember(L_, *info_, kStatic ? MemberKind::StaticGetter : MemberKind::Getter, name,
              &Guarded<&GetterBody<Getter, kStatic>, NameFrom::Key>);
    if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>) {
      AddMember(L_, *info_, kStatic ? MemberKind::StaticSetter : MemberKind::Setter, name,
                &Guarded<&ReadOnlyBody, NameFrom::Key>);
    } else {
      AddMember(L_, *info_, kStatic ? MemberKind::StaticSetter : MemberKind::Setter, name,
                &Guarded<&SetterBody<Setter, kStatic>, NameFrom::Key>);
    }
  }

  template <auto Member, bool kWritable>
  void AddField(const char* name) {
    using namespace detail;
    constexpr bool kStatic = !std::is_member_object_pointer_v<decltype(Member)>;
    NoteProperty(name, kStatic, !kWritable, FieldType<Member>());
    AddMember(L_, *info_, kStatic ? MemberKind::StaticGetter : MemberKind::Getter, name,
              &Guarded<&FieldGetBody<Member>, NameFrom::Key>);
    if constexpr (kWritable) {
      AddMember(L_, *info_, kStatic ? MemberKind::StaticSetter : MemberKind::Setter, name,
                &Guarded<&FieldSetBody<Member>, NameFrom::Key>);
    } else {
      AddMember(L_, *info_, kStatic ? MemberKind::StaticSetter : MemberKind::Setter, name,
                &Guarded<&ReadOnlyBody, NameFrom::Key>);
    }
  }

  lua_State* L_;
  detail::ClassInfo* info_;
  ApiClass* entry_ = nullptr;  // the catalog's entry when one is attached
};

}  // namespace vorlan::lua
