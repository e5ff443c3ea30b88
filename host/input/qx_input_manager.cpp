/*
 * Records pointer gestures as JSON lines and plays them back against the live scene. Both modes
 * install a QXInputModule on the current event system's object and work through handlers on that
 * module's events; _Stop removes it again. Recording gathers the steps from a press to its release
 * and hands them over as one text. A replay writes one record at a time into a QXInput, then
 * compares what the module reports with the record just played, and repeats, rewinds or repairs
 * paths when they disagree. The two modes exclude each other through replaying_ and m_currentIM.
 */
#include "host/input/qx_input_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "host/lua/lua_component.h"
#include "host/lua/lua_manager.h"

namespace TestInput {
namespace {

// Compares the squared length, so vectors shorter than 0.00001 count as zero. The replay uses a
// zero vector for a position that is not set yet.
bool IsZero(glm::vec3 v) { return glm::dot(v, v) < 1e-10f; }
bool Equal(glm::vec3 a, glm::vec3 b) { return IsZero(a - b); }
bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The cast matters: std::tolower is undefined for negative values, which a plain char may hold.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool ContainsNoCase(std::string_view s, std::string_view part) {
  return std::search(s.begin(), s.end(), part.begin(), part.end(), [](char a, char b) { return Lower(a) == Lower(b); }) !=
         s.end();
}

// A leading slash yields an empty first part: "/A/B" gives "", "A" and "B". Even an empty string
// gives one part, so callers may divide by the size.
std::vector<std::string> Split(std::string_view s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = s.find('/', start);
    parts.emplace_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::string FloatText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Replaces {0}, {1} in order.
std::string Format(std::string text, const std::vector<std::string>& args) {
  // The search resumes behind the inserted text, so an argument that contains its own key is not
  // expanded again without end.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string key = "{" + std::to_string(i) + "}";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + args[i].size()))
      text.replace(at, key.size(), args[i]);
  }
  return text;
}

engine::SceneObject* FindAt(const std::string& path) { return path.empty() ? nullptr : engine::SceneObject::Find(path); }

}  // namespace

bool CaseLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

QXInputManager& QXInputManager::Instance() {
  static QXInputManager* m_instance = new QXInputManager();  // lives as long as the process
  return *m_instance;
}

float QXInputManager::Now() const { return static_cast<float>(engine::Time::realtimeSinceStartup()); }

bool QXInputManager::IsIgnoredPointerEvent(std::string_view path) const {
  return std::find(m_IgnoreList.begin(), m_IgnoreList.end(), path) != m_IgnoreList.end();
}

// Recorded times are divided by the speed, so a value below 1 must not get in. The speed falls
// back to 1 when a replay ends and has to be set anew for the next one.
bool QXInputManager::SetGameSpeedForTest(int speed) {
  if (speed < 1) {
    engine::Log::Warning("[QXInputManager] GameSpeedForTest below 1 refused: " + std::to_string(speed));
    return false;
  }
  gameSpeed_ = speed;
  return true;
}

void QXInputManager::ClearReplayActions() {
  m_CaptureAction = nullptr;
  m_ReplayAction = nullptr;
  m_ReplayFinishAction = nullptr;
}

// The module's handlers capture this manager, so _Stop has to clear them before the fields are
// overwritten. A waiting finish listener is dropped without being called.
void QXInputManager::Reset() {
  engine::SceneObject* go = nullptr;
  if (m_currentIM) _Stop(go);
  *this = QXInputManager();
}

// ---- installing and removing the module

QXInputModule* QXInputManager::_Start() {
  engine::EventSystem* es = engine::EventSystem::current();
  if (!es) return nullptr;
  engine::SceneObject& go = es->sceneObject();
  const auto& components = go.components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto* module = dynamic_cast<engine::BaseInputModule*>(components[i].get());
    if (!module || module->IsDestroyPending()) continue;
    // Only the exact type is reused; a derived module is switched off like the others. A module
    // whose destruction is pending was skipped above, so the one _Stop has just given up is not
    // picked up again.
    if (auto* qx = dynamic_cast<QXInputModule*>(module); qx && typeid(*module) == typeid(QXInputModule)) {
      if (!qx->enabled()) qx->SetEnabled(true);
      return qx;
    }
    module->SetEnabled(false);
  }
  return go.AddComponent<QXInputModule>();
}

