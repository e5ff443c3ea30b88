/*
 * Runs tweens from a pool of slots addressed by index and generation, which is what the handles
 * hold. NewSlot fills a slot and hooks Step to the current player; Step advances the top-level
 * tweens, either through the short StepWithinLoop or through GoTo, which handles delay, start,
 * loops, callbacks and completion. A sequence is itself a slot whose GoTo drives its children's
 * GoTo along a timeline. KillSlot only marks a slot and queues it; Collect returns queued slots to
 * the pool once the depth counter in the shared state is back to zero, so code that runs callbacks
 * has to raise depth around them.
 */
#include "engine/motion/tween.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "engine/motion/targets.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

using Property = Tweens::Property;

// One timeline entry of a sequence: a tween (slot != 0) or a callback.
struct Entry {
  double at = 0;
  std::uint32_t slot = 0;
  TweenCallback callback;
  // Stops the callback from running again while the timeline stays past `at`; cleared when time
  // moves back before it or the sequence rewinds.
  bool fired = false;
};

// What a tween holds beside the values a step reads: functions, start and end values of the
// rarer kinds, a sequence's timeline. Made with the slot and kept with it in the pool.
struct Cold {
  std::function<glm::vec4()> get;
  std::function<void(const glm::vec4&)> set;
  TweenCallback onStart, onUpdate, onStepComplete, onComplete, onKill;
  std::string id;
  std::vector<Entry> entries;
  // The end value is an offset from the start value instead of an absolute one.
  bool relative = false;
  // The start was fixed by From or Virtual, so Startup must not take it from the target.
  bool hasFrom = false;
  RotateMode rotateMode = RotateMode::Fast;
  std::uint32_t parent = 0;  // the sequence playing a nested tween
  long long seqLoop = 0;     // the loop a sequence's children were last driven in
  double seqTime = 0;
  double lastAt = 0;  // a sequence's last appended or joined start time
  // Packed by Pack, or Euler angles in degrees for rotations.
  glm::vec4 end{0.0f}, from{0.0f};
  glm::quat startQ{1, 0, 0, 0}, endQ{1, 0, 0, 0};
};

// The bits mirror which callbacks are set, so a step can rule them out from one byte without
// touching Cold.
enum CallbackBit : std::uint8_t { kOnStart = 1, kOnUpdate = 2, kOnStepComplete = 4, kOnComplete = 8, kOnKill = 16 };

// A pooled tween: what a step of a running tween reads, in two cache lines.
struct alignas(64) Slot {
  double elapsed = 0;  // since the tween began, delay included
  double delay = 0;
  double duration = 0;
  long long completedLoops = 0;
  std::int32_t loops = 1;  // -1: endless
  // Must equal the handle's generation; a reused slot gets a new one, which turns older handles
  // dead.
  std::uint32_t generation = 0;
  Ease ease = Ease::OutQuad;
  LoopType loopType = LoopType::Restart;
  Property property = Property::None;
  std::uint8_t callbacks = 0;  // CallbackBit of the callbacks set
  bool fast = false;           // steps through StepWithinLoop (see UpdateFast)
  bool inUse : 1 = false;
  bool killed : 1 = false;
  bool nested : 1 = false;
  bool playing : 1 = true;
  bool unscaled : 1 = false;
  bool started : 1 = false;
  // The end was reached. A tween can stay in this state when it is nested or has autoKill off, and
  // going back clears it.
  bool complete : 1 = false;
  bool autoKill : 1 = true;
  float easeParam = 1.70158f;  // back overshoot or elastic amplitude
  float period = 0.0f;
  // Slot 0 in the id means no owner object, and Read and Write then skip the lifetime check.
  ObjectId target;
  // Cast back according to `property`, so it must have been made from exactly that type: a
  // ColorTarget* for Color and Fade, a Transform* for LocalPosition, and so on.
  void* targetPtr = nullptr;
  std::unique_ptr<Cold> cold;
  // The value written is start + change * f, where f is the eased position, plus the loop number
  // for incremental loops.
  glm::vec4 start{0.0f}, change{0.0f};
};
static_assert(sizeof(Slot) == 128);

Cold& C(Slot& s) {
  if (!s.cold) s.cold = std::make_unique<Cold>();
  return *s.cold;
}

// The low 8 bits of an index pick the slot in its chunk and the rest pick the chunk: index 300 is
// slot 44 of chunk 1.
constexpr std::uint32_t kChunkBits = 8;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;

struct HookGuard;

struct State {
  std::vector<std::unique_ptr<Slot[]>> chunks;  // chunks keep their address as the pool grows
  std::uint32_t slotCount = 1;                  // slot 0 is never used
  std::uint32_t nextGeneration = 1;
  std::vector<std::uint32_t> free;
  std::vector<std::uint32_t> active;  // top-level tweens in creation order
  std::vector<std::uint32_t> killed;  // released once no step or callback runs
  std::vector<TweenCallback> retired;  // callbacks replaced while callbacks ran
  // How many steps, callbacks and forced completions are under way; Collect does nothing while it
  // is above zero.
  int depth = 0;
  // Counts live tweens, nested ones included.
  int activeCount = 0;
  bool freePoolsPending = false;
  bool compactPending = false;  // the active list holds killed or nested tweens
  TweenDefaults defaults;
  Player* hookedPlayer = nullptr;
  std::size_t hookId = 0;
};

State g_state;  // touched only from the main thread, never during static initialisation
State& S() { return g_state; }

// No range check: the index must lie below slotCount. The reference survives pool growth because
// chunks do not move.
Slot& At(std::uint32_t i) { return S().chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }

// The gate for handles: null for slot 0, for an index beyond the pool (possible after FreePools),
// and for a slot that was released, killed or given to another tween.
Slot* Live(std::uint32_t slot, std::uint32_t generation) {
  State& st = S();
  if (slot == 0 || slot >= st.slotCount) return nullptr;
  Slot& s = At(slot);
  return s.inUse && !s.killed && s.generation == generation ? &s : nullptr;
}

void KillSlot(std::uint32_t idx, bool complete);
void ReleaseAll();

// A target gone ends its tween, and the outermost sequence playing it.
void KillForLostTarget(std::uint32_t idx) {
  while (At(idx).nested && At(idx).cold->parent != 0) idx = At(idx).cold->parent;
  KillSlot(idx, false);
}

