/*
 * Tests how an element name becomes a picture and how that picture is shown on the board, in the
 * UI and as a partly filled mesh. The fixture fills the static DataResource tables, which the name
 * lookup and the views read, and empties them afterwards. The view tests call Init, run frames
 * until the load calls back, then check size, offset and colour. The mesh test needs no loading:
 * it changes the fill fields, marks them dirty and calls Refresh by hand.
 */
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "engine/motion/tween.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "host/board/element_sprite.h"
#include "host/content/data_resource.h"

namespace vorlan {
namespace {

using engine::SceneObject;

class ElementSpriteTest : public testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    auto images = std::make_shared<ResConfigMap>();
    for (const char* name : {"coin", "gem", "rewardtdr_x_1", "reward_gold_big", "fairy_blue", "tree", "big"}) {
      std::string guid = std::string("guid-") + name;
      // These names differ in the lookup but share the gem's asset, so resolving them needs no
      // pictures of their own.
      if (guid == "guid-rewardtdr_x_1" || guid == "guid-reward_gold_big" || guid == "guid-fairy_blue" || guid == "guid-tree")
        guid = "guid-gem";
      images->Set(std::make_shared<ResConfig>(ResConfig{name, std::make_shared<engine::AssetReference>(guid)}));
    }
    DataResource::ConfigMap["ImageFileConfig"] = images;
    DataResource::ElementNameMap = std::make_shared<ElementNameMap>();
    DataResource::ElementNameMap->Set("oak", "tree_1");
    // The first entry leads to a name that is itself a key, so a lookup has to follow the map more
    // than once; the loop pair below leads back to its own start.
    DataResource::ElementNameMap->Set("tree_1", "tree");
    DataResource::ElementNameMap->Set("loop_a", "loop_b");
    DataResource::ElementNameMap->Set("loop_b", "loop_a");
    DataResource::ElementUIConfigMap = std::make_shared<ElementUIConfigMap>();
    // A scale and an offset in pixels. Names left out here, such as "big", have a picture but no
    // UI configuration.
    DataResource::ElementUIConfigMap->Set(std::make_shared<ElementUIConfig>(ElementUIConfig{"coin", 1.2f, {10, 20}}));
    DataResource::ElementUIConfigMap->Set(std::make_shared<ElementUIConfig>(ElementUIConfig{"gem", 0.5f, {-10, 0}}));
  }
  void TearDown() override {
    // The tables are static and would otherwise carry over into the next test.
    DataResource::ConfigMap.clear();
    DataResource::ElementNameMap.reset();
    DataResource::ElementUIConfigMap.reset();
    BoardTest::TearDown();
  }
  static std::string Resolve(std::string_view name) {
    std::string resource;
    auto config = ResolveElementConfig(name, "ElementSprite", &resource);
    // On failure this gives the last name tried, which shows how far the chain of names was
    // followed.
    return config ? config->shortName : "none:" + resource;
  }
};

