// UI meshes: the vertex helper, mesh and material modifiers at the canvas update, the pre-render
// notification, rich-text label characters and links with the real UI font, shaders by name
// and the texture side limit.
#include <gtest/gtest.h>

#include "engine/content/assets.h"
#include "engine/render/shader.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_fonts.h"
#include "engine/ui/ui_vertex.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

// Checks the helper's two forms of geometry: shared vertices with an index list, and a flat stream
// holding one vertex per index.
TEST(VertexHelperTest, QuadsBecomeTriangleStreamsAndBack) {
  VertexHelper vh;
  UIVertex quad[4];
  // Each vertex carries its own number as x, so a position read from the stream later tells which
  // vertex it came from.
  for (int i = 0; i < 4; ++i) quad[i].position = glm::vec3(static_cast<float>(i), 0.0f, 0.0f);
  vh.AddUIVertexQuad(quad);
  EXPECT_EQ(vh.currentVertCount(), 4);
  // The two triangles share the diagonal from corner 0 to corner 2, so four vertices need six
  // indices.
  EXPECT_EQ(vh.indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_FALSE(vh.AddTriangle(0, 1, 4));  // no vertex 4
  UIVertex out;
  EXPECT_FALSE(vh.PopulateUIVertex(out, 4));

  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  ASSERT_EQ(stream.size(), 6u);
  // Stream entries follow the index list 0, 1, 2, 2, 3, 0: entry 3 is vertex 2 and entry 5 is
  // vertex 0 again.
  EXPECT_EQ(stream[3].position.x, 2.0f);
  EXPECT_EQ(stream[5].position.x, 0.0f);
  stream.emplace_back();  // a partial triangle is dropped
  vh.AddUIVertexTriangleStream(stream);
  // Seven vertices went in and six were kept. The stream replaces the quad's contents; appending
  // would have given ten.
  EXPECT_EQ(vh.currentVertCount(), 6);
  EXPECT_EQ(vh.currentIndexCount(), 6);
}

// Moves every vertex right by `shift` and counts its calls.
class Shift : public Behaviour, public IMeshModifier {
 public:
  float shift = 10.0f;
  int calls = 0;
  void ModifyMesh(VertexHelper& vh) override {
    ++calls;
    UIVertex v;
    for (int i = 0; i < vh.currentVertCount(); ++i) {
      // The vertex is copied out into a local, so the change reaches the mesh only through
      // SetUIVertex.
      vh.PopulateUIVertex(v, i);
      v.position.x += shift;
      vh.SetUIVertex(v, i);
    }
  }
};

// Ignores the material passed in and returns the same object on each call, which lets a test
// recognise it by comparing pointers.
class Swap : public Behaviour, public IMaterialModifier {
 public:
  std::shared_ptr<Material> other = std::make_shared<Material>();
  std::shared_ptr<Material> GetModifiedMaterial(const std::shared_ptr<Material>&) override { return other; }
};

class UiMeshTest : public vorlan::testing::EngineTest {
 protected:
  // The resolution is shared state outside the fixture, so the destructor sets 1280 x 720 for
  // whichever test runs next.
  UiMeshTest() { Screen::SetResolution(800, 600); }
  ~UiMeshTest() override { Screen::SetResolution(1280, 720); }

  // A 200 x 100 element centred on an 800 x 600 overlay canvas.
  SceneObject* Element(const char* name) {
    // The canvas is made on the first call and shared by later elements of the same test. Each
    // test gets a new fixture, so the pointer starts out null again.
    if (!canvas_) {
      canvas_ = SceneObject::Create("Canvas");
      canvas_->AddComponent<RectTransform>();
      canvas_->AddComponent<Canvas>();
    }
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&canvas_->transform(), false);
    o->AddComponent<RectTransform>()->sizeDelta = {200.0f, 100.0f};
    return o;
  }

  SceneObject* canvas_ = nullptr;
};

TEST_F(UiMeshTest, DirtyGraphicsAreRebuiltAfterThePreRenderListenersWithEnabledModifiersOnly) {
  SceneObject* o = Element("Box");
  auto* g = o->AddComponent<Graphic>();
  auto* shift = o->AddComponent<Shift>();
  std::vector<std::string> order;
  // Records whether the graphic is still waiting for its rebuild when the listener runs; "dirty"
  // shows that listeners come first and can still change what gets built. The lambda refers to
  // locals of this test, so it has to be removed before they go out of scope.
  const int id = Canvas::AddWillRenderCanvasesListener([&] { order.push_back(g->verticesDirty() ? "dirty" : "clean"); });

  Frame();
  ASSERT_EQ(order, (std::vector<std::string>{"dirty"}));
  ASSERT_EQ(g->mesh().currentVertCount(), 4);
  // A 200 x 100 rectangle around its centre has its bottom-left corner at (-100, -50), and the
  // modifier moves that to x = -90.
  EXPECT_EQ(g->mesh().vertices()[0].position, glm::vec3(-100.0f + 10.0f, -50.0f, 0.0f));  // bottom-left, shifted
  EXPECT_EQ(g->mesh().vertices()[2].uv0, glm::vec4(1.0f, 1.0f, 0.0f, 0.0f));

  Frame();  // nothing dirty: not made again
  EXPECT_EQ(shift->calls, 1);
  shift->SetEnabled(false);
  // Marking the vertices dirty by hand forces a rebuild, so the unchanged call count is due to the
  // disabled modifier and not to a skipped rebuild.
  g->SetVerticesDirty();
  Frame();
  EXPECT_EQ(shift->calls, 1);
  // Back at -100: the rebuild starts from the rectangle and not from the previously shifted mesh.
  EXPECT_EQ(g->mesh().vertices()[0].position.x, -100.0f);
  Canvas::RemoveWillRenderCanvasesListener(id);
  Frame();
  // Three of the four frames ran before the removal. The listener is called on each of those, even
  // when nothing is dirty.
  EXPECT_EQ(order.size(), 3u);
}

