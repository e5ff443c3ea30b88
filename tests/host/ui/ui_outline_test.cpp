// UIOutline on real graphics and rich-text labels, with the canvas update run by the player.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/shader.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/ui_fonts.h"
#include "host/ui/ui_outline.h"
#include "ui_fixture.h"

namespace vorlan {
namespace {

using engine::UIVertex;

// The z and w of uv0 carry marker values that the outline has to pass through unchanged.
UIVertex At(float x, float y, float u, float v) {
  UIVertex vertex;
  vertex.position = {x, y, 0.0f};
  vertex.uv0 = {u, v, 0.25f, 0.75f};
  return vertex;
}

// A 20 x 10 glyph at the origin, its picture at u 0.5..0.6, v 0.2..0.3 on the atlas.
const UIVertex kBL = At(0, 0, 0.5f, 0.2f), kTL = At(0, 10, 0.5f, 0.3f), kTR = At(20, 10, 0.6f, 0.3f),
               kBR = At(20, 0, 0.6f, 0.2f);
// The glyph's linear mapping from position to atlas, continued past its edges. A corner moved to
// (-3, 13) must get u = 0.5 - 3 * 0.005 = 0.485 and v = 0.2 + 13 * 0.01 = 0.33, otherwise the
// picture would stretch with the quad.
glm::vec2 UvAt(glm::vec2 p) { return {0.5f + p.x * 0.1f / 20.0f, 0.2f + p.y * 0.1f / 10.0f}; }

TEST(UIOutlineMeshTest, AQuadInEitherTriangleOrderGrowsByTheWidthWithItsTextureMappingKept) {
  // Both orders describe the same quad. The second checks that the result does not depend on a
  // triangle starting with a vertical side.
  const std::vector<std::vector<UIVertex>> orders = {
      {kBL, kTL, kTR, kTR, kBR, kBL},  // the label's order
      {kTL, kTR, kBR, kBR, kBL, kTL},  // starting with a horizontal side
  };
  for (const float w : {0.0f, 3.0f}) {
    for (std::size_t o = 0; o < orders.size(); ++o) {
      std::vector<UIVertex> mesh = orders[o];
      UIOutline::ProcessVertices(mesh, w);
      for (std::size_t i = 0; i < mesh.size(); ++i) {
        const glm::vec2 before(orders[o][i].position), after(mesh[i].position);
        // The glyph's middle is (10, 5), and each corner moves away from it by w on both axes, so
        // (20, 10) becomes (23, 13) at width 3.
        const glm::vec2 expected = before + glm::vec2(before.x > 10 ? w : -w, before.y > 5 ? w : -w);
        EXPECT_NEAR(after.x, expected.x, 1e-5f) << "order " << o << " width " << w << " vertex " << i;
        EXPECT_NEAR(after.y, expected.y, 1e-5f) << "order " << o << " width " << w << " vertex " << i;
        const glm::vec2 uv(mesh[i].uv0);
        EXPECT_NEAR(uv.x, UvAt(after).x, 1e-6f) << "order " << o << " vertex " << i;
        EXPECT_NEAR(uv.y, UvAt(after).y, 1e-6f) << "order " << o << " vertex " << i;
        EXPECT_EQ(mesh[i].uv0.z, 0.25f);
        EXPECT_EQ(mesh[i].uv0.w, 0.75f);
        // uv1 and uv2 hold the lowest and highest atlas coordinates of the picture before it grew.
        // At width 3 the corner's u is 0.485, yet uv1 has to stay at 0.5.
        EXPECT_EQ(mesh[i].uv1, glm::vec4(0.5f, 0.2f, 0.0f, 0.0f));
        EXPECT_EQ(mesh[i].uv2, glm::vec4(0.6f, 0.3f, 0.0f, 0.0f));
      }
    }
  }
}

TEST(UIOutlineMeshTest, DegenerateTrianglesGiveNoNaN) {
  // Seven vertices make two triangles and one left over. A zero side or a zero area would turn a
  // division into NaN, and a NaN position or uv would spoil the drawing.
  std::vector<UIVertex> mesh = {kBL, kBL, kTR, kTL, kTL, kTL, kBR};  // a zero side, a point, a spare vertex
  UIOutline::ProcessVertices(mesh, 2.0f);
  for (const UIVertex& v : mesh) {
    EXPECT_FALSE(std::isnan(v.uv0.x) || std::isnan(v.uv0.y) || std::isnan(v.position.x));
  }
  EXPECT_EQ(mesh[6].position, kBR.position);  // not part of a whole triangle
}

class UIOutlineTest : public testing::UiWidgetTest {};

TEST_F(UIOutlineTest, WidthsOutsideZeroToEightChangeNothingAndTheMaterialIsMadeOnce) {
  engine::SceneObject* o = Element("Box");
  auto* graphic = o->AddComponent<engine::Graphic>();
  auto* outline = o->AddComponent<UIOutline>();
  // No Frame has run yet, so the setter itself must set the outline up and create the material
  // that the next lines read.
  outline->SetWidth(3);
  const auto material = graphic->material();
  ASSERT_TRUE(material);
  EXPECT_EQ(material->shader, "UI/Outline");
  EXPECT_EQ(material->GetFloat("_OutlineWidth"), 3.0f);
  // These are the nearest integers outside the range, while 8, set below, is the highest width
  // accepted. A refused value must leave both the field and the material as they were.
  for (int bad : {9, -1}) {
    outline->SetWidth(bad);
    EXPECT_EQ(outline->OutlineWidth, 3);
    EXPECT_EQ(material->GetFloat("_OutlineWidth"), 3.0f);
  }
  outline->SetWidth(8);
  outline->SetColor({0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_EQ(graphic->material(), material);  // the same material, never a new one per call
  EXPECT_EQ(material->GetFloat("_OutlineWidth"), 8.0f);
  EXPECT_EQ(material->GetVector("_OutlineColor"), glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
  // The picture's rectangle travels in uv1 and uv2, which reach the shader only if the canvas
  // passes those channels on. The outline has to switch them on itself.
  EXPECT_TRUE(engine::HasChannel(canvas()->additionalShaderChannels, engine::AdditionalCanvasShaderChannels::TexCoord1));
  EXPECT_TRUE(engine::HasChannel(canvas()->additionalShaderChannels, engine::AdditionalCanvasShaderChannels::TexCoord2));

  // The mesh is grown at the canvas update: the 400 x 100 box by 8 a side.
  Frame();
  // The box is centred, so its left edge is at -200 and the search can start from 0. Growing by 8
  // gives -208.
  float minX = 0;
  for (const UIVertex& v : graphic->mesh().vertices()) minX = std::min(minX, v.position.x);
  EXPECT_EQ(minX, -208.0f);
}

TEST_F(UIOutlineTest, WidthZeroKeepsTheGeometryAndFillsTheRectangles) {
  engine::SceneObject* o = Element("Box");
  auto* graphic = o->AddComponent<engine::Graphic>();
  o->AddComponent<UIOutline>();
  Frame();  // Start initialises; width 0
  ASSERT_EQ(graphic->mesh().currentVertCount(), 6);
  for (const UIVertex& v : graphic->mesh().vertices()) {
    EXPECT_EQ(std::abs(v.position.x), 200.0f);
    EXPECT_EQ(std::abs(v.position.y), 50.0f);
    // At width 0 the two rectangle channels are still filled. A plain graphic shows its whole
    // picture, hence the corners (0, 0) and (1, 1).
    EXPECT_EQ(v.uv1, glm::vec4(0.0f));
    EXPECT_EQ(v.uv2, glm::vec4(1.0f, 1.0f, 0.0f, 0.0f));
  }
}

TEST_F(UIOutlineTest, LabelsSharingAMaterialKeepTheirOwnColours) {
  auto shared = engine::CreateMaterial(*engine::Shader::Find("UI/Outline"));
  shared->SetVector("_OutlineColor", {1, 1, 1, 1});
  UIOutline* outlines[2];
  engine::RichTextLabel* labels[2];
  for (int i = 0; i < 2; ++i) {
    engine::SceneObject* o = Element(i ? "B" : "A");
    labels[i] = o->AddComponent<engine::RichTextLabel>();
    // Both labels hold the same material before their outlines are set up. Each outline must take
    // its own copy, or the second SetColor would turn the first label blue too.
    labels[i]->SetMaterial(shared);
    outlines[i] = o->AddComponent<UIOutline>();
  }
  outlines[0]->SetColor({1, 0, 0, 1});
  outlines[1]->SetColor({0, 0, 1, 1});
  EXPECT_NE(labels[0]->material(), labels[1]->material());
  EXPECT_NE(labels[0]->material(), shared);
  EXPECT_EQ(labels[0]->material()->GetVector("_OutlineColor"), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(labels[1]->material()->GetVector("_OutlineColor"), glm::vec4(0, 0, 1, 1));
  // The copies are what gets changed, so the shared material stays white for its other users.
  EXPECT_EQ(shared->GetVector("_OutlineColor"), glm::vec4(1, 1, 1, 1));
}

TEST_F(UIOutlineTest, AnotherShaderIsReplacedAndAMissingGraphicIsReported) {
  engine::SceneObject* o = Element("Box");
  auto* graphic = o->AddComponent<engine::Graphic>();
  // The outline swaps the graphic's material for one with its own shader. It must not change the
  // shader of this one, which others may hold.
  auto plain = engine::CreateMaterial(*engine::Shader::Find("UI/Default"));
  graphic->SetMaterial(plain);
  auto* outline = o->AddComponent<UIOutline>();
  outline->SetWidth(1);
  EXPECT_EQ(graphic->material()->shader, "UI/Outline");
  EXPECT_EQ(plain->shader, "UI/Default");

  // Without a graphic there is nothing to outline, so the call has to report it and return without
  // using a missing component.
  Element("Empty")->AddComponent<UIOutline>()->SetWidth(1);
  EXPECT_TRUE(log.Has("[Others][UIOutline]No Graphic Component!"));
}

// Counts the enable and disable calls of its object.
class EnableCounter : public engine::Behaviour {
 public:
  // Switching the object or its components off and on would show up in these counts, which is how
  // the atlas test below proves that no such detour was taken.
  int enables = 0, disables = 0;

 protected:
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};

TEST_F(UIOutlineTest, AnAtlasRebuildLaysTheLabelOutAgainWithoutDisablingAnything) {
  engine::SceneObject* o = Element("Label");
  auto* label = o->AddComponent<engine::RichTextLabel>();
  auto* outline = o->AddComponent<UIOutline>();
  auto* counter = o->AddComponent<EnableCounter>();
  label->SetText("Outlined");
  outline->SetWidth(2);
  int rebuilds = 0;
  // The listener is added before the first Frame and the count is checked after the second, so
  // exactly one notification is allowed over the whole span.
  label->AddGeometryRebuiltListener([&] { ++rebuilds; });
  Frame();
  // The first enable is already counted by now, so later checks compare with this figure and not
  // with zero.
  const int enables = counter->enables;

  // The rebuild only marks the outline. The new layout, and the clearing of the mark, wait for the
  // next canvas update. "Outlined" has 8 letters of 6 vertices each, 48 before and after.
  engine::UiFonts::RebuildAtlas();
  EXPECT_TRUE(outline->textureChanged());
  EXPECT_EQ(label->mesh().currentVertCount(), 8 * 6);  // the old mesh until the canvas update
  Frame();
  EXPECT_FALSE(outline->textureChanged());
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(counter->enables, enables);
  EXPECT_EQ(counter->disables, 0);
  EXPECT_GT(engine::UiFonts::Atlas().glyphCount(), 0u);  // the glyphs were placed again
  EXPECT_EQ(label->mesh().currentVertCount(), 8 * 6);

  // Disabled, it no longer listens.
  outline->SetEnabled(false);
  engine::UiFonts::RebuildAtlas();
  EXPECT_FALSE(outline->textureChanged());
}

}  // namespace
}  // namespace vorlan