// Removes the tweens when the player they step on goes away: nothing steps them any more.
struct HookGuard {
  explicit HookGuard(Player* p) : player(p) {}
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;
  Player* player;
  ~HookGuard() {
    State& st = S();
    // Acts only while its own player is still the hooked one; a guard left from a former player
    // must not drop the tweens of the present one.
    if (st.hookedPlayer != player) return;
    st.hookedPlayer = nullptr;
    ReleaseAll();
  }
};

// Called for each new tween and returns early if the current player is already hooked. Without a
// current player nothing is hooked, and the next new tween tries again.
void EnsureHook() {
  State& st = S();
  Player* player = Player::Current();
  if (!player || player == st.hookedPlayer) return;
  if (st.hookedPlayer) st.hookedPlayer->RemoveLateStepHook(st.hookId);
  st.hookedPlayer = player;
  // The hook shares ownership of the guard, so the guard's destructor runs when the last copy of
  // the hook is destroyed. The shared pointer also keeps the lambda copyable although HookGuard is
  // not.
  auto guard = std::make_shared<HookGuard>(player);
  st.hookId = player->AddLateStepHook([player, guard] { Tweens::Step(player->deltaTime(), player->unscaledDeltaTime()); });
}

void LogRaised(const char* what) { Log::Error(fmt::format("[Tween] a tween callback raised an error and its tween was killed: {}", what)); }

// Runs a callback of tween idx; a throwing callback kills that tween. Returns whether the
// tween is still alive afterwards.
bool Call(std::uint32_t idx, const TweenCallback& fn) {
  if (fn) {
    State& st = S();
    // While depth is raised, a kill made inside the callback cannot return this slot to the pool,
    // which is why the check after the call may still read it.
    ++st.depth;
    try {
      fn();
    } catch (const std::exception& e) {
      LogRaised(e.what());
      KillSlot(idx, false);
    } catch (...) {
      LogRaised("unknown error");
      KillSlot(idx, false);
    }
    --st.depth;
  }
  return !At(idx).killed;
}
bool Fire(std::uint32_t idx, CallbackBit bit, TweenCallback Cold::*which) {
  Slot& s = At(idx);
  // Without the bit Cold is not touched, and the result is just whether the tween is alive.
  if (!(s.callbacks & bit)) return !s.killed;
  return Call(idx, s.cold.get()->*which);
}

glm::vec4 V4(glm::vec3 v) { return {v, 0.0f}; }
glm::vec4 V4(glm::vec2 v) { return {v, 0.0f, 0.0f}; }
glm::vec3 Euler(const glm::quat& q) { return glm::degrees(glm::eulerAngles(q)); }
glm::quat FromEuler(glm::vec3 degrees) { return glm::quat(glm::radians(degrees)); }

// The current value of the tween's property; false when its target is gone.
bool Read(const Slot& s, glm::vec4& out) {
  // The raw pointer may be used only after the id resolves, since the object may have been
  // destroyed since the last step.
  if (s.target.slot != 0 && !Object::Resolve(s.target)) return false;
  switch (s.property) {
    case Property::Custom: out = s.cold->get(); return true;
    case Property::LocalPosition: out = V4(static_cast<Transform*>(s.targetPtr)->localPosition()); return true;
    case Property::LocalScale: out = V4(static_cast<Transform*>(s.targetPtr)->localScale()); return true;
    case Property::LocalRotation: out = V4(Euler(static_cast<Transform*>(s.targetPtr)->localRotation())); return true;
    case Property::AnchorPos: out = V4(static_cast<RectTransform*>(s.targetPtr)->anchoredPosition); return true;
    case Property::Color:
    // Fade reads the whole colour too; Startup later drops all but the alpha part of the change.
    case Property::Fade: out = static_cast<ColorTarget*>(s.targetPtr)->tweenColor(); return true;
    case Property::Value: out = glm::vec4(static_cast<ValueTarget*>(s.targetPtr)->tweenValue(), 0, 0, 0); return true;
    case Property::Virtual: out = s.cold->from; return true;
    case Property::None:
    case Property::Sequence: out = glm::vec4(0.0f); return true;
  }
  return true;
}

// Writes a value to the tween's property (rotations: Euler angles); false when its target is gone.
bool Write(Slot& s, const glm::vec4& v) {
  if (s.target.slot != 0 && !Object::Resolve(s.target)) return false;
  switch (s.property) {
    case Property::Custom:
    case Property::Virtual: s.cold->set(v); return true;
    case Property::LocalPosition: static_cast<Transform*>(s.targetPtr)->SetLocalPosition(glm::vec3(v)); return true;
    case Property::LocalScale: static_cast<Transform*>(s.targetPtr)->SetLocalScale(glm::vec3(v)); return true;
    case Property::LocalRotation: static_cast<Transform*>(s.targetPtr)->SetLocalRotation(FromEuler(glm::vec3(v))); return true;
    case Property::AnchorPos: static_cast<RectTransform*>(s.targetPtr)->anchoredPosition = glm::vec2(v); return true;
    case Property::Color: static_cast<ColorTarget*>(s.targetPtr)->SetTweenColor(v); return true;
    case Property::Fade: {
      auto* c = static_cast<ColorTarget*>(s.targetPtr);
      // The colour is read afresh and only alpha replaced, so a fade leaves red, green and blue to
      // whoever else sets them meanwhile.
      glm::vec4 color = c->tweenColor();
      color.w = v.w;
      c->SetTweenColor(color);
      return true;
    }
    case Property::Value: static_cast<ValueTarget*>(s.targetPtr)->SetTweenValue(v.x); return true;
    case Property::None:
    case Property::Sequence: return true;
  }
  return true;
}

