/*
 * Plays a controller's states on a scene object and reads such controllers from JSON. Reading
 * checks the whole description before a shared controller is handed out; setting it on an animator
 * makes a behaviour list per state and enters the default state. A step then applies the clip's
 * channels, sends the events it passed and, when a clip that does not loop ends, enters the next
 * state. Events and behaviour callbacks may call back into the animator, so the methods hold the
 * controller and recheck the state around them.
 */
#include "engine/motion/animator.h"

#include <cmath>
#include <map>

#include "engine/motion/motion_step.h"
#include "engine/serial/component_registry.h"

namespace engine {
namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Built on first use, so types can be registered from static initialisers in other files. The
// transparent comparison lets a string_view be looked up without making a string.
std::map<std::string, StateMachineBehaviours::Factory, std::less<>>& Factories() {
  static std::map<std::string, StateMachineBehaviours::Factory, std::less<>> factories;
  return factories;
}

// Optional members that are absent keep the defaults of AnimatorState; only the name is required.
bool ReadState(const rapidjson::Value& s, AnimatorState& state, std::string* error) {
  if (!s.IsObject()) return Fail(error, "a state is not an object");
  auto name = s.FindMember("name");
  if (name == s.MemberEnd() || !name->value.IsString()) return Fail(error, "a state has no name");
  state.name = name->value.GetString();
  if (auto it = s.FindMember("loop"); it != s.MemberEnd()) {
    if (!it->value.IsBool()) return Fail(error, "\"loop\" is not a boolean");
    state.loop = it->value.GetBool();
  }
  if (auto it = s.FindMember("speed"); it != s.MemberEnd()) {
    // Checked after narrowing to float, so a number such as 1e39 is refused too.
    if (!it->value.IsNumber() || !std::isfinite(it->value.GetFloat())) return Fail(error, "\"speed\" is not a finite number");
    state.speed = it->value.GetFloat();
  }
  if (auto it = s.FindMember("next"); it != s.MemberEnd()) {
    if (!it->value.IsString()) return Fail(error, "\"next\" is not a string");
    state.next = it->value.GetString();
  }
  if (auto it = s.FindMember("clip"); it != s.MemberEnd() && !AnimationClip::Read(it->value, state.clip, error)) return false;
  if (auto it = s.FindMember("behaviours"); it != s.MemberEnd()) {
    if (!it->value.IsArray()) return Fail(error, "\"behaviours\" is not an array");
    for (const auto& b : it->value.GetArray()) {
      if (!b.IsObject() || !b.HasMember("type") || !b["type"].IsString()) return Fail(error, "a behaviour has no type");
      const std::string type = b["type"].GetString();
      // Behaviour types must be registered before a controller naming them is read.
      if (!StateMachineBehaviours::IsRegistered(type)) return Fail(error, "unknown state behaviour \"" + type + "\"");
      state.behaviours.push_back(type);
    }
  }
  return true;
}

}  // namespace

