/*
 * Turns profiler, job and memory figures into short coloured texts on the screen. Each frame
 * PerformanceInfo compares the frame rate and worker counts with the last ones shown and formats
 * only on a difference, while memory is sampled on a timer. FPS does the same for the frame rate
 * alone, with a prefix chosen once at its start. The formatters write into a 64-byte buffer of the
 * component and return a view of it, so a view must be used before the next text is formatted.
 */
#include "host/diagnostics/performance_info.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "engine/core/jobs.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "engine/serial/component_registry.h"
#include "host/boot/project_config.h"
#include "host/diagnostics/in_game_profiler.h"
#include "host/lua/lua_manager.h"
#include "host/platform/platform_interface.h"

namespace vorlan::overlay {

// The bounds are inclusive: 55 is green, 54 and 30 are yellow, 29 is red.
glm::vec4 FpsColor(std::int32_t fps) {
  if (fps >= 55) return kGreen;
  if (fps >= 30) return kYellow;
  return kRed;
}

// A bound belongs to the worse colour: exactly 524288000 bytes is already yellow, 681574400
// already red.
glm::vec4 MemoryColor(std::int64_t bytes) {
  if (bytes < kMemoryYellowBytes) return kGreen;
  if (bytes < kMemoryRedBytes) return kYellow;
  return kRed;
}

std::string_view FormatMemory(std::array<char, 64>& buffer, std::int64_t processBytes, float heapMB,
                              std::int64_t luaBytes) {
  const auto r = fmt::format_to_n(buffer.data(), buffer.size(), "{} /{:.1f} /{:.2f}mb", processBytes / 1048576,
                                  heapMB, static_cast<double>(luaBytes) / 1048576.0);
  // format_to_n returns the length the full text would have had, so it is cut to the buffer. For
  // 1572864 process bytes, a heap of 2.5 and 524288 Lua bytes the text is "1 /2.5 /0.50mb".
  return {buffer.data(), std::min(r.size, buffer.size())};
}

namespace {
// Shows the figure as a decimal integer after the prefix, without allocating. Written by hand:
// the figure changes often and a format string's parse costs more than the rest of the frame.
std::string_view FormatFps(std::array<char, 64>& buffer, std::string_view prefix, std::int32_t fps) {
  const std::size_t n = std::min(prefix.size(), buffer.size());
  std::copy_n(prefix.begin(), n, buffer.begin());  // an empty prefix may have no data pointer
  // The number needs at most 11 characters with its sign. The longer prefix takes 41 bytes in
  // UTF-8, so 52 of the 64 are used at most; a longer prefix must leave that room.
  const auto r = std::to_chars(buffer.data() + n, buffer.data() + buffer.size(), fps);
  return {buffer.data(), static_cast<std::size_t>(r.ptr - buffer.data())};
}
void Show(engine::Text* text, std::string_view value, glm::vec4 color) {
  // A text reference that was not set just skips its display.
  if (!text) return;
  text->SetText(value);
  text->color = color;
}
}  // namespace

}  // namespace vorlan::overlay

using namespace vorlan::overlay;

void PerformanceInfo::Awake() {
  // The serialized start value takes effect here; later changes go through SetFpsOnly, which keeps
  // the holder's visibility in step with the flag.
  m_fpsOnly = m_startWithFPSOnly;
  if (engine::SceneObject* holder = m_memThreadInfo.Get()) holder->SetActive(!m_fpsOnly);
  m_memCheckTimer = 0.0f;
}

void PerformanceInfo::SetFpsOnly(bool value) {
  if (value == m_fpsOnly) return;
  m_fpsOnly = value;
  if (engine::SceneObject* holder = m_memThreadInfo.Get()) holder->SetActive(!value);
}

void PerformanceInfo::Update() {
  ShowFps();
  // In the frame-rate mode the other figures are not even queried, and the memory timer stands
  // still.
  if (m_fpsOnly) return;
  ShowThreads();
  ShowMemory();
}

