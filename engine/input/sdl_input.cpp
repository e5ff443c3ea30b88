/*
 * Translates SDL window events into Input's feed calls, turning SDL's top-left origin into a
 * bottom-left one. PumpEvents drains the queue through Handle, or a host with its own loop calls
 * Handle directly. The stored window size drives both the y flip and the scaling of touches, so it
 * must follow the window.
 */
#include "engine/input/sdl_input.h"

#include <SDL2/SDL.h>

#include "engine/input/input.h"

namespace engine {
namespace {
// SDL numbers the middle button before the right one; here right is 1 and middle is 2. Other
// buttons give -1.
int ButtonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}
// SDL gives finger ids as 64-bit values; the input keeps ints.
int FingerId(SDL_FingerID id) { return static_cast<int>(id & 0x7fffffff); }
}  // namespace

SdlInput::SdlInput(int width, int height) : width_(width), height_(height) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  Input::SetMousePresent(true);
  Input::SetTouchSupported(true);
}

bool SdlInput::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Reported as handled although nothing is fed, so the caller doesn't treat it as a foreign
      // event.
      if (event.button.which == SDL_TOUCH_MOUSEID) return true;
      const int button = ButtonIndex(event.button.button);
      Input::FeedMouseMotion({static_cast<float>(event.button.x), ScreenY(static_cast<float>(event.button.y))});
      // An unmapped button still updates the position above but presses nothing.
      if (button >= 0) Input::FeedMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
      Input::FeedMouseMotion({static_cast<float>(event.motion.x), ScreenY(static_cast<float>(event.motion.y))});
      return true;
    case SDL_MOUSEWHEEL:
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
      Input::FeedScroll({event.wheel.preciseX, event.wheel.preciseY});
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window. With a height of 600, a y of 0.25
      // becomes 150 from the top, which is 450 from the bottom.
      const glm::vec2 p{event.tfinger.x * static_cast<float>(width_), ScreenY(event.tfinger.y * static_cast<float>(height_))};
      const int id = FingerId(event.tfinger.fingerId);
      if (event.type == SDL_FINGERDOWN) Input::FeedTouchDown(id, p);
      else if (event.type == SDL_FINGERMOTION) Input::FeedTouchMove(id, p);
      else Input::FeedTouchUp(id, p);
      return true;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (onFocus) onFocus(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (onFocus) onFocus(false);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The size is stored before the callback, so later events and the callback itself see
          // the new one.
          width_ = event.window.data1;
          height_ = event.window.data2;
          if (onResize) onResize(width_, height_);
          break;
        default: break;
      }
      return false;
    default: return false;
  }
}

bool SdlInput::PumpEvents() {
  SDL_Event event;
  bool running = true;
  while (SDL_PollEvent(&event)) {
    // The loop goes on after a quit event, so events queued behind it are still handled.
    if (event.type == SDL_QUIT) running = false;
    Handle(event);
  }
  return running;
}

}  // namespace engine
