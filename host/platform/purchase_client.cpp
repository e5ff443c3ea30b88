/*
 * Carries store operations from PurchaseClient to a bridge and the store's answers back as events.
 * The factory picks the Android bridge when the backend has a Java bridge, and otherwise one that
 * ignores every call. Answers climb two levels: the bridge turns a listener call into an event,
 * and PurchaseClient raises its own event of the same name.
 */
#include "host/platform/purchase_client.h"

#include "engine/core/log.h"
#include "host/platform/platform_interface.h"
#include "host/platform/sdk_backend.h"

namespace Tarrow {
namespace {
std::unique_ptr<PurchaseClient>& Slot() {
  static std::unique_ptr<PurchaseClient> instance;
  return instance;
}
}  // namespace

std::unique_ptr<IPurchaseClientBridge> PurchaseClientBridge::createInstance() {
  if (Java::Bridge* java = Backend().java) {
    // The channel is read once here, so the right PlatformInterface must be installed before the
    // first PurchaseClient::Instance.
    return std::make_unique<PurchaseClientBridgeAndroid>(*java, PlatformInterface::Instance().GetChannel());
  }
  return std::make_unique<PurchaseClientBridge>();
}

PurchaseClientBridgeAndroid::PurchaseClientBridgeAndroid(Java::Bridge& bridge, std::int32_t channel)
    : androidBillingClient(bridge.BillingInstance(channel == static_cast<std::int32_t>(Channels::Amazon))) {}

void PurchaseClientBridgeAndroid::Init(const std::string& initParameters) {
  if (inited) return;
  // Set before the call, so any further Init on this bridge is ignored, even with other parameters
  // or after a throw.
  inited = true;
  androidBillingClient.init(initParameters, this);
}

void PurchaseClientBridgeAndroid::updateProducts(const std::string& productsData) {
  engine::Log::Info("PurchaseClient get productInfos: " + productsData);
  OnUpdated.Invoke(MessageEventArgs{productsData});
}

void PurchaseClientBridgeAndroid::purchaseComplete(std::int32_t status, const std::string& productId,
                                                   const std::string& message, const std::string& data,
                                                   const std::string& signature) {
  PurchaseEventArgs args;
  args.PurchaseStatus = status;
  args.ProductId = productId;
  args.Message = message;
  args.Data = data;
  args.Signature = signature;
  OnPurchased.Invoke(args);
}

PurchaseClient& PurchaseClient::Instance() {
  if (!Slot()) Slot() = std::make_unique<PurchaseClient>(PurchaseClientBridge::createInstance());
  return *Slot();
}
// Drops the client with its bridge and subscribers. The next Instance starts afresh and needs
// handlers and Init again.
void PurchaseClient::Reset() { Slot().reset(); }

PurchaseClient::PurchaseClient(std::unique_ptr<IPurchaseClientBridge> bridge)
    : purchaseClientBridge(std::move(bridge)) {
  // The bridge must not be null. Capturing this is sound because the client owns the bridge, which
  // is declared after the events and so destroyed before them.
  purchaseClientBridge->OnInited.Add([this](const PurchaseInitEventArgs& a) { OnInited.Invoke(a); });
  purchaseClientBridge->OnPurchased.Add([this](const PurchaseEventArgs& a) { OnPurchased.Invoke(a); });
  purchaseClientBridge->OnUpdated.Add([this](const MessageEventArgs& a) { OnUpdated.Invoke(a); });
}

PurchaseClient::~PurchaseClient() = default;

}  // namespace Tarrow
