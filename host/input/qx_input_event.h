#pragma once
// One recorded pointer step and its JSON line, and the pointer event and input source of the
// recording module. Main thread only.
//
// A record's line is one JSON object with the keys "id", "time", "state", "path", "camera",
// "handlerPath" and "position" ({"x", "y"}), in that order. Floats are written shortest
// round-trip for a 32-bit float ("0.01", never 0.009999999776482582).
#include <glm/glm.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/input/input.h"
#include "engine/ui/event_data.h"

namespace rapidjson {
template <typename Encoding, typename Allocator>
class GenericValue;
}

namespace TestInput {

class QXInputEvent {
 public:
  static std::atomic<std::int32_t> nextId;
  QXInputEvent() : id(++nextId) {}

  std::int32_t id;
  float time = 0.0f;
  std::string state = "pressed";
  std::string path;
  std::string camera;
  std::string handlerPath;
  glm::vec2 position{0.0f};

  static std::shared_ptr<QXInputEvent> GenPel(std::string_view stage, std::string_view path, glm::vec2 pos,
                                              float clickTime, std::string_view camera);

  // Appends the record's JSON line (without a line feed) to out.
  void AppendJson(std::string& out) const;
  std::string ToJson() const;
  // Reads one line; false (record unchanged) unless it is an object with the record's keys of
  // the right types ("handlerPath" may be absent).
  bool FromJson(std::string_view line);
};

// The pointer event every event of the recording module is. Scripts that handle a touch set the
// record… fields on the live event so that it is recorded under a pseudo path ("!…").
class QXPointerEventData : public engine::PointerEventData {
 public:
  std::string name = "QXPointerEventData";
  std::string recordGameObjectPath;
  std::string recordCameraPath;
  glm::vec2 recordPosition{0.0f};
  engine::Ref<engine::SceneObject> recordGameObject;
};

// An input source that answers from its fields, so that a replay drives the module by writing
// them.
class QXInput : public engine::InputSource {
 public:
  std::string_view TypeName() const override { return "QXInput"; }
  std::string CompositionString;
  int m_ImeCompositionMode = 0;
  glm::vec2 m_CompositionCursorPos{0.0f};
  bool MousePresent = false;
  bool MouseButtonDown[3] = {false, false, false};
  bool MouseButtonUp[3] = {false, false, false};
  bool MouseButton[3] = {false, false, false};
  glm::vec2 MousePosition{0.0f};
  glm::vec2 MouseScrollDelta{0.0f};
  bool TouchSupported = false;
  int TouchCount = 0;
  engine::Touch TouchData;
  float AxisRaw = 0.0f;
  bool ButtonDown = false;

  bool mousePresent() override { return MousePresent; }
  bool GetMouseButtonDown(int b) override { return b >= 0 && b < 3 && MouseButtonDown[b]; }
  bool GetMouseButtonUp(int b) override { return b >= 0 && b < 3 && MouseButtonUp[b]; }
  bool GetMouseButton(int b) override { return b >= 0 && b < 3 && MouseButton[b]; }
  glm::vec2 mousePosition() override { return MousePosition; }
  glm::vec2 mouseScrollDelta() override { return MouseScrollDelta; }
  bool touchSupported() override { return TouchSupported; }
  int touchCount() override { return TouchCount; }
  engine::Touch GetTouch(int) override { return TouchData; }
  float GetAxisRaw(std::string_view) override { return AxisRaw; }
  bool GetButtonDown(std::string_view) override { return ButtonDown; }
};

}  // namespace TestInput
