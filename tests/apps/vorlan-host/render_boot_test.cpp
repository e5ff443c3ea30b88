// The sample's boot as it is drawn: the pre-init view's bar and status line where its template
// places them, then the game's island window with its title and Play button over the world. No server
// runs: the boot falls back to the built-in content.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "apps/vorlan-host/host_app.h"
#include "engine/content/assets.h"
#include "engine/content/content_system.h"
#include "engine/render/frame_output.h"
#include "engine/ui/text.h"
#include "fixtures/engine_fixture.h"
#include "host/boot/application_manager.h"
#include "host/preinit/pre_init_view.h"

namespace {

using Rgba = glm::u8vec4;

bool Bright(Rgba p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// Pixels of the box (x0, y0)..(x1, y1) (rows from the top) for which `test` holds.
int Count(const engine::Texture2D& t, int x0, int y0, int x1, int y1, const std::function<bool(Rgba)>& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(t.GetPixel(x, y)) ? 1 : 0;
  return n;
}

bool Near(Rgba p, Rgba q, int tolerance = 3) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[c]) - int(q[c])) > tolerance) return false;
  return true;
}

class RenderBootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorlan::HostOptions options;
    options.stopAtDeadEnd = false;
    ApplicationManager::ResetForTests();
    engine::ContentSystem::Shutdown();
    options.configFile = VORLAN_SOURCE_DIR "/vorlan.example.toml";  // 1280 x 720
    options.dataDir = dir.path() / "data";
    options.appDataDir = VORLAN_BINARY_DIR "/sample-out/app";
    options.resourcesDir = VORLAN_SOURCE_DIR "/sample/resources";
    options.printBoot = false;
    // A driving script that never ends keeps the game from leaving on its own.
    std::ofstream(dir.path() / "wait.lua") << "while true do coroutine.yield() end\n";
    options.runScript = dir.path() / "wait.lua";
    host = std::make_unique<vorlan::HostApp>(options);
    std::string error;
    ASSERT_TRUE(host->Start(&error)) << error;
  }
  void TearDown() override {
    ApplicationManager::Exit();
    for (int i = 0; i < 600 && host->Step(); ++i) {
    }
    host->Finish();
    host.reset();
  }

  // Steps frames until `done` holds (at most 60 s of wall time).
  bool StepUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (!host->Step()) return done();
    }
    return false;
  }

  vorlan::testing::TempDir dir;
  std::unique_ptr<vorlan::HostApp> host;
};

TEST_F(RenderBootTest, PreInitBarAndStatusThenTheIslandWindow) {
  const PreInitView* view = nullptr;
  ASSERT_TRUE(StepUntil([&] {
    ApplicationManager* app = ApplicationManager::Instance();
    view = app ? dynamic_cast<const PreInitView*>(app->currentPreInitView()) : nullptr;
    return view && view->_sliderText.Get() && !view->_sliderText.Get()->text.empty();
  })) << "the status line never showed";
  for (int i = 0; i < 3; ++i) host->Step();  // a fixed frame after the line appeared
  auto frame = engine::ScreenCapture::CaptureScreenshotAsTexture();
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width(), 1280);
  ASSERT_EQ(frame->height(), 720);

  // The view's canvas is fitted to a height of 960: 0.75 pixels per unit on this screen. The bar
  // (1000 x 24, 150 up from the bottom centre) spans x 265..1015, rows 598..616; the status line
  // (1200 x 44, 104 up) rows 626..658.
  const Rgba background = frame->GetPixel(640, 400);
  const Rgba track = frame->GetPixel(640, 607);
  EXPECT_FALSE(Near(track, background)) << "no bar where the template puts it";
  for (int x : {270, 640, 1010}) EXPECT_TRUE(Near(frame->GetPixel(x, 607), track)) << x;
  for (auto [x, y] : {std::pair{640, 594}, std::pair{640, 620}, std::pair{260, 607}, std::pair{1020, 607}})
    EXPECT_TRUE(Near(frame->GetPixel(x, y), background)) << x << "," << y;  // just outside it
  EXPECT_GT(Count(*frame, 190, 626, 1090, 658, Bright), 100) << "no status text";
  EXPECT_EQ(Count(*frame, 0, 560, 1280, 622, Bright), 0) << "text outside the status line";
  EXPECT_EQ(Count(*frame, 0, 662, 1280, 720, Bright), 0) << "text outside the status line";

  // The game's window, fitted the same way: the Play button at the bottom, the title at the top,
  // and between them the world on the main camera's sea-blue background (no board: no server).
  const Rgba sea{31, 117, 168, 255}, play{255, 158, 51, 255};
  ASSERT_TRUE(StepUntil([&] {
    frame = engine::ScreenCapture::CaptureScreenshotAsTexture();
    return frame && Near(frame->GetPixel(700, 655), play, 60);  // tinted atlas sprite
  })) << "the island window never showed";
  EXPECT_TRUE(Near(frame->GetPixel(640, 380), sea, 4));
  EXPECT_GT(Count(*frame, 440, 30, 840, 110, Bright), 200) << "no title";
}

}  // namespace
