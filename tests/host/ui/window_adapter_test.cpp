// Expected figures are worked out from the adapter's formulas by hand in the comments; the
// 4:3 screen (1024 x 768) gives a design width of 1280 and the 16:9 record width is 1706.6666.
#include <gtest/gtest.h>

#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "host/ui/window_adapter.h"
#include "tests/fixtures/engine_fixture.h"

namespace {

constexpr float kTol = 1e-3f;

class WindowAdapterTest : public vorlan::testing::EngineTest {
 protected:
  WindowAdapterTest() { engine::Screen::SetResolution(1024, 768); }
  ~WindowAdapterTest() override { engine::Screen::SetResolution(1280, 720); }

  engine::RectTransform* Rect(const char* name, float width, float anchorX = 0.5f) {
    auto* object = engine::SceneObject::Create(name);
    auto* rect = object->AddComponent<engine::RectTransform>();
    rect->anchorMin = rect->anchorMax = {anchorX, 0.5f};
    rect->sizeDelta = {width, 600.0f};
    return rect;
  }
  // A window whose content panel is contentWidth wide; avatars are added by the test.
  WindowAdapter* Window(float contentWidth) {
    root = Rect("Root", 1706.0f);
    content = Rect("Content", contentWidth);
    auto* adapter = root->sceneObject().AddComponent<WindowAdapter>();
    adapter->m_scaleRootTrans = root;
    adapter->m_contentTrans = content;
    return adapter;
  }
  engine::RectTransform* Avatar(WindowAdapter* w, bool left, float width, float anchoredX, float scaleX = 1.0f) {
    auto* a = Rect(left ? "Left" : "Right", width, left ? 0.0f : 1.0f);
    a->anchoredPosition.x = anchoredX;
    a->transform().SetLocalScale({scaleX, std::abs(scaleX), std::abs(scaleX)});
    (left ? w->m_leftAvatarTrans : w->m_rightAvatarTrans) = a;
    return a;
  }
  static float ScaleX(const engine::RectTransform* r) { return r->transform().localScale().x; }

