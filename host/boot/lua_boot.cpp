// Script registrations of the start-up classes: ApplicationManager, ProjectConfig and DebugInfo.
#include "host/boot/lua_boot.h"

#include "host/boot/application_manager.h"
#include "host/boot/debug_info.h"
#include "host/boot/project_config.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {
namespace {
// These free functions give the binding templates plain signatures. String arguments arrive by
// value and are passed on as views, which is enough because they live until the wrapped call
// returns.
ApplicationManager* AppInstance() { return ApplicationManager::Instance(); }
std::string InpackVersion() { return ProjectConfig::CLIENT_INPACK_VERSION(); }
std::string CodeVersion() { return ProjectConfig::CLIENT_CODE_VERSION(); }
// The characters are copied into the stored version. Assigning an empty string makes the getter
// return the package version again.
void SetCodeVersion(std::string version) { ProjectConfig::SetCLIENT_CODE_VERSION(version); }
// Reading can also write: when the cached entry is missing or belongs to another package version,
// the getter stores a new one.
std::string HotfixFolder() { return ProjectConfig::REMOTE_HOTFIX_FOLDER(); }
// An assignment from a script is saved to the preferences store, so it outlasts the current run.
void SetHotfixFolder(std::string folder) { ProjectConfig::SetREMOTE_HOTFIX_FOLDER(folder); }
bool TestMode() { return ProjectConfig::IS_TEST_MODE(); }
bool LogEnabled() { return ProjectConfig::IS_LOG_ENABLED(); }
std::string HeaderKey() { return ProjectConfig::NET_CLIENT_HEADER_KEY(); }
// Components compare as numbers, so "1.10.0" is newer than "1.9.5".
bool NewerThan(std::string a, std::string b) { return ProjectConfig::IsVersionNewerThan(a, b); }
std::string ClientHeader(std::string v) { return ProjectConfig::GenerateClientHeader(v); }
bool Abroad() { return ProjectConfig::IsAbroadVersion(); }
}  // namespace

// The quoted names are what scripts use. Renaming one still compiles here but breaks the scripts
// that refer to it.
void RegisterBootLuaClasses(lua::LuaEnv& env) {
  env.Class<ApplicationManager>("ApplicationManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&AppInstance>("Instance")
      .StaticMethod<&ApplicationManager::Exit>("Exit")
      .Method<&ApplicationManager::Restart>("Restart")
      .Method<&ApplicationManager::LocalizationRestart>("LocalizationRestart")
      .Method<&ApplicationManager::CheckRemoteHotfixRestart>("CheckRemoteHotfixRestart")
      .Method<&ApplicationManager::EnterGame>("EnterGame")
      .Property<&ApplicationManager::gameStarted, &ApplicationManager::SetGameStarted>("gameStarted")
      .StaticField<&ApplicationManager::FirstOpenTimeKey>("FirstOpenTimeKey");
  // Only static members are bound, so scripts use the class without an instance. A property given
  // one function has no setter; the code version and the hotfix folder are the two that scripts
  // can assign.
  env.Class<ProjectConfig>("ProjectConfig")
      .StaticProperty<&InpackVersion>("CLIENT_INPACK_VERSION")
      .StaticProperty<&CodeVersion, &SetCodeVersion>("CLIENT_CODE_VERSION")
      .StaticProperty<&HotfixFolder, &SetHotfixFolder>("REMOTE_HOTFIX_FOLDER")
      .StaticProperty<&TestMode>("IS_TEST_MODE")
      .StaticProperty<&LogEnabled>("IS_LOG_ENABLED")
      .StaticProperty<&HeaderKey>("NET_CLIENT_HEADER_KEY")
      .StaticMethod<&NewerThan>("IsVersionNewerThan")
      .StaticMethod<&ClientHeader>("GenerateClientHeader")
      .StaticMethod<&Abroad>("IsAbroadVersion")
      .StaticField<&ProjectConfig::BUILD_TIME>("BUILD_TIME")
      .StaticField<&ProjectConfig::COMMIT_SHA>("COMMIT_SHA")
      .StaticMethod<&ProjectConfig::IsEncryptedProject>("IsEncryptedProject");
  // Both methods need a live component, and no instance accessor is bound here, so a script must
  // get the object elsewhere.
  env.Class<DebugInfo>("DebugInfo")
      .Base<engine::Behaviour>()
      .Method<&DebugInfo::SetInfo>("SetInfo")
      .Method<&DebugInfo::SetErrorCode>("SetErrorCode");
}

}  // namespace vorlan
