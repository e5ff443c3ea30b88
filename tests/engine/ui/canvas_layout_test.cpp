// The canvas update against real objects on a manual clock and the real UI font.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/application.h"
#include "engine/core/file_util.h"
#include "engine/ui/builtin_assets.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

// The tests read layout in two ways: after Frame(), which runs the canvas update, or straight from
// getters that must already answer for the latest field values. Where a test calls no Frame(),
// that is part of what it checks.
class CanvasTest : public vorlan::testing::EngineTest {
 protected:
  // The resolution is static state that outlives the fixture, so it is put back here for whatever
  // test runs next in the process.
  ~CanvasTest() override { Screen::SetResolution(1280, 720); }

  // A canvas scaled from 1280 x 720 (matching the height) on the given screen.
  RectTransform* MakeCanvas(int width, int height) {
    // With the match set to 1 the scale comes from the height alone: a 1440 pixel high screen over
    // the 720 reference gives 2, whatever the width.
    Screen::SetResolution(width, height);
    SceneObject* root = SceneObject::Create("Canvas");
    auto* rect = root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>();
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1280.0f, 720.0f};
    scaler->matchWidthOrHeight = 1.0f;
    return rect;
  }

  // Adds a child under parent with a default RectTransform. Siblings keep the order of the calls,
  // and the layout groups below place them in that order.
  static RectTransform* Child(RectTransform* parent, const char* name) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&parent->transform(), false);
    return o->AddComponent<RectTransform>();
  }
};

TEST_F(CanvasTest, NestedAnchorsUnderAScalerPlaceTransformsInScreenPixels) {
  RectTransform* canvas = MakeCanvas(2560, 1440);  // scale 2
  RectTransform* panel = Child(canvas, "Panel");     // 200 x 100 in the top-right corner, 10 in
  // Equal anchors make sizeDelta the size itself. The anchor point is the canvas corner (1280,
  // 720), so the offset of -10 puts the pivot at (1270, 710).
  panel->anchorMin = panel->anchorMax = {1.0f, 1.0f};
  panel->pivot = {1.0f, 1.0f};
  panel->sizeDelta = {200.0f, 100.0f};
  panel->anchoredPosition = {-10.0f, -10.0f};
  RectTransform* inner = Child(panel, "Inner");  // the middle half of the panel's width, 20 high
  // The anchors are apart in x, so the width is their span plus sizeDelta: 0.5 * 200 + 0 = 100. In
  // y they coincide, so sizeDelta gives the 20 directly.
  inner->anchorMin = {0.25f, 0.0f};
  inner->anchorMax = {0.75f, 0.0f};
  inner->pivot = {0.0f, 0.0f};
  inner->sizeDelta = {0.0f, 20.0f};
  inner->anchoredPosition = {0.0f, 5.0f};

  // After the update rect() is measured from the parent's lower left corner in canvas units, so x
  // is 0.25 * 200 = 50. Transform positions and worldRect() are in screen pixels, hence the factor
  // 2 below.
  Frame();
  // Panel: x 1070..1270, y 610..710 in canvas units; Inner from (1120, 615), 100 x 20.
  EXPECT_EQ(inner->rect(), (UiRect{{50.0f, 5.0f}, {100.0f, 20.0f}}));
  // A transform sits at its pivot, which for the panel is the top right corner and not the centre.
  const glm::vec3 panelPivot = panel->transform().position();
  EXPECT_NEAR(panelPivot.x, 2 * 1270.0f, 1e-3f);
  EXPECT_NEAR(panelPivot.y, 2 * 710.0f, 1e-3f);
  const UiRect world = inner->worldRect();
  EXPECT_NEAR(world.min.x, 2 * 1120.0f, 1e-3f);
  EXPECT_NEAR(world.min.y, 2 * 615.0f, 1e-3f);
  EXPECT_NEAR(world.size.x, 200.0f, 1e-3f);
  EXPECT_NEAR(world.size.y, 40.0f, 1e-3f);

  // A wider screen at the same height keeps the scale; the corner follows the edge.
  Screen::SetResolution(3200, 1440);
  // The canvas is now 3200 / 2 = 1600 units wide. The panel ends at 1590 and Inner starts 1270 -
  // 1120 = 150 units left of that, at 1440 units or 2880 pixels.
  Frame();
  EXPECT_NEAR(inner->worldRect().min.x, 2 * (1600.0f - 10.0f - 150.0f), 1e-3f);
}