// Captures the start values when the tween starts; false when its target is gone.
bool Startup(Slot& s) {
  if (s.property == Property::None || s.property == Property::Sequence) return true;
  if (s.property == Property::LocalRotation) {
    if (!Object::Resolve(s.target)) return false;
    const glm::quat current = static_cast<Transform*>(s.targetPtr)->localRotation();
    const glm::vec3 end(s.cold->end);
    switch (s.cold->rotateMode) {
      case RotateMode::Fast:
        // After From both quaternions are already set and must stay as they are.
        if (!s.cold->hasFrom) {
          s.cold->startQ = current;
          s.cold->endQ = s.cold->relative ? current * FromEuler(end) : FromEuler(end);
        }
        break;
      case RotateMode::FastBeyond360:
        // This mode subtracts Euler angles instead of blending quaternions, so whole turns
        // survive: from 0 to 720 degrees gives a change of 720, two full turns.
        if (s.cold->hasFrom) {
          s.start = s.cold->from;
          s.change = V4(Euler(s.cold->endQ)) - s.cold->from;
        } else {
          s.start = V4(Euler(current));
          s.change = s.cold->relative ? V4(end) : V4(end) - s.start;
        }
        break;
      case RotateMode::LocalAxisAdd:
        // The end angles are an offset here whether or not `relative` is set. From has already
        // stored startQ and the change.
        if (!s.cold->hasFrom) {
          s.cold->startQ = current;
          s.change = V4(end);
        }
        break;
    }
    return true;
  }
  glm::vec4 current;
  // Read even when From fixed the start, because a false result also reports a lost target.
  if (!Read(s, current)) return false;
  if (s.cold->hasFrom) {
    s.start = s.cold->from;
    s.change = s.cold->end - s.cold->from;
  } else {
    s.start = current;
    s.change = s.cold->relative ? s.cold->end : s.cold->end - current;
  }
  if (s.property == Property::Fade) s.change = glm::vec4(0, 0, 0, s.change.w);
  return true;
}

bool Apply(Slot& s, long long loop, float eased) {
  // Incremental loops add the finished loops: in loop 2 at eased 0.5, f is 2.5, so a start of 10
  // with a change of 4 gives 20.
  const float f = s.loopType == LoopType::Incremental ? static_cast<float>(loop) + eased : eased;
  if (s.property != Property::LocalRotation) return Write(s, s.start + s.change * f);
  if (!Object::Resolve(s.target)) return false;
  glm::quat q;
  switch (s.cold->rotateMode) {
    case RotateMode::Fast: {
      // The blend takes the shorter way round, so this mode cannot show a turn of more than 180
      // degrees.
      q = glm::slerp(s.cold->startQ, s.cold->endQ, eased);
      if (s.loopType == LoopType::Incremental && loop > 0) {
        // The rotation from start to end is applied once more for each finished loop: with a 90
        // degree step, loop 2 begins 180 degrees on.
        const glm::quat delta = s.cold->endQ * glm::inverse(s.cold->startQ);
        q = glm::angleAxis(glm::angle(delta) * static_cast<float>(loop), glm::axis(delta)) * q;
      }
      break;
    }
    case RotateMode::FastBeyond360: q = FromEuler(glm::vec3(s.start + s.change * f)); break;
    // Multiplying on the right turns about the object's own axes as they stood at the start.
    case RotateMode::LocalAxisAdd: q = s.cold->startQ * FromEuler(glm::vec3(s.change * f)); break;
  }
  static_cast<Transform*>(s.targetPtr)->SetLocalRotation(q);
  return true;
}

// An endless tween counts as one loop here. A delay of 1, a duration of 2 and 3 loops give 7
// seconds.
double FullDuration(const Slot& s) { return s.delay + s.duration * static_cast<double>(s.loops < 0 ? 1 : s.loops); }

void GoTo(std::uint32_t idx, double to);

// Plays a sequence's timeline to `time` (seconds from its start) within one loop.
void DriveEntriesTo(std::uint32_t idx, double time) {
  Slot* s = &At(idx);
  s->cold->seqTime = time;
  for (std::size_t i = 0; i < s->cold->entries.size(); ++i) {
    Entry& e = s->cold->entries[i];
    if (e.slot == 0) {
      if (time < e.at) {
        e.fired = false;
      } else if (!e.fired) {
        e.fired = true;
        if (!Call(idx, e.callback)) return;
      }
      continue;
    }
    Slot& child = At(e.slot);
    if (child.killed) continue;
    const double local = time - e.at;
    const double full = FullDuration(child);
    if (local < 0) {
      // Time lies before this child's start, so a child that had already run goes back to its
      // start value.
      if (child.started && child.elapsed > 0) GoTo(e.slot, 0);
    } else if (!(child.complete && local >= full && child.elapsed >= full)) {
      GoTo(e.slot, std::min(local, full));
    }
    if (At(idx).killed) return;
  }
}

// Forward, stops at every start and end of an entry on the way, so one long step calls the
// entries' callbacks in the timeline's order.
void DriveEntries(std::uint32_t idx, double time) {
  for (;;) {
    Slot& s = At(idx);
    const double from = s.cold->seqTime;
    double next = time;
    if (time > from) {
      for (const Entry& e : s.cold->entries) {
        const double end = e.slot != 0 ? e.at + FullDuration(At(e.slot)) : e.at;
        // Only boundaries strictly after `from` count, so each pass moves time forward and the
        // loop ends.
        if (e.at > from && e.at < next) next = e.at;
        if (end > from && end < next) next = end;
      }
    }
    DriveEntriesTo(idx, next);
    if (next >= time || At(idx).killed) return;
  }
}

// Rewinds a sequence's timeline for its next loop (last entry first).
void RewindEntries(std::uint32_t idx) {
  Slot& s = At(idx);
  s.cold->seqTime = 0;
  for (std::size_t i = s.cold->entries.size(); i-- > 0;) {
    Entry& e = s.cold->entries[i];
    e.fired = false;
    if (e.slot != 0 && At(e.slot).started && !At(e.slot).killed) GoTo(e.slot, 0);
    // Sending a child back runs its onUpdate, which may kill the sequence.
    if (s.killed) return;
  }
}

// Brings the timeline to `time` within loop `loop`, playing what lies between. With a duration of
// 2 and restarting loops, going from 1.5 to 5 seconds finishes loop 0, rewinds, plays all of loop
// 1, rewinds, and then plays loop 2 up to 1.
bool DriveSequence(std::uint32_t idx, long long loop, double time) {
  Slot* s = &At(idx);
  while (s->cold->seqLoop < loop) {  // finish each loop crossed in this step
    // Odd yoyo loops run from the end towards 0. The timeline already stands where the next loop
    // begins, so yoyo needs no rewind between loops.
    const bool backward = s->loopType == LoopType::Yoyo && (s->cold->seqLoop & 1);
    DriveEntries(idx, backward ? 0.0 : s->duration);
    if (s->killed) return false;
    ++s->cold->seqLoop;
    if (s->loopType != LoopType::Yoyo) {
      RewindEntries(idx);
      if (s->killed) return false;
    }
  }
  if (s->cold->seqLoop > loop) {  // played back to an earlier loop
    // The loop number is set directly and the children start over from 0; the skipped loops are
    // not played backwards.
    s->cold->seqLoop = loop;
    RewindEntries(idx);
    if (s->killed) return false;
  }
  DriveEntries(idx, time);
  return !s->killed;
}

