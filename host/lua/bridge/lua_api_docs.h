#pragma once
// The documents written from an API catalog: a Markdown reference of every class and member as
// a script spells it, and annotation stubs for the Lua language server (---@class, ---@field,
// ---@param, ---@return) so that editors complete and check game code.
#include <string>

#include "host/lua/bridge/lua_api_history.h"
#include "host/lua/bridge/lua_catalog.h"

namespace vorlan::lua {

// `regenerate` is the command line the documents name for regenerating them.
// With a history, each member shows the version that added it and deprecated members are listed.
std::string ApiMarkdown(const ApiCatalog& catalog, const std::string& regenerate, const ApiHistory* history = nullptr);
std::string ApiLuaStubs(const ApiCatalog& catalog, const std::string& regenerate);

}  // namespace vorlan::lua
