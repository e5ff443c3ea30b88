/*
 * Draws the scene with SDL's software renderer into a surface, its own or a window's, and hands
 * frames out as textures or PNG files. Both factories end in Attach, which sets up the renderer
 * and the scene renderer; Render then draws and presents, and ReadPixels copies the result.
 * ScreenCapture holds one process-wide source callback, so a screenshot can be requested without
 * knowing which output draws.
 */
#include "engine/render/frame_output.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/content/assets.h"

namespace engine {
namespace {
// The pixel layout of an X server's 24-bit window surface, so both outputs blend alike.
constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_RGB888;
}  // namespace

std::unique_ptr<FrameOutput> FrameOutput::CreateHeadless(int width, int height, std::string* error) {
  std::unique_ptr<FrameOutput> out(new FrameOutput());
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, kFrameFormat);
  if (!surface) {
    if (error) *error = std::string("cannot make a frame surface: ") + SDL_GetError();
    return nullptr;
  }
  out->surface_ = surface;
  // Set before Attach, so that a failure there still frees the surface through the destructor.
  out->ownsSurface_ = true;
  if (!out->Attach(surface, error)) return nullptr;
  return out;
}

std::unique_ptr<FrameOutput> FrameOutput::CreateWindow(std::string_view title, int width, int height, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no display for a window: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<FrameOutput> out(new FrameOutput());
  // From here on an early return leaves the cleanup to the destructor, which undoes only what has
  // been set.
  out->ownsVideo_ = true;
  out->window_ = SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(width, 1), std::max(height, 1), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!out->window_) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  // This surface belongs to the window and must not be freed, so ownsSurface_ is not set here.
  SDL_Surface* surface = SDL_GetWindowSurface(out->window_);
  if (!surface) {
    if (error) *error = std::string("the window has no surface: ") + SDL_GetError();
    return nullptr;
  }
  if (!out->Attach(surface, error)) return nullptr;
  return out;
}

bool FrameOutput::Attach(SDL_Surface* surface, std::string* error) {
  // Made before any member changes, so a failure leaves this object as it was.
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    if (error) *error = std::string("cannot make a software renderer: ") + SDL_GetError();
    return false;
  }
  // Textures belong to the renderer that made them and SDL destroys them with it, so the scene
  // must let go of them first.
  if (scene_) scene_->ReleaseTextures();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = renderer;
  surface_ = surface;
  width_ = surface->w;
  height_ = surface->h;
  if (!scene_)
    scene_ = std::make_unique<SceneRenderer>(renderer_);
  else
    scene_->SetRenderer(renderer_);
  return true;
}

FrameOutput::~FrameOutput() {
  // The order matters: the scene's textures need the renderer, the renderer draws into the
  // surface, a window's surface goes with the window, and the video subsystem must outlast them
  // all.
  scene_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (ownsSurface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
  if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void FrameOutput::Render() {
  scene_->Render();
  SDL_RenderPresent(renderer_);  // a software renderer draws its queued commands here
  if (window_) SDL_UpdateWindowSurface(window_);
}

void FrameOutput::ReadPixels(Texture2D& out) {
  // Resized only when the size differs, so a caller can reuse one texture from frame to frame.
  if (out.width() != width_ || out.height() != height_) out.Resize(width_, height_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // RGBA32 names a byte order, so the bytes come out as R, G, B, A on any machine. Rows are packed
  // at four bytes a pixel: 800 pixels make a pitch of 3200.
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.mutablePixels(), width_ * 4);
}

std::shared_ptr<Texture2D> FrameOutput::Capture() {
  auto texture = std::make_shared<Texture2D>();
  texture->SetName("Screenshot");
  ReadPixels(*texture);
  return texture;
}

bool FrameOutput::Resize(int width, int height, std::string* error) {
  // A headless output keeps the size it was made with and still returns true.
  if (!window_ || (width == width_ && height == height_)) return true;
  // SDL drops a window's old surface when the window changes size, so the new one must be fetched
  // and given a new renderer.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    if (error) *error = std::string("the window has no surface: ") + SDL_GetError();
    return false;
  }
  return Attach(surface, error);
}

namespace {
ScreenCapture::Source g_source = nullptr;
void* g_context = nullptr;
}  // namespace

void ScreenCapture::SetSource(Source source, void* context) {
  g_source = source;
  g_context = context;
}

void ScreenCapture::ClearSource(void* context) {
  // Only the context that is currently set can clear the source, so an owner that goes away late
  // does not remove its successor's.
  if (g_context != context) return;
  g_source = nullptr;
  g_context = nullptr;
}

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() { return g_source ? g_source(g_context) : nullptr; }

bool ScreenCapture::CaptureScreenshot(const std::string& file, std::string* error) {
  const auto texture = CaptureScreenshotAsTexture();
  if (!texture) {
    if (error) *error = "nothing draws frames (no screen capture source)";
    return false;
  }
  return WritePng(*texture, file, error);
}

bool WritePng(const Texture2D& texture, const std::string& file, std::string* error) {
  const std::string png = texture.EncodeToPNG();
  if (png.empty()) {
    if (error) *error = "cannot encode an empty texture as PNG";
    return false;
  }
  const std::filesystem::path target(file);
  std::error_code ec;
  // The error code is not checked here: if the folder is missing, the write below fails and
  // reports it.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // The data goes to a file beside the target, such as shot.png.part for shot.png, and is renamed
  // when complete. A failed write thus leaves an older target untouched.
  const std::filesystem::path temporary = target.string() + ".part";
  {
    // The inner scope closes the file before the rename.
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    stream.write(png.data(), static_cast<std::streamsize>(png.size()));
    // A stream keeps its error state, so this one test also catches a failed open or write.
    if (!stream.flush()) {
      if (error) *error = "cannot write " + temporary.string();
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    if (error) *error = "cannot write " + target.string() + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace engine
