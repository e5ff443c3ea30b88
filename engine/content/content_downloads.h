#pragma once
// Bundle downloads of the content system: remote bundles fetched into the bundle cache (CRC-32
// computed as the bytes arrive), cached ones read back once per process, one pending download
// per bundle shared by every operation that needs it. Main thread only.
#include "engine/content/content_location.h"
#include "engine/content/operation.h"

namespace engine::content_detail {

// Completes when every bundle is local, checked in the cache or downloaded; fails when one
// cannot be had. The handle's download status follows the fetched bytes.
OperationHandle<bool> DownloadBundles(const LocationList& bundles);

// Forgets the downloads in flight (their completions are dropped by the generation).
void ResetDownloads();

}  // namespace engine::content_detail
