/*
 * Registers the SDK side of the host for scripts: the event argument types, two enums, and the ad,
 * purchase, login, analytics, notification and help classes. Small free functions adapt C++ calls
 * where a plain member pointer will not do, for example to find a singleton, cast to a derived
 * manager or wrap a script function. RegisterSdkLuaClasses() then ties each script name to a
 * member or to one of these functions. Scripts subscribe to events through SDKManager, the one
 * class here that registers them.
 */
#include "host/platform/lua_sdk.h"

#include <map>

#include "host/lua/bridge/bridge.h"
#include "host/platform/ad_manager.h"
#include "host/platform/login_client.h"
#include "host/platform/platform_services.h"
#include "host/platform/purchase_client.h"
#include "host/platform/sdk_manager.h"

namespace vorlan {
namespace {

using namespace Tarrow;

// The ad manager's show: the mediation manager takes no argument, the plug-in's manager passes
// one (empty when the script gives none).
bool ShowRV(AdManager& m) {
  // The manager's real type is known only at run time. The cast gives null for any other manager,
  // which then takes the call without an argument.
  if (auto* admob = dynamic_cast<AdManagerAdmob*>(&m)) return admob->ShowRV("");
  return m.ShowRV();
}
bool ShowRVWith(AdManager& m, std::string param) {
  // The script's argument reaches only the AdManagerAdmob branch; any other manager drops it and
  // still shows its ad.
  if (auto* admob = dynamic_cast<AdManagerAdmob*>(&m)) return admob->ShowRV(param);
  return m.ShowRV();
}
std::string LoadedNetwork(AdManager& m) {
  auto* admob = dynamic_cast<AdManagerAdmob*>(&m);
  // An empty string also stands for a manager that has no such query, so scripts can ask any
  // manager without checking its type.
  return admob ? admob->GetLoadedNetwork() : std::string();
}
void LoadRewardedAd(AdManager& m) {
  // Does nothing on any other manager, and the script gets no sign of that.
  if (auto* admob = dynamic_cast<AdManagerAdmob*>(&m)) admob->LoadRewardedAd();
}
// These wrappers take the manager as their first parameter, which is the object a script calls the
// method on.
bool IsRVReady(AdManager& m) { return m.IsRVReady(); }
bool IsAdShowError(AdManager& m) { return m.IsAdShowError(); }
bool IsAdProgressError(AdManager& m) { return m.IsAdProgressError(); }
bool CanRequestAds(AdManager& m) { return m.CanRequestAds(); }
bool InitUMPManager(AdManager& m, std::string id) { return m.InitUMPManager(id); }
bool ConsentForm(AdManager& m) { return m.LoadAndShowConsentFormIfRequired(); }

// The functions from here to Notifications() back the Instance and SDKManager properties. They
// hand out plain pointers and pass no ownership; where Instance() gives a reference, its address
// is taken.
SDKManager* Sdk() { return SDKManager::Instance(); }
AdManager* SdkAdManager(SDKManager& s) { return s.adManager(); }
PurchaseClient* SdkPurchaseClient(SDKManager& s) { return s.purchaseClient(); }
void SetSdkAdManager(SDKManager& s, AdManager* m) { s.SetAdManager(m); }
void SetSdkPurchaseClient(SDKManager& s, PurchaseClient* c) { s.SetPurchaseClient(c); }
AdManager* AdInstance() { return AdManager::Instance(); }
// Typed as the base class, so a script uses the methods registered on AdManager, and the wrappers
// above cast down again where they need to.
AdManager* AdmobInstance() { return AdManagerAdmob::Instance(); }
PurchaseClient* Purchases() { return &PurchaseClient::Instance(); }
// Reading this property builds the client if there is none yet, and with it the choice of bridge.
// The pointer is good only until LoginClient::Reset().
LoginClient* Login() { return &LoginClient::Instance(); }
FacebookManager* Facebook() { return &FacebookManager::Instance(); }
FirebaseManager* Firebase() { return &FirebaseManager::Instance(); }
AiHelpManager* AiHelp() { return &AiHelpManager::Instance(); }
InstallReferrerClient* Referrer() { return &InstallReferrerClient::Instance(); }
NotificationManager* Notifications() { return NotificationManager::Instance(); }

void PlayerId(LoginClient& c, lua::LuaFunction fn) {
  // The lambda keeps the script function alive until the answer. With the Android bridge fn runs
  // later, from Update(); with the plain bridge it runs before this call returns, with false and
  // an empty string, so a script must be ready for either order.
  c.GetGoogleGamePlayerID([fn = std::move(fn)](bool ok, const std::string& value) { fn.CallLogged(ok, value); });
}
void RequestAuthorization(NotificationManager& n, lua::LuaFunction fn) {
  // RequestAuthorization() gives a coroutine, which n itself is made to run. fn receives no
  // arguments, so a script has to learn the outcome some other way.
  n.StartCoroutine(n.RequestAuthorization([fn = std::move(fn)] { fn.CallLogged(); }));
}
// The number is cast without a range check, so scripts must pass a value that Language defines.
void UpdateLang(AiHelpManager& m, std::int32_t lang) { m.UpdateLang(static_cast<Language>(lang)); }
bool HelpInited(AiHelpManager& m) { return m.isInited(); }
std::int32_t HelpCount(AiHelpManager& m) { return m.messageCount(); }

// An empty tag type to register the class under, since its script methods are all static and need
// no object.
struct AppsFlyer {};
// Scripts supply text only, while the adapter takes std::any. Each value is wrapped as a
// std::string, so {"a": "1"} holds the text 1 and not a number, and reading it back needs
// any_cast<std::string>.
void SetConversionDict(std::map<std::string, std::string> dict) {
  std::map<std::string, std::any> values;
  // dict is this function's own copy, so its values can be moved out; the keys are const inside a
  // map and are copied.
  for (auto& [k, v] : dict) values.emplace(k, std::any(std::move(v)));
  AppsFlyerAdapter::SetConversionDict(std::move(values));
}

}  // namespace

// Quoted names are the scripts' contract and may differ from the C++ ones, as with ConsentForm and
// PlayerId; rename the C++ side freely, but not the strings.
void RegisterSdkLuaClasses(lua::LuaEnv& env) {
  // The argument types expose their fields directly and have a constructor, so a script can also
  // build one itself.
  env.Class<LoginEventArgs>("Tarrow.LoginEventArgs")
      .Constructor<>()
      .Field<&LoginEventArgs::Result>("Result")
      .Field<&LoginEventArgs::UserId>("UserId")
      .Field<&LoginEventArgs::AccessToken>("AccessToken")
      .Field<&LoginEventArgs::Name>("Name")
      .Field<&LoginEventArgs::Email>("Email")
      .Field<&LoginEventArgs::AuthCode>("AuthCode")
      .Field<&LoginEventArgs::Picture>("Picture")
      .Field<&LoginEventArgs::RawResult>("RawResult")
      .Field<&LoginEventArgs::Log>("Log");
  env.Class<AdReadyEventArgs>("Tarrow.AdReadyEventArgs").Constructor<>().Field<&AdReadyEventArgs::Ready>("Ready");
  env.Class<AdCloseEventArgs>("Tarrow.AdCloseEventArgs")
      .Constructor<>()
      .Field<&AdCloseEventArgs::Reward>("Reward")
      .Field<&AdCloseEventArgs::Message>("Message");
  env.Class<AdEarnedEventArgs>("Tarrow.AdEarnedEventArgs")
      .Constructor<>()
      .Field<&AdEarnedEventArgs::currency>("currency")
      .Field<&AdEarnedEventArgs::revenue>("revenue")
      .Field<&AdEarnedEventArgs::network>("network")
      .Field<&AdEarnedEventArgs::country>("country")
      .Field<&AdEarnedEventArgs::ltv>("ltv")
      .Field<&AdEarnedEventArgs::data>("data");
  env.Class<HelpMessageEventArgs>("Tarrow.HelpMessageEventArgs")
      .Constructor<>()
      .Field<&HelpMessageEventArgs::Count>("Count");
  env.Class<PurchaseEventArgs>("Tarrow.PurchaseEventArgs")
      .Constructor<>()
      .Field<&PurchaseEventArgs::PurchaseStatus>("PurchaseStatus")
      .Field<&PurchaseEventArgs::ProductId>("ProductId")
      .Field<&PurchaseEventArgs::OrderId>("OrderId")
      .Field<&PurchaseEventArgs::Message>("Message")
      .Field<&PurchaseEventArgs::Data>("Data")
      .Field<&PurchaseEventArgs::Signature>("Signature");
  env.Class<MessageEventArgs>("Tarrow.MessageEventArgs").Constructor<>().Field<&MessageEventArgs::Message>("Message");
  env.Class<InstallReferrerEvent>("Tarrow.InstallReferrerEvent")
      .Constructor<>()
      .Field<&InstallReferrerEvent::Code>("Code")
      .Field<&InstallReferrerEvent::Data>("Data");
  env.Class<PurchaseInitEventArgs>("Tarrow.PurchaseInitEventArgs")
      .Constructor<>()
      .Field<&PurchaseInitEventArgs::Platform>("Platform")
      .Field<&PurchaseInitEventArgs::Result>("Result");
  // The numbers are typed in here, so a change to the matching C++ values has to be repeated by
  // hand. Failures are not all negative: a test for values below 0 catches -2 and -1 but misses
  // Failed_Other at 100.
  env.Enum("Tarrow.RVShowStatus", {{"Init", 0},
                                   {"Open", 1},
                                   {"Start", 2},
                                   {"End", 3},
                                   {"Reward", 4},
                                   {"Click", 5},
                                   {"Failed_UnOpen", -2},
                                   {"Failed_UnStart", -1},
                                   {"Failed_Other", 100}});
  // The values have gaps, so scripts should compare by name and not count through them.
  env.Enum("Tarrow.Channels", {{"GOOGLEPLAY", 60}, {"IOS_GLOBAL", 61}, {"QXP", 100}, {"AMAZON", 501}});

  // The methods that only AdManagerAdmob supports are registered on the base as well, so a script
  // can hold any manager and call them. ShowRV lists two functions, one without and one with an
  // argument.
  env.Class<AdManager>("Tarrow.AdManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&AdInstance>("Instance")
      .Method<&IsRVReady>("IsRVReady")
      .Method<&IsAdShowError>("IsAdShowError")
      .Method<&IsAdProgressError>("IsAdProgressError")
      .Method<&CanRequestAds>("CanRequestAds")
      .Method<&InitUMPManager>("InitUMPManager")
      .Method<&ConsentForm>("LoadAndShowConsentFormIfRequired")
      .Method<&ShowRV, &ShowRVWith>("ShowRV")
      .Method<&LoadedNetwork>("GetLoadedNetwork")
      .Method<&LoadRewardedAd>("LoadRewardedAd");
  // Adds only its own Instance; the methods come from the AdManager registration through Base.
  env.Class<AdManagerAdmob>("Tarrow.AdManagerAdmob").Base<AdManager>().StaticProperty<&AdmobInstance>("Instance");

  env.Class<PurchaseClient>("Tarrow.PurchaseClient")
      .StaticProperty<&Purchases>("Instance")
      .Method<&PurchaseClient::Init>("Init")
      .Method<&PurchaseClient::Purchase>("Purchase")
      .Method<&PurchaseClient::Finish>("Finish")
      .Method<&PurchaseClient::Restore>("Restore");
  // Update() is not registered, so driving it is left to the C++ side; a script that asks for a
  // player id only waits for its function to be called.
  env.Class<LoginClient>("Tarrow.LoginClient")
      .StaticProperty<&Login>("Instance")
      .Method<&LoginClient::Login>("Login")
      .Method<&LoginClient::Logout>("Logout")
      .Method<&PlayerId>("GetGoogleGamePlayerID");
  env.Class<FacebookManager>("Tarrow.FacebookManager")
      .StaticProperty<&Facebook>("Instance")
      .Method<&FacebookManager::Init>("Init")
      .Method<&FacebookManager::Login>("Login")
      .Method<&FacebookManager::isLogined>("isLogined")
      .Method<&FacebookManager::Logout>("Logout")
      .Method<&FacebookManager::LogEvent>("LogEvent");
  // A bare member pointer works as long as the name has a single overload. Adding a second
  // LogEvent, for example, would make this ambiguous and need a wrapper like those above.
  env.Class<FirebaseManager>("Tarrow.FirebaseManager")
      .StaticProperty<&Firebase>("Instance")
      .Method<&FirebaseManager::SetUserId>("SetUserId")
      .Method<&FirebaseManager::SetUserProperty>("SetUserProperty")
      .Method<&FirebaseManager::LogLevelUpEvent>("LogLevelUpEvent")
      .Method<&FirebaseManager::LogAdEarnedEvent>("LogAdEarnedEvent")
      .Method<&FirebaseManager::LogEvent>("LogEvent")
      .Method<&FirebaseManager::CrashlyticsLog>("CrashlyticsLog")
      .Method<&FirebaseManager::CrashlyticsSetKeyValue>("CrashlyticsSetKeyValue");
  // Registered without the Tarrow prefix, unlike the other classes here, so scripts find it under
  // the bare name.
  env.Class<AppsFlyer>("AppsFlyerAdapter")
      .StaticMethod<&AppsFlyerAdapter::SetCuid>("SetCuid")
      .StaticMethod<&AppsFlyerAdapter::GetAppsFlyerId>("GetAppsFlyerId")
      .StaticMethod<&SetConversionDict>("SetConversionDict")
      .StaticMethod<&AppsFlyerAdapter::SetAttribution>("SetAttribution")
      .StaticMethod<&AppsFlyerAdapter::GetPid>("GetPid")
      .StaticMethod<&AppsFlyerAdapter::GetTrackerName>("GetTrackerName")
      .StaticMethod<&AppsFlyerAdapter::GetNetworkName>("GetNetworkName")
      .StaticMethod<&AppsFlyerAdapter::TrackEvent>("TrackEvent")
      .StaticMethod<&AppsFlyerAdapter::TrackEventWithUidAndTime>("TrackEventWithUidAndTime")
      .StaticMethod<&AppsFlyerAdapter::TrackIAP>("TrackIAP");
  env.Class<NotificationManager>("Tarrow.NotificationManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&Notifications>("Instance")
      .Method<&NotificationManager::ScheduleNotifi>("ScheduleNotifi")
      .Method<&NotificationManager::CancelAllNotifi>("CancelAllNotifi")
      .Method<&RequestAuthorization>("RequestAuthorization");
  // isInited and messageCount have a getter and no setter, so they are read-only for scripts.
  env.Class<AiHelpManager>("Tarrow.AiHelpManager")
      .StaticProperty<&AiHelp>("Instance")
      .Method<&AiHelpManager::Init>("Init")
      .Method<&UpdateLang>("UpdateLang")
      .Method<&AiHelpManager::UpdateUserInfo>("UpdateUserInfo")
      .Method<&AiHelpManager::ShowFAQ>("ShowFAQ")
      .Property<&HelpInited>("isInited")
      .Property<&HelpCount>("messageCount");
  env.Class<InstallReferrerClient>("Tarrow.InstallReferrerClient")
      .StaticProperty<&Referrer>("Instance")
      .Method<&InstallReferrerClient::Start>("Start");

  // adManager and purchaseClient pair a getter with a setter, so a script can replace either one.
  // The setters pass on a plain pointer from the script.
  env.Class<SDKManager>("Tarrow.SDKManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&Sdk>("Instance")
      .Method<&SDKManager::InitAdManager>("InitAdManager")
      .Property<&SdkAdManager, &SetSdkAdManager>("adManager")
      .Property<&SdkPurchaseClient, &SetSdkPurchaseClient>("purchaseClient")
      .Event<&SDKManager::LuaOnLogin>("LuaOnLogin")
      .Event<&SDKManager::LuaOnAdReady>("LuaOnAdReady")
      .Event<&SDKManager::LuaOnAdClose>("LuaOnAdClose")
      .Event<&SDKManager::LuaOnAdEarned>("LuaOnAdEarned")
      .Event<&SDKManager::LuaOnMessageCountArrived>("LuaOnMessageCountArrived")
      .Event<&SDKManager::LuaOnPurchased>("LuaOnPurchased")
      .Event<&SDKManager::LuaOnPurchaseUpdated>("LuaOnPurchaseUpdated")
      .Event<&SDKManager::LuaOnInstallReferrerReceived>("LuaOnInstallReferrerReceived");
}

}  // namespace vorlan