// Ends either mode. Listeners are dropped uncalled, so a caller that still needs one must take it
// out first. go receives the event system's object, or null without one. The result tells whether
// another input module was switched back on, so false does not mean that the recording module
// stayed.
bool QXInputManager::_Stop(engine::SceneObject*& go) {
  m_QXInputBaseTime = 0.0f;
  m_currentInput.Reset();
  m_ReplayAction = nullptr;
  m_ReplayFinishAction = nullptr;
  m_CaptureAction = nullptr;
  engine::EventSystem* es = engine::EventSystem::current();
  go = es ? &es->sceneObject() : nullptr;
  QXInputModule* module = go ? go->GetComponent<QXInputModule>() : nullptr;
  // The event system may be gone or may be a different one by now; the module is then reached
  // through the stored reference.
  if (!module) module = m_currentIM.Get();
  if (module) {
    module->OnCaptureEvent.Clear();
    module->OnInputEventReplayEvent.Clear();
    module->SetEnabled(false);
    engine::Object::Destroy(module);
  }
  m_currentIM.Reset();
  if (!go || !module) return false;
  for (const auto& c : go->components()) {
    auto* other = dynamic_cast<engine::BaseInputModule*>(c.get());
    if (other && other != module && !other->IsDestroyPending()) {
      other->SetEnabled(true);
      return true;
    }
  }
  return false;
}

// ---- recording

bool QXInputManager::StartRecord(CaptureAction listener) {
  if (replaying_) {
    engine::Log::Warning("[QXInputManager] StartRecord refused: a replay is running");
    return false;
  }
  QXInputEvent::nextId = 0;
  // A call during a running recording succeeds but leaves the first listener in place.
  if (m_currentIM) return true;
  QXInputModule* module = _Start();
  if (!module) return false;
  m_currentIM = module;
  if (listener) m_CaptureAction = std::move(listener);
  m_QXInputBaseTime = Now();
  module->SetWorkType(QXInputModule::WorkType::Record);
  captureHandler_ = module->OnCaptureEvent.Add([this](QXInputEvent& e) { _CaptureInputEvent(e); });
  return true;
}

bool QXInputManager::StopRecord() {
  if (replaying_) return false;
  pressedIE.reset();
  tmpStr.clear();
  engine::SceneObject* go = nullptr;
  return _Stop(go);
}

// Turns arrival times into waits between steps and collects a gesture until its release. With a
// base of 10.0, a press arriving at 12.5 is stored with time 2.5 and moves the base to 12.5.
void QXInputManager::_CaptureInputEvent(QXInputEvent& ie) {
  if (ie.state == "dragging") {
    // A drag gets a fixed short wait, and the base is put 0.3 s before it. A release 0.5 s after
    // the last drag is thus stored with a time of 0.8.
    m_QXInputBaseTime = ie.time - 0.3f;
    ie.time = 0.01f;
  } else {
    const float arrived = ie.time;
    ie.time = ie.time - m_QXInputBaseTime;
    m_QXInputBaseTime = arrived;
  }
  bool synthetic = false;
  if (pressedIE) {
    json_.clear();
    ie.AppendJson(json_);
    tmpStr += json_;
    tmpStr += '\n';
    if (ie.state == "pressed") {
      // A new press while one is pending: the pending one ends with a release of its own data.
      pressedIE->state = "released";
      // Assigns rather than appends, so the drags gathered so far and the line of the new press
      // are left out of this gesture's text.
      tmpStr = pressedIE->ToJson() + "\n";
      pressedIE->state = "pressed";
      synthetic = true;
    }
  }
  if (ie.state == "released" || synthetic) {
    if (!pressedIE) {
      // Recording began inside a gesture: nothing to hand over.
      engine::Log::Warning("[QXInputManager] release without a press is not recorded");
      tmpStr.clear();
    } else {
      // tmpStr equals the release's own line only if no drag came between press and release, which
      // marks a click.
      if (!synthetic && tmpStr == json_ + "\n" && !IsZero(glm::vec3(ie.position - pressedIE->position, 0.0f))) {
        ie.position = pressedIE->position;  // a click is recorded at its press point
        tmpStr = ie.ToJson() + "\n";
      }
      tmpStr = pressedIE->ToJson() + "\n" + tmpStr;
      engine::Log::Info("[QXInputManager] RecordEvent : " + tmpStr);
      if (m_CaptureAction) m_CaptureAction(tmpStr);
      pressedIE.reset();
      tmpStr.clear();
    }
  }
  // Has to follow the hand-over, which clears pressedIE; that way a second press opens the next
  // gesture instead of being lost.
  if (ie.state == "pressed") pressedIE = std::make_shared<QXInputEvent>(ie);
}

