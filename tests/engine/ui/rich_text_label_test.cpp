// Rich-text labels laid out with real fonts (DejaVu Sans, Noto Sans CJK, DejaVu Math as the
// symbol face): markup cases, overflow, alignment, auto-sizing, the gradient, sprites, the font
// asset and the sizes layout groups read.
#include <gtest/gtest.h>

#include <functional>

#include "engine/content/assets.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_fonts.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

constexpr char kFontDescriptor[] = R"({"familyName": "Labels", "pointSize": 20,
  "file": "system:DejaVuSans.ttf", "boldFile": "system:DejaVuSans-Bold.ttf",
  "fallbacks": ["system:NotoSansCJK-Regular.ttc#Noto Sans CJK SC", "system:DejaVuMathTeXGyre.ttf"]})";

std::shared_ptr<RichTextFont> LabelFont() {
  std::string error;
  auto font = ParseRichTextFontDescriptor(kFontDescriptor, &error);
  EXPECT_TRUE(font) << error;
  return font;
}

// A 32 x 16 sheet: "coin" is its left half, "gem" its right half.
std::shared_ptr<RichTextSpriteAsset> Sprites() {
  auto sprites = std::make_shared<RichTextSpriteAsset>();
  sprites->spriteSheet = Texture2D::Create(32, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      sprites->spriteSheet->SetPixel(x, y, x < 16 ? glm::u8vec4{255, 200, 0, 255} : glm::u8vec4{0, 200, 255, 255});
  RichTextSpriteAsset::Glyph coin, gem;
  coin.index = 1;
  coin.width = coin.height = 16;
  gem.index = 2;
  gem.x = 16;
  gem.width = gem.height = 16;
  sprites->glyphTable = {coin, gem};
  sprites->characterTable = {{"coin", 1, 1.0f}, {"gem", 2, 1.0f}};
  sprites->UpdateLookupTables();
  return sprites;
}

std::u16string Shown(const RichTextInfo& info) {
  std::u16string s;
  for (const auto& c : info.characterInfo) s += c.character;
  return s;
}

class RichTextLabelTest : public vorlan::testing::EngineTest {
 protected:
  RichTextLabelTest() { Screen::SetResolution(800, 600); }
  ~RichTextLabelTest() override { Screen::SetResolution(1280, 720); }

  // A label of that size, centred on an overlay canvas, with the test font at 20 px.
  RichTextLabel* Label(glm::vec2 size) {
    if (!canvas_) {
      canvas_ = SceneObject::Create("Canvas");
      canvas_->AddComponent<RectTransform>();
      canvas_->AddComponent<Canvas>();
    }
    SceneObject* o = SceneObject::Create("Label");
    o->transform().SetParent(&canvas_->transform(), false);
    o->AddComponent<RectTransform>()->sizeDelta = size;
    auto* label = o->AddComponent<RichTextLabel>();
    label->font = font_;
    label->fontSize = 20;
    label->color = {1, 1, 1, 1};
    label->spriteAsset = sprites_;
    return label;
  }

  // The height of one line at 20 px.
  float LineHeight() {
    RichTextLabel* probe = Label({400, 100});
    probe->text = "x";
    return probe->preferredHeight();
  }

  SceneObject* canvas_ = nullptr;
  std::shared_ptr<RichTextFont> font_ = LabelFont();
  std::shared_ptr<RichTextSpriteAsset> sprites_ = Sprites();
};

TEST_F(RichTextLabelTest, TheFontAssetNamesItsFilesAndTheLabelUsesThem) {
  ASSERT_TRUE(font_ && font_->outline);
  EXPECT_EQ(font_->outline->file, "system:DejaVuSans.ttf");
  EXPECT_EQ(font_->outline->fallbacks.size(), 2u);
  RichTextLabel* label = Label({200, 50});
  ASSERT_TRUE(label->layoutFont());
  EXPECT_NE(label->layoutFont(), UiFonts::DefaultFont());
  // A descriptor without outline files keeps the default UI font.
  label->font = ParseRichTextFontDescriptor(R"({"familyName": "Atlas only", "pointSize": 20})");
  ASSERT_TRUE(label->font);
  EXPECT_FALSE(label->font->outline);
  EXPECT_EQ(label->layoutFont(), UiFonts::DefaultFont());
  // Fallbacks without a file are refused.
  EXPECT_FALSE(ParseRichTextFontDescriptor(R"({"fallbacks": ["system:DejaVuSans.ttf"]})"));
}

struct MarkupCase {
  const char* name;
  const char* markup;
  glm::vec2 size;
  TextOverflowModes overflow;
  bool wrap;
  std::u16string shown;       // the characters laid out, in order
  int lines;                  // shown
  float preferredLines;       // preferred height in line heights; 0: not checked
  std::function<void(const RichTextInfo&)> check;
};

TEST_F(RichTextLabelTest, MarkupCasesLayOutTheirCharactersLinesAndSizes) {
  const float line = LineHeight();
  ASSERT_GT(line, 20.0f);
  const glm::u8vec4 white{255, 255, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 128};
  const MarkupCase cases[] = {
      {"nested tags", "<color=#ff0000ff>r<b>b<i>bi</i></b></color><color=#00ff0080><size=40>G</size></color>w",
       {400, 100}, TextOverflowModes::Overflow, true, u"rbbiGw", 1, 40.0f / 20.0f,
       [&](const RichTextInfo& info) {
         EXPECT_EQ(info.characterInfo[0].color, red);
         EXPECT_EQ(info.characterInfo[3].color, red);
         EXPECT_EQ(info.characterInfo[4].color, green);
         EXPECT_EQ(info.characterInfo[5].color, white);
         // The 40 px "G" is about twice as tall as the 20 px "w".
         const auto& g = info.characterInfo[4];
         const auto& w = info.characterInfo[5];
         EXPECT_GT(g.topLeft.y - g.bottomLeft.y, 1.6f * (w.topLeft.y - w.bottomLeft.y));
       }},
      {"unbalanced tags", "<b>open </i>close</b></b><color=#ff0000ff>x", {400, 100}, TextOverflowModes::Overflow, true,
       u"open </i>close</b>x", 1, 1, [&](const RichTextInfo& info) {
         EXPECT_EQ(info.characterInfo.back().color, red);  // an unclosed tag lasts to the end
       }},
      {"unknown tags", "<wave>hi</wave> <size=abc>x <sprite name=a-b><", {600, 100}, TextOverflowModes::Overflow,
       true, u"<wave>hi</wave> <size=abc>x <sprite name=a-b><", 1, 1, nullptr},
      {"sprite tags", "a<sprite name=coin>b<sprite name=\"nope\">c", {400, 100}, TextOverflowModes::Overflow, true,
       u"a\uFFFCb\uFFFCc", 1, 1,
       [&](const RichTextInfo& info) {
         const auto& coin = info.characterInfo[1];
         const auto& b = info.characterInfo[2];
         const auto& nope = info.characterInfo[3];
         EXPECT_TRUE(coin.isSprite && coin.isVisible);
         EXPECT_TRUE(nope.isSprite);
         EXPECT_FALSE(nope.isVisible);  // no picture of that name: a blank em
         EXPECT_NEAR(coin.topRight.x - coin.topLeft.x, 20.0f, 1e-3);
         EXPECT_NEAR(coin.topLeft.y - coin.bottomLeft.y, 20.0f, 1e-3);
         EXPECT_GE(b.bottomLeft.x, coin.bottomRight.x - 2.0f);  // "b" follows the sprite's em
         // The picture is the sheet's left half (texture points from the bottom).
         const UIVertex* v = &info.vertices[static_cast<std::size_t>(coin.vertexIndex)];
         EXPECT_FLOAT_EQ(v[0].uv0.x, 0.0f);
         EXPECT_FLOAT_EQ(v[2].uv0.x, 0.5f);
         EXPECT_FLOAT_EQ(v[2].uv0.y, 1.0f);
       }},
      {"CJK with fallback", "金币 x2 ∑∞", {400, 100}, TextOverflowModes::Overflow, true, u"金币 x2 ∑∞", 1, 1,
       [&](const RichTextInfo& info) {
         EXPECT_EQ(info.missingGlyphs, 0);
         for (const auto& c : info.characterInfo) EXPECT_EQ(c.isVisible, c.character != u' ');
         // A CJK character is about one em wide.
         EXPECT_NEAR(info.characterInfo[1].bottomLeft.x - info.characterInfo[0].bottomLeft.x, 20.0f, 1.0f);
       }},
      {"ellipsis at a width", "The quick brown fox jumps", {100, 30}, TextOverflowModes::Ellipsis, false,
       u"The qui\u2026", 1, 1,
       [&](const RichTextInfo& info) {
         EXPECT_TRUE(info.truncated);
         EXPECT_TRUE(info.characterInfo.back().isVisible);
         EXPECT_LE(info.boundsMax.x, 50.0f + 0.01f);  // inside the rectangle (-50..50)
       }},
      // At 90 px the words fill four lines: "one two", "three", "four", "vast six".
      {"ellipsis below the height", "one two three four vast six", {90, 50}, TextOverflowModes::Ellipsis, true,
       u"one two three\u2026", 2, 0,
       [&](const RichTextInfo& info) { EXPECT_TRUE(info.truncated); }},
      {"truncate", "one two three four vast six", {90, 50}, TextOverflowModes::Truncate, true, u"one two three ", 2, 0,
       [&](const RichTextInfo& info) { EXPECT_TRUE(info.truncated); }},
      {"overflow", "one two three four vast six", {90, 50}, TextOverflowModes::Overflow, true,
       u"one two three four vast six", 4, 4, nullptr},
      {"line breaks", "a<br>b<br/>", {400, 100}, TextOverflowModes::Overflow, true, u"ab", 3, 3, nullptr},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.name);
    RichTextLabel* label = Label(c.size);
    label->overflowMode = c.overflow;
    label->enableWordWrapping = c.wrap;
    label->SetText(c.markup);
    const RichTextInfo& info = label->textInfo();
    EXPECT_EQ(Shown(info), c.shown);
    EXPECT_EQ(info.lineCount, c.lines);
    if (c.preferredLines > 0) {
      EXPECT_NEAR(label->preferredHeight(), c.preferredLines * line, 0.05f);
    }
    EXPECT_GT(label->preferredWidth(), 0.0f);
    // Glyphs advance left to right on a line; each line's baseline is one line below the last.
    for (std::size_t i = 1; i < info.characterInfo.size(); ++i) {
      const auto& a = info.characterInfo[i - 1];
      const auto& b = info.characterInfo[i];
      if (a.lineNumber == b.lineNumber) {
        EXPECT_LT(a.bottomLeft.x, b.bottomLeft.x + 1e-3f) << "at " << i;
        EXPECT_EQ(a.baseLine, b.baseLine);
      } else if (c.preferredLines == c.lines) {
        EXPECT_NEAR(a.baseLine - b.baseLine, line * static_cast<float>(b.lineNumber - a.lineNumber), 0.05f);
      }
    }
    if (c.check) c.check(info);
  }
}

