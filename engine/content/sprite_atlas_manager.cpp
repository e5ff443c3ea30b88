/*
 * Keeps the request handlers in order of subscription and a table of weak atlas pointers by tag. A
 * sprite lookup runs from Resolve through Request to Find; on a miss each handler gets a callback
 * that leads back to Bind, and Request then searches the table again. Because nothing here owns an
 * atlas, whoever binds one must keep it alive elsewhere.
 */
#include "engine/content/sprite_atlas_manager.h"

#include <algorithm>

namespace engine {
namespace {

struct ManagerState {
  std::vector<std::pair<SpriteAtlasManager::ListenerId, SpriteAtlasManager::RequestHandler>> handlers;
  std::unordered_map<std::string, std::weak_ptr<SpriteAtlas>> bound;
  SpriteAtlasManager::ListenerId nextId = 1;
};

ManagerState& S() {
  static ManagerState state;
  return state;
}

}  // namespace

SpriteAtlasManager::ListenerId SpriteAtlasManager::AddAtlasRequested(RequestHandler handler) {
  const ListenerId id = S().nextId++;
  S().handlers.emplace_back(id, std::move(handler));
  return id;
}

void SpriteAtlasManager::RemoveAtlasRequested(ListenerId id) {
  auto& handlers = S().handlers;
  handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [id](const auto& h) { return h.first == id; }),
                 handlers.end());
}

std::size_t SpriteAtlasManager::atlasRequestedCount() { return S().handlers.size(); }

std::shared_ptr<SpriteAtlas> SpriteAtlasManager::Find(std::string_view tag) {
  auto& bound = S().bound;
  auto it = bound.find(std::string(tag));
  if (it == bound.end()) return nullptr;
  auto atlas = it->second.lock();
  // An expired entry is erased on lookup, so Find can change the table.
  if (!atlas) bound.erase(it);
  return atlas;
}

void SpriteAtlasManager::Bind(const std::string& tag, const std::shared_ptr<SpriteAtlas>& atlas) {
  // A null atlas leaves an earlier binding in place; a non-null one replaces it.
  if (atlas) S().bound[tag] = atlas;
}

std::shared_ptr<SpriteAtlas> SpriteAtlasManager::Request(const std::string& tag) {
  if (auto atlas = Find(tag)) return atlas;
  // Holds its own copy of the tag, so a handler may keep the callback and answer after Request has
  // returned.
  const BindCallback bind = [tag](std::shared_ptr<SpriteAtlas> atlas) { Bind(tag, atlas); };
  // A copy: a handler may subscribe or unsubscribe while it runs.
  const auto handlers = S().handlers;
  // The loop does not stop at the first answer: if two handlers bind "ui", the later atlas wins.
  for (const auto& [id, handler] : handlers) {
    if (handler) handler(tag, bind);
  }
  return Find(tag);
}

// The next id is not reset, so an id from before cannot remove a newer handler.
void SpriteAtlasManager::Reset() {
  S().handlers.clear();
  S().bound.clear();
}

std::shared_ptr<Sprite> AtlasSpriteRef::Resolve() const {
  if (empty()) return nullptr;
  auto bound = SpriteAtlasManager::Request(atlas);
  return bound ? bound->GetSprite(sprite) : nullptr;
}

}  // namespace engine
