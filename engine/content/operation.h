#pragma once
// Operations of the content system. An operation completes on the main thread; its handle
// tells its status, result, error and download progress, runs callbacks on completion and
// can be awaited by a coroutine (AsTask). Releasing a handle gives back what the operation
// holds (a loaded asset's reference, an instance); a released handle is no longer valid.
// Handles are cheap copies of one shared state. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/task.h"

namespace engine {

enum class OperationStatus : int { None = 0, Succeeded = 1, Failed = 2 };

struct DownloadStatus {
  std::uint64_t totalBytes = 0;
  std::uint64_t downloadedBytes = 0;
  bool isDone = false;
  // downloaded / total when total > 0, else 1 when done and 0 when not.
  float Percent() const {
    if (totalBytes > 0) return static_cast<float>(static_cast<double>(downloadedBytes) / static_cast<double>(totalBytes));
    return isDone ? 1.0f : 0.0f;
  }
};

template <typename T>
struct OperationState {
  OperationStatus status = OperationStatus::None;
  bool done = false;
  bool released = false;
  T result{};
  std::string error;
  std::function<DownloadStatus()> downloadStatus;  // live progress, when the operation downloads
  std::function<void()> onRelease;
  std::vector<std::function<void()>> completed;

  void Complete(OperationStatus finalStatus, T value, std::string errorText = {}) {
    if (done) return;
    status = finalStatus;
    result = std::move(value);
    error = std::move(errorText);
    done = true;
    auto callbacks = std::move(completed);
    for (auto& cb : callbacks) cb();
  }
};

template <typename T>
class OperationHandle {
 public:
  OperationHandle() = default;
  explicit OperationHandle(std::shared_ptr<OperationState<T>> state) : state_(std::move(state)) {}

  // Has an operation and was not released.
  bool IsValid() const { return state_ && !state_->released; }
  bool IsDone() const { return state_ && state_->done; }
  OperationStatus Status() const { return state_ ? state_->status : OperationStatus::None; }
  const T& Result() const {
    static const T empty{};
    return state_ ? state_->result : empty;
  }
  const std::string& Error() const {
    static const std::string none;
    return state_ ? state_->error : none;
  }
  DownloadStatus GetDownloadStatus() const {
    if (!state_) return {};
    if (state_->downloadStatus) {
      DownloadStatus s = state_->downloadStatus();
      if (state_->done) s.isDone = true;
      return s;
    }
    return DownloadStatus{0, 0, state_->done};
  }
  float PercentComplete() const { return IsDone() ? 1.0f : GetDownloadStatus().Percent(); }

  // Runs fn(handle) when the operation completes (at once when it already has).
  void OnCompleted(std::function<void(const OperationHandle&)> fn) const {
    if (!state_) return;
    if (state_->done) {
      fn(*this);
      return;
    }
    // The callback holds its operation weakly: whatever will complete the operation holds it, and
    // an operation whose completion was dropped (the frame loop ended) is freed with its callbacks.
    std::weak_ptr<OperationState<T>> weak = state_;
    state_->completed.push_back([weak, fn = std::move(fn)] {
      if (auto state = weak.lock()) fn(OperationHandle(std::move(state)));
    });
  }

  // An awaitable task that completes with the handle itself.
  Task<OperationHandle> AsTask() const {
    TaskSource<OperationHandle> source;
    OnCompleted([source](const OperationHandle& h) mutable { source.SetResult(h); });
    return source.GetTask();
  }

  // Gives back what the operation holds. A second release does nothing.
  void Release() {
    if (!state_ || state_->released) return;
    state_->released = true;
    if (auto fn = std::move(state_->onRelease)) fn();
  }

  std::shared_ptr<OperationState<T>> state() const { return state_; }
  friend bool operator==(const OperationHandle& a, const OperationHandle& b) { return a.state_ == b.state_; }

 private:
  std::shared_ptr<OperationState<T>> state_;
};

// The live progress of `source` for an operation that waits on it. It holds `source` weakly:
// `source`'s callbacks hold the waiting operation, and a strong hold back would make a cycle that
// only the completion breaks (an operation abandoned in flight would never be freed).
template <typename T>
std::function<DownloadStatus()> ProgressOf(const OperationHandle<T>& source) {
  std::weak_ptr<OperationState<T>> weak = source.state();
  return [weak]() -> DownloadStatus {
    if (auto state = weak.lock()) return OperationHandle<T>(std::move(state)).GetDownloadStatus();
    return {};
  };
}

template <typename T>
OperationHandle<T> MakeOperation() {
  return OperationHandle<T>(std::make_shared<OperationState<T>>());
}

}  // namespace engine
