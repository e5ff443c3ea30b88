#pragma once
// Frame-stepped and asynchronous tasks as C++20 coroutines. Main thread only.
//
//   FrameTask Blink(Ref<Light> light) {
//     while (light) { light->Toggle(); co_await NextFrame(); }
//   }
//   behaviour->StartCoroutine(Blink(light));
//
// A FrameTask is lazy: it runs when started on a behaviour (stopped with its object), started
// on the player (Player::StartTask), or awaited by another task (it then runs nested inside the
// awaiting task and is stopped with it). A Task<T> starts at once, runs on its own and carries
// a value or an error; awaiting it resumes on the main thread once it is done. TaskSource<T>
// completes a Task<T> from callback-style code.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class TaskScheduler;
class Behaviour;

// One started top-level coroutine and what it waits for.
struct TaskRoot {
  enum class Wait { Run, Frame, Predicate, Time, RealTime };
  std::coroutine_handle<> top;   // outermost frame; owned by the scheduler
  std::coroutine_handle<> leaf;  // innermost suspended frame, resumed next
  Wait wait = Wait::Run;
  long long resumeFrame = 0;
  double resumeTime = 0.0;
  std::function<bool()> keepWaiting;
  ObjectId owner;  // behaviour that owns the task; empty slot = no owner
  bool hasOwner = false;
  bool finished = false;
  std::exception_ptr error;
};

struct PromiseBase {
  TaskRoot* root = nullptr;
  std::coroutine_handle<> continuation;  // awaiting parent frame, when nested
  std::exception_ptr error;
};

// Scheduler interface used by the awaiters (implemented by the player).
long long CurrentFrameForTasks();
double CurrentTimeForTasks(bool realtime);
TaskRoot* RegisterTaskRoot(std::coroutine_handle<> top, Behaviour* owner);
void ResumeTaskRoot(TaskRoot* root);

namespace detail {
struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    PromiseBase& p = h.promise();
    if (p.continuation) {
      p.root->leaf = p.continuation;
      return p.continuation;
    }
    p.root->finished = true;
    p.root->error = p.error;
    return std::noop_coroutine();
  }
  void await_resume() noexcept {}
};

template <typename P>
TaskRoot* RootOf(std::coroutine_handle<P> h) {
  return static_cast<PromiseBase&>(h.promise()).root;
}
}  // namespace detail

class FrameTask {
 public:
  struct promise_type : PromiseBase {
    FrameTask get_return_object() { return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    detail::FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  FrameTask() = default;
  FrameTask(FrameTask&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  FrameTask& operator=(FrameTask&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~FrameTask() {
    if (handle_) handle_.destroy();
  }
  bool valid() const { return static_cast<bool>(handle_); }
  // Hands the frame over to a scheduler root.
  std::coroutine_handle<promise_type> Release() { return std::exchange(handle_, {}); }

  // Awaiting runs the task nested in the awaiting one.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
    promise_type& p = handle_.promise();
    p.root = detail::RootOf(parent);
    p.continuation = parent;
    p.root->leaf = handle_;
    p.root->wait = TaskRoot::Wait::Run;
    return handle_;
  }
  void await_resume() {
    if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
  }

 private:
  explicit FrameTask(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

// Resumes on the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    TaskRoot* root = detail::RootOf(h);
    root->leaf = h;
    root->wait = TaskRoot::Wait::Frame;
    root->resumeFrame = CurrentFrameForTasks() + 1;
  }
  void await_resume() const noexcept {}
};

// Resumes on the first frame at which keepWaiting() is false (checked once per frame);
// continues at once when it is already false.
struct WaitWhile {
  explicit WaitWhile(std::function<bool()> keepWaiting) : keepWaiting_(std::move(keepWaiting)) {}
  bool await_ready() const { return !keepWaiting_(); }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    TaskRoot* root = detail::RootOf(h);
    root->leaf = h;
    root->wait = TaskRoot::Wait::Predicate;
    root->keepWaiting = std::move(keepWaiting_);
  }
  void await_resume() const noexcept {}

 private:
  std::function<bool()> keepWaiting_;
};

inline WaitWhile WaitUntil(std::function<bool()> done) {
  return WaitWhile([done = std::move(done)] { return !done(); });
}

// Resumes once the given seconds of scaled (or real) time have passed.
struct WaitForSeconds {
  explicit WaitForSeconds(double seconds, bool realtime = false) : seconds_(seconds), realtime_(realtime) {}
  bool await_ready() const noexcept { return seconds_ <= 0.0; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    TaskRoot* root = detail::RootOf(h);
    root->leaf = h;
    root->wait = realtime_ ? TaskRoot::Wait::RealTime : TaskRoot::Wait::Time;
    root->resumeTime = CurrentTimeForTasks(realtime_) + seconds_;
  }
  void await_resume() const noexcept {}

