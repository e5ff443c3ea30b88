// The sprite atlas loader over a real content set on disk: answers to atlas requests, preloads,
// clean-ups (also in the middle of a preload) and its place in the addressable loader's Clear.
#include "host/content/sprite_atlas_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/content/content_system.h"
#include "engine/serial/object_description.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_components.h"
#include "fixtures/engine_fixture.h"
#include "host/content/addressable_loader.h"
#include "../../engine/content/content_fixture.h"

namespace {

using engine::AssetType;
using engine::ContentSystem;
using engine::SpriteAtlasManager;

// Builds a one-bundle content set in the test's directory, starts the content system on it and
// attaches a loader whose table has a single entry with tag "ui". The tests start preloads and
// step frames until the returned tasks end. They then compare the entry's atlas and loading flag
// with the reference counts of ContentSystem. ContentSystem, AddressableLoader and
// SpriteAtlasManager keep static state, so both SetUp and TearDown reset them. The content must be
// built before Initialize, and the loader comes last because its preloads need a running content
// system.
constexpr const char* kAtlasPath = "Assets/UI/Atlas/ui.spriteatlas";

class SpriteAtlasLoaderTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    SpriteAtlasManager::Reset();
    vorlan::test::FixtureBundle ui{"ui", false, {}, {}};
    // The two 4x4 rects lie side by side and fill the 8x4 texture written below: button covers x 0
    // to 3 and frame x 4 to 7.
    ui.assets = {{"ui.atlas.json", AssetType::SpriteAtlas, kAtlasPath,
                  R"({"tag": "ui", "texture": "ui.png", "sprites": [{"name": "button", "rect": [0, 0, 4, 4]},
                     {"name": "frame", "rect": [4, 0, 4, 4]}]})"}};
    // The texture is an extra file of the bundle and not an asset entry, so a loaded atlas shows
    // up as one in LoadedAssetCount.
    ui.extras = {{"ui.png", vorlan::test::Png(8, 4)}};
    vorlan::test::ContentFixture(dir.path() / "app", dir.path() / "cdn").Build({ui});
    auto init = ContentSystem::Initialize();
    // Initialization needs frames to finish. Its end is asserted before its status, so a timeout
    // is told apart from a failure that carries an error text.
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
    loader = engine::SceneObject::Create("atlases")->AddComponent<SpriteAtlasLoader>();
    // The entry starts idle: not loading and without an atlas. Helpers and tests address it as
    // index 0.
    loader->m_spriteAtlases = {{"ui", kAtlasPath, false, nullptr}};
  }
  void TearDown() override {
    ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    SpriteAtlasManager::Reset();
  }

  // Steps frames (bundle reads run on worker threads) until done or 10 s.
  template <typename F>
  bool RunUntil(F done) {
    // The condition is tested before a frame is stepped, so one that already holds costs no frame.
    // It is called again for the result and must therefore be repeatable.
    for (int i = 0; i < 10000 && !done(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  bool Finish(const engine::Task<>& task) {
    return RunUntil([&] { return task.IsDone(); });
  }
  // Looks at entry 0 alone and gives 0 for a null atlas without asking ContentSystem.
  int AtlasRefs() const {
    auto& atlas = loader->m_spriteAtlases[0].atlas;
    return atlas ? ContentSystem::ReferenceCount(atlas.get()) : 0;
  }
  // Not owned: the component belongs to its scene object, and the pointer dangles once that object
  // is destroyed.
  SpriteAtlasLoader* loader = nullptr;
};

TEST_F(SpriteAtlasLoaderTest, RequestsAndTemplateImagesSeeTheAtlasOnlyAfterPreload) {
  engine::RegisterUiComponents();
  std::string error;
  auto tmpl = engine::ObjectTemplate::Parse(
      R"({"root": {"name": "Icon", "components": [{"type": "Image", "fields": {"sprite": {"atlas": "ui", "sprite": "button"}}}]}})",
      "icon", &error);
  ASSERT_TRUE(tmpl) << error;
  // The instance is made before the atlas exists. The same image is checked again after the
  // preload, so a live image must pick up its sprite without a new instantiation.
  auto* image = tmpl->Instantiate()->GetComponent<engine::Image>();

  std::vector<std::shared_ptr<engine::SpriteAtlas>> answers;
  loader->OnAtlasRequested("ui", [&](std::shared_ptr<engine::SpriteAtlas> a) { answers.push_back(a); });
  // No frame was stepped since the request, so the callback ran inside OnAtlasRequested.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], nullptr);  // answered, with nothing yet
  // This callback appends to the same vector, so a size that stays at 1 proves it did not run.
  loader->OnAtlasRequested("other", [&](std::shared_ptr<engine::SpriteAtlas> a) { answers.push_back(a); });
  EXPECT_EQ(answers.size(), 1u);  // an unknown tag is not answered
  EXPECT_EQ(image->sprite(), nullptr);
  EXPECT_FALSE(loader->isAllLoaded());

  ASSERT_TRUE(Finish(loader->PreloadAsync()));
  EXPECT_TRUE(loader->isAllLoaded());
  EXPECT_TRUE(AddressableLoader::IsSpriteAtlasesLoaded());
  EXPECT_EQ(SpriteAtlasManager::Request("ui"), loader->m_spriteAtlases[0].atlas);
  ASSERT_NE(image->sprite(), nullptr);
  EXPECT_EQ(image->sprite()->rect(), (engine::Rect{0, 0, 4, 4}));
  // The reference count follows loads and not holders: the manager hands out the same atlas and
  // the count is still 1.
  EXPECT_EQ(AtlasRefs(), 1);

  // Gone with its object: no longer subscribed nor installed in the addressable loader.
  engine::Object::DestroyImmediate(&loader->sceneObject());
  EXPECT_EQ(SpriteAtlasManager::atlasRequestedCount(), 0u);
  EXPECT_EQ(AddressableLoader::spriteAtlasLoader, nullptr);
  EXPECT_FALSE(AddressableLoader::IsSpriteAtlasesLoaded());
}

TEST_F(SpriteAtlasLoaderTest, SecondPreloadLoadsNothingAndClearThenPreloadLoadsAgain) {
  ASSERT_TRUE(Finish(loader->PreloadAsync()));
  // This copy keeps the object's address valid after Clear, so the count can still be asked for.
  // Holding the shared pointer adds no content reference, which is why 0 is expected below.
  const auto first = loader->m_spriteAtlases[0].atlas;
  engine::Task<> again = loader->PreloadAsync();
  EXPECT_TRUE(again.IsDone());  // everything loaded: ends at once
  EXPECT_EQ(AtlasRefs(), 1);

  loader->Clear();
  EXPECT_FALSE(loader->isAllLoaded());
  EXPECT_EQ(loader->m_spriteAtlases[0].atlas, nullptr);
  EXPECT_EQ(ContentSystem::ReferenceCount(first.get()), 0);
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 0u);

  ASSERT_TRUE(Finish(loader->PreloadAsync()));
  EXPECT_TRUE(loader->isAllLoaded());
  // A count of 2 here would mean that Clear had left the first load's reference behind.
  EXPECT_EQ(AtlasRefs(), 1);
}

TEST_F(SpriteAtlasLoaderTest, BadPathStaysAbsentAndPreloadStillEnds) {
  // This path is not among the bundle's assets, so its load fails while entry 0 succeeds.
  loader->m_spriteAtlases.push_back({"missing", "Assets/UI/Atlas/none.spriteatlas", false, nullptr});
  ASSERT_TRUE(Finish(loader->PreloadAsync()));
  // isAllLoaded says that the preload went through the table, not that each entry has an atlas:
  // entry 1 is null here.
  EXPECT_TRUE(loader->isAllLoaded());
  EXPECT_NE(loader->m_spriteAtlases[0].atlas, nullptr);
  EXPECT_EQ(loader->m_spriteAtlases[1].atlas, nullptr);
  // The loading flag has to drop on failure too, or the entry would look busy for good.
  EXPECT_FALSE(loader->m_spriteAtlases[1].loading);
  EXPECT_EQ(SpriteAtlasManager::Request("missing"), nullptr);
}

TEST_F(SpriteAtlasLoaderTest, InterleavedPreloadsShareOneLoad) {
  engine::Task<> a = loader->PreloadAsync();
  // Starts while the first load is in flight. With a load of its own the count at the end would be
  // 2.
  engine::Task<> b = loader->PreloadAsync();
  EXPECT_TRUE(loader->m_spriteAtlases[0].loading);
  ASSERT_TRUE(Finish(a) && Finish(b));
  EXPECT_TRUE(loader->isAllLoaded());
  EXPECT_EQ(AtlasRefs(), 1);
}

TEST_F(SpriteAtlasLoaderTest, ClearDuringPreloadLeavesNothingLoaded) {
  // A load that ends after the clear gives its atlas back and sets no isAllLoaded.
  engine::Task<> stale = loader->PreloadAsync();
  // Precondition of the scenario: the clear has to meet a load in flight, not a finished one.
  ASSERT_TRUE(loader->m_spriteAtlases[0].loading);
  loader->Clear();
  ASSERT_TRUE(Finish(stale));
  EXPECT_FALSE(loader->isAllLoaded());
  EXPECT_EQ(loader->m_spriteAtlases[0].atlas, nullptr);
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 0u);

  // A preload started after the clear while the stale one still runs: one reference in the end.
  stale = loader->PreloadAsync();
  loader->Clear();
  // Two preloads now overlap across a clear. The stale one must neither add a second reference nor
  // leave the loading flag of the entry set.
  engine::Task<> fresh = loader->PreloadAsync();
  ASSERT_TRUE(Finish(stale) && Finish(fresh));
  EXPECT_TRUE(loader->isAllLoaded());
  EXPECT_FALSE(loader->m_spriteAtlases[0].loading);
  EXPECT_EQ(AtlasRefs(), 1);
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 1u);
}

