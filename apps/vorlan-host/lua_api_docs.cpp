/*
 * Produces the Lua API documents by running the real registrations in a throwaway environment that
 * records them in a catalog. The catalog is then merged with the stored history, and the files are
 * written only if no member has vanished unannounced.
 */
#include "apps/vorlan-host/lua_api_docs.h"

#include "apps/vorlan-host/host_app.h"
#include "engine/core/file_util.h"
#include "host/boot/build_info.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_api_docs.h"

namespace vorlan {

lua::ApiCatalog CatalogOfRegistrationList() {
  // Declared before env so that it outlives it: locals are destroyed in reverse order, and the
  // environment's state points at this catalog until the pointer is cleared.
  lua::ApiCatalog catalog;
  lua::LuaEnv env;
  lua::SetCatalog(env.state(), &catalog);
  for (const auto& registration : LuaRegistrationList()) registration(env);
  lua::SetCatalog(env.state(), nullptr);
  return catalog;
}

bool ReadLuaApiHistory(const std::filesystem::path& file, lua::ApiHistory* history, std::string* error) {
  const std::optional<std::string> text = engine::ReadFile(file);
  if (!text) {
    *history = lua::ApiHistory();
    return true;  // no history yet: every member starts now
  }
  if (lua::ApiHistory::Parse(*text, history, error)) return true;
  if (error) *error = file.string() + ": " + *error;
  return false;
}

bool WriteLuaApiDocs(const std::filesystem::path& dir, std::string* error) {
  const lua::ApiCatalog catalog = CatalogOfRegistrationList();
  std::error_code ec;
  std::filesystem::create_directories(dir / "lua", ec);
  if (ec) {
    if (error) *error = "cannot create " + (dir / "lua").string() + ": " + ec.message();
    return false;
  }
  lua::ApiHistory history;
  if (!ReadLuaApiHistory(dir / "lua" / "api-history.txt", &history, error)) return false;
  // AddMissing covers members that are in the catalog but not in the history; Vanished looks the
  // other way. Both come before the first write, so a refusal leaves the documents untouched.
  history.AddMissing(catalog, build::kVersion);
  const std::vector<std::string> vanished = history.Vanished(catalog);
  if (!vanished.empty()) {
    if (error) {
      *error = "members left the registration list without a deprecation entry in " +
               (dir / "lua" / "api-history.txt").string() + ":";
      for (const std::string& name : vanished) *error += " " + name;
    }
    return false;
  }
  // The chain stops at the first failed write, so later files keep their old content.
  return engine::WriteFileAtomic(dir / "lua" / "api-history.txt", history.Format(), error) &&
         engine::WriteFileAtomic(dir / "lua-api.md", lua::ApiMarkdown(catalog, kLuaApiDocsCommand, &history), error) &&
         engine::WriteFileAtomic(dir / "lua" / "vorlan.d.lua", lua::ApiLuaStubs(catalog, kLuaApiDocsCommand), error);
}

}  // namespace vorlan
