/*
 * Advances time and runs one frame's callbacks in a fixed order. A behaviour enters live_ through
 * OnBehaviourLive, gets its Start from the start queue in RunStarts, and only then joins the hook
 * lists that RunHook walks. Leaving a list just nulls the entry, so the indices held by other
 * behaviours stay right until a compaction closes the gaps and renumbers them. The start and
 * destroy queues hold ids instead of pointers, so an object that is gone by its turn is skipped.
 */
#include "engine/core/player.h"

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/prefs.h"
#include "engine/core/scene_object.h"

namespace engine {
namespace {
Player* g_current = nullptr;
constexpr int kMaxFixedStepsPerFrame = 50;
}  // namespace

// Players nest: previous_ takes the old g_current before the body replaces it, and the destructor
// puts it back, so they must be destroyed in reverse order of creation.
Player::Player(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<SteadyClock>()),
      scenes_(std::make_unique<SceneManager>()),
      previous_(g_current) {
  g_current = this;
  TaskScheduler::SetCurrent(&tasks_);
  Log::SetMainThread();
  // The first Step measures its delta from this reading.
  startClock_ = lastClock_ = clock_->Now();
  live_.reserve(1024);
  for (HookList& list : hooks_) list.items.reserve(1024);
}

Player::~Player() {
  scenes_->DestroyAll();  // objects see this player and its scenes while they are destroyed
  scenes_.reset();
  destroyQueue_.clear();
  MainThreadQueue::DiscardPending();
  g_current = previous_;
  TaskScheduler::SetCurrent(previous_ ? &previous_->tasks_ : nullptr);
}

Player* Player::Current() { return g_current; }

double Player::realtimeSinceStartup() const { return clock_->Now() - startClock_; }

// The three hook lists draw on one id counter, but each removal searches only its own list.
std::size_t Player::AddEarlyFrameHook(std::function<void()> hook) {
  earlyHooks_.emplace_back(nextHookId_, std::move(hook));
  return nextHookId_++;
}

void Player::RemoveEarlyFrameHook(std::size_t id) {
  std::erase_if(earlyHooks_, [&](const auto& h) { return h.first == id; });
}

std::size_t Player::AddLateStepHook(std::function<void()> hook) {
  lateStepHooks_.emplace_back(nextHookId_, std::move(hook));
  return nextHookId_++;
}

void Player::RemoveLateStepHook(std::size_t id) {
  std::erase_if(lateStepHooks_, [&](const auto& h) { return h.first == id; });
}

std::size_t Player::AddPostLateUpdateHook(std::function<void()> hook) {
  postLateHooks_.emplace_back(nextHookId_, std::move(hook));
  return nextHookId_++;
}

void Player::RemovePostLateUpdateHook(std::size_t id) {
  std::erase_if(postLateHooks_, [&](const auto& h) { return h.first == id; });
}

bool Player::Step() {
  // Tested only here, so a Quit during a frame lets that frame finish.
  if (quit_) return false;
  inFrame_ = true;
  const double now = clock_->Now();
  unscaledDeltaTime_ = now - lastClock_;
  lastClock_ = now;
  // With a scale of 0.5, a real 0.016 s gives a delta of 0.008; a scale of 0 stops time_ while
  // unscaledTime_ goes on.
  deltaTime_ = unscaledDeltaTime_ * timeScale_;
  unscaledTime_ += unscaledDeltaTime_;
  time_ += deltaTime_;
  ++frameCount_;
  tasks_.BeginFrame(frameCount_, time_, realtimeSinceStartup());

  Log::DispatchMainThread();
  MainThreadQueue::Drain();
  scenes_->ProcessPending();
  for (std::size_t i = 0; i < earlyHooks_.size(); ++i) earlyHooks_[i].second();
  RunStarts();
  RunFixedSteps();
  RunHook<kUpdateHook>();
  tasks_.Step(frameCount_, time_, realtimeSinceStartup());
  for (std::size_t i = 0; i < lateStepHooks_.size(); ++i) lateStepHooks_[i].second();
  RunHook<kLateUpdateHook>();
  for (std::size_t i = 0; i < postLateHooks_.size(); ++i) postLateHooks_[i].second();
  if (canvasUpdate_) canvasUpdate_();
  // Comes last, so an object passed to Destroy earlier in the frame still resolves for the steps
  // above.
  DestroyQueued();
  inFrame_ = false;
  return true;
}

std::uint64_t Player::Run(std::uint64_t maxFrames) {
  std::uint64_t frames = 0;
  while ((maxFrames == 0 || frames < maxFrames) && Step()) ++frames;
  return frames;
}

void Player::Quit() {
  if (quit_) return;
  // Set before the callbacks so that one calling Quit again returns at once; saving after them
  // includes the preferences they write.
  quit_ = true;
  ForEachLive([](Behaviour* b) { b->OnApplicationQuit(); });
  PlayerPrefs::Save();
}

// Step does not read paused_, so the flag alone does not stop frames from running.
void Player::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  ForEachLive([paused](Behaviour* b) { b->OnApplicationPause(paused); });
  if (paused) PlayerPrefs::Save();
}

