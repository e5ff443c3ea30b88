/*
 * Maps a normalised time to eased progress, and an ease to its name. The ends are settled before
 * the switch, so each formula only has to hold strictly between 0 and 1. Out forms mirror the in
 * forms, and in-out forms join two half-size copies at 0.5. The name table follows the order of
 * the enum.
 */
#include "engine/motion/ease.h"

#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The in-elastic curve; amplitudes below 1 are raised to 1 (the curve must still reach 1).
float InElastic(float t, float amplitude, float period) {
  // asin below needs an argument of at most 1 and would give NaN for a smaller amplitude.
  if (amplitude < 1.0f) amplitude = 1.0f;
  // The phase shift that makes the curve end at 1: at u = 0 the sine is -1/amplitude, which the
  // leading minus and the amplitude turn into 1. With amplitude 1 it is a quarter of the period.
  const float s = period / (2.0f * kPi) * std::asin(1.0f / amplitude);
  const float u = t - 1.0f;
  return -(amplitude * std::exp2(10.0f * u) * std::sin((u - s) * 2.0f * kPi / period));
}

}  // namespace

float EaseValue(Ease ease, float t, float overshoot, float amplitude, float period) {
  // Several formulas only come near the ends; InExpo would start at 2^-10, about 0.001, instead of
  // 0.
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Unset:
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine: return std::sin(t * kPi / 2.0f);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { const float u = 1.0f - t; return 1.0f - u * u * u; }
    // The factor 4 scales each half to meet at 0.5, since 4 * 0.5^3 = 0.5; the quartic and quintic
    // forms use 8 and 16 for the same reason.
    case Ease::InOutCubic: { const float u = 1.0f - t; return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u; }
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: { const float u = 1.0f - t; return 1.0f - u * u * u * u; }
    case Ease::InOutQuart: { const float u = 1.0f - t; return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - 8.0f * u * u * u * u; }
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: { const float u = 1.0f - t; return 1.0f - u * u * u * u * u; }
    case Ease::InOutQuint: { const float u = 1.0f - t; return t < 0.5f ? 16.0f * t * t * t * t * t : 1.0f - 16.0f * u * u * u * u * u; }
    case Ease::InExpo: return std::exp2(10.0f * (t - 1.0f));
    case Ease::OutExpo: return 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo: return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * std::exp2(10.0f - 20.0f * t);
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: { const float u = t - 1.0f; return std::sqrt(1.0f - u * u); }
    case Ease::InOutCirc: {
      if (t < 0.5f) return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t));
      const float u = 2.0f * t - 2.0f;
      return 0.5f * (std::sqrt(1.0f - u * u) + 1.0f);
    }
    case Ease::InElastic: return InElastic(t, amplitude, period > 0 ? period : 0.3f);
    // The in curve turned about the centre: 1 - f(1 - t).
    case Ease::OutElastic: return 1.0f - InElastic(1.0f - t, amplitude, period > 0 ? period : 0.3f);
    case Ease::InOutElastic: {
      const float p = period > 0 ? period : 0.45f;
      return t < 0.5f ? 0.5f * InElastic(2.0f * t, amplitude, p) : 1.0f - 0.5f * InElastic(2.0f - 2.0f * t, amplitude, p);
    }
    // Negative until t passes overshoot / (overshoot + 1), about 0.63 by default; at t = 0.5 it is
    // about -0.088.
    case Ease::InBack: return t * t * ((overshoot + 1.0f) * t - overshoot);
    case Ease::OutBack: { const float u = t - 1.0f; return u * u * ((overshoot + 1.0f) * u + overshoot) + 1.0f; }
    case Ease::InOutBack: {
      // Both halves use the same scaled overshoot, and they meet at 0.5 whatever its value.
      const float s = overshoot * 1.525f;
      if (t < 0.5f) { const float u = 2.0f * t; return 0.5f * u * u * ((s + 1.0f) * u - s); }
      const float u = 2.0f * t - 2.0f;
      return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
    }
    case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? 0.5f * (1.0f - OutBounce(1.0f - 2.0f * t)) : 0.5f * OutBounce(2.0f * t - 1.0f) + 0.5f;
  }
  // Reached only for values outside the enum, which behave as linear.
  return t;
}

std::string_view EaseName(Ease ease) {
  // Must stay in enum order. A new ease needs its name at the same position, or the names after it
  // shift.
  static constexpr std::string_view kNames[kEaseCount] = {
      "Unset", "Linear",
      "InSine", "OutSine", "InOutSine", "InQuad", "OutQuad", "InOutQuad",
      "InCubic", "OutCubic", "InOutCubic", "InQuart", "OutQuart", "InOutQuart",
      "InQuint", "OutQuint", "InOutQuint", "InExpo", "OutExpo", "InOutExpo",
      "InCirc", "OutCirc", "InOutCirc", "InElastic", "OutElastic", "InOutElastic",
      "InBack", "OutBack", "InOutBack", "InBounce", "OutBounce", "InOutBounce"};
  const int i = static_cast<int>(ease);
  return i >= 0 && i < kEaseCount ? kNames[i] : std::string_view{};
}

}  // namespace engine
