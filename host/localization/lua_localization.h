#pragma once
// Script registrations of localisation: LocalizationModel, GameTextModel and the Language and
// TextMaterialType enumerations (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterLocalizationLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
