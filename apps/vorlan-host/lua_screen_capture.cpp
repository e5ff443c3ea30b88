/*
 * Gives scripts access to the current frame, either as a PNG file or as a texture asset. File
 * names pass through ScriptPath first, which confines them to the persistent data directory.
 * Failures are logged and come back to the script as false, not as a Lua error.
 */
#include "apps/vorlan-host/lua_screen_capture.h"

#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/render/frame_output.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"

namespace vorlan {
namespace {

// An empty tag: the binding needs a C++ type to hang the class on, and both methods are static.
struct ScreenCaptureClass {};

// A script names a file inside the writable data directory: relative, without "..".
bool ScriptPath(const std::string& name, std::filesystem::path& out) {
  const std::filesystem::path relative(name);
  // has_root_name catches a Windows name such as "C:a.png", which has a drive but is not absolute.
  if (name.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  // The test compares whole path components, so "a..b.png" is accepted while "shots/../a.png" is
  // refused.
  for (const auto& part : relative)
    if (part == "..") return false;
  out = engine::Paths::PersistentDataPath() / relative;
  return true;
}

bool CaptureScreenshot(const std::string& fileName) {
  std::filesystem::path file;
  if (!ScriptPath(fileName, file)) {
    engine::Log::Error("[ScreenCapture] refused \"" + fileName +
                       "\": name a relative file inside the writable data directory");
    return false;
  }
  std::string error;
  if (!engine::ScreenCapture::CaptureScreenshot(file.string(), &error)) {
    engine::Log::Error("[ScreenCapture] " + error);
    return false;
  }
  return true;
}

LuaAsset CaptureScreenshotAsTexture() { return LuaAsset{engine::ScreenCapture::CaptureScreenshotAsTexture()}; }

}  // namespace

void RegisterScreenCaptureLuaClass(lua::LuaEnv& env) {
  env.Class<ScreenCaptureClass>("ScreenCapture")
      .Note("`CaptureScreenshot(name)` draws the current frame and writes it as PNG to that file inside the "
            "writable data directory (a relative name without \"..\"; false otherwise). "
            "`CaptureScreenshotAsTexture()` returns the frame as a texture (for `EncodeToPNGData`); its "
            "asset reads null when nothing draws frames.")
      .StaticMethod<&CaptureScreenshot>("CaptureScreenshot")
      .StaticMethod<&CaptureScreenshotAsTexture>("CaptureScreenshotAsTexture");
}

}  // namespace vorlan
