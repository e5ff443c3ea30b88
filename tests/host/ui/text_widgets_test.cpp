// The text widgets and small UI widgets on real labels, buttons and animators.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>

#include "engine/core/application.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/rich_text_label.h"
#include "host/ui/text_widgets.h"
#include "host/ui/ui_widget_components.h"
#include "host/ui/ui_widgets.h"
#include "ui_fixture.h"

namespace vorlan {
namespace {

using engine::RichTextLabel;

// Warped builds a centred element holding a rich text label and the WarpText that bends it, joined
// by hand before the first Frame so that Start finds the reference. The member label points at the
// label made last, and AlphaOf reads that one, so a test with two labels has to save the first
// pointer before it calls Warped again.
class TextWidgetTest : public testing::UiWidgetTest {
 protected:
  WarpText* Warped(const char* text, bool letterByLetter) {
    engine::SceneObject* o = Element("Banner");
    label = o->AddComponent<RichTextLabel>();
    label->SetText(text);
    auto* warp = o->AddComponent<WarpText>();
    warp->m_tmpTextComponent = engine::Ref<RichTextLabel>(label);
    warp->m_bShowLetterByLetter = letterByLetter;
    return warp;
  }
  // A character's place in the text is not its place in the vertex array, so the lookup goes
  // through vertexIndex. Only the character's first corner is read.
  std::uint8_t AlphaOf(int character) const {
    const auto& info = label->textInfo();
    return info.vertices[static_cast<std::size_t>(info.characterInfo[static_cast<std::size_t>(character)].vertexIndex)].color.a;
  }
  RichTextLabel* label = nullptr;
};

TEST_F(TextWidgetTest, LettersFadeInOneAfterAnother) {
  WarpText* warp = Warped("AB", true);
  // A zero curve scale takes the lift out of the warp, which leaves the fade as the only thing
  // under test.
  warp->m_fCurveScale = 0.0f;
  Frame();  // Start: the label turns transparent, the target is its alpha
  EXPECT_EQ(warp->m_fTargetOpacity, 255.0f);
  EXPECT_EQ(label->color.a, 0.0f);
  struct Case {
    float time;
    int first, second;
  };
  // Letter i starts at 0.2 + 0.1 * i seconds and fades over 0.25 s. At 0.32 the first has run 0.12
  // / 0.25 of its fade, 122 of 255, and the second 0.02 / 0.25, which is 20. At 0.45 the second is
  // at 0.15 / 0.25, or 153.
  const Case cases[] = {
      {0.0f, 0, 0},      // before the first delay the letter count is negative: none shown
      {0.2f, 0, 0},      // the first starts
      {0.25f, 51, 0},    // a fifth of its fade
      {0.3f, 102, 0},    // the second starts
      {0.32f, 122, 20},
      {0.45f, 255, 153},  // the first is full
      {2.0f, 255, 255},
  };
  for (const Case& c : cases) {
    // The clock is set directly and UpdateShow called by hand, so each row sees an exact time and
    // not a sum of frame steps. The tolerance of 1 covers the rounding to a byte.
    warp->m_fDuration = c.time;
    warp->UpdateShow();
    EXPECT_NEAR(AlphaOf(0), c.first, 1) << c.time;
    EXPECT_NEAR(AlphaOf(1), c.second, 1) << c.time;
  }
}

TEST_F(TextWidgetTest, AlphasAreClampedBeforeTheyBecomeBytes) {
  WarpText* warp = Warped("AB", true);
  Frame();
  // Converting a float outside 0..255 to an 8-bit value is undefined in C++, so the limit has to
  // be applied to the float. The time of 5 s is far past both fades, which leaves the letters at
  // their target.
  const std::pair<float, int> cases[] = {{300.0f, 255}, {-100.0f, 0}};
  for (auto [target, alpha] : cases) {
    warp->m_fTargetOpacity = target;
    warp->m_fDuration = 5.0f;
    warp->UpdateShow();
    EXPECT_EQ(AlphaOf(0), alpha) << target;
  }
}

TEST_F(TextWidgetTest, TheDefaultCurveLiftsALetterAtAQuarterBy66Unrotated) {
  engine::UIVertex quad[4];
  // The corners run bottom left, top left, top right, bottom right. A middle of 50 in 200 samples
  // the curve at 0.25, where its value is 2, and 2 * 33 gives the lift of 66.
  const glm::vec2 corners[4] = {{45, -5}, {45, 15}, {55, 15}, {55, -5}};  // middle x 50 of 0..200
  for (int k = 0; k < 4; ++k) quad[k].position = glm::vec3(corners[k], 0.0f);
  WarpText::BendCharacter(quad, 0.0f, 0.0f, 200.0f, WarpText::DefaultCurve(), 33.0f);
  // The sampled tangent just past the peak leans by under a tenth of a degree: 0.02 at 11 units.
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(quad[k].position.x, corners[k].x, 0.03f) << k;
    EXPECT_NEAR(quad[k].position.y, corners[k].y + 66.0f, 0.03f) << k;
  }
  // At the middle the curve is 0; a label narrower than 1e-5 is left alone.
  engine::UIVertex middle[4], narrow[4];
  // Moving the quad 50 to the right puts its middle at 100 of 200, the curve position 0.5.
  for (int k = 0; k < 4; ++k) middle[k].position = narrow[k].position = glm::vec3(corners[k] + glm::vec2(50, 0), 0.0f);
  WarpText::BendCharacter(middle, 0.0f, 0.0f, 200.0f, WarpText::DefaultCurve(), 33.0f);
  EXPECT_NEAR(middle[0].position.y, -5.0f, 0.03f);
  // Near 100 a float moves in steps of about 7.6e-6, so the sum is stored as one such step above
  // 100, still under the 1e-5 limit. Dividing by so small a width would throw the letter far away.
  // The comparison is exact because an early return must not touch the corners at all.
  WarpText::BendCharacter(narrow, 0.0f, 100.0f, 100.0f + 5e-6f, WarpText::DefaultCurve(), 33.0f);
  EXPECT_EQ(narrow[1].position, glm::vec3(95.0f, 15.0f, 0.0f));
}

TEST_F(TextWidgetTest, ALabelIsBentEveryFrameAlongItsCurve) {
  WarpText* warp = Warped("HHH", false);
  // A constant curve has a level tangent, so no letter is rotated and each corner rises by 1 * 33,
  // the default curve scale.
  warp->m_vertexCurve = engine::KeyframeCurve({{0.0f, 1.0f}, {1.0f, 1.0f}});  // flat at 1: a plain lift
  Frame();
  const auto& info = label->textInfo();
  const float base = info.characterInfo[0].baseLine;
  // characterInfo keeps the corners from the layout while vertices holds the bent ones, so
  // comparing the two gives the lift. Offset 0 from vertexIndex is the bottom left corner and
  // offset 2 the top right.
  for (int i = 0; i < 3; ++i) {
    const auto& c = info.characterInfo[static_cast<std::size_t>(i)];
    EXPECT_NEAR(info.vertices[static_cast<std::size_t>(c.vertexIndex)].position.y, c.bottomLeft.y + 33.0f, 1e-3f);
    EXPECT_NEAR(info.vertices[static_cast<std::size_t>(c.vertexIndex) + 2].position.x, c.topRight.x, 1e-3f);
  }
  EXPECT_EQ(base, info.characterInfo[2].baseLine);
  // The time also advances when the letters are not shown one by one.
  EXPECT_GT(warp->m_fDuration, 0.0f);
}

TEST_F(TextWidgetTest, ArtTextSetsBothLabelsAndBendsBoth) {
  WarpText* content = Warped("old", false);
  // Saved here because the next Warped call overwrites label.
  RichTextLabel* contentLabel = label;
  WarpText* shadow = Warped("old", false);
  auto* art = Element("Art")->AddComponent<ArtText>();
  art->m_contentText = engine::Ref<RichTextLabel>(contentLabel);
  art->m_shadowText = engine::Ref<RichTextLabel>(label);
  art->m_contentWarpText = engine::Ref<WarpText>(content);
  art->m_shadowWarpText = engine::Ref<WarpText>(shadow);
  // No Frame runs before the checks, so the new text must already be laid out and bent when they
  // read it, without waiting for an update.
  art->SetText("Islands");
  for (RichTextLabel* l : {contentLabel, label}) {
    EXPECT_EQ(l->text, "Islands");
    const auto& c = l->textInfo().characterInfo[0];  // bent: the first letter leans (curve rising)
    // A plain lift would change only y. A different x shows that the letter was rotated along the
    // slope as well.
    EXPECT_NE(l->textInfo().vertices[0].position.x, c.bottomLeft.x);
  }
}

TEST_F(TextWidgetTest, TheBestFitterShrinksButNeverEnlarges) {
  struct Case {
    glm::vec2 frame, text;
    float scale;
  };
  // The scale is the square root of frame area over text area, capped at 1. In the second row 5000
  // / 10000 gives the root of 0.5. The block is also given the width frame / scale, here 100 /
  // 0.7071 = 141.4, so that it spans the frame once it is scaled.
  const Case cases[] = {
      {{100, 50}, {200, 100}, 0.5f},  // a quarter of the area: half the scale
      {{100, 50}, {200, 50}, std::sqrt(0.5f)},
      {{400, 200}, {100, 50}, 1.0f},  // smaller than the frame: kept
  };
  for (const Case& c : cases) {
    engine::SceneObject* frame = Element("Frame", c.frame);
    engine::SceneObject* block = engine::SceneObject::Create("Block");
    block->transform().SetParent(&frame->transform(), false);
    auto* rect = block->AddComponent<engine::RectTransform>();
    rect->anchorMin = {0.0f, 0.5f};
    rect->anchorMax = {1.0f, 0.5f};
    // The anchors stretch across the frame's width, so the x delta is added to it: 100 + (200 -
    // 100) = 200. Both y anchors are 0.5, which makes the y delta the height itself.
    rect->sizeDelta = {c.text.x - c.frame.x, c.text.y};
    auto* fitter = frame->AddComponent<TextBestFitter>();
    fitter->rectTransform = engine::Ref<engine::RectTransform>(frame->GetComponent<engine::RectTransform>());
    fitter->textRectTransform = engine::Ref<engine::RectTransform>(rect);
    fitter->Fit();
    EXPECT_NEAR(block->transform().localScale().x, c.scale, 1e-5f) << c.text.x;
    EXPECT_NEAR(rect->size().x * c.scale, c.frame.x, 1e-3f) << c.text.x;  // fills the frame's width once scaled
    EXPECT_EQ(fitter->_width, c.frame.x);
    // The first fit has changed the block's own size, so measuring it again could give another
    // scale. Repeated calls must leave the result alone.
    const glm::vec3 before = block->transform().localScale();
    fitter->Fit();  // nothing changed by 1 or more: no new fit
    EXPECT_EQ(block->transform().localScale(), before);
  }
}

TEST_F(TextWidgetTest, OnlyAClickOnAnHttpOrHttpsLinkOpensIt) {
  // The list of opened addresses is static and would otherwise carry entries over from an earlier
  // test.
  engine::Application::ClearOpenedURLs();
  engine::SceneObject* o = Element("Links", {600.0f, 100.0f});
  label = o->AddComponent<RichTextLabel>();
  label->SetText(R"x(<link="https://vorlan.invalid/help">help</link> <link="javascript:alert(1)">bad</link> plain)x");
  auto* links = o->AddComponent<HyperLinkText>();
  Frame();
  const auto& info = label->textInfo();
  auto clickOn = [&](int character) {
    const auto& c = info.characterInfo[static_cast<std::size_t>(character)];
    auto e = std::make_shared<engine::PointerEventData>();
    // The element is centred on the 800 x 600 canvas, so its local origin lies at (400, 300) on
    // the screen. Adding the middle of the letter's box gives the pointer position that hits it.
    e->position = glm::vec2(400.0f, 300.0f) + glm::vec2((c.bottomLeft.x + c.topRight.x) / 2, (c.bottomLeft.y + c.topRight.y) / 2);
    links->OnPointerClick(e);
  };
  clickOn(static_cast<int>(info.characterInfo.size()) - 1);  // "plain"
  clickOn(info.linkInfo[1].firstCharacterIndex);             // javascript:
  EXPECT_TRUE(engine::Application::openedURLs().empty());
  // The second letter is clicked, so the hit must count for the link's whole range and not just
  // its first character.
  clickOn(info.linkInfo[0].firstCharacterIndex + 1);
  EXPECT_EQ(engine::Application::openedURLs(), (std::vector<std::string>{"https://vorlan.invalid/help"}));

  // The scheme is compared without regard to case, and "https:" alone is refused because the
  // slashes are missing.
  const std::pair<const char*, bool> addresses[] = {
      {"http://a.example", true}, {"HTTPS://a.example/x", true}, {"javascript:alert(1)", false},
      {"file:///etc/passwd", false}, {"https:", false}, {"intent://x", false}, {"", false}};
  for (auto [address, ok] : addresses) EXPECT_EQ(HyperLinkText::IsOpenableLink(address), ok) << address;
}

std::shared_ptr<const engine::AnimatorController> PressController() {
  // The clips are empty and no transitions are listed, since the tests look only at state names. A
  // state therefore changes only when the widget plays one.
  rapidjson::Document json;
  json.Parse(R"({"defaultState": "Idle", "states": [
      {"name": "Idle", "loop": true, "clip": {"animation": []}},
      {"name": "am_Button_dianji_1", "clip": {"animation": []}},
      {"name": "am_Button_dianji_3", "clip": {"animation": []}}]})");
  std::string error;
  auto controller = engine::AnimatorController::Read(json, &error);
  EXPECT_TRUE(controller) << error;
  return controller;
}

