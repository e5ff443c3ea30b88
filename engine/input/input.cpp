/*
 * Double-buffers pointer input: the Feed methods only write the pending fields, and Update
 * publishes them as the frame's state that the getters read. Readers therefore see the same
 * buttons, position and touches from one Update to the next, whenever events arrive. Mouse
 * presence, touch support and the cursor lock bypass this and change at once. Everything lives in
 * one static State, and Update first runs the registered feeders so that their events count in the
 * same frame.
 */
#include "engine/input/input.h"

#include <algorithm>

#include "engine/core/player.h"

namespace engine {
namespace {

// A touch event kept in arrival order until Update replays it through ApplyTouch.
struct PendingTouch {
  enum Kind : std::uint8_t { kDown, kMove, kUp, kCancel } kind;
  int fingerId;
  glm::vec2 position;
};

struct State {
  // The frame's state.
  std::array<bool, Input::kMouseButtons> down{}, up{}, held{};
  glm::vec2 mouse{0.0f};
  glm::vec2 scroll{0.0f};
  std::vector<Touch> touches;
  CursorLockMode lock = CursorLockMode::None;
  bool mousePresent = true;
  bool touchSupported = false;
  // Fed since the last Update.
  std::array<bool, Input::kMouseButtons> pendingDown{}, pendingUp{}, pendingHeld{};
  glm::vec2 pendingMouse{0.0f};
  glm::vec2 pendingScroll{0.0f};
  std::vector<PendingTouch> pendingTouches;
  std::vector<std::pair<std::size_t, std::function<void()>>> feeders;
  // Ids start at 1, so 0 is never handed out and can stand for no feeder.
  std::size_t nextFeeder = 1;
  // Together with lastFrame this identifies the last frame published. The pointer is only
  // compared, not followed.
  const Player* lastPlayer = nullptr;
  long long lastFrame = -1;

