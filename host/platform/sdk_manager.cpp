/*
 * Carries results from the platform services, whatever thread raised them, to Lua. Init()
 * subscribes short handlers that push each event into the queue of its kind, and Drain(), run by
 * Update(), empties those queues into the matching Lua events. Every subscription leaves an undo
 * function in unsubscribe_, which OnDestroy() runs. slot_ names the registered instance: Awake()
 * claims it and OnDestroy() gives it up.
 */
#include "host/platform/sdk_manager.h"

#include "engine/core/log.h"
#include "host/lua/bridge/lua_core.h"
#include "host/platform/ad_manager.h"
#include "host/platform/login_client.h"
#include "host/platform/platform_interface.h"
#include "host/platform/platform_services.h"
#include "host/platform/purchase_client.h"

namespace Tarrow {
namespace {

// Pops until the queue is empty, so events that producers add while the loop runs are
// delivered in the same step. A handler that raises loses the event it was given; the rest
// stay queued for the next frame.
template <typename T, typename Deliver>
void DrainQueue(SdkQueue<T>& queue, Deliver deliver) {
  T item;
  while (queue.try_pop(item)) deliver(item);
}

}  // namespace

// Relies on Awake() having filled slot_ by the time AddComponent returns. Once the instance has
// been destroyed, the next call creates a new one.
SDKManager* SDKManager::Instance() {
  if (!slot_) engine::SceneObject::Create("SDKManager")->AddComponent<SDKManager>();
  return slot_.Get();
}

void SDKManager::Awake() {
  if (slot_) {
    engine::Log::Warning("SDKManager: another instance on \"" + sceneObject().name() +
                         "\" is removed; the manager on \"" + slot_->sceneObject().name() + "\" stays");
    SetEnabled(false);
    engine::Object::Destroy(this);
    // Leaving before Init() means the duplicate has no subscriptions to undo, and its OnDestroy()
    // leaves slot_ alone because that names the other instance.
    return;
  }
  // Claimed before Init(), so that code reached from there which asks for Instance() gets this
  // object and does not create a second.
  slot_ = this;
  engine::SceneObject::DontDestroyOnLoad(&sceneObject());
  Init();
}

// Returns the function that undoes the subscription. Event and queue are captured by reference, so
// both must still exist when it runs; the handler itself runs on the raising thread and therefore
// only queues.
template <typename E, typename T>
static std::function<void()> Subscribe(E& event, SdkQueue<T>& queue) {
  auto token = event.Add([&queue](const T& args) { queue.push(args); });
  return [&event, token] { event.Remove(token); };
}

// For events of engine objects, which may be destroyed first when the scenes are torn down.
template <typename Owner, typename E, typename T>
static std::function<void()> SubscribeOwned(Owner* owner, E Owner::*event, SdkQueue<T>& queue) {
  auto token = (owner->*event).Add([&queue](const T& args) { queue.push(args); });
  engine::Ref<Owner> ref(owner);
  return [ref, event, token] {
    if (Owner* o = ref.Get()) (o->*event).Remove(token);
  };
}

// Must run once per instance: nothing here checks for earlier subscriptions, so a second run would
// queue each result twice.
void SDKManager::Init() {
  PurchaseClient& purchases = PurchaseClient::Instance();
  purchaseClient_ = &purchases;
  unsubscribe_.push_back(Subscribe(purchases.OnPurchased, purchaseEventArgsQueue));
  {
    auto token = purchases.OnUpdated.Add([this](const MessageEventArgs& args) {
      engine::Log::Info("SDKManager OnUpdated:" + args.Message);
      purchaseUpdateEventArgsQueue.push(args);
    });
    unsubscribe_.push_back([&purchases, token] { purchases.OnUpdated.Remove(token); });
  }

  FacebookManager& facebook = FacebookManager::Instance();
  facebook.Init();
  unsubscribe_.push_back(Subscribe(facebook.OnLogined, loginEventArgsQueue));

  // Shares the queue with the Facebook login above, so scripts receive both through LuaOnLogin.
  unsubscribe_.push_back(Subscribe(LoginClient::Instance().OnLogin, loginEventArgsQueue));

  InitAdManager();

  AiHelpManager& help = AiHelpManager::Instance();
  help.Init();
  unsubscribe_.push_back(Subscribe(help.OnMessageCountArrived, helpMessageEventArgsQueue));

  InstallReferrerClient& referrer = InstallReferrerClient::Instance();
  auto token = referrer.OnReceived.Add([this](const InstallReferrerEvent& e) {
    engine::Log::Info("SDKManager: InstallReferrer: code=" + std::to_string(e.Code) + " data=" + e.Data);
    installReferrerEventArgsQueue.push(e);
  });
  unsubscribe_.push_back([&referrer, token] { referrer.OnReceived.Remove(token); });
}

// Subscribes to one ad manager only, chosen by channel. Both kinds feed the same three queues, so
// Drain() need not know which one is active.
void SDKManager::InitAdManager() {
  if (PlatformInterface::Instance().GetChannel() == static_cast<std::int32_t>(Channels::IOSGlobal)) {
    AdManager* m = AdManager::Instance();
    adManager_ = m;
    unsubscribe_.push_back(SubscribeOwned(m, &AdManager::OnAdReady, adReadyEventArgsQueue));
    unsubscribe_.push_back(SubscribeOwned(m, &AdManager::OnAdClose, adCloseEventArgsQueue));
    unsubscribe_.push_back(SubscribeOwned(m, &AdManager::OnAdEarned, adEarnedEventArgsQueue));
  } else {
    AdManagerAdmob* m = AdManagerAdmob::Instance();
    adManager_ = m;
    // The member pointers name AdManagerAdmob because it declares its own events; subscribing
    // through the AdManager pointer would listen to those of the base class.
    unsubscribe_.push_back(SubscribeOwned(m, &AdManagerAdmob::OnAdReady, adReadyEventArgsQueue));
    unsubscribe_.push_back(SubscribeOwned(m, &AdManagerAdmob::OnAdClose, adCloseEventArgsQueue));
    unsubscribe_.push_back(SubscribeOwned(m, &AdManagerAdmob::OnAdEarned, adEarnedEventArgsQueue));
  }
}

// Arrival order holds within one queue, not between kinds: a login raised before a purchase still
// reaches Lua after it when both wait in the same frame. An error that leaves a handler also
// leaves this function, so the later queues wait for the next frame.
void SDKManager::Drain() {
  DrainQueue(purchaseEventArgsQueue, [this](const PurchaseEventArgs& e) { LuaOnPurchased.Invoke(this, e); });
  DrainQueue(purchaseUpdateEventArgsQueue, [this](const MessageEventArgs& e) {
    engine::Log::Info("SDKManager UpdatePurchaseClient:" + e.Message);
    LuaOnPurchaseUpdated.Invoke(this, e);
  });
  DrainQueue(loginEventArgsQueue, [this](const LoginEventArgs& e) { LuaOnLogin.Invoke(this, e); });
  DrainQueue(adReadyEventArgsQueue, [this](const AdReadyEventArgs& e) { LuaOnAdReady.Invoke(this, e); });
  DrainQueue(adCloseEventArgsQueue, [this](const AdCloseEventArgs& e) {
    engine::Log::Info("SDKManager forwards the ad close to Lua: reward=" + std::to_string(e.Reward));
    LuaOnAdClose.Invoke(this, e);
  });
  DrainQueue(adEarnedEventArgsQueue, [this](const AdEarnedEventArgs& e) {
    engine::Log::Info("SDKManager forwards the ad earning to Lua: network=" + e.network);
    LuaOnAdEarned.Invoke(this, e);
  });
  DrainQueue(helpMessageEventArgsQueue,
             [this](const HelpMessageEventArgs& e) { LuaOnMessageCountArrived.Invoke(this, e); });
  DrainQueue(installReferrerEventArgsQueue, [this](const InstallReferrerEvent& e) {
    LuaOnInstallReferrerReceived.Invoke(this, e);
    engine::Log::Info("InstallReferrer Queue Invoke.");
  });
  // Runs after the login queue was emptied, so a login raised during this call is delivered in the
  // next frame.
  LoginClient::Instance().Update();
}

// Logs a Lua error with its traceback and lets the next frame carry on with what is still queued.
// Other exception types pass through.
void SDKManager::Update() {
  try {
    Drain();
  } catch (const vorlan::lua::LuaError& e) {
    engine::Log::Exception(e.message(), e.traceback());
  }
}

void SDKManager::Unsubscribe() {
  for (auto& undo : unsubscribe_) undo();
  // Emptying the list makes a repeated call do nothing.
  unsubscribe_.clear();
}

void SDKManager::OnDestroy() {
  // The services outlive the component; their handlers must not reach a freed queue.
  Unsubscribe();
  // Only the registered instance clears the slot; a duplicate on its way out must not unregister
  // the one that stays.
  if (slot_.Get() == this) slot_.Reset();
}

}  // namespace Tarrow
