/*
 * Connects scripts to the optional SDKs held by Backend(): analytics, attribution, notifications,
 * support desk and install referrer. Calls go out through a pointer in the backend and are
 * dropped, or answered with an empty string, when that pointer is null. Answers come back through
 * callbacks that store a value, raise an event or both. Analytics, support desk and referrer
 * objects sit in slots, are built on first Instance and are discarded by Reset. Attribution has no
 * object, only static methods over one mutex-guarded record.
 */
#include "host/platform/platform_services.h"

#include <cctype>
#include <chrono>
#include <exception>
#include <mutex>

#include "engine/core/log.h"
#include "host/common/config.h"
#include "host/platform/sdk_backend.h"

namespace Tarrow {
namespace {

// Each slot function owns one service. An empty slot means not yet built, which is also the state
// Reset returns it to.
std::unique_ptr<FirebaseManager>& FirebaseSlot() {
  static std::unique_ptr<FirebaseManager> instance;
  return instance;
}
std::unique_ptr<AiHelpManager>& AiHelpSlot() {
  static std::unique_ptr<AiHelpManager> instance;
  return instance;
}
std::unique_ptr<InstallReferrerClient>& ReferrerSlot() {
  static std::unique_ptr<InstallReferrerClient> instance;
  return instance;
}

// The mutex guards both fields, since SDK callbacks may write them while the main thread reads.
// Take it for every access, and never twice on one thread, as std::mutex is not recursive.
struct AttributionState {
  std::mutex mutex;
  std::map<std::string, std::any> conversion;
  std::string attribution;
};
AttributionState& AttributionData() {
  static AttributionState state;
  return state;
}

// The pointer form of any_cast matches the exact stored type and yields null otherwise, so nothing
// is converted: a float or an unsigned value, like an empty any, ends as "". A null C string also
// gives "".
std::string AnyText(const std::any& value) {
  if (const auto* s = std::any_cast<std::string>(&value)) return *s;
  if (const auto* c = std::any_cast<const char*>(&value)) return *c ? *c : "";
  if (const auto* b = std::any_cast<bool>(&value)) return *b ? "True" : "False";
  if (const auto* i = std::any_cast<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* i = std::any_cast<int>(&value)) return std::to_string(*i);
  if (const auto* d = std::any_cast<double>(&value)) {
    // to_string writes six decimals, which are then trimmed: 1.5 goes from "1.500000" to "1.5",
    // and 2.0 from "2.000000" through "2." to "2". The decimal point stops the trimming, so 100.0
    // keeps its zeros and becomes "100".
    std::string t = std::to_string(*d);
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  }
  return "";
}

// Runs an attribution call, logging (and swallowing) whatever it throws.
template <typename F>
auto Guard(const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("AppsFlyerAdapter ") + what + ": " + e.what());
  } catch (...) {
    engine::Log::Error(std::string("AppsFlyerAdapter ") + what + ": unknown error");
  }
  // Reached only after an exception. Callers expecting a value get a default one, such as an empty
  // string; the constexpr test leaves the return out for void calls, where it would not compile.
  if constexpr (!std::is_void_v<decltype(f())>) return {};
}

void SendAttribution(const std::string& name, const std::map<std::string, std::string>& values) {
  // Without an attribution SDK the event is dropped silently. Exceptions pass through to the Guard
  // around the caller.
  if (AttributionSdk* sdk = Backend().attribution) sdk->SendEvent(name, values);
}

}  // namespace

// --- analytics ---

FirebaseManager& FirebaseManager::Instance() {
  // The choice between the Android and the plain manager is made once. A Java bridge installed
  // later is not noticed until Reset empties the slot. The Android manager keeps a reference to
  // the bridge's Firebase object, which must therefore outlive it.
  if (!FirebaseSlot()) {
    if (Java::Bridge* java = Backend().java) {
      FirebaseSlot() = std::make_unique<FirebaseManagerAndroid>(java->firebase());
    } else {
      FirebaseSlot() = std::make_unique<FirebaseManager>();
    }
  }
  return *FirebaseSlot();
}
void FirebaseManager::Reset() { FirebaseSlot().reset(); }

// --- attribution ---

void AppsFlyerAdapter::SetCuid(const std::string& uid) {
  Guard("SetCuid", [&] {
    if (AttributionSdk* sdk = Backend().attribution) sdk->SetCustomerUserId(uid);
  });
}

std::string AppsFlyerAdapter::GetAppsFlyerId() {
  return Guard("GetAppsFlyerId", [] {
    AttributionSdk* sdk = Backend().attribution;
    return sdk ? sdk->DeviceId() : std::string();
  });
}

