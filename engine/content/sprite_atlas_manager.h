#pragma once
// Late binding of sprite atlases: sprites packed into an atlas are not bound to it at build
// time. A sprite reference names its atlas by tag; while no atlas of that tag is bound, using
// the reference raises the atlas-request event, whose subscribers answer through the bind
// callback they are given. A bound atlas is held weakly: once its last owner (the content
// system's load, a loader's field) lets it go, the tag reads as unbound again and the next use
// of a reference asks anew. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/assets.h"

namespace engine {

class SpriteAtlasManager {
 public:
  // Binds the atlas it is given to the requested tag; null binds nothing.
  using BindCallback = std::function<void(std::shared_ptr<SpriteAtlas>)>;
  using RequestHandler = std::function<void(const std::string& tag, const BindCallback& bind)>;
  using ListenerId = std::uint64_t;

  // The atlas-request event. Handlers run in the order they were added.
  static ListenerId AddAtlasRequested(RequestHandler handler);
  static void RemoveAtlasRequested(ListenerId id);
  static std::size_t atlasRequestedCount();

  // The atlas bound to the tag while its owners keep it alive, else null.
  static std::shared_ptr<SpriteAtlas> Find(std::string_view tag);
  static void Bind(const std::string& tag, const std::shared_ptr<SpriteAtlas>& atlas);
  // The bound atlas, or what the request handlers bind when there is none (possibly null).
  static std::shared_ptr<SpriteAtlas> Request(const std::string& tag);

  // Forgets bindings and handlers (tests, shutdown).
  static void Reset();
};

// A sprite of a late-bound atlas: {"atlas": "ui", "sprite": "button"} in descriptions.
struct AtlasSpriteRef {
  std::string atlas;
  std::string sprite;
  bool empty() const { return atlas.empty(); }
  // The sprite from the bound atlas, requesting the atlas while none is bound; null while the
  // atlas is absent or has no sprite of that name.
  std::shared_ptr<Sprite> Resolve() const;
};

}  // namespace engine
