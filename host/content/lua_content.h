#pragma once
// Script registrations of the content classes: AddressableLoader, DownloadManager, CDNLoader,
// PathHelper, Crypt and CurrencyCrypt (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterContentLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
