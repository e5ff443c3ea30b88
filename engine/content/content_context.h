#pragma once
// What the parts of the content system share (content_*.cpp, behind the one ContentSystem
// front): the settings, the session generation and completion on the main thread. Each part
// keeps its own state in its own file and forgets it in its Reset function. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/content/content_system.h"

namespace engine::content_detail {

inline constexpr const char* kTag = "[Content]";

struct ContextState {
  ContentSettings settings;
  bool initialized = false;
  // Bumped by Shutdown: work of an earlier session that completes later is dropped.
  std::uint64_t generation = 1;
};

ContextState& Context();
inline std::uint64_t Generation() { return Context().generation; }
inline const ContentSettings& Settings() { return Context().settings; }

// Runs fn on the main thread at the next drain, unless the system was shut down meanwhile.
void Later(std::function<void()> fn);

// A completion that never runs (the frame loop ended and dropped it) takes the operation's
// callbacks with it: each holds a handle to the operation, which would keep it alive forever.
template <typename T>
struct PendingCompletion {
  std::shared_ptr<OperationState<T>> state;
  bool ran = false;
  ~PendingCompletion() {
    if (!ran && state && !state->done) state->completed.clear();
  }
};

template <typename T>
void CompleteLater(const OperationHandle<T>& handle, OperationStatus status, T value, std::string error = {}) {
  auto pending = std::make_shared<PendingCompletion<T>>();
  pending->state = handle.state();
  Later([pending, status, value = std::move(value), error = std::move(error)]() mutable {
    pending->ran = true;
    pending->state->Complete(status, std::move(value), std::move(error));
  });
}

}  // namespace engine::content_detail
