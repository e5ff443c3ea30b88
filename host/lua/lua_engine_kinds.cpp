// UI events take Lua functions as listeners (called on the main thread, errors logged). Colours
// cross as four numbers r, g, b, a. File paths go through engine::AppFiles, so a script reaches
// only the application's own directories.
#include "host/lua/lua_engine_kinds.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/app_files.h"
#include "engine/core/stopwatch.h"
#include "engine/core/system_info.h"
#include "engine/core/uri.h"
#include "engine/motion/animator.h"
#include "engine/motion/particle_system.h"
#include "engine/render/render_components.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_data.h"
#include "engine/ui/input_field.h"
#include "engine/ui/toggle.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_optional.h"
#include "host/lua/lua_component_kind.h"

namespace vorlan {
namespace {

using lua::LuaFunction;
using Color = std::tuple<float, float, float, float>;

using lua_kind::AddKind;
using lua_kind::GetKind;
using lua_kind::Kind;

// The closure owns the Lua function, so the function stays referenced until the listener is
// removed or the event goes away. The returned id is the only handle by which the caller can
// remove this one listener.
std::uint64_t Listen(engine::UiEvent& event, LuaFunction f) {
  return event.AddListener([f = std::move(f)] { f.CallLogged(); });
}

// --- Engine.Button ---
std::uint64_t ButtonListen(engine::Button& b, LuaFunction f) { return Listen(b.onClick, std::move(f)); }
// Takes the id that AddClickListener returned.
void ButtonUnlisten(engine::Button& b, std::uint64_t id) { b.onClick.RemoveListener(id); }
// Empties the whole event, including listeners that were not added by scripts.
void ButtonClearListeners(engine::Button& b) { b.onClick.RemoveAllListeners(); }

// --- Engine.Toggle / Engine.ToggleGroup ---
std::uint64_t ToggleListen(engine::Toggle& t, LuaFunction f) {
  // The listener needs the toggle for its argument, and the closure is stored in that same toggle.
  // A Ref is captured instead of a raw pointer, so a call that arrives after the toggle is
  // destroyed does nothing.
  engine::Ref<engine::Toggle> self(&t);
  return t.onValueChanged.AddListener([self, f = std::move(f)] {
    if (self) f.CallLogged(self->isOn());
  });
}
void ToggleUnlisten(engine::Toggle& t, std::uint64_t id) { t.onValueChanged.RemoveListener(id); }
void SetToggleGroup(engine::Toggle& t, engine::ToggleGroup* g) { t.SetGroup(g); }

// --- Engine.InputField ---
void SetFieldText(engine::InputField& f, std::string_view text) { f.SetText(text); }
// Limits and caret positions are std::size_t in the engine and signed 64-bit integers in Lua, so
// the accessors convert in both directions.
std::int64_t FieldLimit(const engine::InputField& f) { return static_cast<std::int64_t>(f.characterLimit()); }
// Negative input is raised to 0 before the cast; without that, -1 would turn into an enormous
// limit.
void SetFieldLimit(engine::InputField& f, std::int64_t n) { f.SetCharacterLimit(static_cast<std::size_t>(std::max<std::int64_t>(n, 0))); }
std::int64_t FieldCaret(const engine::InputField& f) { return static_cast<std::int64_t>(f.caretPosition()); }
// Same lower bound as the limit: -3 puts the caret at 0. A position past the end of the text is
// passed on as it is.
void SetFieldCaret(engine::InputField& f, std::int64_t n) { f.SetCaretPosition(static_cast<std::size_t>(std::max<std::int64_t>(n, 0))); }
std::int64_t FieldInsert(engine::InputField& f, std::string_view text) { return static_cast<std::int64_t>(f.InsertText(text)); }
engine::Text* FieldTextComponent(const engine::InputField& f) { return f.textComponent.Get(); }
void SetFieldTextComponent(engine::InputField& f, engine::Text* t) { f.textComponent = engine::Ref<engine::Text>(t); }
// Listeners of the field's events get the field's text.
template <engine::UiEvent engine::InputField::*Event>
std::uint64_t FieldListen(engine::InputField& field, LuaFunction f) {
  // The event is a template argument, so each of the three script methods gets a function of its
  // own from this one body, for example FieldListen<&InputField::onSubmit> for AddSubmitListener.
  // The text is read when the event fires, not when the listener is added.
  engine::Ref<engine::InputField> self(&field);
  return (field.*Event).AddListener([self, f = std::move(f)] {
    if (self) f.CallLogged(self->text());
  });
}

// --- Engine.Dropdown ---
std::uint64_t DropdownListen(engine::Dropdown& d, LuaFunction f) {
  engine::Ref<engine::Dropdown> self(&d);
  return d.onValueChanged.AddListener([self, f = std::move(f)] {
    // The value is read at the moment of the call, so if an earlier listener changes the
    // selection, a later one receives the changed value.
    if (self) f.CallLogged(self->value());
  });
}
engine::Text* DropdownCaption(const engine::Dropdown& d) { return d.captionText.Get(); }
// The refresh has to follow the assignment: it fills the newly attached text with the current
// option, which would otherwise go on showing its old content.
void SetDropdownCaption(engine::Dropdown& d, engine::Text* t) {
  d.captionText = engine::Ref<engine::Text>(t);
  d.RefreshShownValue();
}

// --- Engine.SpriteRenderer ---
int MaskInteraction(const engine::SpriteRenderer& r) { return static_cast<int>(r.maskInteraction); }
void SetMaskInteraction(engine::SpriteRenderer& r, int v) {
  // Out-of-range numbers are clamped, not refused: -1 becomes 0 and 7 becomes 2. The bounds rely
  // on the enumerators filling 0..2, so they must move if one is added.
  r.maskInteraction = static_cast<engine::SpriteMaskInteraction>(std::clamp(v, 0, 2));
}

// --- Engine.Material / Engine.Texture2D ---
// Lua owns one share of each; a renderer's shared material is the same object, so a change
// through either shows on every renderer that shares it.
struct LuaMaterial {
  // May be null, for instance in a default-made handle; the functions below go through M, which
  // checks it.
  std::shared_ptr<engine::Material> material;
};
struct LuaTexture {
  std::shared_ptr<engine::Texture2D> texture;
};
// Dereferences the handle or throws, so that the accessors need no null test of their own. The
// const covers only the handle: the material behind it is returned writable, because a shared_ptr
// does not pass its constness on.
engine::Material& M(const LuaMaterial& m) {
  if (!m.material) throw std::runtime_error("the material is empty");
  return *m.material;
}
// The counterpart of M for textures, with the same rule about const.
engine::Texture2D& T(const LuaTexture& t) {
  if (!t.texture) throw std::runtime_error("the texture is empty");
  return *t.texture;
}
// Makes a material of its own with only the shader set. No renderer uses it until a script assigns
// it to sharedMaterial.
LuaMaterial CreateMaterial(std::string_view shader) {
  auto m = std::make_shared<engine::Material>();
  m->shader = shader;
  return {std::move(m)};
}
const std::string& MaterialShader(const LuaMaterial& m) { return M(m).shader; }
void SetMaterialShader(LuaMaterial& m, std::string_view shader) { M(m).shader = shader; }
float MaterialGetFloat(const LuaMaterial& m, std::string_view name) { return M(m).GetFloat(name); }
void MaterialSetFloat(LuaMaterial& m, std::string_view name, float v) { M(m).SetFloat(name, v); }
Color MaterialColor(const LuaMaterial& m) {
  const glm::vec4 c = M(m).color;
  return {c.r, c.g, c.b, c.a};
}
// The four numbers are stored as given, without clamping, unlike the channels of TextureSetPixel.
void SetMaterialColor(LuaMaterial& m, float r, float g, float b, float a) { M(m).color = {r, g, b, a}; }
void MaterialEnableKeyword(LuaMaterial& m, std::string_view k) { M(m).EnableKeyword(k); }
void MaterialDisableKeyword(LuaMaterial& m, std::string_view k) { M(m).DisableKeyword(k); }
bool MaterialKeywordOn(const LuaMaterial& m, std::string_view k) { return M(m).IsKeywordEnabled(k); }
// A material without a texture gives nothing instead of an empty LuaTexture, so the script does
// not receive a handle whose every use would throw.
std::optional<LuaTexture> MaterialMainTexture(const LuaMaterial& m) {
  auto t = M(m).mainTexture();
  if (!t) return std::nullopt;
  return LuaTexture{std::move(t)};
}
// Passing nothing clears the texture, and so does a handle that is itself empty.
void SetMaterialMainTexture(LuaMaterial& m, std::optional<LuaTexture> t) { M(m).SetMainTexture(t ? t->texture : nullptr); }
// The result is a further share of the renderer's own material, not a copy: setting a colour on it
// recolours every renderer using that material. To change one renderer alone, a script has to
// assign it a different material.
std::optional<LuaMaterial> RendererMaterial(const engine::Renderer& r) {
  if (!r.sharedMaterial) return std::nullopt;
  return LuaMaterial{r.sharedMaterial};
}
void SetRendererMaterial(engine::Renderer& r, std::optional<LuaMaterial> m) { r.sharedMaterial = m ? m->material : nullptr; }

// Nothing for a size outside 1..4096 on either side.
std::optional<LuaTexture> CreateTexture(int width, int height) {
  // Both sides are checked before Create, so zero, negative or huge numbers from a script never
  // reach the allocation. The largest size allowed, 4096 by 4096, already takes 64 MiB at four
  // bytes per pixel.
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return std::nullopt;
  return LuaTexture{engine::Texture2D::Create(width, height)};
}
int TextureWidth(const LuaTexture& t) { return T(t).width(); }
int TextureHeight(const LuaTexture& t) { return T(t).height(); }
// Coordinates start at 0 and the size itself is outside: in a texture 64 wide, x = 63 passes and x
// = 64 does not.
bool InTexture(const engine::Texture2D& t, int x, int y) { return x >= 0 && y >= 0 && x < t.width() && y < t.height(); }
// Channels as 0..255; y counts from the top row.
std::tuple<int, int, int, int> TextureGetPixel(const LuaTexture& t, int x, int y) {
  // An empty handle throws in T before the bounds are looked at, so the two errors stay distinct.
  if (!InTexture(T(t), x, y)) throw std::runtime_error("pixel outside the texture");
  const glm::u8vec4 p = T(t).GetPixel(x, y);
  return {p.r, p.g, p.b, p.a};
}
// A bad position throws, while a bad channel is merely clamped: (300, -5, 128, 255) is written as
// (255, 0, 128, 255).
void TextureSetPixel(LuaTexture& t, int x, int y, int r, int g, int b, int a) {
  if (!InTexture(T(t), x, y)) throw std::runtime_error("pixel outside the texture");
  // The clamp must come before the narrowing, because a plain cast to std::uint8_t would wrap 300
  // round to 44.
  auto c = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  T(t).SetPixel(x, y, {c(r), c(g), c(b), c(a)});
}

// --- Engine.ParticleSystem and its shape module ---
// The shape module as a script holds it: a view into its particle system, empty once the
// system is destroyed.
struct LuaShapeModule {
  engine::Ref<engine::ParticleSystem> system;
  // Looks the system up on every access, so a script may keep the module for any length of time
  // and gets an error, not a dangling reference, once the system is gone. It returns a writable
  // module even from a const handle, because the data belongs to the system.
  engine::ParticleSystem::ShapeModule& Get() const {
    if (!system) throw std::runtime_error("the particle system is destroyed");
    return system->shape;
  }
};
// Each read of shape creates a new view, but all views of one system reach the same data: a radius
// set through one is seen through the others.
LuaShapeModule ParticleShape(engine::ParticleSystem& p) { return {engine::Ref<engine::ParticleSystem>(&p)}; }
float MainDuration(const engine::ParticleSystem& p) { return p.main.duration; }
void SetMainDuration(engine::ParticleSystem& p, float v) { p.main.duration = v; }
bool MainLoop(const engine::ParticleSystem& p) { return p.main.loop; }
void SetMainLoop(engine::ParticleSystem& p, bool v) { p.main.loop = v; }
float RateOverTime(const engine::ParticleSystem& p) { return p.emission.rateOverTime; }
void SetRateOverTime(engine::ParticleSystem& p, float v) { p.emission.rateOverTime = v; }
bool ShapeEnabled(const LuaShapeModule& s) { return s.Get().enabled; }
void SetShapeEnabled(LuaShapeModule& s, bool v) { s.Get().enabled = v; }
int ShapeType(const LuaShapeModule& s) { return static_cast<int>(s.Get().shapeType); }
void SetShapeType(LuaShapeModule& s, int v) {
  using T = engine::ParticleSystem::ShapeType;
  // The valid numbers have gaps, so a range check or clamp would let through values that name no
  // shape. Matching against the listed shapes accepts 5 as Box and refuses 2. A new shape has to
  // be added to this list and to Engine.ParticleSystemShapeType below. T is the local alias here
  // and hides the function T above.
  for (const T t : {T::Sphere, T::Hemisphere, T::Cone, T::Box, T::Circle}) {
    if (static_cast<int>(t) == v) {
      s.Get().shapeType = t;
      return;
    }
  }
  // Reached before Get is called, so the shape keeps its previous type.
  throw std::runtime_error("unknown shape type " + std::to_string(v));
}
float ShapeRadius(const LuaShapeModule& s) { return s.Get().radius; }
void SetShapeRadius(LuaShapeModule& s, float v) { s.Get().radius = v; }
float ShapeAngle(const LuaShapeModule& s) { return s.Get().angle; }
void SetShapeAngle(LuaShapeModule& s, float v) { s.Get().angle = v; }

// --- Engine.Mathf ---
struct Mathf {};
// The bounds are sorted first because std::clamp is undefined when the low one exceeds the high
// one. Clamp(12, 10, 0) therefore gives 10, as Clamp(12, 0, 10) does.
double Clamp(double v, double lo, double hi) { return std::clamp(v, std::min(lo, hi), std::max(lo, hi)); }
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// t is held to 0..1, so the result stays between the ends: Lerp(10, 20, 0.25) is 12.5 and Lerp(10,
// 20, 3) is 20.
double Lerp(double a, double b, double t) { return a + (b - a) * std::clamp(t, 0.0, 1.0); }
// Lets t run past the ends: LerpUnclamped(10, 20, 1.5) is 25.
double LerpUnclamped(double a, double b, double t) { return a + (b - a) * t; }
// Equal ends would divide by zero, so they answer 0. A descending range works as well:
// InverseLerp(20, 10, 15) is -5 / -10 = 0.5.
double InverseLerp(double a, double b, double v) { return a == b ? 0.0 : std::clamp((v - a) / (b - a), 0.0, 1.0); }
double MoveTowards(double current, double target, double maxDelta) {
  // Returning the target itself once it is within reach prevents overshoot: with steps of 4 from 0
  // to 10 the values are 4, 8 and then exactly 10. A step added without this test would swing
  // around the target.
  if (std::abs(target - current) <= maxDelta) return target;
  return current + std::copysign(maxDelta, target - current);
}
// The tolerance is one millionth of the larger magnitude, but at least about 9.54e-7, which keeps
// comparisons near zero from demanding exact equality. 1000 and 1000.0005 match, the tolerance
// being about 0.001, while 1 and 1.00001 do not.
bool Approximately(double a, double b) {
  return std::abs(b - a) < std::max(1e-6 * std::max(std::abs(a), std::abs(b)), 1.1920929e-7 * 8);
}
// Zero counts as positive, so the result is never 0.
double Sign(double v) { return v >= 0.0 ? 1.0 : -1.0; }
// floor rounds towards minus infinity, so for a positive length negative input wraps into range
// too: Repeat(-30, 360) is -30 + 360 = 330, where std::fmod would give -30. A zero length answers
// 0 to avoid the division.
double Repeat(double t, double length) { return length == 0.0 ? 0.0 : t - std::floor(t / length) * length; }
// Folds a sawtooth of twice the length into a triangle wave. With length 3, t = 4 gives r = 4 and
// 3 - 1 = 2 on the way down; t = 7 gives r = 1 and 3 - 2 = 1 on the way up again.
double PingPong(double t, double length) {
  const double r = Repeat(t, length * 2.0);
  return length - std::abs(r - length);
}
// Gives the shorter way round in degrees, above -180 and up to 180. From 350 to 10 the difference
// -340 wraps to 20; from 10 to 350 it is 340, which becomes -20. A half turn comes out as 180 in
// both directions.
double DeltaAngle(double current, double target) {
  double d = Repeat(target - current, 360.0);
  return d > 180.0 ? d - 360.0 : d;
}
double Abs(double v) { return std::abs(v); }
double Floor(double v) { return std::floor(v); }
double Ceil(double v) { return std::ceil(v); }
// Rounds halves to even, as the engine's maths always has.
double Round(double v) { return std::nearbyint(v); }
double Sqrt(double v) { return std::sqrt(v); }
double Pow(double v, double p) { return std::pow(v, p); }
double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Min(double a, double b) { return std::min(a, b); }
double Max(double a, double b) { return std::max(a, b); }
double Pi() { return 3.14159265358979323846; }
// Sin, Cos and Atan2 work in radians while DeltaAngle works in degrees, so scripts multiply by
// this factor first: Sin(90 * Deg2Rad) is 1.
double Deg2Rad() { return Pi() / 180.0; }
double Rad2Deg() { return 180.0 / Pi(); }
double Infinity() { return HUGE_VAL; }

// --- Engine.Stopwatch / Engine.Uri ---
engine::Stopwatch StartNew() { return engine::Stopwatch::StartNew(); }
std::optional<engine::Uri> ParseUri(std::string_view text) { return engine::Uri::Parse(text); }

// --- Engine.ExecuteEvents ---
// Handler kinds by number (Engine.ExecuteEvents.Kind); a script's event data travels to the
// handlers as a copy and comes back with what they changed (its `used` flag, for one).
enum class HandlerKind : int { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag, Drop, Scroll };
// An empty type that only gives the script class something to be registered under; Mathf and
// LuaDirectory serve the same way.
struct LuaExecuteEvents {};

// Left undefined on purpose of the specialisations below: a handler interface without one fails to
// compile instead of being skipped at run time.
template <typename H>
struct Call;
#define VORLAN_HANDLER_CALL(H, M) \
  template <>                     \
  struct Call<engine::H> {        \
    static void Run(engine::H& h, const engine::PointerEvent& e) { h.M(e); } \
  };
// One line per HandlerKind. A new kind needs a value in the enum, a line here, a case in
// WithHandler and an entry in the script's Kind table.
VORLAN_HANDLER_CALL(IPointerEnterHandler, OnPointerEnter)
VORLAN_HANDLER_CALL(IPointerExitHandler, OnPointerExit)
VORLAN_HANDLER_CALL(IPointerDownHandler, OnPointerDown)
VORLAN_HANDLER_CALL(IPointerUpHandler, OnPointerUp)
VORLAN_HANDLER_CALL(IPointerClickHandler, OnPointerClick)
VORLAN_HANDLER_CALL(IBeginDragHandler, OnBeginDrag)
VORLAN_HANDLER_CALL(IDragHandler, OnDrag)
VORLAN_HANDLER_CALL(IEndDragHandler, OnEndDrag)
VORLAN_HANDLER_CALL(IDropHandler, OnDrop)
VORLAN_HANDLER_CALL(IScrollHandler, OnScroll)
#undef VORLAN_HANDLER_CALL

// Runs fn.template operator()<H>() for the handler interface of the kind.
template <typename Fn>
auto WithHandler(int kind, Fn&& fn) {
  // Turns a run-time number into a compile-time type. All cases must make fn return the same type,
  // since the return type is deduced. HandlerKind has a fixed underlying type, so casting any int
  // is defined; an unknown number matches no case and reaches the throw.
  switch (static_cast<HandlerKind>(kind)) {
    case HandlerKind::PointerEnter: return fn.template operator()<engine::IPointerEnterHandler>();
    case HandlerKind::PointerExit: return fn.template operator()<engine::IPointerExitHandler>();
    case HandlerKind::PointerDown: return fn.template operator()<engine::IPointerDownHandler>();
    case HandlerKind::PointerUp: return fn.template operator()<engine::IPointerUpHandler>();
    case HandlerKind::PointerClick: return fn.template operator()<engine::IPointerClickHandler>();
    case HandlerKind::BeginDrag: return fn.template operator()<engine::IBeginDragHandler>();
    case HandlerKind::Drag: return fn.template operator()<engine::IDragHandler>();
    case HandlerKind::EndDrag: return fn.template operator()<engine::IEndDragHandler>();
    case HandlerKind::Drop: return fn.template operator()<engine::IDropHandler>();
    case HandlerKind::Scroll: return fn.template operator()<engine::IScrollHandler>();
  }
  throw std::runtime_error("unknown handler kind " + std::to_string(kind));
}

bool ExecuteOn(engine::SceneObject* target, engine::PointerEventData& data, int kind) {
  // Handlers take the event as a shared object, which one of them may hold on to after the call.
  // Giving them a copy keeps such a handler from sharing the script's own data.
  auto event = std::make_shared<engine::PointerEventData>(data);
  const bool any = WithHandler(kind, [&]<typename H>() {
    return engine::ExecuteEvents::Execute<H>(target, [&](H& h) { Call<H>::Run(h, event); });
  });
  // Copied back even when no handler ran. If a handler throws or the kind is unknown, this line is
  // not reached and the script's data stays as it was.
  data = *event;
  return any;
}
// Finds the object that handles the kind, starting from root, then dispatches to that object
// alone. It returns the object found, so null means that nothing was called and data is unchanged.
engine::SceneObject* ExecuteUp(engine::SceneObject* root, engine::PointerEventData& data, int kind) {
  engine::SceneObject* target =
      WithHandler(kind, [&]<typename H>() { return engine::ExecuteEvents::GetEventHandler<H>(root); });
  if (target) ExecuteOn(target, data, kind);
  return target;
}
// The lookup half of ExecuteUp: it reports the object and dispatches nothing.
engine::SceneObject* HandlerAbove(engine::SceneObject* object, int kind) {
  return WithHandler(kind, [&]<typename H>() { return engine::ExecuteEvents::GetEventHandler<H>(object); });
}
bool CanHandle(const engine::SceneObject& object, int kind) {
  return WithHandler(kind, [&]<typename H>() { return engine::ExecuteEvents::HasHandler<H>(object); });
}

// --- Engine.IO.File / Directory / Path ---
struct LuaDirectory {};
// The optional keeps a read without a result distinct from a file that is empty, which gives an
// empty string.
std::optional<std::string> FileRead(std::string_view path) { return engine::AppFiles::ReadAllText(path); }

}  // namespace

// Component classes go through Kind, which adds Get and Add; value types and static groups use
// env.Class directly. The Behaviour base is registered by RegisterEngineCoreClasses.
void RegisterEngineKindLuaClasses(lua::LuaEnv& env) {
  Kind<engine::Button, engine::Behaviour>(env, "Engine.Button")
      .Field<&engine::Button::interactable>("interactable")
      .Method<&engine::Button::Click>("Click")
      .Method<&ButtonListen>("AddClickListener")
      .Method<&ButtonUnlisten>("RemoveClickListener")
      .Method<&ButtonClearListeners>("RemoveAllListeners");
  Kind<engine::ToggleGroup, engine::Behaviour>(env, "Engine.ToggleGroup")
      .Field<&engine::ToggleGroup::allowSwitchOff>("allowSwitchOff")
      .Method<&engine::ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
      .Method<&engine::ToggleGroup::ActiveToggle>("ActiveToggle")
      .Method<&engine::ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff");
  Kind<engine::Toggle, engine::Behaviour>(env, "Engine.Toggle")
      .Field<&engine::Toggle::interactable>("interactable")
      .Property<&engine::Toggle::isOn, &engine::Toggle::SetIsOn>("isOn")
      .Property<&engine::Toggle::group, &SetToggleGroup>("group")
      .Method<&engine::Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
      .Method<&engine::Toggle::Click>("Click")
      .Method<&ToggleListen>("AddValueChangedListener")
      .Method<&ToggleUnlisten>("RemoveValueChangedListener");
  // The three listener methods hand the script the field's text as their argument; Engine.Button's
  // listeners, by contrast, are called with none.
  Kind<engine::InputField, engine::Behaviour>(env, "Engine.InputField")
      .Field<&engine::InputField::interactable>("interactable")
      .Property<&engine::InputField::text, &SetFieldText>("text")
      .Property<&FieldLimit, &SetFieldLimit>("characterLimit")
      .Property<&FieldCaret, &SetFieldCaret>("caretPosition")
      .Property<&FieldTextComponent, &SetFieldTextComponent>("textComponent")
      .Property<&engine::InputField::isFocused>("isFocused")
      .Method<&FieldInsert>("InsertText")
      .Method<&engine::InputField::Backspace>("Backspace")
      .Method<&engine::InputField::ActivateInputField>("ActivateInputField")
      .Method<&engine::InputField::DeactivateInputField>("DeactivateInputField")
      .Method<&engine::InputField::Submit>("Submit")
      .Method<&FieldListen<&engine::InputField::onValueChanged>>("AddValueChangedListener")
      .Method<&FieldListen<&engine::InputField::onSubmit>>("AddSubmitListener")
      .Method<&FieldListen<&engine::InputField::onEndEdit>>("AddEndEditListener");
  Kind<engine::Dropdown, engine::Behaviour>(env, "Engine.Dropdown")
      .Field<&engine::Dropdown::interactable>("interactable")
      .Property<&engine::Dropdown::value, &engine::Dropdown::SetValue>("value")
      .Property<&engine::Dropdown::options>("options")
      .Property<&engine::Dropdown::captionString>("captionString")
      .Property<&DropdownCaption, &SetDropdownCaption>("captionText")
      .Method<&engine::Dropdown::AddOptions>("AddOptions")
      .Method<&engine::Dropdown::ClearOptions>("ClearOptions")
      .Method<&engine::Dropdown::SetValueWithoutNotify>("SetValueWithoutNotify")
      .Method<&engine::Dropdown::RefreshShownValue>("RefreshShownValue")
      .Method<&DropdownListen>("AddValueChangedListener");

  // The board's registration gives renderers their sorting, bounds, sprite, colour and flips.
  Kind<engine::Renderer, engine::Behaviour>(env, "Engine.Renderer")
      .Property<&RendererMaterial, &SetRendererMaterial>("sharedMaterial");
  // Bound with env.Class and without a base, because this only adds maskInteraction to a class
  // described elsewhere.
  env.Class<engine::SpriteRenderer>("Engine.SpriteRenderer")
      .Property<&MaskInteraction, &SetMaskInteraction>("maskInteraction");
  // Names Renderer as its base, which is registered just above.
  Kind<engine::SpriteMask, engine::Renderer>(env, "Engine.SpriteMask");
  Kind<engine::SortingGroup, engine::Behaviour>(env, "Engine.SortingGroup")
      .Field<&engine::SortingGroup::sortingLayerName>("sortingLayerName")
      .Field<&engine::SortingGroup::sortingOrder>("sortingOrder");
  env.Enum("Engine.SpriteMaskInteraction",
           {{"None", static_cast<lua_Integer>(engine::SpriteMaskInteraction::None)},
            {"VisibleInsideMask", static_cast<lua_Integer>(engine::SpriteMaskInteraction::VisibleInsideMask)},
            {"VisibleOutsideMask", static_cast<lua_Integer>(engine::SpriteMaskInteraction::VisibleOutsideMask)}});

  // The colour is a pair of methods because it crosses as four numbers. Except for Create, every
  // member throws on an empty material.
  env.Class<LuaMaterial>("Engine.Material")
      .StaticMethod<&CreateMaterial>("Create")
      .Property<&MaterialShader, &SetMaterialShader>("shader")
      .Property<&MaterialMainTexture, &SetMaterialMainTexture>("mainTexture")
      .Method<&MaterialGetFloat>("GetFloat")
      .Method<&MaterialSetFloat>("SetFloat")
      .Method<&MaterialColor>("GetColor")
      .Method<&SetMaterialColor>("SetColor")
      .Method<&MaterialEnableKeyword>("EnableKeyword")
      .Method<&MaterialDisableKeyword>("DisableKeyword")
      .Method<&MaterialKeywordOn>("IsKeywordEnabled");
  env.Class<LuaTexture>("Engine.Texture2D")
      .StaticMethod<&CreateTexture>("Create")
      .Property<&TextureWidth>("width")
      .Property<&TextureHeight>("height")
      .Method<&TextureGetPixel>("GetPixel")
      .Method<&TextureSetPixel>("SetPixel");

  // The board's registration gives animators Play, speed, currentState and normalizedTime.
  env.Class<engine::Animator>("Engine.Animator").Property<&engine::Animator::stateTime>("stateTime");

  // The board's registration gives particle systems Play, Stop, Clear, Emit and their state.
  env.Class<engine::ParticleSystem>("Engine.ParticleSystem")
      .Property<&ParticleShape>("shape")
      .Property<&MainDuration, &SetMainDuration>("duration")
      .Property<&MainLoop, &SetMainLoop>("loop")
      .Property<&RateOverTime, &SetRateOverTime>("rateOverTime");
  // The script gets a LuaShapeModule, never the engine's module itself, so each of these
  // properties passes through Get and its check for a destroyed system.
  env.Class<LuaShapeModule>("Engine.ParticleSystem.ShapeModule")
      .Property<&ShapeEnabled, &SetShapeEnabled>("enabled")
      .Property<&ShapeType, &SetShapeType>("shapeType")
      .Property<&ShapeRadius, &SetShapeRadius>("radius")
      .Property<&ShapeAngle, &SetShapeAngle>("angle");
  // These numbers are written out by hand and must equal the engine's ShapeType values:
  // SetShapeType compares what a script passes with those enumerators, and ShapeType returns them.
  env.Enum("Engine.ParticleSystemShapeType",
           {{"Sphere", 0}, {"Hemisphere", 1}, {"Cone", 4}, {"Box", 5}, {"Circle", 10}});

  // The Kind numbers repeat the order of HandlerKind, which counts from 0. Inserting a value in
  // the middle of that enum would shift the later ones and make scripts call the wrong handler.
  env.Class<LuaExecuteEvents>("Engine.ExecuteEvents")
      .StaticMethod<&ExecuteOn>("Execute")
      .StaticMethod<&ExecuteUp>("ExecuteHierarchy")
      .StaticMethod<&HandlerAbove>("GetEventHandler")
      .StaticMethod<&CanHandle>("CanHandleEvent")
      .Enum("Kind", {{"PointerEnter", 0}, {"PointerExit", 1}, {"PointerDown", 2}, {"PointerUp", 3}, {"PointerClick", 4},
                     {"BeginDrag", 5}, {"Drag", 6}, {"EndDrag", 7}, {"Drop", 8}, {"Scroll", 9}});

  env.Class<engine::SystemInfo>("Engine.SystemInfo")
      .StaticProperty<&engine::SystemInfo::processorType>("processorType")
      .StaticProperty<&engine::SystemInfo::processorCount>("processorCount")
      .StaticProperty<&engine::SystemInfo::processorFrequency>("processorFrequency")
      .StaticProperty<&engine::SystemInfo::systemMemorySize>("systemMemorySize")
      .StaticProperty<&engine::SystemInfo::graphicsDeviceName>("graphicsDeviceName")
      .StaticProperty<&engine::SystemInfo::graphicsDeviceType>("graphicsDeviceType")
      .StaticProperty<&engine::SystemInfo::maxTextureSize>("maxTextureSize")
      .StaticProperty<&engine::SystemInfo::batteryLevel>("batteryLevel");

  // The constants are static properties, so scripts read Mathf.PI without calling it; everything
  // else is a static function.
  env.Class<Mathf>("Engine.Mathf")
      .StaticProperty<&Pi>("PI")
      .StaticProperty<&Deg2Rad>("Deg2Rad")
      .StaticProperty<&Rad2Deg>("Rad2Deg")
      .StaticProperty<&Infinity>("Infinity")
      .StaticMethod<&Clamp>("Clamp")
      .StaticMethod<&Clamp01>("Clamp01")
      .StaticMethod<&Lerp>("Lerp")
      .StaticMethod<&LerpUnclamped>("LerpUnclamped")
      .StaticMethod<&InverseLerp>("InverseLerp")
      .StaticMethod<&MoveTowards>("MoveTowards")
      .StaticMethod<&Approximately>("Approximately")
      .StaticMethod<&Sign>("Sign")
      .StaticMethod<&Repeat>("Repeat")
      .StaticMethod<&PingPong>("PingPong")
      .StaticMethod<&DeltaAngle>("DeltaAngle")
      .StaticMethod<&Abs>("Abs")
      .StaticMethod<&Floor>("Floor")
      .StaticMethod<&Ceil>("Ceil")
      .StaticMethod<&Round>("Round")
      .StaticMethod<&Sqrt>("Sqrt")
      .StaticMethod<&Pow>("Pow")
      .StaticMethod<&Sin>("Sin")
      .StaticMethod<&Cos>("Cos")
      .StaticMethod<&Atan2>("Atan2")
      .StaticMethod<&Min>("Min")
      .StaticMethod<&Max>("Max");

  // Stopwatches are handed over by value, so StartNew gives each script its own, independent of
  // any other.
  env.Class<engine::Stopwatch>("Engine.Stopwatch")
      .Constructor<>()
      .StaticMethod<&StartNew>("StartNew")
      .Method<&engine::Stopwatch::Start>("Start")
      .Method<&engine::Stopwatch::Stop>("Stop")
      .Method<&engine::Stopwatch::Reset>("Reset")
      .Method<&engine::Stopwatch::Restart>("Restart")
      .Property<&engine::Stopwatch::isRunning>("isRunning")
      .Property<&engine::Stopwatch::elapsedSeconds>("elapsedSeconds")
      .Property<&engine::Stopwatch::elapsedMilliseconds>("elapsedMilliseconds");
  // All parts are read-only: to change a URI, a script builds new text and parses it again.
  env.Class<engine::Uri>("Engine.Uri")
      .StaticMethod<&ParseUri>("Parse")
      .StaticMethod<&engine::Uri::EscapeDataString>("EscapeDataString")
      .StaticMethod<&engine::Uri::UnescapeDataString>("UnescapeDataString")
      .Property<&engine::Uri::scheme>("scheme")
      .Property<&engine::Uri::userInfo>("userInfo")
      .Property<&engine::Uri::host>("host")
      .Property<&engine::Uri::port>("port")
      .Property<&engine::Uri::isDefaultPort>("isDefaultPort")
      .Property<&engine::Uri::absolutePath>("absolutePath")
      .Property<&engine::Uri::query>("query")
      .Property<&engine::Uri::fragment>("fragment")
      .Property<&engine::Uri::pathAndQuery>("pathAndQuery")
      .Property<&engine::Uri::absoluteUri>("absoluteUri")
      .Property<&engine::Uri::isFile>("isFile");

  env.Class<engine::AppFiles>("Engine.IO.File")
      .StaticMethod<&engine::AppFiles::FileExists>("Exists")
      .StaticMethod<&FileRead>("ReadAllText")
      .StaticMethod<&engine::AppFiles::WriteAllText>("WriteAllText")
      .StaticMethod<&engine::AppFiles::DeleteFile>("Delete");
  // Its functions come from AppFiles like those of Engine.IO.File, but AppFiles already stands for
  // that script class, so the directory class is registered under the empty LuaDirectory.
  env.Class<LuaDirectory>("Engine.IO.Directory")
      .StaticMethod<&engine::AppFiles::DirectoryExists>("Exists")
      .StaticMethod<&engine::AppFiles::CreateDirectory>("CreateDirectory")
      .StaticMethod<&engine::AppFiles::DeleteDirectory>("Delete")
      .StaticMethod<&engine::AppFiles::GetFiles>("GetFiles")
      .StaticMethod<&engine::AppFiles::GetDirectories>("GetDirectories");
  env.Class<engine::PathText>("Engine.IO.Path")
      .StaticMethod<&engine::PathText::Combine>("Combine")
      .StaticMethod<&engine::PathText::GetFileName>("GetFileName")
      .StaticMethod<&engine::PathText::GetFileNameWithoutExtension>("GetFileNameWithoutExtension")
      .StaticMethod<&engine::PathText::GetExtension>("GetExtension")
      .StaticMethod<&engine::PathText::GetDirectoryName>("GetDirectoryName")
      .StaticMethod<&engine::PathText::ChangeExtension>("ChangeExtension");
}

}  // namespace vorlan
