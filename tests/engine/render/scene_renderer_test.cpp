// The software path of the scene renderer against reviewed images (tests/fixtures/render).
// Each scene is small and built in code; frames are compared pixel for pixel unless a
// tolerance is stated.
#include <gtest/gtest.h>

#include "engine/motion/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/frame_output.h"
#include "engine/render/graphics_settings.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/render/sorting_layers.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_fonts.h"
#include "fixtures/engine_fixture.h"
#include "golden.h"

using namespace engine;
using vorlan::testing::ExpectMatchesGolden;

namespace {

using Rgba = glm::u8vec4;

// A texture of w x h filled by fn(x, y) (y from the top).
template <typename Fn>
std::shared_ptr<Texture2D> MakeTexture(int w, int h, Fn fn) {
  auto t = Texture2D::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->SetPixel(x, y, fn(x, y));
  return t;
}

std::shared_ptr<Sprite> WholeSprite(const std::shared_ptr<Texture2D>& t, float ppu = 16.0f) {
  auto s = Sprite::Create(t, {0, 0, static_cast<float>(t->width()), static_cast<float>(t->height())}, {0.5f, 0.5f});
  s->SetPixelsPerUnit(ppu);
  return s;
}

// Quadrants red (top-left), green (top-right), blue (bottom-left), white (bottom-right) and a
// black first column, so colour, flips and orientation all show.
std::shared_ptr<Texture2D> QuadrantTexture() {
  return MakeTexture(16, 16, [](int x, int y) {
    if (x == 0) return Rgba{0, 0, 0, 255};
    if (y < 8) return x < 8 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    return x < 8 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 255, 255};
  });
}

std::shared_ptr<Texture2D> White() {
  return MakeTexture(16, 16, [](int, int) { return Rgba{255, 255, 255, 255}; });
}

class SceneRendererTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override { SortingLayers::SetLayers({"Default"}); }
  void TearDown() override {
    SortingLayers::SetLayers({"Default"});
    GraphicsSettings::ClearGlobalKeywords();
  }

  // A headless frame of that size, the screen set to match.
  void Open(int w, int h) {
    Screen::SetResolution(w, h);
    std::string error;
    output = FrameOutput::CreateHeadless(w, h, &error);
    ASSERT_TRUE(output) << error;
  }

  // An orthographic camera 10 units in front of the z = 0 plane: 16 pixels per unit on a
  // 64-pixel-high frame.
  Camera* AddCamera(glm::vec4 background = {0.2f, 0.2f, 0.2f, 1.0f}) {
    SceneObject* o = SceneObject::Create("Camera");
    o->transform().SetPosition({0.0f, 0.0f, -10.0f});
    auto* camera = o->AddComponent<Camera>();
    camera->orthographicSize = 2.0f;
    camera->backgroundColor = background;
    return camera;
  }

  SpriteRenderer* AddSprite(const std::shared_ptr<Sprite>& sprite, glm::vec2 at, glm::vec4 color = glm::vec4(1.0f)) {
    SceneObject* o = SceneObject::Create("Sprite");
    o->transform().SetPosition({at, 0.0f});
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->color = color;
    return r;
  }

  // An overlay canvas the size of the screen (no scaler: one unit is one pixel).
  SceneObject* AddCanvas() {
    SceneObject* o = SceneObject::Create("Canvas");
    o->AddComponent<RectTransform>();
    o->AddComponent<Canvas>();
    return o;
  }

  template <typename G>
  G* AddUi(SceneObject* parent, glm::vec2 position, glm::vec2 size) {
    SceneObject* o = SceneObject::Create("Ui");
    o->transform().SetParent(&parent->transform(), false);
    auto* rect = o->AddComponent<RectTransform>();
    rect->anchoredPosition = position;
    rect->sizeDelta = size;
    return o->AddComponent<G>();
  }

  Texture2D& Draw() {
    Frame();  // the canvas update places the UI
    output->Render();
    output->ReadPixels(frame);
    return frame;
  }

  std::unique_ptr<FrameOutput> output;
  Texture2D frame;
};

TEST_F(SceneRendererTest, SpriteWithColourAndFlips) {
  Open(96, 64);
  AddCamera();
  auto sprite = WholeSprite(QuadrantTexture());
  AddSprite(sprite, {-2.0f, 0.75f});
  AddSprite(sprite, {0.0f, 0.75f}, {1.0f, 1.0f, 0.0f, 1.0f})->flipX = true;
  AddSprite(sprite, {2.0f, 0.75f}, {1.0f, 1.0f, 1.0f, 0.5f})->flipY = true;
  AddSprite(sprite, {0.0f, -1.0f})->transform().SetLocalScale({3.0f, 1.0f, 1.0f});
  ExpectMatchesGolden(Draw(), "sprite_colour_flip");
  // A steady second frame uploads nothing and draws the same.
  const Texture2D first = frame;
  output->Render();
  EXPECT_EQ(output->scene().stats().textureUploads, 0);
  output->ReadPixels(frame);
  EXPECT_EQ(vorlan::testing::CountDifferent(first, frame, 0), 0);
}

