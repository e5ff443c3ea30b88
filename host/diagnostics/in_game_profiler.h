#pragma once
// The game's frame-rate figure, its foreground play time and the device facts scripts read;
// low-memory warnings go to the crash log. One registered instance (the first created), kept
// across scene loads. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/vector2_int.h"

class InGameProfiler : public engine::Behaviour {
 public:
  static constexpr const char* kLowMemoryText = "Low memory warning received.";

  float m_fpsCheckInterval = 1.0f;  // seconds of one measuring window
  float m_fps = 0.0f;               // frames per second of the last complete window
  float m_fpsCheckTimer = 0.0f;
  std::int32_t m_fpsFrameCount = 0;
  bool m_pause = false;
  bool m_frameFromBackground = false;
  double m_gameTime = 0.0;
  float m_awakeTime = 0.0f;

  std::string_view TypeName() const override { return "InGameProfiler"; }

  // The registered instance, or null.
  static InGameProfiler* instance();

  // Whole seconds of foreground time; 0 without an instance.
  static std::int32_t gameTime();
  // Real time since start when the instance was created; 0 without an instance.
  static float timeSinceStartup();
  // Bytes of the C++ heap in use (no collection is forced; costly, read it seldom).
  static std::int64_t monoMemory();
  static float monoMemoryInMB();
  static float fps();
  // fps rounded to the nearest integer, halves to the even neighbour.
  static std::int32_t roundFps();
  static std::string processorType();
  static std::int32_t systemMem();
  // The battery level times 100, rounded like roundFps (-100 without a battery).
  static std::int32_t batteryLevel();
  static engine::Vector2Int resolution();
  static std::int32_t processorCount();
  static std::int32_t processorFrequency();
  static std::string gpu();
  static std::string gpuType();
  static std::int32_t maxTextureSize();
  // Bit 0 12x12, bit 1 10x10, bit 2 8x8, bit 3 6x6, bit 4 5x5, bit 5 4x4.
  static std::int32_t astcSupport();

  // Descriptions of the first renderer, sprite renderer or UI image among the object's children
  // (itself included); nothing when there is none.
  static std::optional<std::string> GetRendererInfo(const engine::SceneObject& go, bool includeInactive);
  static std::optional<std::string> GetSpriteRendererInfo(const engine::SceneObject& go, bool includeInactive);
  static std::optional<std::string> GetUIAtlasInfo(const engine::SceneObject& go, bool includeInactive);

  // Test builds: a forced native crash (SIGSEGV) to try crash reporting. Other builds log an
  // error and return.
  static void Crash();

  // Rounds to the nearest integer, halves to the even neighbour (54.5 -> 54, 53.5 -> 54).
  static std::int32_t RoundHalfEven(double value);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

 private:
  void Update() override;
  void OnLowMemory();
  std::size_t lowMemoryHandler_ = 0;
};

namespace vorlan {
void RegisterProfilerComponents();
}
