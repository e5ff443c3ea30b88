#pragma once
// The Lua API documents of the host, written from what LuaRegistrationList() registers.
#include <filesystem>
#include <string>

#include "host/lua/bridge/lua_catalog.h"

namespace vorlan {

// The command that regenerates the committed documents from the repository root.
inline constexpr const char* kLuaApiDocsCommand = "./build/apps/vorlan-host/vorlan-host --lua-api-docs docs";

// Runs every registration of the list into a fresh environment and records it.
lua::ApiCatalog CatalogOfRegistrationList();
// Writes DIR/lua-api.md and DIR/lua/vorlan.d.lua; false with *error set.
bool WriteLuaApiDocs(const std::filesystem::path& dir, std::string* error);

}  // namespace vorlan