// With duplicate names the first state wins.
int AnimatorController::FindState(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::Read(const rapidjson::Value& json, std::string* error) {
  // The comma drops Fail's false and returns null, once the reason is stored.
  if (!json.IsObject()) return Fail(error, "a controller is not an object"), nullptr;
  auto controller = std::make_shared<AnimatorController>();
  auto states = json.FindMember("states");
  if (states == json.MemberEnd() || !states->value.IsArray()) return Fail(error, "a controller has no states"), nullptr;
  for (const auto& s : states->value.GetArray()) {
    AnimatorState state;
    if (!ReadState(s, state, error)) return nullptr;
    controller->states.push_back(std::move(state));
  }
  if (auto it = json.FindMember("defaultState"); it != json.MemberEnd()) {
    if (!it->value.IsString()) return Fail(error, "\"defaultState\" is not a string"), nullptr;
    controller->defaultState = it->value.GetString();
  } else if (!controller->states.empty()) {
    controller->defaultState = controller->states.front().name;
  }
  // A controller without states is accepted; entering its default state then finds index -1 and
  // plays nothing.
  if (!controller->states.empty() && controller->FindState(controller->defaultState) < 0)
    return Fail(error, "no state \"" + controller->defaultState + "\""), nullptr;
  // Checked only after all states are read, so a state may name one that comes later in the array.
  for (const AnimatorState& state : controller->states)
    if (!state.next.empty() && controller->FindState(state.next) < 0)
      return Fail(error, "no state \"" + state.next + "\""), nullptr;
  return controller;
}

void StateMachineBehaviours::Register(std::string type, Factory factory) { Factories()[std::move(type)] = std::move(factory); }
bool StateMachineBehaviours::IsRegistered(std::string_view type) { return Factories().contains(type); }
std::unique_ptr<StateMachineBehaviour> StateMachineBehaviours::Create(std::string_view type) {
  auto it = Factories().find(type);
  return it == Factories().end() ? nullptr : it->second();
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  // Runs first, while the old controller and its behaviours are still there to be told of the
  // exit.
  Exit();
  controller_ = std::move(controller);
  behaviours_.clear();
  state_ = -1;
  if (!controller_) return;
  for (const AnimatorState& state : controller_->states) {
    // Every state gets a list, even an empty one, so that behaviours_ and the controller's states
    // share the same index.
    auto& list = behaviours_.emplace_back();
    for (const std::string& type : state.behaviours)
      if (auto b = StateMachineBehaviours::Create(type)) list.push_back(std::move(b));
  }
  Enter(controller_->FindState(controller_->defaultState));
}

bool Animator::Play(std::string_view name) {
  if (!controller_) return false;
  const int index = controller_->FindState(name);
  if (index < 0) return false;
  Exit();
  Enter(index);
  return true;
}

std::string_view Animator::currentState() const {
  // The view points into the controller's own string, so it must not outlive that controller.
  return controller_ && state_ >= 0 ? std::string_view(controller_->states[static_cast<std::size_t>(state_)].name)
                                    : std::string_view();
}

float Animator::normalizedTime() const {
  if (!controller_ || state_ < 0) return 0.0f;
  const float length = controller_->states[static_cast<std::size_t>(state_)].clip.length;
  // A clip without length counts as ended, which also avoids dividing by zero. Otherwise 1.5 s
  // into a 2 s clip gives 0.75.
  return length > 0.0f ? time_ / length : 1.0f;
}

void Animator::Enter(int state) {
  state_ = state;
  time_ = 0.0f;
  bound_ = false;  // children may not exist yet (a template still being built)
  if (state_ < 0) return;
  const AnimatorState& s = controller_->states[static_cast<std::size_t>(state_)];
  auto keep = controller_;  // a behaviour may replace the controller
  // The state is compared again before each callback because OnStateEnter may play another state;
  // the remaining behaviours of this one are then not told.
  for (std::size_t i = 0; state_ == state && i < behaviours_[static_cast<std::size_t>(state)].size(); ++i)
    behaviours_[static_cast<std::size_t>(state)][i]->OnStateEnter(*this, s);
}

void Animator::Exit() {
  if (!controller_ || state_ < 0) return;
  const int state = state_;
  const AnimatorState& s = controller_->states[static_cast<std::size_t>(state)];
  auto keep = controller_;
  // Cleared before the callbacks, so a Play or Exit made from OnStateExit does not leave the same
  // state twice.
  state_ = -1;
  for (auto& b : behaviours_[static_cast<std::size_t>(state)]) b->OnStateExit(*this, s);
}

// Looks up one target per channel, at the same index. Step does this once after a state is
// entered, so children added later are found only when a state is entered again.
void Animator::BindTargets() {
  const AnimationClip& clip = controller_->states[static_cast<std::size_t>(state_)].clip;
  targets_.resize(clip.animation.size());
  for (std::size_t i = 0; i < clip.animation.size(); ++i) targets_[i] = clip.animation[i].FindTarget(sceneObject());
  bound_ = true;
}

void Animator::ApplyAt(float time) {
  const AnimationClip& clip = controller_->states[static_cast<std::size_t>(state_)].clip;
  // Channels whose target is missing or gone are skipped and the others still apply.
  for (std::size_t i = 0; i < clip.animation.size() && i < targets_.size(); ++i)
    if (Component* target = targets_[i].Get()) clip.animation[i].Apply(*target, time);
}

void Animator::Step(float dt) {
  if (!controller_ || state_ < 0 || !isActiveAndEnabled()) return;
  // Keeps the state reference below valid if an event handler replaces the controller.
  auto keep = controller_;
  if (!bound_) BindTargets();
  const int state = state_;
  const AnimatorState& s = controller_->states[static_cast<std::size_t>(state)];
  const float length = s.clip.length;
  const float from = time_;
  float to = from + dt * speed * s.speed;
  const ObjectId self = Id();
  // Resolves the id first: a handler may have destroyed this animator, and then its members must
  // not be read. The test also fails when the handler changed the state or controller.
  auto alive = [&] { return Object::Resolve(self) == this && state_ == state && controller_ == keep; };
  if (s.loop && length > 0.0f && to > length) {
    // Through the end: the events up to the end, then the wrapped part of the loop.
    ApplyAt(length);
    s.clip.SendEvents(sceneObject(), from, length);
    if (!alive()) return;
    // With a length of 1, a step from 0.9 to 1.2 plays the end, then goes on from 0.2.
    to = std::fmod(to, length);
    time_ = to;
    ApplyAt(to);
    s.clip.SendEvents(sceneObject(), -1.0f, to);  // events at 0 included once looped
    return;
  }
  time_ = to;
  // The pose is held at the clip's end while time_ keeps growing, so normalizedTime can pass 1.
  ApplyAt(std::min(to, length));
  s.clip.SendEvents(sceneObject(), from, to);
  // A looping state never takes its next state.
  if (!alive() || s.loop || to < length) return;
  if (!s.next.empty()) {
    // Time past the end is not carried over: the next state starts at 0 and its first pose is
    // applied by the following step.
    Exit();
    Enter(controller_->FindState(s.next));
  }
}

void Animator::OnEnable() {
  detail::EnsureMotionStep();
  detail::LiveAnimators().Add(this);
}
void Animator::OnDisable() { detail::LiveAnimators().Remove(this); }
// After OnDisable has removed the item, a second Remove finds no slot and does nothing.
void Animator::OnDestroy() { detail::LiveAnimators().Remove(this); }

void RegisterAnimatorComponent() {
  ComponentRegistry::Instance().Add<Animator>("Animator")
      .Field("speed", &Animator::speed)
      .Custom("controller", [](Animator& a, const rapidjson::Value& v, LoadContext&) {
        std::string error;
        auto controller = AnimatorController::Read(v, &error);
        // Returning before SetController leaves the animator with the controller it had.
        if (!controller) return false;
        a.SetController(std::move(controller));
        return true;
      });
}

}  // namespace engine
