// The --run script runner against a live Lua manager: the exit status when its environment is
// disposed or replaced under it, the time limit without a yield, and a start that meets a
// strict-globals guard.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apps/vorlan-host/script_runner.h"
#include "engine/core/file_util.h"
#include "host/lua/lua_host_fixture.h"

namespace vorlan::testing {
namespace {

using namespace std::chrono_literals;

class ScriptRunnerTest : public LuaHostTest {
 protected:
  std::unique_ptr<ScriptRunner> Runner(const std::string& source, std::chrono::milliseconds timeout = 60s) {
    EXPECT_TRUE(engine::WriteFileAtomic(dir / "script.lua", source));
    return std::make_unique<ScriptRunner>(dir / "script.lua", timeout);
  }
  // Steps the runner (one frame each) until it ends, at most `steps` times.
  std::optional<int> RunFor(ScriptRunner& runner, int steps, std::chrono::milliseconds pause = 0ms) {
    for (int i = 0; i < steps; ++i) {
      if (std::optional<int> status = runner.Step()) return status;
      Frame();
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return std::nullopt;
  }
  TempDir dir;
};

TEST_F(ScriptRunnerTest, DisposedOrReplacedEnvironmentEndsTheScriptWithStatusOne) {
  for (const bool replace : {false, true}) {
    LuaManager* manager = CreateInitializedManager();
    auto runner = Runner("while true do coroutine.yield() end");
    EXPECT_FALSE(RunFor(*runner, 3));
    if (replace) {
      auto other = std::make_shared<lua::LuaEnv>();
      RegisterLuaSubsystemClasses(*other);
      other->DoString(kManagerGlobals, "=globals");
      CreateManager("Replacement")->Initialize(other);  // destroys the first manager's object
    } else {
      manager->SetDisposeLuaEnvWhenDestroy(true);
      engine::Object::Destroy(&manager->sceneObject());
    }
    Frame();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunFor(*runner, 3), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(replace ? "was replaced" : "was disposed"), std::string::npos) << err;
    runner.reset();
    if (auto* current = LuaManager::Instance()) engine::Object::Destroy(&current->sceneObject());
    Frame();
    env = std::make_shared<lua::LuaEnv>();
    RegisterLuaSubsystemClasses(*env);
    env->DoString(kManagerGlobals, "=globals");
  }
}

// The limit counts wall time without a yield: a busy loop is stopped with its traceback, a
// script that yields often runs on past the limit in total.
TEST_F(ScriptRunnerTest, ScriptThatNeverYieldsIsStoppedAfterTheTimeLimit) {
  CreateInitializedManager();
  auto busy = Runner("local function spin() while true do end end\ncoroutine.yield()\nspin()", 200ms);
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunFor(*busy, 5), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("without yielding"), std::string::npos) << err;
  EXPECT_NE(err.find("in local 'spin'"), std::string::npos) << err;

  auto patient = Runner("for i = 1, 20 do coroutine.yield() end", 50ms);
  EXPECT_EQ(RunFor(*patient, 100, 10ms), 0);
}

TEST_F(ScriptRunnerTest, ScriptHelpersNameTheFailedCheckAndTheAwaitedThing) {
  CreateInitializedManager();
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"local check = Script.Checks('[t]')\ncheck(true, 'fine')\ncheck(false, 'second check')\n", "[t] second check"},
      {"local _, waitFor = Script.Checks('[t]')\nwaitFor(function() return false end, 3, 'nothing')\n",
       "[t] waited too long for nothing"},
  };
  for (const auto& c : cases) {
    auto runner = Runner(c.source);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunFor(*runner, 10), 1) << c.source;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(ScriptRunnerTest, StartUnderARaisingGlobalsMetatableFailsWithStatusOne) {
  CreateInitializedManager();
  env->DoString("setmetatable(_G, {__newindex = function(_, k) error('cannot define global ' .. k, 2) end})", "=test");
  auto runner = Runner("return");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunFor(*runner, 3), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot define global VORLAN_SCRIPTED"), std::string::npos) << err;
}

}  // namespace
}  // namespace vorlan::testing