TEST_F(TextWidgetTest, APressPlaysOnlyOnAnInteractableButton) {
  engine::SceneObject* o = Element("Button");
  auto* button = o->AddComponent<engine::Button>();
  auto* pressing = o->AddComponent<ButtonAnimator>();
  // The controller has to be set before the first Frame. The test adds no Animator itself, and
  // m_animator is expected to be filled after that frame.
  pressing->m_controller = PressController();
  Frame();
  ASSERT_TRUE(pressing->m_animator);
  engine::Animator* animator = pressing->m_animator.Get();
  auto e = std::make_shared<engine::PointerEventData>();
  // The flag is read at each press, so switching it between two calls is enough to change the
  // outcome.
  button->interactable = false;
  pressing->OnPointerDown(e);
  EXPECT_EQ(animator->currentState(), "Idle");
  button->interactable = true;
  pressing->OnPointerDown(e);
  EXPECT_EQ(animator->currentState(), "am_Button_dianji_1");
  pressing->OnPointerUp(e);
  EXPECT_EQ(animator->currentState(), "am_Button_dianji_3");

  // This object has neither a Button nor a controller. The widget logs that it skips the
  // animation, and a later press must cope with having no animator.
  auto* loose = Element("NoButton")->AddComponent<ButtonAnimator>();
  Frame();
  EXPECT_TRUE(log.Has("[ButtonAnimator] Skip Button Animation"));
  loose->OnPointerDown(e);  // nothing to play
}

