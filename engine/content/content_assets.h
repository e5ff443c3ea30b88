#pragma once
// The assets part of the content system: loaded assets with their reference counts, and the
// instances made from object templates. Main thread only.

namespace engine::content_detail {

// Forgets loaded assets and tracked instances (instances are left to their scenes).
void ResetAssets();

}  // namespace engine::content_detail
