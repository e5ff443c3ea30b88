#pragma once
// The scenes part of the content system: the scenes it loaded, each holding its description's
// load. Main thread only.

namespace engine::content_detail {

// Forgets the loaded scenes (the scenes stay with the player).
void ResetScenes();

}  // namespace engine::content_detail