TEST_F(TextWidgetTest, ClickEventsBindButtonClickedAsAUiMethod) {
  // A persistent call names its method by a string, so the name must be registered before Invoke
  // can resolve it. The call then goes from the event to the UIEventInvoker and on to the onClick
  // of the Button on the same object.
  RegisterUiWidgetComponents();
  engine::SceneObject* target = Element("Target");
  auto* button = target->AddComponent<engine::Button>();
  target->AddComponent<UIEventInvoker>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  engine::UiEvent event;
  event.AddPersistentCall(engine::Ref<engine::SceneObject>(target), "ButtonClicked");
  event.Invoke();
  EXPECT_EQ(clicks, 1);
}

TEST_F(TextWidgetTest, AnEtcImageSwapsOnlyItsOwnMaterialForSplitAlphaSprites) {
  engine::SceneObject* o = Element("Icon");
  auto* image = o->AddComponent<engine::Image>();
  auto* etc = o->AddComponent<ETCImage>();
  // Materials are compared by pointer here, so two fresh ones count as different although their
  // contents are alike.
  etc->m_material = std::make_shared<engine::Material>();
  etc->m_overrideMaterial = std::make_shared<engine::Material>();
  image->SetMaterial(etc->m_material);
  auto texture = engine::Texture2D::Create(4, 4);
  image->SetSprite(engine::Sprite::Create(texture, {0, 0, 4, 4}, {0.5f, 0.5f}));
  EXPECT_EQ(image->materialForRendering(), etc->m_material);  // no alpha texture
  image->SetSprite(engine::Sprite::Create(texture, {0, 0, 4, 4}, {0.5f, 0.5f}, engine::Texture2D::Create(4, 4)));
  EXPECT_EQ(image->materialForRendering(), etc->m_overrideMaterial);
  // The sprite still has its alpha texture, but the image's base is no longer m_material, so the
  // override must not replace it.
  image->SetMaterial(std::make_shared<engine::Material>());
  EXPECT_EQ(image->materialForRendering(), image->material());  // another base material
}

}  // namespace
}  // namespace vorlan
