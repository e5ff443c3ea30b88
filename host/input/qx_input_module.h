#pragma once
// The recording input module: the standard pointer module plus one record step after every
// pointer step, so it dispatches exactly as the standard module does. Each step that presses,
// drags or releases yields event records (QXInputEvent) naming the target by hierarchy path,
// the camera that saw it ("" for screen space) and the point in the target's own coordinates;
// they go to OnCaptureEvent. While replaying, each processing step first raises
// OnInputEventReplayEvent so the replay can write the simulated input. Main thread only;
// handlers may be added and removed from any thread (the lists are swapped atomically).
#include <glm/glm.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "host/input/qx_input_event.h"

namespace TestInput {

// A multicast event whose handler list is an immutable snapshot replaced by compare-and-swap.
template <typename... A>
class AtomicEvent {
 public:
  using Handler = std::function<void(A...)>;
  using Id = std::uint64_t;
  Id Add(Handler h) {
    const Id id = next_.fetch_add(1) + 1;
    Update([&](List& l) { l.emplace_back(id, std::move(h)); });
    return id;
  }
  void Remove(Id id) {
    Update([&](List& l) { std::erase_if(l, [&](const auto& e) { return e.first == id; }); });
  }
  void Clear() { list_.store(nullptr); }
  bool empty() const {
    auto l = list_.load();
    return !l || l->empty();
  }
  void Raise(A... args) const {
    const auto l = list_.load();
    if (!l) return;
    for (const auto& [id, h] : *l) h(args...);
  }

 private:
  using List = std::vector<std::pair<Id, Handler>>;
  template <typename F>
  void Update(F&& change) {
    std::shared_ptr<const List> old = list_.load();
    std::shared_ptr<const List> next;
    do {
      auto copy = old ? std::make_shared<List>(*old) : std::make_shared<List>();
      change(*copy);
      next = std::move(copy);
    } while (!list_.compare_exchange_weak(old, next));
  }
  std::atomic<std::shared_ptr<const List>> list_;
  std::atomic<Id> next_{0};
};

class QXInputModule : public engine::StandaloneInputModule {
 public:
  enum class WorkType : std::int32_t { Record = 0, Replay = 1 };
  using Record = std::shared_ptr<QXInputEvent>;

  QXInputModule();
  std::string_view TypeName() const override { return "QXInputModule"; }

  bool m_PressedOrHold = false;
  bool m_PressedAndRelease = false;
  Record pressedIE;
  Record draggingIE;
  bool bFirstDragging = true;
  float draggingTime = 0.0f;
  std::string tempDraggingCameraPath;
  glm::vec2 tempDraggingVector2{0.0f};
  glm::vec3 tempPressVector{0.0f};
  glm::vec3 firstDraggingVector{0.0f};
  glm::vec3 tempMousePosition{0.0f};
  std::string tempPath;
  WorkType m_workType = WorkType::Record;
  AtomicEvent<> OnInputEventReplayEvent;
  AtomicEvent<QXInputEvent&> OnCaptureEvent;

  void SetWorkType(WorkType type) { m_workType = type; }
  static std::string GetGameObjectPath(const engine::SceneObject* obj);
  bool GetPointerEventData(int id, engine::PointerEvent& data, bool create) override;
  void RecordEvent(const engine::PointerEvent& pointer, bool pressed, bool released);
  // The touch marker of the GUI pass: a 20 by 20 box centred on the mouse, in GUI coordinates
  // (y down from the top); false while no press is held.
  bool TouchMarker(glm::vec4& leftTopWidthHeight) const;

 protected:
  // The touch marker is drawn by the GUI pass while the module is enabled.
  void OnEnable() override;
  void OnDisable() override;
  void BeginProcess() override;
  void AfterPointerStep(const engine::PointerEvent& pointer, bool pressed, bool released) override;

 private:
  static constexpr std::size_t kPoolSize = 8;
  void Raise(QXInputEvent& e) const { OnCaptureEvent.Raise(e); }
  // A record from the pool (one nobody holds any more), else a new one.
  Record NewRecord(std::string_view stage, std::string_view path, glm::vec2 pos, float clickTime,
                   std::string_view camera);
  bool UpdateDrag(QXPointerEventData& pointer, const std::string& path, const std::string& camPath, glm::vec2 pos);
  bool warnedDragCamera_ = false;  // once per drag
  std::size_t guiDrawer_ = 0;
  std::vector<Record> pool_;  // records handed out; reused once only the pool holds them
  std::string pathBuffer_;  // reused by every record step
  std::string camBuffer_;
};

// The camera's screen point of a world point; the point itself for screen space (no camera).
glm::vec3 WorldToScreen(const engine::Camera* camera, const glm::vec3& world);
glm::vec3 ScreenToWorld(const engine::Camera* camera, const glm::vec3& screen);

}  // namespace TestInput