// The native size is the sprite's rectangle times the canvas's reference pixels per unit over the
// sprite's own: 64 * 100 / 200 = 32 wide in the second case.
TEST_F(CanvasTest, SetNativeSizeUsesTheSpritesPixelsPerUnit) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* rect = Child(canvas, "Icon");
  rect->anchorMin = {0.0f, 0.0f};
  rect->anchorMax = {1.0f, 1.0f};  // stretched: SetNativeSize collapses the anchors
  auto* image = rect->sceneObject().AddComponent<Image>();
  image->SetNativeSize();  // no sprite: nothing changes
  EXPECT_EQ(rect->anchorMax, glm::vec2(1.0f));

  struct Case {
    float spritePpu, canvasPpu;
    glm::vec2 expected;
  };
  for (const Case& c : {Case{100, 100, {64, 32}}, Case{200, 100, {32, 16}}, Case{50, 100, {128, 64}},
                        Case{100, 50, {32, 16}}}) {
    // The texture is twice the size of the sprite's rectangle on both axes, so a size taken from
    // the texture by mistake would fail here.
    auto sprite = Sprite::Create(Texture2D::Create(128, 64), Rect{0, 0, 64, 32}, {0.5f, 0.5f});
    sprite->SetPixelsPerUnit(c.spritePpu);
    // The scaler's value changes between cases without a Frame(), so SetNativeSize and the
    // preferred sizes have to read the current one.
    canvas->sceneObject().GetComponent<CanvasScaler>()->referencePixelsPerUnit = c.canvasPpu;
    image->SetSprite(sprite);
    image->SetNativeSize();
    // Once the anchors coincide, the size no longer depends on the parent and rect() equals the
    // native size.
    EXPECT_EQ(rect->anchorMax, rect->anchorMin);
    EXPECT_EQ(rect->rect().size, c.expected) << c.spritePpu << " " << c.canvasPpu;
    EXPECT_EQ(glm::vec2(image->preferredWidth(), image->preferredHeight()), c.expected);
  }
}

// drawingRect() is relative to the pivot, unlike rect(): with the pivot in the centre a 200 x 100
// rectangle starts at (-100, -50).
TEST_F(CanvasTest, ImageKindsShapeWhatIsDrawn) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* rect = Child(canvas, "Icon");
  rect->sizeDelta = {200.0f, 100.0f};
  auto* image = rect->sceneObject().AddComponent<Image>();
  auto sprite = Sprite::Create(Texture2D::Create(64, 64), Rect{0, 0, 64, 64}, {0.5f, 0.5f});
  sprite->SetBorder({10, 20, 30, 40});
  image->SetSprite(sprite);

  EXPECT_EQ(image->drawingRect(), (UiRect{{-100.0f, -50.0f}, {200.0f, 100.0f}}));
  image->preserveAspect = true;  // square sprite: 100 x 100, centred
  EXPECT_EQ(image->drawingRect(), (UiRect{{-50.0f, -50.0f}, {100.0f, 100.0f}}));

  // preserveAspect is still on, yet the filled results below are cut from the whole 200 x 100
  // rectangle and not from the centred square: 0.25 * 200 = 50 wide.
  image->type = Image::Type::Filled;
  image->fillMethod = Image::FillMethod::Horizontal;
  image->SetFillAmount(1.5f);  // clamped
  EXPECT_EQ(image->fillAmount(), 1.0f);
  image->SetFillAmount(0.25f);
  EXPECT_EQ(image->drawingRect(), (UiRect{{-100.0f, -50.0f}, {50.0f, 100.0f}}));
  // The same 50 units are now taken from the other end, so the strip starts at 100 - 50 = 50.
  image->fillOrigin = 1;  // from the right
  EXPECT_EQ(image->drawingRect(), (UiRect{{50.0f, -50.0f}, {50.0f, 100.0f}}));

  image->type = Image::Type::Sliced;
  EXPECT_EQ(image->slicedBorder(), glm::vec4(10, 20, 30, 40));
  // The first and third border values are the horizontal ones: 10 + 30 = 40 is scaled by 20 / 40
  // to 5 and 15. The vertical pair, 20 + 40 = 60, still fits into 100 and stays as it is.
  rect->sizeDelta = {20.0f, 100.0f};  // 40 of side borders shrink to 20, evenly
  EXPECT_EQ(image->slicedBorder(), glm::vec4(5, 20, 15, 40));
  // The preferred width is the full 10 + 30, not the shrunken borders; otherwise a squeezed image
  // would go on asking for the small size it was given.
  EXPECT_EQ(image->preferredWidth(), 40.0f);  // a sliced image prefers its borders
}