void PerformanceInfo::ShowFps() {
  const std::int32_t fps = InGameProfiler::roundFps();
  // m_fps starts at -1, so the first real figure differs and is drawn.
  if (fps == m_fps) return;
  m_fps = fps;
  Show(m_fpsText.Get(), FormatFps(buffer_, {}, fps), FpsColor(fps));
}

void PerformanceInfo::ShowThreads() {
  const auto workers = static_cast<std::int32_t>(engine::Jobs::WorkerCount());
  const auto idle = static_cast<std::int32_t>(engine::Jobs::IdleWorkerCount());
  // Maximum and minimum are both set from the worker count, so the text repeats it: 8 workers with
  // 3 idle show "8 / 8 / 3". Red marks the moment when no worker is idle.
  if (workers == m_threadMax && workers == m_threadMin && idle == m_threadAvailable) return;
  m_threadMax = workers;
  m_threadMin = workers;
  m_threadAvailable = idle;
  const auto r = fmt::format_to_n(buffer_.data(), buffer_.size(), "{} / {} / {}", workers, workers, idle);
  Show(m_threadText.Get(), {buffer_.data(), std::min(r.size, buffer_.size())}, idle == 0 ? kRed : kWhite);
}

void PerformanceInfo::ShowMemory() {
  m_memCheckTimer += static_cast<float>(engine::Player::Current()->unscaledDeltaTime());
  if (m_memCheckTimer < m_memCheckTime) return;
  // Restarts from zero and drops the excess. With an interval of 1 s and frames of 0.4 s the sum
  // reaches 1.2 on the third frame, and the next sample again takes three.
  m_memCheckTimer = 0.0f;
  const std::int64_t processBytes = Tarrow::PlatformInterface::Instance().GetMemoryUsed();
  const vorlan::LuaManager* lua = vorlan::LuaManager::Instance();
  // Without a Lua manager the Lua part reads 0.00.
  const std::int64_t luaBytes = lua ? lua->GetMemory() : 0;
  Show(m_memText.Get(), FormatMemory(buffer_, processBytes, InGameProfiler::monoMemoryInMB(), luaBytes),
       MemoryColor(processBytes));
}

void FPS::Start() {
  _fpsText = sceneObject().GetComponent<engine::Text>();
  // Read once, so changing the preference later does not alter the prefix of a running component.
  // Outside test builds the flag keeps its value.
  if (ProjectConfig::IS_TEST_MODE()) m_bUseRemoteLua = engine::PlayerPrefs::GetInt("use_remote_code", 0) == 1;
}

void FPS::Update() {
  const std::int32_t fps = InGameProfiler::roundFps();
  if (fps == m_fps) return;
  Show(_fpsText.Get(), FormatFps(_stringBuilder, m_bUseRemoteLua ? kRemotePrefix : kPrefix, fps), FpsColor(fps));
  m_fps = fps;
}

namespace vorlan {
void RegisterPerformanceComponents() {
  auto& registry = engine::ComponentRegistry::Instance();
  // Lists the fields under their names for the registry; the last shown figures and the timer are
  // run-time state and stay out.
  registry.Add<PerformanceInfo>("PerformanceInfo")
      .Field("m_fpsText", &PerformanceInfo::m_fpsText)
      .Field("m_memText", &PerformanceInfo::m_memText)
      .Field("m_threadText", &PerformanceInfo::m_threadText)
      .Field("m_memThreadInfo", &PerformanceInfo::m_memThreadInfo)
      .Field("m_startWithFPSOnly", &PerformanceInfo::m_startWithFPSOnly)
      .Field("m_memCheckTime", &PerformanceInfo::m_memCheckTime);
  // Has no fields to list, because Start finds the text on its own object.
  registry.Add<FPS>("FPS");
}
}  // namespace vorlan
