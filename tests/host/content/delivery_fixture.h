#pragma once
// The host's delivery state as the delivery tests start from it: the development configuration
// (a test build), no content system and a fresh addressable loader.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/content_system.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/content/addressable_loader.h"

namespace vorlan::test {

inline void StartDeliveryFromScratch() {
  std::string error;
  auto config = vorlan::Config::LoadFile(VORLAN_SOURCE_DIR "/vorlan.example.toml", &error);
  ASSERT_TRUE(config) << error;
  vorlan::Config::SetCurrent(*config);
  ProjectConfig::SetTestMode(true);
  engine::ContentSystem::Shutdown();
  AddressableLoader::ResetForTests();
}

}  // namespace vorlan::test
