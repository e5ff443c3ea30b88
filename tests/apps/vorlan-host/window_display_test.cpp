// The vorlan-host program with --windowed under a real X server (Xvfb, started by the test):
// the window's size comes from [display], a click sent through the server reaches the Play
// button's Lua handler, the window shows the pixels of the software frame, and closing the
// window ends the host with status 0. The sample's content comes from a devserver on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

#include "engine/content/assets.h"
#include "engine/core/file_util.h"
#include "fixtures/dev_config.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"
#include "fixtures/sample_cdn.h"
#include "fixtures/xvfb_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Rgba = glm::u8vec4;

// The window's pixels read back through the X server differ from the in-memory frame by at most
// this much per channel (both are SDL's software renderer; the window surface is 24-bit BGRX).
constexpr int kTolerance = 2;
constexpr int kWidth = 960, kHeight = 600;  // [display] of this test, unlike the 1280 x 720 default

// Under ASan the windowed host's leak report at exit names only SDL's system libraries: libdbus
// and the video modules SDL dlopen()s and unloads again (so their frames have no name to suppress
// by). The host's own leaks are checked by its headless runs (host_binary_test).
constexpr const char* kWindowedAsanOptions = "detect_leaks=0";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Polls `done` every 20 ms for at most `limit`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool Near(Rgba p, Rgba q, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[c]) - int(q[c])) > tolerance) return false;
  return true;
}

std::optional<engine::Texture2D> LoadPng(const fs::path& file) {
  engine::Texture2D texture;
  if (!texture.LoadImage(vorlan::test::ReadText(file))) return std::nullopt;
  return texture;
}

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.running()) << vorlan::test::ReadText(dir / "xvfb.err");
    server = vorlan::test::ServeSampleContent(dir.path());
    ASSERT_TRUE(server);
    httplib::Client client("127.0.0.1", server->port());
    auto gray = client.Post("/_control/api/gray?rcode=0&folder=hotfix", "", "text/plain");
    ASSERT_TRUE(gray && gray->status == 200);
    std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
    const std::string size = "width = 1280\nheight = 720\n";
    const auto at = config.find(size, config.find("[display]\n"));
    ASSERT_NE(at, std::string::npos);
    config.replace(at, size.size(), "width = " + std::to_string(kWidth) + "\nheight = " + std::to_string(kHeight) + "\n");
    ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
    fs::create_directories(dir / "cwd");
  }

  void StartHost(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {VORLAN_HOST_PATH, "--windowed", "--config", (dir / "vorlan.toml").string(),
                                     "--data-dir", (dir / "data").string(), "--app-data",
                                     VORLAN_BINARY_DIR "/sample-out/app", "--resources",
                                     VORLAN_SOURCE_DIR "/sample/resources", "--frames", "7200"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    host = vorlan::test::Child(argv, xvfb.display(), dir / "host.out", dir / "host.err", dir / "cwd",
                               kWindowedAsanOptions);
    ASSERT_TRUE(host.started());
  }

  vorlan::test::CommandResult X(const std::vector<std::string>& args) {
    fs::create_directories(dir / "x");
    return vorlan::test::RunCommand(args, xvfb.display(), dir / "x");
  }

  // The host's window id as xdotool names it (waits at most 30 s); empty when none showed.
  std::string FindWindow() {
    std::string id;
    WaitFor([&] {
      auto found = X({"xdotool", "search", "--name", "^vorlan$"});
      id = found.status == 0 ? found.out.substr(0, found.out.find('\n')) : "";
      return !id.empty() || !host.Running();
    }, 30s);
    return id;
  }

  std::optional<engine::Texture2D> CaptureWindow(const std::string& id) {
    auto run = X({VORLAN_X_WINDOW_TOOL, "capture", id, (dir / "x" / "window.png").string()});
    if (run.status != 0) return std::nullopt;
    return LoadPng(dir / "x" / "window.png");
  }

  std::string Log() { return vorlan::test::ReadText(dir / "host.out") + vorlan::test::ReadText(dir / "host.err"); }

  vorlan::testing::TempDir dir;
  vorlan::test::XvfbDisplay xvfb{dir.path()};
  std::unique_ptr<vorlan::test::DevServerRunner> server;
  vorlan::test::Child host;
};

