/*
 * Gives scripts the engine's tweens: RegisterMotionLuaClasses publishes the enums, the Tween and
 * Sequence handles, the static Tweens functions and the shortcuts on transforms. The small
 * functions before it adapt each call: they turn integers into enums, numbers into vectors and Lua
 * functions into C++ callables, and fill in optional arguments that a script leaves out. Members
 * common to both handles are templates, registered for each type by AddTweenMembers. Nothing is
 * stored here; the default settings that scripts read and write live in Tweens::Defaults().
 */
#include "host/lua/lua_motion.h"

#include <optional>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/motion/shortcuts.h"
#include "engine/motion/tween.h"
#include "engine/ui/rect_transform.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_optional.h"

namespace vorlan {
namespace {

using engine::Tween;
using engine::Tweens;

// A Lua function as a tween callback. A Lua error reaches the tween as an exception, which
// logs it and kills that tween.
engine::TweenCallback Callback(lua::LuaFunction fn) {
  // An empty function becomes a null callback, so the tween is given none rather than a wrapper
  // around nothing.
  if (!fn) return nullptr;
  // The lambda owns the function, because the tween calls it long after the registering call has
  // returned.
  return [fn = std::move(fn)] { fn.Call(); };
}

// Engine.Tween and Engine.Sequence share these members; each returns its handle for chaining.
template <typename T>
bool IsActive(const T& t) { return t.IsActive(); }
template <typename T>
bool IsPlaying(const T& t) { return t.IsPlaying(); }
template <typename T>
bool IsComplete(const T& t) { return t.IsComplete(); }
// Without an argument the tween is killed without completing: t:Kill() passes false, t:Kill(true)
// passes true.
template <typename T>
void Kill(T& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); }
template <typename T>
void Complete(T& t) { t.Complete(); }
template <typename T>
void Pause(T& t) { t.Pause(); }
template <typename T>
void Play(T& t) { t.Play(); }
// The integer is cast without a range check, so scripts should pass a value of Engine.Ease. The
// setter works on the handle itself and a copy of it is returned, which lets a script write
// t:SetEase(e):SetDelay(1).
template <typename T>
T SetEase(T& t, int ease) {
  t.SetEase(static_cast<engine::Ease>(ease));
  return t;
}
template <typename T>
T SetLoops(T& t, int loops, std::optional<int> type) {
  // Without a type the one-argument overload is called, which leaves the choice of loop type to
  // the engine instead of fixing one here.
  if (type) t.SetLoops(loops, static_cast<engine::LoopType>(*type));
  else t.SetLoops(loops);
  return t;
}
template <typename T>
T SetDelay(T& t, float seconds) {
  t.SetDelay(seconds);
  return t;
}
// Leaving out the argument turns the option on: t:SetRelative() means true. From, below, has the
// opposite default.
template <typename T>
T SetRelative(T& t, std::optional<bool> relative) {
  t.SetRelative(relative.value_or(true));
  return t;
}
// t:From() passes false and only t:From(true) asks for a relative start.
template <typename T>
T From(T& t, std::optional<bool> relative) {
  t.From(relative.value_or(false));
  return t;
}
template <typename T>
T SetUpdate(T& t, bool independentOfTimeScale) {
  t.SetUpdate(independentOfTimeScale);
  return t;
}
template <typename T>
T SetId(T& t, std::string_view id) {
  t.SetId(id);
  return t;
}
// As with SetRelative, a bare call means true; a tween to be kept needs an explicit
// SetAutoKill(false).
template <typename T>
T SetAutoKill(T& t, std::optional<bool> autoKill) {
  t.SetAutoKill(autoKill.value_or(true));
  return t;
}
template <typename T>
T SetTarget(T& t, engine::Object* target) {
  t.SetTarget(target);
  return t;
}
// Makes one wrapper template per callback slot. Name is both the wrapper's own name and the member
// of T that it calls, so it has to match the engine's spelling exactly. The function goes through
// Callback, so an empty one reaches the tween as a null callback.
#define VORLAN_LUA_TWEEN_CALLBACK(Name)          \
  template <typename T>                          \
  T Name(T& t, lua::LuaFunction fn) {            \
    t.Name(Callback(std::move(fn)));             \
    return t;                                    \
  }
VORLAN_LUA_TWEEN_CALLBACK(OnStart)
VORLAN_LUA_TWEEN_CALLBACK(OnUpdate)
VORLAN_LUA_TWEEN_CALLBACK(OnStepComplete)
VORLAN_LUA_TWEEN_CALLBACK(OnComplete)
VORLAN_LUA_TWEEN_CALLBACK(OnKill)
#undef VORLAN_LUA_TWEEN_CALLBACK
template <typename T>
float Duration(const T& t) { return t.Duration(); }
template <typename T>
float Elapsed(const T& t) { return t.Elapsed(); }
template <typename T>
int CompletedLoops(const T& t) { return t.CompletedLoops(); }
// Returns an owned string, so the value on its way to Lua does not depend on the tween's storage.
template <typename T>
std::string Id(const T& t) { return std::string(t.id()); }

template <typename T, typename B>
void AddTweenMembers(B&& builder) {
  builder.template Method<&IsActive<T>>("IsActive")
      .template Method<&IsPlaying<T>>("IsPlaying")
      .template Method<&IsComplete<T>>("IsComplete")
      .template Method<&Kill<T>>("Kill")
      .template Method<&Complete<T>>("Complete")
      .template Method<&Pause<T>>("Pause")
      .template Method<&Play<T>>("Play")
      .template Method<&SetEase<T>>("SetEase")
      .template Method<&SetLoops<T>>("SetLoops")
      .template Method<&SetDelay<T>>("SetDelay")
      .template Method<&SetRelative<T>>("SetRelative")
      .template Method<&From<T>>("From")
      .template Method<&SetUpdate<T>>("SetUpdate")
      .template Method<&SetId<T>>("SetId")
      .template Method<&SetAutoKill<T>>("SetAutoKill")
      .template Method<&SetTarget<T>>("SetTarget")
      .template Method<&OnStart<T>>("OnStart")
      .template Method<&OnUpdate<T>>("OnUpdate")
      .template Method<&OnStepComplete<T>>("OnStepComplete")
      .template Method<&OnComplete<T>>("OnComplete")
      .template Method<&OnKill<T>>("OnKill")
      .template Method<&Duration<T>>("Duration")
      .template Method<&Elapsed<T>>("Elapsed")
      .template Method<&CompletedLoops<T>>("CompletedLoops")
      .template Property<&Id<T>>("id");
}

// Engine.Sequence
engine::Sequence Append(engine::Sequence& s, const Tween& t) { return s.Append(t); }
engine::Sequence Join(engine::Sequence& s, const Tween& t) { return s.Join(t); }
engine::Sequence Insert(engine::Sequence& s, float at, const Tween& t) { return s.Insert(at, t); }
// The forms that take a sequence have names of their own because a function given as a template
// argument must be a single one, not an overload set. Registration joins each pair again under one
// Lua name.
engine::Sequence AppendSequence(engine::Sequence& s, const engine::Sequence& t) { return s.Append(t); }
engine::Sequence JoinSequence(engine::Sequence& s, const engine::Sequence& t) { return s.Join(t); }
engine::Sequence InsertSequence(engine::Sequence& s, float at, const engine::Sequence& t) { return s.Insert(at, t); }
// Uses the same Callback wrapper as the tween events, so an error raised by the Lua function
// leaves it as an exception here too.
engine::Sequence AppendCallback(engine::Sequence& s, lua::LuaFunction fn) { return s.AppendCallback(Callback(std::move(fn))); }
engine::Sequence InsertCallback(engine::Sequence& s, float at, lua::LuaFunction fn) {
  return s.InsertCallback(at, Callback(std::move(fn)));
}
engine::Sequence AppendInterval(engine::Sequence& s, float seconds) { return s.AppendInterval(seconds); }
engine::Sequence PrependInterval(engine::Sequence& s, float seconds) { return s.PrependInterval(seconds); }

// Engine.Tweens
engine::Sequence NewSequence() { return Tweens::NewSequence(); }
// Both functions must be given: they are called directly, without the empty check that Callback
// makes. The getter has to return a number, as its result is read as a float. To(get, set, 10, 2)
// passes an end value of 10 and a duration of 2.
Tween ToFloat(lua::LuaFunction get, lua::LuaFunction set, float end, float duration) {
  return Tweens::To([get] { return get.Call<float>(); }, [set](float v) { set.Call(v); }, end, duration);
}
// Needs no getter, as the start is given: Virtual(0, 100, 0.5, f) hands f the changing value on
// the way from 0 to 100.
Tween VirtualFloat(float from, float to, float duration, lua::LuaFunction onValue) {
  return Tweens::Virtual(from, to, duration, [onValue = std::move(onValue)](float v) { onValue.Call(v); });
}
// Ignores the time scale unless told otherwise: DelayedCall(2, fn) still counts down while the
// game is paused through a time scale of 0. Pass false as the third argument to make the delay
// follow the scale.
Tween DelayedCall(float delay, lua::LuaFunction fn, std::optional<bool> ignoreTimeScale) {
  return Tweens::DelayedCall(delay, Callback(std::move(fn)), ignoreTimeScale.value_or(true));
}
// The four Kill wrappers cover an object or an id, each with and without the complete flag. The
// short forms pass false, the same default as Kill on a handle.
int KillTarget(engine::Object* target) { return Tweens::Kill(target, false); }
int KillTargetCompleting(engine::Object* target, bool complete) { return Tweens::Kill(target, complete); }
int KillId(std::string_view id) { return Tweens::Kill(id, false); }
int KillIdCompleting(std::string_view id, bool complete) { return Tweens::Kill(id, complete); }
int KillAll(std::optional<bool> complete) { return Tweens::KillAll(complete.value_or(false)); }
void Clear() { Tweens::Clear(); }
int ActiveCount() { return Tweens::ActiveCount(); }
int DefaultEase() { return static_cast<int>(Tweens::Defaults().ease); }
// Tweens::Defaults() hands out a reference, so this changes the engine's own settings and not a
// copy held for Lua; C++ code that reads them sees the new value too. The other default setters
// work the same way.
void SetDefaultEase(int ease) { Tweens::Defaults().ease = static_cast<engine::Ease>(ease); }
bool DefaultAutoKill() { return Tweens::Defaults().autoKill; }
void SetDefaultAutoKill(bool autoKill) { Tweens::Defaults().autoKill = autoKill; }
int DefaultLoopType() { return static_cast<int>(Tweens::Defaults().loopType); }
void SetDefaultLoopType(int type) { Tweens::Defaults().loopType = static_cast<engine::LoopType>(type); }

// The shortcuts on Engine.Transform and Engine.RectTransform.
Tween DOLocalMove(engine::Transform& t, float x, float y, float z, float duration) {
  // Scripts pass plain numbers, and the vector is put together here, so no vector value has to
  // cross from Lua.
  return engine::DOLocalMove(t, {x, y, z}, duration);
}
Tween DOScaleUniform(engine::Transform& t, float scale, float duration) { return engine::DOScale(t, scale, duration); }
// Shares the Lua name DOScale with the uniform form: DOScale(2, 0.5) scales all axes to 2, while
// DOScale(1, 2, 1, 0.5) sets each axis. The last number is the duration in both.
Tween DOScale(engine::Transform& t, float x, float y, float z, float duration) {
  return engine::DOScale(t, glm::vec3(x, y, z), duration);
}
Tween DOLocalRotate(engine::Transform& t, float x, float y, float z, float duration, std::optional<int> mode) {
  // A missing mode is passed on as the RotateMode whose value is 0.
  return engine::DOLocalRotate(t, {x, y, z}, duration, static_cast<engine::RotateMode>(mode.value_or(0)));
}
Tween DORotateLoop(engine::Transform& t, float onceDuration) { return engine::DORotateLoop(t, onceDuration); }
Tween DOAnchorPos(engine::RectTransform& r, float x, float y, float duration) {
  return engine::DOAnchorPos(r, {x, y}, duration);
}

}  // namespace

