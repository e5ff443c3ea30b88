#pragma once
// The frame loop. One player drives the engine: it owns the scene manager, the task scheduler
// and the update lists, and keeps the time. Main thread only.
//
// One frame (Step):
//   scene step (queued loads and unloads), main-thread queue and log delivery, early-frame
//   hooks (input module processing), Start of behaviours enabled since the last frame, fixed
//   steps at the fixed rate, Update, frame tasks, late-step hooks (tweens, animators,
//   particles), LateUpdate, post-late hooks (visibility groups), the canvas update,
//   end-of-frame destruction.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "engine/core/task_scheduler.h"

namespace engine {

class Behaviour;

class Player {
 public:
  // With no clock, a steady clock is used. The new player becomes the current one.
  explicit Player(std::unique_ptr<Clock> clock = nullptr);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  static Player* Current();

  // Runs one frame. Returns false once Quit has been requested (the frame is not run then).
  bool Step();
  // Runs frames until Quit or maxFrames frames (0 = unlimited); returns the frames run.
  // With a target frame rate and a real clock, pacing is the caller's concern (see apps).
  std::uint64_t Run(std::uint64_t maxFrames = 0);

  // Quit: quit events go to every live behaviour, preferences are saved, the loop ends.
  void Quit();
  bool quitRequested() const { return quit_; }
  void SetPaused(bool paused);
  void SetFocus(bool focused);
  bool paused() const { return paused_; }
  bool focused() const { return focused_; }

  SceneManager& scenes() { return *scenes_; }
  TaskScheduler& tasks() { return tasks_; }
  Clock& clock() { return *clock_; }

  // Starts a frame task with no owner (it runs until it ends or the player goes away).
  void StartTask(FrameTask task) { tasks_.Start(std::move(task), nullptr); }

  // Hooks run early in each frame (input module processing); returns an id for removal.
  std::size_t AddEarlyFrameHook(std::function<void()> hook);
  void RemoveEarlyFrameHook(std::size_t id);
  // Hooks run after the frame tasks and before LateUpdate (the tween step); same ids.
  std::size_t AddLateStepHook(std::function<void()> hook);
  void RemoveLateStepHook(std::size_t id);
  // Hooks run after LateUpdate, before the canvas update (visibility groups); same ids.
  std::size_t AddPostLateUpdateHook(std::function<void()> hook);
  void RemovePostLateUpdateHook(std::size_t id);

  // The UI's canvas update, run after the late step each frame (one per player).
  void SetCanvasUpdate(std::function<void()> update) { canvasUpdate_ = std::move(update); }
  bool hasCanvasUpdate() const { return static_cast<bool>(canvasUpdate_); }

  // Time, as engine::Time reports it.
  double deltaTime() const { return deltaTime_; }
  double unscaledDeltaTime() const { return unscaledDeltaTime_; }
  double timeScale() const { return timeScale_; }
  void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  double realtimeSinceStartup() const;
  double timeSinceLevelLoad() const { return time_ - levelLoadTime_; }
  long long frameCount() const { return frameCount_; }
  double fixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(double dt) { fixedDeltaTime_ = dt > 0 ? dt : fixedDeltaTime_; }
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  bool inFrame() const { return inFrame_; }

  std::size_t liveBehaviourCount() const { return liveCount_; }

  // Engine internals.
  void QueueDestroy(Object* object);
  void OnBehaviourLive(Behaviour* behaviour);
  void OnBehaviourDead(Behaviour* behaviour);
  void UnregisterHook(Behaviour* behaviour, int hook);
  void MarkLevelLoaded() { levelLoadTime_ = time_; }

 private:
  void RunStarts();
  void RunFixedSteps();
  // The per-frame hooks, each with its own list of the live behaviours that override it.
  enum Hook : std::uint8_t { kUpdateHook = 0, kLateUpdateHook = 1, kFixedUpdateHook = 2, kHookCount = 3 };
  // One listed behaviour with the function its hook runs, resolved when it is listed: the pass
  // then calls it without reading the behaviour's vtable pointer, so a behaviour whose hook
  // touches only its own state costs the pass one cache line, not two.
  struct HookEntry {
    Behaviour* behaviour;  // null once taken off; compacted after a pass
    void (*call)(Behaviour*);
  };
  struct HookList {
    std::vector<HookEntry> items;
    bool holes = false;
  };
  template <Hook H>
  static void (*HookFunction(Behaviour* behaviour))(Behaviour*);
  template <Hook H>
  void RunHook();
  void RegisterHooks(Behaviour* behaviour);
  void CompactHookList(Hook hook);
  void CompactUpdateList();
  void DestroyQueued();
  template <typename Fn>
  void ForEachLive(Fn fn);

  std::unique_ptr<Clock> clock_;
  std::unique_ptr<SceneManager> scenes_;
  TaskScheduler tasks_;
  std::vector<Behaviour*> live_;        // live behaviours; null slots are compacted after a pass
  std::size_t liveCount_ = 0;
  bool liveHoles_ = false;
  HookList hooks_[kHookCount];
  std::vector<ObjectId> startQueue_;
  std::vector<ObjectId> startSwap_;
  std::vector<ObjectId> destroyQueue_;
  std::vector<ObjectId> destroySwap_;
  std::vector<std::pair<std::size_t, std::function<void()>>> earlyHooks_;
  std::vector<std::pair<std::size_t, std::function<void()>>> lateStepHooks_;
  std::vector<std::pair<std::size_t, std::function<void()>>> postLateHooks_;
  std::function<void()> canvasUpdate_;
  std::size_t nextHookId_ = 1;

  double startClock_ = 0.0;
  double lastClock_ = 0.0;
  double deltaTime_ = 0.0;
  double unscaledDeltaTime_ = 0.0;
  double timeScale_ = 1.0;
  double time_ = 0.0;
  double unscaledTime_ = 0.0;
  double fixedTime_ = 0.0;
  double fixedDeltaTime_ = 0.02;
  double levelLoadTime_ = 0.0;
  long long frameCount_ = 0;
  int targetFrameRate_ = -1;
  bool quit_ = false;
  bool paused_ = false;
  bool focused_ = true;
  bool inFrame_ = false;
  Player* previous_ = nullptr;
};

// Static views of the current player's time, as game code reads it.
struct Time {
  static double deltaTime() { return Player::Current()->deltaTime(); }
  static double unscaledDeltaTime() { return Player::Current()->unscaledDeltaTime(); }
  static double timeScale() { return Player::Current()->timeScale(); }
  static void SetTimeScale(double s) { Player::Current()->SetTimeScale(s); }
  static double time() { return Player::Current()->time(); }
  static double unscaledTime() { return Player::Current()->unscaledTime(); }
  static double realtimeSinceStartup() { return Player::Current()->realtimeSinceStartup(); }
  static double timeSinceLevelLoad() { return Player::Current()->timeSinceLevelLoad(); }
  static long long frameCount() { return Player::Current()->frameCount(); }
  static double fixedDeltaTime() { return Player::Current()->fixedDeltaTime(); }
};

}  // namespace engine