TEST_F(UiMeshTest, MaterialModifiersPickTheRenderedMaterial) {
  SceneObject* o = Element("Box");
  auto* g = o->AddComponent<Graphic>();
  EXPECT_EQ(g->materialForRendering(), Graphic::defaultMaterial());
  EXPECT_EQ(g->materialForRendering()->shader, "UI/Default");
  auto* swap = o->AddComponent<Swap>();
  // No frame is run in this test: the modifiers are consulted when the material is asked for, so
  // adding or disabling one shows at once.
  EXPECT_EQ(g->materialForRendering(), swap->other);
  swap->SetEnabled(false);
  EXPECT_EQ(g->materialForRendering(), Graphic::defaultMaterial());
}

TEST_F(UiMeshTest, LabelCharactersRunBottomLeftTopLeftTopRightBottomRightOnTheirBaseline) {
  SceneObject* o = Element("Label");
  auto* label = o->AddComponent<RichTextLabel>();
  label->color = {1.0f, 1.0f, 1.0f, 0.5f};
  label->SetText("Ab <color=#ff0000>c</color>");
  const RichTextInfo& info = label->textInfo();
  // Tags produce no characters, but the space does: "A", "b", " " and "c".
  ASSERT_EQ(info.characterCount(), 4);
  const RichTextCharacterInfo& a = info.characterInfo[0];
  const RichTextCharacterInfo& space = info.characterInfo[2];
  const RichTextCharacterInfo& c = info.characterInfo[3];
  EXPECT_TRUE(a.isVisible);
  EXPECT_FALSE(space.isVisible);
  EXPECT_EQ(space.character, u' ');
  // Corners: left side shared, right side shared, top above bottom; the baseline is between
  // them for "A" (no descender) at its bottom.
  EXPECT_EQ(a.bottomLeft.x, a.topLeft.x);
  EXPECT_EQ(a.topRight.x, a.bottomRight.x);
  EXPECT_GT(a.topRight.x, a.topLeft.x);
  EXPECT_GT(a.topLeft.y, a.bottomLeft.y);
  EXPECT_NEAR(a.bottomLeft.y, a.baseLine, 1.0f);
  // The label is 100 high and its coordinates start from the centre, so the top edge is at y = 50.
  EXPECT_LT(a.baseLine, 50.0f);  // below the rectangle's top
  EXPECT_EQ(a.baseLine, c.baseLine);
  // The mesh holds the visible characters' corners in the same order.
  ASSERT_EQ(info.vertices.size(), 12u);
  // The space takes no vertices, so "A" starts at 0, "b" at 4 and "c" at 8, although "c" is
  // character 3. Use vertexIndex to reach the mesh, not the character index times four.
  EXPECT_EQ(c.vertexIndex, 8);
  EXPECT_EQ(info.vertices[8].position, c.bottomLeft);
  EXPECT_EQ(info.vertices[9].position, c.topLeft);
  EXPECT_EQ(info.vertices[10].position, c.topRight);
  EXPECT_EQ(info.vertices[11].position, c.bottomRight);
  // uv0 of a glyph picture: top above bottom, inside the atlas page.
  EXPECT_GT(info.vertices[9].uv0.y, info.vertices[8].uv0.y);
  EXPECT_LE(info.vertices[10].uv0.x, 1.0f);
  // Colours: the label's, or the tag's, at the label's alpha.
  EXPECT_EQ(a.color, glm::u8vec4(255, 255, 255, 128));
  EXPECT_EQ(c.color, glm::u8vec4(255, 0, 0, 128));
  EXPECT_EQ(info.vertices[8].color, c.color);
  EXPECT_FLOAT_EQ(info.boundsMin.x, a.bottomLeft.x);
  EXPECT_FLOAT_EQ(info.boundsMax.x, c.topRight.x);

  Frame();  // the mesh: one quad per visible character
  EXPECT_EQ(label->mesh().currentVertCount(), 12);
  // Three visible characters at two triangles each, six indices per quad.
  EXPECT_EQ(label->mesh().currentIndexCount(), 18);
}

