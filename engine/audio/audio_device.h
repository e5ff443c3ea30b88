#pragma once
// The process's audio output on SDL2 and SDL_mixer: one open device, a pool of mixer
// channels and the decoded form of clips. Main thread only, except the mixer's own thread,
// which reaches this code through the channel-finished callback alone.
//
// Whether a play is still running is told by a per-channel generation: the callback (on SDL's
// audio thread) bumps the channel's counter when a play ends, and a play remembers the value
// it started under. A channel reused for a later play therefore never reads as the old one.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioClip;

struct AudioSettings {
  std::string driver = "dummy";  // SDL audio driver: "dummy" headless, "disk", "pulseaudio", ...
  std::string device;            // device name; for the disk driver the output file
  int frequency = 44100;
  int channels = 2;              // output channels (2: stereo)
  int chunkSize = 1024;          // sample frames per mixing buffer
};

// One play on one channel, as handed out by AudioDevice::Play.
struct AudioPlay {
  int channel = -1;
  std::uint32_t generation = 0;
  std::uint32_t session = 0;  // the device opening it was made under
};

class AudioDevice {
 public:
  static constexpr int kMaxChannels = 256;
  static constexpr int kMaxVolume = 128;

  // Opens the driver and the mixer; an open device is closed first. False with the reason.
  static bool Open(const AudioSettings& settings, std::string* error = nullptr);
  // Stops every play and closes the device. Idempotent.
  static void Close();
  static bool isOpen();
  static const AudioSettings& settings();

  // Starts clip on a free channel (loops: -1 forever, 0 once) at volume 0..kMaxVolume. The
  // clip is decoded at its first play under this opening. An empty play with the reason when
  // the device is closed, the clip cannot be decoded or no channel is free.
  static AudioPlay Play(const AudioClip& clip, int loops, int volume, std::string* error = nullptr);
  static bool IsPlaying(const AudioPlay& play);
  static void Stop(const AudioPlay& play);
  static void SetVolume(const AudioPlay& play, int volume);
  // Channels allocated in the mixer now (grown on demand up to kMaxChannels).
  static int allocatedChannels();
};

}  // namespace engine
