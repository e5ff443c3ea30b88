// Clips cross as Lua-owned values holding their share of the clip; a loaded asset (from
// AddressableLoader.LoadAudioClip) becomes one through Engine.AudioClip.FromAsset.
#include "host/audio/lua_audio.h"

#include <optional>

#include "host/audio/audio_player.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"

namespace vorlan {
namespace {

// Copying this value copies the shared pointer, so every copy keeps the same clip alive
// independently of the asset it came from.
struct LuaAudioClip {
  std::shared_ptr<engine::AudioClip> clip;
};

std::optional<LuaAudioClip> ClipFromAsset(const LuaAsset& asset) {
  // The cast checks the asset's real type: an asset of another kind, or an empty one, yields no
  // value instead of a wrapper around null. A successful cast shares ownership with the asset.
  auto clip = std::dynamic_pointer_cast<engine::AudioClip>(asset.asset);
  if (!clip) return std::nullopt;
  return LuaAudioClip{std::move(clip)};
}
// This getter and the four below answer with an empty name or zero when the wrapper holds no clip,
// so reading a property never dereferences null.
std::string ClipName(const LuaAudioClip& c) { return c.clip ? c.clip->name() : std::string(); }
float ClipLength(const LuaAudioClip& c) { return c.clip ? c.clip->length() : 0.0f; }
std::int32_t ClipChannels(const LuaAudioClip& c) { return c.clip ? c.clip->channels() : 0; }
std::int32_t ClipFrequency(const LuaAudioClip& c) { return c.clip ? c.clip->frequency() : 0; }
std::int32_t ClipSamples(const LuaAudioClip& c) { return c.clip ? c.clip->samples() : 0; }

engine::AudioSource* GetSource(engine::SceneObject& o) { return o.GetComponent<engine::AudioSource>(); }
engine::AudioSource* AddSource(engine::SceneObject& o) { return o.AddComponent<engine::AudioSource>(); }
// A source without a clip gives an empty optional, so a script never receives a wrapper with
// nothing inside from here.
std::optional<LuaAudioClip> SourceClip(const engine::AudioSource& s) {
  if (!s.clip()) return std::nullopt;
  return LuaAudioClip{s.clip()};
}
void SetSourceClip(engine::AudioSource& s, std::optional<LuaAudioClip> clip) {
  // An absent value clears the source's clip, which makes this the counterpart of SourceClip:
  // whatever that getter returned can be written back.
  s.SetClip(clip ? clip->clip : nullptr);
}
bool SourceLoop(const engine::AudioSource& s) { return s.loop; }
void SetSourceLoop(engine::AudioSource& s, bool loop) { s.loop = loop; }
bool SourceMute(const engine::AudioSource& s) { return s.mute; }
// Mute and volume are written through the source's setters, while loop is assigned as a plain
// field; keep to the setters when adding code that changes either of those two.
void SetSourceMute(engine::AudioSource& s, bool mute) { s.SetMute(mute); }
float SourceVolume(const engine::AudioSource& s) { return s.volume; }
void SetSourceVolume(engine::AudioSource& s, float v) { s.SetVolume(v); }
bool SourcePlaying(const engine::AudioSource& s) { return s.isPlaying(); }

AudioPlayer* Player() { return AudioPlayer::Instance(); }
bool EffectMute(const AudioPlayer& p) { return p.effectMute(); }
void SetEffectMute(AudioPlayer& p, bool mute) { p.SetEffectMute(mute); }
bool BgmMute(const AudioPlayer& p) { return p.bgmMute(); }
void SetBgmMute(AudioPlayer& p, bool mute) { p.SetBgmMute(mute); }
// The returned id is what a script later passes to Stop. It is valid at once, even while the clip
// is still loading.
std::int32_t PlayEffect(AudioPlayer& p, const ResConfig& config, bool loop) { return p.Play(config, loop); }
void PlayBgm(AudioPlayer& p, const ResConfig& config) { p.PlayBGM(config); }

}  // namespace

void RegisterAudioLuaClasses(lua::LuaEnv& env) {
  // Clip properties have getters only, so scripts can't alter a clip. No constructor is registered
  // here either: a script gets a clip from FromAsset or from a source's clip property.
  env.Class<LuaAudioClip>("Engine.AudioClip")
      .StaticMethod<&ClipFromAsset>("FromAsset")
      .Property<&ClipName>("name")
      .Property<&ClipLength>("length")
      .Property<&ClipChannels>("channels")
      .Property<&ClipFrequency>("frequency")
      .Property<&ClipSamples>("samples");
  env.Class<engine::AudioSource>("Engine.AudioSource")
      .Base<engine::Behaviour>()
      .StaticMethod<&GetSource>("Get")
      .StaticMethod<&AddSource>("Add")
      .Property<&SourceClip, &SetSourceClip>("clip")
      .Property<&SourceLoop, &SetSourceLoop>("loop")
      .Property<&SourceMute, &SetSourceMute>("mute")
      .Property<&SourceVolume, &SetSourceVolume>("volume")
      .Property<&SourcePlaying>("isPlaying")
      .Method<&engine::AudioSource::Play>("Play")
      .Method<&engine::AudioSource::Stop>("Stop");
  // Scripts reach effects through ids alone; the player's counts, IsEffectPlaying and its music
  // source are not registered in this class.
  env.Class<AudioPlayer>("AudioPlayer")
      .Base<engine::Behaviour>()
      .StaticProperty<&Player>("Instance")
      .Method<&PlayEffect>("Play")
      .Method<&AudioPlayer::Stop>("Stop")
      .Method<&AudioPlayer::StopAll>("StopAll")
      .Method<&PlayBgm>("PlayBGM")
      .Method<&AudioPlayer::StopBGM>("StopBGM")
      .Property<&EffectMute, &SetEffectMute>("effectMute")
      .Property<&BgmMute, &SetBgmMute>("bgmMute");
}

}  // namespace vorlan
