#pragma once
// The Lua API documents of the host, written from what LuaRegistrationList() registers.
#include <filesystem>
#include <string>

#include "host/lua/bridge/lua_api_history.h"
#include "host/lua/bridge/lua_catalog.h"

namespace vorlan {

// The command that regenerates the committed documents from the repository root.
inline constexpr const char* kLuaApiDocsCommand = "./build/apps/vorlan-host/vorlan-host --lua-api-docs docs";

// Runs every registration of the list into a fresh environment and records it.
lua::ApiCatalog CatalogOfRegistrationList();
// Reads a history file; a missing file is an empty history. False with *error for a bad file.
bool ReadLuaApiHistory(const std::filesystem::path& file, lua::ApiHistory* history, std::string* error);
// Writes DIR/lua-api.md, DIR/lua/vorlan.d.lua and DIR/lua/api-history.txt (members new to the
// history are recorded with this host's version); refuses, naming them, when members of the
// history left the list without a deprecation entry. False with *error set.
bool WriteLuaApiDocs(const std::filesystem::path& dir, std::string* error);

}  // namespace vorlan
