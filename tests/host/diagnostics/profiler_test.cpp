/*
 * Checks the in-game profiler and the overlays that show its numbers: frame rate, memory, worker
 * threads, time stamps, low memory warnings and texture facts. A typical test builds components on
 * scene objects, steps the player with Frame, then reads the static InGameProfiler queries or the
 * text and colour left on a label. Those queries go through one static instance, so the profiler
 * must be in place before frames are stepped. System fact overrides, test mode and the stamp list
 * are static too, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/gui.h"
#include "engine/core/jobs.h"
#include "engine/core/system_info.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "host/boot/project_config.h"
#include "host/diagnostics/crash_log.h"
#include "host/diagnostics/in_game_profiler.h"
#include "host/diagnostics/low_memory_watch.h"
#include "host/diagnostics/performance_info.h"
#include "host/diagnostics/time_stamp.h"
#include "host/diagnostics/time_stamp_window.h"
#include "tests/fixtures/engine_fixture.h"

namespace {

using vorlan::testing::EngineTest;
namespace overlay = vorlan::overlay;

class ProfilerTest : public EngineTest {
 protected:
  InGameProfiler* MakeProfiler() {
    auto* p = engine::SceneObject::Create("Profiler")->AddComponent<InGameProfiler>();
    Frame();  // Start runs; the first frame's delta is the clock's first step
    return p;
  }
  static std::string TextOf(engine::Text* t) { return t->text; }
};

TEST_F(ProfilerTest, FirstWindowClosesAfter61FramesOfASixtiethWithFloatSteps) {
  // Built without MakeProfiler, whose extra frame would run before the count starts.
  auto* p = engine::SceneObject::Create("Profiler")->AddComponent<InGameProfiler>();
  EXPECT_EQ(InGameProfiler::instance(), p);
  int frames = 0;
  // m_fps stays 0 until the first window closes, so it marks the end; the cap of 100 ends the loop
  // if no window closes.
  while (p->m_fps == 0.0f && frames < 100) {
    Frame(1.0 / 60.0);
    ++frames;
  }
  // Sixty float steps of 1/60 stay just below one second, so the window takes a 61st frame.
  EXPECT_EQ(p->m_fpsFrameCount, 0);
  EXPECT_EQ(InGameProfiler::roundFps(), 60);
  EXPECT_GE(frames, 61);
  EXPECT_LE(frames, 62);  // the first frame of the player may carry no delta
}

// Neither the 5 paused frames of 2 s nor the 30 s frame after them may reach the game time or the
// frame count. Only the second frame after the pause counts again, which is why the last check
// expects count + 1.
TEST_F(ProfilerTest, PausedFramesAndTheFirstAfterAPauseAddNothing) {
  auto* p = MakeProfiler();
  Frames(10);
  const double gameTime = p->m_gameTime;
  const int count = p->m_fpsFrameCount;
  player->SetPaused(true);
  Frames(5, 2.0);
  player->SetPaused(false);
  Frame(30.0);  // the frame back from the background carries the whole pause
  EXPECT_DOUBLE_EQ(p->m_gameTime, gameTime);
  EXPECT_EQ(p->m_fpsFrameCount, count);
  Frame();
  EXPECT_EQ(p->m_fpsFrameCount, count + 1);
}

// The static queries must answer with zero when no profiler exists, so callers need not check for
// an instance first.
TEST_F(ProfilerTest, NoInstanceGivesZeros) {
  EXPECT_EQ(InGameProfiler::instance(), nullptr);
  EXPECT_EQ(InGameProfiler::gameTime(), 0);
  EXPECT_EQ(InGameProfiler::timeSinceStartup(), 0.0f);
  EXPECT_EQ(InGameProfiler::fps(), 0.0f);
}

TEST_F(ProfilerTest, RoundFpsHalvesToEvenAndPicksTheColour) {
  auto* p = MakeProfiler();
  auto* holder = engine::SceneObject::Create("Overlay");
  auto* text = holder->AddComponent<engine::Text>();
  auto* info = holder->AddComponent<PerformanceInfo>();
  info->m_fpsText = text;
  struct Case {
    float fps;
    int shown;
    glm::vec4 color;
  };
  // The ties show the rounding: 54.5 goes down to 54 and 53.5 goes up to 54, both to the even
  // neighbour. The colours change between 54 and 55 (yellow to green) and between 29 and 29.5 (red
  // to yellow, shown as 30).
  const Case cases[] = {{54.5f, 54, overlay::kYellow}, {53.5f, 54, overlay::kYellow}, {55.0f, 55, overlay::kGreen},
                        {29.5f, 30, overlay::kYellow}, {29.0f, 29, overlay::kRed},     {60.0f, 60, overlay::kGreen}};
  for (const Case& c : cases) {
    p->m_fps = c.fps;
    p->m_fpsCheckInterval = 1e9f;  // no window closes while the cases run
    Frame();
    EXPECT_EQ(InGameProfiler::roundFps(), c.shown) << c.fps;
    EXPECT_EQ(TextOf(text), std::to_string(c.shown)) << c.fps;
    EXPECT_EQ(text->color, c.color) << c.fps;
  }
  // The battery level is a fraction shown as a percentage. A level of -1 is scaled like the others
  // to -100 instead of being clamped, and 0.125, which is 12.5 percent, gives 12.
  engine::SystemFacts facts = engine::SystemInfo::ReadFromSystem();
  facts.batteryLevel = -1.0f;
  engine::SystemInfo::SetOverride(facts);
  EXPECT_EQ(InGameProfiler::batteryLevel(), -100);
  facts.batteryLevel = 0.125f;
  engine::SystemInfo::SetOverride(facts);
  EXPECT_EQ(InGameProfiler::batteryLevel(), 12);
  engine::SystemInfo::SetOverride(std::nullopt);
}

TEST(OverlayMemory, TextAndColourAtTheThresholds) {
  struct Case {
    std::int64_t bytes;
    glm::vec4 color;
    const char* text;
  };
  // The pairs sit one byte apart on each threshold: 500 * 1048576 = 524288000 and 650 * 1048576 =
  // 681574400. One byte less prints 499 or 649, so the first number is cut down, not rounded, and
  // the text changes together with the colour. The last argument, 1572864 bytes, is 1.5 MiB and
  // prints as 1.50.
  const Case cases[] = {{524287999, overlay::kGreen, "499 /12.3 /1.50mb"},
                        {524288000, overlay::kYellow, "500 /12.3 /1.50mb"},
                        {681574399, overlay::kYellow, "649 /12.3 /1.50mb"},
                        {681574400, overlay::kRed, "650 /12.3 /1.50mb"}};
  for (const Case& c : cases) {
    std::array<char, 64> buffer{};
    EXPECT_EQ(overlay::FormatMemory(buffer, c.bytes, 12.34f, 1572864), c.text);
    EXPECT_EQ(overlay::MemoryColor(c.bytes), c.color) << c.bytes;
  }
}

TEST_F(ProfilerTest, MemoryAndThreadTextsRefreshOnTheirPeriod) {
  MakeProfiler();
  auto* root = engine::SceneObject::Create("Overlay");
  auto* holder = engine::SceneObject::Create("MemThread");
  // Both texts hang below holder, so switching this one object off in FPS-only mode hides them
  // together.
  holder->transform().SetParent(&root->transform());
  auto* mem = holder->AddComponent<engine::Text>();
  auto* threadsHolder = engine::SceneObject::Create("Threads");
  threadsHolder->transform().SetParent(&holder->transform());
  auto* threads = threadsHolder->AddComponent<engine::Text>();
  auto* info = root->AddComponent<PerformanceInfo>();
  info->m_memText = mem;
  info->m_threadText = threads;
  info->m_memThreadInfo = holder;
  EXPECT_FALSE(info->fpsOnly());  // m_startWithFPSOnly
  info->SetFpsOnly(true);
  EXPECT_FALSE(holder->activeSelf());
  info->SetFpsOnly(false);
  EXPECT_TRUE(holder->activeSelf());
  Frames(30);  // half a memory period
  EXPECT_TRUE(TextOf(mem).empty());
  // With the 30 frames before, this makes 61, one more than two exact halves, because the summed
  // float steps can fall just short of the period.
  Frames(31);
  const std::string shown = TextOf(mem);
  EXPECT_NE(shown.find(" /"), std::string::npos);
  EXPECT_TRUE(shown.ends_with("mb")) << shown;
  // stoll stops at the first character that is not a digit, so only the leading number before " /"
  // is read.
  const std::int64_t rssMiB = std::stoll(shown);
  EXPECT_GT(rssMiB, 0);
  const std::string workers = std::to_string(engine::Jobs::WorkerCount());
  // The third number is left open here, as a worker may still be busy at this moment; the busy
  // case below pins it.
  EXPECT_TRUE(TextOf(threads).starts_with(workers + " / " + workers + " / ")) << TextOf(threads);
  EXPECT_EQ(threads->color, overlay::kWhite);

  // Every worker busy: nothing available, shown in red.
  engine::Jobs::WaitAll();
  // The jobs capture these locals by reference, so they must all have finished before the test
  // returns; the WaitAll after the release sees to that.
  std::atomic<bool> release{false};
  std::atomic<unsigned> running{0};
  const unsigned n = engine::Jobs::WorkerCount() + 1;  // the queue pool may hold one more thread
  for (unsigned i = 0; i < n; ++i)
    engine::Jobs::Run([&] {
      running.fetch_add(1);
      while (!release.load()) std::this_thread::yield();
    });
  // Jobs start on their own threads, so the idle count is polled until it reaches 0. The limit of
  // 10000 sleeps of 1 ms, at least 10 s, lets the test go on to fail instead of hanging.
  for (int i = 0; i < 10000 && engine::Jobs::IdleWorkerCount() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Frame();
  EXPECT_EQ(TextOf(threads), workers + " / " + workers + " / 0");
  EXPECT_EQ(threads->color, overlay::kRed);
  // Must come before WaitAll: the jobs spin until release is set, so waiting first would never
  // return.
  release = true;
  engine::Jobs::WaitAll();

  info->SetFpsOnly(true);
  EXPECT_FALSE(holder->activeSelf());
}

TEST_F(ProfilerTest, FpsShowsTheRemoteCodeMarkInTestBuilds) {
  auto* p = MakeProfiler();
  p->m_fpsCheckInterval = 1e9f;
  engine::PlayerPrefs::SetInt("use_remote_code", 1);
  // The preference stays at 1 in both passes, so only the test mode decides whether the mark
  // appears. A new label and FPS component are made after the mode is set, so each component
  // starts under the mode it is checked with.
  for (bool testMode : {false, true}) {
    ProjectConfig::SetTestMode(testMode);
    auto* label = engine::SceneObject::Create("Fps");
    auto* text = label->AddComponent<engine::Text>();
    label->AddComponent<FPS>();
    p->m_fps = 29.0f;
    Frame();
    EXPECT_EQ(TextOf(text), testMode ? "正在使用远端下载的Lua代码 FPS:29" : "FPS:29");
    EXPECT_EQ(text->color, overlay::kRed);
  }
  ProjectConfig::SetTestMode(false);
}

TEST_F(ProfilerTest, StampOverlayDrawsTheEndedStamps) {
  // The stamp list outlasts single tests, and a leftover ended stamp would add a row and shift the
  // expected rectangles.
  TimeStamp::ClearForTests();
  MakeProfiler();
  engine::Screen::SetResolution(1280, 720);
  auto a = TimeStamp::Create("LoadData");
  a->End();
  auto b = TimeStamp::Create("InitLua");
  b->End();
  TimeStamp::Create("Open");  // never ended: not listed
  auto* window = engine::SceneObject::Create("Stamps")->AddComponent<TimeStampWindow>();
  Frame();
  // A grey that differs from the black box and the white labels, so the last colour check can tell
  // a restored colour from one left behind by the drawing.
  engine::Gui::SetColor({0.5f, 0.5f, 0.5f, 1.0f});
  window->OnGUI();
  const auto& list = engine::Gui::drawList();
  // One call adds six commands: the box, the start of the scroll view, three labels and its end.
  // They are indexed from the back because earlier commands may precede them, and the ASSERT keeps
  // list.size() - 6 from wrapping below zero.
  ASSERT_GE(list.size(), 6u);
  const auto& box = list[list.size() - 6];
  EXPECT_EQ(box.kind, engine::GuiCommand::Kind::Box);
  // On a 1280 x 720 screen the box keeps a margin of 20: x is 1280 - 530 - 20 = 730 and the height
  // is 720 - 2 * 20 = 680.
  EXPECT_EQ(box.rect, (engine::GuiRect{730, 20, 530, 680}));
  EXPECT_EQ(box.color, glm::vec4(0, 0, 0, 1));
  const auto& view = list[list.size() - 5];
  EXPECT_EQ(view.kind, engine::GuiCommand::Kind::BeginScrollView);
  // The height is three rows of 35: the SinceStart line and the two ended stamps. Rows start 35
  // apart (0, 35, 70) even though the stamp labels are 50 high.
  EXPECT_EQ(view.content, (engine::GuiRect{0, 0, 530, 105}));
  const auto& first = list[list.size() - 4];
  EXPECT_TRUE(first.text.starts_with("SinceStart ")) << first.text;
  EXPECT_EQ(first.rect, (engine::GuiRect{0, 0, 530, 35}));
  EXPECT_EQ(first.fontSize, 30);
  EXPECT_EQ(first.color, glm::vec4(1));
  EXPECT_TRUE(list[list.size() - 3].text.starts_with("LoadData "));
  EXPECT_EQ(list[list.size() - 3].rect, (engine::GuiRect{0, 35, 530, 50}));
  EXPECT_TRUE(list[list.size() - 2].text.starts_with("InitLua "));
  EXPECT_EQ(list[list.size() - 2].rect, (engine::GuiRect{0, 70, 530, 50}));
  EXPECT_EQ(list.back().kind, engine::GuiCommand::Kind::EndScrollView);
  EXPECT_EQ(engine::Gui::color(), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));  // restored

  engine::Gui::Render();  // the enabled window is a drawer of the pass
  EXPECT_EQ(engine::Gui::drawList().size(), 6u);
  TimeStamp::ClearForTests();
}

// The limit itself counts as low: 99 MiB is quiet and 100 MiB warns. Staying above at 120 adds
// nothing, falling to 50 arms the watch again, and 101 gives the second warning. The profiler must
// exist, since it is the listener that logs.
TEST_F(ProfilerTest, EachLowMemoryCrossingGivesOneWarningAndOneCrashLogLine) {
  MakeProfiler();
  vorlan::LowMemoryWatch watch(100 << 20);
  EXPECT_FALSE(watch.Check(99 << 20));
  EXPECT_TRUE(watch.Check(100 << 20));
  EXPECT_FALSE(watch.Check(120 << 20));  // still above: no new warning
  EXPECT_FALSE(watch.Check(50 << 20));
  EXPECT_TRUE(watch.Check(101 << 20));
  EXPECT_EQ(log.Count("Low memory warning received."), 2);
  std::ifstream in(vorlan::CrashLog::File());
  std::stringstream all;
  all << in.rdbuf();
  // The whole file is compared, so an extra line or a missing newline fails as well.
  EXPECT_EQ(all.str(), "Low memory warning received.\nLow memory warning received.\n");
}

TEST_F(ProfilerTest, DestroyedProfilerHearsNoMoreWarnings) {
  auto* p = MakeProfiler();
  engine::Object::Destroy(&p->sceneObject());
  // Destroy, unlike DestroyImmediate, is given a frame to take effect before the instance is
  // expected to be gone.
  Frame();
  EXPECT_EQ(InGameProfiler::instance(), nullptr);
  // A handler still registered for the destroyed profiler would log here and raise the count above
  // 0.
  engine::Application::RaiseLowMemory();
  EXPECT_EQ(log.Count("Low memory warning received."), 0);
}

TEST(ProfilerFacts, AstcMaskAndHeadlessDevice) {
  engine::SystemFacts facts = engine::SystemInfo::ReadFromSystem();
  EXPECT_EQ(InGameProfiler::astcSupport(), 0);
  facts.SetSupported(engine::AstcBlock::k4x4, true);
  facts.SetSupported(engine::AstcBlock::k8x8, true);
  engine::SystemInfo::SetOverride(facts);
  // 36 is 4 + 32, so two separate bits are set for the two supported block sizes.
  EXPECT_EQ(InGameProfiler::astcSupport(), 36);
  // The override is lifted first so that the checks below read the device itself.
  engine::SystemInfo::SetOverride(std::nullopt);
  EXPECT_EQ(InGameProfiler::gpu(), "Headless");
  EXPECT_EQ(InGameProfiler::gpuType(), "Null");
  EXPECT_EQ(InGameProfiler::maxTextureSize(), 8192);
  EXPECT_GE(InGameProfiler::processorCount(), 1);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_GT(InGameProfiler::monoMemory(), 0);  // the sanitizers' allocators report no glibc heap
#endif
}

TEST_F(ProfilerTest, RendererInfoStrings) {
  auto* root = engine::SceneObject::Create("Root");
  // With no renderer below root there is no result, which is different from a string with null
  // parts.
  EXPECT_FALSE(InGameProfiler::GetRendererInfo(*root, false));
  auto* child = engine::SceneObject::Create("Hero");
  child->transform().SetParent(&root->transform());
  auto* renderer = child->AddComponent<engine::SpriteRenderer>();
  EXPECT_EQ(InGameProfiler::GetRendererInfo(*root, false), "go:Hero-mat:null");
  auto material = std::make_shared<engine::Material>();
  material->SetName("HeroMat");
  material->shader = "Sprites/Unknown";
  renderer->sharedMaterial = material;
  // The string grows with what is set: a material adds its name and shader, while the texture part
  // reads null until there is one.
  EXPECT_EQ(InGameProfiler::GetRendererInfo(*root, false), "go:Hero-mat:HeroMat-shader:Sprites/Unknown False-tex:null");
  auto texture = engine::Texture2D::Create(64, 32);
  texture->SetName("hero");
  material->SetMainTexture(texture);
  renderer->sprite = engine::Sprite::Create(texture, {0, 0, 64, 32}, {0.5f, 0.5f});
  EXPECT_EQ(InGameProfiler::GetRendererInfo(*root, false),
            "go:Hero-mat:HeroMat-shader:Sprites/Unknown False-tex:hero 64x32 RGBA32");
  // An empty material name prints as null, like a missing material, but the shader and texture
  // parts stay.
  material->SetName("");
  EXPECT_EQ(InGameProfiler::GetSpriteRendererInfo(*root, false),
            "go:Hero-mat:null-shader:Sprites/Unknown False-tex:hero 64x32 RGBA32");
  // Renderers on inactive objects are skipped unless the second argument is true.
  child->SetActive(false);
  EXPECT_FALSE(InGameProfiler::GetSpriteRendererInfo(*root, false));
  EXPECT_TRUE(InGameProfiler::GetSpriteRendererInfo(*root, true));

  auto* icon = engine::SceneObject::Create("Icon");
  icon->transform().SetParent(&root->transform());
  auto* image = icon->AddComponent<engine::Image>();
  // An image without a sprite is left out altogether, while a sprite without a texture is listed
  // with tex:null.
  EXPECT_FALSE(InGameProfiler::GetUIAtlasInfo(*root, false));
  image->SetSprite(engine::Sprite::Create(nullptr, {0, 0, 1, 1}, {0.5f, 0.5f}));
  EXPECT_EQ(InGameProfiler::GetUIAtlasInfo(*root, false), "go:Icon-tex:null");
  image->SetSprite(renderer->sprite);
  EXPECT_EQ(InGameProfiler::GetUIAtlasInfo(*root, false), "go:Icon-tex:hero 64x32 RGBA32");
}

}  // namespace
