#pragma once
// What the host shows: an SDL window (events into the input module, the screen size following
// the window, close -> ApplicationManager.Exit, pause and focus on minimise and focus loss),
// or nothing but an exact in-memory frame for --screenshot and script captures. Main thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {
class FrameOutput;
class Player;
class SdlInput;
class Texture2D;
}  // namespace engine

namespace vorlan {

class Config;

// The [display] settings: the screen the game sees (pixels) and its density as a scale of 96 dpi.
struct DisplaySettings {
  int width = 1280;
  int height = 720;
  double dpiScale = 1.0;
};
// [display] width, height and dpi_scale; [screen] width, height and dpi where [display] has none.
DisplaySettings ReadDisplaySettings(const Config& config);

class HostDisplay {
 public:
  struct Options {
    bool windowed = false;
    std::filesystem::path screenshot;  // empty: none
    std::uint64_t screenshotFrame = 0;  // 0: the last frame before the game quits
  };
  explicit HostDisplay(Options options);
  ~HostDisplay();

  // Sets the screen from the settings and opens the window when windowed; false with *error.
  bool Open(const DisplaySettings& settings, engine::Player& player, std::string* error);
  // Before each frame: the window's events (input, size, focus, pause, close).
  void PumpEvents();
  // After frame `frame` (counted from 1): shows it in the window; keeps it for the screenshot.
  void AfterFrame(std::uint64_t frame);
  // Writes the screenshot when one was asked for; false (with a line on stderr) when it fails.
  bool Finish(std::uint64_t framesRun);

  // The current scenes drawn into the in-memory frame, at the screen's size.
  std::shared_ptr<engine::Texture2D> Capture();

 private:
  engine::FrameOutput* Frame();
  bool WriteScreenshot(std::uint64_t frame);

  Options options_;
  engine::Player* player_ = nullptr;
  std::unique_ptr<engine::FrameOutput> window_;
  std::unique_ptr<engine::FrameOutput> frame_;  // in memory: screenshots and captures
  std::unique_ptr<engine::SdlInput> input_;
  bool written_ = false;
  bool quitSent_ = false;
  bool shotTaken_ = false;  // frame_ holds the frame to write
  std::uint64_t shotFrame_ = 0;
};

}  // namespace vorlan