// ---- replay

bool QXInputManager::StartReplay(const std::vector<std::string>& eventArr, FinishAction finishListener,
                                 ReplayAction listener) {
  // The lines are all parsed before anything is installed, so one bad line starts nothing and is
  // kept in refusedLine_. Blank lines are skipped.
  refusedLine_.clear();
  std::vector<QXInputEvent> ies;
  ies.reserve(eventArr.size());
  for (const std::string& line : eventArr) {
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    QXInputEvent e;
    if (!e.FromJson(line)) {
      refusedLine_ = line;
      engine::Log::Warning("[QXInputManager] StartReplay refused: not a record: " + line);
      return false;
    }
    ies.push_back(std::move(e));
  }
  if (ies.empty()) return false;
  return StartReplay(std::move(ies), std::move(finishListener), std::move(listener));
}

bool QXInputManager::StartReplay(std::vector<QXInputEvent> ies, FinishAction finishListener, ReplayAction listener) {
  if (replaying_ || m_currentIM) {
    engine::Log::Warning("[QXInputManager] StartReplay refused: a replay or a recording is running");
    return false;
  }
  QXInputModule* module = _Start();
  if (!module) return false;
  m_currentIM = module;
  replaying_ = true;
  if (listener) m_ReplayAction = std::move(listener);
  if (finishListener) m_ReplayFinishAction = std::move(finishListener);
  m_ErrorCount = 0;
  m_QXInputBaseTime = Now();
  module->SetWorkType(QXInputModule::WorkType::Replay);
  QXInput* input = module->sceneObject().AddComponent<QXInput>();
  m_currentInput = input;
  // The module now takes its pointer state from this component, which _SimulateInputEvent fills.
  module->inputOverride = input;
  m_ReplyInputEvents = std::move(ies);
  m_ReplyNowIndex = 0;
  correctedIds_.clear();
  replayHandler_ = module->OnInputEventReplayEvent.Add([this] { _SimulateInputEvent(); });
  // During a replay the module's captured records are not stored but compared with the expected
  // ones.
  captureHandler_ = module->OnCaptureEvent.Add([this](QXInputEvent& e) { _CheckInputTarget(e); });
  return true;
}

bool QXInputManager::StopReplay() {
  if (!replaying_) return false;
  return _StopReplayInternal(false, "User cancelled replay.");
}

// Ends a replay that finished, failed or was cancelled, and puts the state of retries, drags and
// speed back to its start values. message carries the reason, or on success the corrected records.
// The return value is that of _Stop, not the outcome of the replay.
bool QXInputManager::_StopReplayInternal(bool result, const std::string& message) {
  _firstStory = false;
  releaseTime = 0.0f;
  __m_Camera.Reset();
  __m_CamPosition = glm::vec3(0.0f);
  gameSpeed_ = 1;
  isPathChanged = false;
  changedPaths.clear();
  correctedIds_.clear();
  m_ErrorId = 0;
  _releaseFailedPress = false;
  dragNum = 0;
  __tmp_m_Position = __m_Position = glm::vec3(0.0f);
  // _Stop clears this listener and m_currentInput, so both are taken out before it runs.
  FinishAction finish = std::move(m_ReplayFinishAction);
  QXInput* input = m_currentInput.Get();
  engine::SceneObject* go = nullptr;
  const bool r = _Stop(go);
  if (go)
    if (auto* q = go->GetComponent<QXInput>()) engine::Object::Destroy(q);
  if (input) engine::Object::Destroy(input);
  replaying_ = false;
  m_ReplyInputEvents.clear();
  // Last, so that the listener may start the next replay.
  if (finish) finish(result, message);
  return r;
}

void QXInputManager::ApplyRetryDelay(const QXInputEvent& item) {
  // The record is due again at the new base plus its own scaled time. A record with time 3 at
  // speed 1 is therefore retried after 3 s, while one with time 0.5 gets 2 s on top and is retried
  // after 2.5 s. A retry so waits at least 2 s, whatever the speed.
  m_QXInputBaseTime = item.time / static_cast<float>(gameSpeed_) > 2.0f ? Now() : Now() + 2.0f;
}