 private:
  double seconds_;
  bool realtime_;
};

template <typename T>
struct TaskState {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
  std::vector<std::function<void()>> onDone;
  void Finish() {
    done = true;
    auto callbacks = std::move(onDone);
    for (auto& cb : callbacks) cb();
  }
};

template <>
struct TaskState<void> {
  bool done = false;
  std::exception_ptr error;
  std::vector<std::function<void()>> onDone;
  void Finish() {
    done = true;
    auto callbacks = std::move(onDone);
    for (auto& cb : callbacks) cb();
  }
};

template <typename T = void>
class Task {
 public:
  using State = TaskState<T>;

  struct PromiseCommon : PromiseBase {
    std::shared_ptr<State> state = std::make_shared<State>();
    // A task destroyed before it finished (its scheduler went away) drops the callbacks waiting
    // for it: they never run, and one that holds the task itself no longer keeps it alive.
    ~PromiseCommon() {
      if (!state->done) state->onDone.clear();
    }
    struct Start {
      bool await_ready() const noexcept { return false; }
      template <typename P>
      bool await_suspend(std::coroutine_handle<P> h) {
        h.promise().root = RegisterTaskRoot(h, nullptr);
        return false;  // run at once, up to the first wait
      }
      void await_resume() const noexcept {}
    };
    Start initial_suspend() noexcept { return {}; }
    struct Final {
      bool await_ready() noexcept { return false; }
      template <typename P>
      void await_suspend(std::coroutine_handle<P> h) noexcept {
        auto& p = h.promise();
        p.root->finished = true;
        p.state->error = p.error;
        p.state->Finish();
      }
      void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
  };
  struct ValuePromise : PromiseCommon {
    Task get_return_object() { return Task(this->state); }
    template <typename U>
    void return_value(U&& v) {
      this->state->value.emplace(std::forward<U>(v));
    }
  };
  struct VoidPromise : PromiseCommon {
    Task get_return_object() { return Task(this->state); }
    void return_void() {}
  };
  using promise_type = std::conditional_t<std::is_void_v<T>, VoidPromise, ValuePromise>;

  Task() = default;
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool valid() const { return static_cast<bool>(state_); }
  bool IsDone() const { return state_ && state_->done; }
  bool Failed() const { return IsDone() && state_->error != nullptr; }
  std::exception_ptr Error() const { return state_ ? state_->error : nullptr; }
  template <typename U = T>
    requires(!std::is_void_v<U>)
  const U& Result() const {
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
  }
  // Runs fn on the main thread when the task is done (at once when it already is).
  void Then(std::function<void()> fn) const {
    if (state_->done) {
      fn();
    } else {
      state_->onDone.push_back(std::move(fn));
    }
  }

  bool await_ready() const { return IsDone(); }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    TaskRoot* root = detail::RootOf(h);
    root->leaf = h;
    root->wait = TaskRoot::Wait::Predicate;
    root->keepWaiting = [s = state_] { return !s->done; };
  }
  decltype(auto) await_resume() const {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return *state_->value;
  }

  static Task FromState(std::shared_ptr<State> state) { return Task(std::move(state)); }

 private:
  std::shared_ptr<State> state_;
};

// Completes a Task<T> by hand (from a callback-style API). Main thread only.
template <typename T = void>
class TaskSource {
 public:
  TaskSource() : state_(std::make_shared<TaskState<T>>()) {}
  Task<T> GetTask() const { return Task<T>::FromState(state_); }
  bool IsDone() const { return state_->done; }
  template <typename U = T>
    requires(!std::is_void_v<U>)
  void SetResult(U value) {
    if (state_->done) return;
    state_->value.emplace(std::move(value));
    state_->Finish();
  }
  void SetDone()
    requires std::is_void_v<T>
  {
    if (!state_->done) state_->Finish();
  }
  void SetError(std::exception_ptr error) {
    if (state_->done) return;
    state_->error = error;
    state_->Finish();
  }

 private:
  std::shared_ptr<TaskState<T>> state_;
};

}  // namespace engine
