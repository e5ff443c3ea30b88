/*
 * Answers the game's platform and SDK calls on a desktop. Nearly every call that reports back
 * through a listener or callback posts a task to one Worker thread, which runs tasks by due time;
 * Social is the exception and calls back before it returns. Clients created on request can go
 * before their answers do, so their tasks hold shared state and copied values instead of the
 * client, while the long-lived parts may capture this because the worker is stopped before they
 * are destroyed. Analytics, attribution and crash calls meet in one JsonLines file. Installation
 * ties it together: it builds the settings, installs the backend and takes it all down in a fixed
 * order.
 */
#include "host/platform/sandbox.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "engine/core/log.h"
#include "host/common/config.h"
#include "host/platform/login_client.h"
#include "host/platform/platform_services.h"
#include "host/platform/purchase_client.h"

namespace Tarrow::Sandbox {
namespace {

// An absent key yields the fallback, which FromConfig passes as the field's own initial value, so
// the defaults are written once, in Settings.
double NumberOr(const vorlan::Config& c, std::string_view key, double fallback) {
  return c.Has(key) ? c.GetDouble(key, fallback) : fallback;
}

// Every value is written as a JSON string, so a number arrives quoted. Keys come out in the map's
// sorted order, whatever order the caller lists them in. Passing the sizes keeps text with an
// embedded zero byte whole.
std::string Json(const std::map<std::string, std::string>& fields) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  for (const auto& [k, v] : fields) {
    w.Key(k.c_str(), static_cast<rapidjson::SizeType>(k.size()));
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
  }
  w.EndObject();
  return buffer.GetString();
}

// Wall-clock time, used for timestamps and for turning a notification's fire time into a delay.
// The Worker itself counts on a steady clock.
double EpochSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A listener that its owner may drop while answers are still queued for it: the owner's
// destructor clears it under the lock, so an answer either runs before or finds nothing.
template <typename L>
struct Guarded {
  // Recursive because Drop can run on the thread that is already inside Call, when a listener
  // destroys its client while being answered. A plain mutex would deadlock there.
  std::recursive_mutex mutex;
  L* listener = nullptr;
  template <typename F>
  void Call(F&& f) {
    // The lock stays held while the listener runs. That makes Drop on another thread wait for the
    // answer to end, so the owner must not hold a lock that the answer needs.
    std::lock_guard lock(mutex);
    if (listener) f(*listener);
  }
  void Drop() {
    std::lock_guard lock(mutex);
    listener = nullptr;
  }
};

}  // namespace

// Takes a snapshot of the configuration. The parts keep references to the resulting Settings and
// read no sandbox key again, so a later configuration change needs a new Sandbox to take effect.
Settings Settings::FromConfig() {
  const vorlan::Config& c = vorlan::Config::Current();
  Settings s;
  s.adLoadSeconds = NumberOr(c, "sandbox.ad_load_seconds", s.adLoadSeconds);
  s.adShowSeconds = NumberOr(c, "sandbox.ad_show_seconds", s.adShowSeconds);
  s.adShowFailure = c.GetString("sandbox.ad_show_failure");
  s.adRevenue = NumberOr(c, "sandbox.ad_revenue", s.adRevenue);
  s.adNetwork = c.GetString("sandbox.ad_network", s.adNetwork);
  s.products = c.GetStrings("sandbox.products");
  s.failingProducts = c.GetStrings("sandbox.failing_products");
  s.purchaseSeconds = NumberOr(c, "sandbox.purchase_seconds", s.purchaseSeconds);
  s.signingKey = c.GetString("sandbox.signing_key");
  s.playerId = c.GetString("sandbox.player_id", s.playerId);
  s.playerName = c.GetString("sandbox.player_name", s.playerName);
  s.playerEmail = c.GetString("sandbox.player_email");
  std::filesystem::path file = c.GetString("sandbox.analytics_file", "sandbox_analytics.jsonl");
  // A relative name goes under the writable path, so the default becomes
  // writablePath/sandbox_analytics.jsonl. An absolute path is used as given.
  s.analyticsFile = file.is_absolute() ? file : c.writablePath / file;
  s.referrerCode = static_cast<std::int32_t>(c.GetInt("sandbox.referrer_code", 0));
  s.referrerText = c.GetString("sandbox.referrer_text");
  s.unreadMessages = static_cast<std::int32_t>(c.GetInt("sandbox.unread_messages", 0));
  s.eventsUrl = c.GetString("sandbox.events_url");
  // The setting is in whole milliseconds and the poller takes seconds: the default 500 becomes
  // 0.5.
  s.eventsPollSeconds = static_cast<double>(c.GetInt("sandbox.events_poll_ms", 500)) / 1000.0;
  return s;
}

