/*
 * Implements the Java bridge interfaces with plain objects in memory. ScriptedBridge owns the
 * platform, activity, Firebase and billing objects, creates ad, sign-in and referrer clients on
 * request, and remembers the listener passed with each request so that a test can call it. The SDK
 * clients write their calls as text into the one CallLog of the bridge, while ScriptedFirebase
 * keeps a separate list and ScriptedPlatform counts a few calls. Clients hold references into the
 * bridge, so it must outlive them.
 */
#pragma once
// A scriptable stand-in for the Java plug-in: every answer is a settable field, every action is
// counted. For tests and desktop runs that want Android answers.
#include <map>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <vector>
#include <string>

#include "host/platform/java_bridge.h"

namespace Tarrow::Java {

class ScriptedPlatform : public PlatformClass {
 public:
  // Fields without an initial value answer with an empty string until a test sets them. No lock
  // guards this class, so set them before another thread asks.
  std::string osVersion = "Android 13", mac, locale = "en_US", country = "US", mcc, mnc, adid, language = "en",
              fcmToken;
  std::map<std::string, std::string> metaValues;
  bool notch = false, emulator = false;
  std::map<std::string, bool> installed;
  std::int64_t memoryUsed = 0, diskFree = 0, diskTotal = 0, appData = 0;
  int metaReads = 0, settingsOpened = 0, reviewsLaunched = 0;

  std::string getOSVersion() override { return osVersion; }
  std::string getMA() override { return mac; }
  std::string getLocale() override { return locale; }
  std::string getCountry() override { return country; }
  std::string getMCC() override { return mcc; }
  std::string getMNC() override { return mnc; }
  std::string getGoogleAdid() override { return adid; }
  std::string getLanguage() override { return language; }
  std::string getFcmToken() override { return fcmToken; }
  // The counter goes up for unknown keys too, which answer with an empty string.
  std::string getMetaValue(const std::string& key) override {
    ++metaReads;
    auto it = metaValues.find(key);
    return it == metaValues.end() ? std::string() : it->second;
  }
  bool hasNotch() override { return notch; }
  bool IsPcEmulator() override { return emulator; }
  // The count() test comes first because installed[p] alone would insert an entry for an unknown
  // package. Asking therefore leaves the map as the test filled it.
  bool isAppInstalled(const std::string& p) override { return installed.count(p) ? installed[p] : false; }
  std::int64_t getMemoryUsed() override { return memoryUsed; }
  std::int64_t getRemainingDiskSpaceInBytes() override { return diskFree; }
  std::int64_t getTotalDiskSpaceInBytes() override { return diskTotal; }
  std::int64_t getAppDataSize() override { return appData; }
  void openAppSettings() override { ++settingsOpened; }
  void launchReviewFLow() override { ++reviewsLaunched; }
};

class ScriptedActivity : public Activity {
 public:
  std::string package = "com.vorlan.islands";
  std::string intentData;
  std::string packageName() override { return package; }
  std::string intentDataString() override { return intentData; }
};

// Records calls in order in a plain vector without a lock, unlike CallLog, so calls and reads must
// not overlap between threads.
class ScriptedFirebase : public FirebaseUtil {
 public:
  std::vector<std::string> calls;
  void setUserId(const std::string& uid) override { calls.push_back("setUserId " + uid); }
  void setUserProperty(const std::string& k, const std::string& v) override {
    calls.push_back("setUserProperty " + k + "=" + v);
  }
  void logLevelUpEvent(std::int64_t level) override { calls.push_back("logLevelUpEvent " + std::to_string(level)); }
  // Both numbers are dropped, so a test can check only the string argument in the recorded line.
  void logAdEarnedEvent(double, const std::string& n, double) override { calls.push_back("logAdEarnedEvent " + n); }
  void logEvent(const std::string& e, const std::string& j) override { calls.push_back("logEvent " + e + " " + j); }
  void crashlyticsLog(const std::string& m) override { calls.push_back("crashlyticsLog " + m); }
  void crashlyticsSetKeyValue(const std::string& k, const std::string& v) override {
    calls.push_back("crashlyticsSetKeyValue " + k + "=" + v);
  }
};

// The SDK clients record every call ("method arg1 arg2") and keep their listener, through which
// a test plays the plug-in's callbacks (from any thread).
struct CallLog {
  // Guards calls. While clients may still be adding, read the list through Take() and not
  // directly.
  std::mutex mutex;
  std::vector<std::string> calls;
  void Add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Copies out and empties the list under one lock, so each recorded call is returned by one
  // Take() only. After two calls the first Take() gives both lines and the next gives an empty
  // list.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

// Holds references, not copies, to the ready flag and network name, so a test that changes them on
// the bridge also changes the answers of a client already handed out. Showing an ad only logs the
// call; the test plays the outcome through the listener kept by the bridge.
class ScriptedAdMob : public AdMobClient {
 public:
  ScriptedAdMob(CallLog& log, bool& ready, std::string& network) : log_(log), ready_(ready), network_(network) {}
  void init(const std::string& c) override { log_.Add("init " + c); }
  void loadAd(const std::string& id) override { log_.Add("loadAd " + id); }
  std::string showAd(const std::string& p) override {
    log_.Add("showAd " + p);
    return "";
  }
  std::string getLoadedNetwork() override { return network_; }
  bool isAdReady() override { return ready_; }
  bool isAdShowError() override { return false; }
  bool isAdProgressError() override { return false; }
  bool canRequestAds() override { return true; }
  bool initUMPManager(const std::string& id) override {
    log_.Add("initUMPManager " + id);
    return true;
  }
  bool loadAndShowConsentFormIfRequired() override {
    log_.Add("loadAndShowConsentFormIfRequired");
    return true;
  }

