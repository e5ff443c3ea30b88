/*
 * Drives a LuaManager through a Lua environment and simulated player frames and checks what
 * scripts and C++ callers observe. The game-side Lua functions and the callbacks registered here
 * append to one call record, which Calls() returns as a comma-joined string and count() tallies by
 * name. Many tests initialize a manager, register callbacks from Lua, clear the record, advance
 * frames, then compare order and arguments. Failures inside Lua are looked for in the captured
 * log, since the frame loop is expected to survive them. The last fixture adds a content key and
 * an event sink for checking scrambled script files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/common/config.h"
#include "host/content/crypt.h"
#include "host/lua/lua_bi_events.h"
#include "lua_host_fixture.h"

namespace vorlan::testing {
namespace {

class LuaManagerTest : public LuaHostTest {};

TEST_F(LuaManagerTest, InitializeFetchesGlobalsAndCallsStart) {
  LuaManager* manager = CreateManager();
  EXPECT_FALSE(manager->Initialized());
  // Instance is already set by creation, before Initialize has run.
  EXPECT_EQ(LuaManager::Instance(), manager);
  EXPECT_TRUE(manager->Initialize(env));
  EXPECT_TRUE(manager->Initialized());
  EXPECT_EQ(Calls(), "Start");
  EXPECT_TRUE(log.Has("[LuaManager]Initialize"));
}

TEST_F(LuaManagerTest, MissingStartFailsAtItsCallAfterInitialized) {
  env->DoString("Start = nil", "=test");
  LuaManager* manager = CreateManager();
  EXPECT_FALSE(manager->Initialize(env));
  // The flag is set before Start is called, so a false return from Initialize does not mean
  // Initialized() is false; a caller has to look at the return value.
  EXPECT_TRUE(manager->Initialized());
  EXPECT_TRUE(log.Has("attempt to call a nil value (global 'Start')"));
}

// A strict-globals guard raises for every global the game leaves out: the optional ones stay
// empty (logged), Start still runs, and HostCallLuaMethod without its global fails cleanly,
// from C++ and from Lua.
TEST_F(LuaManagerTest, RaisingGlobalsMetatableIsLoggedNotUnprotected) {
  // LuaFixedUpdate is removed before the metatable goes in, so looking it up falls through to
  // __index and raises. Globals that still exist are found directly and do not reach the guard.
  env->DoString(R"(
    LuaFixedUpdate = nil
    setmetatable(_G, {__index = function(_, k) error('undefined global ' .. tostring(k), 2) end})
  )",
                "=test");
  LuaManager* manager = CreateManager();
  EXPECT_TRUE(manager->Initialize(env));
  EXPECT_TRUE(log.Has("undefined global LuaFixedUpdate"));
  EXPECT_EQ(Calls(), "Start");
  EXPECT_FALSE(manager->HostCallLuaMethodWith("AutoTestingServer", "UpdateLog", std::string("x")));
  EXPECT_TRUE(log.Has("undefined global HostCallLuaMethod"));
  EXPECT_TRUE(Eval<bool>("LuaManager.Instance:HostCallLuaMethod('TestLuaRemoteWindow', 'SetInputText', {}) == false"));
  // Each failed lookup leaves an error value that has to be popped. A nonzero top here would mean
  // that repeated failures grow the Lua stack.
  EXPECT_EQ(lua_gettop(env->state()), 0);
}

TEST_F(LuaManagerTest, RegisterUpdateRefusesAFunctionOfAnotherEnvironment) {
  LuaManager* manager = CreateInitializedManager();
  // The second environment gets the same class bindings and a pointer to the same manager, so the
  // call itself resolves and the function argument is the one thing that is foreign. A Lua
  // function can only be called in the environment that owns it.
  lua::LuaEnv other;
  RegisterLuaSubsystemClasses(other);
  other.SetGlobal("manager", manager);
  for (const char* call : {"manager:RegisterUpdate(function() end)", "manager:RegisterUpdatePerSecond(function() end)"}) {
    try {
      other.DoString(call, "=other");
      // Reached when the call did not raise; without it a silent acceptance would pass the loop.
      ADD_FAILURE() << call << ": no error";
    } catch (const lua::LuaError& e) {
      EXPECT_NE(e.message().find("another Lua environment"), std::string::npos) << e.message();
    }
  }
  // A refusal leaves nothing behind: neither list holds a partly registered entry.
  EXPECT_EQ(manager->updateCount(), 0u);
  EXPECT_EQ(manager->updatePerSecondCount(), 0u);
}

TEST_F(LuaManagerTest, TimeScaleTwoHalvesOnlyWhatLuaUpdateReceives) {
  CreateInitializedManager();
  env->DoString("LuaManager.Instance:RegisterUpdate(function(dt) rec(string.format('cb %.4f', dt)) end)", "=test");
  player->SetTimeScale(2.0);
  ClearCalls();
  Frame(0.02);  // scaled frame delta 0.04
  // The frame delta is 0.02 * 2 = 0.04. LuaUpdate gets it halved to 0.02, while the registered
  // callback gets the scaled 0.04 unchanged.
  EXPECT_EQ(Calls(), "LuaUpdate 0.0200,cb 0.0400,LuaLateUpdate");
}

TEST_F(LuaManagerTest, TimeScaleZeroStopsThePerSecondPassButNotTheCollection) {
  LuaManager* manager = CreateInitializedManager();
  env->DoString(R"(
    LuaManager.Instance:RegisterUpdate(function(dt) rec(string.format('cb %.4f', dt)) end)
    LuaManager.Instance:RegisterUpdatePerSecond(function() rec('second') end)
  )",
                "=test");
  player->SetTimeScale(0.0);
  ClearCalls();
  Frame(1.0);
  // At scale 0 LuaUpdate gets 0 as well, not the real second that passed.
  EXPECT_EQ(Calls(), "LuaUpdate 0.0000,cb 0.0000,LuaLateUpdate");
  // The accumulator starts at 1 and adds scaled time: 1 + 0 stays 1, which is not above the limit,
  // so the per-second callbacks do not run however many frames follow.
  EXPECT_FLOAT_EQ(manager->perSecondAccumulator(), 1.0f);
  // The collection timer counts unscaled time from 1: the frame above made it 2, and 27 more make
  // it 29.
  Frames(27, 1.0);
  EXPECT_FLOAT_EQ(manager->collectGarbageTimer(), 29.0f);
  Frame(1.0);  // 30 seconds of unscaled time since the start value of 1
  EXPECT_FLOAT_EQ(manager->collectGarbageTimer(), 0.0f);
  EXPECT_EQ(Eval<int>("count('second')"), 0);
}

TEST_F(LuaManagerTest, PerSecondPassRunsOnlyAboveOneSecond) {
  CreateInitializedManager();
  env->DoString("LuaManager.Instance:RegisterUpdatePerSecond(function() rec('second') end)", "=test");
  Frame(0.5);  // 1.0 + 0.5: runs at once (the accumulator starts at 1), leaves 0.5
  EXPECT_EQ(Eval<int>("count('second')"), 1);
  // The limit is exclusive: the 0.5 left over plus 0.5 is exactly 1.0 and must wait. These steps
  // are exact in binary floating point, so no rounding blurs the boundary.
  Frame(0.5);  // exactly 1.0: not yet
  EXPECT_EQ(Eval<int>("count('second')"), 1);
  Frame(0.25);  // 1.25
  EXPECT_EQ(Eval<int>("count('second')"), 2);
}

TEST_F(LuaManagerTest, CallbackUnregisteringItselfRunsInThisPassOnly) {
  CreateInitializedManager();
  env->DoString(R"(
    local function once(dt)
      rec('once')
      LuaManager.Instance:UnregisterUpdate(once)
    end
    LuaManager.Instance:RegisterUpdate(once)
    LuaManager.Instance:RegisterUpdate(function() rec('always') end)
  )",
                "=test");
  ClearCalls();
  Frames(2);
  EXPECT_EQ(Eval<int>("count('once')"), 1);
  // Removing the entry ahead of it must not make the pass skip this callback, so it runs in both
  // frames.
  EXPECT_EQ(Eval<int>("count('always')"), 2);
}

TEST_F(LuaManagerTest, ChangesDuringAPassTakeEffectFromTheNextPassInTheirOrder) {
  LuaManager* manager = CreateInitializedManager();
  env->DoString(R"(
    local M = LuaManager.Instance
    local function victim() rec('victim') end
    local function late() rec('late') end
    local frame = 0
    M:RegisterUpdate(function()
      frame = frame + 1
      rec('changer')
      if frame == 1 then
        M:RegisterUpdate(late)
        M:UnregisterUpdate(victim)
      elseif frame == 2 then
        M:ClearComponentsUpdate()
        M:RegisterUpdate(late)
        error('after the changes')
      end
    end)
    M:RegisterUpdate(victim)
  )",
                "=test");
  ClearCalls();
  Frame();  // the victim still runs in the pass that removed it; the new one waits
  EXPECT_EQ(Calls(), "LuaUpdate 0.0167,changer,victim,LuaLateUpdate");
  // Two were registered, changer and victim. Adding late and removing victim leaves two again,
  // changer and late.
  EXPECT_EQ(manager->updateCount(), 2u);
  ClearCalls();
  Frame();  // the raise ends the pass before 'late'; the clear and the new registration apply
  EXPECT_EQ(Calls(), "LuaUpdate 0.0167,changer,LuaLateUpdate");
  // The changes queued before the raise still apply, in order: the clear drops changer and the
  // earlier late, then the registration adds late back. Applied the other way round, the count
  // would be 0.
  EXPECT_EQ(manager->updateCount(), 1u);
  ClearCalls();
  Frame();
  EXPECT_EQ(Calls(), "LuaUpdate 0.0167,late,LuaLateUpdate");
}

TEST_F(LuaManagerTest, CallbackRegisteredTwiceRunsTwiceAndRemovalTakesTheFirst) {
  LuaManager* manager = CreateInitializedManager();
  // The function is global because the later chunk must pass the same function value to
  // UnregisterUpdate; a local would be out of reach there.
  env->DoString(R"(
    function twice() rec('t') end
    LuaManager.Instance:RegisterUpdate(twice)
    LuaManager.Instance:RegisterUpdate(twice)
  )",
                "=test");
  ClearCalls();
  Frame();
  EXPECT_EQ(Eval<int>("count('t')"), 2);
  // One call removes one registration, and print, which was not registered, is ignored without an
  // error: 2 - 1 = 1.
  env->DoString("LuaManager.Instance:UnregisterUpdate(twice) LuaManager.Instance:UnregisterUpdate(print)", "=test");
  EXPECT_EQ(manager->updateCount(), 1u);
}

TEST_F(LuaManagerTest, LuaErrorIsLoggedWithTracebackAndTheFrameLoopGoesOn) {
  CreateInitializedManager();
  env->DoString(R"(
    LuaManager.Instance:RegisterUpdate(function() error('callback failed') end)
    LuaManager.Instance:RegisterUpdate(function() rec('second callback') end)
  )",
                "=cb");
  ClearCalls();
  Frame();
  Frame();
  EXPECT_TRUE(player->frameCount() >= 2);
  int errors = 0;
  for (const auto& line : log.lines()) {
    // Filtering on the exception type and the text keeps other log lines out of the count.
    if (line.type == engine::LogType::Exception && line.message.find("callback failed") != std::string::npos) {
      ++errors;
      EXPECT_NE(line.stack.find("stack traceback:"), std::string::npos);
    }
  }
  EXPECT_EQ(errors, 2);  // one per frame; each frame starts afresh
  // The error stops the rest of that frame's callbacks, but the late update still runs.
  EXPECT_EQ(Eval<int>("count('second callback')"), 0);
  EXPECT_EQ(Eval<int>("count('LuaLateUpdate')"), 2);
}

TEST_F(LuaManagerTest, FocusPauseAndFixedStepAreForwardedOnlyWhenInitialized) {
  LuaManager* manager = CreateManager();
  manager->OnApplicationFocus(false);
  EXPECT_EQ(Calls(), "");
  manager->Initialize(env);
  ClearCalls();
  manager->OnApplicationFocus(false);
  manager->OnApplicationPause(true);
  // The fixed step equals the frame delta, so a single frame is long enough for a fixed update;
  // the check below accepts more than one.
  player->SetFixedDeltaTime(0.02);
  Frame(0.02);
  EXPECT_NE(Calls().find("Focus false,Pause true"), std::string::npos);
  EXPECT_GE(Eval<int>("count('LuaFixedUpdate')"), 1);
}

TEST_F(LuaManagerTest, SecondManagerReplacesTheFirst) {
  LuaManager* first = CreateInitializedManager();
  // These references turn false once their objects are destroyed. The raw pointer first dangles
  // after the next frame and must not be used then.
  engine::Ref<LuaManager> firstRef(first);
  engine::Ref<engine::SceneObject> firstObject(&first->sceneObject());
  LuaManager* second = CreateManager("LuaManager2");
  EXPECT_EQ(LuaManager::Instance(), second);
  Frame();  // destruction at the end of the frame
  EXPECT_FALSE(firstRef);
  EXPECT_FALSE(firstObject);
  EXPECT_EQ(Eval<int>("count('LuaDestroy')"), 1);
  // Tearing down the first manager, which runs LuaDestroy, must not clear an Instance that already
  // points to its successor.
  EXPECT_EQ(LuaManager::Instance(), second);
  EXPECT_FALSE(env->disposed());  // disposeLuaEnvWhenDestroy was not set
}

TEST_F(LuaManagerTest, DestroyDisposesTheEnvironmentOnlyWhenAsked) {
  LuaManager* manager = CreateInitializedManager();
  env->DoString("LuaManager.Instance.disposeLuaEnvWhenDestroy = true", "=test");
  EXPECT_TRUE(manager->disposeLuaEnvWhenDestroy());
  // Destroying the scene object takes the manager with it, but only when the frame ends, hence the
  // Frame() before the checks.
  engine::Object::Destroy(&manager->sceneObject());
  Frame();
  EXPECT_TRUE(env->disposed());
  EXPECT_EQ(LuaManager::Instance(), nullptr);
}

TEST_F(LuaManagerTest, InstanceIsReadOnlyForScripts) {
  CreateInitializedManager();
  EXPECT_THROW(env->DoString("LuaManager.Instance = nil", "=test"), lua::LuaError);
  // The refused write left Instance in place and usable.
  EXPECT_TRUE(Eval<bool>("LuaManager.Instance.Initialized"));
  EXPECT_THROW(env->DoString("LuaManager.Instance.Initialized = false", "=test"), lua::LuaError);
}

TEST_F(LuaManagerTest, HostCallLuaMethodFetchesTheGlobalOncePerKey) {
  LuaManager* manager = CreateInitializedManager();
  // The global lives behind __index, so every fetch is counted.
  env->DoString(R"(
    fetches = 0
    local impl = function(script, func, argv) rec(script .. '.' .. func .. ':' .. #argv .. ':' .. tostring(argv[1])) end
    setmetatable(_G, {__index = function(_, k) if k == 'HostCallLuaMethod' then fetches = fetches + 1 return impl end end})
  )",
                "=test");
  ClearCalls();
  EXPECT_TRUE(manager->HostCallLuaMethodWith("AutoTestingServer", "UpdateLog", std::string("line")));
  EXPECT_TRUE(manager->HostCallLuaMethodWith("AutoTestingServer", "UpdateLog", std::string("again")));
  EXPECT_TRUE(manager->HostCallLuaMethodWith("TestLuaRemoteWindow", "OnDownloadSuccessful"));
  // Three calls need two fetches: both UpdateLog calls share one, and the call with another script
  // and function does its own.
  EXPECT_EQ(Eval<int>("fetches"), 2);
  // A call without arguments still passes a table, just an empty one, so its length is 0 and
  // argv[1] is nil.
  EXPECT_EQ(Calls(),
            "AutoTestingServer.UpdateLog:1:line,AutoTestingServer.UpdateLog:1:again,"
            "TestLuaRemoteWindow.OnDownloadSuccessful:0:nil");
}

TEST_F(LuaManagerTest, GetMemoryIsKilobytesTimes1024) {
  LuaManager* manager = CreateManager();
  // Before Initialize there is no environment to measure, and the answer is 0.
  EXPECT_EQ(manager->GetMemory(), 0);
  manager->Initialize(env);
  // No script runs between the two reads, since an allocation could make them differ.
  EXPECT_EQ(manager->GetMemory(), env->MemoryKb() * 1024);
  EXPECT_GT(manager->GetMemory(), 0);
}

// Installs a configuration with a content key and records each event as four fields joined by "|".
// Both the current Config and the event sink are process-wide, so TearDown has to put them back
// for later tests.
class CheckLuaValidTest : public LuaManagerTest {
 protected:
  void SetUp() override {
    std::string error;
    auto config = Config::Parse("[content]\ncontent_key = \"" + std::string(61, 'k') + "\"\n", "test.toml", &error);
    ASSERT_TRUE(config) << error;
    Config::SetCurrent(std::move(*config));
    SetLuaBIEventSink([this](const std::string& e, const std::string& s, const std::string& a, const std::string& m) {
      events.push_back(e + "|" + s + "|" + a + "|" + m);
    });
  }
  void TearDown() override {
    // The sink captures this, so it must be gone before the fixture and its events vector are.
    SetLuaBIEventSink({});
    Config::SetCurrent(Config());
  }
  // Takes the source by value because CryptBytes changes it in place. Binary mode keeps newline
  // translation from altering the scrambled bytes, and the temporary stream closes at the end of
  // its statement, so the file is complete when the path is returned.
  std::string WriteScrambled(const std::string& name, std::string source) {
    EXPECT_TRUE(Crypt::CryptBytes(source));
    const auto path = (dir.path() / name).string();
    std::ofstream(path, std::ios::binary) << source;
    return path;
  }
  std::vector<std::string> events;
};

TEST_F(CheckLuaValidTest, MissingFileIsInvalidWithoutEvent) {
  LuaManager* manager = CreateManager();
  EXPECT_FALSE(manager->CheckLuaValid((dir.path() / "absent.lua").string()));
  EXPECT_TRUE(events.empty());
}

TEST_F(CheckLuaValidTest, CompilesWithoutRunningAndReportsBrokenFiles) {
  LuaManager* manager = CreateManager();
  // Running this chunk would create the global ran, so finding it nil after the check proves that
  // the file was compiled and not executed.
  const std::string good = WriteScrambled("good.lua", "ran = true return 1");
  const std::string bad = WriteScrambled("bad.lua", "return (");
  EXPECT_TRUE(manager->CheckLuaValid(good));
  EXPECT_TRUE(Eval<bool>("ran == nil"));
  EXPECT_FALSE(manager->CheckLuaValid(bad));
  // The valid file reports nothing. The broken one gives a single event with its path in the last
  // field and the third left empty.
  EXPECT_EQ(events, (std::vector<std::string>{"net|lua_ck_f||" + bad}));
}

}  // namespace
}  // namespace vorlan::testing
