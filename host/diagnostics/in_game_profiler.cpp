/*
 * Measures frame rate and foreground time in Update and hands them out, with device facts and
 * object descriptions, through static functions. Awake puts the first instance into a shared slot,
 * and the timing readers go through that slot, returning 0 while it is empty. A later instance
 * still runs its own counters, but the static readers don't report them. Pausing stops the
 * counting, and the first update after resuming is dropped.
 */
#include "host/diagnostics/in_game_profiler.h"

#include <fmt/format.h>

#include <cmath>
#include <csignal>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/system_info.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/render/shader_kernels.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/image.h"
#include "host/boot/project_config.h"
#include "host/diagnostics/crash_log.h"

namespace {

// A function-local static is built on first use, so no start-up order between source files
// matters. It is returned by reference because Awake and OnDestroy assign through it.
engine::Ref<InGameProfiler>& Slot() {
  static engine::Ref<InGameProfiler> slot;
  return slot;
}

// Textures are RGBA, 8 bits a channel, once loaded.
constexpr const char* kPixelFormatName = "RGBA32";

// A 256x128 texture named icon gives "icon 256x128 RGBA32".
std::string TextureText(const engine::Texture2D* texture) {
  if (!texture) return "null";
  return fmt::format("{} {}x{} {}", texture->name(), texture->width(), texture->height(), kPixelFormatName);
}

// The word after the name tells whether ShaderKernels::Find knows the shader; an empty name gives
// "null" without that word.
std::string ShaderText(const std::string& shader) {
  if (shader.empty()) return "null";
  return fmt::format("{} {}", shader, engine::ShaderKernels::Find(shader) ? "True" : "False");
}

template <typename T>
T* FirstInChildren(const engine::SceneObject& go, bool includeInactive) {
  return go.GetComponentInChildren<T>(includeInactive);
}

}  // namespace

InGameProfiler* InGameProfiler::instance() { return Slot().Get(); }

// The rounded value must fit 32 bits: converting NaN or a larger double to an integer is
// undefined.
std::int32_t InGameProfiler::RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is to-nearest-even by default;
  // std::round would take 54.5 to 55.
  return static_cast<std::int32_t>(std::nearbyint(value));
}

// The cast cuts the fraction off, so 59.9 seconds read as 59.
std::int32_t InGameProfiler::gameTime() {
  const InGameProfiler* p = instance();
  return p ? static_cast<std::int32_t>(p->m_gameTime) : 0;
}
float InGameProfiler::timeSinceStartup() {
  const InGameProfiler* p = instance();
  return p ? p->m_awakeTime : 0.0f;
}
std::int64_t InGameProfiler::monoMemory() { return engine::ProcessMemory::HeapInUseBytes(); }
// The division runs in double and narrows to float last: 157286400 bytes give 150.
float InGameProfiler::monoMemoryInMB() { return static_cast<float>(static_cast<double>(monoMemory()) / 1048576.0); }
float InGameProfiler::fps() {
  const InGameProfiler* p = instance();
  return p ? p->m_fps : 0.0f;
}
std::int32_t InGameProfiler::roundFps() { return RoundHalfEven(fps()); }
std::string InGameProfiler::processorType() { return engine::SystemInfo::processorType(); }
std::int32_t InGameProfiler::systemMem() { return engine::SystemInfo::systemMemorySize(); }
// A level of 0.125 becomes 12.5 and rounds to 12, the even neighbour.
std::int32_t InGameProfiler::batteryLevel() {
  return RoundHalfEven(static_cast<double>(engine::SystemInfo::batteryLevel()) * 100.0);
}
engine::Vector2Int InGameProfiler::resolution() { return {engine::Screen::width(), engine::Screen::height()}; }
std::int32_t InGameProfiler::processorCount() { return engine::SystemInfo::processorCount(); }
std::int32_t InGameProfiler::processorFrequency() { return engine::SystemInfo::processorFrequency(); }
std::string InGameProfiler::gpu() { return engine::SystemInfo::graphicsDeviceName(); }
std::string InGameProfiler::gpuType() { return engine::SystemInfo::graphicsDeviceType(); }
std::int32_t InGameProfiler::maxTextureSize() { return engine::SystemInfo::maxTextureSize(); }

std::int32_t InGameProfiler::astcSupport() {
  using engine::AstcBlock;
  // The position in this array is the bit number callers test, so reordering entries changes the
  // meaning of the mask. Support for 8x8 and 4x4 alone gives 4 + 32 = 36.
  constexpr AstcBlock kBits[] = {AstcBlock::k12x12, AstcBlock::k10x10, AstcBlock::k8x8,
                                 AstcBlock::k6x6,   AstcBlock::k5x5,   AstcBlock::k4x4};
  std::int32_t mask = 0;
  // The bound must stay equal to the length of kBits.
  for (int bit = 0; bit < 6; ++bit)
    if (engine::SystemInfo::SupportsAstc(kBits[bit])) mask |= 1 << bit;
  return mask;
}