void QXInputManager::UpdateLog(const std::string& text) const {
  // The text is dropped while there is no initialized Lua manager.
  if (vorlan::LuaManager* lua = vorlan::LuaManager::Instance(); lua && lua->Initialized())
    lua->HostCallLuaMethodWith("AutoTestingServer", "UpdateLog", text);
}

void QXInputManager::SetCameraTo(glm::vec2 position) const {
  engine::SceneObject* island = engine::SceneObject::Find("IslandInput");
  auto* component = island ? island->GetComponent<vorlan::LuaComponent>() : nullptr;
  if (!component) return;
  // A script error is only logged, and the caller moves on to the next record either way. The
  // table goes in as the first argument, the self of the script method.
  try {
    vorlan::lua::LuaTable table = component->GetLuaTable();
    if (!table.valid()) return;
    auto fn = table.Get<vorlan::lua::LuaFunction>("_SetCameraTo");
    if (fn.valid()) fn.Call<void>(table, position, true);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[QXInputManager] _SetCameraTo failed: ") + e.what());
  }
}

// Plays at most one record per call. Returning with the index unmoved means that the same record
// is tried again once its time, counted from m_QXInputBaseTime, has come; a step that needs a
// delay just moves that base.
void QXInputManager::_SimulateInputEvent() {
  QXInput* input = m_currentInput.Get();
  if (m_ReplyInputEvents.empty() || !input) {
    _StopReplayInternal(false, "Replay events is null or empty.");
    return;
  }
  const int length = static_cast<int>(m_ReplyInputEvents.size());
  if (m_ReplyNowIndex >= length) {
    engine::Log::Info("[QXInputManager] finish m_ReplyNowIndex >= m_ReplyInputEvents.Length");
    input->MousePresent = false;
    // If a path was corrected, the finish listener gets the complete list of records as JSON
    // lines; otherwise the text stays empty.
    std::string text;
    if (isPathChanged)
      for (const QXInputEvent& e : m_ReplyInputEvents) text += e.ToJson() + "\n";
    _StopReplayInternal(true, text);
    return;
  }
  input->MousePresent = true;
  // Down and up are edges and must last for a single call, while MouseButton[0] keeps the held
  // state until the release.
  input->MouseButtonDown[0] = false;
  input->MouseButtonUp[0] = false;
  QXInputEvent& item = m_ReplyInputEvents[m_ReplyNowIndex];
  const float speed = static_cast<float>(gameSpeed_);
  const float now = Now();
  // A record with time 1.0 at speed 4 is due 0.25 s after the base.
  if (now < m_QXInputBaseTime + item.time / speed) {
    // While a press that hit the wrong object waits for its retry, the button is let go, or the
    // retry would not start from a raised button. This repeats until _CheckInputTarget has taken
    // the record of that release.
    if (_releaseFailedPress) {
      input->MouseButton[0] = false;
      input->MouseButtonUp[0] = true;
      __m_Position = __tmp_m_Position = glm::vec3(0.0f);
      dragNum = 0;
    }
    return;
  }
  if (now - m_QXInputBaseTime - item.time / speed > 0.05f)
    engine::Log::Info("[QXInputManager][TimeWARNNING] simulate event:" + std::to_string(item.id) +
                      " Time=" + FloatText(now - m_QXInputBaseTime) + " expectedTime=" + FloatText(item.time / speed));
  // Counts from the actual moment, not the due one, so a late step pushes the following ones back
  // instead of squeezing them together.
  m_QXInputBaseTime = now;
  engine::Log::Info("[QXInputManager] simulate event:" + std::to_string(item.id) + ", state=" + item.state);
  engine::SceneObject* root = FindAt(item.path);

  auto advance = [&] { m_ReplyNowIndex += 1; };
  // A mask scaled to zero width cannot be hit. The record is delayed while m_ErrorCount is below
  // 2, so twice when it starts from 0, and is then skipped rather than failed.
  if (item.path == "/UIRoot(Clone)/Canvas/windowMask" && root && root->transform().localScale().x == 0.0f) {
    if (m_ErrorCount < 2) {
      ++m_ErrorCount;
      ApplyRetryDelay(item);
      return;
    }
    advance();
    return;
  }
  // Pseudo paths name no scene object, so they must be handled before a missing root is treated as
  // an error. "!IslandCamera" moves the camera through the script; others are passed over.
  if (!item.path.empty() && item.path.front() == '!') {
    if (item.path == "!IslandCamera") {
      SetCameraTo(item.position);
      dragNum = 0;
      __tmp_m_Position = __m_Position = glm::vec3(0.0f);
    }
    advance();
    return;
  }
  // A release needs no target: it happens at the last mouse position, so it is played even if the
  // object has gone.
  if (item.state == "released") {
    releaseTime = item.time;
    __m_Position = __tmp_m_Position = glm::vec3(0.0f);
    dragNum = 0;
    input->MouseButton[0] = false;
    input->MouseButtonUp[0] = true;
    advance();
    return;
  }
  // The first such step of a replay waits another 0.2 s plus its own scaled time before it is
  // played.
  if (Contains(item.path, "StoryWindow") && !_firstStory) {
    _firstStory = true;
    m_QXInputBaseTime = now + 0.2f;
    return;
  }
  // A camera object without a camera counts as missing; "" is screen space.
  engine::SceneObject* camObject = item.camera.empty() ? nullptr : FindAt(item.camera);
  const engine::Camera* camera = camObject ? camObject->GetComponent<engine::Camera>() : nullptr;
  const bool cameraMissing = !item.camera.empty() && !camera;
  if (!root || cameraMissing) {
    // The object may not exist yet. Counting from 0, CHECK_LIMIT + 1 retries pass before the path
    // itself is taken to be wrong.
    if (m_ErrorCount <= CHECK_LIMIT) {
      ++m_ErrorCount;
      ApplyRetryDelay(item);
      engine::Log::Info(Format("[QXInputManager] Retry find {0}. Times: {1}", {item.path, std::to_string(m_ErrorCount)}));
      return;
    }
    const std::string missing = !root ? item.path : item.camera;
    std::string corrected;
    // Empty results are stored too, so a path without a correction is searched for only once per
    // replay.
    if (auto it = changedPaths.find(missing); it != changedPaths.end()) {
      corrected = it->second;
    } else {
      corrected = TryToGetCorrectPath(missing);
      changedPaths[missing] = corrected;
    }
    // A correction that finds the missing path itself (an inactive object), or a second one for
    // the same record, would be tried again for ever: it counts as none.
    const bool again = std::find(correctedIds_.begin(), correctedIds_.end(), item.id) != correctedIds_.end();
    if (!corrected.empty() && corrected != missing && !again) {
      (!root ? item.path : item.camera) = corrected;
      correctedIds_.push_back(item.id);
      isPathChanged = true;
      engine::Log::Info("[QXInputManager] simulate event: id=" + std::to_string(item.id) + " change path");
      UpdateLog("[WARNNING] id=" + std::to_string(item.id) + " change path;\nbefore:" + missing + "\nafter:" + corrected);
      m_ErrorCount = 0;
      ApplyRetryDelay(item);
      return;
    }
    // With no usable correction left, the replay goes back to the press before this record, which
    // may bring the object up after all.
    if (TryLastPressed(m_ReplyNowIndex)) {
      m_ErrorCount = 0;
      return;
    }
    _StopReplayInternal(false, Format("Cannot find {0}.", {missing}));
    return;
  }
  // At speed 2 or more, a press waits until the IslandInput object stands still. If it has moved
  // since the last look, the new position is stored and the press is tried again after 0.5 s plus
  // its own wait. The first press only stores the position.
  if (item.state == "pressed" && gameSpeed_ >= 2) {
    if (!__m_Camera) {
      __m_Camera = engine::SceneObject::Find("IslandInput");
      if (engine::SceneObject* cam = __m_Camera.Get()) __m_CamPosition = cam->transform().position();
    } else if (!IsZero(__m_CamPosition) && !Equal(__m_CamPosition, __m_Camera->transform().position())) {
      __m_CamPosition = __m_Camera->transform().position();
      m_QXInputBaseTime = now + 0.5f;
      engine::Log::Info("[QXInputManager] camera moving");
      return;
    }
  }
  if (item.state == "pressed") {
    // The click may be handled by an ancestor of the recorded object. Its path is kept so that
    // _CheckInputTarget also accepts a hit reported there.
    engine::SceneObject* handler = engine::ExecuteEvents::GetEventHandler<engine::IPointerClickHandler>(root);
    if (handler && handler != root) item.handlerPath = QXInputModule::GetGameObjectPath(handler);
  }
  glm::vec3 target(0.0f);
  // Drag positions are offsets. __m_Position is the anchor they start from and __tmp_m_Position
  // the running sum. After a press at x = 100, drags of 5 each go to 105, 110 and 115, the second
  // and third moving the anchor along; from the fourth on the anchor stays at 115, so each further
  // drag of 5 aims at 120. If the second drag is the last one, it does not use the sum and aims at
  // 105 again.
  if (item.state == "dragging") {
    dragNum += 1;
    if (IsZero(__tmp_m_Position)) __tmp_m_Position = __m_Position;
    __tmp_m_Position += glm::vec3(item.position, 0.0f);
    const bool nextIsDrag = m_ReplyNowIndex + 1 < length && m_ReplyInputEvents[m_ReplyNowIndex + 1].state == "dragging";
    if ((dragNum == 2 && nextIsDrag) || dragNum == 3) {
      __m_Position = __tmp_m_Position;
      target = __m_Position;
    } else {
      target = __m_Position + glm::vec3(item.position, 0.0f);
    }
  } else {
    // A press position is local to its object, so the press follows an object that has moved since
    // the recording. The w of 1 makes the matrix apply its translation.
    target = glm::vec3(root->transform().localToWorldMatrix() * glm::vec4(item.position, 0.0f, 1.0f));
  }
  const glm::vec3 screen = WorldToScreen(camera, target);
  input->MousePosition = glm::vec2(screen);
  engine::Log::Info("[QXInputManager] simulate event position:(" + FloatText(screen.x) + ", " + FloatText(screen.y) + ", " +
                    FloatText(screen.z) + ") path:" + item.path);
  if (item.state == "pressed") {
    _releaseFailedPress = false;  // released by now; this press's record is checked
    __m_Position = target;
    input->MouseButton[0] = true;
    input->MouseButtonDown[0] = true;
  }
  // _CheckInputTarget relies on this step: it compares with the record at m_ReplyNowIndex - 1.
  advance();
}

