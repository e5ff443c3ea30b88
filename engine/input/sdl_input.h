#pragma once
// Feeds the window's SDL events into `engine::Input`. The window belongs to the renderer; its
// event loop hands every event to `Handle`. Touches reach the input as touches only: the
// constructor turns off SDL's synthetic mouse events for touches (SDL_HINT_TOUCH_MOUSE_EVENTS
// "0") and `Handle` drops any mouse event that SDL still marks as coming from a touch, so one
// finger is one pointer. Screen y runs up from the bottom edge. Main thread only.
#include <SDL2/SDL_events.h>

#include <functional>

namespace engine {

class SdlInput {
 public:
  SdlInput(int width, int height);

  // Focus and size changes of the window (the host wires them to Player::SetFocus and Screen).
  std::function<void(bool focused)> onFocus;
  std::function<void(int width, int height)> onResize;

  // Applies one event; false for events that are not input (quit, other window events).
  bool Handle(const SDL_Event& event);
  // Polls and handles every queued event; false once SDL_QUIT was seen.
  bool PumpEvents();

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  float ScreenY(float sdlY) const { return static_cast<float>(height_) - sdlY; }
  int width_;
  int height_;
};

}  // namespace engine