TEST_F(CanvasTest, VerticalGroupWithFitterAroundTextsFollowsTheirWrappedHeights) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* column = Child(canvas, "Column");
  // With anchors and pivot at the top left, a height set by the fitter grows the column downwards
  // while its top edge stays put.
  column->anchorMin = column->anchorMax = column->pivot = {0.0f, 1.0f};
  column->sizeDelta = {300.0f, 0.0f};
  auto* group = column->sceneObject().AddComponent<VerticalLayoutGroup>();
  // The order is left, right, top, bottom, as the checks show: 300 - 10 - 10 leaves 280 for the
  // labels, and the first label starts 5 below the top.
  group->padding = {10, 10, 5, 7};
  group->spacing = 4;
  group->childForceExpandHeight = false;
  // The group reports a preferred height and the fitter writes it to the same rectangle, replacing
  // the 0 set above.
  column->sceneObject().AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  Text* texts[3];
  const char* words[] = {"one line", "a longer text that has to wrap over several lines at this width", "end"};
  for (int i = 0; i < 3; ++i) {
    texts[i] = Child(column, "Label")->sceneObject().AddComponent<Text>();
    texts[i]->text = words[i];
  }
  RectTransform* hidden = Child(column, "Hidden");  // inactive children take no room
  hidden->sceneObject().SetActive(false);

  Frame();
  float heights[3];
  // Top and bottom padding plus two gaps of 4, which is 20 before any text. Three active children
  // have two gaps; the hidden one must not add a third.
  float expected = 5 + 7 + 2 * 4;
  for (int i = 0; i < 3; ++i) {
    RectTransform* r = texts[i]->sceneObject().GetComponent<RectTransform>();
    EXPECT_FLOAT_EQ(r->rect().size.x, 280.0f);  // the group's width inside its padding
    // Read after the frame because a wrapped height depends on the width: the group has to set the
    // 280 before the heights can be right.
    heights[i] = texts[i]->preferredHeight();
    EXPECT_FLOAT_EQ(r->rect().size.y, heights[i]);
    expected += heights[i];
  }
  // The first label fits on one line at the default font size of 24, so its height is exactly one
  // line height.
  EXPECT_FLOAT_EQ(heights[0], Text::LineHeight(24));
  EXPECT_GE(texts[1]->shownLayout().lines().size(), 3u);
  EXPECT_FLOAT_EQ(column->rect().size.y, expected);
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*column), expected);
  // Stacked from the top: the third label's top sits under the first two and the spacing.
  const UiRect third = texts[2]->sceneObject().GetComponent<RectTransform>()->rect();
  // rect() counts up from the column's bottom, so the top of the third label is the column's
  // height less the top padding, two labels and two gaps.
  EXPECT_FLOAT_EQ(third.max().y, expected - 5 - heights[0] - 4 - heights[1] - 4);

  // The line break adds one line to this label, so the column must grow by one line height and
  // nothing else.
  texts[0]->text = "one line\nand a second";  // the next canvas update refits
  Frame();
  EXPECT_FLOAT_EQ(column->rect().size.y, expected + Text::LineHeight(24));
  // LayoutUtility answers at once, without waiting for the canvas update.
  texts[2]->fontSize = 48;
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*texts[2]->sceneObject().GetComponent<RectTransform>()),
                  Text::LineHeight(48));
}