// A started, playing, top-level transform or anchor tween without callbacks takes the common
// step. Its property and duration never change; every change of the other inputs updates it.
void UpdateFast(Slot& s) {
  s.fast = s.started && s.playing && !s.killed && !s.nested && s.callbacks == 0 && s.duration > 0 &&
           (s.property == Property::LocalPosition || s.property == Property::LocalScale ||
            s.property == Property::AnchorPos);
}

// The common step of a running property tween without callbacks that stays inside its
// current loop: the same arithmetic as GoTo, without its general paths. False: use GoTo.
// Ordered so that only the slot lives across the calls (the loop is completedLoops).
inline bool StepWithinLoop(Slot& s, double dt) {
  // On a lost target GoTo takes over, finds the same thing and kills the tween.
  if (!Object::Resolve(s.target)) return false;
  const double to = s.elapsed + dt;
  const double t = to - s.delay;
  const double d = s.duration;
  // Before the delay is over, or at the final end, GoTo has to decide about waiting and
  // completion.
  if (t < 0 || (s.loops >= 0 && t >= d * static_cast<double>(s.loops))) return false;
  // One division: the loop and the position in it both come from t / d.
  const double q = t / d;
  // With d = 0.5 and t = 1.3, q is 2.6: loop 2, at 0.6 of its length.
  const long long k = static_cast<long long>(q);
  // Entering another loop needs GoTo to bring completedLoops up to date.
  if (k != s.completedLoops) return false;
  const double n = q - static_cast<double>(k);
  const bool backward = s.loopType == LoopType::Yoyo && (k & 1);
  // Stored only after the last way out: when this function returns false, Step still adds dt to
  // the old elapsed time, so the delta is not counted twice.
  s.elapsed = to;
  const float eased = EaseValue(s.ease, static_cast<float>(backward ? 1.0 - n : n), s.easeParam, s.easeParam, s.period);
  const float f = s.loopType == LoopType::Incremental ? static_cast<float>(s.completedLoops) + eased : eased;
  const glm::vec4 v = s.start + s.change * f;
  if (s.property == Property::AnchorPos) static_cast<RectTransform*>(s.targetPtr)->anchoredPosition = glm::vec2(v);
  else if (s.property == Property::LocalPosition) static_cast<Transform*>(s.targetPtr)->SetLocalPosition(glm::vec3(v));
  else static_cast<Transform*>(s.targetPtr)->SetLocalScale(glm::vec3(v));
  return true;
}

// Puts a tween at an absolute time, forward or back, with the delay counted in `to`. The order is
// start values, onStart, the value itself, onUpdate, onStepComplete for each loop finished, then
// onComplete and the automatic kill. Each callback can kill the tween, so a false result from Fire
// ends the call at once.
void GoTo(std::uint32_t idx, double to) {
  Slot* s = &At(idx);
  if (s->killed) return;
  s->elapsed = to;
  if (!s->started) {
    // Still waiting: elapsed has advanced, but the target has been neither read nor written.
    if (to < s->delay) return;
    s->started = true;
    UpdateFast(*s);
    if (!Startup(*s)) {
      KillForLostTarget(idx);
      return;
    }
    if (!Fire(idx, kOnStart, &Cold::onStart)) return;
  }
  // A rewind to 0 lands before the end of the delay; clamping turns that into the start of the
  // first loop.
  const double t = std::max(0.0, to - s->delay);
  const double d = s->duration;
  const long long loops = s->loops;
  long long k = 0;
  // Stays 1 for a finished or zero-length tween, which therefore shows the end of its last loop.
  double n = 1.0;  // normalised time within the loop
  bool done = false;
  // With no duration the last loop is reached at once, while an endless tween stays in loop 0 and
  // is not done.
  if (d <= 0) {
    k = loops > 0 ? loops - 1 : 0;
    done = loops >= 0;
  } else if (loops >= 0 && t >= d * static_cast<double>(loops)) {
    // The last loop is shown at its end rather than the next one at its start. For 2 yoyo loops, k
    // is 1 and runs backward, so the tween finishes on its start value.
    k = loops - 1;
    done = true;
  } else {
    k = static_cast<long long>(t / d);  // t >= 0: truncation is the floor
    n = (t - static_cast<double>(k) * d) / d;
  }
  const bool backward = s->loopType == LoopType::Yoyo && (k & 1);
  const float eased = EaseValue(s->ease, static_cast<float>(backward ? 1.0 - n : n), s->easeParam, s->easeParam, s->period);
  bool alive = true;
  // A custom setter that throws a standard exception gets its tween logged and killed, and the
  // step goes on with the others.
  try {
    if (s->property == Property::Sequence) {
      // Easing a sequence bends its timeline as a whole. Eases may overshoot, so the time is held
      // within 0 and the duration.
      alive = DriveSequence(idx, k, std::clamp(static_cast<double>(eased) * d, 0.0, std::max(d, 0.0)));
    } else if (!Apply(*s, k, eased)) {
      KillForLostTarget(idx);
      return;
    }
  } catch (const std::exception& e) {
    LogRaised(e.what());
    KillSlot(idx, false);
    return;
  }
  if (!alive || !Fire(idx, kOnUpdate, &Cold::onUpdate)) return;
  // A finished tween has completed its last loop too, which k alone would leave out by one.
  const long long reached = done ? loops : k;
  // Going back lowers the count without callbacks, so those loops report again when replayed.
  if (reached < s->completedLoops) s->completedLoops = reached;
  // One long step may cross several loops: from 1 completed to 4 reached, onStepComplete runs
  // three times.
  while (s->completedLoops < reached) {
    ++s->completedLoops;
    if (!Fire(idx, kOnStepComplete, &Cold::onStepComplete)) return;
  }
  if (!done) {
    // After a rewind the end counts as new, so onComplete can run again.
    s->complete = false;
    return;
  }
  if (s->complete) return;
  s->complete = true;
  if (!Fire(idx, kOnComplete, &Cold::onComplete)) return;
  // A nested tween stays alive after its end because its sequence may rewind and replay it.
  if (s->autoKill && !s->nested) KillSlot(idx, false);
}

