#pragma once
// The calls the host makes into the game's Java plug-in on Android, and the listener callbacks
// Java makes back (on a Java thread). The host only sees these interfaces; an Android build
// implements them over the Java native interface, tests use scripted stand-ins.
#include <cstdint>
#include <memory>
#include <string>

namespace Tarrow::Java {

// vorlan.Platform (static methods).
class PlatformClass {
 public:
  virtual ~PlatformClass() = default;
  virtual std::string getOSVersion() = 0;
  virtual std::string getMA() = 0;
  virtual std::string getLocale() = 0;
  virtual std::string getCountry() = 0;
  virtual std::string getMCC() = 0;
  virtual std::string getMNC() = 0;
  virtual std::string getGoogleAdid() = 0;
  virtual std::string getLanguage() = 0;
  virtual std::string getFcmToken() = 0;
  virtual std::string getMetaValue(const std::string& key) = 0;  // the activity is implied
  virtual bool hasNotch() = 0;
  virtual bool IsPcEmulator() = 0;
  virtual bool isAppInstalled(const std::string& packageName) = 0;
  virtual std::int64_t getMemoryUsed() = 0;
  virtual std::int64_t getRemainingDiskSpaceInBytes() = 0;
  virtual std::int64_t getTotalDiskSpaceInBytes() = 0;
  virtual std::int64_t getAppDataSize() = 0;
  virtual void openAppSettings() = 0;
  virtual void launchReviewFLow() = 0;
};

// The current activity's facts the platform interface reads.
class Activity {
 public:
  virtual ~Activity() = default;
  virtual std::string packageName() = 0;
  virtual std::string intentDataString() = 0;  // the data string of the current intent, "" if none
};

// vorlan.IKestraAds listener, called by vorlan.AdMobClient.
class AdsListener {
 public:
  virtual ~AdsListener() = default;
  virtual void OnAdInited() = 0;
  virtual void OnAdLoaded(bool ret, const std::string& message) = 0;
  virtual void OnAdShowed() = 0;
  virtual void OnAdRewarded(const std::string& type, std::int32_t count) = 0;
  virtual void OnAdClicked() = 0;
  virtual void OnAdShowFailed(const std::string& message) = 0;
  virtual void OnAdClosed() = 0;
  virtual void OnAdEarned(const std::string& currencyCode, double value, std::int32_t precisionType,
                          const std::string& network) = 0;
};

// vorlan.AdMobClient(activity, listener).
class AdMobClient {
 public:
  virtual ~AdMobClient() = default;
  virtual void init(const std::string& config) = 0;
  virtual void loadAd(const std::string& adUnitId) = 0;
  virtual std::string showAd(const std::string& param) = 0;
  virtual std::string getLoadedNetwork() = 0;
  virtual bool isAdReady() = 0;
  virtual bool isAdShowError() = 0;
  virtual bool isAdProgressError() = 0;
  virtual bool canRequestAds() = 0;
  virtual bool initUMPManager(const std::string& testDeviceHashedId) = 0;
  virtual bool loadAndShowConsentFormIfRequired() = 0;
};

// vorlan.IKestraPurchase listener.
class PurchaseListener {
 public:
  virtual ~PurchaseListener() = default;
  virtual void updateProducts(const std::string& productsData) = 0;
  virtual void purchaseComplete(std::int32_t status, const std::string& productId, const std::string& message,
                                const std::string& data, const std::string& signature) = 0;
};

// vorlan.VorlanBillingClient, or vorlan.AmazonBillingClient on channel 501 (getInstance(activity)).
class BillingClient {
 public:
  virtual ~BillingClient() = default;
  virtual void init(const std::string& initParameters, PurchaseListener* listener) = 0;
  virtual void purchase(const std::string& productId) = 0;
  virtual void finish(const std::string& productId) = 0;
  virtual void queryPurchases(bool all) = 0;
};

// vorlan.IKestraGoogleSignIn listener.
class GoogleSignInListener {
 public:
  virtual ~GoogleSignInListener() = default;
  virtual void OnSignInCallback(bool ret, const std::string& uniqueId, const std::string& fullName,
                                const std::string& email, const std::string& message) = 0;
  virtual void OnGamePlayerAuthCallback(bool ret, const std::string& value) = 0;
};

// vorlan.GoogleLoginClient(activity, listener).
class GoogleLoginClient {
 public:
  virtual ~GoogleLoginClient() = default;
  virtual void login() = 0;
  virtual void logout() = 0;
  virtual void getGamePlayerID() = 0;
};

// vorlan.FirebaseUtil (static methods).
class FirebaseUtil {
 public:
  virtual ~FirebaseUtil() = default;
  virtual void setUserId(const std::string& uid) = 0;
  virtual void setUserProperty(const std::string& key, const std::string& value) = 0;
  virtual void logLevelUpEvent(std::int64_t level) = 0;
  virtual void logAdEarnedEvent(double revenue, const std::string& adNetwork, double adLTV) = 0;
  virtual void logEvent(const std::string& event, const std::string& jsonData) = 0;
  virtual void crashlyticsLog(const std::string& message) = 0;
  virtual void crashlyticsSetKeyValue(const std::string& key, const std::string& value) = 0;
};

// vorlan.IKestraInstallReferrer listener.
class InstallReferrerListener {
 public:
  virtual ~InstallReferrerListener() = default;
  virtual void onReceive(std::int32_t code, const std::string& data) = 0;
};

// vorlan.VorlanInstallReferrerClient(activity, listener).
class InstallReferrerClient {
 public:
  virtual ~InstallReferrerClient() = default;
  virtual void start() = 0;
};

// Entry point to the plug-in: the static classes and factories of the others.
class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual PlatformClass& platform() = 0;
  virtual Activity& activity() = 0;
  virtual FirebaseUtil& firebase() = 0;
  virtual std::unique_ptr<AdMobClient> NewAdMobClient(AdsListener* listener) = 0;
  virtual BillingClient& BillingInstance(bool amazon) = 0;
  virtual std::unique_ptr<GoogleLoginClient> NewGoogleLoginClient(GoogleSignInListener* listener) = 0;
  virtual std::unique_ptr<InstallReferrerClient> NewInstallReferrerClient(InstallReferrerListener* listener) = 0;
};

}  // namespace Tarrow::Java