// Covers three rules of a group: the higher priority wins a preferred size, ignoreLayout takes a
// child out, and a disabled element stops counting.
TEST_F(CanvasTest, LayoutElementsOverrideByPriorityAndCanLeaveTheLayout) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* row = Child(canvas, "Row");
  row->sizeDelta = {400.0f, 50.0f};
  auto* group = row->sceneObject().AddComponent<HorizontalLayoutGroup>();
  // Without forced expansion the 200 units left over in the row stay empty, which is what makes
  // the alignment visible.
  group->childForceExpandWidth = false;
  group->childAlignment = TextAnchor::MiddleRight;
  RectTransform* a = Child(row, "A");
  auto* text = a->sceneObject().AddComponent<Text>();
  text->text = "x";
  auto* element = a->sceneObject().AddComponent<LayoutElement>();
  element->preferredWidthValue = 120;  // priority 1 beats the text's own width
  RectTransform* b = Child(row, "B");
  b->sceneObject().AddComponent<LayoutElement>()->preferredWidthValue = 80;
  RectTransform* free = Child(row, "Free");
  free->sceneObject().AddComponent<LayoutElement>()->ignoreLayout = true;
  free->sizeDelta = {33.0f, 33.0f};

  // Lays out this row at once, with no canvas update in between, so the rectangles can be read on
  // the next line.
  LayoutRebuilder::ForceRebuildLayoutImmediate(*row);
  EXPECT_FLOAT_EQ(a->rect().size.x, 120.0f);
  EXPECT_FLOAT_EQ(b->rect().size.x, 80.0f);
  EXPECT_FLOAT_EQ(a->rect().min.x, 200.0f);  // right-aligned: 400 - 200 of content
  // B starts where A ends: 200 + 120 = 320, and its 80 units reach the row's right edge at 400.
  EXPECT_FLOAT_EQ(b->rect().min.x, 320.0f);
  EXPECT_EQ(free->rect().size, glm::vec2(33.0f));  // untouched
  element->SetEnabled(false);  // the text's own preferred width counts again
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*a), text->preferredWidth());
}

TEST_F(CanvasTest, SliderFillAndHandleFollowTheValue) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* bar = Child(canvas, "Bar");
  bar->sizeDelta = {200.0f, 20.0f};
  RectTransform* fill = Child(bar, "Fill");
  // With no size of its own, the fill is as wide as the span of its anchors, so the slider can
  // size it by moving the anchors alone.
  fill->sizeDelta = glm::vec2(0.0f);
  RectTransform* handle = Child(bar, "Handle");
  auto* slider = bar->sceneObject().AddComponent<Slider>();
  slider->fillRect = fill;
  slider->handleRect = handle;
  std::vector<float> seen;
  slider->AddValueChangedListener([&](float v) { seen.push_back(v); });

  struct Case {
    Slider::Direction direction;
    float value;
    glm::vec2 fillMin, fillMax;
  };
  // The order shows in the calls recorded. While the minimum is 10 and the maximum still 1, the
  // value 0 clamps to 1; raising the maximum to 20 then lifts it to 10. Setting the maximum first
  // would skip the 1.
  slider->SetMinValue(10);
  slider->SetMaxValue(20);
  // The filled share is (value - min) / (max - min): 12.5 gives 2.5 / 10 = 0.25, measured from the
  // end where the direction starts. The 99 clamps to 20 and fills the bar.
  for (const Case& c : {Case{Slider::Direction::LeftToRight, 12.5f, {0.0f, 0.5f}, {0.25f, 0.5f}},
                        Case{Slider::Direction::RightToLeft, 12.5f, {0.75f, 0.5f}, {1.0f, 0.5f}},
                        Case{Slider::Direction::BottomToTop, 15.0f, {0.5f, 0.0f}, {0.5f, 0.5f}},
                        Case{Slider::Direction::LeftToRight, 99.0f, {0.0f, 0.5f}, {1.0f, 0.5f}}}) {
    // Resets both axes, so nothing is left from the previous direction. The axis across the slider
    // has to keep this 0.5, since the slider writes the anchors along its direction.
    fill->anchorMin = fill->anchorMax = glm::vec2(0.5f);
    slider->direction = c.direction;
    slider->SetValue(c.value);
    // The direction is a plain field and the second case repeats the value 12.5, so the anchors
    // are refreshed explicitly before they are read.
    slider->UpdateVisuals();
    EXPECT_EQ(fill->anchorMin, c.fillMin) << c.value;
    EXPECT_EQ(fill->anchorMax, c.fillMax) << c.value;
  }
  Frame();
  EXPECT_FLOAT_EQ(fill->rect().size.x, 200.0f);  // full
  slider->SetValue(15.0f);
  Frame();
  // 15 is halfway between 10 and 20, so the fill takes 0.5 * 200 = 100 and the handle's anchor
  // moves to the same share.
  EXPECT_FLOAT_EQ(fill->rect().size.x, 100.0f);
  EXPECT_FLOAT_EQ(handle->anchorMin.x, 0.5f);
  slider->SetValue(15.0f);  // unchanged: no call
  // The silent 11 is already whole, so switching to whole numbers does not change it and neither
  // line adds a call. The 13.4 is rounded before it is stored, and listeners get 13.
  slider->SetValueWithoutNotify(11.0f);
  slider->SetWholeNumbers(true);
  slider->SetValue(13.4f);
  EXPECT_EQ(slider->value(), 13.0f);
  // The range changes clamp 0 up to 1, then to 10; repeated or silent values call nothing.
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 10.0f, 12.5f, 15.0f, 20.0f, 15.0f, 13.0f}));
}

