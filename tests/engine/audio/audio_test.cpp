// Clips and sources on SDL's disk driver: plays end by themselves, isPlaying follows the
// channel's generation across reuse, mute silences the mix file, loops last until stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_source.h"
#include "fixtures/audio_fixture.h"
#include "fixtures/engine_fixture.h"

namespace {

using engine::AudioClip;
using engine::AudioDevice;
using engine::AudioSource;

template <typename F>
bool WaitFor(F done, int ms = 5000) {
  for (int i = 0; i < ms && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

std::shared_ptr<AudioClip> Clip(double seconds, const char* name = "tone") {
  auto clip = AudioClip::FromWav(vorlan::test::ToneWav(seconds));
  clip->SetName(name);
  return clip;
}

class AudioTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(vorlan::test::OpenDiskAudio(mixFile, &error)) << error;
  }
  void TearDown() override { AudioDevice::Close(); }
  AudioSource* Source(const char* name = "source") {
    return engine::SceneObject::Create(name)->AddComponent<AudioSource>();
  }
  std::filesystem::path mixFile = dir.path() / "mix.raw";
};

TEST_F(AudioTest, PlayEndsByItselfAndSoundsInTheMix) {
  // Long enough that the play is still on when it is first asked (the disk driver mixes about
  // 300 seconds of sound a second).
  auto* source = Source();
  source->SetClip(Clip(20.0));
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_TRUE(WaitFor([&] { return !source->isPlaying(); }));
  AudioDevice::Close();
  auto mix = vorlan::test::ReadMix(mixFile);
  ASSERT_FALSE(mix.empty());
  EXPECT_FALSE(vorlan::test::AllZero(mix));
}

TEST_F(AudioTest, MutedPlaysLeaveTheMixSilent) {
  // A looping clip, so the play is certainly still on while the mix grows (the disk driver mixes
  // a short clip to its end within a millisecond or two).
  auto* muted = Source("muted");
  muted->SetMute(true);
  muted->loop = true;
  muted->SetClip(Clip(0.2));
  muted->Play();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::file_size(mixFile) > 100000; }));
  EXPECT_TRUE(muted->isPlaying());
  muted->Stop();
  AudioDevice::Close();
  auto mix = vorlan::test::ReadMix(mixFile);
  ASSERT_FALSE(mix.empty());
  EXPECT_TRUE(vorlan::test::AllZero(mix));

  // Muting a play in progress silences what the mixer writes from then on.
  std::string error;
  ASSERT_TRUE(vorlan::test::OpenDiskAudio(mixFile, &error)) << error;
  auto* during = Source("during");
  during->loop = true;
  during->SetClip(Clip(1.0));
  during->Play();
  // The device has been writing silence since it opened; the play sounds from here on.
  const auto playedAt = std::filesystem::file_size(mixFile) / 2;
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::file_size(mixFile) / 2 > playedAt + 100000; }));
  during->SetMute(true);
  const auto mutedAt = std::filesystem::file_size(mixFile) / 2 + 2 * 512 * 2;
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::file_size(mixFile) / 2 > mutedAt + 100000; }));
  EXPECT_TRUE(during->isPlaying());
  AudioDevice::Close();
  mix = vorlan::test::ReadMix(mixFile);
  EXPECT_FALSE(vorlan::test::AllZero({mix.begin() + static_cast<long>(playedAt), mix.begin() + static_cast<long>(mutedAt)}));
  // The tail written well after the mute (the mixer may have had a few buffers on their way
  // when a loaded machine delayed the call) is silent.
  ASSERT_GT(mix.size(), mutedAt + 100000);
  EXPECT_TRUE(vorlan::test::AllZero({mix.end() - 50000, mix.end()}));
}

TEST_F(AudioTest, AReusedChannelNeverReadsAsTheOldPlay) {
  auto* first = Source("first");
  first->SetClip(Clip(0.05));
  first->Play();
  ASSERT_TRUE(WaitFor([&] { return !first->isPlaying(); }));
  // Every later play may take the first one's channel; none brings the first one back.
  std::vector<AudioSource*> later;
  for (int i = 0; i < 20; ++i) {
    auto* s = Source("later");
    s->loop = true;
    s->SetClip(Clip(0.05));
    s->Play();
    ASSERT_TRUE(s->isPlaying());
    later.push_back(s);
  }
  EXPECT_FALSE(first->isPlaying());
  EXPECT_GE(AudioDevice::allocatedChannels(), 20);  // grown beyond the first 16
  for (auto* s : later) s->Stop();
  for (auto* s : later) EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, LoopsLastUntilStoppedOrDestroyed) {
  auto* looping = Source("loop");
  looping->loop = true;
  looping->SetClip(Clip(0.01));
  looping->Play();
  auto* once = Source("once");
  once->SetClip(Clip(0.05));
  once->Play();
  ASSERT_TRUE(WaitFor([&] { return !once->isPlaying(); }));  // five loops' time and more
  EXPECT_TRUE(looping->isPlaying());
  looping->Stop();
  EXPECT_FALSE(looping->isPlaying());

  looping->Play();
  ASSERT_TRUE(looping->isPlaying());
  auto play = looping;  // destroyed at the end of the frame
  engine::Object::Destroy(&play->sceneObject());
  Frame();
  once->SetClip(Clip(0.01));
  once->Play();
  EXPECT_TRUE(WaitFor([&] { return !once->isPlaying(); }));
}

TEST_F(AudioTest, UndecodableClipsAndAClosedDeviceNeverPlay) {
  vorlan::testing::LogCapture log;
  std::string wav = vorlan::test::ToneWav(0.1);
  wav[20] = 0x55;  // format tag no decoder knows
  auto odd = AudioClip::FromWav(wav);
  ASSERT_TRUE(odd);
  odd->SetName("odd");
  auto* source = Source();
  source->SetClip(odd);
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(log.Has("[Audio] clip odd cannot be decoded"));

  source->SetClip(Clip(1.0));
  source->loop = true;
  source->Play();
  ASSERT_TRUE(source->isPlaying());
  AudioDevice::Close();
  EXPECT_FALSE(source->isPlaying());
  std::string error;
  ASSERT_TRUE(vorlan::test::OpenDiskAudio(mixFile, &error)) << error;
  EXPECT_FALSE(source->isPlaying());  // a play of an earlier opening stays ended
  source->Play();                     // decoded again for the new opening
  EXPECT_TRUE(source->isPlaying());
}

}  // namespace