void QXInputManager::_CheckInputTarget(QXInputEvent& inputEvent) {
  // The record of the forced release is not checked. It is taken before the index test: a
  // first record that missed has stepped the index back to 0, and the release's record would
  // otherwise stay untaken and let the next press through unchecked.
  if (_releaseFailedPress && inputEvent.state == "released") {
    _releaseFailedPress = false;
    return;
  }
  const int length = static_cast<int>(m_ReplyInputEvents.size());
  if (length == 0 || m_ReplyNowIndex > length || m_ReplyNowIndex == 0) return;
  // Percentage rounded to two decimals: step 1 of 3 gives 33.33.
  const double progress = std::nearbyint(m_ReplyNowIndex * 100.0 / length * 100.0) / 100.0;
  // Taken as a copy, because a listener called through report may stop the replay, which empties
  // the vector.
  const QXInputEvent expected = m_ReplyInputEvents[m_ReplyNowIndex - 1];
  auto report = [&](bool ok, const std::string& a, const std::string& b) {
    if (m_ReplayAction) m_ReplayAction(ok, a, b, progress);
  };
  // A hit on a descendant counts as well, since its path contains the expected one. A release is
  // accepted wherever it lands.
  if (expected.state == "released" || inputEvent.path == expected.path || Contains(inputEvent.path, expected.path)) {
    report(true, expected.path, "");
    m_ErrorCount = 0;
    return;
  }
  const bool dragOrRelease = expected.state == "dragging" || expected.state == "released";
  if ((!expected.handlerPath.empty() && Contains(inputEvent.path, expected.handlerPath)) ||
      (Contains(expected.path, "FairyWarehouseView(Clone)") && dragOrRelease) ||
      ((Contains(expected.path, "BanaShipLoadWindow(Clone)") || Contains(inputEvent.path, "BanaShipLoadWindow(Clone)")) &&
       dragOrRelease)) {
    report(true, expected.path, inputEvent.path);
    m_ErrorCount = 0;
    return;
  }
  engine::Log::Info("[QXInputManager] simulate event: id=" + std::to_string(expected.id) +
                    ", times=" + std::to_string(m_ErrorCount) + ", msg=" +
                    Format("[get: {0}, expected: {1}]", {inputEvent.path, expected.path}));
  // A differing path still passes if it shares enough of its names with the expected one.
  if (ComparePath(expected.path, inputEvent.path)) {
    report(true, expected.path, inputEvent.path);
    m_ErrorCount = 0;
    return;
  }
  // The button is now down on the wrong object; the flag makes the next waiting call of
  // _SimulateInputEvent let it go.
  if (expected.state == "pressed") _releaseFailedPress = true;
  if (m_ErrorCount <= CHECK_LIMIT) {
    ++m_ErrorCount;
    report(false, expected.path, inputEvent.path);
    // Takes back the advance of the simulation, so that the same record is played again.
    m_ReplyNowIndex -= 1;
    ApplyRetryDelay(expected);
    return;
  }
  const bool ok = TryLastPressed(m_ReplyNowIndex - 1);
  const std::string json = expected.ToJson();
  // A rewind is reported as a success, with the explanation in the place of the expected path, and
  // the replay goes on from the earlier press.
  if (ok) {
    const std::string msg = Format("[QXInputManager] Failed over 3 times Retry [{0}]!!! , Retry previous action : {1}!!!",
                                   {json, std::to_string(m_ReplyNowIndex)});
    engine::Log::Info(msg);
    report(true, msg, inputEvent.path);
    m_ErrorCount = 0;
  } else {
    _StopReplayInternal(false, Format("Cannot simulate[{0}]. Failed over {1} times!!!", {json, std::to_string(CHECK_LIMIT)}));
  }
}

