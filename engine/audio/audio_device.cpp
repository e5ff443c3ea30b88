#include "engine/audio/audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "engine/content/assets.h"

namespace engine {
namespace {

// Bumped by the mixer's thread when a play on the channel ends (or by the main thread, inside
// Mix_HaltChannel, when it stops one). Release/acquire: a main thread that sees the new value
// also sees the mixer's writes that led to it.
std::array<std::atomic<std::uint32_t>, AudioDevice::kMaxChannels> g_finished{};

void OnChannelFinished(int channel) {
  if (channel >= 0 && channel < AudioDevice::kMaxChannels)
    g_finished[static_cast<std::size_t>(channel)].fetch_add(1, std::memory_order_acq_rel);
}

struct ChannelUse {
  bool owned = false;
  std::uint32_t generation = 0;
};

struct DeviceState {
  bool open = false;
  std::uint32_t session = 0;
  int allocated = 0;
  AudioSettings settings;
  std::array<ChannelUse, AudioDevice::kMaxChannels> uses{};
};
DeviceState& State() {
  static DeviceState state;
  return state;
}

// A clip's decoded samples in the device's format, valid for the opening they were made under.
struct DecodedClip {
  Mix_Chunk* chunk = nullptr;
  std::uint32_t session = 0;
  ~DecodedClip() {
    if (chunk) Mix_FreeChunk(chunk);  // halts any channel still playing it
  }
};

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

Mix_Chunk* Decoded(const AudioClip& clip, std::string* error) {
  auto* decoded = static_cast<DecodedClip*>(clip.decoded().get());
  if (decoded && decoded->session == State().session) return decoded->chunk;
  clip.SetDecoded(nullptr);
  if (clip.bytes().empty()) {
    SetError(error, "clip " + clip.name() + " has no audio data");
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(clip.bytes().data(), static_cast<int>(clip.bytes().size()));
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk) {
    SetError(error, "clip " + clip.name() + " cannot be decoded: " + Mix_GetError());
    return nullptr;
  }
  auto made = std::make_shared<DecodedClip>();
  made->chunk = chunk;
  made->session = State().session;
  clip.SetDecoded(made);
  return chunk;
}

bool IsFree(int channel) {
  const ChannelUse& use = State().uses[static_cast<std::size_t>(channel)];
  return !use.owned || g_finished[static_cast<std::size_t>(channel)].load(std::memory_order_acquire) != use.generation;
}

int FreeChannel() {
  DeviceState& s = State();
  for (int c = 0; c < s.allocated; ++c)
    if (IsFree(c)) return c;
  if (s.allocated >= AudioDevice::kMaxChannels) return -1;
  const int first = s.allocated;
  s.allocated = Mix_AllocateChannels(std::min(AudioDevice::kMaxChannels, std::max(16, s.allocated * 2)));
  return s.allocated > first ? first : -1;
}

}  // namespace

bool AudioDevice::Open(const AudioSettings& settings, std::string* error) {
  Close();
  SDL_SetHint(SDL_HINT_AUDIODRIVER, settings.driver.c_str());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetError(error, "audio driver " + settings.driver + " failed: " + SDL_GetError());
    return false;
  }
  Mix_Init(MIX_INIT_OGG);
  const char* device = settings.device.empty() ? nullptr : settings.device.c_str();
  if (Mix_OpenAudioDevice(settings.frequency, AUDIO_S16SYS, settings.channels, settings.chunkSize, device, 0) != 0) {
    SetError(error, "audio device failed: " + std::string(Mix_GetError()));
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  DeviceState& s = State();
  s.open = true;
  ++s.session;
  s.settings = settings;
  s.uses = {};
  Mix_ChannelFinished(&OnChannelFinished);
  s.allocated = Mix_AllocateChannels(16);
  return true;
}

void AudioDevice::Close() {
  DeviceState& s = State();
  if (!s.open) return;
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.open = false;
  s.allocated = 0;
  s.uses = {};
}

bool AudioDevice::isOpen() { return State().open; }
const AudioSettings& AudioDevice::settings() { return State().settings; }
int AudioDevice::allocatedChannels() { return State().allocated; }

AudioPlay AudioDevice::Play(const AudioClip& clip, int loops, int volume, std::string* error) {
  DeviceState& s = State();
  if (!s.open) {
    SetError(error, "the audio device is not open");
    return {};
  }
  Mix_Chunk* chunk = Decoded(clip, error);
  if (!chunk) return {};
  const int channel = FreeChannel();
  if (channel < 0) {
    SetError(error, "no free audio channel");
    return {};
  }
  // A channel whose play ended has already run its callback (the mixer ends plays under its
  // lock); halting makes sure of it for one still sounding, so the value read next is the one
  // the new play starts under.
  Mix_HaltChannel(channel);
  const std::uint32_t generation = g_finished[static_cast<std::size_t>(channel)].load(std::memory_order_acquire);
  Mix_Volume(channel, std::clamp(volume, 0, kMaxVolume));
  if (Mix_PlayChannel(channel, chunk, loops) < 0) {
    SetError(error, "clip " + clip.name() + " cannot be played: " + Mix_GetError());
    return {};
  }
  s.uses[static_cast<std::size_t>(channel)] = {true, generation};
  return {channel, generation, s.session};
}

bool AudioDevice::IsPlaying(const AudioPlay& play) {
  const DeviceState& s = State();
  return s.open && play.channel >= 0 && play.session == s.session &&
         g_finished[static_cast<std::size_t>(play.channel)].load(std::memory_order_acquire) == play.generation;
}

void AudioDevice::Stop(const AudioPlay& play) {
  if (!IsPlaying(play)) return;
  Mix_HaltChannel(play.channel);
  State().uses[static_cast<std::size_t>(play.channel)].owned = false;
}

void AudioDevice::SetVolume(const AudioPlay& play, int volume) {
  if (IsPlaying(play)) Mix_Volume(play.channel, std::clamp(volume, 0, kMaxVolume));
}

}  // namespace engine