// Culling depends on overlap with the clip of an ancestor: a graphic wholly outside is skipped,
// while one that is partly inside is still drawn.
TEST_F(CanvasTest, ClippedGraphicsAreCulled) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* view = Child(canvas, "View");
  view->sizeDelta = {100.0f, 100.0f};
  auto* rectMask = view->sceneObject().AddComponent<RectMask2D>();
  RectTransform* inside = Child(view, "Inside");
  inside->sizeDelta = {20.0f, 20.0f};
  auto* insideImage = inside->sceneObject().AddComponent<Image>();
  RectTransform* outside = Child(view, "Outside");
  outside->sizeDelta = {20.0f, 20.0f};
  outside->anchoredPosition = {0.0f, -70.0f};  // 60..80 below the centre, under the view's edge
  auto* outsideImage = outside->sceneObject().AddComponent<Image>();
  // Its parent sets no clip, so it can be culled only if the mask two levels up is found.
  RectTransform* deeper = Child(outside, "Deeper");  // inside its parent, still outside the clip
  deeper->sizeDelta = {10.0f, 10.0f};
  auto* deeperText = deeper->sceneObject().AddComponent<Text>();

  Frame();
  EXPECT_FALSE(insideImage->culled());
  EXPECT_TRUE(outsideImage->culled());
  EXPECT_TRUE(deeperText->culled());

  // The box now spans -65 to -45 and the view's lower edge is at -50, which leaves 5 units
  // visible.
  outside->anchoredPosition = {0.0f, -55.0f};  // overlaps the edge by 5
  Frame();
  EXPECT_FALSE(outsideImage->culled());

  // A mask by graphic clips by the graphic's rectangle; without a graphic it clips nothing.
  outside->anchoredPosition = {0.0f, -70.0f};
  // Switched off so that the results below come from the Mask alone, with the box back in its
  // culled position.
  rectMask->SetEnabled(false);
  auto* mask = view->sceneObject().AddComponent<Mask>();
  Frame();
  EXPECT_FALSE(outsideImage->culled());
  // Gives the mask its graphic. The image shares the view's 100 x 100 rectangle, so the clip is
  // the same as the RectMask2D had.
  view->sceneObject().AddComponent<Image>();
  Frame();
  EXPECT_TRUE(mask->MaskEnabled());
  EXPECT_TRUE(outsideImage->culled());
  EXPECT_FALSE(view->sceneObject().GetComponent<Image>()->culled());  // the mask's own graphic
}