TEST_F(SceneRendererTest, SortingLayersAndOrdersCrossTheSceneOrder) {
  SortingLayers::SetLayers({"Back", "Default", "Front"});
  Open(96, 64);
  AddCamera();
  auto white = WholeSprite(White());
  struct Square {
    const char* layer;
    int order;
    glm::vec2 at;
    glm::vec4 color;
  };
  // Listed in scene order; expected from back to front: blue, magenta, green, yellow, cyan, red.
  const Square squares[] = {
      {"Front", -5, {-0.4f, 0.4f}, {1, 0, 0, 1}},    // red: front layer beats every order
      {"Default", 10, {0.0f, 0.0f}, {0, 1, 0, 1}},   // green
      {"Back", 100, {0.6f, -0.4f}, {0, 0, 1, 1}},    // blue: back layer, whatever its order
      {"Default", 11, {0.5f, 0.6f}, {1, 1, 0, 1}},   // yellow
      {"Default", 11, {0.9f, 0.3f}, {0, 1, 1, 1}},   // cyan: same order, later in the scene
      {"Default", 3, {-0.5f, -0.5f}, {1, 0, 1, 1}},  // magenta: later, but a lower order
  };
  for (const Square& s : squares) {
    SpriteRenderer* r = AddSprite(white, s.at, s.color);
    r->sortingLayerName = s.layer;
    r->sortingOrder = s.order;
    r->transform().SetLocalScale({1.5f, 1.5f, 1.0f});
  }
  ExpectMatchesGolden(Draw(), "sorting_layers_orders");
}

TEST_F(SceneRendererTest, SpriteMaskShowsInsideAndOutside) {
  Open(96, 64);
  AddCamera();
  auto stripes = WholeSprite(MakeTexture(16, 16, [](int, int y) {
    return (y / 2) % 2 ? Rgba{255, 160, 0, 255} : Rgba{120, 40, 0, 255};
  }));
  auto checker = WholeSprite(MakeTexture(16, 16, [](int x, int y) {
    return ((x / 4) + (y / 4)) % 2 ? Rgba{40, 120, 220, 255} : Rgba{200, 220, 240, 255};
  }));
  SceneObject* maskObject = SceneObject::Create("Mask");
  maskObject->transform().SetPosition({0.5f, 0.0f, 0.0f});
  maskObject->AddComponent<SpriteMask>()->sprite = WholeSprite(White(), 8.0f);  // 2 x 2 units
  SpriteRenderer* inside = AddSprite(stripes, {0.0f, 0.0f});
  inside->transform().SetLocalScale({4.0f, 4.0f, 1.0f});
  inside->maskInteraction = SpriteMaskInteraction::VisibleInsideMask;
  SpriteRenderer* outside = AddSprite(checker, {0.0f, 0.0f});
  outside->transform().SetLocalScale({5.0f, 3.0f, 1.0f});
  outside->maskInteraction = SpriteMaskInteraction::VisibleOutsideMask;
  AddSprite(WholeSprite(QuadrantTexture()), {-2.5f, 1.5f})->sortingOrder = 1;  // no interaction: unclipped
  ExpectMatchesGolden(Draw(), "sprite_mask");
}

