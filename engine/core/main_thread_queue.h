#pragma once
// Hands work from any thread to the main thread; the frame loop drains it every frame.
#include <functional>

namespace engine {

class MainThreadQueue {
 public:
  // Any thread. The work runs on the main thread during the next frame's drain.
  static void Post(std::function<void()> work);
  // Main thread: runs everything queued so far (work posted while draining waits for the next drain).
  // Returns the number of items run.
  static std::size_t Drain();
  // Main thread: drops what is queued without running it. The frame loop does this when it ends,
  // so work meant for it never runs in a later player's frame.
  static void DiscardPending();
};

}  // namespace engine