// Gives two lower-case hex digits per digest byte, high half first: a byte 0xA7 becomes "a7".
// SHA-256 has 32 bytes, so the result has 64 characters.
std::string Sign(const std::string& key, const std::string& data) {
  // Sized for the largest digest OpenSSL produces; HMAC reports in length how many bytes it really
  // wrote, and the loop below reads only those.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

// --- worker ---

Worker::Worker() : thread_([this] { Run(); }) {}
Worker::~Worker() { Stop(); }

// May be called from any thread, also from inside a running task. A zero or negative delay means
// as soon as possible, and a task posted after Stop is dropped without a word.
void Worker::Post(double delaySeconds, std::function<void()> task) {
  const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, delaySeconds)));
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // The sequence number breaks ties between equal due times, so tasks posted one after the other
    // with the same delay run in that order. The show sequences below depend on it when their
    // durations are set to zero.
    tasks_.emplace(std::make_pair(due, seq_++), std::move(task));
  }
  // The new task may be due before the one the thread is waiting for. With a wait of 5 s running
  // and a task posted for 0.1 s, this wake-up makes Run look at the front of the queue again.
  wake_.notify_one();
}

// A task that is already running is not interrupted; the join waits for it to end. The caller must
// therefore not hold a lock that such a task wants.
void Worker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The captures of the dropped tasks are destroyed here with the lock held, so no captured
    // object may call Post from its destructor.
    tasks_.clear();
  }
  wake_.notify_one();
  // A thread cannot join itself, so a Stop made from inside a task only sets the flag and leaves
  // the loop to end after that task.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Holds the lock except while waiting or running a task. Each wake-up goes back to the top and
// checks the flag and the queue afresh, which covers spurious wake-ups, earlier tasks and Stop
// alike.
void Worker::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = tasks_.begin();
    const Clock::time_point due = first->first.first;  // a copy: the task may be dropped while waiting
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    // The task is moved out and erased before the lock is released, since other threads may change
    // the map from then on and the iterator could no longer be relied on.
    std::function<void()> task = std::move(first->second);
    tasks_.erase(first);
    // Tasks run unlocked so that they can post further ones, as the mediation does when a video
    // closes. With the lock held, that Post would deadlock.
    lock.unlock();
    // An exception leaving a task would leave the thread function too and end the process, so
    // tasks must not throw.
    task();
    lock.lock();
  }
}

// The line is built before the lock is taken, so concurrent callers only queue for the file. Time
// is in seconds since the epoch, and the args are strings throughout.
void JsonLines::Append(const std::string& sdk, const std::string& call,
                       const std::map<std::string, std::string>& args) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("time");
  w.Double(EpochSeconds());
  w.Key("sdk");
  w.String(sdk.c_str(), static_cast<rapidjson::SizeType>(sdk.size()));
  w.Key("call");
  w.String(call.c_str(), static_cast<rapidjson::SizeType>(call.size()));
  w.Key("args");
  w.StartObject();
  for (const auto& [k, v] : args) {
    w.Key(k.c_str(), static_cast<rapidjson::SizeType>(k.size()));
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
  }
  w.EndObject();
  w.EndObject();
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // The error code keeps a failure here from throwing. If the directory is really missing, the
  // open below fails and is logged.
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  // Opened anew for each line in append mode and closed on return, so earlier runs are kept and
  // each line can be read as soon as the call is over.
  std::ofstream out(file_, std::ios::app);
  out << buffer.GetString() << '\n';
  if (!out) engine::Log::Error("[Sandbox] cannot append to " + file_.string());
}

// --- the parts of the plug-in and the SDKs ---

