#include <gtest/gtest.h>

#include "board_fixture.h"
#include "engine/render/shader_kernels.h"
#include "engine/render/sheet_blit.h"
#include "engine/ui/rich_text_label.h"
#include "host/board/element_text.h"
#include "host/content/data_resource.h"

namespace vorlan {
namespace {

using engine::SceneObject;

TEST(ShelfPackerTest, PlacesWithGuttersOpensShelvesAndUsesTheLastShelfUpToTheEdge) {
  ShelfPacker packer(100, 100);
  struct Case {
    glm::ivec2 size;
    bool fits;
    IntRect rect;
  };
  const Case cases[] = {
      {{30, 20}, true, {0, 0, 30, 20}},    // the first at (0, 0)
      {{30, 10}, true, {31, 0, 30, 10}},   // width + 1
      {{30, 20}, true, {62, 0, 30, 20}},   // a gutter after the second too
      {{10, 30}, true, {0, 21, 10, 30}},   // no room on shelf 0: a new shelf above, 1 pixel up
      {{20, 48}, true, {11, 21, 20, 48}},  // the last shelf grows up to H - y - 1
      {{20, 78}, true, {32, 21, 20, 78}},  // the last shelf: H - y - 1 = 78 is enough
      {{20, 79}, false, {}},               // a pixel too tall for any place
      {{101, 5}, false, {}},               // larger than the sheet
  };
  for (const Case& c : cases) {
    IntRect rect{1, 1, 1, 1};
    EXPECT_EQ(packer.FindEmptySpace(c.size, rect), c.fits) << c.size.x << "x" << c.size.y;
    EXPECT_EQ(rect, c.rect) << c.size.x << "x" << c.size.y;
  }
  EXPECT_EQ(packer.shelves().size(), 2u);
  EXPECT_EQ(packer.shelves()[1], (IntRect{0, 21, 52, 78}));
}

TEST(SheetBlitTest, CopiesExactlyShrinksByAreaAndTakesAlphaFromTheAlphaTexture) {
  engine::RegisterSheetBlitKernel();
  auto source = engine::Texture2D::Create(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) source->SetPixel(x, y, {static_cast<std::uint8_t>(x * 40), 0, 0, 255});
  auto alpha = engine::Texture2D::Create(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) alpha->SetPixel(x, y, {static_cast<std::uint8_t>(10 + x), 0, 0, 255});
  auto sheet = engine::RenderTexture::Create(8, 8);
  engine::Material m;
  m.shader = engine::kSheetBlitKernel;
  m.vectors["_MainTexOffsetScaling"] = {1, 1, 0, 0};
  m.vectors["_DestOffsetScaling"] = {4 / 8.0f, 2 / 8.0f, 1 / 8.0f, 1 / 8.0f};
  m.keywords.insert("ENABLE_EXTERNAL_ALPHA");
  m.textureValues["_AlphaTex"] = alpha;
  ASSERT_TRUE(engine::Graphics::Blit(source.get(), sheet.get(), m));
  EXPECT_EQ(sheet->GetPixel(1, 1), glm::u8vec4(0, 0, 0, 10));
  EXPECT_EQ(sheet->GetPixel(4, 2), glm::u8vec4(120, 0, 0, 13));
  EXPECT_EQ(sheet->GetPixel(0, 0), glm::u8vec4(0));  // the rest kept
  EXPECT_EQ(sheet->GetPixel(5, 1), glm::u8vec4(0));
  // Halved: each sheet pixel averages two source columns.
  m.keywords.erase("ENABLE_EXTERNAL_ALPHA");
  m.vectors["_DestOffsetScaling"] = {2 / 8.0f, 1 / 8.0f, 0, 6 / 8.0f};
  ASSERT_TRUE(engine::Graphics::Blit(source.get(), sheet.get(), m));
  EXPECT_EQ(sheet->GetPixel(0, 6), glm::u8vec4(20, 0, 0, 255));
  EXPECT_EQ(sheet->GetPixel(1, 6), glm::u8vec4(100, 0, 0, 255));
  m.keywords.insert("_Clear");
  ASSERT_TRUE(engine::Graphics::Blit(nullptr, sheet.get(), m));
  EXPECT_EQ(sheet->GetPixel(4, 2), glm::u8vec4(0));
}

class ElementTextTest : public testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    auto images = std::make_shared<ResConfigMap>();
    for (const char* name : {"coin", "gem", "big"})
      images->Set(std::make_shared<ResConfig>(
          ResConfig{name, std::make_shared<engine::AssetReference>(std::string("guid-") + name)}));
    DataResource::ConfigMap["ImageFileConfig"] = images;
    DataResource::ElementNameMap = std::make_shared<ElementNameMap>();
    DataResource::ElementUIConfigMap = std::make_shared<ElementUIConfigMap>();
    DataResource::ElementUIConfigMap->Set(std::make_shared<ElementUIConfig>(ElementUIConfig{"big", 0.5f, {3, 4}}));
    manager = SceneObject::Create("ElementTextManager")->AddComponent<ElementTextManager>();
    ASSERT_EQ(ElementTextManager::Instance(), manager);
  }
  void TearDown() override {
    DataResource::ConfigMap.clear();
    DataResource::ElementNameMap.reset();
    DataResource::ElementUIConfigMap.reset();
    BoardTest::TearDown();
  }
  const ElementTextManager::ElementReferenceCount* Find(std::string_view name) const {
    for (const auto& e : manager->activeElements())
      if (e.name == name) return &e;
    return nullptr;
  }
  ElementTextManager* manager = nullptr;
};

