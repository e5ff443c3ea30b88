#pragma once
// Easing functions: the share of a tween's change reached at a normalised time t in [0, 1].
#include <cstdint>
#include <string_view>

namespace engine {

enum class Ease : std::int32_t {
  Unset = 0,  // the tween takes the default ease
  Linear = 1,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};
constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// Every ease gives exactly 0 at t = 0 and 1 at t = 1; back and elastic leave [0, 1] between.
// overshoot is the back eases' overshoot; amplitude and period shape the elastic eases
// (period 0 takes 0.3, or 0.45 for in-out).
float EaseValue(Ease ease, float t, float overshoot = 1.70158f, float amplitude = 1.0f, float period = 0.0f);

// The ease's name as scripts see it ("OutQuad"); empty for values out of range.
std::string_view EaseName(Ease ease);

}  // namespace engine
