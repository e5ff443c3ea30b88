#pragma once
// SDKManager: the one road by which platform results reach Lua. It subscribes to every
// platform service, puts each result into a multi-producer queue of its kind (producers may be
// on any thread), and once per frame on the main thread hands the queued results, in arrival
// order, to the Lua handlers of its own events.
#include <string_view>

#include "engine/core/scene_object.h"
#include "host/lua/bridge/lua_event.h"
#include "host/platform/sdk_payloads.h"
#include "host/platform/sdk_queue.h"

namespace Tarrow {

class AdManager;
class PurchaseClient;

class SDKManager : public engine::Behaviour {
 public:
  // The one instance. The first access (a script's) creates the kept scene object "SDKManager"
  // with this component, whose Awake registers it and runs Init(). A component added any other
  // way (a scene naming it, a second AddComponent) becomes the instance only when there is none
  // yet; a later one logs a warning and destroys itself before subscribing to anything.
  static SDKManager* Instance();
  bool IsInstance() const { return slot_.Get() == this; }
  std::string_view TypeName() const override { return "SDKManager"; }

  void Init();
  void InitAdManager();
  // The per-frame step (also the component's Update).
  void Drain();

  AdManager* adManager() const { return adManager_; }
  void SetAdManager(AdManager* m) { adManager_ = m; }
  PurchaseClient* purchaseClient() const { return purchaseClient_; }
  void SetPurchaseClient(PurchaseClient* c) { purchaseClient_ = c; }

  // Script handlers (main thread).
  vorlan::lua::Event<SDKManager*, LoginEventArgs> LuaOnLogin;
  vorlan::lua::Event<SDKManager*, AdReadyEventArgs> LuaOnAdReady;
  vorlan::lua::Event<SDKManager*, AdCloseEventArgs> LuaOnAdClose;
  vorlan::lua::Event<SDKManager*, AdEarnedEventArgs> LuaOnAdEarned;
  vorlan::lua::Event<SDKManager*, HelpMessageEventArgs> LuaOnMessageCountArrived;
  vorlan::lua::Event<SDKManager*, PurchaseEventArgs> LuaOnPurchased;
  vorlan::lua::Event<SDKManager*, MessageEventArgs> LuaOnPurchaseUpdated;
  vorlan::lua::Event<SDKManager*, InstallReferrerEvent> LuaOnInstallReferrerReceived;

  // The queues, public for producers that enqueue directly (and for measurement).
  SdkQueue<LoginEventArgs> loginEventArgsQueue;
  SdkQueue<AdReadyEventArgs> adReadyEventArgsQueue;
  SdkQueue<AdCloseEventArgs> adCloseEventArgsQueue;
  SdkQueue<AdEarnedEventArgs> adEarnedEventArgsQueue;
  SdkQueue<HelpMessageEventArgs> helpMessageEventArgsQueue;
  SdkQueue<PurchaseEventArgs> purchaseEventArgsQueue;
  SdkQueue<MessageEventArgs> purchaseUpdateEventArgsQueue;
  SdkQueue<InstallReferrerEvent> installReferrerEventArgsQueue;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Unsubscribe();
  AdManager* adManager_ = nullptr;
  PurchaseClient* purchaseClient_ = nullptr;
  std::vector<std::function<void()>> unsubscribe_;
  static inline engine::Ref<SDKManager> slot_;
};

}  // namespace Tarrow