void AppsFlyerAdapter::SetConversionDict(std::map<std::string, std::any> dict) {
  std::lock_guard lock(AttributionData().mutex);
  // Replaces the whole dictionary instead of merging, so keys missing from the new one are gone.
  AttributionData().conversion = std::move(dict);
}
void AppsFlyerAdapter::SetAttribution(const std::string& attr) {
  std::lock_guard lock(AttributionData().mutex);
  AttributionData().attribution = attr;
}
std::string AppsFlyerAdapter::Attribution() {
  std::lock_guard lock(AttributionData().mutex);
  return AttributionData().attribution;
}

// Converts the value while the lock is held, because the iterator points into the shared map.
// Callers must not already hold the mutex.
std::string AppsFlyerAdapter::ConversionValue(const std::string& key) {
  std::lock_guard lock(AttributionData().mutex);
  const auto& map = AttributionData().conversion;
  auto it = map.find(key);
  return it == map.end() ? std::string() : AnyText(it->second);
}

std::string AppsFlyerAdapter::GetPid() { return ConversionValue("media_source"); }

std::string AppsFlyerAdapter::GetTrackerName() {
  return Guard("GetTrackerName", [] {
    // Missing parts stay empty but keep their separators, so the positions are fixed: media_source
    // "net" and af_siteid "7" alone give "net::::7::", and no data at all gives "::::::".
    return ConversionValue("media_source") + "::" + ConversionValue("campaign") + "::" +
           ConversionValue("af_siteid") + "::" + ConversionValue("afad");
  });
}

void AppsFlyerAdapter::TrackEvent(const std::string& strEvent) {
  Guard("TrackEvent", [&] { SendAttribution(strEvent, {}); });
}

void AppsFlyerAdapter::TrackEventWithUidAndTime(const std::string& strEvent, const std::string& userid,
                                                std::int64_t serverTimeInS, bool) {
  Guard("TrackEventWithUidAndTime", [&] {
    SendAttribution(strEvent, {{"af_customer_user_id", userid}, {"service_time", std::to_string(serverTimeInS)}});
  });
}

void AppsFlyerAdapter::TrackIAP(const std::string& strEvent, const std::string& userid, const std::string& price,
                                const std::string& currency, const std::string& orderId) {
  Guard("TrackIAP", [&] {
    // Price and the other values are sent as the text received, without parsing or checks.
    SendAttribution(strEvent, {{"qx_purchase_userid", userid},
                               {"qx_purchase_real_money", price},
                               {"qx_purchase_currency", currency},
                               {"qx_purchase_orderid", orderId}});
  });
}

void AppsFlyerAdapter::Reset() {
  std::lock_guard lock(AttributionData().mutex);
  AttributionData().conversion.clear();
  AttributionData().attribution.clear();
}

// --- local notifications ---

NotificationManager* NotificationManager::Instance() {
  // The component is created on its own scene object when slot_ holds none, and later calls reuse
  // it.
  if (!slot_) {
    auto* object = engine::SceneObject::Create("NotificationManager");
    engine::SceneObject::DontDestroyOnLoad(object);
    slot_ = object->AddComponent<NotificationManager>();
  }
  return slot_.Get();
}

void NotificationManager::Awake() {
  NotificationSdk* sdk = Backend().notifications;
  if (!sdk) return;
  // ScheduleNotifi posts to the channel id "Vorlan", so the id must stay the same in both places.
  sdk->RegisterChannel("Vorlan", "Default", "Generic notifications");
  sdk->RegisterChannel("fcm_push", "News", "News and promotions notifications");
}

// Schedules one notification the given number of seconds from now. A std::exception thrown on the
// way ends here, so the caller gets no sign of it.
void NotificationManager::ScheduleNotifi(const std::string& title, const std::string& content, std::int32_t seconds) {
  try {
    const auto now = std::chrono::system_clock::now();
    // The SDK gets the time as seconds since the epoch with the fraction kept: 1000.25 plus a
    // delay of 60 gives 1060.25. The time_t below serves only the local-time text in the log.
    const double fire = std::chrono::duration<double>(now.time_since_epoch()).count() + seconds;
    const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(seconds));
    char when[32] = {};
    std::tm local{};
    localtime_r(&t, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    engine::Log::Info(std::string("[NotificationManager]CS ScheduleNotifi ") + when);
    NotificationSdk::Notification n;
    n.title = title;
    n.body = content;
    n.fireTime = fire;
    n.largeIcon = "notification";
    n.smallIcon = "small";
    n.autoCancel = false;
    n.channel = "Vorlan";
    engine::Log::Info("[NotificationManager]CS ScheduleNotification");
    if (NotificationSdk* sdk = Backend().notifications) sdk->Schedule(n);
    engine::Log::Info("[NotificationManager]CS ScheduleNotification Completed.");
  } catch (const std::exception&) {
  }
}

