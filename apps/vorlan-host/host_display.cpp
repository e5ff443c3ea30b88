/*
 * Shows the game's frames in an SDL window, feeds that window's events to the player and input,
 * and draws frames into memory for screenshots and script captures. The two outputs are separate:
 * window_ exists only when windowed, while frame_ is made on demand and shared by screenshot and
 * captures, with shotTaken_ telling whether it still holds the frame to be written. Open comes
 * first, PumpEvents and AfterFrame enclose each player step, and Finish runs while the scenes are
 * still loaded.
 */
#include "apps/vorlan-host/host_display.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "engine/content/assets.h"
#include "engine/core/player.h"
#include "engine/input/sdl_input.h"
#include "engine/render/frame_output.h"
#include "engine/render/screen.h"
#include "host/boot/application_manager.h"
#include "host/common/config.h"

namespace vorlan {
namespace {
// The capture source is a plain function with a void pointer; the cast holds because Open
// registers it together with this.
std::shared_ptr<engine::Texture2D> CaptureFor(void* display) { return static_cast<HostDisplay*>(display)->Capture(); }

// Without an X or Wayland display SDL falls back to its offscreen driver, whose windows nobody
// sees: --windowed refuses that unless SDL_VIDEODRIVER asked for it.
bool OnAScreen(std::string* error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // SDL_VIDEODRIVER=offscreen accepts the offscreen driver, but asking for one driver and ending
  // up on the other is still refused.
  if (asked && name == asked) return true;
  if (error) *error = "--windowed: no display to open a window on (no X or Wayland display could be reached)";
  return false;
}
}  // namespace

DisplaySettings ReadDisplaySettings(const Config& config) {
  DisplaySettings s;
  // Each value falls back on its own: without display.width, a screen.width of 1920 gives 1920,
  // and with neither it is 1280.
  s.width = static_cast<int>(config.GetInt("display.width", config.GetInt("screen.width", 1280)));
  s.height = static_cast<int>(config.GetInt("display.height", config.GetInt("screen.height", 720)));
  // The older key is a density, not a scale: screen.dpi 144 gives 144 / 96 = 1.5.
  s.dpiScale = config.Has("display.dpi_scale") ? config.GetDouble("display.dpi_scale", 1.0)
                                                : config.GetDouble("screen.dpi", 96.0) / 96.0;
  return s;
}

HostDisplay::HostDisplay(Options options) : options_(std::move(options)) {}

// The capture source goes first so that no capture reaches a half-destroyed display. The input
// goes before the window its resize callback uses.
HostDisplay::~HostDisplay() {
  engine::ScreenCapture::ClearSource(this);
  input_.reset();
  frame_.reset();
  window_.reset();
}

bool HostDisplay::Open(const DisplaySettings& settings, engine::Player& player, std::string* error) {
  player_ = &player;
  engine::Screen::SetResolution(settings.width, settings.height);
  if (settings.dpiScale > 0) engine::Screen::SetDpi(static_cast<float>(96.0 * settings.dpiScale));
  if (options_.windowed) {
    window_ = engine::FrameOutput::CreateWindow("vorlan", engine::Screen::width(), engine::Screen::height(), error);
    if (!window_) return false;
    // Can only be asked once the window exists, because creating it is what makes SDL choose a
    // video driver.
    if (!OnAScreen(error)) {
      window_.reset();
      return false;
    }
    input_ = std::make_unique<engine::SdlInput>(window_->width(), window_->height());
    input_->onFocus = [this](bool focused) { player_->SetFocus(focused); };
    input_->onResize = [this](int w, int h) {
      std::string problem;
      if (!window_->Resize(w, h, &problem)) std::fprintf(stderr, "vorlan-host: %s\n", problem.c_str());
      // Takes the size the window reports, not the one requested, so the game's screen matches the
      // window even when the resize failed.
      engine::Screen::SetResolution(window_->width(), window_->height());
    };
  }
  // Registered without a window too, so script captures also work headless.
  engine::ScreenCapture::SetSource(&CaptureFor, this);
  return true;
}

void HostDisplay::PumpEvents() {
  if (!window_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Exit is requested once; further close events are only passed on to the input.
    if (event.type == SDL_QUIT && !quitSent_) {
      quitSent_ = true;
      ApplicationManager::Exit();
    } else if (event.type == SDL_WINDOWEVENT) {
      if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) player_->SetPaused(true);
      if (event.window.event == SDL_WINDOWEVENT_RESTORED) player_->SetPaused(false);
    }
    input_->Handle(event);
  }
}

engine::FrameOutput* HostDisplay::Frame() {
  const int w = engine::Screen::width(), h = engine::Screen::height();
  // Reuses the frame until the screen size changes, then replaces it. Returns null when none can
  // be created.
  if (!frame_ || frame_->width() != w || frame_->height() != h) {
    std::string error;
    frame_ = engine::FrameOutput::CreateHeadless(w, h, &error);
    if (!frame_) std::fprintf(stderr, "vorlan-host: %s\n", error.c_str());
  }
  return frame_.get();
}

std::shared_ptr<engine::Texture2D> HostDisplay::Capture() {
  engine::FrameOutput* frame = Frame();
  if (!frame) return nullptr;
  frame->Render();
  shotTaken_ = false;  // the kept screenshot frame was drawn over
  return frame->Capture();
}

void HostDisplay::AfterFrame(std::uint64_t frame) {
  if (window_) window_->Render();
  if (options_.screenshot.empty() || written_) return;
  // With screenshotFrame 0 every frame is drawn a second time and kept, until shutdown begins. If
  // that happens during frame 120, frame 119 is the one Finish writes.
  const bool wanted = options_.screenshotFrame == 0 ? !ApplicationManager::IsShuttingDown
                                                    : frame == options_.screenshotFrame;
  if (!wanted) return;
  if (engine::FrameOutput* out = Frame()) {
    out->Render();
    shotTaken_ = true;
    shotFrame_ = frame;
  }
  if (options_.screenshotFrame != 0) WriteScreenshot(frame);
}

bool HostDisplay::WriteScreenshot(std::uint64_t frame) {
  // Set before the attempt, so Finish does not write a second time after a failure.
  written_ = true;
  engine::Texture2D pixels;
  frame_->ReadPixels(pixels);
  std::string error;
  if (!engine::WritePng(pixels, options_.screenshot.string(), &error)) {
    std::fprintf(stderr, "vorlan-host: screenshot not written: %s\n", error.c_str());
    return false;
  }
  std::printf("[Screenshot] frame %llu -> %s\n", static_cast<unsigned long long>(frame), options_.screenshot.string().c_str());
  std::fflush(stdout);
  return true;
}

bool HostDisplay::Finish(std::uint64_t framesRun) {
  if (options_.screenshot.empty()) return true;
  if (written_) return std::filesystem::exists(options_.screenshot);
  if (options_.screenshotFrame != 0)
    std::fprintf(stderr, "vorlan-host: --screenshot-frame %llu was not reached (%llu frames ran); writing the last frame\n",
                 static_cast<unsigned long long>(options_.screenshotFrame), static_cast<unsigned long long>(framesRun));
  // Nothing usable is kept when the requested frame was not reached or a script capture drew over
  // it, so the scenes are drawn as they stand now. Asked for frame 500 in a run of 200, this
  // writes the picture as frame 200.
  if (!shotTaken_) {
    engine::FrameOutput* out = Frame();
    if (!out) return false;
    out->Render();
    shotFrame_ = framesRun;
  }
  return WriteScreenshot(shotFrame_);
}

}  // namespace vorlan