  State() {
    touches.reserve(16);
    pendingTouches.reserve(32);
  }
};

State& S() {
  static State state;
  return state;
}

bool ValidButton(int button) { return button >= 0 && button < Input::kMouseButtons; }

// The pointer is valid only until touches is next grown or erased from.
Touch* FindTouch(int fingerId) {
  for (Touch& t : S().touches)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

// Folds one event into the touch list. Update has already zeroed the deltas, so several moves in a
// frame add up: from (0,0), moves to (3,0) and (5,0) leave a delta of (5,0).
void ApplyTouch(const PendingTouch& e) {
  State& s = S();
  Touch* t = FindTouch(e.fingerId);
  switch (e.kind) {
    case PendingTouch::kDown:
      if (!t) {
        s.touches.push_back(Touch{e.fingerId, e.position, glm::vec2(0.0f), TouchPhase::Began});
      } else {  // a finger id reused within one frame: a new touch
        *t = Touch{e.fingerId, e.position, glm::vec2(0.0f), TouchPhase::Began};
      }
      return;
    case PendingTouch::kMove:
      // A finished touch stays listed until the next Update, so late moves for it are dropped
      // here, as are moves of unknown fingers.
      if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return;
      t->deltaPosition += e.position - t->position;
      t->position = e.position;
      // A touch that starts and moves within one frame stays Began, so readers don't miss its
      // start.
      if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      return;
    case PendingTouch::kUp:
    case PendingTouch::kCancel:
      if (!t) return;
      t->deltaPosition += e.position - t->position;
      t->position = e.position;
      t->phase = e.kind == PendingTouch::kUp ? TouchPhase::Ended : TouchPhase::Canceled;
      return;
  }
}

}  // namespace

bool Input::GetMouseButtonDown(int button) { return ValidButton(button) && S().down[button]; }
bool Input::GetMouseButtonUp(int button) { return ValidButton(button) && S().up[button]; }
bool Input::GetMouseButton(int button) { return ValidButton(button) && S().held[button]; }
glm::vec2 Input::mousePosition() { return S().mouse; }
glm::vec2 Input::mouseScrollDelta() { return S().scroll; }
bool Input::mousePresent() { return S().mousePresent; }
bool Input::touchSupported() { return S().touchSupported; }
int Input::touchCount() { return static_cast<int>(S().touches.size()); }
Touch Input::GetTouch(int index) {
  const auto& touches = S().touches;
  return index >= 0 && index < static_cast<int>(touches.size()) ? touches[index] : Touch{};
}
CursorLockMode Input::lockState() { return S().lock; }
void Input::SetLockState(CursorLockMode mode) { S().lock = mode; }

// The edges are sticky until Update, while the held flag follows the last event, so the order of
// feeding decides whether the button ends up held.
void Input::FeedMouseButton(int button, bool down) {
  if (!ValidButton(button)) return;
  State& s = S();
  (down ? s.pendingDown : s.pendingUp)[button] = true;
  s.pendingHeld[button] = down;
}
// Positions overwrite each other and the last one wins, whereas scroll deltas add up until Update.
void Input::FeedMouseMotion(glm::vec2 position) { S().pendingMouse = position; }
void Input::FeedScroll(glm::vec2 delta) { S().pendingScroll += delta; }
void Input::FeedTouchDown(int fingerId, glm::vec2 position) {
  S().pendingTouches.push_back({PendingTouch::kDown, fingerId, position});
}
void Input::FeedTouchMove(int fingerId, glm::vec2 position) {
  S().pendingTouches.push_back({PendingTouch::kMove, fingerId, position});
}
void Input::FeedTouchUp(int fingerId, glm::vec2 position, bool canceled) {
  S().pendingTouches.push_back({canceled ? PendingTouch::kCancel : PendingTouch::kUp, fingerId, position});
}
void Input::SetMousePresent(bool present) { S().mousePresent = present; }
void Input::SetTouchSupported(bool supported) { S().touchSupported = supported; }

void Input::Update() {
  State& s = S();
  // The once-per-frame guard works only while a player is inside a frame. Outside one, each call
  // publishes again and clears the edges of the call before.
  if (const Player* player = Player::Current(); player && player->inFrame()) {
    if (s.lastPlayer == player && s.lastFrame == player->frameCount()) return;
    s.lastPlayer = player;
    s.lastFrame = player->frameCount();
  }
  // Feeders must run before the copies below, or what they feed would show up one frame late.
  for (std::size_t i = 0; i < s.feeders.size(); ++i) s.feeders[i].second();
  s.down = s.pendingDown;
  s.up = s.pendingUp;
  s.held = s.pendingHeld;
  // Only the edges are cleared. The pending held flags and position carry over, so a button stays
  // held until its release is fed.
  s.pendingDown = {};
  s.pendingUp = {};
  s.mouse = s.pendingMouse;
  s.scroll = s.pendingScroll;
  s.pendingScroll = glm::vec2(0.0f);
  // Touches that ended last frame are gone; the rest stand still until an event moves them.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = glm::vec2(0.0f);
  }
  // Replayed after the reset above, so that phases and deltas describe this frame alone.
  for (const PendingTouch& e : s.pendingTouches) ApplyTouch(e);
  s.pendingTouches.clear();
}

std::size_t Input::AddFeeder(std::function<void()> feeder) {
  State& s = S();
  s.feeders.emplace_back(s.nextFeeder, std::move(feeder));
  return s.nextFeeder++;
}

void Input::RemoveFeeder(std::size_t id) {
  std::erase_if(S().feeders, [&](const auto& f) { return f.first == id; });
}

// Feeders and the id counter survive, because their owners still hold ids to remove them with, and
// a restarted counter could give the same id twice. The remembered frame is forgotten, so an
// Update later in the same frame runs again.
void Input::Reset() {
  State& s = S();
  auto feeders = std::move(s.feeders);
  const std::size_t next = s.nextFeeder;
  s = State{};
  s.feeders = std::move(feeders);
  s.nextFeeder = next;
}

}  // namespace engine
