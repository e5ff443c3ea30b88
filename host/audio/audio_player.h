#pragma once
// The game's sounds: one music source and any number of effects. Effects get ids from 0 so a
// script can stop them; clips load through the addressable loader, finished effects are swept
// each frame and their sources reused from a pool. Main thread only.
//
// Effects still loading are tracked too: Stop and StopAll cancel them (their source goes back
// to the pool and the clip is never played), effectMute reaches them, and a loaded effect
// starts with the mute in force when it arrives. Of several PlayBGM calls the last one
// requested plays, whatever order their clips arrive in; StopBGM cancels one still loading.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_source.h"
#include "host/common/singleton.h"
#include "host/content/data_config.h"

namespace vorlan {

class AudioPlayer : public SingletonInSceneDontDestroy<AudioPlayer> {
 public:
  static constexpr const char* kTypeName = "AudioPlayer";

  // Plays config's clip as an effect once loaded; returns its id at once.
  std::int32_t Play(const ResConfig& config, bool loop);
  void Stop(std::int32_t id);
  void StopAll();
  void PlayBGM(const ResConfig& resConfig);
  void StopBGM();

  bool effectMute() const { return m_effectMute; }
  void SetEffectMute(bool mute);
  // The music source's mute; false (and ignored) without one.
  bool bgmMute() const;
  void SetBgmMute(bool mute);

  std::size_t playingCount() const { return m_audioSources.size(); }
  std::size_t loadingCount() const { return m_loading.size(); }
  std::size_t pooledCount() const { return m_audioSourcePool.size(); }
  bool IsEffectPlaying(std::int32_t id) const;
  engine::AudioSource* bgmSource() const { return m_bgmAudioSource.Get(); }

  // The music channel, from the template (else an AudioSource on the player's own object).
  engine::Ref<engine::AudioSource> m_bgmAudioSource;

 protected:
  void OnSingletonAwake() override;
  void OnDestroy() override;

 private:
  struct EffectAudio {
    engine::Ref<engine::AudioSource> source;
    std::int32_t id = 0;
  };
  void Update() override;
  engine::AudioSource* GetSource(std::int32_t& id);
  void Recycle(engine::AudioSource* source);
  void OnEffectLoaded(std::int32_t id, std::shared_ptr<engine::AudioClip> clip);
  void OnBgmLoaded(std::uint64_t request, std::shared_ptr<engine::AudioClip> clip);

  std::int32_t m_idGenerator = 0;
  bool m_effectMute = false;
  std::vector<engine::Ref<engine::AudioSource>> m_audioSourcePool;  // a stack
  std::vector<EffectAudio> m_audioSources;
  std::vector<EffectAudio> m_loading;
  std::uint64_t m_bgmRequest = 0;  // the newest PlayBGM or StopBGM
};

void RegisterAudioPlayerComponents();

}  // namespace vorlan