TEST_F(ElementSpriteTest, NamesResolveThroughRewardRulesChainsAndSuffixes) {
  const std::pair<const char*, const char*> cases[] = {
      {"coin", "coin"},
      {"reward_gold_big_3", "reward_gold_big"},  // four parts: the last is dropped
      {"rewardtdr_wood_5", "rewardtdr_x_1"},
      {"rewardtdr_a_b_c", "rewardtdr_x_1"},
      {"oak", "tree"},  // oak -> tree_1 -> tree
      {"coin_pr", "coin"},
      {"ep_fairy_blue", "fairy_blue"},
      {"loop_a", "none:loop_b"},  // a -> b -> a stops
      {"nothing", "none:nothing"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(Resolve(name), expected) << name;
  // Without the image table the lookup stops before it settles on a name, so the resource stays
  // empty.
  DataResource::ConfigMap.clear();
  EXPECT_EQ(Resolve("coin"), "none:");
  EXPECT_TRUE(log.Has("[Element][ElementSprite]ImageConfigList not loaded."));
}

TEST_F(ElementSpriteTest, SpriteShowsTheConfiguredScaleFadesInAndTheNewestRequestWins) {
  SceneObject* element = SceneObject::Create("element");
  SceneObject* picture = SceneObject::Create("picture");
  picture->transform().SetParent(&element->transform());
  auto* view = element->AddComponent<ElementSprite>();
  view->content = picture->AddComponent<engine::SpriteRenderer>();
  int called = 0;
  view->Init("coin", true, [&] { ++called; });
  // Asking for the fade makes the picture transparent at once, before the load has answered.
  EXPECT_EQ(view->content->color, glm::vec4(1, 1, 1, 0));
  ASSERT_TRUE(RunUntil([&] { return called == 1; }));
  EXPECT_EQ(view->content->sprite->rect().width, 60.0f);
  // 1.2 shows at 0.7, the offset shrunk by 0.7.
  EXPECT_EQ(picture->transform().localScale(), glm::vec3(0.7f));
  // The offset (10, 20) is 0.1 and 0.2 units at 100 pixels per unit; times 0.7 that is 0.07 and
  // 0.14.
  EXPECT_NEAR(picture->transform().localPosition().x, 0.07f, 1e-6f);
  EXPECT_NEAR(picture->transform().localPosition().y, 0.14f, 1e-6f);
  Frames(8, 0.02);  // the 0.1 s fade-in
  EXPECT_EQ(view->content->color, glm::vec4(1));
  // With this flag the configured 1.2 is used as it stands, and UpdateShow applies it without
  // another load.
  view->UseConfigScaleAll = true;
  view->UpdateShow();
  EXPECT_NEAR(picture->transform().localScale().x, 1.2f, 1e-6f);

  // "big" is not loaded yet, "gem" is (through "tree"): the newer answer arrives first and the
  // older one must not replace it.
  bool warm = false;
  AddressableLoader::LoadSprite("guid-gem", [&](auto) { warm = true; });
  ASSERT_TRUE(RunUntil([&] { return warm; }));
  called = 0;
  view->Init("big", false, [&] { ++called; });
  view->Init("tree", false, [&] { ++called; });
  bool bigLoaded = false;
  // A separate request for the same asset tells when the overtaken load has ended, since the view
  // itself stays silent about it.
  AddressableLoader::LoadSprite("guid-big", [&](auto) { bigLoaded = true; });
  ASSERT_TRUE(RunUntil([&] { return called == 1 && bigLoaded; }));
  // Two more frames give a late callback the chance to show up before the count is checked.
  Frames(2);
  EXPECT_EQ(called, 1);  // the overtaken answer is dropped silently
  // 80 is the width of the gem picture, which "tree" shares.
  EXPECT_EQ(view->content->sprite->rect().width, 80.0f);
  called = 2;

  // Without a UI configuration the picture still fades in.
  view->Init("big", true, [&] { ++called; });
  ASSERT_TRUE(RunUntil([&] { return called == 3; }));
  Frames(8, 0.02);
  EXPECT_EQ(view->content->color, glm::vec4(1));

  view->Init("nothing", false, [&] { ++called; });
  EXPECT_TRUE(log.Has("[Element][ElementSprite]no config for nothing"));
  Frames(3);
  EXPECT_EQ(called, 3);  // no callback without a config
}

TEST_F(ElementSpriteTest, ElementInUISizesByItsRectangleAndIgnoresARepeatWhileLoading) {
  SceneObject* slot = SceneObject::Create("slot");
  auto* rect = slot->AddComponent<engine::RectTransform>();
  rect->sizeDelta = {200, 300};
  SceneObject* pic = SceneObject::Create("pic");
  pic->transform().SetParent(&slot->transform());
  pic->AddComponent<engine::RectTransform>();
  auto* view = slot->AddComponent<ElementInUI>();
  view->content = pic->AddComponent<engine::Image>();
  int called = 0;
  view->Init("gem", false, [&] { ++called; });
  view->Init("gem", false, [&] { ++called; });  // the same while loading: nothing
  // Both calls have returned and the load is still open, so the second one met a request in
  // progress.
  EXPECT_TRUE(view->bLoading());
  ASSERT_TRUE(RunUntil([&] { return called >= 1; }));
  Frames(3);
  EXPECT_EQ(called, 1);
  auto* imageRect = pic->GetComponent<engine::RectTransform>();
  // The factor follows the 200 side of the slot: the 300 side would give 3 and an offset of -30.
  EXPECT_EQ(imageRect->anchoredPosition, glm::vec2(-20, 0));  // a = 2
  EXPECT_EQ(imageRect->sizeDelta, glm::vec2(80, 40));          // 2 x (80, 40) x 0.5
  view->Init("gem", false, [&] { ++called; });                  // the same after the load: the callback only
  // No frame runs in between, so the callback is made inside Init itself.
  EXPECT_EQ(called, 2);
}

TEST_F(ElementSpriteTest, FilledMeshesAtZeroHalfFullAndARadialQuarter) {
  SceneObject* go = SceneObject::Create("filled");
  auto* filter = go->AddComponent<engine::MeshFilter>();
  go->AddComponent<engine::MeshRenderer>();
  auto* fill = go->AddComponent<FilledSpriteRenderer>();
  auto texture = engine::Texture2D::Create(200, 100);
  fill->SetSprite(engine::Sprite::Create(texture, {0, 0, 200, 100}, {0.5f, 0.5f}));
  EXPECT_EQ(go->GetComponent<engine::MeshRenderer>()->propertyBlock().GetTexture("_MainTex"), texture);
  // Adds up half the cross product of two edges per triangle. The absolute value makes the winding
  // order irrelevant, and testing i + 2 keeps an empty index list from wrapping the unsigned size.
  auto area = [](const engine::Mesh& m) {
    float a = 0;
    for (std::size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
      const glm::vec3 p = m.vertices[m.triangles[i]], q = m.vertices[m.triangles[i + 1]], r = m.vertices[m.triangles[i + 2]];
      a += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
    return a;
  };
  fill->Refresh();
  ASSERT_TRUE(filter->mesh);
  EXPECT_EQ(filter->mesh->vertices.size(), 4u);
  EXPECT_EQ(filter->mesh->vertices[0], glm::vec3(-1, -0.5f, 0));  // bottom-left first
  EXPECT_EQ(filter->mesh->uv[2], glm::vec2(1, 1));
  // 200 x 100 pixels are 2 x 1 units, so the full picture covers 2 and spans -1 to 1 and -0.5 to
  // 0.5.
  EXPECT_FLOAT_EQ(area(*filter->mesh), 2.0f);

  fill->m_fillAmount = 0;
  // The fields are written directly, so the change has to be marked before Refresh will rebuild
  // the mesh.
  fill->SetVerticesDirty();
  fill->Refresh();
  // Nothing to draw takes the mesh off the filter instead of leaving an empty one there.
  EXPECT_FALSE(filter->mesh);

  fill->m_fillAmount = 0.5f;
  fill->SetVerticesDirty();
  fill->Refresh();
  ASSERT_EQ(filter->mesh, fill->ownMesh());  // re-attached
  EXPECT_FLOAT_EQ(area(*filter->mesh), 1.0f);
  // The default method fills from the left, so the right edge moves to x = 0 and its texture
  // coordinate is cut to 0.5 as well, which crops the picture rather than squeezing it.
  EXPECT_EQ(filter->mesh->vertices[2], glm::vec3(0, 0.5f, 0));
  EXPECT_FLOAT_EQ(filter->mesh->uv[2].x, 0.5f);

  fill->m_fillMethod = FilledSpriteRenderer::FillMethod::Vertical;
  fill->m_fillOrigin = 1;  // from the top
  fill->SetVerticesDirty();
  fill->Refresh();
  // The upper half remains, so the lowest row of vertices rises from -0.5 to 0.
  EXPECT_EQ(filter->mesh->vertices[0], glm::vec3(-1, 0, 0));

  fill->m_fillMethod = FilledSpriteRenderer::FillMethod::Radial360;
  fill->m_fillOrigin = 0;
  fill->m_fillAmount = 0.25f;
  fill->SetVerticesDirty();
  fill->Refresh();
  const engine::Mesh& m = *filter->mesh;
  // A quarter turn from the bottom covers the lower left 1 x 0.5 units, drawn as two triangles
  // around the centre.
  EXPECT_FLOAT_EQ(area(m), 0.5f);
  ASSERT_EQ(m.vertices.size(), 4u);  // centre, bottom middle, bottom-left corner, left middle
  EXPECT_NEAR(m.vertices[1].x, 0.0f, 1e-6f);
  EXPECT_NEAR(m.vertices[1].y, -0.5f, 1e-6f);
  EXPECT_NEAR(m.vertices[2].x, -1.0f, 1e-6f);
  EXPECT_NEAR(m.vertices[2].y, -0.5f, 1e-6f);
  EXPECT_NEAR(m.vertices[3].x, -1.0f, 1e-6f);
  EXPECT_NEAR(m.vertices[3].y, 0.0f, 1e-6f);
  EXPECT_EQ(m.triangles.size(), 6u);

  fill->m_color = {1, 0, 0, 1};
  // Colour has its own dirty mark: the vertices keep their places and take the new colour.
  fill->SetColorDirty();
  fill->Refresh();
  EXPECT_EQ(filter->mesh->colors[3], glm::vec4(1, 0, 0, 1));
}

}  // namespace
}  // namespace vorlan
