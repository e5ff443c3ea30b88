/*
 * Checks log filtering and delivery, work posted to the main thread, and how the preferences file
 * is saved and recovered. A logged line reaches threaded listeners on the thread that logs it,
 * while plain listeners and posted work wait for a frame on the main thread. The preference tests
 * change values, save them, and open the same file again to see what was really written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/core/file_util.h"
#include "engine/core/main_thread_queue.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;
using vorlan::testing::LogCapture;

namespace {

class LogPrefsTest : public EngineTest {
 protected:
  // The filter is static and outlives a test, so it is reset here even if a test ends early.
  ~LogPrefsTest() override { Log::SetErrorsOnly(false); }
};

TEST_F(LogPrefsTest, ErrorsOnlyFilterKeepsErrorsAssertionsExceptions) {
  Log::SetErrorsOnly(true);
  Log::Info("info line");
  Log::Warning("warning line");
  Log::Error("error line");
  Log::Assert("assert line");
  Log::Exception("exception line", "at frame 1");
  Log::SetErrorsOnly(false);
  // Turning the filter off does not bring back lines that were dropped while it was on.
  EXPECT_FALSE(log.Has("info line"));
  EXPECT_FALSE(log.Has("warning line"));
  EXPECT_TRUE(log.Has("error line"));
  EXPECT_TRUE(log.Has("assert line"));
  auto lines = log.lines();
  // Three of the five lines pass and keep their order, so index 2 is the exception.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].stack, "at frame 1");
  EXPECT_EQ(lines[2].type, LogType::Exception);
}

TEST_F(LogPrefsTest, ThreadedListenersRunOnTheLoggingThreadMainListenersOnMain) {
  // A default-constructed id stands for no thread, so it shows that a listener has not run yet.
  std::thread::id threadedOn;
  std::thread::id mainOn;
  auto a = Log::AddThreadedListener([&](std::string_view m, std::string_view, LogType) {
    if (m == "from worker") threadedOn = std::this_thread::get_id();
  });
  auto b = Log::AddListener([&](std::string_view m, std::string_view, LogType) {
    if (m == "from worker") mainOn = std::this_thread::get_id();
  });
  std::thread::id workerId;
  std::thread worker([&] {
    workerId = std::this_thread::get_id();
    Log::Warning("from worker");
  });
  // The join orders the worker's writes to workerId and threadedOn before the reads below, so
  // plain variables are enough.
  worker.join();
  EXPECT_EQ(threadedOn, workerId);
  EXPECT_EQ(mainOn, std::thread::id());
  Frame();  // the frame delivers queued lines on the main thread
  EXPECT_EQ(mainOn, std::this_thread::get_id());
  // The listeners hold references to locals of this test, so they must go before it returns.
  Log::RemoveListener(a);
  Log::RemoveListener(b);
}

TEST_F(LogPrefsTest, MainThreadQueueRunsWorkPostedFromThreads) {
  // A plain int will do: the other thread only posts, and the increments run on the main thread
  // during Frame.
  int ran = 0;
  std::thread t([&] {
    for (int i = 0; i < 10; ++i) MainThreadQueue::Post([&] { ++ran; });
  });
  t.join();
  EXPECT_EQ(ran, 0);
  Frame();
  EXPECT_EQ(ran, 10);
}

TEST_F(LogPrefsTest, PrefsSurviveReopenAsAfterARestart) {
  const auto file = dir / "p" / "prefs.json";
  PlayerPrefs::Open(file);
  PlayerPrefs::SetInt("FirstOpenTime", 1700000000);
  PlayerPrefs::SetFloat("volume", 0.5f);
  PlayerPrefs::SetString("name", "islands \xE5\xB2\x9B");
  EXPECT_TRUE(PlayerPrefs::Save());
  // Set after the save, so it exists in memory only and must be gone once the file is opened
  // again.
  PlayerPrefs::SetInt("unsaved", 1);
  PlayerPrefs::Open(file);  // a new process reading the same file
  EXPECT_EQ(PlayerPrefs::GetInt("FirstOpenTime"), 1700000000);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "islands \xE5\xB2\x9B");
  EXPECT_FALSE(PlayerPrefs::HasKey("unsaved"));
  EXPECT_EQ(PlayerPrefs::GetInt("name", 7), 7);  // another type reads as absent
}

TEST_F(LogPrefsTest, DamagedFileIsMovedAsideWithOneWarning) {
  const auto file = dir / "prefs.json";
  // One complete entry followed by broken text: the file is rejected as a whole, so even "a" is
  // not kept.
  ASSERT_TRUE(WriteFileAtomic(file, "{\"a\": {\"t\":\"i\",\"v\":1}, broken"));
  PlayerPrefs::Open(file);
  EXPECT_EQ(log.Count("damaged preferences file"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_TRUE(std::filesystem::exists(dir / "prefs.json.damaged"));
  // After the damaged file is set aside, the store starts empty and can save under the usual name
  // again.
  PlayerPrefs::SetInt("b", 2);
  EXPECT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
}

TEST_F(LogPrefsTest, OpenRemovesTemporaryFilesOfUnfinishedSaves) {
  const auto file = dir / "prefs.json";
  ASSERT_TRUE(WriteFileAtomic(file, "{\"a\": {\"t\":\"i\",\"v\":1}}"));
  const std::string self = std::to_string(::getpid());
  // A name qualifies only as the prefs file name, ".tmp", a pid, "_" and a number, with nothing
  // missing or added. Even then the file goes only if its pid is this process or one that no
  // longer runs.
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {"prefs.json.tmp" + self + "_3", true},       // this process's pid, so not from a save that runs now
      {"prefs.json.tmp2147483646_0", true},         // a process that is gone
      {"prefs.json.tmp" + std::to_string(::getppid()) + "_0", false},  // one that may be saving now
      {"prefs.json.tmp_1", false},
      {"prefs.json.tmp12_", false},
      {"prefs.json.tmp12_3x", false},
      {"prefs.json.tmpx", false},
      {"prefs.json.damaged", false},
      {"other.json.tmp2147483646_0", false},
  };
  // All get the same cut-off content, so the name alone decides which ones are removed.
  for (const auto& c : cases) ASSERT_TRUE(WriteFileAtomic(dir / c.name, "{\"cut"));
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  // Two files are removed, but they share one log line.
  EXPECT_EQ(log.Count("temporary file(s) of an unfinished save"), 1);
}

TEST_F(LogPrefsTest, PauseAndQuitSave) {
  const auto file = dir / "q.json";
  PlayerPrefs::Open(file);
  PlayerPrefs::SetInt("k", 3);
  player->SetPaused(true);
  EXPECT_FALSE(PlayerPrefs::Dirty());
  PlayerPrefs::SetInt("k", 4);
  // Quit has to write the 4 itself; without that save, reopening would give the 3 stored by the
  // pause.
  player->Quit();
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 4);
}

}  // namespace
