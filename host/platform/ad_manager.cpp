/*
 * Creates the two rewarded-video managers and turns SDK and plug-in callbacks into a show status,
 * events and reload requests. AdManager registers one listener with the mediation SDK and keeps
 * status, stage and failure text for the close event. AdManagerAdmob talks to a bridge whose Java
 * callbacks pass through static slots to the current manager. A failed load there only leaves a
 * flag, which Update turns into a delayed retry. Stage is 0 before initialisation, 1 after it and
 * 2 once a show was asked for.
 */
#include "host/platform/ad_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "host/common/config.h"
#include "host/platform/platform_interface.h"
#include "host/platform/platform_services.h"
#include "host/platform/sdk_backend.h"

namespace Tarrow {
namespace {

double NowSeconds() {
  engine::Player* player = engine::Player::Current();
  // Without a player the time is 0.0, so a reload scheduled some seconds ahead does not fall due.
  return player ? player->clock().Now() : 0.0;
}

// Returns the manager held in the slot, or builds it on a scene object that survives scene loads.
// Later calls skip the whole block, so initialisation runs once per created manager.
template <typename T>
T* CreateKept(engine::Ref<T>& slot) {
  if (!slot) {
    auto* object = engine::SceneObject::Create("AdManagerGo");
    engine::SceneObject::DontDestroyOnLoad(object);
    T* manager = object->AddComponent<T>();
    // The slot is filled before InitialiseNow, so a call to Instance() made during initialisation
    // finds this object and does not create a second one.
    slot = manager;
    manager->InitialiseNow();
  }
  return slot.Get();
}

}  // namespace

AdSettings AdSettings::FromConfig() {
  const vorlan::Config& c = vorlan::Config::Current();
  AdSettings s;
  s.mediationAppKey = c.GetString("platform.ads.mediation_app_key");
  s.defaultAdUnitId = c.GetString("platform.ads.default_ad_unit_id");
  s.adConfig = c.GetString("platform.ads.ad_config", s.defaultAdUnitId);
  // The defaults form a chain: the Amazon entry falls back to the general one, which falls back to
  // the default ad unit.
  s.adConfigAmazon = c.GetString("platform.ads.ad_config_amazon", s.adConfig);
  return s;
}

AdManager* AdManager::Instance() { return CreateKept(slot_); }

void AdManager::Initialise() {
  // Leaving early here or below keeps the stage at 0, so pause changes are not forwarded and no ad
  // is reported as ready.
  if (PlatformInterface::Instance().IsPcEmulator()) return;
  MediationSdk* sdk = Backend().mediation;
  if (!sdk) return;
  sdk->SetConsent(true);
  engine::Log::Info("[AdManager] SDK version " + sdk->Version());
  MediationSdk::Listener l;
  l.availabilityChanged = [this](bool ready) {
    // The flag is stored before the event goes out, so a handler that asks IsRVReady sees the new
    // state.
    bAdReady.store(ready);
    OnAdReady.Invoke(AdReadyEventArgs{ready});
  };
  l.opened = [this] { adReward_.store(static_cast<std::int32_t>(RVShowStatus::Open)); };
  l.started = [this] { adReward_.store(static_cast<std::int32_t>(RVShowStatus::Start)); };
  l.ended = [this] { adReward_.store(static_cast<std::int32_t>(RVShowStatus::End)); };
  l.rewarded = [this] { adReward_.store(static_cast<std::int32_t>(RVShowStatus::Reward)); };
  l.clicked = [this] { adReward_.store(static_cast<std::int32_t>(RVShowStatus::Click)); };
  l.showFailed = [this](const std::string& d, std::int32_t code) { OnShowFailed(d, code); };
  l.closed = [this] {
    AdCloseEventArgs args;
    args.Reward = adReward_.load();
    {
      // The text is copied under the lock, and the event is raised after its release. A handler
      // that calls ShowRV takes the same mutex, which would deadlock if it were still held.
      std::lock_guard lock(messageMutex_);
      args.Message = message_;
    }
    OnAdClose.Invoke(args);
  };
  l.impression = [this](double revenue, double ltv, const std::string& network, const std::string& country,
                        const std::string& raw) { OnImpression(revenue, ltv, network, country, raw); };
  sdk->Init(AdSettings::FromConfig().mediationAppKey, std::move(l));
  stage_.store(1);
}

// Works out how far the show got from the last status: Init gives Failed_UnOpen, Open gives
// Failed_UnStart, and anything else, such as Start, gives Failed_Other. No event is raised here;
// the closed callback reads the status and text.
void AdManager::OnShowFailed(const std::string& description, std::int32_t code) {
  const auto was = static_cast<RVShowStatus>(adReward_.load());
  RVShowStatus now = RVShowStatus::Failed_Other;
  if (was == RVShowStatus::Init) now = RVShowStatus::Failed_UnOpen;
  else if (was == RVShowStatus::Open) now = RVShowStatus::Failed_UnStart;
  adReward_.store(static_cast<std::int32_t>(now));
  std::lock_guard lock(messageMutex_);
  // A description "timeout" with code 7 becomes "timeout(7).".
  message_ = description + "(" + std::to_string(code) + ").";
}

void AdManager::OnImpression(double revenue, double ltv, const std::string& network, const std::string& country,
                             const std::string& raw) {
  const std::int32_t stage = stage_.load();
  // Revenue is passed on only after ShowRV has set stage 2. Earlier impressions are logged with
  // their stage, for example "Err_Ad_Earned_Stage1", and then dropped.
  if (stage < 2) {
    FirebaseManager::Instance().LogEvent("Err_Ad_Earned_Stage" + std::to_string(stage), "{}");
    return;
  }
  OnAdEarned.Invoke(AdEarnedEventArgs{"USD", revenue, network, country, ltv, raw});
}

bool AdManager::ShowRV() {
  // Status and message are reset before the SDK is asked to show, so its callbacks write over a
  // fresh state. The reset also happens when no ad is ready and the method returns false.
  stage_.store(2);
  adReward_.store(static_cast<std::int32_t>(RVShowStatus::Init));
  {
    std::lock_guard lock(messageMutex_);
    message_.clear();
  }
  // The answer is ignored, so the show does not depend on it.
  PlatformInterface::Instance().RequestATTPermission([](std::int32_t) {});
  if (!IsRVReady()) return false;
  if (MediationSdk* sdk = Backend().mediation) sdk->ShowRewardedVideo();
  // True means an ad was reported ready, not that it played; the outcome arrives through
  // OnAdClose.
  return true;
}

void AdManager::OnApplicationPause(bool paused) {
  if (stage_.load() >= 1 && Backend().mediation) Backend().mediation->OnApplicationPause(paused);
}

// --- the plug-in bridge ---

std::unique_ptr<IAdClientBridge> AdClientBridge::createInstance() {
  // The caller gets a bridge in both cases, so AdManagerAdmob can use it without a null check.
  if (Java::Bridge* java = Backend().java) return std::make_unique<AdClientBridgeAndroid>(*java);
  return std::make_unique<AdClientBridge>();
}

// The bridge passes itself as the listener, which works only inside the class because AdsListener
// is a private base. The methods below check client_ and answer with an empty string or false when
// there is none.
AdClientBridgeAndroid::AdClientBridgeAndroid(Java::Bridge& bridge) : client_(bridge.NewAdMobClient(this)) {}

void AdClientBridgeAndroid::Init(const std::string& initParameters) {
  // Kept because LoadRewardedAd passes the same string to loadAd, so Init has to come first.
  config_ = initParameters;
  if (client_) client_->init(initParameters);
}
void AdClientBridgeAndroid::LoadRewardedAd() {
  if (client_) client_->loadAd(config_);
}
std::string AdClientBridgeAndroid::LoadedNetwork() { return client_ ? client_->getLoadedNetwork() : ""; }
void AdClientBridgeAndroid::ShowRewardedAd(const std::string& p) {
  if (client_) client_->showAd(p);
}
bool AdClientBridgeAndroid::IsRewardedAdReady() { return client_ && client_->isAdReady(); }
bool AdClientBridgeAndroid::IsAdShowError() { return client_ && client_->isAdShowError(); }
bool AdClientBridgeAndroid::IsAdProgressError() { return client_ && client_->isAdProgressError(); }
bool AdClientBridgeAndroid::LoadAndShowConsentFormIfRequired() {
  return client_ && client_->loadAndShowConsentFormIfRequired();
}
bool AdClientBridgeAndroid::CanRequestAds() { return client_ && client_->canRequestAds(); }
bool AdClientBridgeAndroid::InitUMPManager(const std::string& id) { return client_ && client_->initUMPManager(id); }

namespace {
template <typename F, typename... A>
void CallSlot(const F& slot, A&&... args) {
  // Calling an empty std::function throws, so a slot that has not been installed is skipped.
  if (slot) slot(std::forward<A>(args)...);
}
}  // namespace

void AdClientBridgeAndroid::OnAdInited() {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdInited");
  CallSlot(AdManagerAdmob::_onAdInited);
}
void AdClientBridgeAndroid::OnAdLoaded(bool ret, const std::string& message) {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdLoaded ret=" + std::string(ret ? "true" : "false") +
                    " message=" + message);
  CallSlot(AdManagerAdmob::_onAdLoadedEvent, ret, message);
}
void AdClientBridgeAndroid::OnAdShowed() {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdShowed");
  CallSlot(AdManagerAdmob::_onAdShowedEvent);
}
void AdClientBridgeAndroid::OnAdRewarded(const std::string& type, std::int32_t count) {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdRewarded type=" + type + " count=" + std::to_string(count));
  CallSlot(AdManagerAdmob::_onAdRewardEvent, type, count);
}
void AdClientBridgeAndroid::OnAdClicked() {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdClicked");
  CallSlot(AdManagerAdmob::_onAdClickedEvent);
}
void AdClientBridgeAndroid::OnAdShowFailed(const std::string& message) {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdShowFailed " + message);
  CallSlot(AdManagerAdmob::_onAdShowFailedEvent, message);
}
void AdClientBridgeAndroid::OnAdClosed() {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdClosed");
  CallSlot(AdManagerAdmob::_onAdClosedEvent);
}
// The precision type is dropped; the slot takes only currency, value and network.
void AdClientBridgeAndroid::OnAdEarned(const std::string& currencyCode, double value, std::int32_t,
                                       const std::string& network) {
  engine::Log::Info("[AdClientBridgeAndroid] OnAdEarned " + currencyCode + " " + std::to_string(value) + " " +
                    network);
  CallSlot(AdManagerAdmob::_onAdEarnedEvent, currencyCode, value, network);
}