namespace {

// Fixed facts about an imaginary device. Flows that branch on them, such as locale or notch, take
// the same path on every machine.
class Platform : public Java::PlatformClass {
 public:
  std::string getOSVersion() override { return "sandbox"; }
  std::string getMA() override { return "02:00:00:00:00:00"; }
  std::string getLocale() override { return "en_US"; }
  std::string getCountry() override { return "US"; }
  std::string getMCC() override { return ""; }
  std::string getMNC() override { return ""; }
  std::string getGoogleAdid() override { return "sandbox-adid"; }
  std::string getLanguage() override { return "en"; }
  std::string getFcmToken() override { return "sandbox-fcm-token"; }
  std::string getMetaValue(const std::string&) override { return ""; }
  bool hasNotch() override { return false; }
  bool IsPcEmulator() override { return false; }
  bool isAppInstalled(const std::string&) override { return false; }
  std::int64_t getMemoryUsed() override { return 0; }
  std::int64_t getRemainingDiskSpaceInBytes() override { return 0; }
  std::int64_t getTotalDiskSpaceInBytes() override { return 0; }
  std::int64_t getAppDataSize() override { return 0; }
  void openAppSettings() override { engine::Log::Info("[Sandbox] openAppSettings"); }
  void launchReviewFLow() override { engine::Log::Info("[Sandbox] launchReviewFLow"); }
};

class ActivityFacts : public Java::Activity {
 public:
  std::string packageName() override { return vorlan::Config::Current().packageName; }
  std::string intentDataString() override { return ""; }
};

// Turns each call into one line of the shared file. Crash reporting calls go under "crash" instead
// of "analytics", so a reader can filter them by the sdk field.
class Analytics : public Java::FirebaseUtil {
 public:
  explicit Analytics(JsonLines& lines) : lines_(lines) {}
  void setUserId(const std::string& uid) override { lines_.Append("analytics", "setUserId", {{"uid", uid}}); }
  void setUserProperty(const std::string& k, const std::string& v) override {
    lines_.Append("analytics", "setUserProperty", {{"key", k}, {"value", v}});
  }
  void logLevelUpEvent(std::int64_t level) override {
    lines_.Append("analytics", "logLevelUpEvent", {{"level", std::to_string(level)}});
  }
  // std::to_string writes six decimals: a revenue of 0.01 is recorded as "0.010000", and anything
  // below half a millionth as "0.000000".
  void logAdEarnedEvent(double revenue, const std::string& network, double ltv) override {
    lines_.Append("analytics", "logAdEarnedEvent",
                  {{"revenue", std::to_string(revenue)}, {"adNetwork", network}, {"adLTV", std::to_string(ltv)}});
  }
  void logEvent(const std::string& event, const std::string& json) override {
    lines_.Append("analytics", "logEvent", {{"event", event}, {"jsonData", json}});
  }
  void crashlyticsLog(const std::string& m) override { lines_.Append("crash", "crashlyticsLog", {{"message", m}}); }
  void crashlyticsSetKeyValue(const std::string& k, const std::string& v) override {
    lines_.Append("crash", "crashlyticsSetKeyValue", {{"key", k}, {"value", v}});
  }

 private:
  JsonLines& lines_;
};

// A rewarded-video client: one video at a time, ready after the load delay.
class AdClient : public Java::AdMobClient {
 public:
  AdClient(const Settings& s, Worker& w, Java::AdsListener* l) : settings_(s), worker_(w) {
    guard_->listener = l;
  }
  ~AdClient() override { guard_->Drop(); }
  void init(const std::string&) override {
    worker_.Post(0.0, [g = guard_] { g->Call([](Java::AdsListener& l) { l.OnAdInited(); }); });
  }
  // Each call posts its own task, and the ad unit argument is ignored. The flag is shared with the
  // task, which may run after this client is destroyed.
  void loadAd(const std::string&) override {
    worker_.Post(settings_.adLoadSeconds, [g = guard_, ready = ready_] {
      // Set before the listener hears of it, so a listener that calls showAd from OnAdLoaded finds
      // the video ready.
      ready->store(true);
      g->Call([](Java::AdsListener& l) { l.OnAdLoaded(true, ""); });
    });
  }
  // Reports a failure twice, as the returned text and as a later OnAdShowFailed; an empty return
  // means the show has begun. With adShowSeconds at 1.0, OnAdShowed comes at once, OnAdEarned at
  // 0.5 s, and the reward followed by the close at 1.0 s.
  std::string showAd(const std::string&) override {
    // The exchange tests and uses up the video in one step, so two shows cannot share one load. A
    // configured failure below uses it up as well, and the next show needs another loadAd.
    if (!ready_->exchange(false)) {
      worker_.Post(0.0, [g = guard_] { g->Call([](Java::AdsListener& l) { l.OnAdShowFailed("no ad ready"); }); });
      return "no ad ready";
    }
    if (!settings_.adShowFailure.empty()) {
      showError_->store(true);
      worker_.Post(0.0, [g = guard_, m = settings_.adShowFailure] {
        g->Call([&](Java::AdsListener& l) { l.OnAdShowFailed(m); });
      });
      return settings_.adShowFailure;
    }
    showError_->store(false);
    const double t = settings_.adShowSeconds;
    worker_.Post(0.0, [g = guard_] { g->Call([](Java::AdsListener& l) { l.OnAdShowed(); }); });
    worker_.Post(t * 0.5, [g = guard_, revenue = settings_.adRevenue, network = settings_.adNetwork] {
      g->Call([&](Java::AdsListener& l) { l.OnAdEarned("USD", revenue, 0, network); });
    });
    // Reward and close go out in one task, so nothing else on the worker can come between them.
    worker_.Post(t, [g = guard_] {
      g->Call([](Java::AdsListener& l) {
        l.OnAdRewarded("reward", 1);
        l.OnAdClosed();
      });
    });
    return "";
  }
  std::string getLoadedNetwork() override { return ready_->load() ? settings_.adNetwork : ""; }
  bool isAdReady() override { return ready_->load(); }
  bool isAdShowError() override { return showError_->load(); }
  bool isAdProgressError() override { return false; }
  bool canRequestAds() override { return true; }
  bool initUMPManager(const std::string&) override { return true; }
  bool loadAndShowConsentFormIfRequired() override { return false; }

