#pragma once
// Headless pointer input: a queue of mouse actions played one per frame (after an optional
// wait in frames) into `engine::Input`, before the frame's input update reads them. `Tap` is a
// press and a release on two frames; `Both` presses and releases within one frame. Scripts of
// test builds reach it as Engine.TestPointer. Main thread only.
#include <glm/vec2.hpp>

#include <cstddef>
#include <deque>

namespace engine {

class ScriptedInput {
 public:
  ScriptedInput();
  ~ScriptedInput();
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;

  void Down(glm::vec2 position);
  void Move(glm::vec2 position);
  void Up(glm::vec2 position);
  void Tap(glm::vec2 position);
  void Both(glm::vec2 position);
  void Scroll(glm::vec2 delta);
  // The next action waits this many frames more.
  void Wait(int frames);
  // Actions not played yet.
  std::size_t pending() const { return actions_.size(); }
  void Clear() { actions_.clear(); }

  // The instance scripts drive (created on first use).
  static ScriptedInput& Shared();

 private:
  enum class Kind { kDown, kMove, kUp, kBoth, kScroll, kWait };
  struct Action {
    Kind kind;
    glm::vec2 value;
    int frames;
  };
  void Play();
  std::deque<Action> actions_;
  std::size_t feeder_ = 0;
};

}  // namespace engine
