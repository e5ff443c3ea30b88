// The network classes as scripts see them: a cursor made over a script's own buffer keeps that
// buffer alive, so dropping the buffer while the cursor is in use reads no freed memory.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "fixtures/engine_fixture.h"
#include "host/lua/bridge/bridge.h"
#include "host/net/lua_net.h"
#include "host/net/net_lib_manager.h"

namespace {

class LuaNetTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    engine::SceneObject::Create("net")->AddComponent<NetLib::NetLibManager>();
    env.Class<engine::Behaviour>("Behaviour");
    vorlan::RegisterNetLuaClasses(env);
  }
  bool Holds(const char* code) { return env.Load(code, "=test").Call<bool>(); }
  vorlan::lua::LuaEnv env;
};

TEST_F(LuaNetTest, CursorsKeepTheirScriptOwnedBufferAlive) {
  env.DoString(R"(
    local net = NetLibManager.Instance
    local block = NetLib.BufferBlock()
    writer = net:CreateBufferBlockWriter(block)
    reader = net:CreateBufferBlockReader(block)
    block = nil
    collectgarbage(); collectgarbage()
  )", "=test");
  // The buffer is only reachable through the cursors now; it must still be there.
  EXPECT_TRUE(Holds("return writer:writeMessageId(513) and writer:write('abc') and writer.TotalWrite == 11"));
  EXPECT_TRUE(Holds("return reader:readMessageId() == 513 and reader:read(3) == 'abc' and reader:End()"));
  env.DoString("NetLibManager.Instance:ReleaseBufferBlockWriter(writer); writer = nil; collectgarbage()", "=test");
  EXPECT_TRUE(Holds("return reader:GetTotalRead() == 11 and reader:GetLeftLength() == 0"));
  env.DoString("NetLibManager.Instance:ReleaseBufferBlockReader(reader)", "=test");
}

}  // namespace