TEST_F(SceneRendererTest, SlicedAndFilledImages) {
  Open(96, 64);
  SceneObject* canvas = AddCanvas();
  // 12 x 12 with a 4-pixel dark frame and a light inside: the frame keeps its size when sliced.
  auto framed = Sprite::Create(MakeTexture(12, 12, [](int x, int y) {
                                 const bool edge = x < 4 || y < 4 || x >= 8 || y >= 8;
                                 return edge ? Rgba{30, 60, 160, 255} : Rgba{230, 230, 250, 255};
                               }),
                               {0, 0, 12, 12}, {0.5f, 0.5f});
  framed->SetBorder({4, 4, 4, 4});
  auto gradient = WholeSprite(MakeTexture(16, 16, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(255 - y * 12), 80, 255};
  }));
  Image* sliced = AddUi<Image>(canvas, {-24, 14}, {40, 24});
  sliced->SetSprite(framed);
  sliced->type = Image::Type::Sliced;
  Image* horizontal = AddUi<Image>(canvas, {24, 14}, {40, 16});
  horizontal->SetSprite(gradient);
  horizontal->type = Image::Type::Filled;
  horizontal->fillMethod = Image::FillMethod::Horizontal;
  horizontal->SetFillAmount(0.5f);
  Image* radial = AddUi<Image>(canvas, {-24, -16}, {24, 24});
  radial->SetSprite(gradient);
  radial->type = Image::Type::Filled;
  radial->SetFillAmount(0.3f);  // Radial360 from the bottom, clockwise
  Image* corner = AddUi<Image>(canvas, {24, -16}, {24, 24});
  corner->SetSprite(gradient);
  corner->type = Image::Type::Filled;
  corner->fillMethod = Image::FillMethod::Radial90;
  corner->fillClockwise = false;
  corner->SetFillAmount(0.75f);
  ExpectMatchesGolden(Draw(), "ui_sliced_filled");
}

TEST_F(SceneRendererTest, TextLinesInLatinAndChinese) {
  Open(160, 64);
  std::string error;
  auto font = UiFonts::Library().LoadFont(
      {"system:DejaVuSans.ttf", "", {"system:NotoSansCJK-Regular.ttc#Noto Sans CJK SC"}}, &error);
  ASSERT_TRUE(font) << error;
  SceneObject* canvas = AddCanvas();
  AddUi<Image>(canvas, {0, 0}, {160, 64})->color = {1, 1, 1, 1};
  Text* latin = AddUi<Text>(canvas, {0, 14}, {150, 28});
  latin->text = "Hello, Islands!";
  latin->fontSize = 20;
  latin->alignment = TextAnchor::MiddleCenter;
  latin->color = {0.1f, 0.1f, 0.4f, 1.0f};
  latin->SetFont(font);
  Text* chinese = AddUi<Text>(canvas, {0, -14}, {150, 28});
  chinese->text = "获得 1234 金币";
  chinese->fontSize = 20;
  chinese->alignment = TextAnchor::MiddleCenter;
  chinese->color = {0.6f, 0.1f, 0.0f, 1.0f};
  chinese->SetFont(font);
  ExpectMatchesGolden(Draw(), "text_latin_chinese");
}

TEST_F(SceneRendererTest, CanvasGroupAtHalfAlpha) {
  Open(96, 64);
  SceneObject* canvas = AddCanvas();
  AddUi<Image>(canvas, {0, 0}, {96, 64})->color = {0.9f, 0.9f, 0.2f, 1.0f};
  Image* panel = AddUi<Image>(canvas, {-16, 0}, {48, 40});
  panel->color = {0.1f, 0.2f, 0.8f, 1.0f};
  panel->sceneObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
  Image* child = AddUi<Image>(&panel->sceneObject(), {8, 8}, {24, 16});
  child->color = {1.0f, 0.0f, 0.0f, 1.0f};  // inside the group: half alpha too
  Image* outsideGroup = AddUi<Image>(canvas, {28, 0}, {24, 40});
  outsideGroup->color = {1.0f, 0.0f, 0.0f, 1.0f};
  // Blending rounds differently by one step depending on the blitter SDL picks.
  ExpectMatchesGolden(Draw(), "canvas_group_half", 1);
}

TEST_F(SceneRendererTest, ParticlesAtAFixedSeedAndTime) {
  Open(96, 64);
  AddCamera({0.0f, 0.0f, 0.1f, 1.0f});
  SceneObject* o = SceneObject::Create("Particles");
  o->transform().SetPosition({0.0f, -1.5f, 0.0f});
  auto* system = o->AddComponent<ParticleSystem>();
  system->randomSeed = 7;
  system->main.startLifetime = 2.0f;
  system->main.startSpeed = 1.5f;
  system->main.startSize = 0.25f;
  system->main.startColor = {1.0f, 0.6f, 0.1f, 0.8f};
  system->emission.rateOverTime = 20.0f;
  system->shape.angle = 30.0f;
  o->transform().SetRotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));  // cone points up
  Frames(45);  // 0.75 s
  ASSERT_GT(system->particleCount(), 5);
  ExpectMatchesGolden(Draw(), "particles_seed7");
}