 private:
  CallLog& log_;
  bool& ready_;
  std::string& network_;
};

class ScriptedBilling : public BillingClient {
 public:
  // The name becomes a prefix that tells the two billing clients apart in the shared log, as in
  // "store.purchase x" and "amazon.purchase x".
  explicit ScriptedBilling(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  PurchaseListener* listener = nullptr;
  void init(const std::string& p, PurchaseListener* l) override {
    // Stored before the call is logged, so a thread that has taken the init line from the log also
    // sees the listener. It is null until init(), and a later init() replaces it.
    listener = l;
    log_.Add(name_ + ".init " + p);
  }
  void purchase(const std::string& id) override { log_.Add(name_ + ".purchase " + id); }
  void finish(const std::string& id) override { log_.Add(name_ + ".finish " + id); }
  void queryPurchases(bool all) override { log_.Add(name_ + ".queryPurchases " + (all ? "true" : "false")); }

 private:
  CallLog& log_;
  std::string name_;
};

// Requests are only logged and no result follows by itself; a test answers through signInListener
// of the bridge.
class ScriptedGoogleLogin : public GoogleLoginClient {
 public:
  explicit ScriptedGoogleLogin(CallLog& log) : log_(log) {}
  void login() override { log_.Add("login"); }
  void logout() override { log_.Add("logout"); }
  void getGamePlayerID() override { log_.Add("getGamePlayerID"); }

 private:
  CallLog& log_;
};

// Logs the start and reports nothing back, so the code under test waits until the test calls
// referrerListener.
class ScriptedReferrer : public InstallReferrerClient {
 public:
  explicit ScriptedReferrer(CallLog& log) : log_(log) {}
  void start() override { log_.Add("start"); }

 private:
  CallLog& log_;
};

class ScriptedBridge : public Bridge {
 public:
  ScriptedPlatform platformClass;
  ScriptedActivity currentActivity;
  ScriptedFirebase firebaseUtil;
  // Declared before the billing clients, which keep a reference to it, so it is destroyed after
  // them.
  CallLog log;
  bool adReady = false;
  std::string adNetwork = "scripted";
  ScriptedBilling storeBilling{log, "store"}, amazonBilling{log, "amazon"};
  AdsListener* adsListener = nullptr;
  GoogleSignInListener* signInListener = nullptr;
  InstallReferrerListener* referrerListener = nullptr;

  PlatformClass& platform() override { return platformClass; }
  Activity& activity() override { return currentActivity; }
  FirebaseUtil& firebase() override { return firebaseUtil; }
  // The bridge keeps the listener as a plain pointer and does not own it. A second request
  // overwrites it, so a test reaches only the latest listener, though earlier clients go on
  // writing to the same log.
  std::unique_ptr<AdMobClient> NewAdMobClient(AdsListener* l) override {
    adsListener = l;
    return std::make_unique<ScriptedAdMob>(log, adReady, adNetwork);
  }
  // Returns the same two objects on every call, in contrast to the New... methods, so their
  // listeners persist between calls.
  BillingClient& BillingInstance(bool amazon) override { return amazon ? amazonBilling : storeBilling; }
  std::unique_ptr<GoogleLoginClient> NewGoogleLoginClient(GoogleSignInListener* l) override {
    signInListener = l;
    return std::make_unique<ScriptedGoogleLogin>(log);
  }
  std::unique_ptr<InstallReferrerClient> NewInstallReferrerClient(InstallReferrerListener* l) override {
    referrerListener = l;
    return std::make_unique<ScriptedReferrer>(log);
  }
};

}  // namespace Tarrow::Java
