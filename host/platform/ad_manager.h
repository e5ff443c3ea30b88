#pragma once
// Rewarded videos. AdManager drives an ad-mediation SDK (channel 61); AdManagerAdmob drives the
// plug-in's vorlan.AdMobClient behind IAdClientBridge (every other channel). SDK callbacks may
// arrive on any thread: they only update the show status and raise events (the SDK manager
// queues them) or leave a reload request, which the main thread schedules.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/scene_object.h"
#include "host/platform/java_bridge.h"
#include "host/platform/sdk_event.h"
#include "host/platform/sdk_payloads.h"

namespace Tarrow {

// Application keys and ad configurations ("platform.ads" settings).
struct AdSettings {
  std::string mediationAppKey;
  std::string defaultAdUnitId;
  std::string adConfig;        // every channel but 501
  std::string adConfigAmazon;  // channel 501
  static AdSettings FromConfig();
};

class AdManager : public engine::Behaviour {
 public:
  // Created on first access on a kept scene object "AdManagerGo" and initialised at once.
  static AdManager* Instance();
  std::string_view TypeName() const override { return "AdManager"; }

  virtual bool IsRVReady() { return bAdReady.load(); }
  virtual bool IsAdShowError() { return false; }
  virtual bool IsAdProgressError() { return false; }
  virtual bool CanRequestAds() { return true; }
  virtual bool InitUMPManager(const std::string&) { return false; }
  virtual bool LoadAndShowConsentFormIfRequired() { return false; }
  bool ShowRV();
  // Runs the initialisation once, right after creation.
  void InitialiseNow() { Initialise(); }

  std::int32_t stage() const { return stage_.load(); }
  std::int32_t adReward() const { return adReward_.load(); }

  SdkEvent<AdReadyEventArgs> OnAdReady;
  SdkEvent<AdCloseEventArgs> OnAdClose;
  SdkEvent<AdEarnedEventArgs> OnAdEarned;

 protected:
  virtual void Initialise();
  void OnApplicationPause(bool paused) override;

  std::atomic<std::int32_t> adReward_{0};
  std::atomic<std::int32_t> stage_{0};

 private:
  void OnShowFailed(const std::string& description, std::int32_t code);
  void OnImpression(double revenue, double ltv, const std::string& network, const std::string& country,
                    const std::string& raw);

  std::mutex messageMutex_;
  std::string message_;
  std::atomic<bool> bAdReady{false};
  static inline engine::Ref<AdManager> slot_;
};

class IAdClientBridge {
 public:
  virtual ~IAdClientBridge() = default;
  virtual void Init(const std::string& initParameters) = 0;
  virtual void LoadRewardedAd() = 0;
  virtual std::string LoadedNetwork() = 0;
  virtual void ShowRewardedAd(const std::string& adParamStr) = 0;
  virtual bool IsRewardedAdReady() = 0;
  virtual bool IsAdShowError() = 0;
  virtual bool IsAdProgressError() = 0;
  virtual bool LoadAndShowConsentFormIfRequired() = 0;
  virtual bool CanRequestAds() = 0;
  virtual bool InitUMPManager(const std::string& testDeviceHashedId) = 0;
};

// Without a native side: nothing happens.
class AdClientBridge : public IAdClientBridge {
 public:
  // The Android bridge when a Java plug-in is installed, else this one.
  static std::unique_ptr<IAdClientBridge> createInstance();
  void Init(const std::string&) override {}
  void LoadRewardedAd() override {}
  std::string LoadedNetwork() override { return ""; }
  void ShowRewardedAd(const std::string&) override {}
  bool IsRewardedAdReady() override { return false; }
  bool IsAdShowError() override { return false; }
  bool IsAdProgressError() override { return false; }
  bool LoadAndShowConsentFormIfRequired() override { return false; }
  bool CanRequestAds() override { return true; }
  bool InitUMPManager(const std::string&) override { return false; }
};

class AdClientBridgeAndroid : public IAdClientBridge, private Java::AdsListener {
 public:
  explicit AdClientBridgeAndroid(Java::Bridge& bridge);
  void Init(const std::string& initParameters) override;
  void LoadRewardedAd() override;
  std::string LoadedNetwork() override;
  void ShowRewardedAd(const std::string& adParamStr) override;
  bool IsRewardedAdReady() override;
  bool IsAdShowError() override;
  bool IsAdProgressError() override;
  bool LoadAndShowConsentFormIfRequired() override;
  bool CanRequestAds() override;
  bool InitUMPManager(const std::string& testDeviceHashedId) override;

 private:
  void OnAdInited() override;
  void OnAdLoaded(bool ret, const std::string& message) override;
  void OnAdShowed() override;
  void OnAdRewarded(const std::string& type, std::int32_t count) override;
  void OnAdClicked() override;
  void OnAdShowFailed(const std::string& message) override;
  void OnAdClosed() override;
  void OnAdEarned(const std::string& currencyCode, double value, std::int32_t precisionType,
                  const std::string& network) override;

  std::string config_;
  std::unique_ptr<Java::AdMobClient> client_;
};

class AdManagerAdmob : public AdManager {
 public:
  static AdManagerAdmob* Instance();
  std::string_view TypeName() const override { return "AdManagerAdmob"; }

  bool IsRVReady() override;
  bool IsAdShowError() override;
  bool IsAdProgressError() override;
  bool CanRequestAds() override;
  bool InitUMPManager(const std::string& testDeviceHashedId) override;
  bool LoadAndShowConsentFormIfRequired() override;
  bool ShowRV(const std::string& adParamStr);
  std::string GetLoadedNetwork();
  void LoadRewardedAd();

  const std::string& adUnitId() const { return adUnitId_; }
  std::int32_t retryAttempt() const { return retryAttempt_.load(); }
  // Seconds until the scheduled reload, negative when none is scheduled.
  double reloadDelay() const { return reloadDelay_; }

  SdkEvent<AdReadyEventArgs> OnAdReady;
  SdkEvent<AdCloseEventArgs> OnAdClose;
  SdkEvent<AdEarnedEventArgs> OnAdEarned;

  // The listener's entry points (the bridge calls these on a Java thread).
  static inline std::function<void()> _onAdInited;
  static inline std::function<void(bool, const std::string&)> _onAdLoadedEvent;
  static inline std::function<void()> _onAdShowedEvent;
  static inline std::function<void(const std::string&, std::int32_t)> _onAdRewardEvent;
  static inline std::function<void()> _onAdClickedEvent;
  static inline std::function<void(const std::string&)> _onAdShowFailedEvent;
  static inline std::function<void()> _onAdClosedEvent;
  static inline std::function<void(const std::string&, double, const std::string&)> _onAdEarnedEvent;

 protected:
  void Initialise() override;
  void OnApplicationPause(bool) override {}
  void Update() override;
  void OnDestroy() override;

 private:
  void InstallCallbacks();

  std::atomic<bool> ReloadAdAction{false};
  std::atomic<std::int32_t> retryAttempt_{0};
  double revenueSum = 0.0;
  std::unique_ptr<IAdClientBridge> adClientBridge;
  std::string adUnitId_;
  double reloadAt_ = -1.0;
  double reloadDelay_ = -1.0;
  static inline engine::Ref<AdManagerAdmob> slot_;
  static inline std::atomic<AdManagerAdmob*> current_{nullptr};  // read by the callbacks
};

}  // namespace Tarrow
