/*
 * Each effect runs through three lists that share one set of audio sources. Play takes a source
 * from the pool, or creates one, and parks it with an id in the loading list. The clip's arrival
 * moves the entry to the playing list, and Stop or the per-frame sweep hands the source back to
 * the pool. Music bypasses these lists: it has one fixed source and a request counter that tells a
 * current clip from an outdated one.
 */
#include "host/audio/audio_player.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/serial/component_registry.h"
#include "host/content/addressable_loader.h"

namespace vorlan {
namespace {

// A config without an asset reference gives an empty key, and the load is still requested with it.
std::string ClipKey(const ResConfig& config) {
  return config.assetReference ? config.assetReference->AssetGUID() : std::string();
}

}  // namespace

void AudioPlayer::OnSingletonAwake() {
  if (!m_bgmAudioSource) m_bgmAudioSource = sceneObject().GetComponent<engine::AudioSource>();
}

void AudioPlayer::OnDestroy() {
  // Cancels loads as well as sounds: the loading list is emptied and the music request number
  // moves on, so a clip arriving later matches nothing.
  StopAll();
  StopBGM();
}

engine::AudioSource* AudioPlayer::GetSource(std::int32_t& id) {
  engine::AudioSource* source = nullptr;
  // Pooled references whose source has since been destroyed come back null and are dropped here,
  // until a live one turns up or the pool is empty.
  while (!source && !m_audioSourcePool.empty()) {
    source = m_audioSourcePool.back().Get();
    m_audioSourcePool.pop_back();
  }
  if (!source) {
    auto* object = engine::SceneObject::Create("audioSource", sceneObject().scene());
    object->transform().SetParent(&transform(), false);
    source = object->AddComponent<engine::AudioSource>();
  }
  source->SetMute(m_effectMute);
  id = m_idGenerator++;
  return source;
}

void AudioPlayer::Recycle(engine::AudioSource* source) {
  if (!source) return;
  source->Stop();
  // Taking the clip off keeps an idle pooled source from holding on to the last effect's sound.
  source->SetClip(nullptr);
  m_audioSourcePool.emplace_back(source);
}

std::int32_t AudioPlayer::Play(const ResConfig& config, bool loop) {
  std::int32_t id = 0;
  engine::AudioSource* source = GetSource(id);
  // Set on every play because a pooled source still carries the loop flag of its previous effect.
  source->loop = loop;
  // The entry must be listed before the load is requested, since OnEffectLoaded treats an id it
  // can't find as stopped.
  m_loading.push_back({source, id});
  engine::Ref<AudioPlayer> self(this);
  AddressableLoader::LoadAudioClip(ClipKey(config), [self, id](std::shared_ptr<engine::AudioClip> clip) {
    if (AudioPlayer* player = self.Get()) player->OnEffectLoaded(id, std::move(clip));
  });
  return id;
}

void AudioPlayer::OnEffectLoaded(std::int32_t id, std::shared_ptr<engine::AudioClip> clip) {
  auto it = std::find_if(m_loading.begin(), m_loading.end(), [id](const EffectAudio& e) { return e.id == id; });
  if (it == m_loading.end()) return;  // stopped while loading
  engine::AudioSource* source = it->source.Get();
  m_loading.erase(it);
  if (!source) return;
  if (!clip) {
    engine::Log::Warning("[AudioPlayer] effect " + std::to_string(id) + " has no clip");
    Recycle(source);
    return;
  }
  source->SetClip(std::move(clip));
  source->SetMute(m_effectMute);
  source->Play();
  m_audioSources.push_back({source, id});
}

void AudioPlayer::Stop(std::int32_t id) {
  // An id sits in at most one of the two lists, so the first hit ends the search; an unknown id
  // changes nothing.
  for (auto* list : {&m_audioSources, &m_loading}) {
    auto it = std::find_if(list->begin(), list->end(), [id](const EffectAudio& e) { return e.id == id; });
    if (it == list->end()) continue;
    Recycle(it->source.Get());
    list->erase(it);
    return;
  }
}

void AudioPlayer::StopAll() {
  for (auto* list : {&m_audioSources, &m_loading}) {
    for (auto& e : *list) Recycle(e.source.Get());
    list->clear();
  }
}

bool AudioPlayer::IsEffectPlaying(std::int32_t id) const {
  // Only the playing list is searched, so an effect still loading reports false.
  for (const auto& e : m_audioSources)
    if (e.id == id) return e.source && e.source->isPlaying();
  return false;
}

void AudioPlayer::Update() {
  // Walking from the back means an erase shifts only entries already visited. An entry whose
  // source was destroyed is erased too; Recycle ignores the null.
  for (std::size_t i = m_audioSources.size(); i-- > 0;) {
    engine::AudioSource* source = m_audioSources[i].source.Get();
    if (source && source->isPlaying()) continue;
    Recycle(source);
    m_audioSources.erase(m_audioSources.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void AudioPlayer::SetEffectMute(bool mute) {
  if (mute == m_effectMute) return;
  m_effectMute = mute;
  for (auto& s : m_audioSourcePool)
    if (s) s->SetMute(mute);
  for (auto* list : {&m_audioSources, &m_loading})
    for (auto& e : *list)
      if (e.source) e.source->SetMute(mute);
}

bool AudioPlayer::bgmMute() const { return m_bgmAudioSource ? m_bgmAudioSource->mute : false; }

void AudioPlayer::SetBgmMute(bool mute) {
  if (m_bgmAudioSource) m_bgmAudioSource->SetMute(mute);
}

void AudioPlayer::PlayBGM(const ResConfig& resConfig) {
  const std::uint64_t request = ++m_bgmRequest;
  engine::Ref<AudioPlayer> self(this);
  AddressableLoader::LoadAudioClip(ClipKey(resConfig), [self, request](std::shared_ptr<engine::AudioClip> clip) {
    if (AudioPlayer* player = self.Get()) player->OnBgmLoaded(request, std::move(clip));
  });
}

void AudioPlayer::OnBgmLoaded(std::uint64_t request, std::shared_ptr<engine::AudioClip> clip) {
  // Two quick PlayBGM calls on a new player get requests 1 and 2; if clip 1 arrives last, 1
  // differs from 2 and it is dropped.
  if (request != m_bgmRequest) return;  // a later PlayBGM or StopBGM took over
  engine::AudioSource* bgm = m_bgmAudioSource.Get();
  if (!bgm) return;
  bgm->SetClip(nullptr);
  bgm->SetClip(std::move(clip));
  bgm->Play();
}

void AudioPlayer::StopBGM() {
  ++m_bgmRequest;
  if (engine::AudioSource* bgm = m_bgmAudioSource.Get()) bgm->SetClip(nullptr);
}

void RegisterAudioPlayerComponents() {
  engine::RegisterAudioComponents();
  engine::ComponentRegistry::Instance().Add<AudioPlayer>("AudioPlayer").Field("m_bgmAudioSource",
                                                                              &AudioPlayer::m_bgmAudioSource);
}

}  // namespace vorlan
