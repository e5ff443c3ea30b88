/*
 * Tracks per thread which state's callback is running; scopes for different states nest, each
 * restoring the previous one.
 */
#include "netlib/src/request_state.h"

namespace netlib {
namespace {
thread_local RequestState* tl_callback_state = nullptr;
}

CallbackScope::CallbackScope(RequestState& state)
    : state_(state), lock_(state.callback_mutex), previous_(tl_callback_state) {
  // Read after lock_ is taken, so a cancel made under callback_mutex cannot fall between check and
  // callback.
  active_ = !state.cancelled.load(std::memory_order_acquire);
  if (active_) tl_callback_state = &state_;
}

CallbackScope::~CallbackScope() { tl_callback_state = previous_; }

RequestState* CallbackScope::Current() { return tl_callback_state; }

}  // namespace netlib