// --- AdManagerAdmob ---

AdManagerAdmob* AdManagerAdmob::Instance() { return CreateKept(slot_); }

void AdManagerAdmob::Initialise() {
  const AdSettings settings = AdSettings::FromConfig();
  adUnitId_ = settings.defaultAdUnitId;
  adClientBridge = AdClientBridge::createInstance();
  // The bridge, the current pointer and the slots are all in place before Init, because a callback
  // may arrive as soon as the plug-in starts and its handler loads an ad through the bridge.
  current_.store(this);
  InstallCallbacks();
  const bool amazon = PlatformInterface::Instance().GetChannel() == static_cast<std::int32_t>(Channels::Amazon);
  adUnitId_ = amazon ? settings.adConfigAmazon : settings.adConfig;
  adClientBridge->Init(adUnitId_);
  stage_.store(1);
}

// The slots reach the current instance through an atomic pointer: a callback arriving after
// the manager is gone finds nothing.
void AdManagerAdmob::InstallCallbacks() {
  _onAdInited = [] {
    engine::Log::Info("[AdManagerAdmob]_onAdInited");
    // The end of plug-in initialisation triggers the first load.
    if (auto* m = current_.load()) m->LoadRewardedAd();
  };
  _onAdLoadedEvent = [](bool result, const std::string& message) {
    engine::Log::Info("[AdManagerAdmob]_onAdLoadedEvent result=" + std::string(result ? "true" : "false") +
                      " message=" + message);
    auto* m = current_.load();
    if (!m) return;
    // This is the event declared in AdManagerAdmob, which hides the one in AdManager. Subscribers
    // need the derived type to hear it.
    m->OnAdReady.Invoke(AdReadyEventArgs{result});
    if (result) {
      m->retryAttempt_.store(0);
    } else {
      // The count goes up before the flag is set, so an Update that sees the flag computes its
      // delay from the new count. The timer fields are not atomic and are left to Update.
      m->retryAttempt_.fetch_add(1);
      m->ReloadAdAction.store(true);
    }
  };
  _onAdShowedEvent = [] {
    if (auto* m = current_.load()) m->adReward_.store(static_cast<std::int32_t>(RVShowStatus::Start));
  };
  _onAdRewardEvent = [](const std::string&, std::int32_t) {
    if (auto* m = current_.load()) m->adReward_.store(static_cast<std::int32_t>(RVShowStatus::Reward));
  };
  _onAdClickedEvent = [] {
    if (auto* m = current_.load()) m->adReward_.store(static_cast<std::int32_t>(RVShowStatus::Click));
  };
  _onAdShowFailedEvent = [](const std::string& message) {
    auto* m = current_.load();
    if (!m) return;
    // The next load is requested before listeners hear of the failure. The close event carries
    // Failed_UnOpen directly, and adReward_ stays as it was.
    m->LoadRewardedAd();
    m->OnAdClose.Invoke(AdCloseEventArgs{static_cast<std::int32_t>(RVShowStatus::Failed_UnOpen), message});
  };
  _onAdClosedEvent = [] {
    auto* m = current_.load();
    if (!m) return;
    m->LoadRewardedAd();
    m->OnAdClose.Invoke(AdCloseEventArgs{m->adReward_.load(), ""});
  };
  _onAdEarnedEvent = [](const std::string& currency, double revenue, const std::string& network) {
    if (auto* m = current_.load()) m->OnAdEarned.Invoke(AdEarnedEventArgs{currency, revenue, network, "", 0.0, ""});
  };
}