// Marks the tween dead and queues its slot, optionally running it to its end first. It does not
// release the slot, so outside a step the caller has to follow with Collect.
void KillSlot(std::uint32_t idx, bool complete) {
  State& st = S();
  Slot* s = &At(idx);
  if (!s->inUse || s->killed) return;
  if (complete && s->loops >= 0 && !s->complete) {
    // The end may fire callbacks that call Collect; raised depth keeps this slot out of the pool
    // until the checks below are done.
    ++st.depth;
    GoTo(idx, FullDuration(*s));
    --st.depth;
    // With autoKill on, reaching the end has already killed it, and going on would count the kill
    // twice.
    if (s->killed) return;
  }
  // Set before onKill runs, so handles already see the tween as dead and a second kill from the
  // callback returns at once.
  s->killed = true;
  s->fast = false;
  st.compactPending = true;
  --st.activeCount;
  // A sequence takes its children along, and their onKill callbacks run before its own.
  if (s->property == Property::Sequence)
    for (std::size_t i = 0; i < s->cold->entries.size(); ++i)
      if (s->cold->entries[i].slot != 0) KillSlot(s->cold->entries[i].slot, false);
  st.killed.push_back(idx);
  ++st.depth;
  try {
    if ((s->callbacks & kOnKill) && s->cold->onKill) s->cold->onKill();
  } catch (const std::exception& e) {
    LogRaised(e.what());
  } catch (...) {
    LogRaised("unknown error");
  }
  --st.depth;
}

// Drops the functions, and with them whatever they captured, but keeps Cold and its storage for
// the next tween in this slot. NewSlot resets the plain fields.
void ResetSlot(Slot& s) {
  s.inUse = false;
  if (Cold* c = s.cold.get()) {
    c->get = nullptr;
    c->set = nullptr;
    c->onStart = c->onUpdate = c->onStepComplete = c->onComplete = c->onKill = nullptr;
    c->id.clear();
    c->entries.clear();
  }
}

// nextGeneration is deliberately left running: slots made afterwards reuse the same indices, and
// only a different generation keeps earlier handles from matching them.
void FreePools() {
  State& st = S();
  st.chunks.clear();
  st.chunks.shrink_to_fit();
  st.free = {};
  st.active = {};
  st.killed = {};
  st.slotCount = 1;
  st.freePoolsPending = false;
}

// Returns killed slots to the pool once nothing runs inside them.
void Collect() {
  State& st = S();
  // Called from inside a callback this does nothing; the outermost call does the work after
  // lowering depth.
  if (st.depth > 0) return;
  // The active list is purged before any index goes back to the free list. A stale entry would
  // otherwise make a reused slot step twice per frame. Nested tweens leave because their sequence
  // drives them.
  if (st.compactPending) std::erase_if(st.active, [](std::uint32_t i) { return At(i).killed || At(i).nested; });
  st.compactPending = false;
  for (std::uint32_t i : st.killed) {
    ResetSlot(At(i));
    st.free.push_back(i);
  }
  st.killed.clear();
  // By now no callback is running, so replaced functions can be destroyed.
  st.retired.clear();
  if (st.freePoolsPending) FreePools();
}

// Drops every tween without callbacks (the player that stepped them is gone).
void ReleaseAll() {
  State& st = S();
  for (std::uint32_t i = 1; i < st.slotCount; ++i) {
    Slot& s = At(i);
    if (s.inUse && !s.killed) {
      s.killed = true;
      s.fast = false;
      st.killed.push_back(i);
    }
  }
  st.activeCount = 0;
  st.compactPending = true;
  Collect();
}

// Takes the most recently freed slot, or else the next unused index. The tween joins the active
// list at once, so callers can finish setting it up before it is first stepped.
std::uint32_t NewSlot(Property property, double duration) {
  State& st = S();
  std::uint32_t idx;
  if (!st.free.empty()) {
    idx = st.free.back();
    st.free.pop_back();
  } else {
    idx = st.slotCount++;
    // A new chunk is needed when an index crosses a multiple of 256; index 256 opens chunk 1.
    if ((idx >> kChunkBits) >= st.chunks.size()) st.chunks.push_back(std::make_unique<Slot[]>(kChunkSize));
  }
  Slot& s = At(idx);
  // Cold is set aside while the rest of the slot is overwritten with defaults, which saves an
  // allocation for each reused slot.
  std::unique_ptr<Cold> cold = std::move(s.cold);  // kept with its storage
  s = Slot{};
  s.cold = std::move(cold);
  Cold& c = C(s);
  c.relative = c.hasFrom = false;
  c.rotateMode = RotateMode::Fast;
  c.parent = 0;
  c.seqLoop = 0;
  c.seqTime = c.lastAt = 0;
  c.end = c.from = glm::vec4(0.0f);
  c.startQ = c.endQ = glm::quat(1, 0, 0, 0);
  s.generation = st.nextGeneration++;
  s.inUse = true;
  s.property = property;
  s.duration = std::max(0.0, duration);
  // A sequence ignores the default ease, which would otherwise distort the timing of its children
  // on top of their own eases.
  s.ease = property == Property::Sequence ? Ease::Linear : st.defaults.ease;
  s.autoKill = st.defaults.autoKill;
  s.loopType = st.defaults.loopType;
  st.active.push_back(idx);
  ++st.activeCount;
  EnsureHook();
  return idx;
}

// Pack and Unpack carry a float, vec2, vec3 or vec4 through the single vec4 a slot works with: a
// float of 3 becomes (3, 0, 0, 0) and comes back as x.
template <typename T>
glm::vec4 Pack(const T& v) {
  if constexpr (std::is_same_v<T, float>) return glm::vec4(v, 0, 0, 0);
  else if constexpr (std::is_same_v<T, glm::vec2>) return glm::vec4(v, 0, 0);
  else if constexpr (std::is_same_v<T, glm::vec3>) return glm::vec4(v, 0);
  else return v;
}
template <typename T>
T Unpack(const glm::vec4& v) {
  if constexpr (std::is_same_v<T, float>) return v.x;
  else if constexpr (std::is_same_v<T, glm::vec2>) return glm::vec2(v);
  else if constexpr (std::is_same_v<T, glm::vec3>) return glm::vec3(v);
  else return v;
}

}  // namespace

Tween Tweens::HandleOf(std::uint32_t slot) { return Tween(slot, At(slot).generation); }

