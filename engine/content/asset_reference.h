#pragma once
// An asset reference: the GUID of an asset in the catalog, the operation that loads it and the
// loaded asset. One load at a time per reference; ReleaseAsset gives it back. Main thread.
#include <memory>
#include <string>

#include "engine/content/content_system.h"

namespace engine {

class AssetReference {
 public:
  AssetReference() = default;
  explicit AssetReference(std::string guid) : guid_(std::move(guid)) {}

  const std::string& AssetGUID() const { return guid_; }
  bool RuntimeKeyIsValid() const { return !guid_.empty(); }
  // "[" + GUID + "]", the reference's text form in logs.
  std::string ToString() const { return "[" + guid_ + "]"; }

  // Starts the load; a reference that already holds a valid operation returns that one.
  OperationHandle<std::shared_ptr<Asset>> LoadAssetAsync(AssetType type = AssetType::Unknown) {
    if (!op_.IsValid()) op_ = ContentSystem::LoadAsset(guid_, type);
    return op_;
  }
  const OperationHandle<std::shared_ptr<Asset>>& operation() const { return op_; }
  // Holds a load operation that was not released.
  bool IsValid() const { return op_.IsValid(); }
  bool IsDone() const { return op_.IsDone(); }
  // The loaded asset, or null before the load has succeeded or after the release.
  std::shared_ptr<Asset> asset() const { return op_.IsValid() ? op_.Result() : nullptr; }
  template <typename T>
  std::shared_ptr<T> AssetAs() const {
    return std::dynamic_pointer_cast<T>(asset());
  }
  void ReleaseAsset() {
    op_.Release();
    op_ = {};
  }

 private:
  std::string guid_;
  OperationHandle<std::shared_ptr<Asset>> op_;
};

}  // namespace engine