TEST_F(SpriteAtlasLoaderTest, AddressableClearRunsThePoolAndTextAtlasCleanUpsBeforeTheAtlases) {
  ASSERT_TRUE(Finish(loader->PreloadAsync()));
  std::vector<std::string> order;
  // The hook samples isAllLoaded at the moment it runs. If the atlases were cleared first, the
  // text recorded would be "pool after atlases" and the comparison below would fail.
  AddressableLoader::SetPoolClear([&] { order.push_back(loader->isAllLoaded() ? "pool" : "pool after atlases"); });
  AddressableLoader::SetElementTextClear(
      [&] { order.push_back(loader->isAllLoaded() ? "text" : "text after atlases"); });
  ASSERT_TRUE(Finish(AddressableLoader::Clear()));
  EXPECT_EQ(order, (std::vector<std::string>{"pool", "text"}));
  EXPECT_FALSE(AddressableLoader::IsSpriteAtlasesLoaded());
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 0u);

  // This call hands back no task to wait for, so its end is polled through IsSpriteAtlasesLoaded.
  // It also shows that the loader still works after a full Clear.
  AddressableLoader::LoadSpriteAtlases();
  ASSERT_TRUE(RunUntil([] { return AddressableLoader::IsSpriteAtlasesLoaded(); }));
  EXPECT_EQ(AtlasRefs(), 1);
}

}  // namespace