void NotificationManager::CancelAllNotifi() {
  try {
    if (NotificationSdk* sdk = Backend().notifications) {
      // Pending notifications are cancelled before the shown ones are dismissed. If the first call
      // throws, the second is skipped.
      sdk->CancelAllScheduled();
      sdk->DismissAllShown();
    }
  } catch (const std::exception&) {
  }
}

engine::FrameTask NotificationManager::RequestAuthorization(std::function<void()>) {
  co_await engine::NextFrame();
}

// --- support desk ---

AiHelpManager& AiHelpManager::Instance() {
  if (!AiHelpSlot()) AiHelpSlot() = std::make_unique<AiHelpManager>();
  return *AiHelpSlot();
}
void AiHelpManager::Reset() { AiHelpSlot().reset(); }

// The three listed languages have codes of their own; all others use their LanguageName in lower
// case. A new language whose code differs from that name needs its own case.
std::string AiHelpManager::ConvertLanguage(Language language) {
  switch (language) {
    case Language::ZH_CN: return "zh_CN";
    case Language::ZH_TW: return "zh_TW";
    case Language::EN_US: return "en";
    default: break;
  }
  std::string name(LanguageName(language));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Sends the language held at this moment, so SetCurrentLanguage has to come first. isInited turns
// true only when the SDK calls back, not when this returns.
void AiHelpManager::Init() {
  SupportDeskSdk* sdk = Backend().supportDesk;
  if (!sdk) return;
  const vorlan::Config& c = vorlan::Config::Current();
  sdk->Init(c.GetString("platform.support_desk.app_key"), c.GetString("platform.support_desk.domain"),
            c.GetString("platform.support_desk.app_id"), ConvertLanguage(currentLanguage_), [this] {
              // The callback may come on another thread, hence the atomic. It captures this, so
              // the manager must still exist when it runs.
              isInited_.store(true);
              engine::Log::Info("AIHelp init success");
            });
}

void AiHelpManager::UpdateLang(Language lang) {
  // Tells the SDK only; currentLanguage_ keeps its value, and a later Init would send that one.
  if (SupportDeskSdk* sdk = Backend().supportDesk) sdk->UpdateLanguage(ConvertLanguage(lang));
}

void AiHelpManager::UpdateUserInfo(const std::string& uid, const std::string& userName, const std::string& tags,
                                   const std::string& customData) {
  SupportDeskSdk* sdk = Backend().supportDesk;
  if (!sdk) return;
  sdk->UpdateUserInfo(uid, userName, tags, customData);
  sdk->StartUnreadMessagePolling([this](std::int32_t count) {
    engine::Log::Info("AIHelp Message Count Arrived : " + std::to_string(count));
    // The count is stored before the event is raised, so a handler that reads messageCount() sees
    // the new number.
    messageCount_.store(count);
    OnMessageCountArrived.Invoke(HelpMessageEventArgs{count});
  });
}

void AiHelpManager::ShowFAQ(const std::string& entranceId) {
  // An empty entrance id falls back to "E001".
  if (SupportDeskSdk* sdk = Backend().supportDesk) sdk->ShowFAQ(entranceId.empty() ? "E001" : entranceId);
}

// --- install referrer ---

InstallReferrerClient& InstallReferrerClient::Instance() {
  if (!ReferrerSlot()) ReferrerSlot() = std::make_unique<InstallReferrerClient>();
  return *ReferrerSlot();
}
void InstallReferrerClient::Reset() { ReferrerSlot().reset(); }

InstallReferrerClient::InstallReferrerClient() {
  // Passes itself as the listener, so answers arrive in onReceive. Without a Java bridge client_
  // stays null and Start does nothing; the bridge is looked up only here, so installing one later
  // needs Reset.
  if (Java::Bridge* java = Backend().java) client_ = java->NewInstallReferrerClient(this);
}
InstallReferrerClient::~InstallReferrerClient() = default;

void InstallReferrerClient::Start() {
  if (client_) client_->start();
}

void InstallReferrerClient::onReceive(std::int32_t code, const std::string& data) {
  engine::Log::Info("InstallReferrerClient onReceive:code=" + std::to_string(code) + ", data=" + data);
  // Code and data are passed on uninterpreted and not kept in this class.
  OnReceived.Invoke(InstallReferrerEvent{code, data});
}

// The single, mutable set of SDK pointers. Attribution, notification and support desk calls read
// it each time, so a newly installed SDK serves the next call, while the Java bridge is read only
// when an object is built.
SdkBackend& Backend() {
  static SdkBackend backend;
  return backend;
}

}  // namespace Tarrow
