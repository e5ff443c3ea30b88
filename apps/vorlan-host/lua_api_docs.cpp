#include "apps/vorlan-host/lua_api_docs.h"

#include "apps/vorlan-host/host_app.h"
#include "engine/core/file_util.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_api_docs.h"

namespace vorlan {

lua::ApiCatalog CatalogOfRegistrationList() {
  lua::ApiCatalog catalog;
  lua::LuaEnv env;
  lua::SetCatalog(env.state(), &catalog);
  for (const auto& registration : LuaRegistrationList()) registration(env);
  lua::SetCatalog(env.state(), nullptr);
  return catalog;
}

bool WriteLuaApiDocs(const std::filesystem::path& dir, std::string* error) {
  const lua::ApiCatalog catalog = CatalogOfRegistrationList();
  std::error_code ec;
  std::filesystem::create_directories(dir / "lua", ec);
  if (ec) {
    if (error) *error = "cannot create " + (dir / "lua").string() + ": " + ec.message();
    return false;
  }
  return engine::WriteFileAtomic(dir / "lua-api.md", lua::ApiMarkdown(catalog, kLuaApiDocsCommand), error) &&
         engine::WriteFileAtomic(dir / "lua" / "vorlan.d.lua", lua::ApiLuaStubs(catalog, kLuaApiDocsCommand), error);
}

}  // namespace vorlan