// Rewinds to the nearest press before index, or to record 0 if there is none. With press, release,
// press and a failure at index 2, the replay resumes at index 0, so the previous click is repeated
// too. m_ErrorId keeps the id of the last record that caused a rewind, and only a record with a
// higher id may cause another; without that, a record that fails each time would rewind for ever.
bool QXInputManager::TryLastPressed(int index) {
  if (index < 0 || index >= static_cast<int>(m_ReplyInputEvents.size())) return false;
  const QXInputEvent& item = m_ReplyInputEvents[index];
  if (m_ErrorId >= item.id) return false;
  m_ErrorId = item.id;
  ApplyRetryDelay(item);
  int k = index - 1;
  while (k > 0 && m_ReplyInputEvents[k].state != "pressed") k -= 1;
  m_ReplyNowIndex = std::max(k, 0);
  const std::string id = std::to_string(m_ReplyInputEvents[m_ReplyNowIndex].id);
  UpdateLog("[WARNNING] Retry simulate event: id=" + id + " !!!");
  engine::Log::Info("[QXInputManager] Retry simulate event: id=" + id + " !!!");
  return true;
}

// ---- path matching

float QXInputManager::ComparePathShare(std::string_view path, std::string_view correctPath) {
  // The share is the part of path's names that also occur in correctPath, each occurrence used
  // once and order ignored. "/A/B/C" against "/A/B/D" matches "", "A" and "B", so 3 of 4, or 0.75.
  // Extra names in correctPath cost nothing, so swapping the arguments can change the result.
  // Shares below PATH_MATCHED_LIMIT become 0.
  if (correctPath.empty()) return 0.0f;
  std::map<std::string, int> counts;
  for (std::string& s : Split(correctPath)) counts[std::move(s)] += 1;
  const std::vector<std::string> parts = Split(path);
  int matched = 0;
  for (const std::string& s : parts) {
    auto it = counts.find(s);
    if (it != counts.end() && it->second > 0) {
      it->second -= 1;
      // Using up the count keeps a name that occurs once in correctPath from matching twice.
      matched += 1;
    } else if (std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // An unmatched name with a digit rules the whole path out: "Item3" and "Item4" are taken as
      // different entries, not as one renamed object.
      return 0.0f;
    }
  }
  const float share = static_cast<float>(matched) / static_cast<float>(parts.size());
  return share >= PATH_MATCHED_LIMIT ? share : 0.0f;
}

