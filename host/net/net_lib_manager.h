#pragma once
// NetLibManager: the network facade as a behaviour of the boot scene, kept across scene loads.
// The registered instance owns a NetLibManagerCore (made when it registers) and pumps it once
// per frame; Core() gives everything else (URLs, requests, pools, message ids). Main thread.
#include <memory>

#include "host/common/singleton.h"
#include "host/net/net_lib_manager_core.h"

namespace NetLib {

class NetLibManager : public vorlan::SingletonInSceneDontDestroy<NetLibManager> {
 public:
  static constexpr const char* kTypeName = "NetLib.NetLibManager";

  // Null on a duplicate that destroyed itself.
  NetLibManagerCore* Core() const { return core_.get(); }
  // Called once by the boot.
  void Init() {
    if (core_) core_->Init();
  }

 protected:
  void OnSingletonAwake() override { core_ = std::make_unique<NetLibManagerCore>(); }
  void Update() override;
  void OnDestroy() override { core_.reset(); }

 private:
  std::unique_ptr<NetLibManagerCore> core_;
};

// Adds "NetLib.NetLibManager" to the component registry, for boot scene descriptions.
void RegisterNetComponents();

}  // namespace NetLib
