#pragma once
// Pointer and keyboard-free input state: mouse buttons, position, scroll, touches and the
// cursor lock, as game code and input modules read it.
//
// Backends (the SDL window feed, ScriptedInput, tests) feed raw events at any time between
// frames; once per frame `Input::Update` (run by the event system's early-frame hook before its
// modules, or by a hook of the host's own) turns them into the frame's state. A button that went
// down and up between two frames shows both edges in that frame and is not held afterwards.
// Main thread only.
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

enum class TouchPhase : std::int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
enum class TouchType : std::int32_t { Direct = 0, Indirect = 1, Stylus = 2 };
enum class CursorLockMode : std::int32_t { None = 0, Locked = 1, Confined = 2 };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};
  glm::vec2 deltaPosition{0.0f};
  TouchPhase phase = TouchPhase::Began;
  TouchType type = TouchType::Direct;
  int tapCount = 1;
};

class Input {
 public:
  static constexpr int kMouseButtons = 3;

  // The frame's state.
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static bool GetMouseButton(int button);
  static glm::vec2 mousePosition();
  static glm::vec2 mouseScrollDelta();
  static bool mousePresent();
  static bool touchSupported();
  static int touchCount();
  // The touch at an index below touchCount(); a default touch otherwise.
  static Touch GetTouch(int index);
  static CursorLockMode lockState();
  static void SetLockState(CursorLockMode mode);

  // Raw events from a backend, applied at the next Update.
  static void FeedMouseButton(int button, bool down);
  static void FeedMouseMotion(glm::vec2 position);
  static void FeedScroll(glm::vec2 delta);
  static void FeedTouchDown(int fingerId, glm::vec2 position);
  static void FeedTouchMove(int fingerId, glm::vec2 position);
  static void FeedTouchUp(int fingerId, glm::vec2 position, bool canceled = false);
  static void SetMousePresent(bool present);
  static void SetTouchSupported(bool supported);

  // Turns the events fed since the last frame into this frame's state. Inside a frame it runs
  // once per frame however often it is called.
  static void Update();
  // Called before each Update (ScriptedInput plays its due actions from here).
  static std::size_t AddFeeder(std::function<void()> feeder);
  static void RemoveFeeder(std::size_t id);
  // Forgets every state and pending event (tests, a new player).
  static void Reset();
};

// Where an input module reads input from. The default answers from `Input`; a component that
// derives from it and is set as a module's override answers instead.
class InputSource : public Behaviour {
 public:
  std::string_view TypeName() const override { return "InputSource"; }
  virtual bool mousePresent() { return Input::mousePresent(); }
  virtual bool GetMouseButtonDown(int button) { return Input::GetMouseButtonDown(button); }
  virtual bool GetMouseButtonUp(int button) { return Input::GetMouseButtonUp(button); }
  virtual bool GetMouseButton(int button) { return Input::GetMouseButton(button); }
  virtual glm::vec2 mousePosition() { return Input::mousePosition(); }
  virtual glm::vec2 mouseScrollDelta() { return Input::mouseScrollDelta(); }
  virtual bool touchSupported() { return Input::touchSupported(); }
  virtual int touchCount() { return Input::touchCount(); }
  virtual Touch GetTouch(int index) { return Input::GetTouch(index); }
  virtual float GetAxisRaw(std::string_view /*axis*/) { return 0.0f; }
  virtual bool GetButtonDown(std::string_view /*button*/) { return false; }
};

}  // namespace engine