TEST_F(ElementTextTest, LabelTagsArePackedAtTheCharacterHeightAndShownThroughTheSharedAsset) {
  SceneObject* go = SceneObject::Create("label");
  go->SetActive(false);
  auto* label = go->AddComponent<engine::RichTextLabel>();
  label->text = R"(Get <sprite name=big> and <sprite name="coin"> <sprite name=coin> <sprite name=bad-name>)";
  auto* text = go->AddComponent<ElementText>();
  go->SetActive(true);
  EXPECT_EQ(text->spriteNames(), (std::vector<std::string>{"big", "coin", "coin"}));
  ASSERT_TRUE(RunUntil([&] { return !manager->updating(); }));
  ASSERT_EQ(label->spriteAsset, manager->GlobalSpriteAsset());
  const auto* big = Find("big");
  ASSERT_TRUE(big && big->packed);
  EXPECT_EQ(big->rect, (IntRect{0, 0, 150, 125}));  // 300 x 250 shown 125 high
  EXPECT_EQ(big->refCount, 1);
  EXPECT_EQ(Find("coin")->refCount, 2);
  EXPECT_EQ(Find("coin")->rect, (IntRect{151, 0, 60, 50}));  // 60 x 50 keeps its size
  const auto tags = label->ResolveSpriteTags();
  ASSERT_EQ(tags.size(), 3u);
  ASSERT_TRUE(tags[0].character && tags[0].glyph);
  // The scale comes from the picture's own height 250: 0.5 x 250 / 70 x 1.3.
  EXPECT_NEAR(tags[0].character->scale, 0.5f * 250 / 70 * 1.3f, 1e-5f);
  EXPECT_FLOAT_EQ(tags[0].glyph->metrics.horizontalBearingY, 4 + 125 - 20);
  EXPECT_EQ(tags[1].glyph->x, 151);
  EXPECT_EQ(manager->sheet()->GetPixel(151 + 30, 25), glm::u8vec4(100));  // the coin's pixels
  EXPECT_EQ(manager->sheet()->GetPixel(150, 10), glm::u8vec4(0));          // the gutter

  // A new text releases the old names and retains the new ones; disabling releases all.
  label->SetText("only <sprite name=coin>");
  EXPECT_EQ(Find("big")->refCount, 0);
  EXPECT_EQ(Find("coin")->refCount, 1);
  go->SetActive(false);
  EXPECT_EQ(Find("coin")->refCount, 0);
  manager->ReleaseSprite("never");  // unknown: nothing
  manager->ReleaseSprite("coin");
  EXPECT_EQ(Find("coin")->refCount, -1);
  EXPECT_TRUE(log.Has("[Element][ElementTextManager]release an unused sprite coin"));
}

TEST_F(ElementTextTest, ARetainDuringARunIsPackedAndAFullSheetRepacksOnce) {
  // "mystery" has no picture yet: its run skips it.
  EXPECT_FALSE(manager->RetainSprite("mystery"));
  ASSERT_TRUE(RunUntil([&] { return !manager->updating(); }));
  EXPECT_FALSE(Find("mystery")->packed);
  // While the next run loads "coin" (after "mystery"), "mystery" gets its picture and a retain:
  // the loop has passed it, so the run repeats, and "gem" added at the end joins this run.
  EXPECT_FALSE(manager->RetainSprite("coin"));
  ASSERT_TRUE(manager->updating());
  DataResource::ConfigMap["ImageFileConfig"]->Set(
      std::make_shared<ResConfig>(ResConfig{"mystery", std::make_shared<engine::AssetReference>("guid-gem")}));
  EXPECT_FALSE(manager->RetainSprite("mystery"));
  EXPECT_FALSE(manager->RetainSprite("gem"));
  ASSERT_TRUE(RunUntil([&] { return !manager->updating(); }));
  EXPECT_TRUE(Find("coin")->packed);
  EXPECT_TRUE(Find("gem")->packed);
  EXPECT_TRUE(Find("mystery")->packed);
  manager->ReleaseSprite("mystery");
  manager->ReleaseSprite("mystery");
  EXPECT_TRUE(manager->RetainSprite("gem"));  // packed: true at once

  // Fill the sheet: pictures released to 0 are dropped by the repack, the rest packed again.
  manager->ReleaseSprite("coin");
  manager->ReleaseSprite("gem");
  manager->ReleaseSprite("gem");
  int updated = 0;
  manager->AddTextureUpdated([&] { ++updated; });
  for (int i = 0; i < 13; ++i) {  // 150 x 125 each: 3 a shelf, 4 shelves in 512
    const std::string name = "big" + std::to_string(i);
    auto images = DataResource::ConfigMap["ImageFileConfig"];
    images->Set(std::make_shared<ResConfig>(ResConfig{name, std::make_shared<engine::AssetReference>("guid-big")}));
    manager->RetainSprite(name);
  }
  ASSERT_TRUE(RunUntil([&] { return !manager->updating() && updated > 0; }));
  EXPECT_EQ(Find("coin"), nullptr);  // dropped by the repack
  int packed = 0;
  for (const auto& e : manager->activeElements()) packed += e.packed;
  EXPECT_EQ(packed, 12);
  EXPECT_FALSE(Find("big12")->packed);
  EXPECT_EQ(updated, 1);
}

}  // namespace
}  // namespace vorlan
