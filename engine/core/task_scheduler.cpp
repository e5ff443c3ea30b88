/*
 * Runs coroutines step by step: each started one has a root in roots_, and Step resumes the
 * innermost frame of those whose wait is over. The free functions connect the awaiters to the
 * current scheduler, or to a fallback when none is set. depth_ is above zero while Step or Resume
 * is on the stack; until it is back at zero, Sweep removes no root, so indices and root pointers
 * stay valid.
 */
#include "engine/core/task_scheduler.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace engine {
namespace {
TaskScheduler* g_current = nullptr;

TaskScheduler& CurrentOrDefault() {
  if (g_current) return *g_current;
  static TaskScheduler* fallback = new TaskScheduler();
  return *fallback;
}

void ReportError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    Log::Exception(std::string("[Task] unhandled exception: ") + e.what());
  } catch (...) {
    Log::Exception("[Task] unhandled exception");
  }
}
}  // namespace

long long CurrentFrameForTasks() { return CurrentOrDefault().frame(); }
double CurrentTimeForTasks(bool realtime) { return CurrentOrDefault().time(realtime); }
TaskRoot* RegisterTaskRoot(std::coroutine_handle<> top, Behaviour* owner) {
  return CurrentOrDefault().Register(top, owner);
}
void ResumeTaskRoot(TaskRoot* root) { CurrentOrDefault().Resume(root); }

TaskScheduler::TaskScheduler() = default;

TaskScheduler::~TaskScheduler() {
  for (auto& root : roots_)
    if (root->top) root->top.destroy();
  if (g_current == this) g_current = nullptr;
}

TaskScheduler* TaskScheduler::Current() { return g_current; }
void TaskScheduler::SetCurrent(TaskScheduler* scheduler) { g_current = scheduler; }

TaskRoot* TaskScheduler::Register(std::coroutine_handle<> top, Behaviour* owner) {
  auto root = std::make_unique<TaskRoot>();
  root->top = top;
  root->leaf = top;
  if (owner) {
    // Kept as an id and looked up on each step, so no pointer to a destroyed behaviour is held.
    root->owner = owner->Id();
    root->hasOwner = true;
  }
  roots_.push_back(std::move(root));
  return roots_.back().get();
}

void TaskScheduler::Start(FrameTask task, Behaviour* owner) {
  if (!task.valid()) return;
  auto handle = task.Release();
  TaskRoot* root = Register(handle, owner);
  // Awaiters find their root through the promise, so it must be set before the first resume.
  handle.promise().root = root;
  Resume(root);
}

void TaskScheduler::Resume(TaskRoot* root) {
  ++depth_;
  root->wait = TaskRoot::Wait::Run;
  // Cleared before resuming, because the task may store its next predicate during that call.
  root->keepWaiting = nullptr;
  root->leaf.resume();
  --depth_;
  // Task<T> errors travel in its state; a failed frame task only has the log.
  if (root->finished && root->error) {
    ReportError(root->error);
    root->error = nullptr;
  }
}

bool TaskScheduler::OwnerGone(const TaskRoot& root) const {
  if (!root.hasOwner) return false;
  auto* owner = static_cast<Behaviour*>(Object::Resolve(root.owner));
  // An inactive object ends the task for good, since Step destroys the frame; the behaviour's
  // enabled flag is not tested here.
  return !owner || owner->IsDestroyPending() || !owner->sceneObject().activeInHierarchy();
}

bool TaskScheduler::Ready(TaskRoot& root) const {
  switch (root.wait) {
    case TaskRoot::Wait::Run: return false;
    // A task that awaits NextFrame in frame 10 has resumeFrame 11, so it is not resumed again in
    // the same frame.
    case TaskRoot::Wait::Frame: return frame_ >= root.resumeFrame;
    case TaskRoot::Wait::Predicate: return !root.keepWaiting || !root.keepWaiting();
    case TaskRoot::Wait::Time: return time_ >= root.resumeTime;
    case TaskRoot::Wait::RealTime: return realTime_ >= root.resumeTime;
  }
  return false;
}

void TaskScheduler::Step(long long frame, double time, double realTime) {
  frame_ = frame;
  time_ = time;
  realTime_ = realTime;
  ++depth_;
  // Tasks started during the loop are appended and wait for a later step; indexing still works
  // when the vector grows.
  const std::size_t count = roots_.size();
  for (std::size_t i = 0; i < count; ++i) {
    TaskRoot* root = roots_[i].get();
    if (root->finished || !root->top) continue;
    if (OwnerGone(*root)) {
      root->top.destroy();
      // Emptied so that Sweep does not destroy the frame a second time.
      root->top = {};
      root->finished = true;
      continue;
    }
    if (Ready(*root)) Resume(root);
  }
  --depth_;
  Sweep();
}

void TaskScheduler::StopOwnedBy(const Behaviour* owner) {
  for (auto& root : roots_) {
    if (!root->hasOwner || root->finished || root->owner != owner->Id()) continue;
    root->finished = true;
    if (depth_ == 0 && root->top) {
      root->top.destroy();
      root->top = {};
    }
  }
  // While a task is running, frames are freed by the next sweep instead (one may be on the stack).
}

void TaskScheduler::Sweep() {
  if (depth_ != 0) return;
  std::erase_if(roots_, [](const std::unique_ptr<TaskRoot>& root) {
    if (!root->finished) return false;
    // A completed coroutine stays suspended at its final point, so its frame has to be destroyed
    // by hand.
    if (root->top) root->top.destroy();
    return true;
  });
}

std::size_t TaskScheduler::Count() const {
  std::size_t n = 0;
  // Finished roots may linger until a sweep, so they are left out.
  for (const auto& root : roots_) n += root->finished ? 0 : 1;
  return n;
}

}  // namespace engine
