#pragma once
// Animators: a JSON controller of states, each with a clip (engine/motion/animation_clip.h),
// a loop flag, an optional next state taken when the clip ends, and state behaviours told when
// the state is entered and left. Enabled animators step after the frame tasks (with tweens and
// particle systems) by the scaled frame delta. Main thread only.
//
// Controller: {"defaultState": "Idle", "states": [{"name": "Idle", "loop": true, "speed": 1,
//   "next": "Other", "clip": {...}, "behaviours": [{"type": "AnimatorClose"}]}]}
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/motion/animation_clip.h"

namespace engine {

class Animator;

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  bool loop = false;
  float speed = 1.0f;
  std::string next;                     // empty: stay at the clip's end
  std::vector<std::string> behaviours;  // state behaviour types
};

class AnimatorController {
 public:
  std::string defaultState;
  std::vector<AnimatorState> states;
  // Index of the state of that name; -1 when none.
  int FindState(std::string_view name) const;
  // Null with the reason when the JSON is not a controller (non-finite numbers, a next state
  // or default state that does not exist, an unknown behaviour type).
  static std::shared_ptr<AnimatorController> Read(const rapidjson::Value& json, std::string* error);
};

// Told when the animator enters or leaves the state the behaviour is attached to.
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator& /*animator*/, const AnimatorState& /*state*/) {}
  virtual void OnStateExit(Animator& /*animator*/, const AnimatorState& /*state*/) {}
};

class StateMachineBehaviours {
 public:
  using Factory = std::function<std::unique_ptr<StateMachineBehaviour>()>;
  static void Register(std::string type, Factory factory);
  static bool IsRegistered(std::string_view type);
  static std::unique_ptr<StateMachineBehaviour> Create(std::string_view type);
};

class Animator : public Behaviour {
 public:
  // Sets the controller and enters its default state (behaviours are made per animator).
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

  // Enters the named state from its start; false when the controller has no such state.
  bool Play(std::string_view state);
  // The current state's name (empty without a controller).
  std::string_view currentState() const;
  float stateTime() const { return time_; }
  // Time over the clip's length (≥ 1 once a clip that does not loop has ended).
  float normalizedTime() const;
  float speed = 1.0f;

  // Advances by dt (the player's hook calls it with the scaled frame delta).
  void Step(float dt);
  std::string_view TypeName() const override { return "Animator"; }

  std::uint32_t listIndex = UINT32_MAX;  // slot in the stepped list

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Enter(int state);
  void Exit();
  void BindTargets();
  void ApplyAt(float time);

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours_;  // per state
  std::vector<Ref<Component>> targets_;  // of the current state's channels
  int state_ = -1;
  float time_ = 0.0f;
  bool bound_ = false;
};

// Registers "Animator" (field "controller": a controller object) for descriptions.
void RegisterAnimatorComponent();

}  // namespace engine
