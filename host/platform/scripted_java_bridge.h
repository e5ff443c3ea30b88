#pragma once
// A scriptable stand-in for the Java plug-in: every answer is a settable field, every action is
// counted. For tests and desktop runs that want Android answers.
#include <map>
#include <stdexcept>
#include <vector>
#include <string>

#include "host/platform/java_bridge.h"

namespace Tarrow::Java {

class ScriptedPlatform : public PlatformClass {
 public:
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
  std::string getMetaValue(const std::string& key) override {
    ++metaReads;
    auto it = metaValues.find(key);
    return it == metaValues.end() ? std::string() : it->second;
  }
  bool hasNotch() override { return notch; }
  bool IsPcEmulator() override { return emulator; }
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

class ScriptedFirebase : public FirebaseUtil {
 public:
  std::vector<std::string> calls;
  void setUserId(const std::string& uid) override { calls.push_back("setUserId " + uid); }
  void setUserProperty(const std::string& k, const std::string& v) override {
    calls.push_back("setUserProperty " + k + "=" + v);
  }
  void logLevelUpEvent(std::int64_t level) override { calls.push_back("logLevelUpEvent " + std::to_string(level)); }
  void logAdEarnedEvent(double, const std::string& n, double) override { calls.push_back("logAdEarnedEvent " + n); }
  void logEvent(const std::string& e, const std::string& j) override { calls.push_back("logEvent " + e + " " + j); }
  void crashlyticsLog(const std::string& m) override { calls.push_back("crashlyticsLog " + m); }
  void crashlyticsSetKeyValue(const std::string& k, const std::string& v) override {
    calls.push_back("crashlyticsSetKeyValue " + k + "=" + v);
  }
};

// Platform, activity and analytics are scripted; the SDK clients are not available here.
class ScriptedBridge : public Bridge {
 public:
  ScriptedPlatform platformClass;
  ScriptedActivity currentActivity;
  ScriptedFirebase firebaseUtil;

  PlatformClass& platform() override { return platformClass; }
  Activity& activity() override { return currentActivity; }
  FirebaseUtil& firebase() override { return firebaseUtil; }
  std::unique_ptr<AdMobClient> NewAdMobClient(AdsListener*) override { return nullptr; }
  BillingClient& BillingInstance(bool) override { throw std::logic_error("no billing client in the stand-in"); }
  std::unique_ptr<GoogleLoginClient> NewGoogleLoginClient(GoogleSignInListener*) override { return nullptr; }
  std::unique_ptr<InstallReferrerClient> NewInstallReferrerClient(InstallReferrerListener*) override {
    return nullptr;
  }
};

}  // namespace Tarrow::Java
