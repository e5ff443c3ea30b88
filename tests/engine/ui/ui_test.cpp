/*
 * Checks the UI components through objects built in code and from JSON templates: scale factors,
 * rectangle layout, button clicks, field loading, atlas sprites and text height. Layout
 * expectations chain from the screen size through the scaler to the canvas size and then to a
 * child's rectangle. Screen resolution and atlas bindings are reached through static calls, so the
 * fixture and the atlas test put them back into a known state themselves. Missing things are
 * expected to give a log line or a null result while the rest of the operation carries on.
 */
#include <gtest/gtest.h>

#include "engine/serial/object_description.h"
#include "engine/ui/button.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_components.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

// The component types are registered before a test body runs, because the template tests name them
// by string. The destructor sets 1280 by 720 again since the resolution is static state that would
// otherwise leak from the canvas test into later ones.
class UiTest : public vorlan::testing::EngineTest {
 protected:
  UiTest() { RegisterUiComponents(); }
  ~UiTest() override { Screen::SetResolution(1280, 720); }
};

// The blend is geometric. For a 2000 by 500 screen the ratios to the reference are 2 in width and
// 1 in height, and a match of 0.5 gives the square root of 2 * 1, about 1.414, where a plain
// average would give 1.5.
TEST_F(UiTest, ScalerMatchesWidthHeightOrABlend) {
  auto* scaler = SceneObject::Create("Canvas")->AddComponent<CanvasScaler>();
  scaler->referenceResolution = {1000.0f, 500.0f};
  struct Case {
    float match;
    glm::vec2 screen;
    float expected;
  };
  const Case cases[] = {
      {0.0f, {2000.0f, 500.0f}, 2.0f},  // width only
      {1.0f, {2000.0f, 500.0f}, 1.0f},  // height only
      {0.5f, {2000.0f, 500.0f}, std::sqrt(2.0f)},  // halfway in log space
      {1.0f, {1000.0f, 250.0f}, 0.5f},
  };
  for (const Case& c : cases) {
    scaler->matchWidthOrHeight = c.match;
    EXPECT_NEAR(scaler->ScaleFactorFor(c.screen), c.expected, 1e-5f) << c.match;
  }
  // In this mode the screen size must have no influence: an arbitrary 123 by 45 still gives the
  // constant 3.
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
  scaler->constantScaleFactor = 3.0f;
  EXPECT_FLOAT_EQ(scaler->ScaleFactorFor({123.0f, 45.0f}), 3.0f);
}

TEST_F(UiTest, CanvasSizeAndChildRectanglesFollowTheScreen) {
  Screen::SetResolution(1920, 960);
  SceneObject* root = SceneObject::Create("Canvas");
  root->AddComponent<RectTransform>();
  root->AddComponent<Canvas>();
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->referenceResolution = {960.0f, 480.0f};
  // Matching height gives a scale of 960 / 480 = 2, so the 1920 by 960 screen becomes a canvas of
  // 960 by 480 units.
  scaler->matchWidthOrHeight = 1.0f;
  SceneObject* child = SceneObject::Create("Panel");
  child->transform().SetParent(&root->transform());
  auto* rect = child->AddComponent<RectTransform>();
  // The anchors span the parent's bottom edge, so sizeDelta is added to the 960 width but stands
  // alone as the height: 960 - 20 = 940 by 0 + 100 = 100.
  rect->anchorMin = {0.0f, 0.0f};
  rect->anchorMax = {1.0f, 0.0f};
  rect->pivot = {0.5f, 0.0f};
  rect->sizeDelta = {-20.0f, 100.0f};
  rect->anchoredPosition = {0.0f, 10.0f};

  EXPECT_EQ(root->GetComponent<Canvas>()->size(), glm::vec2(960.0f, 480.0f));
  // The pivot lies at the bottom centre. Its x is 480, and half of 940 to the left of it gives 10;
  // its y is the anchoredPosition of 10 with nothing subtracted.
  const UiRect r = rect->rect();
  EXPECT_EQ(r.size, glm::vec2(940.0f, 100.0f));
  EXPECT_EQ(r.min, glm::vec2(10.0f, 10.0f));
  rect->StretchToParent();
  EXPECT_EQ(rect->rect(), (UiRect{{0.0f, 0.0f}, {960.0f, 480.0f}}));
}