// Wraps the typed functions so the slot sees only vec4 values. No target is set, so unless
// SetTarget is called no object's destruction ends the tween.
template <typename T>
Tween Tweens::MakeCustom(std::function<T()> get, std::function<void(T)> set, T end, float duration) {
  const std::uint32_t idx = NewSlot(Property::Custom, duration);
  Slot& s = At(idx);
  s.cold->get = [g = std::move(get)] { return Pack<T>(g()); };
  s.cold->set = [f = std::move(set)](const glm::vec4& v) { f(Unpack<T>(v)); };
  s.cold->end = Pack<T>(end);
  return HandleOf(idx);
}

Tween Tweens::To(std::function<float()> get, std::function<void(float)> set, float end, float duration) {
  return MakeCustom<float>(std::move(get), std::move(set), end, duration);
}
Tween Tweens::To(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 end, float duration) {
  return MakeCustom<glm::vec2>(std::move(get), std::move(set), end, duration);
}
Tween Tweens::To(std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, glm::vec3 end, float duration) {
  return MakeCustom<glm::vec3>(std::move(get), std::move(set), end, duration);
}
Tween Tweens::To(std::function<glm::vec4()> get, std::function<void(glm::vec4)> set, glm::vec4 end, float duration) {
  return MakeCustom<glm::vec4>(std::move(get), std::move(set), end, duration);
}

Tween Tweens::Virtual(float from, float to, float duration, std::function<void(float)> onValue) {
  const std::uint32_t idx = NewSlot(Property::Virtual, duration);
  Slot& s = At(idx);
  s.cold->set = [f = std::move(onValue)](const glm::vec4& v) {
    if (f) f(v.x);
  };
  s.cold->from = glm::vec4(from, 0, 0, 0);
  s.cold->end = glm::vec4(to, 0, 0, 0);
  // Makes Startup take the stored start, since there is no getter to ask.
  s.cold->hasFrom = true;
  return HandleOf(idx);
}

// A tween of zero length whose delay is the waiting time. With a delay of 0.5 and steps of 0.2 the
// function runs on the third step; with no delay it runs on the next step, not inside this call.
// As it is the onComplete callback, a plain kill cancels it and a completing kill runs it early.
Tween Tweens::DelayedCall(float delay, TweenCallback fn, bool ignoreTimeScale) {
  const std::uint32_t idx = NewSlot(Property::None, 0);
  Slot& s = At(idx);
  s.delay = std::max(0.0f, delay);
  s.unscaled = ignoreTimeScale;
  C(s).onComplete = std::move(fn);
  // Set by hand because the function was stored without SetCallback; without the bit Fire would
  // skip it.
  if (C(s).onComplete) s.callbacks |= kOnComplete;
  return HandleOf(idx);
}

Sequence Tweens::NewSequence() {
  // The length starts at 0 and grows as entries are added.
  const std::uint32_t idx = NewSlot(Property::Sequence, 0);
  return Sequence(idx, At(idx).generation);
}

// A null targetObject leaves the id empty. The tween then cannot notice that its target is gone,
// so the caller must keep the target alive until the tween ends.
Tween Tweens::Make(Property property, Object* targetObject, void* target, glm::vec4 end, float duration) {
  const std::uint32_t idx = NewSlot(property, duration);
  Slot& s = At(idx);
  s.target = targetObject ? targetObject->Id() : ObjectId{};
  s.targetPtr = target;
  s.cold->end = end;
  return HandleOf(idx);
}

Tween Tweens::MakeRotation(Transform& target, glm::vec3 endEuler, float duration, RotateMode mode) {
  Tween t = Make(Property::LocalRotation, &target, &target, glm::vec4(endEuler, 0), duration);
  // Setting the mode afterwards is in time, since Startup reads it only when the tween first runs.
  At(t.slot_).cold->rotateMode = mode;
  return t;
}

// Nested tweens are passed over: a sequence is matched by its own target, not by those of its
// children. The result counts the top-level tweens killed here.
int Tweens::Kill(const Object* target, bool complete) {
  if (!target) return 0;
  State& st = S();
  const ObjectId id = target->Id();
  int n = 0;
  for (std::uint32_t i = 1; i < st.slotCount; ++i) {
    const Slot& s = At(i);
    if (s.inUse && !s.killed && !s.nested && s.target == id) {
      KillSlot(i, complete);
      ++n;
    }
  }
  Collect();
  return n;
}

int Tweens::Kill(std::string_view id, bool complete) {
  State& st = S();
  int n = 0;
  for (std::uint32_t i = 1; i < st.slotCount; ++i) {
    const Slot& s = At(i);
    // The check for an empty id keeps an empty search string from matching the unnamed tweens.
    if (s.inUse && !s.killed && !s.nested && s.cold && !s.cold->id.empty() && s.cold->id == id) {
      KillSlot(i, complete);
      ++n;
    }
  }
  Collect();
  return n;
}

int Tweens::KillAll(bool complete) {
  State& st = S();
  int n = 0;
  // Top-level tweens only: a sequence takes its children along.
  for (std::uint32_t i = 1; i < st.slotCount; ++i) {
    const Slot& s = At(i);
    if (s.inUse && !s.killed && !s.nested) {
      KillSlot(i, complete);
      ++n;
    }
  }
  Collect();
  return n;
}

// Ends everything without running onKill and restores the defaults. Called from a callback, it
// marks the tweens dead now and leaves freeing the pool to the end of the step.
void Tweens::Clear() {
  State& st = S();
  for (std::uint32_t i = 1; i < st.slotCount; ++i) {
    Slot& s = At(i);
    if (s.inUse && !s.killed) {
      s.killed = true;
      s.fast = false;
      st.killed.push_back(i);
    }
  }
  st.activeCount = 0;
  st.defaults = TweenDefaults{};
  st.freePoolsPending = true;
  st.compactPending = true;
  Collect();
}

TweenDefaults& Tweens::Defaults() { return S().defaults; }
int Tweens::ActiveCount() { return S().activeCount; }
// Counts slots handed out since the pool was last freed, those waiting for reuse included.
std::size_t Tweens::PooledCount() { return S().slotCount - 1; }

