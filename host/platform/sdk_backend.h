#pragma once
// What stands under the platform services: the Java plug-in on Android, and the SDKs that are
// not reached through it (ad mediation, social sign-in, support desk, attribution, local
// notifications). A desktop build installs the sandbox here; tests install their own. Every
// pointer may be null: a service without its backend does nothing, as on a platform without it.
// Callbacks given to a backend may run on any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/platform/java_bridge.h"

namespace Tarrow {

// An ad-mediation SDK (rewarded videos).
class MediationSdk {
 public:
  struct Listener {
    std::function<void(bool)> availabilityChanged;
    std::function<void()> opened, started, ended, rewarded, clicked, closed;
    std::function<void(const std::string& description, std::int32_t code)> showFailed;
    // revenue, lifetime revenue, network, country, raw text
    std::function<void(double, double, const std::string&, const std::string&, const std::string&)> impression;
  };
  virtual ~MediationSdk() = default;
  virtual std::string Version() = 0;
  virtual void SetConsent(bool consent) = 0;
  virtual void Init(const std::string& appKey, Listener listener) = 0;
  virtual void ShowRewardedVideo() = 0;
  virtual void OnApplicationPause(bool paused) = 0;
};

// A social-network sign-in SDK. Its completion callbacks run on the main thread.
class SocialSdk {
 public:
  struct AccessToken {
    std::string userId, token;
  };
  struct LoginResult {
    bool hasResult = false;
    std::string error;
    bool cancelled = false;
    std::string rawResult;
    bool hasAccessToken = false;
  };
  struct GraphResult {
    bool hasResult = false;
    std::string error;
    bool cancelled = false;
    std::string rawJson;
  };
  virtual ~SocialSdk() = default;
  virtual bool IsInitialized() = 0;
  virtual void Init(std::function<void()> onComplete) = 0;
  virtual void ActivateApp() = 0;
  virtual void SetAdvertiserTracking(bool enabled) = 0;
  virtual bool IsLoggedIn() = 0;
  virtual AccessToken CurrentAccessToken() = 0;  // userId "" when none
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                        std::function<void(const LoginResult&)> done) = 0;
  virtual void GraphGet(const std::string& query, std::function<void(const GraphResult&)> done) = 0;
  virtual void LogOut() = 0;
  virtual void LogAppEvent(const std::string& name) = 0;
};

// A support-desk SDK.
class SupportDeskSdk {
 public:
  virtual ~SupportDeskSdk() = default;
  virtual void Init(const std::string& appKey, const std::string& domain, const std::string& appId,
                    const std::string& language, std::function<void()> onReady) = 0;
  virtual void UpdateLanguage(const std::string& language) = 0;
  virtual void UpdateUserInfo(const std::string& uid, const std::string& userName, const std::string& tags,
                              const std::string& customData) = 0;
  // Starts polling unread messages; each count goes to onCount.
  virtual void StartUnreadMessagePolling(std::function<void(std::int32_t)> onCount) = 0;
  virtual void ShowFAQ(const std::string& entranceId) = 0;
};

// An attribution SDK. Calls may throw; the adapter catches.
class AttributionSdk {
 public:
  virtual ~AttributionSdk() = default;
  virtual void SetCustomerUserId(const std::string& uid) = 0;
  virtual std::string DeviceId() = 0;
  virtual void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) = 0;
};

// Local notifications.
class NotificationSdk {
 public:
  struct Notification {
    std::string title, body, largeIcon, smallIcon, channel;
    double fireTime = 0.0;  // seconds since the epoch, local clock
    bool autoCancel = false;
  };
  virtual ~NotificationSdk() = default;
  virtual void RegisterChannel(const std::string& id, const std::string& name, const std::string& description) = 0;
  virtual void Schedule(const Notification& n) = 0;
  virtual void CancelAllScheduled() = 0;
  virtual void DismissAllShown() = 0;
};

struct SdkBackend {
  Java::Bridge* java = nullptr;
  MediationSdk* mediation = nullptr;
  SocialSdk* social = nullptr;
  SupportDeskSdk* supportDesk = nullptr;
  AttributionSdk* attribution = nullptr;
  NotificationSdk* notifications = nullptr;
};

// The installed backend (all null until one is installed). Main thread.
SdkBackend& Backend();

}  // namespace Tarrow
