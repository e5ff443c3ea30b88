#pragma once
// Tweens: values driven over time by an ease, stepped once a frame by the player (after the
// frame tasks, before LateUpdate).
//
// A `Tween` is a weak handle (slot and generation) into a pool; it reads as inactive once its
// tween has been killed, and every call on an inactive handle does nothing. Tweens drive a
// property of an engine object (a transform's position, a UI rectangle's anchored position, a
// colour...), a pair of getter and setter functions, a virtual value, or nothing (delayed
// calls); a tween whose target object is destroyed ends silently, with the sequence playing it
// (no completion, no log line; the kill callback runs). A callback or setter that throws is
// logged and kills its tween only.
//
// Time: a tween waits its delay, then plays its loops (each `duration` long); a frame longer
// than several loops lands exactly where the loops' arithmetic puts it and calls the step
// completion once per loop crossed. Main thread only.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/motion/ease.h"

namespace engine {

class Object;
class Transform;
class RectTransform;
class ColorTarget;
class ValueTarget;

enum class LoopType : std::int32_t { Restart = 0, Yoyo = 1, Incremental = 2 };
// How a rotation tween reads its end value: Fast takes the shortest way to the end rotation,
// FastBeyond360 turns through the Euler angles as given (720 turns twice), LocalAxisAdd adds
// the Euler angles to the start rotation about its own axes.
enum class RotateMode : std::int32_t { Fast = 0, FastBeyond360 = 1, LocalAxisAdd = 2 };

using TweenCallback = std::function<void()>;

class Tween {
 public:
  Tween() = default;

  // True until the tween is killed (by itself completing with auto-kill, or a Kill).
  bool IsActive() const;
  bool IsPlaying() const;
  bool IsComplete() const;
  explicit operator bool() const { return IsActive(); }

  // Kills the tween; with complete it first jumps to its end and calls its completion.
  void Kill(bool complete = false);
  // Jumps to the end (a tween with endless loops ignores it).
  void Complete();
  void Pause();
  void Play();

  Tween& SetEase(Ease ease, float overshootOrAmplitude = -1.0f, float period = 0.0f);
  // loops -1 plays without end; without a type, the default loop type.
  Tween& SetLoops(int loops);
  Tween& SetLoops(int loops, LoopType type);
  Tween& SetDelay(float seconds);
  Tween& SetRelative(bool relative = true);
  // Plays from the given end value (now, at once) to the current value.
  Tween& From(bool relative = false);
  // With independent, the tween runs on unscaled time.
  Tween& SetUpdate(bool independentOfTimeScale);
  Tween& SetId(std::string_view id);
  Tween& SetAutoKill(bool autoKill = true);
  // Makes `target` the object whose destruction ends the tween and by which it can be killed.
  Tween& SetTarget(Object* target);

  Tween& OnStart(TweenCallback fn);
  Tween& OnUpdate(TweenCallback fn);
  Tween& OnStepComplete(TweenCallback fn);
  Tween& OnComplete(TweenCallback fn);
  Tween& OnKill(TweenCallback fn);

  float Duration(bool includeLoops = true) const;
  float Elapsed() const;  // time played since the delay, over all loops
  int CompletedLoops() const;
  std::string_view id() const;

  std::uint32_t slot() const { return slot_; }
  std::uint32_t generation() const { return generation_; }
  friend bool operator==(const Tween&, const Tween&) = default;

 protected:
  friend class Tweens;
  friend class Sequence;
  Tween(std::uint32_t slot, std::uint32_t generation) : slot_(slot), generation_(generation) {}
  std::uint32_t slot_ = 0;
  std::uint32_t generation_ = 0;
};

// A timeline of tweens, callbacks and intervals, played as one tween. A tween added to a
// sequence is played by it and no longer on its own.
class Sequence : public Tween {
 public:
  Sequence() = default;
  // Adds at the end of the timeline.
  Sequence& Append(Tween tween);
  // Adds at the start time of the last appended or joined tween.
  Sequence& Join(Tween tween);
  // Adds at a time in seconds from the sequence's start.
  Sequence& Insert(float at, Tween tween);
  Sequence& AppendCallback(TweenCallback fn);
  Sequence& InsertCallback(float at, TweenCallback fn);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);

 private:
  friend class Tweens;
  using Tween::Tween;
};

// Settings new tweens start with.
struct TweenDefaults {
  Ease ease = Ease::OutQuad;
  bool autoKill = true;
  LoopType loopType = LoopType::Restart;
};

class Tweens {
 public:
  // Generic tweens over a getter and a setter.
  static Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration);
  static Tween To(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 end, float duration);
  static Tween To(std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, glm::vec3 end, float duration);
  static Tween To(std::function<glm::vec4()> get, std::function<void(glm::vec4)> set, glm::vec4 end, float duration);
  // A value with no target: onValue receives it each step.
  static Tween Virtual(float from, float to, float duration, std::function<void(float)> onValue);
  // Calls fn once after delay seconds.
  static Tween DelayedCall(float delay, TweenCallback fn, bool ignoreTimeScale = true);
  static Sequence NewSequence();

  // Kill by target object or by id; each returns the number killed.
  static int Kill(const Object* target, bool complete = false);
  static int Kill(std::string_view id, bool complete = false);
  // Kills every tween; with complete each jumps to its end first (endless ones do not).
  static int KillAll(bool complete = false);
  // Kills every tween without callbacks, empties the pools and restores the defaults.
  static void Clear();

  static TweenDefaults& Defaults();
  static int ActiveCount();
  // Slots held by the pool, in use or free.
  static std::size_t PooledCount();

  // Steps every running tween by the frame's deltas; the player calls it through its
  // late-step hook, which the first tween installs.
  static void Step(double deltaTime, double unscaledDeltaTime);

  // Engine internals: the shortcut functions build their tweens through these.
  enum class Property : std::uint8_t {
    Custom, Virtual, None, LocalPosition, LocalScale, LocalRotation, AnchorPos, Color, Fade, Value, Sequence
  };
  static Tween Make(Property property, Object* targetObject, void* target, glm::vec4 end, float duration);
  static Tween MakeRotation(Transform& target, glm::vec3 endEuler, float duration, RotateMode mode);

 private:
  static Tween HandleOf(std::uint32_t slot);
  template <typename T>
  static Tween MakeCustom(std::function<T()> get, std::function<void(T)> set, T end, float duration);
};

}  // namespace engine
