#pragma once
// Where the scene renderer draws: SDL's software renderer into a surface, either one of its own
// (headless: an exact frame of a fixed size) or the surface of an SDL window. Both outputs draw
// with the same software renderer, so a window shows the pixels a headless frame has.
// Main thread only.
#include <SDL2/SDL_render.h>
#include <SDL2/SDL_video.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/render/scene_renderer.h"

namespace engine {

class Texture2D;

class FrameOutput {
 public:
  // A frame of width x height pixels (at least 1 x 1) in memory; null with *error set when SDL
  // cannot make it.
  static std::unique_ptr<FrameOutput> CreateHeadless(int width, int height, std::string* error);
  // A window of that size (SDL's video subsystem is started here); null with *error set when
  // there is no display or the window cannot be made.
  static std::unique_ptr<FrameOutput> CreateWindow(std::string_view title, int width, int height, std::string* error);
  ~FrameOutput();
  FrameOutput(const FrameOutput&) = delete;
  FrameOutput& operator=(const FrameOutput&) = delete;

  // Draws the current scenes; a window also shows them.
  void Render();
  // The last frame drawn as RGBA pixels (rows from the top) into `out`, resized to the frame.
  void ReadPixels(Texture2D& out);
  std::shared_ptr<Texture2D> Capture();
  // A window's surface changed size: draw at the new size from the next frame on.
  bool Resize(int width, int height, std::string* error);

  int width() const { return width_; }
  int height() const { return height_; }
  bool windowed() const { return window_ != nullptr; }
  SDL_Window* window() const { return window_; }
  SceneRenderer& scene() { return *scene_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  FrameOutput() = default;
  bool Attach(SDL_Surface* surface, std::string* error);

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // owned when headless; the window's otherwise
  bool ownsSurface_ = false;
  bool ownsVideo_ = false;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SceneRenderer> scene_;
  int width_ = 0, height_ = 0;
};

// The current frame as a texture or a PNG file, for scripts and tools. The host installs the
// source (what draws the current scenes); without one nothing is captured.
class ScreenCapture {
 public:
  using Source = std::shared_ptr<Texture2D> (*)(void* context);
  static void SetSource(Source source, void* context);
  static void ClearSource(void* context);
  // The scenes as they stand, drawn now; null without a source.
  static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
  // The same written as a PNG file; false with *error set.
  static bool CaptureScreenshot(const std::string& file, std::string* error);
};

// Writes a texture as a PNG file (through a temporary sibling and a rename); false with *error.
bool WritePng(const Texture2D& texture, const std::string& file, std::string* error);

}  // namespace engine
