/*
 * Keeps a list of named sprite atlases, loads them through the content system and hands them to
 * the engine when it asks for a tag. On awake the loader hooks itself into the atlas requests and
 * into AddressableLoader, which can then start a preload or a clean-up. Run and Clear share the
 * entries' loading flags and a generation counter, by which a suspended load learns that its
 * result is no longer wanted.
 */
#include "host/content/sprite_atlas_loader.h"

#include "engine/content/content_system.h"
#include "engine/core/log.h"
#include "engine/serial/component_registry.h"

using engine::NextFrame;

namespace {

void Release(const std::shared_ptr<engine::Asset>& asset) {
  if (asset) engine::ContentSystem::ReleaseAsset(asset.get());
}

// The entries are gathered in a local list first, so one malformed item rejects the whole value
// and leaves m_spriteAtlases as it was.
bool ReadAtlasList(SpriteAtlasLoader& loader, const rapidjson::Value& value, engine::LoadContext& ctx) {
  if (!value.IsArray()) return false;
  std::vector<SpriteAtlasLoader::SpriteAtlasAsset> list;
  for (const auto& item : value.GetArray()) {
    SpriteAtlasLoader::SpriteAtlasAsset entry;
    if (!item.IsObject() || !item.HasMember("name") || !item.HasMember("path") ||
        !engine::FieldCodec<std::string>::Read(item["name"], ctx, entry.name) ||
        !engine::FieldCodec<std::string>::Read(item["path"], ctx, entry.path)) {
      return false;
    }
    list.push_back(std::move(entry));
  }
  loader.m_spriteAtlases = std::move(list);
  return true;
}

}  // namespace

// Both callbacks hold a Ref and test it, so a call that comes after this object is gone does
// nothing.
void SpriteAtlasLoader::OnSingletonAwake() {
  requestListener_ = engine::SpriteAtlasManager::AddAtlasRequested(
      [self = engine::Ref<SpriteAtlasLoader>(this)](const std::string& tag,
                                                    const engine::SpriteAtlasManager::BindCallback& bind) {
        if (self) self->OnAtlasRequested(tag, bind);
      });
  AddressableLoader::spriteAtlasLoader = this;
  AddressableLoader::SetSpriteAtlasClear([self = engine::Ref<SpriteAtlasLoader>(this)] {
    if (self) self->Clear();
  });
}

// A duplicate that was never the registered instance must not take away the hooks, so it leaves
// early.
void SpriteAtlasLoader::OnDestroy() {
  if (!IsRegisteredInstance()) return;
  engine::SpriteAtlasManager::RemoveAtlasRequested(requestListener_);
  if (AddressableLoader::spriteAtlasLoader == this) {
    AddressableLoader::spriteAtlasLoader = nullptr;
    AddressableLoader::SetSpriteAtlasClear(nullptr);
  }
  Clear();
}

// The first entry with the tag answers; a later duplicate name is never reached.
void SpriteAtlasLoader::OnAtlasRequested(const std::string& tag,
                                         const engine::SpriteAtlasManager::BindCallback& callback) const {
  for (const auto& entry : m_spriteAtlases) {
    if (entry.name != tag) continue;
    if (callback) callback(entry.atlas);
    return;
  }
}

void SpriteAtlasLoader::Preload() { PreloadAsync(); }

engine::Task<> SpriteAtlasLoader::PreloadAsync() { return Run(engine::Ref<SpriteAtlasLoader>(this)); }

// Static with a Ref, because the loader may be destroyed while this is suspended. After a wait,
// stale() must be asked before self is used.
engine::Task<> SpriteAtlasLoader::Run(engine::Ref<SpriteAtlasLoader> self) {
  if (!self) co_return;
  const std::uint64_t generation = self->clearGeneration_;
  auto stale = [&] { return !self || self->clearGeneration_ != generation; };
  for (std::size_t i = 0; i < self->m_spriteAtlases.size(); ++i) {
    if (self->m_spriteAtlases[i].atlas) continue;
    if (self->m_spriteAtlases[i].loading) {
      while (!stale() && self->m_spriteAtlases[i].loading) co_await NextFrame();
      if (stale()) co_return;
      // The other preload's result is accepted even when it failed; this pass does not try the
      // entry again.
      continue;
    }
    self->m_spriteAtlases[i].loading = true;
    auto load = engine::ContentSystem::LoadAsset(self->m_spriteAtlases[i].path, engine::AssetType::SpriteAtlas);
    while (!load.IsDone()) co_await NextFrame();
    std::shared_ptr<engine::Asset> asset =
        load.Status() == engine::OperationStatus::Succeeded ? load.Result() : nullptr;
    auto atlas = std::dynamic_pointer_cast<engine::SpriteAtlas>(asset);
    // An asset of another type makes the cast null, so it has to be given back here while the
    // pointer is still at hand.
    if (asset && !atlas) Release(asset);
    if (stale()) {
      // Cleared (or destroyed) meanwhile: nothing would ever release this load.
      Release(atlas);
      co_return;
    }
    // Looked up by index after the wait; a reference is not held across a suspension.
    SpriteAtlasAsset& entry = self->m_spriteAtlases[i];
    if (!atlas) engine::Log::Warning("[SpriteAtlasLoader]no sprite atlas at " + entry.path);
    entry.atlas = std::move(atlas);
    entry.loading = false;
  }
  self->isAllLoaded_ = true;
}

// The counter goes up first to disown running loads. Resetting loading lets a preload started
// afterwards load the entry itself instead of waiting for a disowned one.
void SpriteAtlasLoader::Clear() {
  ++clearGeneration_;
  for (auto& entry : m_spriteAtlases) {
    Release(entry.atlas);
    entry.atlas = nullptr;
    entry.loading = false;
  }
  isAllLoaded_ = false;
}

void RegisterSpriteAtlasComponents() {
  engine::ComponentRegistry::Instance().Add<SpriteAtlasLoader>(SpriteAtlasLoader::kTypeName).Custom(
      "m_spriteAtlases", &ReadAtlasList);
}