TEST_F(UiMeshTest, LinksAreHitByTheirCharactersOnly) {
  SceneObject* o = Element("Label");
  auto* label = o->AddComponent<RichTextLabel>();
  // One link id is quoted and the other bare; both must come out without quotes.
  label->SetText(R"(Go <link="https://a.example/x">here</link> or <link=two>there</link>)");
  Frame();  // places the label at the canvas centre (400, 300)
  const RichTextInfo& info = label->textInfo();
  ASSERT_EQ(info.linkInfo.size(), 2u);
  EXPECT_EQ(info.linkInfo[0].linkId, "https://a.example/x");
  EXPECT_EQ(info.linkInfo[1].linkId, "two");
  EXPECT_EQ(info.linkInfo[0].characterCount, 4);
  const RichTextCharacterInfo& h = info.characterInfo[static_cast<std::size_t>(info.linkInfo[0].firstCharacterIndex)];
  EXPECT_EQ(h.character, u'h');
  const glm::vec2 centre(400.0f, 300.0f);
  // Character corners are relative to the label's centre, so adding the centre's screen position
  // gives a screen point. The middle of the glyph's box keeps the point clear of its edges.
  const glm::vec2 onH = centre + glm::vec2((h.bottomLeft.x + h.topRight.x) / 2, (h.bottomLeft.y + h.topRight.y) / 2);
  EXPECT_EQ(label->FindIntersectingLink(onH, nullptr), 0);
  const RichTextCharacterInfo& g = info.characterInfo[0];  // "G", outside links
  EXPECT_EQ(label->FindIntersectingLink(centre + glm::vec2(g.bottomLeft.x + 1, g.bottomLeft.y + 1), nullptr), -1);
  // The rectangle reaches down to y = -50, so this point is inside the label and still misses: the
  // hit test goes by characters, not by the label's area.
  EXPECT_EQ(label->FindIntersectingLink(centre + glm::vec2(0.0f, -45.0f), nullptr), -1);  // below the line
}

TEST_F(UiMeshTest, AnAtlasRebuildTellsItsListeners) {
  int told = 0;
  const int id = UiFonts::AddAtlasRebuiltListener([&] { ++told; });
  SceneObject* o = Element("Label");
  o->AddComponent<RichTextLabel>()->SetText("x");
  // Setting the text is enough to put glyphs in the atlas by the time it is read here; no frame
  // has run.
  EXPECT_GT(UiFonts::Atlas().glyphCount(), 0u);
  UiFonts::RebuildAtlas();
  // A rebuild leaves the atlas empty at this point, so glyph positions taken from it earlier no
  // longer hold.
  EXPECT_EQ(UiFonts::Atlas().glyphCount(), 0u);
  UiFonts::RemoveAtlasRebuiltListener(id);
  UiFonts::RebuildAtlas();
  // The second rebuild came after the removal and is not counted.
  EXPECT_EQ(told, 1);
}

TEST(ShaderTest, BuiltInShadersAreFoundAndMaterialInstancesAreCopies) {
  // A fatal check, because the result of the same lookup is dereferenced below.
  ASSERT_TRUE(Shader::Find("UI/Outline"));
  EXPECT_FALSE(Shader::Find("UI/Nothing"));
  Shader::Register("Custom/Glow");
  EXPECT_EQ(Shader::Find("Custom/Glow")->name(), "Custom/Glow");
  auto material = CreateMaterial(*Shader::Find("UI/Outline"));
  EXPECT_EQ(material->shader, "UI/Outline");
  material->SetFloat("_OutlineWidth", 2.0f);
  auto instance = InstantiateMaterial(*material);
  instance->SetFloat("_OutlineWidth", 5.0f);
  // The instance has its own property values: setting 5 on it leaves 2 on the source, while the
  // shader name is carried over.
  EXPECT_EQ(material->GetFloat("_OutlineWidth"), 2.0f);
  EXPECT_EQ(instance->shader, "UI/Outline");
}

TEST(TextureTest, SidesAboveTheLimitAreRefusedAndFormatsHaveNames) {
  EXPECT_TRUE(Texture2D::Create(8192, 1));
  // The limit of 8192 is inclusive and applies to width and height separately, however small the
  // other side is.
  EXPECT_FALSE(Texture2D::Create(8193, 1));
  EXPECT_FALSE(Texture2D::Create(1, 8193));
  auto texture = Texture2D::Create(2, 2);
  EXPECT_FALSE(texture->Resize(9000, 2));
  // A refused Resize leaves the texture at its old size and still usable.
  EXPECT_EQ(texture->width(), 2);
  EXPECT_EQ(TextureFormatName(texture->format()), "RGBA32");
  TextureFormat f{};
  ASSERT_TRUE(TextureFormatFromName("ASTC_4x4", f));
  EXPECT_EQ(f, TextureFormat::ASTC_4x4);
  // An unknown name is reported through the return value.
  EXPECT_FALSE(TextureFormatFromName("PVRTC", f));
}

}  // namespace