TEST_F(SceneRendererTest, MeshesDrawWithMaterialColourAndAdditiveKeyword) {
  Open(96, 64);
  AddCamera({0, 0, 0, 1});
  auto mesh = std::make_shared<Mesh>();
  mesh->vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  mesh->triangles = {0, 1, 2, 0, 2, 3};
  auto material = std::make_shared<Material>();
  material->color = {0.5f, 0.0f, 0.0f, 1.0f};
  for (float x : {-0.5f, 0.5f}) {
    SceneObject* o = SceneObject::Create("Mesh");
    o->transform().SetPosition({x, 0, 0});
    o->AddComponent<MeshFilter>()->mesh = mesh;
    o->AddComponent<MeshRenderer>()->sharedMaterial = material;
  }
  auto at = [&](int x, int y) { return frame.GetPixel(x, y); };
  Draw();
  EXPECT_EQ(at(48, 32), (Rgba{128, 0, 0, 255}));  // blended over: the top square's colour
  GraphicsSettings::SetShaderKeyword("_BLEND_ADDITIVE", true);
  GraphicsSettings::SetShaderKeyword("SOME_UNKNOWN_KEYWORD", true);  // kept, ignored
  Draw();
  EXPECT_EQ(at(48, 32), (Rgba{255, 0, 0, 255}));  // the overlap adds up
  EXPECT_EQ(at(34, 32), (Rgba{128, 0, 0, 255}));  // one square only
  EXPECT_EQ(at(5, 5), (Rgba{0, 0, 0, 255}));
}

TEST_F(SceneRendererTest, TexturesUploadAgainOnlyWhenChanged) {
  Open(32, 32);
  AddCamera();
  auto texture = White();
  AddSprite(WholeSprite(texture), {0, 0});
  Draw();
  EXPECT_EQ(output->scene().stats().textureUploads, 1);
  Draw();
  EXPECT_EQ(output->scene().stats().textureUploads, 0);
  EXPECT_EQ(frame.GetPixel(16, 16), (Rgba{255, 255, 255, 255}));
  texture->SetPixel(8, 8, {255, 0, 0, 255});  // the sprite's centre texel
  Draw();
  EXPECT_EQ(output->scene().stats().textureUploads, 1);
  EXPECT_EQ(frame.GetPixel(16, 16), (Rgba{255, 0, 0, 255}));
}

TEST_F(SceneRendererTest, SpritesOfOneSheetInARowAreOneDrawCall) {
  Open(96, 64);
  AddCamera();
  auto sheet = QuadrantTexture();
  auto a = Sprite::Create(sheet, {0, 0, 8, 8}, {0.5f, 0.5f});
  auto b = Sprite::Create(sheet, {8, 8, 8, 8}, {0.5f, 0.5f});
  for (int i = 0; i < 10; ++i) AddSprite(i % 2 ? a : b, {i * 0.3f - 1.5f, 0.0f});
  Draw();
  EXPECT_EQ(output->scene().stats().drawCalls, 1);
  EXPECT_EQ(output->scene().stats().triangles, 20);
}

}  // namespace

// Rich-text labels: glyph quads from the UI atlas with per-vertex colours, sprite quads from the
// sprite sheet, the fallback faces for CJK and symbols, and the ellipsis.
class RichTextDrawTest : public SceneRendererTest {
 protected:
  RichTextLabel* AddLabel(SceneObject* canvas, glm::vec2 position, glm::vec2 size, const char* markup) {
    std::string error;
    static const auto font = ParseRichTextFontDescriptor(R"({"familyName": "Labels", "pointSize": 20,
      "file": "system:DejaVuSans.ttf", "boldFile": "system:DejaVuSans-Bold.ttf",
      "fallbacks": ["system:NotoSansCJK-Regular.ttc#Noto Sans CJK SC", "system:DejaVuMathTeXGyre.ttf"]})");
    auto* label = AddUi<RichTextLabel>(canvas, position, size);
    label->font = font;
    label->fontSize = 20;
    label->color = {0.1f, 0.1f, 0.1f, 1.0f};
    label->SetText(markup);
    return label;
  }
  SceneObject* WhiteCanvas(int w, int h) {
    Open(w, h);
    SceneObject* canvas = AddCanvas();
    AddUi<Image>(canvas, {0, 0}, {static_cast<float>(w), static_cast<float>(h)})->color = {1, 1, 1, 1};
    return canvas;
  }
};

TEST_F(RichTextDrawTest, NestedTagsWithACornerGradient) {
  SceneObject* canvas = WhiteCanvas(240, 64);
  AddLabel(canvas, {0, 14}, {230, 28}, "<color=#c00000ff>red <b>bold <i>both</i></b></color> <size=28>big</size>");
  RichTextLabel* gradient = AddUi<RichTextLabel>(canvas, {0, -14}, {230, 28});
  gradient->fontSize = 24;
  gradient->alignment = TextAnchor::MiddleCenter;
  gradient->enableVertexGradient = true;
  gradient->colorGradient = VertexGradient({1, 0, 0, 1}, {1, 0.6f, 0, 1}, {0, 0, 1, 1}, {0, 0.6f, 0, 1});
  gradient->SetText("<b>Gradient</b>");
  ExpectMatchesGolden(Draw(), "rich_text_nested_gradient");
}

