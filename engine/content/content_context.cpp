/*
 * Keeps the shared context in one object that is not freed, and drops posted work whose generation
 * is no longer current.
 */
#include "engine/content/content_context.h"

#include "engine/core/main_thread_queue.h"

namespace engine::content_detail {

ContextState& Context() {
  static ContextState* state = new ContextState();
  return *state;
}

void Later(std::function<void()> fn) {
  const std::uint64_t generation = Generation();
  MainThreadQueue::Post([generation, fn = std::move(fn)] {
    if (Generation() == generation) fn();
  });
}

}  // namespace engine::content_detail