bool QXInputManager::ComparePath(std::string_view path, std::string_view correctPath) {
  return ComparePathShare(path, correctPath) > 0.0f;
}

std::string QXInputManager::TryToGetCorrectPath(const std::string& path) const {
  std::string candidate;
  // Drops leading names until a lookup succeeds: "/A/B/C" is tried as "A/B/C", "B/C" and "C". The
  // first hit ends the search, even if the comparison below then rejects it.
  if (path.size() > 1) {
    std::string rest = path.substr(1);
    for (;;) {
      if (engine::SceneObject* found = engine::SceneObject::Find(rest.find('/') == std::string::npos ? rest : rest)) {
        candidate = QXInputModule::GetGameObjectPath(found);
        break;
      }
      const std::size_t slash = rest.find('/');
      if (slash == std::string::npos) break;
      rest = rest.substr(slash + 1);
    }
  }
  // An empty candidate has a share of 0, so a failed lookup also leads on to the hard search.
  if (ComparePath(path, candidate)) return candidate;
  std::string hard = TryToGetCorrectPathHard(path);
  return ComparePath(path, hard) ? hard : std::string();
}

namespace {
// A descendant (or the root itself) by absolute path, active or not.
engine::SceneObject* FindAny(const std::string& absolute) {
  engine::Player* player = engine::Player::Current();
  if (!player || absolute.size() < 2 || absolute.front() != '/') return nullptr;
  const std::vector<std::string> parts = Split(std::string_view(absolute).substr(1));
  for (engine::Scene* scene : player->scenes().AllScenes())
    for (engine::SceneObject* root : scene->GetRootGameObjects()) {
      if (root->name() != parts[0]) continue;
      engine::SceneObject* at = root;
      for (std::size_t i = 1; at && i < parts.size(); ++i) {
        engine::SceneObject* next = nullptr;
        // Only the first child of a given name is followed, whereas root objects of the same name
        // are tried one after the other.
        for (const auto& child : at->children())
          if (child->name() == parts[i]) {
            next = child.get();
            break;
          }
        at = next;
      }
      if (at) return at;
    }
  return nullptr;
}
}  // namespace