 private:
  const Settings& settings_;
  Worker& worker_;
  std::shared_ptr<Guarded<Java::AdsListener>> guard_ = std::make_shared<Guarded<Java::AdsListener>>();
  std::shared_ptr<std::atomic<bool>> ready_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> showError_ = std::make_shared<std::atomic<bool>>(false);
};

// Sign-in that succeeds each time with the configured player. Its answers carry copies of the
// settings they need, because the client may be gone when they run.
class LoginClientPart : public Java::GoogleLoginClient {
 public:
  LoginClientPart(const Settings& s, Worker& w, Java::GoogleSignInListener* l) : settings_(s), worker_(w) {
    guard_->listener = l;
  }
  ~LoginClientPart() override { guard_->Drop(); }
  void login() override {
    worker_.Post(0.0, [g = guard_, s = settings_] {
      g->Call([&](Java::GoogleSignInListener& l) { l.OnSignInCallback(true, s.playerId, s.playerName, s.playerEmail, ""); });
    });
  }
  // Nothing to undo: this client keeps no signed-in state, and the next login answers as before.
  void logout() override {}
  void getGamePlayerID() override {
    worker_.Post(0.0, [g = guard_, id = settings_.playerId] {
      g->Call([&](Java::GoogleSignInListener& l) { l.OnGamePlayerAuthCallback(true, id); });
    });
  }

 private:
  const Settings& settings_;
  Worker& worker_;
  std::shared_ptr<Guarded<Java::GoogleSignInListener>> guard_ =
      std::make_shared<Guarded<Java::GoogleSignInListener>>();
};

// Answers each start once with the configured code and text, on the worker thread. A non-zero code
// can be set to try how the game handles other replies.
class ReferrerPart : public Java::InstallReferrerClient {
 public:
  ReferrerPart(const Settings& s, Worker& w, Java::InstallReferrerListener* l) : settings_(s), worker_(w) {
    guard_->listener = l;
  }
  ~ReferrerPart() override { guard_->Drop(); }
  void start() override {
    worker_.Post(0.0, [g = guard_, code = settings_.referrerCode, text = settings_.referrerText] {
      g->Call([&](Java::InstallReferrerListener& l) { l.onReceive(code, text); });
    });
  }