void AdManagerAdmob::Update() {
  // exchange reads and clears the flag in one step, so a request arriving meanwhile is kept for
  // the next frame. Several failures within one frame lead to one reload.
  if (ReloadAdAction.exchange(false)) {
    // The wait doubles with each failure in a row: 2 seconds after the first, 8 after the third,
    // and 64 from the sixth on. A successful load sets the count back to 0.
    reloadDelay_ = std::pow(2.0, std::min(6, retryAttempt_.load()));
    reloadAt_ = NowSeconds() + reloadDelay_;
  }
  if (reloadAt_ >= 0.0 && NowSeconds() >= reloadAt_) {
    // A negative time means nothing is scheduled. Clearing it before the load keeps later frames
    // from loading again.
    reloadAt_ = -1.0;
    reloadDelay_ = -1.0;
    LoadRewardedAd();
  }
}

void AdManagerAdmob::OnDestroy() {
  // The comparison leaves the pointer alone if another instance has taken over.
  if (current_.load() == this) current_.store(nullptr);
  if (slot_.Get() == this) slot_.Reset();
}

// These forwards use adClientBridge unchecked, so Initialise must have run; Instance() sees to
// that.
void AdManagerAdmob::LoadRewardedAd() { adClientBridge->LoadRewardedAd(); }
std::string AdManagerAdmob::GetLoadedNetwork() { return adClientBridge->LoadedNetwork(); }
bool AdManagerAdmob::IsRVReady() { return adClientBridge->IsRewardedAdReady(); }
bool AdManagerAdmob::IsAdShowError() { return adClientBridge->IsAdShowError(); }
bool AdManagerAdmob::IsAdProgressError() { return adClientBridge->IsAdProgressError(); }
bool AdManagerAdmob::CanRequestAds() { return adClientBridge->CanRequestAds(); }
bool AdManagerAdmob::InitUMPManager(const std::string& id) { return adClientBridge->InitUMPManager(id); }
bool AdManagerAdmob::LoadAndShowConsentFormIfRequired() { return adClientBridge->LoadAndShowConsentFormIfRequired(); }

bool AdManagerAdmob::ShowRV(const std::string& adParamStr) {
  stage_.store(2);
  adReward_.store(0);
  if (!adClientBridge->IsRewardedAdReady()) return false;
  engine::Log::Info("[AdManagerAdmob] ShowRV");
  // The network is logged before the show starts, so a crash during the ad has it in its log.
  FirebaseManager::Instance().CrashlyticsLog("[AdManagerAdmob] showAd: " + adClientBridge->LoadedNetwork());
  adClientBridge->ShowRewardedAd(adParamStr);
  return true;
}

}  // namespace Tarrow
