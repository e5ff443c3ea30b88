/*
 * Checks the easing functions, which turn a fraction of time into a fraction of progress. Every
 * ease must give exactly 0 and 1 at its ends, and only the midpoint may differ by rounding. The
 * functions depend on their arguments alone, so no fixture is needed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/motion/ease.h"

using engine::Ease;

namespace {

TEST(EaseTest, EveryEaseStartsAtZeroEndsAtOneAndPassesItsMidpoint) {
  struct Case {
    Ease ease;
    float half;
  };
  // Midpoints from the closed forms (back: overshoot 1.70158; elastic: period 0.3, amplitude 1).
  const Case cases[] = {
      {Ease::Linear, 0.5f},
      {Ease::InSine, 1.0f - std::sqrt(0.5f)}, {Ease::OutSine, std::sqrt(0.5f)}, {Ease::InOutSine, 0.5f},
      {Ease::InQuad, 0.25f}, {Ease::OutQuad, 0.75f}, {Ease::InOutQuad, 0.5f},
      {Ease::InCubic, 0.125f}, {Ease::OutCubic, 0.875f}, {Ease::InOutCubic, 0.5f},
      {Ease::InQuart, 0.0625f}, {Ease::OutQuart, 0.9375f}, {Ease::InOutQuart, 0.5f},
      {Ease::InQuint, 0.03125f}, {Ease::OutQuint, 0.96875f}, {Ease::InOutQuint, 0.5f},
      {Ease::InExpo, 0.03125f}, {Ease::OutExpo, 0.96875f}, {Ease::InOutExpo, 0.5f},
      {Ease::InCirc, 1.0f - std::sqrt(0.75f)}, {Ease::OutCirc, std::sqrt(0.75f)}, {Ease::InOutCirc, 0.5f},
      {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f}, {Ease::InOutElastic, 0.5f},
      {Ease::InBack, -0.0876975f}, {Ease::OutBack, 1.0876975f}, {Ease::InOutBack, 0.5f},
      {Ease::InBounce, 0.234375f}, {Ease::OutBounce, 0.765625f}, {Ease::InOutBounce, 0.5f},
  };
  // Fails when an ease is added to the enum without a row in the table, so none goes untested.
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(engine::kEaseCount - 1));  // all but Unset
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::EaseName(c.ease));
    EXPECT_EQ(engine::EaseValue(c.ease, 0.0f), 0.0f);
    EXPECT_EQ(engine::EaseValue(c.ease, 1.0f), 1.0f);
    EXPECT_NEAR(engine::EaseValue(c.ease, 0.5f), c.half, 2e-6f);
  }
}

TEST(EaseTest, OutOfRangeTimesClampAndShapeParametersApply) {
  // The time is clamped, not the result: OutBack may rise above 1 inside the range, but before the
  // start it stays at 0.
  EXPECT_EQ(engine::EaseValue(Ease::OutBack, -0.5f), 0.0f);
  EXPECT_EQ(engine::EaseValue(Ease::InQuad, 1.5f), 1.0f);
  // The back curve is t * t * ((s + 1) * t - s). With s = 0 that is 0.5 cubed, or 0.125, and with
  // the default overshoot it is the -0.0876975 of the table.
  EXPECT_NEAR(engine::EaseValue(Ease::InBack, 0.5f, 0.0f), 0.125f, 1e-7f);  // no overshoot: cubic
  EXPECT_EQ(engine::EaseName(Ease::OutQuad), "OutQuad");
}

}  // namespace