TEST_F(RichTextLabelTest, PreferredWidthIsTheUnwrappedWidthAndGroupsReadIt) {
  RichTextLabel* label = Label({60, 50});
  label->SetText("one two three");
  RichTextLabel* wide = Label({1000, 50});
  wide->SetText("one two three");
  EXPECT_NEAR(label->preferredWidth(), wide->textInfo().boundsMax.x - wide->textInfo().boundsMin.x, 3.0f);
  EXPECT_GT(label->preferredHeight(), wide->preferredHeight());  // wraps at 60
  const RectTransform& rect = *label->rectTransform();
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rect), label->preferredWidth());
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(rect), label->preferredHeight());
}

TEST_F(RichTextLabelTest, AlignmentPlacesEachLineInTheRectangle) {
  struct Case {
    TextAnchor anchor;
    float column, row;  // 0, 0.5 or 1 of the free space
  };
  const float textHeight = 2 * LineHeight();
  float upperBaseline = 0;
  for (const Case& c : {Case{TextAnchor::UpperLeft, 0, 0}, Case{TextAnchor::MiddleCenter, 0.5f, 0.5f},
                        Case{TextAnchor::LowerRight, 1, 1}}) {
    RichTextLabel* label = Label({200, 100});
    label->alignment = c.anchor;
    label->SetText("wide line<br>i");
    const RichTextInfo& info = label->textInfo();
    ASSERT_EQ(info.lineCount, 2);
    const auto& first = info.characterInfo.front();
    const auto& last = info.characterInfo.back();  // "i"
    if (c.row == 0) upperBaseline = first.baseLine;
    EXPECT_NEAR(first.baseLine, upperBaseline - c.row * (100.0f - textHeight), 0.05f);
    // Each line by its own width: the "i" line's left edge moves by the column's free space.
    const float lineLeft = -100.0f + c.column * (200.0f - (last.bottomRight.x - last.bottomLeft.x));
    EXPECT_NEAR(last.bottomLeft.x, lineLeft, 3.0f);  // the glyph's bearings are a pixel or two
  }
}

