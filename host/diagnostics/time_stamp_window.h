#pragma once
// The overlay of the ended timing stamps: a black box at the screen's right with a scroll view
// listing "SinceStart" and each stamp's label and span in milliseconds, drawn through the
// immediate-mode interface (engine::Gui). Kept across scene loads. Main thread only.
#include <cstddef>

#include "engine/core/scene_object.h"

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
  std::size_t drawer_ = 0;
};

namespace vorlan {
void RegisterTimeStampWindowComponents();
}