 private:
  const Settings& settings_;
  Worker& worker_;
  std::shared_ptr<Guarded<Java::InstallReferrerListener>> guard_ =
      std::make_shared<Guarded<Java::InstallReferrerListener>>();
};

// Rewarded videos through a mediation SDK: available after the load delay, each show runs
// Open, Start, End, Reward, Close (or fails), reports its impression and loads the next.
class Mediation : public MediationSdk {
 public:
  Mediation(const Settings& s, Worker& w) : settings_(s), worker_(w) {}
  std::string Version() override { return "sandbox-1"; }
  void SetConsent(bool) override {}
  void Init(const std::string&, Listener listener) override {
    {
      // The block ends before Load is called, because Load takes the same non-recursive mutex
      // through Current.
      std::lock_guard lock(mutex_);
      listener_ = std::make_shared<Listener>(std::move(listener));
    }
    Load();
  }
  // With adShowSeconds at 1.0 a step is 0.2 s: opened at 0, started and the impression at 0.2,
  // ended at 0.4, rewarded at 0.6, closed at 0.8. The next video is then announced after
  // adLoadSeconds. Every step uses the listener that was current when the show began.
  void ShowRewardedVideo() override {
    std::shared_ptr<Listener> l = Current();
    if (!l) return;
    // A configured failure posts showFailed alone: availability stays as it was and no new load is
    // started.
    if (!settings_.adShowFailure.empty()) {
      worker_.Post(0.0, [l, m = settings_.adShowFailure] {
        if (l->showFailed) l->showFailed(m, 1);
      });
      return;
    }
    const double step = settings_.adShowSeconds / 5.0;
    worker_.Post(0.0, [l] {
      if (l->availabilityChanged) l->availabilityChanged(false);
      if (l->opened) l->opened();
    });
    worker_.Post(step, [l, s = settings_] {
      if (l->started) l->started();
      if (l->impression) l->impression(s.adRevenue, s.adRevenue, s.adNetwork, "US", "{}");
    });
    // The reward comes after the end, so the close reports the reward.
    worker_.Post(step * 2, [l] { if (l->ended) l->ended(); });
    worker_.Post(step * 3, [l] { if (l->rewarded) l->rewarded(); });
    // Capturing this is fine here, since the mediation belongs to the Sandbox, whose worker is
    // joined before its services are destroyed.
    worker_.Post(step * 4, [this, l] {
      if (l->closed) l->closed();
      Load();
    });
  }
  void OnApplicationPause(bool) override {}

 private:
  std::shared_ptr<Listener> Current() {
    std::lock_guard lock(mutex_);
    return listener_;
  }
  void Load() {
    // The listener is picked when the load is posted, not when it ends, so a load begun before a
    // second Init still answers the earlier listener. The shared pointer keeps that one alive
    // until then.
    worker_.Post(settings_.adLoadSeconds, [l = Current()] {
      if (l && l->availabilityChanged) l->availabilityChanged(true);
    });
  }
  const Settings& settings_;
  Worker& worker_;
  std::mutex mutex_;
  std::shared_ptr<Listener> listener_;
};

// The social sign-in answers at once, on the caller's (main) thread, as its SDK does.
class Social : public SocialSdk {
 public:
  Social(const Settings& s, JsonLines& lines) : settings_(s), lines_(lines) {}
  bool IsInitialized() override { return initialized_; }
  void Init(std::function<void()> onComplete) override {
    initialized_ = true;
    if (onComplete) onComplete();
  }
  void ActivateApp() override {}
  void SetAdvertiserTracking(bool) override {}
  bool IsLoggedIn() override { return loggedIn_; }
  AccessToken CurrentAccessToken() override {
    // The token is made from the player id, so the default player gets
    // "sandbox-token-sandbox-player". Signed out, both fields are left at their defaults.
    return loggedIn_ ? AccessToken{settings_.playerId, "sandbox-token-" + settings_.playerId} : AccessToken{};
  }
  void LogInWithReadPermissions(const std::vector<std::string>&, std::function<void(const LoginResult&)> done) override {
    // Set before the callback, which may ask at once for the current token.
    loggedIn_ = true;
    LoginResult r;
    r.hasResult = true;
    r.hasAccessToken = true;
    r.rawResult = Json({{"user_id", settings_.playerId}});
    if (done) done(r);
  }
  void GraphGet(const std::string&, std::function<void(const GraphResult&)> done) override {
    GraphResult r;
    r.hasResult = true;
    std::map<std::string, std::string> profile{{"id", settings_.playerId}, {"name", settings_.playerName}};
    // Without a configured address the key is left out altogether, so the game's handling of a
    // profile with no email can be tried.
    if (!settings_.playerEmail.empty()) profile["email"] = settings_.playerEmail;
    r.rawJson = Json(profile);
    if (done) done(r);
  }
  void LogOut() override { loggedIn_ = false; }
  void LogAppEvent(const std::string& name) override { lines_.Append("social", "LogAppEvent", {{"name", name}}); }

