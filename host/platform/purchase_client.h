#pragma once
// Store purchases. Lua calls the operations on the main thread; the store's answers arrive on
// the plug-in's thread and are re-raised unchanged (data and signature are passed on as the
// store gave them).
#include <memory>
#include <string>

#include "host/platform/java_bridge.h"
#include "host/platform/sdk_event.h"
#include "host/platform/sdk_payloads.h"

namespace Tarrow {

class IPurchaseClientBridge {
 public:
  virtual ~IPurchaseClientBridge() = default;
  virtual void Init(const std::string& initParameters) = 0;
  virtual void Purchase(const std::string& purchaseData) = 0;
  virtual void Finish(const std::string& finishParaters) = 0;
  virtual void Restore() = 0;

  SdkEvent<PurchaseInitEventArgs> OnInited;
  SdkEvent<PurchaseEventArgs> OnPurchased;
  SdkEvent<MessageEventArgs> OnUpdated;
};

// Without a native side: nothing happens.
class PurchaseClientBridge : public IPurchaseClientBridge {
 public:
  // The Android bridge when a Java plug-in is installed, else this one.
  static std::unique_ptr<IPurchaseClientBridge> createInstance();
  void Init(const std::string&) override {}
  void Purchase(const std::string&) override {}
  void Finish(const std::string&) override {}
  void Restore() override {}
};

class PurchaseClientBridgeAndroid : public IPurchaseClientBridge, private Java::PurchaseListener {
 public:
  // The billing class is chosen by channel: Amazon's for 501, the store's own otherwise.
  PurchaseClientBridgeAndroid(Java::Bridge& bridge, std::int32_t channel);
  void Init(const std::string& initParameters) override;
  void Purchase(const std::string& purchaseData) override { androidBillingClient.purchase(purchaseData); }
  void Finish(const std::string& finishParaters) override { androidBillingClient.finish(finishParaters); }
  void Restore() override { androidBillingClient.queryPurchases(true); }

 private:
  void updateProducts(const std::string& productsData) override;
  void purchaseComplete(std::int32_t status, const std::string& productId, const std::string& message,
                        const std::string& data, const std::string& signature) override;

  Java::BillingClient& androidBillingClient;
  bool inited = false;
};

class PurchaseClient {
 public:
  static PurchaseClient& Instance();
  static void Reset();
  explicit PurchaseClient(std::unique_ptr<IPurchaseClientBridge> bridge);
  ~PurchaseClient();

  void Init(const std::string& initParameters) { purchaseClientBridge->Init(initParameters); }
  void Purchase(const std::string& purchaseData) { purchaseClientBridge->Purchase(purchaseData); }
  void Finish(const std::string& finishParaters) { purchaseClientBridge->Finish(finishParaters); }
  void Restore() { purchaseClientBridge->Restore(); }

  SdkEvent<PurchaseInitEventArgs> OnInited;
  SdkEvent<PurchaseEventArgs> OnPurchased;
  SdkEvent<MessageEventArgs> OnUpdated;

 private:
  std::unique_ptr<IPurchaseClientBridge> purchaseClientBridge;
};

}  // namespace Tarrow