TEST_F(CanvasTest, CanvasGroupsFadeAndLockTheirSubtree) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* window = Child(canvas, "Window");
  auto* outer = window->sceneObject().AddComponent<CanvasGroup>();
  outer->alpha = 0.5f;
  RectTransform* panel = Child(window, "Panel");
  auto* inner = panel->sceneObject().AddComponent<CanvasGroup>();
  inner->alpha = 0.5f;
  auto* image = Child(panel, "Icon")->sceneObject().AddComponent<Image>();
  // Alphas multiply on the way up: 0.5 * 0.5 = 0.25. The value is worked out on request, so no
  // Frame() is needed between the changes in this test.
  EXPECT_FLOAT_EQ(image->inheritedAlpha(), 0.25f);
  // The walk up ends at this group, which still applies its own alpha, so 0.5 is left.
  inner->ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(image->inheritedAlpha(), 0.5f);
  outer->interactable = false;
  EXPECT_TRUE(CanvasGroup::InteractableAt(image->sceneObject()));  // the inner group ignores it
  inner->ignoreParentGroups = false;
  // Once parents count again, one group that is not interactable is enough to lock the subtree,
  // even though the inner one allows it.
  EXPECT_FALSE(CanvasGroup::InteractableAt(image->sceneObject()));
}

TEST_F(CanvasTest, BestFitPicksTheLargestSizeThatFits) {
  RectTransform* canvas = MakeCanvas(1280, 720);
  RectTransform* rect = Child(canvas, "Label");
  rect->sizeDelta = {200.0f, 0.0f};
  auto* text = rect->sceneObject().AddComponent<Text>();
  text->text = "best fit sizes this text to its box";
  text->resizeTextForBestFit = true;
  text->resizeTextMinSize = 10;
  text->resizeTextMaxSize = 40;
  // The size is asked for right after each change of height, so the search has to use the current
  // box and not an earlier result.
  for (float height : {30.0f, 60.0f, 200.0f}) {
    rect->sizeDelta.y = height;
    const int size = text->shownFontSize();
    ASSERT_GE(size, 10);
    ASSERT_LE(size, 40);
    EXPECT_LE(text->shownLayout().preferredHeight(), height + 0.01f) << height << " at " << size;
    // At 40 the upper limit may have ended the search, so the next size proves nothing. Below it,
    // a plain text of the same width at size + 1 must be too tall, which shows that no point was
    // given away.
    if (size < 40) {  // one size up no longer fits
      auto* probe = Child(canvas, "Probe")->sceneObject().AddComponent<Text>();
      probe->sceneObject().GetComponent<RectTransform>()->sizeDelta = rect->sizeDelta;
      probe->text = text->text;
      probe->fontSize = size + 1;
      EXPECT_GT(probe->preferredHeight(), height) << height;
    }
  }
  rect->sizeDelta.y = 1.0f;
  EXPECT_EQ(text->shownFontSize(), 10);  // nothing fits: the minimum
  // The size found is kept apart from fontSize, so turning best fit off would return to the 24
  // that was set.
  EXPECT_EQ(text->fontSize, 24);  // best fit leaves the set size alone
}