 private:
  const Settings& settings_;
  JsonLines& lines_;
  bool initialized_ = false, loggedIn_ = false;
};

class SupportDesk : public SupportDeskSdk {
 public:
  SupportDesk(const Settings& s, Worker& w) : settings_(s), worker_(w) {}
  void Init(const std::string&, const std::string&, const std::string&, const std::string& language,
            std::function<void()> onReady) override {
    engine::Log::Info("[Sandbox] support desk ready, language " + language);
    worker_.Post(0.0, [onReady = std::move(onReady)] {
      if (onReady) onReady();
    });
  }
  void UpdateLanguage(const std::string& language) override {
    engine::Log::Info("[Sandbox] support desk language " + language);
  }
  void UpdateUserInfo(const std::string& uid, const std::string&, const std::string&, const std::string&) override {
    engine::Log::Info("[Sandbox] support desk user " + uid);
  }
  // Stores the callback first and then pushes the configured count, so the first number arrives
  // without an outside event. The lock is released in between because Push takes it again.
  void StartUnreadMessagePolling(std::function<void(std::int32_t)> onCount) override {
    {
      std::lock_guard lock(mutex_);
      onCount_ = std::make_shared<std::function<void(std::int32_t)>>(std::move(onCount));
    }
    Push(settings_.unreadMessages);
  }
  void ShowFAQ(const std::string& entranceId) override { engine::Log::Info("[Sandbox] support desk FAQ " + entranceId); }
  // Also reached from Sandbox::PushUnreadMessages. The callback is copied out under the lock and
  // called later without it, so it may call back into the support desk.
  void Push(std::int32_t count) {
    std::shared_ptr<std::function<void(std::int32_t)>> f;
    {
      std::lock_guard lock(mutex_);
      f = onCount_;
    }
    if (f && *f) {
      worker_.Post(0.0, [f, count] { (*f)(count); });
    } else {
      engine::Log::Info("[Sandbox] unread count " + std::to_string(count) + " dropped: the support desk is not polling yet");
    }
  }

 private:
  const Settings& settings_;
  Worker& worker_;
  std::mutex mutex_;
  std::shared_ptr<std::function<void(std::int32_t)>> onCount_;
};

class Attribution : public AttributionSdk {
 public:
  explicit Attribution(JsonLines& lines) : lines_(lines) {}
  void SetCustomerUserId(const std::string& uid) override {
    lines_.Append("attribution", "SetCustomerUserId", {{"uid", uid}});
  }
  std::string DeviceId() override { return "sandbox-device"; }
  void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) override {
    std::map<std::string, std::string> args = values;
    // The event name shares one object with the values, and a value that is itself called "event"
    // is replaced by the name.
    args["event"] = name;
    lines_.Append("attribution", "SendEvent", args);
  }

 private:
  JsonLines& lines_;
};

// Scheduled notifications are kept with their times and logged when due; cancelling drops
// those not yet due.
class Notifications : public NotificationSdk {
 public:
  explicit Notifications(Worker& w) : worker_(w) {}
  void RegisterChannel(const std::string& id, const std::string&, const std::string&) override {
    engine::Log::Info("[Sandbox] notification channel " + id);
  }
  // The fire time is in seconds since the epoch. One already past gives a negative delay, which
  // Post treats as zero, so it is logged at once.
  void Schedule(const Notification& n) override {
    const std::uint64_t generation = generation_->load();
    worker_.Post(n.fireTime - EpochSeconds(), [gen = generation_, generation, n] {
      // Cancelling leaves the task queued but makes it do nothing. A notification scheduled at
      // generation 0 finds 1 after a cancel and returns, while one scheduled after the cancel
      // carries 1 and is logged.
      if (gen->load() != generation) return;
      engine::Log::Info("[Sandbox] notification due: " + n.title + " - " + n.body);
    });
  }
  void CancelAllScheduled() override { generation_->fetch_add(1); }
  void DismissAllShown() override {}