// The persistent call is added after both listeners and must still run before them, so the order
// comes from the kind of call and not from the time it was added.
TEST_F(UiTest, ClickRunsPersistentCallsThenListenersOnlyWhenClickable) {
  struct Target : Behaviour {
    std::string_view TypeName() const override { return "UiTestTarget"; }
    std::vector<std::string>* calls = nullptr;
  };
  std::vector<std::string> calls;
  // The registered type name must equal what Target::TypeName returns, as the cast to Target
  // depends on it. The method also writes through calls, which therefore has to be set before the
  // first click.
  UiMethods::Register("UiTestTarget", "Poke", [](Component& c) { static_cast<Target&>(c).calls->push_back("poke"); });
  SceneObject* targetObject = SceneObject::Create("Target");
  targetObject->AddComponent<Target>()->calls = &calls;
  SceneObject* buttonObject = SceneObject::Create("Button");
  auto* button = buttonObject->AddComponent<Button>();
  button->onClick.AddListener([&] { calls.push_back("first"); });
  const auto second = button->onClick.AddListener([&] { calls.push_back("second"); });
  button->onClick.AddPersistentCall(targetObject, "Poke");
  // A method name with no registration costs a log line only: Click still returns true and the
  // listeners after it still run.
  button->onClick.AddPersistentCall(targetObject, "Missing");

  EXPECT_TRUE(button->Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"poke", "first", "second"}));
  EXPECT_TRUE(log.Has("[UI] click target has no method Missing"));

  calls.clear();
  // AddListener returns the handle that removes exactly that listener, so "second" is gone from
  // here on while "first" stays.
  button->onClick.RemoveListener(second);
  button->interactable = false;
  EXPECT_FALSE(button->Click());
  button->interactable = true;
  buttonObject->SetActive(false);
  EXPECT_FALSE(button->Click());
  buttonObject->SetActive(true);
  // With the target destroyed, both persistent calls point at nothing. The click still counts and
  // reaches the remaining listener. The final comparison also shows that the two refused clicks
  // added nothing to calls.
  Object::DestroyImmediate(targetObject);
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST_F(UiTest, TemplateFieldsReachTheComponents) {
  std::string error;
  // The button's onClick target refers to the template id "root", the very object that holds the
  // button, so instantiating has to turn the reference into the new object. The MainCamera tag is
  // what lets Camera::main find this camera.
  auto tmpl = ObjectTemplate::Parse(R"({"root": {"id": "root", "name": "Win", "tag": "MainCamera", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [4, 5]}},
      {"type": "Canvas", "fields": {"sortingOrder": 7}},
      {"type": "CanvasScaler", "fields": {"referenceResolution": [1280, 960], "matchWidthOrHeight": 1}},
      {"type": "Camera", "fields": {"orthographicSize": 3.5}},
      {"type": "Text", "fields": {"text": "hello", "fontSize": 30}},
      {"type": "Button", "fields": {"interactable": false, "onClick": [{"target": {"ref": "root"}, "method": "M"}]}}]}})",
                                    "t", &error);
  ASSERT_TRUE(tmpl) << error;
  SceneObject* object = tmpl->Instantiate();
  EXPECT_EQ(object->GetComponent<RectTransform>()->sizeDelta, glm::vec2(4.0f, 5.0f));
  EXPECT_EQ(object->GetComponent<Canvas>()->sortingOrder, 7);
  EXPECT_EQ(object->GetComponent<CanvasScaler>()->referenceResolution, glm::vec2(1280.0f, 960.0f));
  EXPECT_FLOAT_EQ(object->GetComponent<CanvasScaler>()->matchWidthOrHeight, 1.0f);
  EXPECT_EQ(object->GetComponent<Text>()->GetText(), "hello");
  EXPECT_EQ(object->GetComponent<Text>()->fontSize, 30);
  auto* button = object->GetComponent<Button>();
  EXPECT_FALSE(button->interactable);
  ASSERT_EQ(button->onClick.persistentCalls().size(), 1u);
  EXPECT_EQ(button->onClick.persistentCalls()[0].target.Get(), object);
  EXPECT_EQ(button->onClick.persistentCalls()[0].method, "M");
  EXPECT_EQ(Camera::main(), object->GetComponent<Camera>());
  EXPECT_FLOAT_EQ(Camera::main()->orthographicSize, 3.5f);
  EXPECT_FALSE(log.Has("[Serial]"));
}