void Tweens::Step(double deltaTime, double unscaledDeltaTime) {
  State& st = S();
  ++st.depth;
  const std::size_t count = st.active.size();  // tweens made during the pass start next frame
  // The lists are read through local pointers, refreshed after GoTo (whose callbacks may make
  // tweens and so grow them): the common step's calls cannot change them.
  const std::uint32_t* active = st.active.data();
  const std::unique_ptr<Slot[]>* chunks = st.chunks.data();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t idx = active[i];
    Slot& s = chunks[idx >> kChunkBits][idx & (kChunkSize - 1)];
    // The fast flag already implies playing, top-level and not killed, so the other flags are
    // tested only without it.
    if (!s.fast && (s.killed || s.nested || !s.playing)) continue;
    const double dt = s.unscaled ? unscaledDeltaTime : deltaTime;
    // At a time scale of 0 scaled tweens stand still, while those marked unscaled go on.
    if (dt <= 0) continue;
    if (s.fast && StepWithinLoop(s, dt)) continue;
    GoTo(idx, s.elapsed + dt);
    active = st.active.data();
    chunks = st.chunks.data();
  }
  --st.depth;
  Collect();
}

// --- handles ---

bool Tween::IsActive() const { return Live(slot_, generation_) != nullptr; }
// Also true while the delay is still running.
bool Tween::IsPlaying() const {
  const Slot* s = Live(slot_, generation_);
  return s && s->playing && !s->complete;
}
bool Tween::IsComplete() const {
  const Slot* s = Live(slot_, generation_);
  return s && s->complete;
}

void Tween::Kill(bool complete) {
  if (!Live(slot_, generation_)) return;
  KillSlot(slot_, complete);
  Collect();
}

// Jumps to the end of the last loop, firing the callbacks on the way; it has no effect on endless
// or already complete tweens. With autoKill on, the handle is dead afterwards.
void Tween::Complete() {
  Slot* s = Live(slot_, generation_);
  if (!s || s->loops < 0 || s->complete) return;
  ++S().depth;
  GoTo(slot_, FullDuration(*s));
  --S().depth;
  Collect();
}

void Tween::Pause() {
  if (Slot* s = Live(slot_, generation_)) {
    s->playing = false;
    UpdateFast(*s);
  }
}
void Tween::Play() {
  if (Slot* s = Live(slot_, generation_)) {
    s->playing = true;
    UpdateFast(*s);
  }
}

Tween& Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) {
  if (Slot* s = Live(slot_, generation_)) {
    s->ease = ease == Ease::Unset ? S().defaults.ease : ease;
    // A negative value keeps the parameter already stored.
    if (overshootOrAmplitude >= 0) s->easeParam = overshootOrAmplitude;
    s->period = period;
  }
  return *this;
}

Tween& Tween::SetLoops(int loops) {
  // Takes the default loop type, even if another type was set on this tween before.
  if (Live(slot_, generation_)) return SetLoops(loops, S().defaults.loopType);
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  // Refused for nested tweens, because the sequence's length was worked out from their loops when
  // they were added.
  if (Slot* s = Live(slot_, generation_); s && !s->nested) {
    // Any negative count means endless, and 0 is raised to 1.
    s->loops = loops < 0 ? -1 : std::max(1, loops);
    s->loopType = type;
  }
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  if (Slot* s = Live(slot_, generation_)) s->delay = std::max(0.0f, seconds);
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  // Startup has used the flag once the tween has started, so a later change is ignored.
  if (Slot* s = Live(slot_, generation_); s && !s->started) s->cold->relative = relative;
  return *this;
}

// Swaps the ends: the given value becomes the start and the current value the end. The start is
// written at once, even before a delay. At 5 with an end of 0, the target jumps to 0 and returns
// to 5; if relative with an end of 2, it starts from 7. A second call has no effect.
Tween& Tween::From(bool relative) {
  Slot* s = Live(slot_, generation_);
  if (!s || s->started || s->cold->hasFrom) return *this;
  switch (s->property) {
    case Property::None:
    case Property::Sequence:
    case Property::Virtual: return *this;
    case Property::LocalRotation: {
      if (!Object::Resolve(s->target)) return *this;
      auto* t = static_cast<Transform*>(s->targetPtr);
      const glm::quat current = t->localRotation();
      const glm::vec3 given(s->cold->end);
      s->cold->hasFrom = true;
      switch (s->cold->rotateMode) {
        case RotateMode::Fast:
          s->cold->startQ = relative ? current * FromEuler(given) : FromEuler(given);
          s->cold->endQ = current;
          break;
        case RotateMode::FastBeyond360:
          // The angles are kept as given, so turns beyond 360 degrees survive; startQ serves only
          // for the immediate write below.
          s->cold->from = relative ? V4(Euler(current) + given) : V4(given);
          s->cold->endQ = current;
          s->cold->startQ = FromEuler(glm::vec3(s->cold->from));
          break;
        case RotateMode::LocalAxisAdd:
          s->cold->startQ = current * FromEuler(given);
          // The tween runs the added turn back: given 90 degrees around Z it starts 90 ahead, and
          // the change of -90 brings it home.
          s->change = V4(-given);
          break;
      }
      t->SetLocalRotation(s->cold->startQ);
      return *this;
    }
    default: break;
  }
  glm::vec4 current;
  if (!Read(*s, current)) return *this;
  glm::vec4 from = relative ? current + s->cold->end : s->cold->end;
  // Only alpha jumps; the other channels keep their current values.
  if (s->property == Property::Fade) from = glm::vec4(glm::vec3(current), from.w);
  s->cold->from = from;
  s->cold->end = current;
  s->cold->hasFrom = true;
  try {
    Write(*s, from);
  } catch (const std::exception& e) {
    LogRaised(e.what());
    KillSlot(slot_, false);
    Collect();
  }
  return *this;
}

Tween& Tween::SetUpdate(bool independentOfTimeScale) {
  if (Slot* s = Live(slot_, generation_)) s->unscaled = independentOfTimeScale;
  return *this;
}

Tween& Tween::SetId(std::string_view id) {
  if (Slot* s = Live(slot_, generation_)) C(*s).id = id;
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  if (Slot* s = Live(slot_, generation_)) s->autoKill = autoKill;
  return *this;
}

Tween& Tween::SetTarget(Object* target) {
  if (Slot* s = Live(slot_, generation_)) {
    // Only kinds that do not use targetPtr accept another target; for the rest, the id must keep
    // guarding the object the pointer refers to.
    if (s->property == Property::Custom || s->property == Property::Virtual || s->property == Property::None ||
        s->property == Property::Sequence)
      s->target = target ? target->Id() : ObjectId{};
  }
  return *this;
}