std::string QXInputManager::TryToGetCorrectPathHard(const std::string& path) const {
  // The first part is the empty one before the leading slash, hence the start at 1. The loop
  // extends prefix for as long as the path exists in the scene; if not even the root is there, no
  // correction is possible.
  const std::vector<std::string> parts = Split(path);
  std::string prefix;
  std::size_t k = 1;
  while (k < parts.size() && FindAny(prefix + "/" + parts[k])) {
    prefix += "/" + parts[k];
    k += 1;
  }
  if (prefix.empty()) return "";
  std::map<std::string, std::vector<std::string>, CaseLess> nodes;
  nodes[parts[k - 1]] = {prefix};
  // Not null: the loop above has just found this very path.
  std::deque<engine::SceneObject*> queue{FindAny(prefix)};
  while (!queue.empty()) {
    engine::SceneObject* at = queue.front();
    queue.pop_front();
    for (const auto& child : at->children()) {
      // Breadth-first order puts the paths nearest to prefix first under each name, and isNodeKept
      // takes the first that fits.
      nodes[child->name()].push_back(QXInputModule::GetGameObjectPath(child.get()));
      queue.push_back(child.get());
    }
  }
  for (std::size_t j = k; j < parts.size(); ++j) {
    if (!nodes.count(parts[j])) continue;
    // Names with "window" or "view" are not weighed against being left out; for other names
    // isNodeKept tries that alternative too.
    const bool tag = !ContainsNoCase(parts[j], "window") && !ContainsNoCase(parts[j], "view");
    prefix = isNodeKept(path, j, parts, nodes, prefix, tag);
  }
  return prefix;
}

std::string QXInputManager::isNodeKept(const std::string& path, std::size_t i, const std::vector<std::string>& parts,
                                       const std::map<std::string, std::vector<std::string>, CaseLess>& nodes,
                                       const std::string& correctPath, bool tag) const {
  // The recursive call passes false, so it goes one level deep and yields the path reached when
  // the name at i is left out. Without tag, skip stays empty and has a share of 0.
  std::string skip;
  if (tag) skip = isNodeKept(path, i + 1, parts, nodes, correctPath, false);
  std::string cur = correctPath;
  std::string last;
  for (std::size_t j = i; j < parts.size(); ++j) {
    auto it = nodes.find(parts[j]);
    if (it == nodes.end()) continue;
    for (const std::string& p : it->second) {
      if (!ContainsNoCase(p, cur)) continue;
      last = p;
      // Only the first hit is adopted into cur. Later names must lie below it and merely move
      // last, which shows how well the rest of the path can be matched from there.
      if (cur == correctPath) cur = p;
      break;
    }
  }
  // Keeps the old prefix unless following the name gives a higher share. For "/UI/Old/Btn" with
  // "/UI/New/Btn" in the scene, leaving out Btn yields "/UI" with 2 of 4 names, following it 3 of
  // 4, so the longer path wins if 0.75 reaches PATH_MATCHED_LIMIT. On a tie, also of two zeros,
  // nothing is added.
  return ComparePathShare(path, skip) >= ComparePathShare(path, last) ? correctPath : cur;
}

}  // namespace TestInput
