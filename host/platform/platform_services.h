#pragma once
// Thin services Lua drives directly: analytics and crash reports, attribution, local
// notifications, the support desk and the install referrer. Main thread, except the SDK
// callbacks, which may arrive on any thread and only raise events.
#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "host/platform/java_bridge.h"
#include "host/localization/language.h"
#include "host/platform/sdk_event.h"
#include "host/platform/sdk_payloads.h"

namespace Tarrow {

// Analytics and crash reports. The base class does nothing; the Android one forwards to the
// plug-in's vorlan.FirebaseUtil.
class FirebaseManager {
 public:
  virtual ~FirebaseManager() = default;
  // FirebaseManagerAndroid when a Java bridge is installed, else the base.
  static FirebaseManager& Instance();
  static void Reset();

  virtual void SetUserId(const std::string&) {}
  virtual void SetUserProperty(const std::string&, const std::string&) {}
  virtual void LogLevelUpEvent(std::int32_t) {}
  virtual void LogAdEarnedEvent(double, const std::string&, double) {}
  virtual void LogEvent(const std::string&, const std::string&) {}
  virtual void CrashlyticsLog(const std::string&) {}
  virtual void CrashlyticsSetKeyValue(const std::string&, const std::string&) {}
};

class FirebaseManagerAndroid : public FirebaseManager {
 public:
  explicit FirebaseManagerAndroid(Java::FirebaseUtil& util) : util_(util) {}
  void SetUserId(const std::string& uid) override { util_.setUserId(uid); }
  void SetUserProperty(const std::string& k, const std::string& v) override { util_.setUserProperty(k, v); }
  void LogLevelUpEvent(std::int32_t level) override { util_.logLevelUpEvent(static_cast<std::int64_t>(level)); }
  void LogAdEarnedEvent(double revenue, const std::string& network, double ltv) override {
    util_.logAdEarnedEvent(revenue, network, ltv);
  }
  void LogEvent(const std::string& evt, const std::string& json) override { util_.logEvent(evt, json); }
  void CrashlyticsLog(const std::string& m) override { util_.crashlyticsLog(m); }
  void CrashlyticsSetKeyValue(const std::string& k, const std::string& v) override {
    util_.crashlyticsSetKeyValue(k, v);
  }

 private:
  Java::FirebaseUtil& util_;
};

// Attribution facade over the installed attribution SDK; every call catches and logs.
class AppsFlyerAdapter {
 public:
  static void SetCuid(const std::string& uid);
  static std::string GetAppsFlyerId();
  static void SetConversionDict(std::map<std::string, std::any> dict);
  static void SetAttribution(const std::string& attr);
  static std::string GetPid();
  static std::string GetTrackerName();
  static std::string GetNetworkName() { return ""; }
  static void TrackEvent(const std::string& strEvent);
  static void TrackEventWithUidAndTime(const std::string& strEvent, const std::string& userid,
                                       std::int64_t serverTimeInS, bool withOpenTime);
  static void TrackIAP(const std::string& strEvent, const std::string& userid, const std::string& price,
                       const std::string& currency, const std::string& orderId);
  // The conversion value of key as text; "" when missing, absent or empty.
  static std::string ConversionValue(const std::string& key);
  static std::string Attribution();
  static void Reset();
};

class NotificationManager : public engine::Behaviour {
 public:
  static NotificationManager* Instance();
  std::string_view TypeName() const override { return "NotificationManager"; }

  void ScheduleNotifi(const std::string& title, const std::string& content, std::int32_t seconds);
  void CancelAllNotifi();
  // Waits one frame and ends; the callback is not called on this platform.
  engine::FrameTask RequestAuthorization(std::function<void()> callback);

 protected:
  void Awake() override;

 private:
  static inline engine::Ref<NotificationManager> slot_;
};

class AiHelpManager {
 public:
  static AiHelpManager& Instance();
  static void Reset();

  // The language passed at Init (the localisation model sets it; English until then).
  void SetCurrentLanguage(Language language) { currentLanguage_ = language; }
  void Init();
  static std::string ConvertLanguage(Language language);
  void UpdateLang(Language lang);
  void UpdateUserInfo(const std::string& uid, const std::string& userName, const std::string& tags,
                      const std::string& customData);
  void ShowFAQ(const std::string& entranceId);
  bool isInited() const { return isInited_.load(); }
  std::int32_t messageCount() const { return messageCount_.load(); }

  SdkEvent<HelpMessageEventArgs> OnMessageCountArrived;

 private:
  Language currentLanguage_ = Language::EN_US;
  std::atomic<bool> isInited_{false};
  std::atomic<std::int32_t> messageCount_{0};
};

class InstallReferrerClient : private Java::InstallReferrerListener {
 public:
  static InstallReferrerClient& Instance();
  static void Reset();
  InstallReferrerClient();
  ~InstallReferrerClient() override;

  void Start();
  SdkEvent<InstallReferrerEvent> OnReceived;

 private:
  void onReceive(std::int32_t code, const std::string& data) override;
  std::unique_ptr<Java::InstallReferrerClient> client_;
};

}  // namespace Tarrow