 private:
  Worker& worker_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace

// The parts that exist once and live as long as the Sandbox. Ad, login and referrer clients are
// not here because each caller creates and owns its own.
class Sandbox::Services {
 public:
  Services(const Settings& s, Worker& w, JsonLines& lines)
      : analytics(lines), mediation(s, w), social(s, lines), supportDesk(s, w), attribution(lines),
        notifications(w) {}
  Platform platform;
  ActivityFacts activity;
  Analytics analytics;
  Mediation mediation;
  Social social;
  SupportDesk supportDesk;
  Attribution attribution;
  Notifications notifications;
};

// The store: one for both billing classes. Answers go to the listener given at init, which
// lives as long as the purchase client (the sandbox is stopped before it is reset).
class Sandbox::Store : public Java::BillingClient {
 public:
  Store(const Settings& s, Worker& w) : settings_(s), worker_(w) {}
  // The listener is set at once, while the product list and any held answers follow on the worker,
  // the list first so that the game knows the products before it hears of purchases.
  void init(const std::string&, Java::PurchaseListener* listener) override {
    std::string products;
    {
      std::lock_guard lock(mutex_);
      listener_ = listener;
      products = ProductsJson();
    }
    worker_.Post(0.0, [this, products] {
      WithListener([&](Java::PurchaseListener& l) { l.updateProducts(products); });
      std::vector<Answered> held;
      {
        std::lock_guard lock(mutex_);
        // Swapped into a local because Answer appends to held_ again if there is still no
        // listener, which would upset a loop over the member itself.
        held.swap(held_);
      }
      for (const Answered& a : held) Answer(a.status, a.productId, a.message, a.data, a.signature);
    });
  }
  void purchase(const std::string& productId) override {
    worker_.Post(settings_.purchaseSeconds, [this, productId] { Complete(productId); });
  }
  // Ends the store's duty for this product: until this call, queryPurchases answers its record
  // again. An unknown id does nothing.
  void finish(const std::string& productId) override {
    std::lock_guard lock(mutex_);
    unfinished_.erase(productId);
  }
  // Answers the stored records with the same status, data and signature as the first time; only
  // the message "restored" tells them apart. The records are copied under the lock when the call
  // is made.
  void queryPurchases(bool) override {
    std::vector<Record> again;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, r] : unfinished_) again.push_back(r);
    }
    worker_.Post(0.0, [this, again] {
      for (const Record& r : again) Answer(kPurchaseSucceeded, r.productId, "restored", r.data, r.signature);
    });
  }
  // A purchase completed outside the game: answered like one made in it.
  void Push(const std::string& productId) { worker_.Post(0.0, [this, productId] { Complete(productId); }); }
  std::vector<std::string> Unfinished() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& [id, r] : unfinished_) ids.push_back(id);
    return ids;
  }

 private:
  struct Record {
    std::string productId, data, signature;
  };
  struct Answered {
    std::int32_t status;
    std::string productId, message, data, signature;
  };
  template <typename F>
  void WithListener(F&& f) {
    std::lock_guard lock(mutex_);
    if (listener_) f(*listener_);
  }
  std::string ProductsJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const std::string& id : settings_.products) {
      w.StartObject();
      w.Key("productId");
      w.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
      w.EndObject();
    }
    w.EndArray();
    return buffer.GetString();
  }
  // An answer before the game initialised the store (a purchase completed outside it) waits
  // for the listener, as a store keeps transactions until a client listens.
  void Answer(std::int32_t status, const std::string& id, const std::string& message, const std::string& data,
              const std::string& signature) {
    std::lock_guard lock(mutex_);
    if (!listener_) {
      held_.push_back(Answered{status, id, message, data, signature});
      return;
    }
    listener_->purchaseComplete(status, id, message, data, signature);
  }
  // Runs on the worker only, which is why orders_ needs no lock. With products a and b and b
  // listed as failing, a succeeds, b fails, and so does an unlisted c.
  void Complete(const std::string& productId) {
    const auto& sold = settings_.products;
    const auto& failing = settings_.failingProducts;
    if (std::find(sold.begin(), sold.end(), productId) == sold.end() ||
        std::find(failing.begin(), failing.end(), productId) != failing.end()) {
      engine::Log::Info("[Sandbox] purchase failed: " + productId);
      Answer(kPurchaseFailed, productId, "purchase failed", "", "");
      return;
    }
    Record r;
    r.productId = productId;
    // Order ids count up from SANDBOX.1 in each run. The purchase time is in whole milliseconds,
    // so 1.5 s becomes "1500".
    r.data = Json({{"orderId", "SANDBOX." + std::to_string(++orders_)},
                   {"productId", productId},
                   {"purchaseTime", std::to_string(static_cast<std::int64_t>(EpochSeconds() * 1000))}});
    // The signature covers these exact bytes, so the data must reach whoever checks it unchanged;
    // parsing and writing it again could break the match.
    r.signature = Sign(settings_.signingKey, r.data);
    {
      std::lock_guard lock(mutex_);
      // Stored before the answer goes out, because the listener may call finish from inside it.
      // Stored afterwards, a finished purchase would stay on the list. There is one record per
      // product id, so buying again before finishing replaces it.
      unfinished_[productId] = r;
    }
    engine::Log::Info("[Sandbox] purchase completed: " + productId);
    Answer(kPurchaseSucceeded, productId, "purchase completed", r.data, r.signature);
  }

  const Settings& settings_;
  Worker& worker_;
  // Recursive because answers are given with it held, and a listener may call finish or
  // queryPurchases in return. Other threads wait until the listener is done.
  std::recursive_mutex mutex_;
  Java::PurchaseListener* listener_ = nullptr;
  std::vector<Answered> held_;
  std::map<std::string, Record> unfinished_;
  std::uint64_t orders_ = 0;  // worker thread only
};

