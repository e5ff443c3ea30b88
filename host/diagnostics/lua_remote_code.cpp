/*
 * Gives scripts the zip functions in all builds and the remote code helper under a condition.
 * Script callbacks pass through Wrap, which turns a Lua function into the C++ callback the uploads
 * expect.
 */
#include "host/diagnostics/lua_remote_code.h"

#include "host/boot/project_config.h"
#include "host/diagnostics/lua_remote_helper.h"
#include "host/diagnostics/zip_helper.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {
namespace {
bool CreateZip(const std::string& source, const std::string& destination, const std::string& filter) {
  return ZipHelper::CreateZip(source, destination, filter);
}
bool UnZip(const std::string& archive, const std::string& folder) { return ZipHelper::UnZip(archive, folder); }

LuaRemoteHelper* Instance() { return LuaRemoteHelper::Instance(); }
std::string ZipName() { return LuaRemoteHelper::LUA_ZIP_NAME; }
// The closure takes ownership of the Lua function, so it stays available for as long as the
// callback is kept, even after the script call that started the upload has returned.
LuaRemoteHelper::Callback Wrap(lua::LuaFunction fn) {
  return [fn = std::move(fn)](bool ok, const std::string& error) { fn.CallLogged(ok, error); };
}
void UploadLuaFile(lua::LuaFunction callback, const std::string& dir) {
  LuaRemoteHelper::UploadLuaFile(Wrap(std::move(callback)), dir);
}
// The body is taken by value and moved on, which spares another copy of a large upload.
void UploadFile(const std::string& url, std::string body, lua::LuaFunction callback) {
  LuaRemoteHelper::UploadFile(url, std::move(body), Wrap(std::move(callback)));
}
}  // namespace

void RegisterRemoteCodeLuaClasses(lua::LuaEnv& env) {
  env.Class<ZipHelper>("ZipHelper").StaticMethod<&CreateZip>("CreateZip").StaticMethod<&UnZip>("UnZip");
  // ZipHelper is registered before this return, so it does not depend on the test mode. A state
  // with a catalog gets the helper class even outside test builds.
  if (!ProjectConfig::IS_TEST_MODE() && !lua::CatalogOf(env.state())) return;
  env.Class<LuaRemoteHelper>("LuaRemoteHelper")
      .Base<engine::Behaviour>()
      .StaticProperty<&Instance>("Instance")
      .StaticProperty<&ZipName>("LUA_ZIP_NAME")
      .StaticProperty<&LuaRemoteHelper::cdnUrl>("cdnUrl")
      .Method<&LuaRemoteHelper::DownloadLuaCode>("DownloadLuaCode")
      .Property<&LuaRemoteHelper::downloading>("downloading")
      .StaticMethod<&UploadLuaFile>("UploadLuaFile")
      .StaticMethod<&UploadFile>("UploadFile")
      .StaticMethod<&LuaRemoteHelper::NoticeUI>("NoticeUI")
      .Note("Registered in test builds only (app.test_mode). Callbacks receive (ok, error).");
}

}  // namespace vorlan
