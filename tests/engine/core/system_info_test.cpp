/*
 * Checks the facts read about the machine, the process's memory reading, low-memory handlers and
 * opened URLs, the recorded GUI draw list, and the count of idle job workers. The tests use no
 * engine fixture and work on static state, so those that change it put it back: overrides are
 * cleared, handlers and drawers removed, the URL list emptied. The job test holds the workers on
 * an atomic flag, which it must release before it waits for them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/gui.h"
#include "engine/core/jobs.h"
#include "engine/core/system_info.h"

namespace {

TEST(SystemInfo, ReadsTheMachineAndHasNoGraphicsDevice) {
  const engine::SystemFacts facts = engine::SystemInfo::ReadFromSystem();
  EXPECT_FALSE(facts.processorType.empty());
  EXPECT_GE(facts.processorCount, 1);
  EXPECT_GT(facts.systemMemorySize, 0);
  EXPECT_EQ(facts.graphicsDeviceName, "Headless");
  EXPECT_EQ(facts.graphicsDeviceType, "Null");
  EXPECT_EQ(facts.maxTextureSize, 8192);
  EXPECT_EQ(facts.astcBlocks, 0u);
}

TEST(SystemInfo, OverrideReplacesTheFactsUntilCleared) {
  engine::SystemFacts facts;
  facts.processorType = "Test CPU";
  // Only 4x4 is set, so 8x8 shows that a block size is unsupported by default.
  facts.SetSupported(engine::AstcBlock::k4x4, true);
  engine::SystemInfo::SetOverride(facts);
  EXPECT_EQ(engine::SystemInfo::processorType(), "Test CPU");
  EXPECT_TRUE(engine::SystemInfo::SupportsAstc(engine::AstcBlock::k4x4));
  EXPECT_FALSE(engine::SystemInfo::SupportsAstc(engine::AstcBlock::k8x8));
  engine::SystemInfo::SetOverride(std::nullopt);
  EXPECT_NE(engine::SystemInfo::processorType(), "Test CPU");
}

TEST(ProcessMemory, ResidentSetGrowsWithTouchedPages) {
  const std::int64_t before = engine::ProcessMemory::ResidentBytes();
  EXPECT_GT(before, 0);
  std::vector<char> block(64 << 20, 1);  // 64 MiB, every page written
  const std::int64_t after = engine::ProcessMemory::ResidentBytes();
  // Asks for 48 of the 64 MiB, which leaves room for other pages the process may give back between
  // the two readings.
  EXPECT_GE(after - before, 48 << 20);
  // Using the block after the second reading keeps its allocation and writes from being optimised
  // away.
  EXPECT_EQ(block[12345], 1);
}

TEST(Application, LowMemoryHandlersRunInOrderAndCanBeRemoved) {
  std::vector<int> calls;
  const auto a = engine::Application::AddLowMemoryHandler([&] { calls.push_back(1); });
  const auto b = engine::Application::AddLowMemoryHandler([&] { calls.push_back(2); });
  engine::Application::RaiseLowMemory();
  engine::Application::RemoveLowMemoryHandler(a);
  engine::Application::RaiseLowMemory();
  engine::Application::RemoveLowMemoryHandler(b);
  engine::Application::RaiseLowMemory();
  // The first raise gives 1 and 2, the second only 2 because `a` is removed, and the third
  // nothing.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
}

TEST(Application, OpenUrlIsRecorded) {
  engine::Application::ClearOpenedURLs();
  engine::Application::OpenURL("https://example.invalid/a");
  ASSERT_EQ(engine::Application::openedURLs().size(), 1u);
  EXPECT_EQ(engine::Application::openedURLs()[0], "https://example.invalid/a");
  engine::Application::ClearOpenedURLs();
}

TEST(Gui, RenderRecordsTheDrawersCommandsWithTheirColour) {
  const auto id = engine::Gui::AddDrawer([] {
    engine::Gui::SetColor({0, 0, 0, 1});
    engine::Gui::Box({10, 20, 100, 50});
    engine::Gui::SetColor({1, 1, 1, 1});
    // The content is 120 high in a view of 50, so the requested offset of 500 is cut to 120 - 50 =
    // 70.
    const glm::vec2 s = engine::Gui::BeginScrollView({10, 20, 100, 50}, {0, 500}, {0, 0, 100, 120});
    EXPECT_EQ(s, glm::vec2(0, 70));  // kept within the content
    engine::Gui::Label({0, 0, 100, 35}, "hello", 30);
    engine::Gui::EndScrollView();
  });
  engine::Gui::Render();
  engine::Gui::RemoveDrawer(id);
  const auto& list = engine::Gui::drawList();
  // Box, scroll view begin, label and scroll view end. SetColor makes no entry of its own; its
  // colour is stored with the commands that follow.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].kind, engine::GuiCommand::Kind::Box);
  EXPECT_EQ(list[0].color, glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(list[2].kind, engine::GuiCommand::Kind::Label);
  EXPECT_EQ(list[2].text, "hello");
  EXPECT_EQ(list[2].fontSize, 30);
  EXPECT_EQ(list[2].color, glm::vec4(1));
  // Each Render starts a new list, and with the drawer removed nothing fills it.
  engine::Gui::Render();
  EXPECT_TRUE(engine::Gui::drawList().empty());
}

TEST(Gui, DrawersAddedOrRemovedDuringAPassTakeEffectAfterIt) {
  std::vector<std::string> ran;
  // Declared before the drawers and captured by reference, because the first drawer needs an id
  // that is assigned only after it is added. Zero in `late` means not added yet, so later passes
  // do not add it again.
  std::size_t second = 0, late = 0;
  const std::size_t first = engine::Gui::AddDrawer([&] {
    ran.push_back("first");
    engine::Gui::RemoveDrawer(second);  // removed before its turn: skipped in this pass
    if (!late) late = engine::Gui::AddDrawer([&] { ran.push_back("late"); });
  });
  second = engine::Gui::AddDrawer([&] { ran.push_back("second"); });
  engine::Gui::Render();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  // `second` is out and `late` is in, although `late` has not run yet.
  EXPECT_EQ(engine::Gui::drawerCount(), 2u);
  ran.clear();
  engine::Gui::Render();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "late"}));
  engine::Gui::RemoveDrawer(first);
  engine::Gui::RemoveDrawer(late);
  EXPECT_EQ(engine::Gui::drawerCount(), 0u);
}

TEST(Jobs, IdleWorkersDropWhileWorkRuns) {
  const unsigned workers = engine::Jobs::WorkerCount();
  // Lets earlier jobs finish, so that the workers are free to take the ones below.
  engine::Jobs::WaitAll();
  std::atomic<bool> release{false};
  std::atomic<unsigned> running{0};
  for (unsigned i = 0; i < workers; ++i)
    engine::Jobs::Run([&] {
      running.fetch_add(1);
      while (!release.load()) std::this_thread::yield();
    });
  // Gives the jobs about ten seconds to start, so a pool that never runs them fails the test
  // instead of hanging it.
  for (int i = 0; i < 10000 && running.load() < workers; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(running.load(), workers);
  EXPECT_LE(engine::Jobs::IdleWorkerCount(), 1u);  // the pool may have one thread beyond the workers
  // Must come before WaitAll: the jobs spin until they see the flag, so waiting first would never
  // end.
  release = true;
  engine::Jobs::WaitAll();
}

}  // namespace
