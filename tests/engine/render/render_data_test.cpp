/*
 * Tests the data that drawing reads, without drawing a frame: renderer bounds, material overrides,
 * kernel blits, fields loaded from descriptions and global shader keywords. The bounds tests
 * change a sprite, mesh or transform and ask again straight away, so bounds must reflect the
 * current state. Shader kernels and global keywords are registered through static calls and reach
 * beyond the object or material at hand.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/render/graphics_settings.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "engine/render/renderer.h"
#include "engine/render/shader_kernels.h"
#include "engine/serial/object_description.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

class RenderDataTest : public vorlan::testing::EngineTest {
 protected:
  // Runs before every test in the fixture, so registering the same components repeatedly has to be
  // harmless. The description test refers to them by type name.
  RenderDataTest() { RegisterRenderComponents(); }
};

TEST_F(RenderDataTest, SpriteBoundsFollowPixelsPerUnitPivotAndTransform) {
  auto texture = Texture2D::Create(400, 200);
  SceneObject* object = SceneObject::Create("Sprite");
  auto* renderer = object->AddComponent<SpriteRenderer>();
  EXPECT_EQ(renderer->bounds(), Bounds{});  // no sprite: nothing at the object
  object->transform().SetPosition({10.0f, 0.0f, 2.0f});
  // The size comes from the sprite's rect, not the 400 x 200 texture: 200 x 100 pixels make 2 x 1
  // units, so the extents are 1 and 0.5.
  renderer->sprite = Sprite::Create(texture, {0, 0, 200, 100}, {0.5f, 0.5f});  // 100 pixels per unit
  Bounds b = renderer->bounds();
  EXPECT_EQ(b.center, glm::vec3(10.0f, 0.0f, 2.0f));
  EXPECT_EQ(b.extents, glm::vec3(1.0f, 0.5f, 0.0f));

  renderer->sprite = Sprite::Create(texture, {0, 0, 200, 100}, {0.0f, 0.0f});
  // Changed after the sprite was assigned, and still expected to count: 200 / 50 = 4 units wide
  // before scaling.
  renderer->sprite->SetPixelsPerUnit(50.0f);
  object->transform().SetLocalScale({2.0f, 1.0f, 1.0f});
  object->transform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
  b = renderer->bounds();  // 8 x 2 from the pivot, turned a quarter: x in [-2, 0], y in [0, 8]
  // Scale comes before rotation, then the object's x of 10 shifts [-2, 0] to [8, 10]. Scaling
  // after the turn would give a 4 x 4 box instead.
  EXPECT_NEAR(b.min().x, 8.0f, 1e-4f);
  EXPECT_NEAR(b.max().x, 10.0f, 1e-4f);
  EXPECT_NEAR(b.min().y, 0.0f, 1e-4f);
  EXPECT_NEAR(b.max().y, 8.0f, 1e-4f);
}

TEST_F(RenderDataTest, MeshRendererBoundsComeFromTheFilter) {
  SceneObject* object = SceneObject::Create("Mesh");
  auto* renderer = object->AddComponent<MeshRenderer>();
  // Added after the renderer, so the renderer cannot rely on finding a filter when it is created.
  auto* filter = object->AddComponent<MeshFilter>();
  filter->mesh = std::make_shared<Mesh>();
  filter->mesh->vertices = {{-1.0f, 0.0f, 0.0f}, {3.0f, 2.0f, 0.0f}, {0.0f, -2.0f, 1.0f}};
  filter->mesh->RecalculateBounds();
  object->transform().SetPosition({1.0f, 1.0f, 1.0f});
  // The vertices span (-1, -2, 0) to (3, 2, 1); moving the object by 1 on each axis gives these
  // corners.
  EXPECT_EQ(renderer->bounds(), Bounds::FromMinMax({0.0f, -1.0f, 1.0f}, {4.0f, 3.0f, 2.0f}));
  filter->mesh->Clear();
  filter->mesh->RecalculateBounds();
  // An empty mesh must collapse to zero size rather than keep its old bounds. Only the extents are
  // checked, not the centre.
  EXPECT_EQ(renderer->bounds().extents, glm::vec3(0.0f));
}

TEST_F(RenderDataTest, PropertyBlocksLayOverTheMaterialAndBlitRunsTheNamedKernel) {
  MaterialPropertyBlock block;
  block.SetVector("_Lerp", {1, 2, 3, 4});
  // Setting a name again replaces its value, as the read below confirms.
  block.SetVector("_Lerp", {5, 6, 7, 8});
  block.SetFloat("_Alpha", 0.5f);
  SceneObject* object = SceneObject::Create("R");
  auto* renderer = object->AddComponent<SpriteRenderer>();
  renderer->SetPropertyBlock(block);
  MaterialPropertyBlock read;
  renderer->GetPropertyBlock(read);
  EXPECT_EQ(read.GetVector("_Lerp"), glm::vec4(5, 6, 7, 8));
  EXPECT_EQ(read.GetFloat("_Alpha"), 0.5f);
  // A texture that was never set reads as null, not as an error.
  EXPECT_EQ(read.FindTexture("_MainTex"), nullptr);

  // Found through material.shader by this name. With TINT it fills the target with _Color, scaled
  // from 0..1 to 0..255; without it, it copies the source, which therefore must not be null.
  ShaderKernels::Register("Test/Fill", [](const BlitArgs& args) {
    const glm::vec4 c = args.material.GetVector("_Color") * 255.0f;
    const bool tint = args.material.IsKeywordEnabled("TINT");
    for (int y = 0; y < args.dest.height(); ++y)
      for (int x = 0; x < args.dest.width(); ++x)
        args.dest.SetPixel(x, y, tint ? glm::u8vec4(c) : args.source->GetPixel(x, y));
  });
  auto source = Texture2D::Create(2, 2);
  // Off the diagonal, so a kernel or blit that swapped x and y would miss it.
  source->SetPixel(1, 0, {9, 8, 7, 6});
  auto dest = RenderTexture::Create(2, 2, "sheet");
  Material material;
  material.shader = "Test/Fill";
  material.SetVector("_Color", {1, 0, 0, 1});
  EXPECT_TRUE(Graphics::Blit(source.get(), dest.get(), material));
  EXPECT_EQ(dest->GetPixel(1, 0), glm::u8vec4(9, 8, 7, 6));
  // Only the keyword changes between the two blits, so the new colour proves that it reaches the
  // kernel.
  material.EnableKeyword("TINT");
  EXPECT_TRUE(Graphics::Blit(source.get(), dest.get(), material));
  EXPECT_EQ(dest->GetPixel(1, 0), glm::u8vec4(255, 0, 0, 255));

  material.shader = "Missing";
  // An unknown shader name is reported by the return value and a log line, not by a crash.
  EXPECT_FALSE(Graphics::Blit(source.get(), dest.get(), material));
  EXPECT_TRUE(log.Has("[Render] no shader kernel named \"Missing\""));
  dest->Release();
  EXPECT_FALSE(dest->IsCreated());
}

TEST_F(RenderDataTest, RenderersReadTheirFieldsFromDescriptions) {
  std::string error;
  // MeshFilter has no fields entry, so that key is optional. Both renderers carry a sortingOrder,
  // 3 and -2, to show that each gets its own value and that negative orders are read.
  auto tmpl = ObjectTemplate::Parse(R"({"root": {"name": "S", "components": [
      {"type": "SpriteRenderer", "fields": {"color": [1, 0.5, 0, 1], "flipX": true, "sortingOrder": 3,
                                            "sortingLayerName": "Board"}},
      {"type": "MeshFilter"}, {"type": "MeshRenderer", "fields": {"sortingOrder": -2}}]}})", "t", &error);
  // Fatal, because tmpl is dereferenced next; the parser's message is printed with the failure.
  ASSERT_TRUE(tmpl) << error;
  SceneObject* object = tmpl->Instantiate();
  auto* sprite = object->GetComponent<SpriteRenderer>();
  EXPECT_EQ(sprite->color, glm::vec4(1, 0.5f, 0, 1));
  EXPECT_TRUE(sprite->flipX);
  EXPECT_EQ(sprite->sortingOrder, 3);
  EXPECT_EQ(sprite->sortingLayerName, "Board");
  EXPECT_EQ(object->GetComponent<MeshRenderer>()->sortingOrder, -2);
}

}  // namespace

namespace {

TEST(GraphicsSettingsTest, GlobalKeywordsApplyToEveryMaterial) {
  engine::Material plain;
  engine::Material own;
  own.EnableKeyword("OWN");
  engine::GraphicsSettings::SetShaderKeyword("GLOBAL", true);
  // Any name is accepted, whether or not a kernel reads it.
  engine::GraphicsSettings::SetShaderKeyword("UNKNOWN_TO_ANY_KERNEL", true);
  // The global keyword shows up although plain itself was never changed.
  EXPECT_TRUE(engine::GraphicsSettings::IsKeywordEnabled(plain, "GLOBAL"));
  EXPECT_TRUE(engine::GraphicsSettings::IsKeywordEnabled(own, "OWN"));
  // A material's own keyword must not leak into another material.
  EXPECT_FALSE(engine::GraphicsSettings::IsKeywordEnabled(plain, "OWN"));
  engine::GraphicsSettings::SetShaderKeyword("GLOBAL", false);
  // Switching off a keyword that was never on has to be harmless.
  engine::GraphicsSettings::SetShaderKeyword("NEVER_SET", false);
  EXPECT_FALSE(engine::GraphicsSettings::IsKeywordEnabled(plain, "GLOBAL"));
  // Turning GLOBAL off leaves the other global keywords on.
  EXPECT_TRUE(engine::GraphicsSettings::IsGlobalKeywordEnabled("UNKNOWN_TO_ANY_KERNEL"));
  // Global keywords outlive the test, so they are cleared to keep them from affecting later ones.
  engine::GraphicsSettings::ClearGlobalKeywords();
}

}  // namespace