void RegisterMotionLuaClasses(lua::LuaEnv& env) {
  // The numbers come from the engine's enumerators, so scripts that use the names survive a
  // renumbering. An enumerator added to the engine has to be listed here before scripts can name
  // it.
  env.Enum("Engine.Ease", {
                           {"Unset", static_cast<lua_Integer>(engine::Ease::Unset)},
                           {"Linear", static_cast<lua_Integer>(engine::Ease::Linear)},
                           {"InSine", static_cast<lua_Integer>(engine::Ease::InSine)},
                           {"OutSine", static_cast<lua_Integer>(engine::Ease::OutSine)},
                           {"InOutSine", static_cast<lua_Integer>(engine::Ease::InOutSine)},
                           {"InQuad", static_cast<lua_Integer>(engine::Ease::InQuad)},
                           {"OutQuad", static_cast<lua_Integer>(engine::Ease::OutQuad)},
                           {"InOutQuad", static_cast<lua_Integer>(engine::Ease::InOutQuad)},
                           {"InCubic", static_cast<lua_Integer>(engine::Ease::InCubic)},
                           {"OutCubic", static_cast<lua_Integer>(engine::Ease::OutCubic)},
                           {"InOutCubic", static_cast<lua_Integer>(engine::Ease::InOutCubic)},
                           {"InQuart", static_cast<lua_Integer>(engine::Ease::InQuart)},
                           {"OutQuart", static_cast<lua_Integer>(engine::Ease::OutQuart)},
                           {"InOutQuart", static_cast<lua_Integer>(engine::Ease::InOutQuart)},
                           {"InQuint", static_cast<lua_Integer>(engine::Ease::InQuint)},
                           {"OutQuint", static_cast<lua_Integer>(engine::Ease::OutQuint)},
                           {"InOutQuint", static_cast<lua_Integer>(engine::Ease::InOutQuint)},
                           {"InExpo", static_cast<lua_Integer>(engine::Ease::InExpo)},
                           {"OutExpo", static_cast<lua_Integer>(engine::Ease::OutExpo)},
                           {"InOutExpo", static_cast<lua_Integer>(engine::Ease::InOutExpo)},
                           {"InCirc", static_cast<lua_Integer>(engine::Ease::InCirc)},
                           {"OutCirc", static_cast<lua_Integer>(engine::Ease::OutCirc)},
                           {"InOutCirc", static_cast<lua_Integer>(engine::Ease::InOutCirc)},
                           {"InElastic", static_cast<lua_Integer>(engine::Ease::InElastic)},
                           {"OutElastic", static_cast<lua_Integer>(engine::Ease::OutElastic)},
                           {"InOutElastic", static_cast<lua_Integer>(engine::Ease::InOutElastic)},
                           {"InBack", static_cast<lua_Integer>(engine::Ease::InBack)},
                           {"OutBack", static_cast<lua_Integer>(engine::Ease::OutBack)},
                           {"InOutBack", static_cast<lua_Integer>(engine::Ease::InOutBack)},
                           {"InBounce", static_cast<lua_Integer>(engine::Ease::InBounce)},
                           {"OutBounce", static_cast<lua_Integer>(engine::Ease::OutBounce)},
                           {"InOutBounce", static_cast<lua_Integer>(engine::Ease::InOutBounce)}});
  // These values are meant for the second argument of SetLoops and for
  // Engine.Tweens.defaultLoopType, which both cast an integer back to LoopType.
  env.Enum("Engine.LoopType", {{"Restart", static_cast<lua_Integer>(engine::LoopType::Restart)},
                               {"Yoyo", static_cast<lua_Integer>(engine::LoopType::Yoyo)},
                               {"Incremental", static_cast<lua_Integer>(engine::LoopType::Incremental)}});
  env.Enum("Engine.RotateMode", {{"Fast", static_cast<lua_Integer>(engine::RotateMode::Fast)},
                                 {"FastBeyond360", static_cast<lua_Integer>(engine::RotateMode::FastBeyond360)},
                                 {"LocalAxisAdd", static_cast<lua_Integer>(engine::RotateMode::LocalAxisAdd)}});

  AddTweenMembers<Tween>(env.Class<Tween>("Engine.Tween"));
  // The sequence's own members are chained first, and the resulting builder then goes to
  // AddTweenMembers for the shared ones. Append, Join and Insert each register two functions under
  // one name, one for a Tween and one for a Sequence argument.
  AddTweenMembers<engine::Sequence>(env.Class<engine::Sequence>("Engine.Sequence")
                                        .Method<&Append, &AppendSequence>("Append")
                                        .Method<&Join, &JoinSequence>("Join")
                                        .Method<&Insert, &InsertSequence>("Insert")
                                        .Method<&AppendCallback>("AppendCallback")
                                        .Method<&InsertCallback>("InsertCallback")
                                        .Method<&AppendInterval>("AppendInterval")
                                        .Method<&PrependInterval>("PrependInterval"));
  // Has static members only, so scripts call them on the class itself, as in
  // Engine.Tweens.Sequence(). Kill picks its form from the arguments: Kill(obj) leads to
  // KillTarget and Kill("intro", true) to KillIdCompleting. A property with a single function,
  // such as activeCount, is read-only.
  env.Class<Tweens>("Engine.Tweens")
      .StaticMethod<&NewSequence>("Sequence")
      .StaticMethod<&ToFloat>("To")
      .StaticMethod<&VirtualFloat>("Virtual")
      .StaticMethod<&DelayedCall>("DelayedCall")
      .StaticMethod<&KillTarget, &KillTargetCompleting, &KillId, &KillIdCompleting>("Kill")
      .StaticMethod<&KillAll>("KillAll")
      .StaticMethod<&Clear>("Clear")
      .StaticProperty<&ActiveCount>("activeCount")
      .StaticProperty<&DefaultEase, &SetDefaultEase>("defaultEaseType")
      .StaticProperty<&DefaultAutoKill, &SetDefaultAutoKill>("defaultAutoKill")
      .StaticProperty<&DefaultLoopType, &SetDefaultLoopType>("defaultLoopType");

  // The first parameter of each wrapper is the object the method is called on:
  // transform:DOLocalMove(0, 5, 0, 0.3) ends in engine::DOLocalMove(t, {0, 5, 0}, 0.3).
  env.Class<engine::Transform>("Engine.Transform")
      .Method<&DOLocalMove>("DOLocalMove")
      .Method<&DOScaleUniform, &DOScale>("DOScale")
      .Method<&DOLocalRotate>("DOLocalRotate")
      .Method<&DORotateLoop>("DORotateLoop");
  // Component is named as the base here, and the one shortcut added takes x and y only, as an
  // anchored position has two coordinates.
  env.Class<engine::RectTransform>("Engine.RectTransform").Base<engine::Component>().Method<&DOAnchorPos>("DOAnchorPos");
}

}  // namespace vorlan
