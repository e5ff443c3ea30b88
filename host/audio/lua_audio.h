#pragma once
// Script registrations of the audio kinds (Engine.AudioSource, Engine.AudioClip) and of
// AudioPlayer (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterAudioLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