std::optional<std::string> InGameProfiler::GetRendererInfo(const engine::SceneObject& go, bool includeInactive) {
  const auto* renderer = FirstInChildren<engine::Renderer>(go, includeInactive);
  if (!renderer) return std::nullopt;
  // The name is that of the object holding the renderer, which can be a child of go.
  const std::string& name = renderer->sceneObject().name();
  const engine::Material* material = renderer->sharedMaterial.get();
  if (!material) return "go:" + name + "-mat:null";
  // Typical result: "go:Body-mat:Skin-shader:Unlit True-tex:null" for a material without a main
  // texture.
  return "go:" + name + "-mat:" + material->name() + "-shader:" + ShaderText(material->shader) +
         "-tex:" + TextureText(material->mainTexture().get());
}

std::optional<std::string> InGameProfiler::GetSpriteRendererInfo(const engine::SceneObject& go,
                                                                  bool includeInactive) {
  const auto* renderer = FirstInChildren<engine::SpriteRenderer>(go, includeInactive);
  if (!renderer) return std::nullopt;
  const std::string& name = renderer->sceneObject().name();
  const engine::Material* material = renderer->sharedMaterial.get();
  if (!material) return "go:" + name + "-mat:null";
  // The texture comes from the sprite here, not from the material as in GetRendererInfo; without a
  // sprite the text ends in "-tex:null".
  const engine::Texture2D* texture = renderer->sprite ? renderer->sprite->texture().get() : nullptr;
  // An unnamed material also prints "null", but the shader and texture parts still follow, unlike
  // the missing material above.
  return "go:" + name + "-mat:" + (material->name().empty() ? std::string("null") : material->name()) +
         "-shader:" + ShaderText(material->shader) + "-tex:" + TextureText(texture);
}

std::optional<std::string> InGameProfiler::GetUIAtlasInfo(const engine::SceneObject& go, bool includeInactive) {
  const auto* image = FirstInChildren<engine::Image>(go, includeInactive);
  if (!image) return std::nullopt;
  const auto sprite = image->sprite();
  // An image without a sprite gives nothing, just like no image at all; a sprite without a texture
  // still gives a text.
  if (!sprite) return std::nullopt;
  const std::string& name = image->sceneObject().name();
  if (!sprite->texture()) return "go:" + name + "-tex:null";
  return "go:" + name + "-tex:" + TextureText(sprite->texture().get());
}

void InGameProfiler::Crash() {
  if (!ProjectConfig::IS_TEST_MODE()) {
    engine::Log::Error("[InGameProfiler] Crash is offered in test builds only");
    return;
  }
  // Logged before the signal, whose default action ends the process.
  engine::Log::Error("[InGameProfiler] forced crash");
  std::raise(SIGSEGV);
}

// Only the instance that finds the slot empty registers itself and survives scene loads; each one
// records its own awake time, which stays 0 without a current player.
void InGameProfiler::Awake() {
  if (!Slot()) {
    Slot() = this;
    engine::SceneObject::DontDestroyOnLoad(&sceneObject());
  }
  if (engine::Player* player = engine::Player::Current())
    m_awakeTime = static_cast<float>(player->realtimeSinceStartup());
}

void InGameProfiler::Start() {
  // The handler captures this, so OnDestroy has to remove it before the object goes away.
  lowMemoryHandler_ = engine::Application::AddLowMemoryHandler([this] { OnLowMemory(); });
}

void InGameProfiler::OnDestroy() {
  // The check keeps a destroyed duplicate from clearing the slot of the registered instance.
  if (Slot().Get() == this) Slot() = nullptr;
  // An id of 0 means no handler is held, as when the object is destroyed before Start ran.
  if (lowMemoryHandler_) engine::Application::RemoveLowMemoryHandler(lowMemoryHandler_);
  lowMemoryHandler_ = 0;
}

void InGameProfiler::OnApplicationPause(bool paused) {
  // Compares with the old m_pause, so it must run before the assignment below. A repeated false
  // does not drop another frame.
  if (m_pause && !paused) m_frameFromBackground = true;
  m_pause = paused;
}

void InGameProfiler::Update() {
  if (m_pause) return;
  if (m_frameFromBackground) {
    // The frame that returns from the background carries the whole pause as its delta: it
    // counts neither as time nor as a frame.
    m_frameFromBackground = false;
    return;
  }
  // Unscaled time keeps slow motion or a stopped time scale out of both the frame rate and the
  // play time.
  const float dt = static_cast<float>(engine::Player::Current()->unscaledDeltaTime());
  m_fpsCheckTimer += dt;
  m_gameTime += dt;
  ++m_fpsFrameCount;
  // The window closes on the first frame at or past the interval, so it can run a little long.
  // Dividing by the elapsed time corrects for that: 31 frames in 1.02 s give about 30.4.
  if (m_fpsCheckTimer >= m_fpsCheckInterval) {
    // With an interval of 0 or less, a frame with a zero delta also gets here; the test avoids
    // dividing by zero and keeps the last figure.
    if (m_fpsCheckTimer > 0.0f) m_fps = static_cast<float>(m_fpsFrameCount) / m_fpsCheckTimer;
    m_fpsCheckTimer = 0.0f;
    m_fpsFrameCount = 0;
  }
}

void InGameProfiler::OnLowMemory() {
  vorlan::CrashLog::Log(kLowMemoryText);
  engine::Log::Warning(kLowMemoryText);
}

namespace vorlan {
void RegisterProfilerComponents() {
  engine::ComponentRegistry::Instance()
      .Add<InGameProfiler>("InGameProfiler")
      .Field("m_fpsCheckInterval", &InGameProfiler::m_fpsCheckInterval);
}
}  // namespace vorlan