TEST_F(RichTextLabelTest, AutoSizingPicksTheLargestSizeThatFits) {
  RichTextLabel* label = Label({120, 60});
  label->enableAutoSizing = true;
  label->fontSizeMin = 8;
  label->fontSizeMax = 60;
  label->SetText("fits in two lines");
  const RichTextInfo& info = label->textInfo();
  EXPECT_GT(info.shownFontSize, 8.0f);
  EXPECT_LT(info.shownFontSize, 60.0f);
  EXPECT_LE(info.boundsMax.y - info.boundsMin.y, 60.0f);
  EXPECT_LE(info.boundsMax.x, 60.0f + 0.5f);
  // A text that never fits stays at the minimum.
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word ";
  label->SetText(words);
  EXPECT_EQ(label->textInfo().shownFontSize, 8.0f);
}

TEST_F(RichTextLabelTest, TheGradientTintsEachCornerAndTagColoursToo) {
  RichTextLabel* label = Label({200, 50});
  label->enableVertexGradient = true;
  label->colorGradient = VertexGradient({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f});
  label->SetText("A<color=#ff0000>B");
  const RichTextInfo& info = label->textInfo();
  ASSERT_EQ(info.vertices.size(), 8u);
  // Vertices run bottom-left, top-left, top-right, bottom-right.
  EXPECT_EQ(info.vertices[0].color, glm::u8vec4(0, 0, 255, 255));
  EXPECT_EQ(info.vertices[1].color, glm::u8vec4(255, 0, 0, 255));
  EXPECT_EQ(info.vertices[2].color, glm::u8vec4(0, 255, 0, 255));
  EXPECT_EQ(info.vertices[3].color, glm::u8vec4(255, 255, 255, 128));
  EXPECT_EQ(info.vertices[6].color, glm::u8vec4(0, 0, 0, 255));    // red tag times green
  EXPECT_EQ(info.vertices[5].color, glm::u8vec4(255, 0, 0, 255));  // red tag times red
  label->enableVertexGradient = false;
  label->ForceMeshUpdate();
  EXPECT_EQ(info.vertices[0].color, glm::u8vec4(255, 255, 255, 255));
}

}  // namespace