TEST_F(RichTextDrawTest, SpriteTagsShowTheirSheetPictures) {
  SceneObject* canvas = WhiteCanvas(160, 40);
  auto sprites = std::make_shared<RichTextSpriteAsset>();
  sprites->spriteSheet = MakeTexture(32, 16, [](int x, int y) {
    if (x < 16) return (x - 8) * (x - 8) + (y - 8) * (y - 8) < 49 ? Rgba{240, 190, 0, 255} : Rgba{0, 0, 0, 0};
    return std::abs(x - 24) + std::abs(y - 8) < 8 ? Rgba{0, 160, 230, 255} : Rgba{0, 0, 0, 0};
  });
  RichTextSpriteAsset::Glyph coin, gem;
  coin.index = 1;
  coin.width = coin.height = 16;
  gem.index = 2;
  gem.x = 16;
  gem.width = gem.height = 16;
  sprites->glyphTable = {coin, gem};
  sprites->characterTable = {{"coin", 1, 1.0f}, {"gem", 2, 1.0f}};
  sprites->UpdateLookupTables();
  RichTextLabel* label = AddUi<RichTextLabel>(canvas, {0, 0}, {150, 30});
  label->spriteAsset = sprites;
  label->fontSize = 20;
  label->color = {0.1f, 0.1f, 0.1f, 1.0f};
  label->alignment = TextAnchor::MiddleCenter;
  label->SetText("12 <sprite name=coin> 3 <sprite name=\"gem\">");
  ExpectMatchesGolden(Draw(), "rich_text_sprites");
  // The glyph page and the sheet are uploaded once: a steady frame uploads nothing.
  output->Render();
  EXPECT_EQ(output->scene().stats().textureUploads, 0);
}

TEST_F(RichTextDrawTest, FallbackFacesAndAnEllipsis) {
  SceneObject* canvas = WhiteCanvas(200, 64);
  AddLabel(canvas, {0, 14}, {190, 28}, "获得 <color=#b00000ff>∑ 1234</color> 金币");
  RichTextLabel* cut = AddLabel(canvas, {0, -14}, {190, 28}, "");
  cut->overflowMode = TextOverflowModes::Ellipsis;
  cut->enableWordWrapping = false;
  cut->SetText("A label much too long for its box");
  ExpectMatchesGolden(Draw(), "rich_text_fallback_ellipsis");
}

namespace {

// Red (order 9) and green (order 4) sit in one sorting group, blue (no group) between them by
// order: the group sorts as a unit at its own order, its members by theirs inside it.
TEST_F(SceneRendererTest, SortingGroupSortsItsRenderersAsOneUnit) {
  struct Case {
    bool groupOn;
    int groupOrder;
    int blueOrder;
    Rgba center;
  };
  const Case cases[] = {
      {true, 5, 6, {0, 0, 255, 255}},   // the group below blue, though red's own order is higher
      {true, 7, 6, {255, 0, 0, 255}},   // the group above blue; red leads inside it
      {false, 7, 10, {0, 0, 255, 255}}, // no group: each by its own order
      {false, 7, 6, {255, 0, 0, 255}},
  };
  Open(96, 64);
  AddCamera();
  auto white = WholeSprite(White());
  SceneObject* groupObject = SceneObject::Create("Group");
  auto* group = groupObject->AddComponent<SortingGroup>();
  SpriteRenderer* red = AddSprite(white, {0.0f, 0.0f}, {1, 0, 0, 1});
  SpriteRenderer* green = AddSprite(white, {0.0f, 0.0f}, {0, 1, 0, 1});
  red->transform().SetParent(&groupObject->transform(), true);
  green->transform().SetParent(&groupObject->transform(), true);
  red->sortingOrder = 9;
  green->sortingOrder = 4;
  SpriteRenderer* blue = AddSprite(white, {0.0f, 0.0f}, {0, 0, 1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.groupOn << " " << c.groupOrder << " " << c.blueOrder);
    group->SetEnabled(c.groupOn);
    group->sortingOrder = c.groupOrder;
    blue->sortingOrder = c.blueOrder;
    EXPECT_EQ(Draw().GetPixel(48, 32), c.center);
  }
}

}  // namespace
