/*
 * Hands the engine's frame delta to the core, when there is one, and registers the behaviour under
 * its type name.
 */
#include "host/net/net_lib_manager.h"

#include "engine/core/player.h"
#include "engine/serial/component_registry.h"

namespace NetLib {

void NetLibManager::Update() {
  if (core_) core_->Update(static_cast<float>(engine::Time::deltaTime()));
}

void RegisterNetComponents() { engine::ComponentRegistry::Instance().Add<NetLibManager>(NetLibManager::kTypeName); }

}  // namespace NetLib
