#pragma once
// The overlay of the ended timing stamps: a black box at the screen's right with a scroll view
// listing "SinceStart" and each stamp's label and span in milliseconds, drawn through the
// immediate-mode interface (engine::Gui). Kept across scene loads. Main thread only.
#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"

class TimeStamp;

class TimeStampWindow : public engine::Behaviour {
 public:
  float scrollPos = 0.0f;

  std::string_view TypeName() const override { return "TimeStampWindow"; }
  // Records the overlay's commands (run by engine::Gui::Render while enabled).
  void OnGUI();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  template <typename... Args>
  std::string_view Format(fmt::format_string<Args...> format, Args&&... args);
  std::size_t drawer_ = 0;
  std::vector<std::shared_ptr<TimeStamp>> stamps_;
  fmt::memory_buffer row_;
};

namespace vorlan {
void RegisterTimeStampWindowComponents();
}
