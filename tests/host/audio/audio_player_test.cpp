// AudioPlayer over a real content set and SDL's disk driver: ids, effects stopped while their
// clip loads, mute reaching pooled, playing and loading sources, the sweep of finished effects
// and the music request that wins.
#include "host/audio/audio_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/content/content_system.h"
#include "fixtures/audio_fixture.h"
#include "fixtures/engine_fixture.h"
#include "host/content/addressable_loader.h"
#include "../../engine/content/content_fixture.h"

namespace {

using engine::AssetType;
using engine::ContentSystem;
using vorlan::AudioPlayer;
using vorlan::ResConfig;

// Each test gets a newly built content set, an audio device that writes its mix to a file, and one
// object carrying both the music source and the player. Loading and the sweep of finished effects
// advance with frames, so the tests wait by running frames and not by sleeping alone.
class AudioPlayerTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(vorlan::test::OpenDiskAudio(mixFile, &error)) << error;
    // Content system and loader are static, so whatever an earlier test left in them is dropped
    // before the new set is opened.
    ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    vorlan::test::FixtureBundle clips{"clips", false, {}, {}};
    // The lengths matter: at 0.05 seconds short.wav ends by itself soon after it starts, while
    // long.wav lasts a full second.
    clips.assets = {{"short.wav", AssetType::AudioClip, "Assets/Audio/short.wav", vorlan::test::ToneWav(0.05)},
                    {"long.wav", AssetType::AudioClip, "Assets/Audio/long.wav", vorlan::test::ToneWav(1.0)},
                    {"music.wav", AssetType::AudioClip, "Assets/Audio/music.wav", vorlan::test::ToneWav(0.5)}};
    // theme.wav lives in another bundle than music.wav, and the music test loads it ahead of time
    // while music.wav is still cold.
    vorlan::test::FixtureBundle more{"more", false, {}, {}};
    more.assets = {{"theme.wav", AssetType::AudioClip, "Assets/Audio/theme.wav", vorlan::test::ToneWav(0.5)}};
    vorlan::test::ContentFixture(dir.path() / "app", dir.path() / "cdn").Build({clips, more});
    auto init = ContentSystem::Initialize();
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
    vorlan::RegisterAudioPlayerComponents();
    auto* object = engine::SceneObject::Create("audio");
    // The player is not handed this source. The music test reads bgm afterwards to see which clip
    // the player put on it.
    bgm = object->AddComponent<engine::AudioSource>();
    bgm->loop = true;
    player = object->AddComponent<AudioPlayer>();
    ASSERT_EQ(AudioPlayer::Instance(), player);
  }
  void TearDown() override {
    // SetUp can stop early on a failed assertion, which leaves player null. Destroy is not the
    // immediate form, so a frame follows before content and audio device are closed under the
    // sources.
    if (player) engine::Object::Destroy(&player->sceneObject());
    Frame();
    ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    engine::AudioDevice::Close();
  }
  template <typename F>
  bool RunUntil(F done) {
    // Up to 5000 frames with at least 1 ms between them. The pause gives background loading and
    // the audio driver time to work, and the condition is checked once more at the end, so success
    // on the last frame still counts.
    for (int i = 0; i < 5000 && !done(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  static ResConfig Config(const char* address) {
    return ResConfig{address, std::make_shared<engine::AssetReference>(address)};
  }
  // Both counters are needed: stopping an effect takes it out of the player's count at once, while
  // the loader may still be busy with its clip.
  bool Loaded() {
    return RunUntil([&] { return player->loadingCount() == 0 && AddressableLoader::assetLoadingCount() == 0; });
  }
  // Collects the sources on the player's child objects, those in the pool as well as those
  // playing.
  std::vector<engine::AudioSource*> Sources() const {
    std::vector<engine::AudioSource*> out;
    for (std::size_t i = 0; i < player->transform().childCount(); ++i)
      out.push_back(player->transform().GetChild(i)->sceneObject().GetComponent<engine::AudioSource>());
    return out;
  }

  // dir belongs to the base class, so it already exists when this initialiser runs.
  std::filesystem::path mixFile = dir.path() / "mix.raw";
  engine::AudioSource* bgm = nullptr;
  AudioPlayer* player = nullptr;
};

// Ids are handed out at the call, before the clip is loaded, so an effect can be stopped while it
// has no sound yet.
TEST_F(AudioPlayerTest, IdsFromZeroAndEffectsStoppedWhileLoadingNeverPlay) {
  EXPECT_EQ(player->Play(Config("Assets/Audio/long.wav"), true), 0);
  EXPECT_EQ(player->Play(Config("Assets/Audio/long.wav"), true), 1);
  EXPECT_EQ(player->Play(Config("Assets/Audio/long.wav"), false), 2);
  EXPECT_EQ(player->loadingCount(), 3u);
  player->Stop(0);   // a looping one: it would never end by itself
  player->StopAll();  // the other two, still loading
  EXPECT_EQ(player->loadingCount(), 0u);
  // The sources return to the pool immediately, without waiting for the three loads that are still
  // running.
  EXPECT_EQ(player->pooledCount(), 3u);
  // Lets the late loads finish and runs one more frame, which gives a wrongly kept request its
  // chance to start playing before the checks.
  ASSERT_TRUE(RunUntil([&] { return AddressableLoader::assetLoadingCount() == 0; }));
  Frame();
  EXPECT_EQ(player->playingCount(), 0u);
  for (auto* s : Sources()) EXPECT_FALSE(s->isPlaying());

  // Pooled sources are reused; ids keep growing.
  EXPECT_EQ(player->Play(Config("Assets/Audio/long.wav"), true), 3);
  ASSERT_TRUE(Loaded());
  EXPECT_TRUE(player->IsEffectPlaying(3));
  // Still three sources, so the fourth Play took one from the pool instead of creating another.
  EXPECT_EQ(Sources().size(), 3u);
  player->Stop(3);
  EXPECT_FALSE(player->IsEffectPlaying(3));
  EXPECT_EQ(player->playingCount(), 0u);
}

TEST_F(AudioPlayerTest, MuteReachesPooledPlayingAndLoadingSourcesAndSilencesTheMix) {
  // One source goes to the pool, one plays, one is still loading when mute is set.
  player->Stop(player->Play(Config("Assets/Audio/long.wav"), true));
  const int playing = player->Play(Config("Assets/Audio/long.wav"), true);
  ASSERT_TRUE(Loaded());
  ASSERT_TRUE(player->IsEffectPlaying(playing));
  const int loading = player->Play(Config("Assets/Audio/long.wav"), true);
  // Set while one effect plays and another loads. The loading one must still start once its clip
  // arrives, only muted: mute silences an effect and does not cancel it.
  player->SetEffectMute(true);
  EXPECT_TRUE(player->effectMute());
  ASSERT_TRUE(Loaded());
  EXPECT_TRUE(player->IsEffectPlaying(loading));
  for (auto* s : Sources()) EXPECT_TRUE(s->mute);
  const int reused = player->Play(Config("Assets/Audio/short.wav"), false);  // from the pool, muted
  ASSERT_TRUE(Loaded());
  // Ids so far: 0 was stopped, 1 is playing, 2 was loading when mute was set, and this one is 3.
  EXPECT_EQ(reused, 3);
  for (auto* s : Sources()) EXPECT_TRUE(s->mute);

  // From a fresh output file on, nothing but the muted effects plays: all zero.
  engine::AudioDevice::Close();
  std::string error;
  ASSERT_TRUE(vorlan::test::OpenDiskAudio(mixFile, &error)) << error;
  Frame();  // the old opening's plays are swept
  // Looping effects are swept as well here, because the device opening they were playing on is
  // gone.
  EXPECT_EQ(player->playingCount(), 0u);
  player->Play(Config("Assets/Audio/long.wav"), true);
  player->Play(Config("Assets/Audio/short.wav"), false);
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(player->playingCount(), 2u);
  // Waits for a good amount of output, so that the all-zero check below judges real mixed audio
  // and not a nearly empty file. The device is closed before reading so that writing has ended.
  ASSERT_TRUE(RunUntil([&] { return std::filesystem::file_size(mixFile) > 200000; }));
  engine::AudioDevice::Close();
  auto mix = vorlan::test::ReadMix(mixFile);
  ASSERT_FALSE(mix.empty());
  EXPECT_TRUE(vorlan::test::AllZero(mix));
}

// Both effects use the same short clip and differ in looping alone, so when the count falls to one
// it must be the other that ended. Its source returns to the pool without a call to Stop.
TEST_F(AudioPlayerTest, FinishedEffectsAreSweptAndLoopingOnesStay) {
  const int once = player->Play(Config("Assets/Audio/short.wav"), false);
  const int looping = player->Play(Config("Assets/Audio/short.wav"), true);
  ASSERT_TRUE(Loaded());
  ASSERT_TRUE(RunUntil([&] { return player->playingCount() == 1; }));
  EXPECT_FALSE(player->IsEffectPlaying(once));
  EXPECT_TRUE(player->IsEffectPlaying(looping));
  EXPECT_EQ(player->pooledCount(), 1u);
  player->Play(Config("Assets/Audio/short.wav"), false);
  EXPECT_EQ(player->pooledCount(), 0u);  // the swept source was taken again
  EXPECT_EQ(Sources().size(), 2u);
}

// The effect was asked to loop, so without this path its source would stay taken for good.
// Loaded() works for failures too, since it waits for the counters to reach zero and not for a
// clip.
TEST_F(AudioPlayerTest, AClipThatFailsGivesItsSourceBack) {
  vorlan::testing::LogCapture log;
  const int id = player->Play(Config("Assets/Audio/missing.wav"), true);
  ASSERT_TRUE(Loaded());
  EXPECT_TRUE(log.Has("[AudioPlayer] effect " + std::to_string(id) + " has no clip"));
  EXPECT_EQ(player->pooledCount(), 1u);
  EXPECT_EQ(player->playingCount(), 0u);
}

TEST_F(AudioPlayerTest, TheLastMusicRequestedPlaysAndStopBgmCancelsOneLoading) {
  // theme's clip is loaded already, so its answer comes before the cold one requested first.
  std::shared_ptr<engine::AudioClip> theme;
  // Holding the clip in theme keeps it loaded, so the request for it below is answered quickly.
  AddressableLoader::LoadAudioClip("Assets/Audio/theme.wav", [&](auto clip) { theme = clip; });
  ASSERT_TRUE(RunUntil([&] { return theme != nullptr; }));
  player->PlayBGM(Config("Assets/Audio/music.wav"));
  player->PlayBGM(Config("Assets/Audio/theme.wav"));
  ASSERT_TRUE(Loaded());
  // The answer for music.wav arrives after theme's and has to be ignored: the latest request
  // decides, not the latest answer.
  EXPECT_EQ(bgm->clip(), theme);
  EXPECT_TRUE(bgm->isPlaying());
  player->SetBgmMute(true);
  EXPECT_TRUE(player->bgmMute());

  player->PlayBGM(Config("Assets/Audio/music.wav"));
  // Stopping drops the pending request and also clears the clip that was playing before, so the
  // source ends up empty even after music.wav has finished loading.
  player->StopBGM();
  ASSERT_TRUE(Loaded());
  EXPECT_FALSE(bgm->clip());
  EXPECT_FALSE(bgm->isPlaying());
}

}  // namespace
