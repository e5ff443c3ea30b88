// Vectors, rays, touches, raycast results and hit records cross as Lua-owned copies; engine
// objects (cameras, colliders, the event system, components) as handles; pointer events as
// weak handles to the module's live event; the recording manager as its one instance.
#include "host/input/lua_input.h"

#include <glm/glm.hpp>

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/physics_components.h"
#include "engine/render/camera.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/physics2d_raycaster.h"
#include "host/boot/project_config.h"
#include "host/input/qx_input_manager.h"
#include "host/input/raycasting.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_event_trigger.h"
#include "host/lua/lua_component_kind.h"

namespace vorlan {

// Keeps its object across scene loads (the boot scene's event system).
class KeptAcrossLoads : public engine::Behaviour {
 public:
  // The same text is the key under which RegisterInputComponents adds this class to the component
  // registry, so a rename has to change both places.
  std::string_view TypeName() const override { return "KeptAcrossLoads"; }

 protected:
  // Only an object without a parent is handed to DontDestroyOnLoad. On a child object this does
  // nothing, so the component has to sit on a root object to have an effect.
  void Awake() override {
    if (!sceneObject().parent()) engine::SceneObject::DontDestroyOnLoad(&sceneObject());
  }
};

namespace {

using glm::vec2;
using glm::vec3;
using TestInput::QXInputEvent;
using TestInput::QXInputManager;
using TestInput::QXPointerEventData;

using lua_kind::AddKind;
using lua_kind::GetKind;
using lua_kind::Kind;

// ---- Engine.Vector2, Engine.Vector3, Engine.Ray
std::string Num(float v) {
  // to_chars without a precision writes the shortest text that reads back as the same float and
  // ignores the locale: 0.1f gives "0.1" and 2.0f gives "2". No float needs 32 characters in that
  // form, so the error code is not looked at. The result has no terminating zero; the returned
  // pointer marks its end.
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
// The setters change the vector they are given in place, while V2Add, V2Sub and V2Scale leave
// their operands alone and return a new vector. A script therefore has to keep the result of Add,
// Sub or Scale.
float V2X(const vec2& v) { return v.x; }
float V2Y(const vec2& v) { return v.y; }
void SetV2X(vec2& v, float x) { v.x = x; }
void SetV2Y(vec2& v, float y) { v.y = y; }
float V2Magnitude(const vec2& v) { return glm::length(v); }
// The dot product of a vector with itself is its squared length, found without a square root: (3,
// 4) gives 25 where V2Magnitude gives 5. That is enough for comparing lengths, as long as both
// sides are squared.
float V2SqrMagnitude(const vec2& v) { return glm::dot(v, v); }
vec2 V2Add(const vec2& a, const vec2& b) { return a + b; }
vec2 V2Sub(const vec2& a, const vec2& b) { return a - b; }
vec2 V2Scale(const vec2& a, float s) { return a * s; }
// (1.5, -2) becomes "(1.5, -2)". Num keeps full precision, so two vectors that differ only in the
// last bit still print differently.
std::string V2Text(const vec2& v) { return "(" + Num(v.x) + ", " + Num(v.y) + ")"; }
std::tuple<float, float> V2Unpack(const vec2& v) { return {v.x, v.y}; }

float V3X(const vec3& v) { return v.x; }
float V3Y(const vec3& v) { return v.y; }
float V3Z(const vec3& v) { return v.z; }
void SetV3X(vec3& v, float x) { v.x = x; }
void SetV3Y(vec3& v, float y) { v.y = y; }
void SetV3Z(vec3& v, float z) { v.z = z; }
float V3Magnitude(const vec3& v) { return glm::length(v); }
vec3 V3Add(const vec3& a, const vec3& b) { return a + b; }
vec3 V3Sub(const vec3& a, const vec3& b) { return a - b; }
vec3 V3Scale(const vec3& a, float s) { return a * s; }
std::string V3Text(const vec3& v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
}
std::tuple<float, float, float> V3Unpack(const vec3& v) { return {v.x, v.y, v.z}; }

// With a unit direction, distances along the ray are plain lengths: a direction of (0, 0, 5) is
// stored as (0, 0, 1). Rays that a script builds come through here, because Engine.Ray offers no
// other way to make one.
engine::Ray MakeRay(const vec3& origin, const vec3& direction) {
  const float len = glm::length(direction);
  // A zero direction has length 0 and dividing by it would fill the ray with NaN, so it is kept as
  // it is. Code that receives a ray from Lua therefore can't assume a unit direction in every
  // case.
  return engine::Ray{origin, len > 0.0f ? direction / len : direction};
}
// Origin and direction have readers but no setters, so a script changes a ray by making a new one,
// which also sends the direction through MakeRay again.
vec3 RayOrigin(const engine::Ray& r) { return r.origin; }
vec3 RayDirection(const engine::Ray& r) { return r.direction; }
vec3 RayPoint(const engine::Ray& r, float distance) { return r.GetPoint(distance); }

// ---- Engine.Input, Engine.Touch
vec2 MousePosition() { return engine::Input::mousePosition(); }
vec2 ScrollDelta() { return engine::Input::mouseScrollDelta(); }
// The mode crosses as a plain number, and Engine.CursorLockMode in RegisterInputState gives
// scripts the names for it.
int LockState() { return static_cast<int>(engine::Input::lockState()); }
void SetLockState(int mode) {
  // The range is checked before the cast because a cast would turn any integer, such as 7, into an
  // enum value that names no mode. A refused number raises a Lua error and leaves the current mode
  // in place.
  if (mode < 0 || mode > 2) throw lua::ArgError(1, "Engine.CursorLockMode");
  engine::Input::SetLockState(static_cast<engine::CursorLockMode>(mode));
}
vec2 TouchPosition(const engine::Touch& t) { return t.position; }
vec2 TouchDelta(const engine::Touch& t) { return t.deltaPosition; }
// The number is the engine enum's own value. Scripts compare it with the hand-written
// Engine.TouchPhase table, so a change in the order of the engine's phases has to be repeated
// there.
int TouchPhaseOf(const engine::Touch& t) { return static_cast<int>(t.phase); }

// ---- Engine.Camera
vec3 CamWorldToScreen(const engine::Camera& c, const vec3& p) { return c.WorldToScreenPoint(p); }
vec3 CamScreenToWorld(const engine::Camera& c, const vec3& p) { return c.ScreenToWorldPoint(p); }
vec3 CamWorldToViewport(const engine::Camera& c, const vec3& p) { return c.WorldToViewportPoint(p); }
vec3 CamViewportToWorld(const engine::Camera& c, const vec3& p) { return c.ViewportToWorldPoint(p); }
vec3 CamScreenToViewport(const engine::Camera& c, const vec3& p) { return c.ScreenToViewportPoint(p); }
vec3 CamViewportToScreen(const engine::Camera& c, const vec3& p) { return c.ViewportToScreenPoint(p); }
engine::Ray CamScreenRay(const engine::Camera& c, const vec3& p) { return c.ScreenPointToRay(p); }
engine::Ray CamViewportRay(const engine::Camera& c, const vec3& p) { return c.ViewportPointToRay(p); }
engine::Camera* MainCamera() { return engine::Camera::main(); }

// ---- Engine.Canvas additions
int CanvasMode(const engine::Canvas& c) { return static_cast<int>(c.renderMode); }
void SetCanvasMode(engine::Canvas& c, int mode) {
  // The accepted numbers 0 to 2 are those of the RenderMode table registered with Engine.Canvas.
  // The error is raised before the assignment, so the canvas keeps its old mode when the number is
  // refused. A new mode needs both this bound and the table extended.
  if (mode < 0 || mode > 2) throw lua::ArgError(3, "Engine.Canvas.RenderMode");
  c.renderMode = static_cast<engine::Canvas::RenderMode>(mode);
}
engine::Camera* CanvasCamera(const engine::Canvas& c) { return c.worldCamera.Get(); }
void SetCanvasCamera(engine::Canvas& c, engine::Camera* camera) { c.worldCamera = camera; }
vorlan::LuaEventTrigger* GetTrigger(engine::SceneObject& o) { return o.GetComponent<vorlan::LuaEventTrigger>(); }
// Adds without first looking for a trigger on the object. A script that wants to reuse an existing
// one asks with Get before it calls Add.
vorlan::LuaEventTrigger* AddTrigger(engine::SceneObject& o) { return o.AddComponent<vorlan::LuaEventTrigger>(); }

// ---- Engine.RaycastResult
engine::SceneObject* ResultObject(const engine::RaycastResult& r) { return r.gameObject.Get(); }
// The module, like the game object, is resolved through Get() each time the property is read,
// while distance, depth and the positions are values stored in the copied result. A result kept by
// a script for some frames can thus mix old numbers with a fresh look at its objects.
engine::BaseRaycaster* ResultModule(const engine::RaycastResult& r) { return r.module.Get(); }
float ResultDistance(const engine::RaycastResult& r) { return r.distance; }
int ResultDepth(const engine::RaycastResult& r) { return r.depth; }
int ResultSortingOrder(const engine::RaycastResult& r) { return r.sortingOrder; }
vec3 ResultWorldPosition(const engine::RaycastResult& r) { return r.worldPosition; }
vec3 ResultWorldNormal(const engine::RaycastResult& r) { return r.worldNormal; }
vec2 ResultScreenPosition(const engine::RaycastResult& r) { return r.screenPosition; }
bool ResultValid(const engine::RaycastResult& r) { return r.isValid(); }

// ---- Engine.PointerEventData additions
engine::RaycastResult CurrentRaycast(const engine::PointerEventData& e) { return e.pointerCurrentRaycast; }
// Both raycasts are returned by value, so a result that a script has read stays as it was even
// when the live event moves on to another object.
engine::RaycastResult PressRaycast(const engine::PointerEventData& e) { return e.pointerPressRaycast; }
vec2 PointerPositionVector(const engine::PointerEventData& e) { return e.position; }
engine::Camera* EnterCamera(const engine::PointerEventData& e) { return e.enterEventCamera(); }
engine::Camera* PressCamera(const engine::PointerEventData& e) { return e.pressEventCamera(); }

// ---- Engine.EventSystem and the modules
engine::EventSystem* CurrentEventSystem() { return engine::EventSystem::current(); }
// Lua passes just a point, so a throwaway event is built around it with only the position set;
// everything else in it keeps its default. The engine fills a local list that is returned by
// value, and an empty list means nothing was reported under the point.
std::vector<engine::RaycastResult> RaycastAllAt(const engine::EventSystem& es, vec2 screenPoint) {
  engine::PointerEventData e;
  e.position = screenPoint;
  std::vector<engine::RaycastResult> results;
  es.RaycastAll(e, results);
  return results;
}
engine::SceneObject* SelectedObject(const engine::EventSystem& es) { return es.currentSelectedGameObject(); }
void SetSelected(engine::EventSystem& es, engine::SceneObject* o) { es.SetSelectedGameObject(o); }
engine::BaseInputModule* CurrentModule(const engine::EventSystem& es) { return es.currentInputModule(); }
bool PointerOver(engine::BaseInputModule& m, int pointerId) { return m.IsPointerOverGameObject(pointerId); }
engine::Camera* RaycasterCamera(const engine::BaseRaycaster& r) { return r.eventCamera(); }

// ---- physics
engine::Collider2D* Hit2DCollider(const engine::RaycastHit2D& h) { return h.collider.Get(); }
vec2 Hit2DPoint(const engine::RaycastHit2D& h) { return h.point; }
vec2 Hit2DNormal(const engine::RaycastHit2D& h) { return h.normal; }
vec2 Hit2DCentroid(const engine::RaycastHit2D& h) { return h.centroid; }
float Hit2DDistance(const engine::RaycastHit2D& h) { return h.distance; }
float Hit2DFraction(const engine::RaycastHit2D& h) { return h.fraction; }
engine::Collider* HitCollider(const engine::RaycastHit& h) { return h.collider.Get(); }
vec3 HitPoint(const engine::RaycastHit& h) { return h.point; }
vec3 HitNormal(const engine::RaycastHit& h) { return h.normal; }
float HitDistance(const engine::RaycastHit& h) { return h.distance; }

vec2 ColliderOffset(const engine::Collider2D& c) { return c.offset; }
void SetColliderOffset(engine::Collider2D& c, const vec2& v) { c.offset = v; }
vec2 BoxSize(const engine::BoxCollider2D& c) { return c.size; }
void SetBoxSize(engine::BoxCollider2D& c, const vec2& v) { c.size = v; }
vec3 Box3Size(const engine::BoxCollider& c) { return c.size; }
void SetBox3Size(engine::BoxCollider& c, const vec3& v) { c.size = v; }
vec3 ColliderCenter(const engine::Collider& c) { return c.center; }
void SetColliderCenter(engine::Collider& c, const vec3& v) { c.center = v; }
void SetLayer2D(engine::Collider2D& c, int layer) {
  // The index is checked against the engine's layer count before it is stored, so a refused number
  // leaves the collider on its old layer. The "0..31" in the message is fixed text and has to be
  // kept in step with kLayerCount by hand.
  if (layer < 0 || layer >= engine::LayerMask::kLayerCount) throw lua::ArgError(2, "layer 0..31");
  c.layer = layer;
}
int Layer2D(const engine::Collider2D& c) { return c.layer; }
bool OverlapPoint(engine::Collider2D& c, const vec2& p) { return c.OverlapPoint(p); }

// A function's address carries no default arguments, so each argument count that Lua may use needs
// a function of its own. This one leaves distance and mask to the engine's defaults; the next two
// pass one or both of them.
engine::RaycastHit2D Raycast2D(const vec2& o, const vec2& d) { return engine::Physics2D::Raycast(o, d); }
engine::RaycastHit2D Raycast2DLength(const vec2& o, const vec2& d, float distance) {
  return engine::Physics2D::Raycast(o, d, distance);
}
engine::RaycastHit2D Raycast2DMask(const vec2& o, const vec2& d, float distance, std::int32_t mask) {
  return engine::Physics2D::Raycast(o, d, distance, mask);
}
engine::Collider2D* OverlapAt(const vec2& p) { return engine::Physics2D::OverlapPoint(p); }
engine::Collider2D* OverlapAtMask(const vec2& p, std::int32_t mask) { return engine::Physics2D::OverlapPoint(p, mask); }
// The engine call wants origin and direction separately, so the ray is taken apart here. There is
// a form with neither distance nor mask and one with both, but none with a distance alone.
engine::RaycastHit2D RayIntersection(const engine::Ray& r) {
  return engine::Physics2D::GetRayIntersection(r.origin, r.direction);
}
engine::RaycastHit2D RayIntersectionMask(const engine::Ray& r, float distance, std::int32_t mask) {
  return engine::Physics2D::GetRayIntersection(r.origin, r.direction, distance, mask);
}
// The hit is returned even when nothing was found, and then it holds whatever the engine left in a
// default-made RaycastHit. Scripts have to test the first result before they use the second.
std::tuple<bool, engine::RaycastHit> Raycast3D(const engine::Ray& r) {
  engine::RaycastHit hit;
  const bool found = engine::Physics::Raycast(r.origin, r.direction, hit);
  return {found, hit};
}
std::tuple<bool, engine::RaycastHit> Raycast3DMask(const engine::Ray& r, float distance, std::int32_t mask) {
  engine::RaycastHit hit;
  const bool found = engine::Physics::Raycast(r.origin, r.direction, hit, distance, mask);
  return {found, hit};
}
// Joins the masks with a bitwise or, so order and repeated names make no difference: masks 8 and
// 32 give 40, and a second 8 still gives 40. An empty list gives 0, a mask without any layer.
std::int32_t MaskOf(const std::vector<std::string>& names) {
  std::int32_t mask = 0;
  for (const std::string& n : names) mask |= engine::LayerMask::GetMask(n);
  return mask;
}
// The form for a single name, so that a script need not wrap one layer in a table. It shares the
// Lua name GetMask with MaskOf.
std::int32_t MaskOfOne(std::string_view name) { return engine::LayerMask::GetMask(name); }
const std::string& LayerName(int layer) { return engine::LayerMask::LayerToName(layer); }

// ---- RaycastWithHit
engine::RaycastHit2D RwhRaycast2D(const vec2& o, const vec2& d) { return RaycastWithHit::Raycast2D(o, d); }
// Unlike Raycast3D this answers only the hit, without a flag beside it, so a script has to judge
// from the hit itself whether something was struck.
engine::RaycastHit RwhRaycast(const engine::Ray& r) { return RaycastWithHit::Raycast(r); }
engine::RaycastHit RwhRaycastMask(const engine::Ray& r, float distance, int mask) {
  return RaycastWithHit::RaycastWithLengthAndLayerMask(r, distance, mask);
}
// Takes a 3D ray although it answers a 2D hit, whereas RwhRaycast2D takes a 2D origin and
// direction. The two are not interchangeable forms of one call.
engine::RaycastHit2D Rwh2DMask(const engine::Ray& r, float distance, int mask) {
  return RaycastWithHit::Raycast2DWithLengthAndLayerMask(r, distance, mask);
}

// ---- the raycasting components
engine::GraphicRaycaster* OgrRaycaster(const OptimizedGraphicRaycaster& o) { return o.m_graphicRaycaster.Get(); }
// Builds a new list on each call, in the manager's order. Changing the returned list does not
// touch the manager; scripts use Register and Unregister for that.
std::vector<engine::GraphicRaycaster*> Registered(const OptimizedGraphicRaycasterManager& m) {
  std::vector<engine::GraphicRaycaster*> out;
  // Entries that no longer refer to a raycaster are left out, so the result may be shorter than
  // the manager's own list, and an index into one is not an index into the other.
  for (const auto& r : m.m_graphicRaycasters)
    if (r) out.push_back(r.Get());
  return out;
}
vec2 DragStartTouch(const CameraDrag& d) { return d.mStartTouchPos; }
vec3 DragStartCamera(const CameraDrag& d) { return d.mStartCameraPos; }
engine::SceneObject* DragIslandInput(const CameraDrag& d) { return d.IslandInput.Get(); }
void SetDragIslandInput(CameraDrag& d, engine::SceneObject* o) { d.IslandInput = o; }
// Lets a script that receives pointer events itself feed them to the component's own handlers. The
// event is passed on by const reference and nothing is kept here.
void DragDown(CameraDrag& d, const engine::PointerEventData& e) { d.OnDown(e); }
void DragMove(CameraDrag& d, const engine::PointerEventData& e) { d.OnDrag(e); }
void DragUp(CameraDrag& d, const engine::PointerEventData& e) { d.OnUp(e); }

// ---- TestInput
QXInputManager* Manager() { return &QXInputManager::Instance(); }
// The listener is optional: without a valid function the action stays empty and is handed over
// like that, so the manager has to accept an empty action. The returned flag is the manager's own
// answer to whether recording began.
bool StartRecord(QXInputManager& m, lua::LuaFunction listener) {
  QXInputManager::CaptureAction action;
  // The closure takes over the reference to the Lua function, which therefore lives as long as the
  // manager keeps the action and not just for this call.
  if (listener.valid()) action = [fn = std::move(listener)](const std::string& block) { fn.CallLogged(block); };
  return m.StartRecord(std::move(action));
}

// A script is one text of lines or a table of lines.
std::vector<std::string> ScriptLines(const lua::LuaRef& script) {
  // The value has to be pushed onto the stack of the state that the reference belongs to, so the
  // state is taken from the reference itself.
  lua_State* L = script.state();
  std::vector<std::string> lines;
  // A reference without a state holds nothing that could be pushed, so it counts as a script with
  // no lines and raises no error.
  if (!L) return lines;
  script.Push(L);
  // lua_type is asked for the exact type because lua_isstring also says yes to numbers. A number
  // given as the script thus ends in the argument error below and is not replayed as a line of
  // digits.
  if (lua_type(L, -1) == LUA_TSTRING) {
    std::size_t n = 0;
    // The length comes from Lua, so a zero byte inside the text does not cut it short. The view
    // made from it points into Lua's own string, which is why the value stays on the stack until
    // every line has been copied.
    const char* s = lua_tolstring(L, -1, &n);
    const std::string_view text(s, n);
    // "a\nb\n" has size 4: the first round takes "a" and moves to 2, the second takes "b" and
    // moves to 4, which ends the loop. A final newline thus adds no empty line, while an empty
    // line in the middle is kept. An empty text gives no lines. A "\r" before the newline stays
    // part of its line.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t nl = text.find('\n', at);
      // The last line may lack its newline. The end of the text then serves as its end, and the
      // step past it makes the position size + 1, which also stops the loop.
      if (nl == std::string_view::npos) nl = text.size();
      lines.emplace_back(text.substr(at, nl - at));
      at = nl + 1;
    }
    lua_pop(L, 1);
  } else if (lua_type(L, -1) == LUA_TTABLE) {
    lines = lua::Stack<std::vector<std::string>>::Get(L, -1);
    lua_pop(L, 1);
  } else {
    // The value is popped before the throw, since nothing after the throw runs here and the value
    // would stay on the stack.
    lua_pop(L, 1);
    throw lua::ArgError(2, "string or table of lines");
  }
  return lines;
}
bool StartReplay(QXInputManager& m, lua::LuaRef script, lua::LuaFunction finish, lua::LuaFunction progress) {
  // The lines are copied out of Lua first. A script of the wrong type raises its error here,
  // before the callbacks are wrapped and before the manager is asked to start anything.
  const std::vector<std::string> lines = ScriptLines(script);
  // Both actions start out empty and are filled only for valid functions, so a script may leave
  // out either callback. As in StartRecord, the closures own their Lua functions.
  QXInputManager::FinishAction onFinish;
  QXInputManager::ReplayAction onProgress;
  if (finish.valid())
    onFinish = [fn = std::move(finish)](bool ok, const std::string& message) { fn.CallLogged(ok, message); };
  if (progress.valid())
    onProgress = [fn = std::move(progress)](bool ok, const std::string& expected, const std::string& actual,
                                            double percent) { fn.CallLogged(ok, expected, actual, percent); };
  return m.StartReplay(lines, std::move(onFinish), std::move(onProgress));
}
int GameSpeed(const QXInputManager& m) { return m.GameSpeedForTest(); }
void SetGameSpeed(QXInputManager& m, int speed) {
  // The manager decides which speeds it takes and answers false for the others. Turning that into
  // an error keeps an assignment such as 0 from being dropped without the script noticing.
  if (!m.SetGameSpeedForTest(speed)) throw lua::ArgError(3, "game speed of at least 1");
}
bool Ignored(const QXInputManager& m, std::string_view path) { return m.IsIgnoredPointerEvent(path); }
bool ComparePaths(std::string_view a, std::string_view b) { return QXInputManager::ComparePath(a, b); }
std::string CorrectPath(const QXInputManager& m, const std::string& path) { return m.TryToGetCorrectPath(path); }

vec2 RecordPosition(const QXPointerEventData& e) { return e.recordPosition; }
// The record fields are written on the event object itself and not on a copy, so what a handler
// sets here can be seen by code that reads the same event later.
void SetRecordPosition(QXPointerEventData& e, const vec2& p) { e.recordPosition = p; }
engine::SceneObject* RecordObject(const QXPointerEventData& e) { return e.recordGameObject.Get(); }
void SetRecordObject(QXPointerEventData& e, engine::SceneObject* o) { e.recordGameObject = o; }

vec2 EventPosition(const QXInputEvent& e) { return e.position; }
void SetEventPosition(QXInputEvent& e, const vec2& p) { e.position = p; }
std::string EventJson(const QXInputEvent& e) { return e.ToJson(); }
std::optional<QXInputEvent> EventFromJson(std::string_view line) {
  // The line is parsed into a fresh event that is given out only when FromJson succeeds. A line
  // that fails halfway therefore yields no value at all and never a partly filled event.
  QXInputEvent e;
  if (!e.FromJson(line)) return std::nullopt;
  return e;
}
std::string GameObjectPath(const engine::SceneObject* o) { return TestInput::QXInputModule::GetGameObjectPath(o); }

// ---- Engine.TestPointer: test builds only.
engine::ScriptedInput& Pointer() {
  // The functions below all reach the scripted input through Pointer(), so this one check covers
  // them, including a mere read of the pending count. It runs on each call and before any input
  // state is changed.
  if (!ProjectConfig::IS_TEST_MODE()) throw std::runtime_error("Engine.TestPointer works in test builds only");
  // Done on each use, so that code asking for mousePresent finds a mouse even on a device without
  // one while the scripted pointer is at work.
  engine::Input::SetMousePresent(true);
  return engine::ScriptedInput::Shared();
}
void PointerDown(float x, float y) { Pointer().Down({x, y}); }
void PointerMove(float x, float y) { Pointer().Move({x, y}); }
void PointerUp(float x, float y) { Pointer().Up({x, y}); }
void PointerTap(float x, float y) { Pointer().Tap({x, y}); }
void PointerWait(int frames) { Pointer().Wait(frames); }
// The count is turned into a signed 64-bit number for Lua. A test can read it until it reaches 0
// to learn that its queued actions have been taken.
std::int64_t PointerPending() { return static_cast<std::int64_t>(Pointer().pending()); }

// A property bound with one function can only be read, and one with two can also be assigned. The
// magnitudes are computed from x and y and so have no setter.
void RegisterVectors(lua::LuaEnv& env) {
  env.Class<vec2>("Engine.Vector2")
      .Constructor<float, float>()
      .Property<&V2X, &SetV2X>("x")
      .Property<&V2Y, &SetV2Y>("y")
      .Property<&V2Magnitude>("magnitude")
      .Property<&V2SqrMagnitude>("sqrMagnitude")
      .Method<&V2Add>("Add")
      .Method<&V2Sub>("Sub")
      .Method<&V2Scale>("Scale")
      .Method<&V2Unpack>("Unpack")
      .Method<&V2Text>("ToString")
      .Note("A copy: changing one never changes the value it was read from.");
  env.Class<vec3>("Engine.Vector3")
      .Constructor<float, float, float>()
      .Property<&V3X, &SetV3X>("x")
      .Property<&V3Y, &SetV3Y>("y")
      .Property<&V3Z, &SetV3Z>("z")
      .Property<&V3Magnitude>("magnitude")
      .Method<&V3Add>("Add")
      .Method<&V3Sub>("Sub")
      .Method<&V3Scale>("Scale")
      .Method<&V3Unpack>("Unpack")
      .Method<&V3Text>("ToString")
      .Note("A copy: changing one never changes the value it was read from.");
  // New is bound to MakeRay and not declared as a plain constructor, because the direction has to
  // be brought to unit length before the ray is stored.
  env.Class<engine::Ray>("Engine.Ray")
      .StaticMethod<&MakeRay>("New")
      .Property<&RayOrigin>("origin")
      .Property<&RayDirection>("direction")
      .Method<&RayPoint>("GetPoint")
      .Note("Ray.New(origin, direction) makes the direction unit length.");
}

void RegisterInputState(lua::LuaEnv& env) {
  // Nothing on a touch can be written. A script asks GetTouch again to see newer values, since a
  // touch it has kept does not change.
  env.Class<engine::Touch>("Engine.Touch")
      .ReadOnlyField<&engine::Touch::fingerId>("fingerId")
      .Property<&TouchPosition>("position")
      .Property<&TouchDelta>("deltaPosition")
      .Property<&TouchPhaseOf>("phase")
      .ReadOnlyField<&engine::Touch::tapCount>("tapCount");
  // These numbers are written by hand and must equal the engine's enum values, because
  // TouchPhaseOf returns those values by a bare cast.
  env.Enum("Engine.TouchPhase", {{"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3}, {"Canceled", 4}});
  env.Enum("Engine.CursorLockMode", {{"None", 0}, {"Locked", 1}, {"Confined", 2}});
  // The static properties call their function on each read, so a script always gets the present
  // state. Only lockState has a setter; all else here is read-only to Lua.
  env.Class<engine::Input>("Engine.Input")
      .StaticMethod<&engine::Input::GetMouseButton>("GetMouseButton")
      .StaticMethod<&engine::Input::GetMouseButtonDown>("GetMouseButtonDown")
      .StaticMethod<&engine::Input::GetMouseButtonUp>("GetMouseButtonUp")
      .StaticMethod<&engine::Input::GetTouch>("GetTouch")
      .StaticProperty<&MousePosition>("mousePosition")
      .StaticProperty<&ScrollDelta>("mouseScrollDelta")
      .StaticProperty<&engine::Input::mousePresent>("mousePresent")
      .StaticProperty<&engine::Input::touchSupported>("touchSupported")
      .StaticProperty<&engine::Input::touchCount>("touchCount")
      .StaticProperty<&LockState, &SetLockState>("lockState");
  // The class is registered in all builds. A script outside a test build can thus still name it,
  // and the failure comes from Pointer() as an error with a clear text, not as a missing global.
  env.Class<engine::ScriptedInput>("Engine.TestPointer")
      .StaticMethod<&PointerDown>("Down")
      .StaticMethod<&PointerMove>("Move")
      .StaticMethod<&PointerUp>("Up")
      .StaticMethod<&PointerTap>("Tap")
      .StaticMethod<&PointerWait>("Wait")
      .StaticProperty<&PointerPending>("pending")
      .Note("Test builds only (app.test_mode): each action is played into the mouse on a frame of its own; "
            "Tap is a press and a release on two frames. Elsewhere every call raises an error.");
}

void RegisterCameraAndEvents(lua::LuaEnv& env) {
  Kind<engine::Camera, engine::Behaviour>(env, "Engine.Camera")
      .StaticProperty<&MainCamera>("main")
      .Field<&engine::Camera::orthographic>("orthographic")
      .Field<&engine::Camera::orthographicSize>("orthographicSize")
      .Field<&engine::Camera::fieldOfView>("fieldOfView")
      .Field<&engine::Camera::nearClipPlane>("nearClipPlane")
      .Field<&engine::Camera::farClipPlane>("farClipPlane")
      .Field<&engine::Camera::depth>("depth")
      .Property<&engine::Camera::pixelWidth>("pixelWidth")
      .Property<&engine::Camera::pixelHeight>("pixelHeight")
      .Property<&engine::Camera::aspect>("aspect")
      .Method<&CamWorldToScreen>("WorldToScreenPoint")
      .Method<&CamScreenToWorld>("ScreenToWorldPoint")
      .Method<&CamWorldToViewport>("WorldToViewportPoint")
      .Method<&CamViewportToWorld>("ViewportToWorldPoint")
      .Method<&CamScreenToViewport>("ScreenToViewportPoint")
      .Method<&CamViewportToScreen>("ViewportToScreenPoint")
      .Method<&CamScreenRay>("ScreenPointToRay")
      .Method<&CamViewportRay>("ViewportPointToRay");
  // The mode goes through a checked setter, while planeDistance is exposed as a plain field and
  // takes whatever number the script assigns. The event camera is read-only; a script sets
  // worldCamera instead.
  env.Class<engine::Canvas>("Engine.Canvas")
      .Property<&CanvasMode, &SetCanvasMode>("renderMode")
      .Property<&CanvasCamera, &SetCanvasCamera>("worldCamera")
      .Field<&engine::Canvas::planeDistance>("planeDistance")
      .Property<&engine::Canvas::eventCamera>("eventCamera")
      .Enum("RenderMode", {{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}});
  env.Class<vorlan::LuaEventTrigger>("LuaEventTrigger")
      .StaticMethod<&GetTrigger>("Get")
      .StaticMethod<&AddTrigger>("Add");
  env.Class<engine::RaycastResult>("Engine.RaycastResult")
      .Property<&ResultObject>("gameObject")
      .Property<&ResultModule>("module")
      .Property<&ResultDistance>("distance")
      .Property<&ResultDepth>("depth")
      .Property<&ResultSortingOrder>("sortingOrder")
      .Property<&ResultWorldPosition>("worldPosition")
      .Property<&ResultWorldNormal>("worldNormal")
      .Property<&ResultScreenPosition>("screenPosition")
      .Property<&ResultValid>("isValid");
  env.Class<engine::PointerEventData>("Engine.PointerEventData")
      .Property<&CurrentRaycast>("pointerCurrentRaycast")
      .Property<&PressRaycast>("pointerPressRaycast")
      .Property<&PointerPositionVector>("positionVector")
      .Property<&EnterCamera>("enterEventCamera")
      .Property<&PressCamera>("pressEventCamera");
  // Stands ahead of the graphic and 2D physics raycasters, which both name it as their base, so
  // eventCamera is declared once here for the two of them.
  env.Class<engine::BaseRaycaster>("Engine.BaseRaycaster")
      .Base<engine::Behaviour>()
      .Property<&RaycasterCamera>("eventCamera");
  Kind<engine::GraphicRaycaster, engine::BaseRaycaster>(env, "Engine.GraphicRaycaster")
      .Field<&engine::GraphicRaycaster::ignoreReversedGraphics>("ignoreReversedGraphics");
  Kind<engine::Physics2DRaycaster, engine::BaseRaycaster>(env, "Engine.Physics2DRaycaster")
      .Field<&engine::Physics2DRaycaster::eventMask>("eventMask");
  // RaycastAll differs from the engine's method of the same name: it takes a screen point and
  // returns the list, where the engine takes an event and fills a list. The selected object is
  // read as a property but changed through the method SetSelectedGameObject.
  Kind<engine::EventSystem, engine::Behaviour>(env, "Engine.EventSystem")
      .StaticProperty<&CurrentEventSystem>("current")
      .Field<&engine::EventSystem::pixelDragThreshold>("pixelDragThreshold")
      .Property<&SelectedObject>("currentSelectedGameObject")
      .Property<&CurrentModule>("currentInputModule")
      .Property<&engine::EventSystem::isFocused>("isFocused")
      .Method<&SetSelected>("SetSelectedGameObject")
      .Method<&RaycastAllAt>("RaycastAll")
      .Note("RaycastAll(screenPoint) answers what lies under a screen point, topmost first.");
  env.Class<engine::BaseInputModule>("Engine.BaseInputModule")
      .Base<engine::Behaviour>()
      .Method<&PointerOver>("IsPointerOverGameObject");
  Kind<engine::StandaloneInputModule, engine::BaseInputModule>(env, "Engine.StandaloneInputModule")
      .Field<&engine::StandaloneInputModule::m_ForceModuleActive>("forceModuleActive");
}

void RegisterPhysics(lua::LuaEnv& env) {
  env.Class<engine::RaycastHit2D>("Engine.RaycastHit2D")
      .Property<&Hit2DCollider>("collider")
      .Property<&Hit2DPoint>("point")
      .Property<&Hit2DNormal>("normal")
      .Property<&Hit2DCentroid>("centroid")
      .Property<&Hit2DDistance>("distance")
      .Property<&Hit2DFraction>("fraction");
  env.Class<engine::RaycastHit>("Engine.RaycastHit")
      .Property<&HitCollider>("collider")
      .Property<&HitPoint>("point")
      .Property<&HitNormal>("normal")
      .Property<&HitDistance>("distance");
  // The layer is bound through SetLayer2D and not as a plain field, so that assignments from Lua
  // pass the range check.
  env.Class<engine::Collider2D>("Engine.Collider2D")
      .Base<engine::Behaviour>()
      .Property<&Layer2D, &SetLayer2D>("layer")
      .Property<&ColliderOffset, &SetColliderOffset>("offset")
      .Method<&OverlapPoint>("OverlapPoint");
  Kind<engine::BoxCollider2D, engine::Collider2D>(env, "Engine.BoxCollider2D").Property<&BoxSize, &SetBoxSize>("size");
  Kind<engine::CircleCollider2D, engine::Collider2D>(env, "Engine.CircleCollider2D")
      .Field<&engine::CircleCollider2D::radius>("radius");
  env.Class<engine::Collider>("Engine.Collider")
      .Base<engine::Behaviour>()
      .Field<&engine::Collider::layer>("layer")
      .Property<&ColliderCenter, &SetColliderCenter>("center");
  Kind<engine::BoxCollider, engine::Collider>(env, "Engine.BoxCollider").Property<&Box3Size, &SetBox3Size>("size");
  Kind<engine::SphereCollider, engine::Collider>(env, "Engine.SphereCollider").Field<&engine::SphereCollider::radius>("radius");
  // The forms of Raycast differ in their argument count (2, 3 or 4) and so do those of
  // OverlapPoint (1 or 2). GetRayIntersection takes 1 or 3, so a script that wants to give a
  // distance has to give a mask as well.
  env.Class<engine::Physics2D>("Engine.Physics2D")
      .StaticMethod<&Raycast2D, &Raycast2DLength, &Raycast2DMask>("Raycast")
      .StaticMethod<&OverlapAt, &OverlapAtMask>("OverlapPoint")
      .StaticMethod<&RayIntersection, &RayIntersectionMask>("GetRayIntersection")
      .Note("A zero direction is a point query; a collider holding the origin is hit at fraction 0.");
  env.Class<engine::Physics>("Engine.Physics")
      .StaticMethod<&Raycast3D, &Raycast3DMask>("Raycast")
      .Note("Raycast(ray[, maxDistance, layerMask]) answers whether something was hit and the hit.");
  // The two forms of GetMask both take one argument and differ only by its type, a string or a
  // table of names. Adding another one-argument form needs a type that can be told apart from
  // these.
  env.Class<engine::LayerMask>("Engine.LayerMask")
      .StaticMethod<&engine::LayerMask::NameToLayer>("NameToLayer")
      .StaticMethod<&LayerName>("LayerToName")
      .StaticMethod<&MaskOfOne, &MaskOf>("GetMask");
}

void RegisterRaycasting(lua::LuaEnv& env) {
  env.Class<RaycastWithHit>("RaycastWithHit")
      .StaticMethod<&RwhRaycast>("Raycast")
      .StaticMethod<&RwhRaycast2D>("Raycast2D")
      .StaticMethod<&RwhRaycastMask>("RaycastWithLengthAndLayerMask")
      .StaticMethod<&Rwh2DMask>("Raycast2DWithLengthAndLayerMask");
  Kind<RaycastFilter, engine::Behaviour>(env, "RaycastFilter").Field<&RaycastFilter::FilterLayerName>("FilterLayerName");
  // m_graphicRaycasters is bound to Registered, which builds a new list on each read. A script
  // that loops over it should read the property once and keep the result.
  Kind<OptimizedGraphicRaycasterManager, engine::Behaviour>(env, "OptimizedGraphicRaycasterManager")
      .StaticProperty<&OptimizedGraphicRaycasterManager::Instance>("Instance")
      .Property<&OptimizedGraphicRaycasterManager::current>("current")
      .Property<&Registered>("m_graphicRaycasters")
      .Method<&OptimizedGraphicRaycasterManager::Register>("Register")
      .Method<&OptimizedGraphicRaycasterManager::Unregister>("Unregister")
      .Method<&OptimizedGraphicRaycasterManager::Solo>("Solo")
      .Method<&OptimizedGraphicRaycasterManager::Unsolo>("Unsolo");
  Kind<OptimizedGraphicRaycaster, engine::Behaviour>(env, "OptimizedGraphicRaycaster")
      .Property<&OgrRaycaster>("m_graphicRaycaster")
      .Method<&OptimizedGraphicRaycaster::Solo>("Solo")
      .Method<&OptimizedGraphicRaycaster::Unsolo>("Unsolo");
  Kind<SceneCamera, engine::Behaviour>(env, "SceneCamera")
      .StaticProperty<&SceneCamera::s_camera>("s_camera")
      .StaticMethod<&SceneCamera::IsInViewport>("IsInViewport");
  // The drag state can be read but not set from Lua; it changes through the handlers OnDown,
  // OnDrag and OnUp. IslandInput is the one member here that a script may assign.
  Kind<CameraDrag, engine::Behaviour>(env, "CameraDrag")
      .Property<&DragStartTouch>("mStartTouchPos")
      .Property<&DragStartCamera>("mStartCameraPos")
      .ReadOnlyField<&CameraDrag::mScreenFactor>("mScreenFactor")
      .Property<&DragIslandInput, &SetDragIslandInput>("IslandInput")
      .Property<&CameraDrag::dragging>("dragging")
      .Method<&DragDown>("OnDown")
      .Method<&DragMove>("OnDrag")
      .Method<&DragUp>("OnUp")
      .Method<&CameraDrag::OnCloseInput>("OnCloseInput");
}

void RegisterTestInput(lua::LuaEnv& env) {
  // Derives from Engine.PointerEventData, so handlers find the usual pointer members on it too.
  // The name is read-only, while the record fields are open to writing because handlers fill them
  // in.
  env.Class<QXPointerEventData>("TestInput.QXPointerEventData")
      .Base<engine::PointerEventData>()
      .ReadOnlyField<&QXPointerEventData::name>("name")
      .Field<&QXPointerEventData::recordGameObjectPath>("recordGameObjectPath")
      .Field<&QXPointerEventData::recordCameraPath>("recordCameraPath")
      .Property<&RecordPosition, &SetRecordPosition>("recordPosition")
      .Property<&RecordObject, &SetRecordObject>("recordGameObject")
      .Note("The live event of the recording module: a script that handles a touch sets the record fields "
            "so that it is recorded under a pseudo path (\"!…\").");
  // FromJson and ToJson let a script take a recorded line apart, edit it and write it back. The id
  // can be read but not changed on the way.
  env.Class<QXInputEvent>("TestInput.QXInputEvent")
      .StaticMethod<&EventFromJson>("FromJson")
      .ReadOnlyField<&QXInputEvent::id>("id")
      .Field<&QXInputEvent::time>("time")
      .Field<&QXInputEvent::state>("state")
      .Field<&QXInputEvent::path>("path")
      .Field<&QXInputEvent::camera>("camera")
      .Field<&QXInputEvent::handlerPath>("handlerPath")
      .Property<&EventPosition, &SetEventPosition>("position")
      .Method<&EventJson>("ToJson");
  env.Class<TestInput::QXInputModule>("TestInput.QXInputModule")
      .Base<engine::StandaloneInputModule>()
      .StaticMethod<&GameObjectPath>("GetGameObjectPath")
      .Method<&TestInput::QXInputModule::GetCurrentFocusedGameObject>("GetCurrentFocusedGameObject");
  // Scripts reach the manager through Instance, as no constructor is bound. GameSpeedForTest goes
  // through the checked setter, whereas m_IgnoreList and releaseTime are plain fields.
  env.Class<QXInputManager>("TestInput.QXInputManager")
      .StaticProperty<&Manager>("Instance")
      .Property<&GameSpeed, &SetGameSpeed>("GameSpeedForTest")
      .Property<&QXInputManager::recording>("recording")
      .Property<&QXInputManager::replaying>("replaying")
      .Field<&QXInputManager::m_IgnoreList>("m_IgnoreList")
      .Field<&QXInputManager::releaseTime>("releaseTime")
      .Method<&StartRecord>("StartRecord")
      .Method<&QXInputManager::StopRecord>("StopRecord")
      .Method<&StartReplay>("StartReplay")
      .Method<&QXInputManager::StopReplay>("StopReplay")
      .Method<&Ignored>("IsIgnoredPointerEvent")
      .Method<&QXInputManager::ClearReplayActions>("ClearReplayActions")
      .Method<&CorrectPath>("TryToGetCorrectPath")
      .StaticMethod<&ComparePaths>("ComparePath")
      .Note("StartRecord(listener(block)); StartReplay(script, finish(ok, message), progress(ok, expected, actual, "
            "percent)) takes the script as one text of lines or a table of lines. Recording and replaying exclude "
            "each other; GameSpeedForTest below 1 raises an error.");
}

}  // namespace

// RegisterTestInput comes after RegisterCameraAndEvents because its classes name
// Engine.PointerEventData and Engine.StandaloneInputModule as bases. Keep base classes ahead of
// the classes built on them when adding a group.
void RegisterInputLuaClasses(lua::LuaEnv& env) {
  RegisterVectors(env);
  RegisterInputState(env);
  RegisterCameraAndEvents(env);
  RegisterPhysics(env);
  RegisterRaycasting(env);
  RegisterTestInput(env);
}

// This is separate from the Lua classes above: it makes the components known to the engine's
// component registry by name. A new component that scripts should also use needs an entry in both
// places.
void RegisterInputComponents() {
  engine::RegisterPhysicsComponents();
  auto& registry = engine::ComponentRegistry::Instance();
  // The text names the field for the registry and the member pointer says where its value lives.
  // Renaming the C++ member leaves the registered name alone, and changing the text changes the
  // name that stored data would have to use.
  registry.Add<engine::Physics2DRaycaster>("Physics2DRaycaster").Field("eventMask", &engine::Physics2DRaycaster::eventMask);
  registry.Add<RaycastFilter>("RaycastFilter").Field("FilterLayerName", &RaycastFilter::FilterLayerName);
  registry.Add<OptimizedGraphicRaycaster>("OptimizedGraphicRaycaster");
  registry.Add<OptimizedGraphicRaycasterManager>("OptimizedGraphicRaycasterManager");
  registry.Add<SceneCamera>("SceneCamera");
  registry.Add<CameraDrag>("CameraDrag").Field("IslandInput", &CameraDrag::IslandInput);
  // Entered here only and given no Lua class, since its whole work is done in Awake and it has no
  // members for a script to use.
  registry.Add<KeptAcrossLoads>("KeptAcrossLoads");
}

}  // namespace vorlan
