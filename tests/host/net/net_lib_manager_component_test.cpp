/*
 * Covers the component that wraps the network manager core: adding it to an object registers it,
 * Init starts its core, frames advance the core's time, and destroying the object clears both
 * instance pointers.
 */
#include "host/net/net_lib_manager.h"

#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "fixtures/engine_fixture.h"

using NetLib::NetLibManager;
using NetLib::NetLibManagerCore;

class NetLibManagerComponentTest : public vorlan::testing::EngineTest {};

TEST_F(NetLibManagerComponentTest, TheRegisteredInstanceOwnsTheCoreAndPumpsItEachFrame) {
  auto* object = engine::SceneObject::Create("net");
  NetLibManager* manager = object->AddComponent<NetLibManager>();
  ASSERT_EQ(NetLibManager::Instance(), manager);
  ASSERT_NE(manager->Core(), nullptr);
  EXPECT_EQ(NetLibManagerCore::Instance(), manager->Core());
  EXPECT_EQ(object->name(), "[NetLibManager]");
  manager->Init();
  EXPECT_TRUE(manager->Core()->Working());
  // Three frames of 0.25 s add up to 0.75.
  Frames(3, 0.25);
  EXPECT_FLOAT_EQ(manager->Core()->ElapsedTime(), 0.75f);

  auto* second = engine::SceneObject::Create("net2");
  NetLibManager* duplicate = second->AddComponent<NetLibManager>();
  // A second component gets no core, so it cannot take over the shared instance.
  EXPECT_EQ(duplicate->Core(), nullptr);
  Frame();
  EXPECT_EQ(NetLibManager::Instance(), manager);
  EXPECT_EQ(NetLibManagerCore::Instance(), manager->Core());

  engine::Object::Destroy(object);
  Frame();
  EXPECT_EQ(NetLibManager::Instance(), nullptr);
  EXPECT_EQ(NetLibManagerCore::Instance(), nullptr);
}
