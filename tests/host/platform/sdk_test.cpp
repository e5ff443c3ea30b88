// The SDK manager, the ad managers, purchases and sign-in over the scripted plug-in, with real
// Lua handlers and real producer threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "engine/core/find.h"
#include "engine/core/prefs.h"
#include "fixtures/engine_fixture.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"
#include "host/platform/ad_manager.h"
#include "host/platform/login_client.h"
#include "host/platform/lua_sdk.h"
#include "host/platform/platform_interface.h"
#include "host/platform/platform_services.h"
#include "host/platform/purchase_client.h"
#include "host/platform/scripted_java_bridge.h"
#include "host/platform/sdk_backend.h"
#include "host/platform/sdk_manager.h"

namespace Tarrow {
namespace {

// A platform that reports a chosen channel and emulator flag.
class ChannelPlatform : public PlatformInterfaceAndroid {
 public:
  // Hands the scripted bridge to the Android base class, so the platform's remaining behaviour
  // stays real while the two answers below are fixed by the test.
  ChannelPlatform(Java::Bridge& b, std::int32_t channel, bool emulator)
      : PlatformInterfaceAndroid(b), channel_(channel), emulator_(emulator) {}
  std::int32_t GetChannel() override { return channel_; }
  bool IsPcEmulator() override { return emulator_; }