// An Image stores the atlas and sprite names and looks the sprite up when asked, so it may be
// created before its atlas exists and returns null until then.
TEST_F(UiTest, ImageNamesAnAtlasSpriteThatShowsOnceTheAtlasIsBound) {
  SpriteAtlasManager::Reset();
  std::string error;
  auto tmpl = ObjectTemplate::Parse(R"({"root": {"name": "Icon", "components": [
      {"type": "Image", "fields": {"sprite": {"atlas": "ui", "sprite": "button"}, "color": [1, 0, 0, 0.5]}}]}})",
                                    "t", &error);
  ASSERT_TRUE(tmpl) << error;
  auto* image = tmpl->Instantiate()->GetComponent<Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->atlasSprite().atlas, "ui");
  EXPECT_EQ(image->color, glm::vec4(1.0f, 0.0f, 0.0f, 0.5f));
  EXPECT_EQ(image->sprite(), nullptr);

  auto atlas = std::make_shared<SpriteAtlas>();
  auto button = Sprite::Create(Texture2D::Create(4, 4), Rect{0, 0, 4, 4}, {0.5f, 0.5f});
  button->SetName("button");
  atlas->Add(button);
  // Binding must not keep the atlas alive. After the two local pointers are dropped, the lookup
  // returns null again, which would fail if the manager or the image held a strong reference.
  SpriteAtlasManager::Bind("ui", atlas);
  EXPECT_EQ(image->sprite(), button);
  atlas.reset();
  button.reset();
  EXPECT_EQ(image->sprite(), nullptr);  // released: unbound again
  EXPECT_FALSE(log.Has("[Serial]"));
}

TEST_F(UiTest, TextPreferredHeightCountsLinesAndNotTags) {
  const float line = engine::Text::LineHeight(24);
  ASSERT_GT(line, 24.0f);  // the font's line height is above its size
  ASSERT_LT(line, 36.0f);
  // The tolerance of one unit leaves room for a line height that does not double exactly with the
  // font size.
  EXPECT_NEAR(engine::Text::LineHeight(48), 2 * line, 1.0f);
  struct Case {
    const char* text;
    int lines;
  };
  // A trailing newline opens one more line, so "one\n" counts 2. Text made of known tags alone
  // counts as empty and has no height, while an unknown tag or a bare "<" is ordinary text and
  // fills a line. No case sets fontSize, so the default must have the line height of size 24.
  for (const Case& c : {Case{"", 0}, Case{"one", 1}, Case{"one\ntwo", 2}, Case{"one\n", 2},
                        Case{"<color=#ffffffff>one</color>\n<color=#D60606ff>two</color>\n", 3},
                        Case{"<color=#D60606ff></color>", 0}, Case{"<b><i></i></b>", 0},
                        Case{"<unknown>", 1}, Case{"a < b", 1}}) {
    auto* text = SceneObject::Create("Label")->AddComponent<engine::Text>();
    text->text = c.text;
    EXPECT_FLOAT_EQ(text->preferredHeight(), static_cast<float>(c.lines) * line) << c.text;
  }
  auto* sized = SceneObject::Create("Sized")->AddComponent<engine::Text>();
  sized->text = "<size=40>x</size>";
  EXPECT_GT(sized->preferredHeight(), line);  // a larger size tag makes its line taller
  EXPECT_EQ(engine::Text::WithoutRichTextTags("<color=#fff>red</color> <b>bold</b> <x>"), "red bold <x>");
  // Neither an empty colour value nor a misspelt closing tag is recognised as a tag, so the string
  // comes back whole.
  EXPECT_EQ(engine::Text::WithoutRichTextTags("<color=>a</colour>"), "<color=>a</colour>");
}

}  // namespace