void Player::SetFocus(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  ForEachLive([focused](Behaviour* b) { b->OnApplicationFocus(focused); });
}

template <typename Fn>
void Player::ForEachLive(Fn fn) {
  // Behaviours that go live during the calls lie past count and are not called.
  const std::size_t count = live_.size();
  for (std::size_t i = 0; i < count; ++i)
    if (Behaviour* b = live_[i]) fn(b);
  CompactUpdateList();
}

void Player::QueueDestroy(Object* object) { destroyQueue_.push_back(object->Id()); }

void Player::OnBehaviourLive(Behaviour* behaviour) {
  behaviour->playerIndex_ = static_cast<std::uint32_t>(live_.size());
  live_.push_back(behaviour);
  ++liveCount_;
  if (behaviour->started_) RegisterHooks(behaviour);
  // startQueued_ keeps a behaviour that is enabled, disabled and enabled again before its Start
  // from being queued twice.
  if (!behaviour->started_ && !behaviour->startQueued_) {
    behaviour->startQueued_ = true;
    startQueue_.push_back(behaviour->Id());
  }
}

void Player::OnBehaviourDead(Behaviour* behaviour) {
  // The pointer is compared as well as the index, so a second call finds no match and leaves
  // liveCount_ alone.
  if (behaviour->playerIndex_ < live_.size() && live_[behaviour->playerIndex_] == behaviour) {
    live_[behaviour->playerIndex_] = nullptr;
    liveHoles_ = true;
    --liveCount_;
  }
  behaviour->playerIndex_ = UINT32_MAX;
  for (int h = 0; h < kHookCount; ++h) UnregisterHook(behaviour, h);
}

// The function that behaviour's hook H runs. With GCC the final overrider is read from the
// vtable once (its bound-member-function extension), otherwise a virtual call through a thunk.
template <Player::Hook H>
void (*Player::HookFunction([[maybe_unused]] Behaviour* behaviour))(Behaviour*) {
  using Call = void (*)(Behaviour*);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  if constexpr (H == kUpdateHook) return reinterpret_cast<Call>(behaviour->*(&Behaviour::Update));
  else if constexpr (H == kLateUpdateHook) return reinterpret_cast<Call>(behaviour->*(&Behaviour::LateUpdate));
  else return reinterpret_cast<Call>(behaviour->*(&Behaviour::FixedUpdate));
#pragma GCC diagnostic pop
#else
  if constexpr (H == kUpdateHook) return [](Behaviour* b) { b->Update(); };
  else if constexpr (H == kLateUpdateHook) return [](Behaviour* b) { b->LateUpdate(); };
  else return [](Behaviour* b) { b->FixedUpdate(); };
#endif
}

// A started, live behaviour joins the list of each hook it overrides (as far as known).
void Player::RegisterHooks(Behaviour* behaviour) {
  for (int h = 0; h < kHookCount; ++h) {
    // A set bit h marks a hook known to be idle, such as mask 2 for LateUpdate; an index other
    // than UINT32_MAX means it is already listed.
    if ((behaviour->idleHooks_ & (1u << h)) || behaviour->hookIndex_[h] != UINT32_MAX) continue;
    behaviour->hookIndex_[h] = static_cast<std::uint32_t>(hooks_[h].items.size());
    void (*call)(Behaviour*) = h == kUpdateHook       ? HookFunction<kUpdateHook>(behaviour)
                               : h == kLateUpdateHook ? HookFunction<kLateUpdateHook>(behaviour)
                                                      : HookFunction<kFixedUpdateHook>(behaviour);
    hooks_[h].items.push_back(HookEntry{behaviour, call});
  }
}