  engine::RectTransform* root = nullptr;
  engine::RectTransform* content = nullptr;
};

TEST_F(WindowAdapterTest, WideScreensAreLeftAlone) {
  for (auto [w, h] : {std::pair{1600, 1000}, std::pair{1920, 1080}, std::pair{2400, 1080}}) {
    engine::Screen::SetResolution(w, h);
    WindowAdapter* adapter = Window(1000.0f);
    adapter->Adapt();
    EXPECT_EQ(ScaleX(root), 1.0f) << w << "x" << h;
  }
}

TEST_F(WindowAdapterTest, WithoutAvatarsTheScaleBlendsTowardsTheMinimum) {
  // 0.6 + (1.3333 - 1) / 0.777 * (1 - 0.6) = 0.7716
  WindowAdapter* adapter = Window(1000.0f);
  adapter->Adapt();
  EXPECT_NEAR(ScaleX(root), 0.7716f, 1e-4f);
  adapter->Adapt();
  EXPECT_NEAR(ScaleX(root), 0.7716f, 1e-4f);
  engine::Screen::SetResolution(800, 800);  // square: the minimum
  adapter->Adapt();
  EXPECT_NEAR(ScaleX(root), 0.6f, 1e-6f);
}

TEST_F(WindowAdapterTest, OversizedAvatarKeepsTheMinimumWithTwentyPercentBeyondTheEdge) {
  // Content 1000, avatar 800 wide at the left edge, pivot 0.5. No step fits: the outer part
  // 0.5 w never gets under 0.2 w. At the minimum 0.6 (w = 480) the excess is 240 - 96 = 144, so
  // the pivot moves to 0.5 - 144 / 480 = 0.2 and 0.2 * 480 = 96 (20 %) stays beyond the edge.
  // The root takes min(cur, 0.6) = 0.6; the mask is 480 - (-300 - (-640 - 96)) = 44, above the
  // recorded 46.667 / 800 of w, so neither content nor avatar grows back.
  for (float sign : {1.0f, -1.0f}) {
    SCOPED_TRACE(sign);
    WindowAdapter* adapter = Window(1000.0f);
    engine::RectTransform* left = Avatar(adapter, true, 800.0f, 0.0f, sign);
    adapter->Adapt();
    EXPECT_NEAR(ScaleX(root), 0.6f, kTol);
    EXPECT_NEAR(ScaleX(left), 0.6f * sign, kTol);  // mirroring kept
    EXPECT_NEAR(left->pivot.x, sign > 0 ? 0.2f : 0.8f, kTol);
    const float pivotFactor = sign > 0 ? left->pivot.x : 1.0f - left->pivot.x;
    EXPECT_NEAR(pivotFactor * 480.0f, 0.2f * 480.0f, 0.01f);
  }
}

TEST_F(WindowAdapterTest, RightAvatarMirrorsTheLeftCase) {
  // The same figures on the right edge: the pivot moves outwards to 0.5 + 0.3 = 0.8, leaving
  // (1 - 0.8) * 480 = 96 beyond the right edge.
  WindowAdapter* adapter = Window(1000.0f);
  engine::RectTransform* right = Avatar(adapter, false, 800.0f, 0.0f);
  engine::RectTransform* left = Avatar(adapter, true, 800.0f, 0.0f);
  adapter->Adapt();
  EXPECT_NEAR(ScaleX(root), 0.6f, kTol);
  EXPECT_NEAR(ScaleX(right), 0.6f, kTol);
  EXPECT_NEAR(right->pivot.x, 0.8f, kTol);
  EXPECT_NEAR(left->pivot.x, 0.2f, kTol);
}

TEST_F(WindowAdapterTest, TheMinimumStepIsTriedAndBothGrowBack) {
  // Content 400, avatar 1000 wide at x 185. The outer part 0.5 w - 185 fits 0.2 w only for
  // w <= 616.7, so only the last step s = 0.6 (w = 600) fits (0.65 gives 140 > 130); float
  // steps would end at 0.5999999 and miss it. There cur = 0.6 and the mask is
  // 600 - (-120 - (-640 + 185 - 300)) = -35.
  // Recorded at 16:9: mask 1000 - (-200 - (-853.33 + 185 - 500)) = 31.667, rate 0.031667,
  // content rate 31.667 / 400 = 0.079167.
  // Content: m = 35 + 600 * 0.031667 = 54, a = (54 + 200 * 0.6) / 200 - 0.03 = 0.84.
  // Avatar at root 0.84: the mask is 0.5 w - 287 against 400 * 0.84 * 0.079167 = 26.6:
  // 13 at 0.6, 38 at 0.65, so it stops at 0.65.
  WindowAdapter* adapter = Window(400.0f);
  engine::RectTransform* left = Avatar(adapter, true, 1000.0f, 185.0f);
  adapter->Adapt();
  EXPECT_NEAR(ScaleX(root), 0.84f, kTol);
  EXPECT_NEAR(ScaleX(left), 0.65f, kTol);
  EXPECT_NEAR(left->pivot.x, 0.5f, kTol);
  // Adapted again: the recorded state is restored first, so nothing drifts.
  const float rootScale = ScaleX(root);
  const float avatarScale = ScaleX(left);
  adapter->Adapt();
  EXPECT_EQ(ScaleX(root), rootScale);
  EXPECT_EQ(ScaleX(left), avatarScale);
}

TEST_F(WindowAdapterTest, AvatarsNeverGrowAboveTheirNormalScale) {
  // Content 400, avatar 200 at x 60: it fits at once (outer 100 - 60 = 40 <= 40, mask -280).
  // The recorded content rate is 0 (the mask was -493.3), and 0 <= -280 never holds, so the
  // avatar grows until it reaches its normal scale and stops there (not at 1.05).
  WindowAdapter* adapter = Window(400.0f);
  engine::RectTransform* left = Avatar(adapter, true, 200.0f, 60.0f);
  adapter->Adapt();
  EXPECT_NEAR(ScaleX(root), 1.0f, kTol);
  EXPECT_EQ(ScaleX(left), 1.0f);
}

TEST_F(WindowAdapterTest, AdaptReadsTheScreenEachCall) {
  engine::Screen::SetResolution(1920, 1080);
  WindowAdapter* adapter = Window(1000.0f);
  engine::RectTransform* left = Avatar(adapter, true, 800.0f, 0.0f);
  Frame();  // Start adapts once: nothing at 16:9
  EXPECT_EQ(ScaleX(root), 1.0f);
  engine::Screen::SetResolution(1024, 768);
  adapter->Adapt();
  EXPECT_NEAR(ScaleX(root), 0.6f, kTol);
  EXPECT_NEAR(ScaleX(left), 0.6f, kTol);
  EXPECT_NEAR(adapter->width(), 1280.0f, 0.01f);
}

}  // namespace
