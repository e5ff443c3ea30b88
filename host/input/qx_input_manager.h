#pragma once
// Records pointer gestures as text and replays recorded scripts.
//
// Recording installs QXInputModule on the current event system's object (disabling the other
// modules), turns record times into delays and hands each gesture (press, drags, release) to
// the listener as JSON lines, each ended by "\n". Replaying installs the module with a QXInput
// source and feeds it one simulated mouse state per frame: each record waits its delay (divided
// by GameSpeedForTest), its target is found by hierarchy path (with retries, path correction
// and stepping back to an earlier press), and what the module really hit is checked against
// it. Recording and replaying exclude each other. Main thread only.
#include <glm/glm.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "host/input/qx_input_module.h"

namespace TestInput {

// Ordinal comparison ignoring ASCII case.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class QXInputManager {
 public:
  using CaptureAction = std::function<void(const std::string&)>;
  using ReplayAction = std::function<void(bool, const std::string&, const std::string&, double)>;
  using FinishAction = std::function<void(bool, const std::string&)>;
  static constexpr int CHECK_LIMIT = 2;
  static constexpr float PATH_MATCHED_LIMIT = 0.8f;

  static QXInputManager& Instance();

  std::vector<std::string> m_IgnoreList{"/UIRoot(Clone)/Canvas/EventLock"};
  float releaseTime = 0.0f;

  // Recording. False during a replay or without an event system.
  bool StartRecord(CaptureAction listener);
  bool StopRecord();
  bool IsIgnoredPointerEvent(std::string_view path) const;
  void ClearReplayActions();
  int GameSpeedForTest() const { return gameSpeed_; }
  // Below 1 is refused (false, unchanged): delays are divided by it.
  bool SetGameSpeedForTest(int speed);

  // Replay from JSON lines (blank lines skipped). False, naming the line in the log, when a line
  // is not a record; false during a replay or a recording, or without an event system.
  bool StartReplay(const std::vector<std::string>& eventArr, FinishAction finishListener = nullptr,
                   ReplayAction listener = nullptr);
  bool StartReplay(std::vector<QXInputEvent> ies, FinishAction finishListener = nullptr, ReplayAction listener = nullptr);
  bool StopReplay();
  bool recording() const { return static_cast<bool>(m_currentIM) && !replaying_; }
  bool replaying() const { return replaying_; }
  QXInputModule* currentModule() const { return m_currentIM.Get(); }
  // The last line that refused a replay start ("" when none).
  const std::string& lastRefusedLine() const { return refusedLine_; }

  // Path matching and correction.
  static bool ComparePath(std::string_view path, std::string_view correctPath);
  static float ComparePathShare(std::string_view path, std::string_view correctPath);
  std::string TryToGetCorrectPath(const std::string& path) const;
  std::string TryToGetCorrectPathHard(const std::string& path) const;

  // Internal steps, public for the module's events and for tests.
  QXInputModule* _Start();
  bool _Stop(engine::SceneObject*& go);
  void _CaptureInputEvent(QXInputEvent& ie);
  void _SimulateInputEvent();
  void _CheckInputTarget(QXInputEvent& inputEvent);
  bool TryLastPressed(int index);
  bool _StopReplayInternal(bool result, const std::string& message);
  // Forgets everything (tests).
  void Reset();

  std::vector<QXInputEvent> m_ReplyInputEvents;
  int m_ReplyNowIndex = 0;
  int m_ErrorCount = 0;

 private:
  void ApplyRetryDelay(const QXInputEvent& item);
  void UpdateLog(const std::string& text) const;
  void SetCameraTo(glm::vec2 position) const;
  std::string isNodeKept(const std::string& path, std::size_t i, const std::vector<std::string>& parts,
                         const std::map<std::string, std::vector<std::string>, CaseLess>& nodes,
                         const std::string& correctPath, bool tag) const;
  float Now() const;

  engine::Ref<QXInputModule> m_currentIM;
  engine::Ref<QXInput> m_currentInput;
  std::shared_ptr<QXInputEvent> pressedIE;
  std::string tmpStr;
  float m_QXInputBaseTime = 0.0f;
  CaptureAction m_CaptureAction;
  ReplayAction m_ReplayAction;
  FinishAction m_ReplayFinishAction;
  int gameSpeed_ = 1;
  bool replaying_ = false;
  AtomicEvent<>::Id replayHandler_ = 0;
  AtomicEvent<QXInputEvent&>::Id captureHandler_ = 0;
  bool isPathChanged = false;
  std::map<std::string, std::string> changedPaths;
  std::vector<int> correctedIds_;  // records whose path was corrected once already
  int m_ErrorId = 0;
  glm::vec3 __m_Position{0.0f};
  bool _releaseFailedPress = false;
  int dragNum = 0;
  glm::vec3 __tmp_m_Position{0.0f};
  engine::Ref<engine::SceneObject> __m_Camera;
  glm::vec3 __m_CamPosition{0.0f};
  bool _firstStory = false;
  std::string refusedLine_;
  std::string json_;  // reused for every captured line
};

}  // namespace TestInput