void Player::UnregisterHook(Behaviour* behaviour, int hook) {
  const std::uint32_t index = behaviour->hookIndex_[hook];
  if (index < hooks_[hook].items.size() && hooks_[hook].items[index].behaviour == behaviour) {
    hooks_[hook].items[index].behaviour = nullptr;
    hooks_[hook].holes = true;
  }
  behaviour->hookIndex_[hook] = UINT32_MAX;
}

void Player::RunStarts() {
  if (startQueue_.empty()) return;
  // Start may make more behaviours live; they go into the now empty startQueue_ and wait for the
  // next frame, leaving the vector being walked untouched.
  startSwap_.swap(startQueue_);
  for (ObjectId id : startSwap_) {
    auto* b = static_cast<Behaviour*>(Object::Resolve(id));
    if (!b) continue;
    b->startQueued_ = false;
    if (b->started_ || !b->live_) continue;  // a disabled behaviour queues again when enabled
    // Set before Start so that a behaviour that disables and enables itself in there goes straight
    // to RegisterHooks instead of queuing a second Start.
    b->started_ = true;
    b->Start();
    if (b->live_) RegisterHooks(b);
  }
  startSwap_.clear();
}

void Player::RunFixedSteps() {
  int steps = 0;
  // With a step of 0.02 and time_ going from 0 to 0.05, this runs at 0.02 and 0.04 and carries
  // 0.01 over. The 1e-9 lets through a step that rounding puts just past time_.
  while (fixedTime_ + fixedDeltaTime_ <= time_ + 1e-9 && steps < kMaxFixedStepsPerFrame) {
    fixedTime_ += fixedDeltaTime_;
    ++steps;
    RunHook<kFixedUpdateHook>();
  }
  // Drops the backlog after a long stall: a 3 s frame at 0.02 owes 150 steps, runs 50 and forgets
  // the rest, so slow frames do not pile up ever more steps.
  if (steps == kMaxFixedStepsPerFrame) fixedTime_ = time_;
}

// Only started, live behaviours are listed; one whose hook turns out to be the empty default
// takes itself off the list during its call (Behaviour::DropIdleHook).
template <Player::Hook H>
void Player::RunHook() {
  std::vector<HookEntry>& items = hooks_[H].items;
  const std::size_t count = items.size();  // behaviours listed during the pass wait a frame
  // Behaviours are separate allocations: the state a derived behaviour adds, which begins past
  // the base, is fetched a few entries ahead.
  constexpr std::size_t kAhead = 12;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(items[i + kAhead].behaviour);
      __builtin_prefetch(ahead + sizeof(Behaviour));
    }
    // Read afresh each time: a hook may take a later behaviour off the list (destroying it).
    const HookEntry entry = items[i];
    if (entry.behaviour) entry.call(entry.behaviour);
  }
  // Waits until the loop is done, since shifting entries during it would make i skip some.
  CompactHookList(H);
  CompactUpdateList();
}

void Player::CompactHookList(Hook hook) {
  HookList& list = hooks_[hook];
  if (!list.holes) return;
  std::size_t out = 0;
  for (const HookEntry& entry : list.items) {
    // out never passes the read position, so writing in place loses nothing and order is kept: [A,
    // null, C] becomes [A, C], with C's index going from 2 to 1.
    if (!entry.behaviour) continue;
    entry.behaviour->hookIndex_[hook] = static_cast<std::uint32_t>(out);
    list.items[out++] = entry;
  }
  list.items.resize(out);
  list.holes = false;
}

void Player::CompactUpdateList() {
  if (!liveHoles_) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < live_.size(); ++i) {
    if (Behaviour* b = live_[i]) {
      b->playerIndex_ = static_cast<std::uint32_t>(out);
      live_[out++] = b;
    }
  }
  live_.resize(out);
  liveHoles_ = false;
}

void Player::DestroyQueued() {
  // Destruction callbacks may destroy more; those go in the same pass.
  while (!destroyQueue_.empty()) {
    // Swapping lets DestroyNow queue more ids without disturbing the loop below; the outer loop
    // ends once a round adds none.
    destroySwap_.swap(destroyQueue_);
    for (ObjectId id : destroySwap_)
      if (Object* object = Object::Resolve(id)) object->DestroyNow();
    destroySwap_.clear();
  }
  for (int h = 0; h < kHookCount; ++h) CompactHookList(static_cast<Hook>(h));
  CompactUpdateList();
}

}  // namespace engine
