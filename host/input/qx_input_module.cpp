/*
 * Turns pointer steps into press, drag and release records and keeps the state that ties the steps
 * of one gesture together. RecordEvent picks the stage, path, camera and point, takes a record
 * from NewRecord and raises it; once a drag has begun, UpdateDrag rewrites that single drag record
 * instead. The press stores the baselines that drag steps measure from, and the release clears the
 * drag state, so steps must arrive in gesture order. Handlers get a reference to a record that is
 * later changed or reused, so a handler must copy whatever it keeps.
 */
#include "host/input/qx_input_module.h"

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/ui/gui_overlay.h"
#include "host/input/qx_input_manager.h"

namespace TestInput {
namespace {

// Zero serves as "not set" for the stored vectors; a length below about 0.00001 counts as zero.
bool IsZero(glm::vec3 v) { return glm::dot(v, v) < 1e-10f; }
glm::vec2 XY(glm::vec3 v) { return {v.x, v.y}; }
float Now() { return static_cast<float>(engine::Time::realtimeSinceStartup()); }

// Recurses to the root first, so parents are written before children: Canvas holding Button gives
// "/Canvas/Button". It appends only, so a reused buffer must be cleared beforehand; a null object
// adds nothing.
void AppendPath(std::string& out, const engine::SceneObject* obj) {
  if (!obj) return;
  AppendPath(out, obj->parent());
  out += '/';
  out += obj->name();
}

glm::vec3 WorldToLocal(const engine::SceneObject& o, const glm::vec3& world) {
  return glm::vec3(glm::inverse(o.transform().localToWorldMatrix()) * glm::vec4(world, 1.0f));
}

glm::vec3 LocalToWorld(const engine::SceneObject& o, const glm::vec3& local) {
  return glm::vec3(o.transform().localToWorldMatrix() * glm::vec4(local, 1.0f));
}

bool StartsWithBang(const std::string& s) { return !s.empty() && s.front() == '!'; }

}  // namespace

glm::vec3 WorldToScreen(const engine::Camera* camera, const glm::vec3& world) {
  return camera ? camera->WorldToScreenPoint(world) : world;
}

glm::vec3 ScreenToWorld(const engine::Camera* camera, const glm::vec3& screen) {
  return camera ? camera->ScreenToWorldPoint(screen) : screen;
}

QXInputModule::QXInputModule() {
  m_ForceModuleActive = true;
  pathBuffer_.reserve(256);
  camBuffer_.reserve(256);
}

std::string QXInputModule::GetGameObjectPath(const engine::SceneObject* obj) {
  std::string out;
  AppendPath(out, obj);
  return out;
}

// True only when the entry was created here. An existing entry gives false with data filled; a
// missing one without create gives false with data null. RecordEvent skips data that is not a
// QXPointerEventData, hence the replacement of the base's entry.
bool QXInputModule::GetPointerEventData(int id, engine::PointerEvent& data, bool create) {
  for (const auto& [key, value] : pointerData())
    if (key == id) {
      data = value;
      return false;
    }
  if (!create) {
    data.reset();
    return false;
  }
  // The base stores what it made; ours is the recording kind.
  StandaloneInputModule::GetPointerEventData(id, data, true);
  auto qx = std::make_shared<QXPointerEventData>();
  qx->pointerId = id;
  ReplacePointerData(id, qx);
  data = std::move(qx);
  return true;
}

void QXInputModule::OnEnable() {
  StandaloneInputModule::OnEnable();
  engine::Ref<QXInputModule> self(this);
  // The drawer outlives no check: it asks the Ref for the module on each call and draws nothing if
  // it is gone.
  guiDrawer_ = engine::GuiOverlay::AddDrawer([self] {
    glm::vec4 box;
    if (const QXInputModule* m = self.Get(); m && m->TouchMarker(box)) engine::GuiOverlay::Box(box);
  });
}

void QXInputModule::OnDisable() {
  engine::GuiOverlay::RemoveDrawer(guiDrawer_);
  guiDrawer_ = 0;
  StandaloneInputModule::OnDisable();
}

void QXInputModule::BeginProcess() {
  if (m_workType == WorkType::Replay) OnInputEventReplayEvent.Raise();
}

void QXInputModule::AfterPointerStep(const engine::PointerEvent& pointer, bool pressed, bool released) {
  RecordEvent(pointer, pressed, released);
}

// m_PressedAndRelease covers a press and release within one step, when m_PressedOrHold is already
// false. With a screen height of 1080 and the mouse at (200, 300), the box is (190, 770, 20, 20).
bool QXInputModule::TouchMarker(glm::vec4& box) const {
  if (!m_PressedOrHold && !m_PressedAndRelease) return false;
  box = {m_MousePosition.x - 10.0f, static_cast<float>(engine::Screen::height()) - m_MousePosition.y - 10.0f, 20.0f, 20.0f};
  return true;
}

QXInputModule::Record QXInputModule::NewRecord(std::string_view stage, std::string_view path, glm::vec2 pos,
                                               float clickTime, std::string_view camera) {
  // Iterates by reference because a copied pointer would raise the count to 2 and no record would
  // ever look free. When all pooled records are held, a new one is made, and it joins the pool
  // only below kPoolSize.
  for (const Record& r : pool_)
    if (r.use_count() == 1) {  // nobody holds it any more: reuse it and its strings' storage
      r->id = ++QXInputEvent::nextId;
      r->state = stage;
      r->path = path;
      r->camera = camera;
      // A reused record still carries its last contents, so this must be emptied along with the
      // fields set here.
      r->handlerPath.clear();
      r->position = pos;
      r->time = clickTime;
      return r;
    }
  Record r = QXInputEvent::GenPel(stage, path, pos, clickTime, camera);
  if (pool_.size() < kPoolSize) pool_.push_back(r);
  return r;
}

void QXInputModule::RecordEvent(const engine::PointerEvent& pointerEvent, bool pressed, bool released) {
  if (!pointerEvent || !pointerEvent->pointerCurrentRaycast.isValid()) return;
  auto* pointer = dynamic_cast<QXPointerEventData*>(pointerEvent.get());
  if (!pointer) return;
  m_PressedAndRelease = false;
  if (!pressed && !released && !pointer->dragging) return;
  bool both = false;
  if (pressed) m_PressedOrHold = true;
  if (released) {
    m_PressedOrHold = false;
    if (pressed) {
      m_PressedAndRelease = true;
      both = true;
    }
  }
  const engine::RaycastResult& hit = pointer->pointerCurrentRaycast;
  // The remembered object wins over the current hit, and the point is expressed in the coordinates
  // of whichever is chosen.
  engine::SceneObject* target = pointer->recordGameObject.Get();
  if (!target) target = hit.gameObject.Get();
  const engine::Camera* camera = hit.module->eventCamera();
  glm::vec2 pos = XY(WorldToLocal(*target, hit.worldPosition));
  std::string& path = pathBuffer_;
  std::string& camPath = camBuffer_;
  path.clear();
  camPath.clear();
  AppendPath(path, target);
  if (camera) AppendPath(camPath, &camera->sceneObject());
  const glm::vec2 mouse = pointer->position;

  const char* stage = nullptr;
  // Tested before pressed, so a step with both flags takes the release path and is relabelled
  // below.
  if (released) {
    stage = "released";
    if (!pointer->recordGameObjectPath.empty() && pointer->recordGameObjectPath != path) {
      path = pointer->recordGameObjectPath;
      camPath = pointer->recordCameraPath;
      pos = pointer->recordPosition;
    }
    // A release seen through another camera than the press is reported under the press camera at
    // point zero. A path starting with '!' can only be the remembered one, and keeps its
    // remembered camera and point.
    if (pressedIE && camPath != pressedIE->camera && !StartsWithBang(path)) {
      camPath = pressedIE->camera;
      pos = glm::vec2(0.0f);
    }
  } else if (pressed) {
    stage = "pressed";
    if (!pointer->recordGameObjectPath.empty()) path = pointer->recordGameObjectPath;
    // Baselines for UpdateDrag: the mouse and path are compared against by later drag steps.
    tempMousePosition = glm::vec3(mouse, 0.0f);
    tempPressVector = glm::vec3(pos, 0.0f);
    tempPath = path;
    if (StartsWithBang(path)) {
      pos = pointer->recordPosition;
      camPath.clear();
    }
  } else {
    if (draggingIE) {
      UpdateDrag(*pointer, path, camPath, pos);
      return;
    }
    stage = "dragging";
  }

  // Tested after the overrides above, so the remembered path decides rather than the raw hit.
  if (QXInputManager::Instance().IsIgnoredPointerEvent(path)) return;
  Record ev = NewRecord(stage, path, pos, Now(), camPath);
  // Two records are raised, pressed first, so the listener still sees a whole gesture. ev stays
  // held here, which keeps the pool from handing the same record out again for the release.
  if (both) {
    ev->state = "pressed";
    Raise(*ev);
    Record second = NewRecord("released", path, pos, Now(), camPath);
    Raise(*second);
    return;
  }
  if (pressed) {
    pressedIE = ev;
    draggingIE.reset();
    Raise(*ev);
    return;
  }
  // The first drag step only stores the record and its start time; raising is left to UpdateDrag
  // or the release.
  if (!released) {
    draggingIE = ev;
    if (draggingTime == 0.0f) draggingTime = ev->time;
    return;
  }
  pointer->recordGameObject.Reset();
  pointer->recordGameObjectPath.clear();
  pointer->recordCameraPath.clear();
  pressedIE.reset();
  // The pending drag goes out before the release. UpdateDrag overwrote its time on each step, so
  // the start time is put back first.
  if (draggingIE) {
    if (draggingTime != 0.0f) draggingIE->time = draggingTime;
    draggingTime = 0.0f;
    tempDraggingCameraPath.clear();
    tempDraggingVector2 = glm::vec2(0.0f);
    tempMousePosition = glm::vec3(0.0f);
    tempPath.clear();
    Raise(*draggingIE);
    draggingIE.reset();
    bFirstDragging = true;
    firstDraggingVector = glm::vec3(0.0f);
  }
  warnedDragCamera_ = false;
  Raise(*ev);
}

// Sets the drag record's position to a displacement, not a point. The first update of a drag is
// raised at once; later ones only overwrite the record, which goes out when the path or camera
// changes, or at release.
bool QXInputModule::UpdateDrag(QXPointerEventData& pointer, const std::string& path, const std::string& camPath,
                               glm::vec2 pos) {
  const glm::vec3 mouse(pointer.position, 0.0f);
  const glm::vec3 current = pointer.pointerCurrentRaycast.worldPosition;
  const glm::vec3 press = pointer.pointerPressRaycast.worldPosition;
  glm::vec2 d(0.0f);
  if (path.find("BanaShipLoadWindow(Clone)/dragElement") != std::string::npos ||
      path.find("BanaShipLoadCell(Clone)") != std::string::npos) {
    // Measured on the screen through the drag record's camera ("" is screen space).
    const engine::Camera* dragCam = nullptr;
    bool found = draggingIE->camera.empty();
    if (!found)
      if (engine::SceneObject* o = engine::SceneObject::Find(draggingIE->camera))
        found = (dragCam = o->GetComponent<engine::Camera>()) != nullptr;
    // Without the camera no new displacement can be computed, so the last one is repeated; the
    // warning flag is reset at release.
    if (!found) {
      if (!warnedDragCamera_)
        engine::Log::Warning("[QXInputModule] drag camera not found: " + draggingIE->camera + "; the last displacement stays");
      warnedDragCamera_ = true;
      d = tempDraggingVector2;
    } else if (tempPath == path) {
      // Measured from the mouse position at the last raised record. In screen space, a press at x
      // 100 and a first update at 110 raise 10; moving on to 130 then gives 20.
      if (!IsZero(tempMousePosition)) {
        d = XY(ScreenToWorld(dragCam, mouse)) - XY(ScreenToWorld(dragCam, tempMousePosition));
        tempDraggingVector2 = d;
      } else {
        d = pos;
      }
    } else {
      // The target changed: the movement so far is raised under the old path before the record
      // takes the new one, and measuring restarts from the current mouse.
      draggingIE->position = XY(ScreenToWorld(dragCam, mouse)) - XY(ScreenToWorld(dragCam, tempMousePosition));
      draggingIE->time = Now();
      Raise(*draggingIE);
      tempMousePosition = mouse;
      draggingIE->path = path;
      tempPath = path;
      d = glm::vec2(0.0f);
    }
  } else if (tempDraggingCameraPath.empty()) {
    tempPressVector = glm::vec3(0.0f);
    tempMousePosition = mouse;
    tempDraggingCameraPath = camPath;
    tempPath = path;
    d = XY(current - press);
    tempDraggingVector2 = d;
  } else if (tempDraggingCameraPath == camPath) {
    // A zero tempPressVector means no camera change yet, so the part already raised is subtracted:
    // press at 100, first update at 110, now at 130 gives 30 - 10 = 20. After a change it holds
    // the point where the camera switched.
    d = IsZero(tempPressVector) ? XY(current - press) - XY(firstDraggingVector) : XY(current - tempPressVector);
    tempDraggingVector2 = d;
  } else {
    engine::SceneObject* target = pointer.recordGameObject.Get();
    if (!target) target = pointer.pointerCurrentRaycast.gameObject.Get();
    // Closes the old camera's part: from the press to the remembered point in world space, less
    // the part already raised.
    draggingIE->position = XY(LocalToWorld(*target, glm::vec3(pointer.recordPosition, 0.0f)) - press - firstDraggingVector);
    tempPressVector = current;
    draggingIE->time = Now();
    // Must come before tempDraggingCameraPath takes the new path, so this part is raised under the
    // old camera.
    draggingIE->camera = tempDraggingCameraPath;
    Raise(*draggingIE);
    tempDraggingCameraPath = camPath;
    d = XY(current - tempPressVector);
  }
  draggingIE->time = Now();
  draggingIE->position = d;
  // Remembers the raised displacement so that later steps can leave it out, and moves the mouse
  // baseline up to this point.
  if (bFirstDragging) {
    firstDraggingVector = glm::vec3(d, 0.0f);
    Raise(*draggingIE);
    tempMousePosition = mouse;
    bFirstDragging = false;
  }
  return true;
}

}  // namespace TestInput