TEST_F(WindowDisplayTest, WindowHasTheConfiguredSizeShowsTheSoftwareFrameAndTakesAClickOnPlay) {
  StartHost({"--run", VORLAN_SOURCE_DIR "/tests/apps/vorlan-host/window_session.lua"});
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window\n" << Log();
  auto geometry = X({"xdotool", "getwindowgeometry", id});
  EXPECT_TRUE(Has(geometry.out, "Geometry: " + std::to_string(kWidth) + "x" + std::to_string(kHeight)))
      << geometry.out;

  ASSERT_TRUE(WaitFor([&] { return Has(Log(), "[window] frame captured") || !host.Running(); }, 90s)) << Log();
  ASSERT_TRUE(host.Running()) << Log();
  auto frame = LoadPng(dir / "data" / "window.png");
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width(), kWidth);
  ASSERT_EQ(frame->height(), kHeight);

  // Time stands still in the game from the captured frame on; a frame after it is in the window.
  std::optional<engine::Texture2D> shown;
  int worst = 0, differing = 0;
  ASSERT_TRUE(WaitFor([&] {
    shown = CaptureWindow(id);
    if (!shown || shown->width() != kWidth || shown->height() != kHeight) return false;
    worst = differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Rgba p = frame->GetPixel(x, y), q = shown->GetPixel(x, y);
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p[c]) - int(q[c])));
        worst = std::max(worst, d);
        differing += d > kTolerance ? 1 : 0;
      }
    return differing == 0;
  }, 10s)) << differing << " pixels differ by more than " << kTolerance << " (at most " << worst << ")";
  RecordProperty("worst_channel_difference", worst);

  // Play: the orange button at the bottom of the window; clicked at the middle of its pixels.
  const Rgba play{255, 158, 51, 255};
  long sx = 0, sy = 0, n = 0;
  for (int y = kHeight / 2; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Near(frame->GetPixel(x, y), play, 40)) sx += x, sy += y, ++n;
  ASSERT_GT(n, 100) << "no Play button in the frame";
  auto click = X({"xdotool", "mousemove", "--window", id, std::to_string(sx / n), std::to_string(sy / n), "click", "1"});
  ASSERT_EQ(click.status, 0) << click.err;

  // The script ends once the handler counted the click; the host follows with status 0.
  const auto status = host.Wait(30s);
  ASSERT_TRUE(status) << "the host did not end after the click\n" << Log();
  EXPECT_EQ(*status, 0) << Log();
  EXPECT_TRUE(Has(Log(), "[MainWindow] Play clicked")) << Log();
  EXPECT_TRUE(Has(Log(), "[window] done")) << Log();
}

TEST_F(WindowDisplayTest, ClosingTheWindowEndsTheHostWithStatusZero) {
  StartHost({});
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window\n" << Log();
  // The game runs once the island window's Play button shows at the bottom (right of its label).
  const Rgba play{255, 158, 51, 255};
  ASSERT_TRUE(WaitFor([&] {
    auto shown = CaptureWindow(id);
    return !host.Running() || (shown && shown->width() == kWidth &&
                               Near(shown->GetPixel(kWidth / 2 + 60, kHeight - 55), play, 60));
  }, 90s)) << "the island window never showed\n" << Log();
  ASSERT_TRUE(host.Running()) << Log();

  auto close = X({VORLAN_X_WINDOW_TOOL, "close", id});
  ASSERT_EQ(close.status, 0) << close.err;
  const auto status = host.Wait(30s);
  ASSERT_TRUE(status) << "the host did not end after the close\n" << Log();
  EXPECT_EQ(*status, 0) << Log();
  EXPECT_TRUE(Has(Log(), "[MainWindow] Islands (hotfix)")) << Log();
  std::smatch ran;
  const std::string log = Log();
  ASSERT_TRUE(std::regex_search(log, ran, std::regex(R"(\[Boot\] ran (\d+) frames)"))) << log;
  EXPECT_LT(std::stoll(ran[1]), 7200) << "ended by --frames, not by the close";
}

// With no X or Wayland display, SDL would open its offscreen driver's window, which nobody sees:
// --windowed stops at start-up with a line instead of running invisibly.
TEST(WindowWithoutDisplayTest, WindowedWithNoDisplayIsRefusedAtStart) {
  vorlan::testing::TempDir dir;
  vorlan::test::Child host({VORLAN_HOST_PATH, "--windowed", "--config", VORLAN_SOURCE_DIR "/vorlan.example.toml",
                            "--data-dir", (dir / "data").string(), "--app-data", VORLAN_BINARY_DIR "/sample-out/app",
                            "--resources", VORLAN_SOURCE_DIR "/sample/resources", "--frames", "600"},
                           "", dir / "host.out", dir / "host.err", {}, kWindowedAsanOptions);
  const auto status = host.Wait(30s);
  ASSERT_TRUE(status) << "the host kept running without a display";
  EXPECT_EQ(*status, 2);
  EXPECT_TRUE(Has(vorlan::test::ReadText(dir / "host.err"), "vorlan-host: --windowed: no display to open a window on"))
      << vorlan::test::ReadText(dir / "host.err");
}

}  // namespace
