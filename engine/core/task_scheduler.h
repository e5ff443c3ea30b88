#pragma once
// Runs started coroutines frame by frame. The player owns one; main thread only.
#include <memory>
#include <vector>

#include "engine/core/task.h"

namespace engine {

class TaskScheduler {
 public:
  TaskScheduler();
  ~TaskScheduler();  // destroys every coroutine still running

  TaskRoot* Register(std::coroutine_handle<> top, Behaviour* owner);
  // Starts a lazy frame task: runs it at once up to its first wait.
  void Start(FrameTask task, Behaviour* owner);
  void Resume(TaskRoot* root);
  // Resumes every task whose wait is over at this frame and time; stops tasks whose owner is
  // gone or inactive; frees finished ones.
  void Step(long long frame, double time, double realTime);
  // Sets the frame and time that waits started during this frame count from.
  void BeginFrame(long long frame, double time, double realTime) {
    frame_ = frame;
    time_ = time;
    realTime_ = realTime;
  }
  void StopOwnedBy(const Behaviour* owner);
  std::size_t Count() const;

  long long frame() const { return frame_; }
  double time(bool realtime) const { return realtime ? realTime_ : time_; }

  static TaskScheduler* Current();
  static void SetCurrent(TaskScheduler* scheduler);

 private:
  bool OwnerGone(const TaskRoot& root) const;
  bool Ready(TaskRoot& root) const;
  void Sweep();
  std::vector<std::unique_ptr<TaskRoot>> roots_;
  long long frame_ = 0;
  double time_ = 0.0;
  double realTime_ = 0.0;
  int depth_ = 0;  // nesting of Step/Resume, sweeping waits for the outermost
};

}  // namespace engine