 private:
  std::int32_t channel_;
  bool emulator_;
};

// A scripted mediation SDK: the test plays its callbacks through the listener it was given.
class ScriptedMediation : public MediationSdk {
 public:
  // Filled in by Init. A test has to bring the ad manager into existence first, and can then play
  // SDK callbacks through it.
  Listener listener;
  // The object belongs to the fixture and outlives a TearDown and Start within one test, so the
  // counts carry on unless the test resets them.
  int inits = 0, shows = 0;
  std::string Version() override { return "scripted-1"; }
  void SetConsent(bool) override {}
  void Init(const std::string&, Listener l) override {
    ++inits;
    listener = std::move(l);
  }
  // Only counts the call. Nothing opens, pays or closes by itself, so a test can play the
  // callbacks in whatever order it wants to examine.
  void ShowRewardedVideo() override { ++shows; }
  void OnApplicationPause(bool) override {}
};

// A scripted social SDK with one account; its answers are set by the test.
class ScriptedSocial : public SocialSdk {
 public:
  bool loggedIn = false;
  AccessToken token;
  LoginResult loginResult;
  GraphResult profile;
  int logins = 0;
  bool IsInitialized() override { return true; }
  // Answers before returning, as do the sign-in and profile calls below; a full sign-in therefore
  // completes inside the caller's Login and needs no frames.
  void Init(std::function<void()> done) override { done(); }
  void ActivateApp() override {}
  void SetAdvertiserTracking(bool) override {}
  bool IsLoggedIn() override { return loggedIn; }
  AccessToken CurrentAccessToken() override { return token; }
  // Counting the requests lets a test tell a real sign-in from an answer out of the cache, which
  // leaves the number unchanged.
  void LogInWithReadPermissions(const std::vector<std::string>&, std::function<void(const LoginResult&)> done) override {
    ++logins;
    done(loginResult);
  }
  void GraphGet(const std::string&, std::function<void(const GraphResult&)> done) override { done(profile); }
  void LogOut() override { loggedIn = false; }
  void LogAppEvent(const std::string&) override {}
};

class SdkTest : public ::testing::Test {
 protected:
  // Sets up the player, the global backend and the platform before Lua gets its classes. No SDK
  // manager is created here, so a test can decide whether a script, a scene component or host code
  // makes it.
  void Start(std::int32_t channel = 60, bool emulator = false) {
    auto c = std::make_unique<engine::ManualClock>();
    // Ownership moves into the player on the next line; this plain pointer stays usable only while
    // that player lives.
    clock = c.get();
    player = std::make_unique<engine::Player>(std::move(c));
    engine::PlayerPrefs::DeleteAll();
    // The backend receives addresses of fixture members, which is why TearDown has to empty it
    // before the fixture is destroyed.
    Backend() = SdkBackend{};
    Backend().java = &bridge;
    Backend().mediation = &mediation;
    Backend().social = &social;
    PlatformInterface::SetInstance(std::make_unique<ChannelPlatform>(bridge, channel, emulator));
    vorlan::RegisterEngineCoreClasses(env);
    vorlan::RegisterSdkLuaClasses(env);
  }
  // Some tests call this themselves, followed by Start, to change the channel midway, and the
  // framework calls it again at the end. It must therefore leave a state from which both another
  // Start and another TearDown work.
  void TearDown() override {
    player.reset();
    PurchaseClient::Reset();
    LoginClient::Reset();
    FacebookManager::Reset();
    FirebaseManager::Reset();
    AiHelpManager::Reset();
    InstallReferrerClient::Reset();
    Backend() = SdkBackend{};
    PlatformInterface::SetInstance(nullptr);
  }
  // Runs frames without moving the manual clock, so timed work such as an ad reload does not
  // progress unless a test advances the clock.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) player->Step();
  }
  // Lua code that records every event of the manager into `seen` as "Kind:detail".
  void RecordEvents() {
    // Needs the Lua classes from Start, and sees only events delivered after it has run. The login
    // record carries the Log field, which tells a platform sign-in from a cached one.
    env.DoString(R"(
      seen = {}
      local sdk = Tarrow.SDKManager.Instance
      sdk.LuaOnPurchased:Add(function(_, e) seen[#seen + 1] = "P:" .. e.ProductId .. ":" .. e.Signature end)
      sdk.LuaOnPurchaseUpdated:Add(function(_, e) seen[#seen + 1] = "U:" .. e.Message end)
      sdk.LuaOnLogin:Add(function(_, e) seen[#seen + 1] = "L:" .. e.UserId .. ":" .. e.Log end)
      sdk.LuaOnAdClose:Add(function(_, e) seen[#seen + 1] = "C:" .. e.Reward .. ":" .. e.Message end)
      sdk.LuaOnAdReady:Add(function(_, e) seen[#seen + 1] = "R:" .. tostring(e.Ready) end)
    )");
  }
  // Assigns the expression to a global and reads it back as T, so a Lua value that fits the
  // requested type is expected.
  template <typename T>
  T Eval(const std::string& expression) {
    env.DoString("_result = " + expression);
    return env.GetGlobal<T>("_result");
  }
  std::string Seen() {
    return Eval<std::string>("table.concat(seen, ' ')");
  }
  // Tests call PurchaseClient's Init before using this, since the listener being dereferenced is
  // the one registered with the scripted billing client.
  Java::PurchaseListener& Store() { return *bridge.storeBilling.listener; }

  Java::ScriptedBridge bridge;
  ScriptedMediation mediation;
  ScriptedSocial social;
  engine::ManualClock* clock = nullptr;
  std::unique_ptr<engine::Player> player;
  vorlan::lua::LuaEnv env;
  vorlan::testing::LogCapture log;
};

TEST_F(SdkTest, ResultsReachLuaNextFrameInQueueOrderAndEarlierOnesAreDropped) {
  Start();
  SDKManager* sdk = SDKManager::Instance();
  PurchaseClient::Instance().Init("{}");
  // The following step drains this result while no Lua handler is attached, so it is gone rather
  // than kept for handlers added later.
  Store().purchaseComplete(0, "early", "", "", "");  // before any Lua handler
  Step();
  RecordEvents();
  // The plug-in answers from a foreign thread in production too. Joining it before the checks
  // means that all four results are queued and only the frame is missing.
  std::thread store([&] {
    Store().purchaseComplete(0, "gem_1", "ok", "{\"id\":1}", "sig1");
    Store().purchaseComplete(0, "gem_2", "ok", "{\"id\":2}", "sig2");
    Store().updateProducts("[products]");
    bridge.signInListener->OnSignInCallback(true, "g-7", "Ana", "a@x", "platform");
  });
  store.join();
  // With a signed-in account and a token present, Login(false) can answer from the cached state
  // without a sign-in request.
  social.loggedIn = true;
  social.token = {"fb-9", "tok"};
  FacebookManager::Instance().Login(false);
  EXPECT_EQ(Seen(), "");  // nothing before the frame
  Step();
  // One producer's results keep their order; results of different threads (the store's thread
  // and the main thread's cached sign-in) have none between them.
  const std::string seen = Seen();
  // Searching backwards from position 0 can only match at the start, so this checks a prefix.
  // Purchases and updates come before sign-ins, and the two sign-ins are then looked up separately
  // because their order is open.
  EXPECT_EQ(seen.rfind("P:gem_1:sig1 P:gem_2:sig2 U:[products] L:", 0), 0u) << seen;
  EXPECT_NE(seen.find("L:g-7:platform"), std::string::npos) << seen;
  EXPECT_NE(seen.find("L:fb-9:Login cached status"), std::string::npos) << seen;
  EXPECT_EQ(sdk->purchaseClient(), &PurchaseClient::Instance());
}

// However the manager comes to exist (a scene's component first, or the script's access), the
// script and the host reach one instance, subscribed once.
TEST_F(SdkTest, ScriptAndSceneComponentsShareOneManager) {
  Start();
  // The component sits on an object with an unrelated name, which shows that Instance finds an
  // existing manager by its type instead of creating another.
  auto* placed = engine::SceneObject::Create("BootObjects")->AddComponent<SDKManager>();
  EXPECT_EQ(SDKManager::Instance(), placed);
  RecordEvents();
  // The object's name does not help the newcomer: the manager that was there first stays the
  // instance, and the step below completes the removal.
  auto* second = engine::SceneObject::Create("SDKManager")->AddComponent<SDKManager>();
  EXPECT_EQ(SDKManager::Instance(), placed);
  Step();
  EXPECT_EQ(engine::FindObjectsOfType<SDKManager>(true).size(), 1u);
  EXPECT_TRUE(log.Has("SDKManager: another instance on \"SDKManager\" is removed"));
  (void)second;
  PurchaseClient::Instance().Init("{}");
  Store().purchaseComplete(0, "gem_1", "", "", "s");
  Step();
  // Had the second manager subscribed before its removal, the purchase would be recorded twice.
  EXPECT_EQ(Seen(), "P:gem_1:s");  // once: the removed one never subscribed
}

TEST_F(SdkTest, ChannelChoosesTheAdManager) {
  Start(61);
  // Channel 61 gets the mediation manager and channel 60 the Admob one. The cast rules out that
  // the first is merely the Admob class reached through its base.
  EXPECT_EQ(dynamic_cast<AdManagerAdmob*>(SDKManager::Instance()->adManager()), nullptr);
  EXPECT_EQ(SDKManager::Instance()->adManager(), AdManager::Instance());
  TearDown();
  Start(60);
  EXPECT_EQ(SDKManager::Instance()->adManager(), AdManagerAdmob::Instance());
}

TEST_F(SdkTest, RaisingHandlerLosesOnlyTheEventBeingDelivered) {
  Start();
  SDKManager* sdk = SDKManager::Instance();
  env.DoString(R"(
    got = {}
    Tarrow.SDKManager.Instance.LuaOnPurchased:Add(function(_, e)
      got[#got + 1] = e.ProductId
      if e.ProductId == "b" then error("handler fails") end
    end)
  )");
  PurchaseClient::Instance().Init("{}");
  // All three results are queued before one frame. That frame delivers a and b, the error at b
  // ends the delivery, and c stays queued.
  for (const char* id : {"a", "b", "c"}) Store().purchaseComplete(0, id, "", "", "");
  Step();
  EXPECT_EQ(Eval<std::string>("table.concat(got, ',')"), "a,b");
  // The next frame picks up with c. The failed b is not tried again, since it had left the queue
  // when its handler raised.
  Step();
  EXPECT_EQ(Eval<std::string>("table.concat(got, ',')"), "a,b,c");
  (void)sdk;
}

TEST_F(SdkTest, EightProducersWhileDrainingDeliverEachEventOnceInProducerOrder) {
  Start();
  SDKManager::Instance();
  // Each producer uses its own product name and numbers its messages from 1. The handler expects
  // the successor of the last number for that name, so a lost, repeated or reordered event clears
  // ok.
  env.DoString(R"(
    last, count, ok = {}, 0, true
    Tarrow.SDKManager.Instance.LuaOnPurchased:Add(function(_, e)
      local p, n = e.ProductId, tonumber(e.Message)
      if n ~= (last[p] or 0) + 1 then ok = false end
      last[p] = n
      count = count + 1
    end)
  )");
  PurchaseClient::Instance().Init("{}");
  // Eight producers with 2000 events each make 16000 deliveries that have to be counted.
  constexpr int kProducers = 8, kEach = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      // Calls the listener from eight threads at once, so the path from the listener into the
      // manager's queue has to be thread-safe.
      for (int n = 1; n <= kEach; ++n) Store().purchaseComplete(0, "p" + std::to_string(p), std::to_string(n), "", "");
    });
  }
  // Frames run while the producers are still enqueueing; bounded.
  for (int frame = 0; frame < 100000 && Eval<int>("count") < kProducers * kEach; ++frame) Step();
  for (auto& t : producers) t.join();
  // Takes in whatever was queued after the last frame of the loop; with the producers joined,
  // nothing can follow it.
  Step();
  EXPECT_EQ(Eval<int>("count"), kProducers * kEach);
  EXPECT_TRUE(Eval<bool>("ok"));
}

// --- ads ---

TEST_F(SdkTest, AdCloseReportsTheLastStatusAndShowFailuresTheirText) {
  Start();
  SDKManager::Instance();
  RecordEvents();
  AdManagerAdmob* ads = AdManagerAdmob::Instance();
  // ShowRV asks the plug-in whether an ad is loaded and refuses otherwise, as the last check of
  // this test shows.
  bridge.adReady = true;
  ASSERT_TRUE(ads->ShowRV("slot=1"));
  // A close reports the latest status reached. Here the reward comes last, giving 4; in the second
  // round a click follows the reward, giving 5. The failed show at the end is reported as a close
  // with -2 and its text.
  bridge.adsListener->OnAdShowed();
  bridge.adsListener->OnAdRewarded("coin", 1);
  bridge.adsListener->OnAdClosed();
  ASSERT_TRUE(ads->ShowRV(""));
  bridge.adsListener->OnAdShowed();
  bridge.adsListener->OnAdRewarded("coin", 1);
  bridge.adsListener->OnAdClicked();
  bridge.adsListener->OnAdClosed();
  bridge.adsListener->OnAdShowFailed("no fill");
  // The three outcomes were queued without a frame between them, and one step delivers them all in
  // order.
  Step();
  EXPECT_EQ(Seen(), "C:4: C:5: C:-2:no fill");
  auto calls = bridge.log.Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "showAd slot=1"), calls.end());
  EXPECT_EQ(bridge.firebaseUtil.calls.back(), "crashlyticsLog [AdManagerAdmob] showAd: scripted");
  bridge.adReady = false;
  EXPECT_FALSE(ads->ShowRV(""));
}

TEST_F(SdkTest, LoadFailuresBackOffTwoFourEightAndSuccessResets) {
  Start();
  AdManagerAdmob* ads = AdManagerAdmob::Instance();
  // Take also empties the log, so this discards the calls made while the manager was created, and
  // each later check sees only new ones.
  bridge.log.Take();
  for (double expected : {2.0, 4.0, 8.0}) {
    // One round: the failure sets the delay in the next frame, half a second before it ends
    // nothing may be loaded, and the last half second triggers exactly one load. In the first
    // round those points are 1.5 and 2 seconds.
    bridge.adsListener->OnAdLoaded(false, "timeout");
    Step();
    EXPECT_EQ(ads->reloadDelay(), expected);
    clock->Advance(expected - 0.5);
    Step();
    EXPECT_TRUE(bridge.log.Take().empty()) << "reloaded early at " << expected;
    clock->Advance(0.5);
    Step();
    EXPECT_EQ(bridge.log.Take(), std::vector<std::string>{"loadAd " + ads->adUnitId()});
  }
  // A successful load puts the attempt counter back to 0, so the next failure waits 2 seconds
  // again instead of 16.
  bridge.adsListener->OnAdLoaded(true, "");
  EXPECT_EQ(ads->retryAttempt(), 0);
  bridge.adsListener->OnAdLoaded(false, "again");
  Step();
  EXPECT_EQ(ads->reloadDelay(), 2.0);
}

TEST_F(SdkTest, MediationManagerStatusesImpressionsAndEmulator) {
  Start(61);
  AdManager* ads = AdManager::Instance();
  ASSERT_EQ(mediation.inits, 1);
  MediationSdk::Listener& sdk = mediation.listener;
  // Revenue reported while no show has been started is logged as an error event instead of being
  // treated as a normal impression.
  sdk.impression(0.5, 1.0, "net", "US", "{}");  // before any show
  EXPECT_EQ(bridge.firebaseUtil.calls.back(), "logEvent Err_Ad_Earned_Stage1 {}");
  std::vector<AdCloseEventArgs> closes;
  ads->OnAdClose.Add([&](const AdCloseEventArgs& e) { closes.push_back(e); });
  // The manager keeps the availability it was told, and the shows below depend on it.
  sdk.availabilityChanged(true);
  EXPECT_TRUE(ads->ShowRV());
  // The SDK reports a failure and then a close for one show, but listeners may get only one close
  // event for the pair. Two such rounds therefore give two entries.
  sdk.showFailed("no video", 509);
  sdk.closed();
  ads->ShowRV();
  // Opening the video before it fails changes the outcome: the close then carries -1, whereas a
  // failure before opening gave -2.
  sdk.opened();
  sdk.showFailed("broken", 7);
  sdk.closed();
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0].Reward, -2);
  EXPECT_EQ(closes[0].Message, "no video(509).");
  EXPECT_EQ(closes[1].Reward, -1);
  TearDown();
  Start(61, true);
  // The mediation object still holds the count from the first half of the test. It is cleared
  // before the manager is created, so a start on the emulator would be noticed.
  mediation.inits = 0;
  // On an emulated phone the manager stays in its initial stage, leaves the SDK uninitialised and
  // reports no video as ready.
  EXPECT_EQ(AdManager::Instance()->stage(), 0);
  EXPECT_EQ(mediation.inits, 0);
  EXPECT_FALSE(AdManager::Instance()->IsRVReady());
}

// The Android bridges: each operation reaches its plug-in method with its arguments, and each
// plug-in callback reaches its event.
TEST_F(SdkTest, AndroidBridgesForwardOperationsAndCallbacks) {
  Start();
  SDKManager::Instance();
  env.DoString(R"(
    earned = ""
    Tarrow.SDKManager.Instance.LuaOnAdEarned:Add(function(_, e)
      earned = e.currency .. ":" .. e.revenue .. ":" .. e.network .. ":" .. e.country
    end)
  )");
  AdManagerAdmob* ads = AdManagerAdmob::Instance();
  std::vector<std::string> calls = bridge.log.Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "init " + ads->adUnitId());
  // The first load waits for the plug-in to finish initialising: this callback is what puts the
  // "loadAd" entry into the list checked below. Joining at once makes the order of that list
  // certain.
  std::thread([&] { bridge.adsListener->OnAdInited(); }).join();
  EXPECT_TRUE(ads->InitUMPManager("device-hash"));
  EXPECT_TRUE(ads->LoadAndShowConsentFormIfRequired());
  EXPECT_EQ(bridge.log.Take(), (std::vector<std::string>{"loadAd " + ads->adUnitId(), "initUMPManager device-hash",
                                                         "loadAndShowConsentFormIfRequired"}));
  bridge.adNetwork = "net-a";
  EXPECT_EQ(ads->GetLoadedNetwork(), "net-a");
  EXPECT_FALSE(ads->IsRVReady());
  bridge.adReady = true;
  EXPECT_TRUE(ads->IsRVReady());
  EXPECT_TRUE(ads->CanRequestAds());
  std::thread([&] { bridge.adsListener->OnAdEarned("USD", 0.25, 2, "net-a"); }).join();
  Step();
  // The Admob callback carries no country, so the record ends after the network name.
  EXPECT_EQ(Eval<std::string>("earned"), "USD:0.25:net-a:");

  FirebaseManager& analytics = FirebaseManager::Instance();
  analytics.SetUserId("u-1");
  analytics.SetUserProperty("tier", "gold");
  // The largest 32-bit signed value must reach the plug-in without being narrowed or wrapped on
  // the way.
  analytics.LogLevelUpEvent(2147483647);
  analytics.LogAdEarnedEvent(0.5, "net-a", 1.5);
  analytics.LogEvent("level_end", "{}");
  analytics.CrashlyticsLog("breadcrumb");
  analytics.CrashlyticsSetKeyValue("scene", "map");
  // The list is compared as a whole, so it also shows that the ad callbacks above caused no
  // analytics calls of their own.
  EXPECT_EQ(bridge.firebaseUtil.calls,
            (std::vector<std::string>{"setUserId u-1", "setUserProperty tier=gold", "logLevelUpEvent 2147483647",
                                      "logAdEarnedEvent net-a", "logEvent level_end {}", "crashlyticsLog breadcrumb",
                                      "crashlyticsSetKeyValue scene=map"}));

  InstallReferrerClient::Instance().Start();
  EXPECT_EQ(bridge.log.Take(), std::vector<std::string>{"start"});
}

// --- purchases and sign-in ---

TEST_F(SdkTest, PurchaseOperationsReachTheBillingClientOnce) {
  Start();
  PurchaseClient& store = PurchaseClient::Instance();
  store.Init("{\"a\":1}");
  // The client is already initialised, so this call must not reach the plug-in; the log below
  // holds only the first configuration.
  store.Init("{\"b\":2}");
  store.Purchase("gem_1");
  store.Finish("gem_1");
  store.Restore();
  EXPECT_EQ(bridge.log.Take(), (std::vector<std::string>{"store.init {\"a\":1}", "store.purchase gem_1",
                                                         "store.finish gem_1", "store.queryPurchases true"}));
  TearDown();
  // This channel routes the store to the Amazon billing client. The reset in TearDown is what
  // allows a new client to choose again and accept another Init.
  Start(501);
  PurchaseClient::Instance().Init("x");
  EXPECT_EQ(bridge.log.Take(), std::vector<std::string>{"amazon.init x"});
}

TEST_F(SdkTest, OnlyTheLastPlayerIdCallbackIsCalledOnceOnTheMainThread) {
  Start();
  SDKManager::Instance();
  std::vector<std::string> calls;
  LoginClient& login = LoginClient::Instance();
  bridge.log.Take();
  // Both requests go out to the plug-in, but the client keeps one callback, so the second replaces
  // the first and a single answer serves it alone.
  login.GetGoogleGamePlayerID([&](bool, const std::string& v) { calls.push_back("first " + v); });
  login.GetGoogleGamePlayerID([&](bool ok, const std::string& v) { calls.push_back((ok ? "last " : "bad ") + v); });
  std::thread java([&] { bridge.signInListener->OnGamePlayerAuthCallback(true, "pid-1"); });
  java.join();
  // The callback arrived on the other thread and is held for the main thread; nothing may run
  // before a frame.
  EXPECT_TRUE(calls.empty());
  // One frame would be enough to deliver it. The additional ones would reveal a callback that is
  // kept and called again.
  Step(3);
  EXPECT_EQ(calls, std::vector<std::string>{"last pid-1"});
  // The argument does not show up in the recorded call: signing in through the platform takes no
  // name from the caller.
  login.Login("ignored");
  login.Logout();
  EXPECT_EQ(bridge.log.Take(), (std::vector<std::string>{"getGamePlayerID", "getGamePlayerID", "login", "logout"}));
}

TEST_F(SdkTest, FacebookProfileIsStoredAndAnsweredFromTheCache) {
  Start();
  std::vector<LoginEventArgs> results;
  FacebookManager& fb = FacebookManager::Instance();
  fb.OnLogined.Add([&](const LoginEventArgs& e) { results.push_back(e); });
  social.loginResult = {true, "", false, "{\"raw\":1}", true};
  // The profile leaves out the e-mail, and its picture is an object. A missing field must not fail
  // the sign-in, and the picture is passed on as its JSON text.
  social.profile = {true, "", false, R"({"name":"Ana","picture":{"data":{"url":"u"}}})"};
  social.token = {"fb-1", "tok"};
  social.loggedIn = true;
  fb.Login(true);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Name, "Ana");
  EXPECT_EQ(results[0].Email, "");
  EXPECT_EQ(results[0].Picture, R"({"data":{"url":"u"}})");
  // The fallback is returned only for a key that was not written, so this tells a stored value
  // from a missing one.
  EXPECT_EQ(engine::PlayerPrefs::GetString("facebook_email", "unset"), "");
  // The second sign-in takes the name from the preferences and the token from the SDK. The request
  // count stays at 1, and the log text marks the answer as cached.
  fb.Login(false);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(social.logins, 1);
  EXPECT_EQ(results[1].Log, "Login cached status");
  EXPECT_EQ(results[1].Name, "Ana");
  EXPECT_EQ(results[1].AccessToken, "tok");
  EXPECT_TRUE(fb.isLogined());
  // Signing out clears the stored profile as well, so the name of the previous account does not
  // linger in the preferences.
  fb.Logout();
  EXPECT_EQ(engine::PlayerPrefs::GetString("facebook_name", "unset"), "");
}

TEST_F(SdkTest, InstallReferrerAndSupportDeskCountsReachLua) {
  Start();
  SDKManager::Instance();
  env.DoString(R"(
    ref = ""
    Tarrow.SDKManager.Instance.LuaOnInstallReferrerReceived:Add(function(_, e) ref = e.Code .. ":" .. e.Data end)
  )");
  Tarrow::InstallReferrerClient::Instance().Start();
  // The code comes first and the referrer text second. The callback runs on another thread, so Lua
  // sees the result only after the step that follows.
  std::thread([&] { bridge.referrerListener->onReceive(0, "utm_source=x"); }).join();
  Step();
  EXPECT_EQ(Eval<std::string>("ref"), "0:utm_source=x");
  // Chinese keeps its region in the code, since the written forms differ, while English is
  // shortened to the bare language.
  EXPECT_EQ(AiHelpManager::ConvertLanguage(Language::ZH_TW), "zh_TW");
  EXPECT_EQ(AiHelpManager::ConvertLanguage(Language::EN_US), "en");
  EXPECT_EQ(AiHelpManager::ConvertLanguage(Language::JA), "ja");
}

}  // namespace
}  // namespace Tarrow
