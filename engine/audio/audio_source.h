#pragma once
// A component that plays one clip at a time through the audio device: looping, muting and a
// volume, and isPlaying read from the channel's generation (see audio_device.h). Without an
// open device a play does nothing and isPlaying stays false. Main thread only.
#include <memory>

#include "engine/audio/audio_device.h"
#include "engine/content/assets.h"
#include "engine/core/scene_object.h"

namespace engine {

class AudioSource : public Behaviour {
 public:
  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  // A new clip stops the one playing.
  void SetClip(std::shared_ptr<AudioClip> clip);
  // Mute and volume reach the play in progress too; a new loop setting the next play.
  void SetMute(bool value);
  void SetVolume(float value);

  // Starts the clip from its beginning (a play in progress is stopped first).
  void Play();
  void Stop();
  bool isPlaying() const { return AudioDevice::IsPlaying(play_); }
  std::string_view TypeName() const override { return "AudioSource"; }

  // Serialised settings (read freely; write mute and volume through their setters).
  bool loop = false;
  bool mute = false;
  float volume = 1.0f;
  bool playOnAwake = false;

 protected:
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  int ChannelVolume() const;
  std::shared_ptr<AudioClip> clip_;
  AudioPlay play_;
};

// Registers AudioSource with the component registry (scene and template descriptions).
void RegisterAudioComponents();

}  // namespace engine
