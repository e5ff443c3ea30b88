#pragma once
// On-screen diagnostic texts of test builds. PerformanceInfo shows the frame rate and, unless
// it shows the frame rate only, the worker threads and the memory; FPS shows the frame rate
// alone, marked when the remotely downloaded Lua tree is in use. Both rewrite a text only when
// its figure changed, into buffers they keep (a steady frame allocates nothing). Main thread
// only.
#include <array>
#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/scene_object.h"
#include "engine/ui/text.h"

namespace vorlan::overlay {
constexpr glm::vec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr glm::vec4 kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
constexpr glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr std::int64_t kMemoryYellowBytes = 524288000;  // 500 MiB
constexpr std::int64_t kMemoryRedBytes = 681574400;     // 650 MiB
// Green at 55 and above, yellow from 30, red below.
glm::vec4 FpsColor(std::int32_t fps);
glm::vec4 MemoryColor(std::int64_t bytes);
// "{0} /{1:0.0} /{2:0.00}mb": process MiB (integer division), heap MiB, Lua MiB.
std::string_view FormatMemory(std::array<char, 64>& buffer, std::int64_t processBytes, float heapMB,
                              std::int64_t luaBytes);
}  // namespace vorlan::overlay

class PerformanceInfo : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> m_fpsText;
  engine::Ref<engine::Text> m_memText;
  engine::Ref<engine::Text> m_threadText;
  engine::Ref<engine::SceneObject> m_memThreadInfo;
  bool m_startWithFPSOnly = false;
  float m_memCheckTime = 1.0f;
  std::int32_t m_fps = -1;
  std::int32_t m_threadMax = -1;
  std::int32_t m_threadMin = -1;
  std::int32_t m_threadAvailable = -1;
  float m_memCheckTimer = 0.0f;

  std::string_view TypeName() const override { return "PerformanceInfo"; }

  bool fpsOnly() const { return m_fpsOnly; }
  // A different value shows the memory and thread texts' holder (false) or hides it (true).
  void SetFpsOnly(bool value);

 protected:
  void Awake() override;

 private:
  void Update() override;
  void ShowFps();
  void ShowThreads();
  void ShowMemory();
  bool m_fpsOnly = true;
  std::array<char, 64> buffer_{};
};

class FPS : public engine::Behaviour {
 public:
  static constexpr std::string_view kRemotePrefix = "正在使用远端下载的Lua代码 FPS:";
  static constexpr std::string_view kPrefix = "FPS:";

  engine::Ref<engine::Text> _fpsText;
  std::int32_t m_fps = -1;
  bool m_bUseRemoteLua = false;

  std::string_view TypeName() const override { return "FPS"; }

 protected:
  void Start() override;

 private:
  void Update() override;
  std::array<char, 64> _stringBuilder{};  // capacity 32 is the figure's own; the prefix adds its bytes
};

namespace vorlan {
void RegisterPerformanceComponents();
}