// Members are built in the order the header declares them, so services and store receive a
// reference to a worker that does not exist yet. Their constructors may only keep it, never post
// to it.
Sandbox::Sandbox(Settings settings)
    : settings_(std::move(settings)),
      lines_(settings_.analyticsFile),
      services_(std::make_unique<Services>(settings_, worker_, lines_)),
      store_(std::make_unique<Store>(settings_, worker_)) {
  if (settings_.signingKey.empty()) engine::Log::Warning("[Sandbox] sandbox.signing_key is not set");
  if (!settings_.eventsUrl.empty()) {
    EventPoller::Handlers handlers;
    // The handlers capture this, which holds because the poller is declared last and so is
    // destroyed before everything they reach.
    handlers.purchase = [this](const std::string& productId) { PushPurchase(productId); };
    handlers.unread = [this](std::int32_t count) { PushUnreadMessages(count); };
    poller_ = std::make_unique<EventPoller>(settings_.eventsUrl, settings_.eventsPollSeconds, std::move(handlers));
  }
}

Sandbox::~Sandbox() { Stop(); }

// The poller goes first because its handlers feed the worker. Answers still pending are dropped,
// not delivered, and later calls to the parts post nothing.
void Sandbox::Stop() {
  if (poller_) poller_->Stop();
  worker_.Stop();
}

// Hands out plain pointers to parts this object owns, so the backend must be cleared before the
// Sandbox is destroyed.
void Sandbox::Install(SdkBackend& backend) {
  backend.java = this;
  backend.mediation = &services_->mediation;
  backend.social = &services_->social;
  backend.supportDesk = &services_->supportDesk;
  backend.attribution = &services_->attribution;
  backend.notifications = &services_->notifications;
}

void Sandbox::PushPurchase(const std::string& productId) { store_->Push(productId); }
void Sandbox::PushUnreadMessages(std::int32_t count) { services_->supportDesk.Push(count); }
std::vector<std::string> Sandbox::Unfinished() { return store_->Unfinished(); }

Java::PlatformClass& Sandbox::platform() { return services_->platform; }
Java::Activity& Sandbox::activity() { return services_->activity; }
Java::FirebaseUtil& Sandbox::firebase() { return services_->analytics; }
// Both values of the flag get the same store, so purchases and unfinished records are shared
// between the two billing classes.
Java::BillingClient& Sandbox::BillingInstance(bool) { return *store_; }
// The caller owns the client, but it refers to this Sandbox's settings and worker and so must be
// destroyed first. The same holds for the two factories below.
std::unique_ptr<Java::AdMobClient> Sandbox::NewAdMobClient(Java::AdsListener* listener) {
  return std::make_unique<AdClient>(settings_, worker_, listener);
}
std::unique_ptr<Java::GoogleLoginClient> Sandbox::NewGoogleLoginClient(Java::GoogleSignInListener* listener) {
  return std::make_unique<LoginClientPart>(settings_, worker_, listener);
}
std::unique_ptr<Java::InstallReferrerClient> Sandbox::NewInstallReferrerClient(
    Java::InstallReferrerListener* listener) {
  return std::make_unique<ReferrerPart>(settings_, worker_, listener);
}

Installation::Installation() : sandbox_(std::make_unique<Sandbox>(Settings::FromConfig())) {
  sandbox_->Install(Backend());
  engine::Log::Info("[Sandbox] installed; analytics go to " + sandbox_->analyticsFile().string());
}

Installation::~Installation() {
  // The services hold parts of the sandbox: its thread stops first, then they go with it.
  sandbox_->Stop();
  // The sandbox is stopped but not yet destroyed, since its member goes only after this body.
  // Clients released by these resets can still reach the settings and worker they refer to.
  PurchaseClient::Reset();
  LoginClient::Reset();
  FacebookManager::Reset();
  FirebaseManager::Reset();
  AiHelpManager::Reset();
  InstallReferrerClient::Reset();
  // Removes the plain pointers that Install stored, before the objects behind them are destroyed.
  Backend() = SdkBackend{};
}

}  // namespace Tarrow::Sandbox
