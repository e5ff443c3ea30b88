/*
 * Keeps one handle, play_, in step with the clip and the settings: Play replaces it, Stop clears
 * it, and the setters push a fresh channel volume through it.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/serial/component_registry.h"

namespace engine {

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  if (clip == clip_) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetMute(bool value) {
  mute = value;
  AudioDevice::SetVolume(play_, ChannelVolume());
}

void AudioSource::SetVolume(float value) {
  // A NaN or infinite volume becomes full volume; std::clamp alone would let NaN through to
  // lround.
  volume = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
  AudioDevice::SetVolume(play_, ChannelVolume());
}

int AudioSource::ChannelVolume() const {
  if (mute) return 0;
  // Scales 0..1 to the mixer's 0..128, so 0.5 gives 64. The field is public, so it is clamped
  // again here.
  return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * AudioDevice::kMaxVolume));
}

void AudioSource::Play() {
  Stop();
  if (!clip_ || !AudioDevice::isOpen()) return;
  std::string error;
  play_ = AudioDevice::Play(*clip_, loop ? -1 : 0, ChannelVolume(), &error);
  if (play_.channel < 0) Log::Warning("[Audio] " + error);
}

void AudioSource::Stop() {
  AudioDevice::Stop(play_);
  // Clearing the handle makes a second Stop do nothing.
  play_ = {};
}

void AudioSource::Start() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

void RegisterAudioComponents() {
  ComponentRegistry::Instance()
      .Add<AudioSource>("AudioSource")
      .Field("loop", &AudioSource::loop)
      .Field("mute", &AudioSource::mute)
      .Field("volume", &AudioSource::volume)
      .Field("playOnAwake", &AudioSource::playOnAwake);
}

}  // namespace engine
