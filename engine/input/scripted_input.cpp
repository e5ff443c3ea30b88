/*
 * Plays a queue of pointer actions through a feeder registered with Input. The public methods only
 * append; each Input::Update that runs its feeders calls Play, which uses up one action or one
 * frame of waiting.
 */
#include "engine/input/scripted_input.h"

#include "engine/input/input.h"

namespace engine {

// The feeder captures this, so the object must stay at its address and unregister before it dies.
ScriptedInput::ScriptedInput() { feeder_ = Input::AddFeeder([this] { Play(); }); }
ScriptedInput::~ScriptedInput() { Input::RemoveFeeder(feeder_); }

ScriptedInput& ScriptedInput::Shared() {
  static ScriptedInput shared;
  return shared;
}

void ScriptedInput::Down(glm::vec2 p) { actions_.push_back({Kind::kDown, p, 0}); }
void ScriptedInput::Move(glm::vec2 p) { actions_.push_back({Kind::kMove, p, 0}); }
void ScriptedInput::Up(glm::vec2 p) { actions_.push_back({Kind::kUp, p, 0}); }
void ScriptedInput::Tap(glm::vec2 p) {
  Down(p);
  Up(p);
}
void ScriptedInput::Both(glm::vec2 p) { actions_.push_back({Kind::kBoth, p, 0}); }
void ScriptedInput::Scroll(glm::vec2 d) { actions_.push_back({Kind::kScroll, d, 0}); }
void ScriptedInput::Wait(int frames) {
  // A count of zero or less is not queued, because Play would still spend a frame on removing it.
  if (frames > 0) actions_.push_back({Kind::kWait, {}, frames});
}

void ScriptedInput::Play() {
  while (!actions_.empty()) {
    Action& a = actions_.front();
    if (a.kind == Kind::kWait) {
      // The count is lowered in the queue itself. Wait(2) takes two calls, 2 to 1 and 1 to 0, and
      // the next action plays on the third.
      if (--a.frames > 0) return;
      actions_.pop_front();
      return;
    }
    switch (a.kind) {
      case Kind::kDown:
        Input::FeedMouseMotion(a.value);
        Input::FeedMouseButton(0, true);
        break;
      case Kind::kMove: Input::FeedMouseMotion(a.value); break;
      case Kind::kUp:
        Input::FeedMouseMotion(a.value);
        Input::FeedMouseButton(0, false);
        break;
      case Kind::kBoth:
        Input::FeedMouseMotion(a.value);
        // Press before release, so that the held flag ends up false.
        Input::FeedMouseButton(0, true);
        Input::FeedMouseButton(0, false);
        break;
      case Kind::kScroll: Input::FeedScroll(a.value); break;
      case Kind::kWait: break;
    }
    actions_.pop_front();
    return;  // one action per frame
  }
}

}  // namespace engine