namespace {
// Keeps the callback and its bit in step and rechecks the fast flag, since StepWithinLoop fires no
// callbacks.
void SetCallback(std::uint32_t slot, std::uint32_t generation, CallbackBit bit, TweenCallback Cold::*which, TweenCallback fn) {
  Slot* s = Live(slot, generation);
  if (!s) return;
  if (fn) s->callbacks |= bit;
  else s->callbacks &= static_cast<std::uint8_t>(~bit);
  UpdateFast(*s);
  TweenCallback& slotFn = C(*s).*which;
  // The function replaced may be the one running now: it lives on until the step is over.
  if (S().depth > 0 && slotFn) S().retired.push_back(std::move(slotFn));
  slotFn = std::move(fn);
}
}  // namespace

#define VORLAN_TWEEN_CALLBACK(Name, bit, field)                             \
  Tween& Tween::Name(TweenCallback fn) {                                   \
    SetCallback(slot_, generation_, bit, &Cold::field, std::move(fn));     \
    return *this;                                                          \
  }
VORLAN_TWEEN_CALLBACK(OnStart, kOnStart, onStart)
VORLAN_TWEEN_CALLBACK(OnUpdate, kOnUpdate, onUpdate)
VORLAN_TWEEN_CALLBACK(OnStepComplete, kOnStepComplete, onStepComplete)
VORLAN_TWEEN_CALLBACK(OnComplete, kOnComplete, onComplete)
VORLAN_TWEEN_CALLBACK(OnKill, kOnKill, onKill)
#undef VORLAN_TWEEN_CALLBACK

float Tween::Duration(bool includeLoops) const {
  const Slot* s = Live(slot_, generation_);
  if (!s) return 0;
  if (!includeLoops) return static_cast<float>(s->duration);
  // The delay is not included, unlike in FullDuration.
  return s->loops < 0 ? INFINITY : static_cast<float>(s->duration * static_cast<double>(s->loops));
}

float Tween::Elapsed() const {
  const Slot* s = Live(slot_, generation_);
  // Time since the delay ended, across loops; 0 while still waiting.
  return s ? static_cast<float>(std::max(0.0, s->elapsed - s->delay)) : 0.0f;
}

int Tween::CompletedLoops() const {
  const Slot* s = Live(slot_, generation_);
  return s ? static_cast<int>(s->completedLoops) : 0;
}

// The view points into the pooled slot, so copy it if it must outlast the tween or a change of id.
std::string_view Tween::id() const {
  const Slot* s = Live(slot_, generation_);
  return s && s->cold ? std::string_view(s->cold->id) : std::string_view{};
}

// --- sequences ---

namespace {

// The sequence, when it can still be built: live and not yet started.
Slot* Buildable(std::uint32_t slot, std::uint32_t generation) {
  Slot* s = Live(slot, generation);
  if (s && s->started) {
    Log::Warning("[Tween] a sequence cannot change once it has started");
    return nullptr;
  }
  return s;
}

// Keeps entries sorted by time and puts a new one after those with an equal time, so callbacks
// placed at the same moment run in the order they were added.
void AddEntry(Slot& seq, Entry entry) {
  std::vector<Entry>& entries = C(seq).entries;
  auto it = std::upper_bound(entries.begin(), entries.end(), entry.at, [](double at, const Entry& e) { return at < e.at; });
  entries.insert(it, std::move(entry));
}

// Moves a tween under a sequence. It refuses one that is dead, already nested, already started, or
// the sequence itself.
bool Nest(std::uint32_t seqSlot, const Tween& tween, double at) {
  Slot* child = Live(tween.slot(), tween.generation());
  if (!child || child->nested || tween.slot() == seqSlot || child->started) return false;
  // An endless child would have no end to place on the timeline.
  if (child->loops < 0) {
    Log::Warning("[Tween] an endless tween in a sequence plays one loop");
    child->loops = 1;
  }
  child->nested = true;
  // Keeps the common step from moving the child beside its sequence until Collect drops it from
  // the active list.
  child->fast = false;
  child->cold->parent = seqSlot;
  S().compactPending = true;
  Slot& seq = At(seqSlot);
  // The sequence only ever grows here: at length 2, a child of length 1 placed at 1.5 extends it
  // to 2.5, and one placed at 0.5 leaves it at 2.
  seq.duration = std::max(seq.duration, at + FullDuration(*child));
  seq.cold->lastAt = at;
  AddEntry(seq, Entry{at, tween.slot(), nullptr, false});
  return true;
}

}  // namespace

Sequence& Sequence::Append(Tween tween) {
  // Starts at the present end, intervals included.
  if (Slot* s = Buildable(slot_, generation_)) Nest(slot_, tween, s->duration);
  return *this;
}

Sequence& Sequence::Join(Tween tween) {
  // Starts together with the tween placed last, whether that was appended, joined or inserted;
  // callbacks and appended intervals do not move this point.
  if (Slot* s = Buildable(slot_, generation_)) Nest(slot_, tween, s->cold->lastAt);
  return *this;
}

Sequence& Sequence::Insert(float at, Tween tween) {
  if (Buildable(slot_, generation_)) Nest(slot_, tween, std::max(0.0f, at));
  return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback fn) {
  if (Slot* s = Buildable(slot_, generation_)) AddEntry(*s, Entry{s->duration, 0, std::move(fn), false});
  return *this;
}

Sequence& Sequence::InsertCallback(float at, TweenCallback fn) {
  if (Slot* s = Buildable(slot_, generation_)) {
    const double when = std::max(0.0f, at);
    // A callback placed beyond the end lengthens the sequence; otherwise the timeline would stop
    // before reaching it.
    s->duration = std::max(s->duration, when);
    AddEntry(*s, Entry{when, 0, std::move(fn), false});
  }
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (Slot* s = Buildable(slot_, generation_)) s->duration += std::max(0.0f, seconds);
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  if (Slot* s = Buildable(slot_, generation_)) {
    const double shift = std::max(0.0f, seconds);
    for (Entry& e : C(*s).entries) e.at += shift;
    s->duration += shift;
    // Moved along with the entries, so a following Join still lines up with the last tween: one at
    // 1 moves to 3 after an interval of 2, and the joined tween starts at 3 as well.
    s->cold->lastAt += shift;
  }
  return *this;
}

}  // namespace engine