TEST_F(CanvasTest, BuiltinTextsAndSpritesLoadOnceUntilUnloaded) {
  // Assets are named by their path below this folder without the extension: "Loading/logo" finds
  // Loading/logo.png, and the text finds its .json file.
  const auto res = dir.path() / "res";
  // The length is passed explicitly because the data contains zero bytes; built from the pointer
  // alone, the string would end at the first one.
  const std::string png("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00"
                        "\x02\x08\x06\x00\x00\x00\x7f\xa8\x7d\x63\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
                        "\xc0\xf0\x1f\x19\x33\xa0\x0b\x00\x00\x0f\x21\x0f\xf1\x04\x37\xc6\x9f\x00\x00\x00\x00\x49\x45"
                        "\x4e\x44\xae\x42\x60\x82",
                        75);  // 4 x 2, red
  ASSERT_TRUE(WriteFileAtomic(res / "Loading" / "logo.png", png));
  ASSERT_TRUE(WriteFileAtomic(res / "PreInit" / "Text" / "game_text_en.json", R"({"k": "v"})"));
  // A real file one level above the folder, which gives the "../secret" request below something to
  // reach.
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "secret.txt", "outside"));
  // The cache is static and shared by the whole process. It is emptied here so that the counts
  // start from zero, and again at the end for later tests.
  BuiltinAssets::UnloadAll();

  auto text = BuiltinAssets::LoadText("PreInit/Text/game_text_en");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), R"({"k": "v"})");
  // This compares pointers, so it passes only if the second load returns the same object and not
  // an equal copy.
  EXPECT_EQ(BuiltinAssets::LoadText("PreInit/Text/game_text_en"), text);  // kept
  auto sprite = BuiltinAssets::LoadSprite("Loading/logo");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->rect(), (Rect{0, 0, 4, 2}));
  EXPECT_EQ(sprite->texture()->GetPixel(0, 0), glm::u8vec4(255, 0, 0, 255));
  EXPECT_EQ(BuiltinAssets::loadedCount(), 2u);

  BuiltinAssets::Unload(sprite);
  EXPECT_EQ(BuiltinAssets::loadedCount(), 1u);
  // A different object from the one still held in sprite shows that Unload dropped the cached
  // entry and the file was loaded anew.
  EXPECT_NE(BuiltinAssets::LoadSprite("Loading/logo"), sprite);  // read again
  EXPECT_EQ(BuiltinAssets::LoadText("../secret"), nullptr);       // stays inside the folder
  EXPECT_EQ(BuiltinAssets::LoadSprite("Loading/missing"), nullptr);
  EXPECT_TRUE(log.Has("[Resources] no built-in sprite Loading/missing"));
  BuiltinAssets::UnloadAll();
}

TEST(SystemLanguage, ComesFromTheSettingElseTheLocale) {
  struct Case {
    const char* locale;
    SystemLanguage expected;
  };
  // For Chinese the script or region decides, and a bare "zh" stays the general value. Encoding
  // and modifier suffixes are ignored, as in "fr_FR.UTF-8@euro". A language's full name such as
  // "German" works too.
  for (const Case& c : {Case{"zh_TW", SystemLanguage::ChineseTraditional},
                        Case{"zh_HK.UTF-8", SystemLanguage::ChineseTraditional},
                        Case{"zh-Hant-TW", SystemLanguage::ChineseTraditional},
                        Case{"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
                        Case{"zh_SG", SystemLanguage::ChineseSimplified}, Case{"zh", SystemLanguage::Chinese},
                        Case{"fr_FR.UTF-8@euro", SystemLanguage::French}, Case{"de", SystemLanguage::German},
                        Case{"ja_JP", SystemLanguage::Japanese}, Case{"ko_KR", SystemLanguage::Korean},
                        Case{"C", SystemLanguage::Unknown}, Case{"POSIX", SystemLanguage::Unknown},
                        Case{"xx_YY", SystemLanguage::Unknown}, Case{"German", SystemLanguage::German},
                        Case{"", SystemLanguage::Unknown}}) {
    EXPECT_EQ(Application::SystemLanguageOf(c.locale), c.expected) << c.locale;
  }
  // The setting wins over the environment; an empty one reads the environment.
  const char* saved = std::getenv("LC_ALL");
  // Copied because a later setenv may overwrite or move the text that getenv points to.
  const std::string savedValue = saved ? saved : "";
  // By POSIX rules LC_ALL outranks the other locale variables, so the machine's own LANG should
  // not affect the result.
  setenv("LC_ALL", "es_ES.UTF-8", 1);
  Application::SetSystemLanguageSetting("zh_TW");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::ChineseTraditional);
  // Besides testing the fallback, this leaves the static setting empty for tests that run later.
  Application::SetSystemLanguageSetting("");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Spanish);
  // The old pointer is only tested for null, never read. A variable that was not set is removed
  // again, since setting it to an empty text would not be the same.
  if (saved)
    setenv("LC_ALL", savedValue.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(Application::SystemLanguageName(SystemLanguage::ChineseTraditional), "ChineseTraditional");
}

}  // namespace
