// Late binding of sprite atlases: the request event, weak bindings and atlas sprite references.
#include "engine/content/sprite_atlas_manager.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

std::shared_ptr<SpriteAtlas> MakeAtlas(const std::string& tag) {
  auto atlas = std::make_shared<SpriteAtlas>();
  atlas->SetTag(tag);
  auto sprite = Sprite::Create(Texture2D::Create(8, 4), Rect{4, 0, 4, 4}, {0.5f, 0.5f});
  sprite->SetName("button");
  atlas->Add(sprite);
  return atlas;
}

class SpriteAtlasManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { SpriteAtlasManager::Reset(); }
  void TearDown() override { SpriteAtlasManager::Reset(); }
};

TEST_F(SpriteAtlasManagerTest, RequestsWhileUnboundAndHoldsTheBoundAtlasWeakly) {
  std::vector<std::string> asked;
  std::shared_ptr<SpriteAtlas> answer;  // what the handler binds; null until "loaded"
  SpriteAtlasManager::AddAtlasRequested([&](const std::string& tag, const SpriteAtlasManager::BindCallback& bind) {
    asked.push_back(tag);
    bind(answer);
  });
  const AtlasSpriteRef ref{"ui", "button"};

  EXPECT_EQ(ref.Resolve(), nullptr);
  EXPECT_EQ(SpriteAtlasManager::Find("ui"), nullptr);

  answer = MakeAtlas("ui");
  auto sprite = ref.Resolve();
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->rect(), (Rect{4, 0, 4, 4}));
  EXPECT_EQ(asked, (std::vector<std::string>{"ui", "ui"}));

  // Bound: no further requests; an unknown sprite name gives nothing.
  EXPECT_EQ(ref.Resolve(), sprite);
  EXPECT_EQ((AtlasSpriteRef{"ui", "nope"}).Resolve(), nullptr);
  EXPECT_EQ(asked.size(), 2u);

  // The last owner lets the atlas go: unbound, and the next use asks again.
  sprite.reset();
  answer.reset();
  EXPECT_EQ(SpriteAtlasManager::Find("ui"), nullptr);
  EXPECT_EQ(ref.Resolve(), nullptr);
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(SpriteAtlasManagerTest, ReferenceResolvesOnALaterBindAndRemovedHandlersAreNotAsked) {
  int calls = 0;
  const auto id = SpriteAtlasManager::AddAtlasRequested(
      [&](const std::string&, const SpriteAtlasManager::BindCallback&) { ++calls; });
  const AtlasSpriteRef ref{"ui", "button"};
  EXPECT_EQ(ref.Resolve(), nullptr);
  EXPECT_EQ(calls, 1);

  auto atlas = MakeAtlas("ui");
  SpriteAtlasManager::Bind("ui", atlas);  // bound by someone else, later
  EXPECT_NE(ref.Resolve(), nullptr);

  SpriteAtlasManager::RemoveAtlasRequested(id);
  EXPECT_EQ(SpriteAtlasManager::atlasRequestedCount(), 0u);
  EXPECT_EQ((AtlasSpriteRef{"other", "button"}).Resolve(), nullptr);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine
