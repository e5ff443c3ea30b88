// The desktop sandbox under the real platform services and SDK manager: its answers come from
// its own thread, pass the manager's queues and reach real Lua handlers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/file_util.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "host/common/config.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"
#include "host/platform/ad_manager.h"
#include "host/platform/login_client.h"
#include "host/platform/lua_sdk.h"
#include "host/platform/platform_interface.h"
#include "host/platform/platform_services.h"
#include "host/platform/purchase_client.h"
#include "host/platform/sandbox.h"
#include "host/platform/sdk_manager.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"

namespace Tarrow {
namespace {

// Reports the channel a test picks, since the channel decides which ad manager the SDK manager
// works with. Start installs one before the Lua script first touches the SDK manager.
class ChannelPlatform : public PlatformInterface {
 public:
  explicit ChannelPlatform(std::int32_t channel) : channel_(channel) {}
  std::int32_t GetChannel() override { return channel_; }
  bool IsPcEmulator() override { return false; }  // a desktop, not an emulated phone

 private:
  std::int32_t channel_;
};

class SandboxTest : public ::testing::Test {
 protected:
  // Builds the whole host in dependency order: configuration, player, sandbox, backend, platform,
  // then the Lua classes and the recording script. Each stage reads what the earlier ones set, so
  // a new step belongs after everything it depends on.
  void Start(const std::string& extra = "", std::int32_t channel = 60) {
    std::string error;
    // The extra text is appended behind the last key of the [sandbox] table, so it must consist of
    // complete key lines for that table, such as "unread_messages = 2\n". The short load, show and
    // purchase times keep the real-time waits brief.
    auto config = vorlan::Config::Parse("[paths]\nwritable = \"" + dir.path().string() +
                                            "\"\n[sandbox]\n"
                                            "ad_load_seconds = 0.02\nad_show_seconds = 0.05\n"
                                            "products = [\"gem_1\", \"gem_2\", \"broken\"]\n"
                                            "failing_products = [\"broken\"]\npurchase_seconds = 0.01\n"
                                            "signing_key = \"sandbox-test-key\"\nplayer_id = \"p-42\"\n"
                                            "player_name = \"Ana\"\nreferrer_code = 3\n"
                                            "referrer_text = \"utm_source=sandbox\"\n" +
                                            extra,
                                        "sandbox.toml", &error);
    ASSERT_TRUE(config) << error;
    // The current configuration is process-wide, so the one in force is kept here for TearDown to
    // put back.
    previous = vorlan::Config::Current();
    vorlan::Config::SetCurrent(*config);
    // No test in this fixture advances the manual clock. Frames happen when a test steps the
    // player, while the sandbox's delays pass in real time.
    player = std::make_unique<engine::Player>(std::make_unique<engine::ManualClock>());
    // Sign-in writes account data to the preferences; clearing them keeps a value stored by an
    // earlier test from satisfying a check here.
    engine::PlayerPrefs::DeleteAll();
    // FromConfig takes its settings from the current configuration, so SetCurrent has to come
    // first.
    sandbox = std::make_unique<Sandbox::Sandbox>(Sandbox::Settings::FromConfig());
    // The backend is global as well. It is emptied before Install fills it, so nothing from
    // another test stays plugged in.
    Backend() = SdkBackend{};
    sandbox->Install(Backend());
    PlatformInterface::SetInstance(std::make_unique<ChannelPlatform>(channel));
    vorlan::RegisterEngineCoreClasses(env);
    vorlan::RegisterSdkLuaClasses(env);
    // Records each event as a letter and its fields, for example "P:gem_1:0:purchase completed"
    // for product, status and message. The table and the two last* values are globals so that
    // later chunks can read them; data and signature are kept for the latest purchase alone.
    // Reaching Instance here also brings the manager into being before a test raises its first
    // event.
    env.DoString(R"(
      seen = {}
      local function add(s) seen[#seen + 1] = s end
      local sdk = Tarrow.SDKManager.Instance
      sdk.LuaOnLogin:Add(function(_, e) add("L:" .. e.UserId .. ":" .. e.Name) end)
      sdk.LuaOnAdReady:Add(function(_, e) add("R:" .. tostring(e.Ready)) end)
      sdk.LuaOnAdClose:Add(function(_, e) add("C:" .. e.Reward .. ":" .. e.Message) end)
      sdk.LuaOnAdEarned:Add(function(_, e) add("E:" .. e.network) end)
      sdk.LuaOnPurchased:Add(function(_, e)
        add("P:" .. e.ProductId .. ":" .. e.PurchaseStatus .. ":" .. e.Message)
        lastData, lastSignature = e.Data, e.Signature
      end)
      sdk.LuaOnPurchaseUpdated:Add(function(_, e) add("U:" .. e.Message) end)
      sdk.LuaOnInstallReferrerReceived:Add(function(_, e) add("I:" .. e.Code .. ":" .. e.Data) end)
      sdk.LuaOnMessageCountArrived:Add(function(_, e) add("M:" .. e.Count) end)
    )");
  }
  // The order matters: the sandbox thread stops first so that no answer arrives at a service being
  // reset, and the sandbox object is destroyed only after the backend it was installed in has been
  // emptied.
  void TearDown() override {
    if (sandbox) sandbox->Stop();  // before the services it answers go
    player.reset();
    PurchaseClient::Reset();
    LoginClient::Reset();
    FacebookManager::Reset();
    FirebaseManager::Reset();
    AiHelpManager::Reset();
    InstallReferrerClient::Reset();
    Backend() = SdkBackend{};
    PlatformInterface::SetInstance(nullptr);
    sandbox.reset();
    vorlan::Config::SetCurrent(previous);
  }
  // Joins the record in arrival order with single spaces, so a test can check that two events are
  // neighbours by searching for both in one string. The result passes through a Lua global because
  // GetGlobal reads by name.
  std::string Seen() {
    env.DoString("_r = table.concat(seen, ' ')");
    return env.GetGlobal<std::string>("_r");
  }
  // Steps frames until the Lua record holds `text`, for at most five seconds.
  bool StepUntilSeen(const std::string& text) {
    // The deadline uses the real clock because the sandbox answers from its own thread,
    // independently of the frames stepped here.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit) {
      // Results wait in the manager's queues until a frame runs, so polling without stepping would
      // not see them. The search covers the entire record: a text that was recorded earlier
      // succeeds at once, and a test that waits for a repeat needs a more specific text.
      player->Step();
      if (Seen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Evaluates one Lua expression that yields a string, overwriting the same scratch global that
  // Seen uses.
  std::string Lua(const std::string& expression) {
    env.DoString("_r = " + expression);
    return env.GetGlobal<std::string>("_r");
  }

  vorlan::testing::TempDir dir;
  vorlan::testing::LogCapture log;
  vorlan::Config previous;
  std::unique_ptr<engine::Player> player;
  std::unique_ptr<Sandbox::Sandbox> sandbox;
  vorlan::lua::LuaEnv env;
};

TEST_F(SandboxTest, SignInAndRewardedVideoRunToTheRewardOnTheSandboxThread) {
  Start();
  std::thread::id loginThread;
  // This host-side handler runs directly on the thread that raises the event, before any queueing,
  // so it captures the sandbox's thread. The value is read after the result has shown up in Lua.
  LoginClient::Instance().OnLogin.Add([&](const LoginEventArgs&) { loginThread = std::this_thread::get_id(); });
  LoginClient::Instance().Login("");
  ASSERT_TRUE(StepUntilSeen("L:p-42:Ana")) << Seen();
  EXPECT_EQ(loginThread, sandbox->callbackThread());

  // The test requests no load itself; creating the ad manager is enough to get a first video
  // loaded.
  ASSERT_TRUE(StepUntilSeen("R:true")) << Seen();
  AdManagerAdmob* ads = AdManagerAdmob::Instance();
  ASSERT_TRUE(ads->IsRVReady());
  ASSERT_TRUE(ads->ShowRV(""));
  // Showing uses up the loaded video, so readiness drops at once, without waiting for a frame.
  EXPECT_FALSE(ads->IsRVReady());
  // Status 4 marks a close that followed a reward.
  ASSERT_TRUE(StepUntilSeen("C:4:")) << Seen();
  EXPECT_NE(Seen().find("E:sandbox"), std::string::npos) << Seen();
  // The close loads the next video.
  ASSERT_TRUE(StepUntilSeen("C:4: R:true")) << Seen();
}

TEST_F(SandboxTest, ConfiguredShowFailureClosesWithItsText) {
  Start("ad_show_failure = \"sandbox says no\"\n");
  ASSERT_TRUE(StepUntilSeen("R:true")) << Seen();
  // ShowRV still returns true, because the show was started. The failure arrives later as a close
  // with status -2 that carries the configured text.
  ASSERT_TRUE(AdManagerAdmob::Instance()->ShowRV(""));
  ASSERT_TRUE(StepUntilSeen("C:-2:sandbox says no")) << Seen();
}

TEST_F(SandboxTest, MediationShowRunsToTheRewardOnItsChannel) {
  // This channel selects AdManager with the mediation SDK instead of the Admob manager, yet the
  // Lua side must see the same ready, earned and close events.
  Start("", static_cast<std::int32_t>(Channels::IOSGlobal));
  ASSERT_TRUE(StepUntilSeen("R:true")) << Seen();
  ASSERT_TRUE(AdManager::Instance()->ShowRV());
  ASSERT_TRUE(StepUntilSeen("C:4:")) << Seen();
  EXPECT_NE(Seen().find("E:sandbox"), std::string::npos) << Seen();
}

TEST_F(SandboxTest, PurchasesAreSignedKeptUntilFinishedAndFailByProduct) {
  Start();
  PurchaseClient& store = PurchaseClient::Instance();
  store.Init("{}");
  // Initialising the store is answered with the configured product list, which reaches Lua as the
  // message of an update event.
  ASSERT_TRUE(StepUntilSeen("U:[{\"productId\":\"gem_1\"}")) << Seen();

  store.Purchase("gem_1");
  // The number after the product is the purchase status: 0 for a completed purchase, and 1 for the
  // failed ones further down.
  ASSERT_TRUE(StepUntilSeen("P:gem_1:0:purchase completed")) << Seen();
  const std::string data = Lua("lastData");
  EXPECT_NE(data.find("\"productId\":\"gem_1\""), std::string::npos) << data;
  // The signature covers the exact data text handed to Lua, so recomputing it from that text must
  // match. The other key shows that the result really depends on the key.
  EXPECT_EQ(Lua("lastSignature"), Sandbox::Sign("sandbox-test-key", data));
  EXPECT_NE(Lua("lastSignature"), Sandbox::Sign("another-key", data));

  store.Restore();
  ASSERT_TRUE(StepUntilSeen("P:gem_1:0:restored")) << Seen();
  // A restore repeats the purchase with identical data, so the signature checked above stays valid
  // for it.
  EXPECT_EQ(Lua("lastData"), data);

  // Finish takes effect before it returns, which is why the unfinished list can be checked without
  // stepping a frame.
  store.Finish("gem_1");
  EXPECT_TRUE(sandbox->Unfinished().empty());
  store.Restore();
  store.Purchase("broken");  // answered after the restore, on the same thread
  store.Purchase("unknown");
  // The restore and both purchases are answered in order on one thread. Once the last answer is
  // here, a wrongly restored gem_1 would already be in the record, so its absence can be checked
  // without a further wait.
  ASSERT_TRUE(StepUntilSeen("P:unknown:1:purchase failed")) << Seen();
  const std::string seen = Seen();
  EXPECT_EQ(seen.find("restored"), seen.rfind("restored")) << seen;  // finished: not restored again
  EXPECT_LT(seen.find("P:broken:1:purchase failed"), seen.find("P:unknown:1")) << seen;
  EXPECT_EQ(Lua("lastSignature"), "");

  sandbox->PushPurchase("gem_2");  // completed outside the game
  ASSERT_TRUE(StepUntilSeen("P:gem_2:0:purchase completed")) << Seen();
  // A purchase pushed from outside also stays unfinished until the game finishes it, just like one
  // that the game started.
  EXPECT_EQ(sandbox->Unfinished(), std::vector<std::string>{"gem_2"});
  EXPECT_FALSE(log.Has("sandbox-test-key"));
}

TEST_F(SandboxTest, AnalyticsNotificationsReferrerAndSupportDesk) {
  Start("unread_messages = 2\n");
  // These three calls must become exactly three lines of the analytics file, in this order; adding
  // another tracked call to this test changes the count checked below.
  FirebaseManager::Instance().LogEvent("level_start", "{\"level\":3}");
  FirebaseManager::Instance().SetUserId("p-42");
  AppsFlyerAdapter::TrackEvent("tutorial_done");

  NotificationManager* notes = NotificationManager::Instance();
  // Both due in a second, the cancelled one first: when the second is logged, the first was dropped.
  notes->ScheduleNotifi("Cancelled", "never shown", 1);
  // Cancelling applies to what is pending at this moment, so the notification scheduled on the
  // next line survives.
  notes->CancelAllNotifi();
  notes->ScheduleNotifi("Energy", "is full", 1);
  EXPECT_FALSE(log.Has("notification due"));  // kept until due

  InstallReferrerClient::Instance().Start();
  AiHelpManager::Instance().UpdateUserInfo("p-42", "Ana", "", "");
  ASSERT_TRUE(StepUntilSeen("I:3:utm_source=sandbox")) << Seen();
  ASSERT_TRUE(StepUntilSeen("M:2")) << Seen();
  sandbox->PushUnreadMessages(5);
  ASSERT_TRUE(StepUntilSeen("M:5")) << Seen();

  // No frames are stepped in this wait: the due notification is written to the log by the sandbox,
  // not queued for Lua.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!log.Has("[Sandbox] notification due: Energy - is full") && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(log.Has("[Sandbox] notification due: Energy - is full"));
  EXPECT_FALSE(log.Has("notification due: Cancelled"));

  std::ifstream in(sandbox->analyticsFile());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  // The event's JSON is stored as an escaped string inside the outer object, not as a nested
  // object, so a reader of the file has to parse it a second time.
  EXPECT_NE(lines[0].find(R"("sdk":"analytics","call":"logEvent","args":{"event":"level_start","jsonData":"{\"level\":3}"})"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(R"("call":"setUserId","args":{"uid":"p-42"})"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(R"("sdk":"attribution","call":"SendEvent","args":{"event":"tutorial_done"})"),
            std::string::npos)
      << lines[2];
  EXPECT_EQ(sandbox->analyticsFile(), dir.path() / "sandbox_analytics.jsonl");
}

TEST_F(SandboxTest, SocialSignInAnswersTheConfiguredAccount) {
  Start("player_email = \"ana@example.org\"\n");
  // Passing true asks for a real sign-in instead of a cached answer, so the configured account
  // travels through the social SDK and its e-mail ends up in the preferences.
  FacebookManager::Instance().Login(true);
  ASSERT_TRUE(StepUntilSeen("L:p-42:Ana")) << Seen();
  EXPECT_TRUE(FacebookManager::Instance().isLogined());
  EXPECT_EQ(engine::PlayerPrefs::GetString("facebook_email"), "ana@example.org");
}

// Events triggered on the devserver's control routes reach a running sandbox through its poll
// of the events URL: a purchase completed outside the game is answered like one made in it, and
// an unread count like the desk's own. Events triggered before the host listened stay with the
// server; a malformed trigger is refused.
TEST_F(SandboxTest, DevserverTriggeredEventsReachLua) {
  // The server has to run before Start, because its base address becomes part of the sandbox
  // configuration.
  vorlan::test::DevServerRunner server(dir.path().string());
  ASSERT_TRUE(server.running());
  httplib::Client control("127.0.0.1", server.port());
  auto post = [&](const std::string& path) {
    auto r = control.Post(path, "", "text/plain");
    // A request that gets no response yields -1, which differs from any HTTP status expected
    // below.
    return r ? r->status : -1;
  };
  ASSERT_EQ(post("/_control/sandbox/purchase?product=gem_1"), 200);  // before the host listens
  Start("events_url = \"" + server.base() + "/sandbox/events\"\nevents_poll_ms = 20\n");
  PurchaseClient::Instance().Init("{}");
  AiHelpManager::Instance().UpdateUserInfo("p-42", "Ana", "", "");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits for the first completed poll. Only then is the sandbox known to be listening, so that
  // the events triggered next count as new for it.
  while (sandbox->eventPolls() < 1 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(sandbox->eventPolls(), 1u);

  // A purchase needs a product, and an unread count must be a number that is not negative; the
  // server refuses the rest before an event is created.
  EXPECT_EQ(post("/_control/sandbox/purchase"), 400);
  EXPECT_EQ(post("/_control/sandbox/unread?count=-1"), 400);
  EXPECT_EQ(post("/_control/sandbox/unread?count=x"), 400);
  ASSERT_EQ(post("/_control/sandbox/purchase?product=gem_2"), 200);
  ASSERT_EQ(post("/_control/sandbox/unread?count=7"), 200);
  ASSERT_TRUE(StepUntilSeen("P:gem_2:0:purchase completed")) << Seen();
  ASSERT_TRUE(StepUntilSeen("M:7")) << Seen();
  EXPECT_EQ(Lua("lastSignature"), Sandbox::Sign("sandbox-test-key", Lua("lastData")));
  EXPECT_EQ(Seen().find("P:gem_1"), std::string::npos) << Seen();
  EXPECT_EQ(sandbox->Unfinished(), std::vector<std::string>{"gem_2"});

  // Each event once: later polls find nothing new.
  const std::uint64_t polls = sandbox->eventPolls();
  // Three further polls give a repeated event the chance to come in, and the frames stepped
  // afterwards bring anything queued to Lua. Equal first and last positions then mean one
  // occurrence.
  while (sandbox->eventPolls() < polls + 3 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 5; ++i) player->Step();
  const std::string seen = Seen();
  EXPECT_EQ(seen.find("P:gem_2"), seen.rfind("P:gem_2")) << seen;

  // A server that is gone is logged once, not once a poll.
  server.Stop();
  // Taken after the server stopped, so the counter must stand still from here: it counts
  // successful polls, and failed ones leave it unchanged.
  const std::uint64_t before = sandbox->eventPolls();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!log.Has("cannot poll devserver events") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // At a poll interval of 20 ms this pause leaves room for about five failures, enough for a
  // repeated log line to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several failed polls
  EXPECT_EQ(log.Count("cannot poll devserver events"), 1);
  EXPECT_EQ(sandbox->eventPolls(), before);
}

// An answer is followed by its numbers, not by how often it is fetched: a server that keeps
// answering the same list (a static file here) has each event replayed once; entries of another
// kind or without their fields are skipped.
TEST_F(SandboxTest, EachPolledEventIsReplayedOnceAndUnknownOnesAreSkipped) {
  // Entry by entry: an unknown kind, a purchase without product, a purchase without number, one
  // valid purchase, and a negative count. Only the entry numbered 3 may lead to an event.
  ASSERT_TRUE(engine::WriteFileAtomic(dir.path() / "events.json", R"({"next":1,"events":[
    {"seq":1,"kind":"refund","product":"gem_1"},
    {"seq":2,"kind":"purchase"},
    {"kind":"purchase","product":"gem_1"},
    {"seq":3,"kind":"purchase","product":"gem_1"},
    {"seq":4,"kind":"unread","count":-2}]})"));
  vorlan::test::DevServerRunner server(dir.path().string());
  ASSERT_TRUE(server.running());
  Start("events_url = \"" + server.base() + "/events.json\"\nevents_poll_ms = 10\n");
  // The purchase completes before the game initialises its store: the store keeps the answer
  // until a listener is there.
  const auto completed = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!log.Has("purchase completed: gem_1") && std::chrono::steady_clock::now() < completed)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(log.Has("purchase completed: gem_1"));
  PurchaseClient::Instance().Init("{}");
  ASSERT_TRUE(StepUntilSeen("P:gem_1:0:purchase completed")) << Seen();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const std::uint64_t polls = sandbox->eventPolls();
  // The file is served unchanged, so these five extra polls fetch the same list again and would
  // expose a second replay.
  while (sandbox->eventPolls() < polls + 5 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 5; ++i) player->Step();
  const std::string seen = Seen();
  EXPECT_EQ(seen.find("P:gem_1"), seen.rfind("P:gem_1")) << seen;
  EXPECT_EQ(sandbox->Unfinished(), std::vector<std::string>{"gem_1"});
  // The skipped entries are remembered too: their numbers are logged once even though the list was
  // fetched many times.
  EXPECT_EQ(log.Count("devserver event 1 of kind refund ignored"), 1);
  EXPECT_EQ(log.Count("devserver event 4 of kind unread ignored"), 1);
}

}  // namespace
}  // namespace Tarrow
