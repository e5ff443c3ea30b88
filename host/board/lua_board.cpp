// Components are reached as Kind.Get(sceneObject) (nil when the object has none) and created with
// Kind.Add(sceneObject). Vectors and colours cross as value types; C++ out parameters come back
// as extra results. Lua callbacks run logged: an error in one is reported and the caller goes on.
#include "host/board/lua_board.h"

#include <optional>
#include <string>
#include <tuple>

#include "engine/motion/animator.h"
#include "engine/motion/particle_system.h"
#include "engine/physics/physics2d.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "host/board/bezier_move.h"
#include "host/board/cull_group.h"
#include "host/board/element_animation.h"
#include "host/board/element_effect_player.h"
#include "host/board/element_sprite.h"
#include "host/board/fog_view.h"
#include "host/content/data_config.h"
#include "host/content/lua_atlas.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_component_kind.h"

namespace vorlan {
namespace {

using lua::LuaFunction;
using Vec3Pair = std::tuple<glm::vec3, glm::vec3>;

using lua_kind::AddKind;
using lua_kind::GetKind;
using lua_kind::Kind;

// Turns an optional Lua function into a std::function. An absent function gives an empty
// std::function, not a closure that calls nothing, so the receiving C++ code can test it for
// emptiness. Otherwise the Lua function is moved into the closure and stays alive as long as some
// copy of that closure does.
std::function<void()> Callback(LuaFunction fn) {
  if (!fn) return nullptr;
  return [fn = std::move(fn)] { fn.CallLogged(); };
}

// Engine.Vector2, Engine.Vector3, Engine.Color
std::string Vec2Text(const glm::vec2& v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }
// std::to_string prints floats with six decimals, so (1, 2.5, 0) becomes "(1.000000, 2.500000,
// 0.000000)". Vec2Text formats its two numbers the same way; scripts that compare or parse the
// text depend on it.
std::string Vec3Text(const glm::vec3& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}
float Vec2Magnitude(const glm::vec2& v) { return glm::length(v); }
float Vec3Magnitude(const glm::vec3& v) { return glm::length(v); }
float Vec3Distance(const glm::vec3& a, const glm::vec3& b) { return glm::distance(a, b); }
// t is clamped first, so the result stays on the segment from a to b: going from x = 2 to x = 6, t
// = 0.25 gives 3, t = -1 gives 2 and t = 1.5 gives 6.
glm::vec3 Vec3Lerp(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// Engine.Camera
engine::Camera* MainCamera() { return engine::Camera::main(); }
// The four point conversions below hand the point to the camera and return its answer unchanged.
// They take the camera as their first parameter so that RegisterEngineKinds can bind them as
// methods of Engine.Camera.
glm::vec3 WorldToScreenPoint(const engine::Camera& c, const glm::vec3& p) { return c.WorldToScreenPoint(p); }
glm::vec3 ScreenToWorldPoint(const engine::Camera& c, const glm::vec3& p) { return c.ScreenToWorldPoint(p); }
glm::vec3 WorldToViewportPoint(const engine::Camera& c, const glm::vec3& p) { return c.WorldToViewportPoint(p); }
glm::vec3 ViewportToWorldPoint(const engine::Camera& c, const glm::vec3& p) { return c.ViewportToWorldPoint(p); }
float Aspect(const engine::Camera& c) { return c.aspect(); }

// Engine.Renderer, Engine.SpriteRenderer
Vec3Pair RendererBounds(const engine::Renderer& r) {
  // The pair becomes two Lua results, so its order is what scripts unpack: centre first, extents
  // second.
  const engine::Bounds b = r.bounds();
  return {b.center, b.extents};
}
// A renderer without a shared material gives an empty optional, which keeps "no material" apart
// from a material whose shader name is an empty string.
std::optional<std::string> MaterialShader(const engine::Renderer& r) {
  return r.sharedMaterial ? std::optional<std::string>(r.sharedMaterial->shader) : std::nullopt;
}
// Returns a reference to the renderer's own string, so it holds only while the renderer lives and
// the name is not reassigned.
const std::string& SortingLayer(const engine::Renderer& r) { return r.sortingLayerName; }
// The assignment copies the characters into the renderer, so the text behind name only has to last
// for this call.
void SetSortingLayer(engine::Renderer& r, std::string_view name) { r.sortingLayerName = name; }
int SortingOrder(const engine::Renderer& r) { return r.sortingOrder; }
void SetSortingOrder(engine::Renderer& r, int order) { r.sortingOrder = order; }
// Scripts handle sprites as LuaSprite wrappers. A renderer without a sprite gives an empty
// optional here, so the getter never hands out a wrapper around nothing.
std::optional<LuaSprite> RendererSprite(const engine::SpriteRenderer& r) {
  return r.sprite ? std::optional<LuaSprite>(LuaSprite{r.sprite}) : std::nullopt;
}
// The parameter is a pointer so that the sprite can be taken away: null clears it. Otherwise the
// wrapped sprite is assigned and the wrapper itself is not kept.
void SetRendererSprite(engine::SpriteRenderer& r, const LuaSprite* sprite) { r.sprite = sprite ? sprite->sprite : nullptr; }

// Engine.Transform
std::tuple<float, float, float> LocalScale(const engine::Transform& t) {
  // Returns three plain numbers instead of a glm::vec3, so GetLocalScale yields x, y and z as
  // separate results and not an Engine.Vector3.
  const glm::vec3& s = t.localScale();
  return {s.x, s.y, s.z};
}

// Engine.Animator
std::string CurrentState(const engine::Animator& a) { return std::string(a.currentState()); }

// Engine.ParticleSystem
void ParticlePlay(engine::ParticleSystem& p, std::optional<bool> withChildren) { p.Play(withChildren.value_or(true)); }
// As in Play and Clear, an empty withChildren counts as true, so the call covers the child systems
// unless the script passes false.
void ParticleStop(engine::ParticleSystem& p, std::optional<bool> withChildren) { p.Stop(withChildren.value_or(true)); }
void ParticleClear(engine::ParticleSystem& p, std::optional<bool> withChildren) { p.Clear(withChildren.value_or(true)); }

// ElementEffectPlayer, ElementSprite, ElementInUI
std::int32_t PlayEffectWithResConfig(ElementEffectPlayer& player, const ResConfig& config, std::int32_t parentIndex,
                                     float time, LuaFunction callback) {
  // Stays empty when the script gave no callback. Callback() does not fit here because this one
  // also passes the scene object on to Lua.
  ElementEffectPlayer::Callback done;
  if (callback) done = [fn = std::move(callback)](engine::SceneObject* go) { fn.CallLogged(go); };
  return player.PlayEffectWithResConfig(config, parentIndex, time, std::move(done));
}
// The container size is unsigned; it is cast to a signed 64-bit value because that is the usual
// form of a Lua integer.
std::int64_t EffectCount(const ElementEffectPlayer& player) { return static_cast<std::int64_t>(player.particles().size()); }
// Shared Init binding for ElementInUI and ElementSprite. V needs an Init that takes the element
// name, the colour animation flag and a std::function<void()>. Without a Lua callback the view
// receives an empty function.
template <typename V>
void InitElement(V& view, std::string_view elementName, bool doColorAnim, LuaFunction callback) {
  view.Init(elementName, doColorAnim, Callback(std::move(callback)));
}
std::int64_t PlayingCount(const ElementAnimation& a) { return static_cast<std::int64_t>(a.playingCount()); }

// FogView
std::vector<std::int32_t> PieceNumbers(const FogView& fog) {
  // The result holds each piece's own index and not its place in the slot list. Empty slots are
  // skipped, so slots holding piece 4, nothing and piece 7 give {4, 7}, and the list can be
  // shorter than pieces().
  std::vector<std::int32_t> numbers;
  for (const FogPieceView* piece : fog.pieces())
    if (piece) numbers.push_back(piece->index());
  return numbers;
}
engine::Camera* FogCamera(FogView& fog) { return fog.cam(); }

// MultipleCullGroupController
void ApplyCull(MultipleCullGroupController& c, LuaFunction callback) {
  // Apply runs whether or not the script gave a callback; without one the controller receives an
  // empty function. The closure owns the Lua function, so it lasts as long as the controller keeps
  // the callback.
  MultipleCullGroupController::Callback cb;
  if (callback) cb = [fn = std::move(callback)](int index, bool visible) { fn.CallLogged(index, visible); };
  c.Apply(std::move(cb));
}

// BezierConfig, BezierMoveManager
std::tuple<glm::vec3, glm::vec3, glm::vec3, glm::vec3> ConfigBezier3D(const BezierConfig& c) {
  // Out parameters for GetBezier3D. The tuple repeats their order (start, end, start tangent, end
  // tangent), and scripts unpack the results by position, so both have to change together.
  glm::vec3 start, end, startTangent, endTangent;
  c.GetBezier3D(start, end, startTangent, endTangent);
  return {start, end, startTangent, endTangent};
}
bool ConfigCompleted(const BezierConfig& c) { return c.completed(); }
// Works on single floats, so a script evaluates a curve one coordinate at a time: one call with
// the four x values and another with the four y values, both at the same t.
float BezierAt(float a, float b, float c, float d, float t) { return BezierConfig::BezierAt(a, b, c, d, t); }
BezierMoveManager* BezierInstance() { return BezierMoveManager::Instance(); }
void MoveTo(BezierMoveManager& m, engine::SceneObject* go, const glm::vec2& from, const glm::vec2& to, float time,
            const glm::vec2& control1, const glm::vec2& control2, bool worldSpace, bool sinEaseType, LuaFunction callback,
            LuaFunction timeFunc) {
  // Left empty when the script gives no timeFunc, so the manager can tell that no custom easing
  // was asked for.
  BezierMoveManager::TimeFunc ease;
  // Uses Call<float> where the other callbacks use CallLogged, because the eased value has to come
  // back from Lua. A script function that squares its argument turns t = 0.5 into 0.25.
  if (timeFunc) ease = [fn = std::move(timeFunc)](float t) { return fn.Call<float>(t); };
  m.MoveTo(go, from, to, time, control1, control2, worldSpace, sinEaseType, Callback(std::move(callback)),
           std::move(ease));
}
// Unlike ConfigBezier3D this puts the found flag first, so a script can test it before it reads
// the four points.
std::tuple<bool, glm::vec3, glm::vec3, glm::vec3, glm::vec3> ManagerBezier(const BezierMoveManager& m, std::int32_t index) {
  glm::vec3 start, end, startTangent, endTangent;
  const bool found = m.GetBezier(index, start, end, startTangent, endTangent);
  return {found, start, end, startTangent, endTangent};
}

// Registers the plain value types that the bindings below take and return. Components are reached
// by scene object, whereas these are built in Lua with a constructor that takes one number per
// field.
void RegisterValueTypes(lua::LuaEnv& env) {
  // magnitude has a getter and no setter: it is worked out from the current x and y at each read,
  // so (3, 4) gives 5 and follows later changes to the fields.
  env.Class<glm::vec2>("Engine.Vector2")
      .Constructor<float, float>()
      .Field<&glm::vec2::x>("x")
      .Field<&glm::vec2::y>("y")
      .Property<&Vec2Magnitude>("magnitude")
      .Method<&Vec2Text>("ToString");
  env.Class<glm::vec3>("Engine.Vector3")
      .Constructor<float, float, float>()
      .Field<&glm::vec3::x>("x")
      .Field<&glm::vec3::y>("y")
      .Field<&glm::vec3::z>("z")
      .Property<&Vec3Magnitude>("magnitude")
      .Method<&Vec3Text>("ToString")
      .StaticMethod<&Vec3Distance>("Distance")
      .StaticMethod<&Vec3Lerp>("Lerp");
  // glm::vec4 is registered under the colour name only and shows r, g, b and a, so a script finds
  // no x, y, z or w on it.
  env.Class<glm::vec4>("Engine.Color")
      .Constructor<float, float, float, float>()
      .Field<&glm::vec4::r>("r")
      .Field<&glm::vec4::g>("g")
      .Field<&glm::vec4::b>("b")
      .Field<&glm::vec4::a>("a");
}

// Kind covers components that scripts may both look up and add. Class is used where one or both of
// those should not be offered. Members are bound directly when their C++ signature already fits,
// and through the small functions above when it needs adapting.
void RegisterEngineKinds(lua::LuaEnv& env) {
  Kind<engine::Camera, engine::Behaviour>(env, "Engine.Camera")
      .StaticProperty<&MainCamera>("main")
      .Field<&engine::Camera::orthographic>("orthographic")
      .Field<&engine::Camera::orthographicSize>("orthographicSize")
      .Field<&engine::Camera::fieldOfView>("fieldOfView")
      .Field<&engine::Camera::nearClipPlane>("nearClipPlane")
      .Field<&engine::Camera::farClipPlane>("farClipPlane")
      .Field<&engine::Camera::backgroundColor>("backgroundColor")
      .Property<&Aspect>("aspect")
      .Property<&engine::Camera::pixelWidth>("pixelWidth")
      .Property<&engine::Camera::pixelHeight>("pixelHeight")
      .Method<&WorldToScreenPoint>("WorldToScreenPoint")
      .Method<&ScreenToWorldPoint>("ScreenToWorldPoint")
      .Method<&WorldToViewportPoint>("WorldToViewportPoint")
      .Method<&ViewportToWorldPoint>("ViewportToWorldPoint");
  // Registered with Class and not Kind, so no Get or Add is set up for the general renderer.
  // Sprite and mesh renderers name it as their base and share its sorting, shader and bounds
  // members.
  env.Class<engine::Renderer>("Engine.Renderer")
      .Base<engine::Behaviour>()
      .Property<&SortingLayer, &SetSortingLayer>("sortingLayerName")
      .Property<&SortingOrder, &SetSortingOrder>("sortingOrder")
      .Property<&MaterialShader>("materialShader")
      .Method<&RendererBounds>("GetBounds")
      .Note("GetBounds returns the world box's centre and extents; materialShader names the shared material's kernel.");
  // sprite goes through the two wrapper functions because Lua handles LuaSprite; colour and flips
  // are bound straight to the fields.
  Kind<engine::SpriteRenderer, engine::Renderer>(env, "Engine.SpriteRenderer")
      .Field<&engine::SpriteRenderer::color>("color")
      .Field<&engine::SpriteRenderer::flipX>("flipX")
      .Field<&engine::SpriteRenderer::flipY>("flipY")
      .Property<&RendererSprite, &SetRendererSprite>("sprite");
  // Adds no members of its own: the kind exists so that scripts can reach a mesh renderer and use
  // what Engine.Renderer offers.
  Kind<engine::MeshRenderer, engine::Renderer>(env, "Engine.MeshRenderer");
  env.Class<engine::Transform>("Engine.Transform").Method<&LocalScale>("GetLocalScale");
  Kind<engine::Animator, engine::Behaviour>(env, "Engine.Animator")
      .Field<&engine::Animator::speed>("speed")
      .Method<&engine::Animator::Play>("Play")
      .Property<&CurrentState>("currentState")
      .Property<&engine::Animator::normalizedTime>("normalizedTime");
  // Play, Stop and Clear go through the wrappers that fill in the default for withChildren. The
  // state properties have getters only, so a script changes them through the methods.
  Kind<engine::ParticleSystem, engine::Behaviour>(env, "Engine.ParticleSystem")
      .Method<&ParticlePlay>("Play")
      .Method<&ParticleStop>("Stop")
      .Method<&ParticleClear>("Clear")
      .Method<&engine::ParticleSystem::Emit>("Emit")
      .Property<&engine::ParticleSystem::isPlaying>("isPlaying")
      .Property<&engine::ParticleSystem::isEmitting>("isEmitting")
      .Property<&engine::ParticleSystem::isStopped>("isStopped")
      .Property<&engine::ParticleSystem::particleCount>("particleCount")
      .Property<&engine::ParticleSystem::time>("time");
  // Only Get is bound, by hand, and there is no Add: a script can find an existing collider and
  // test points against it, but cannot create one through this table.
  env.Class<engine::Collider2D>("Engine.Collider2D")
      .Base<engine::Behaviour>()
      .StaticMethod<&GetKind<engine::Collider2D>>("Get")
      .Method<&engine::Collider2D::OverlapPoint>("OverlapPoint");
}

// Binds the board's own components. Methods that take a Lua callback go through the wrappers
// above, which turn it into the std::function type the component expects; the rest point straight
// at the members.
void RegisterBoardViews(lua::LuaEnv& env) {
  Kind<ElementAnimation, engine::Behaviour>(env, "ElementAnimation")
      .Method<&ElementAnimation::PlayAnimation>("PlayAnimation")
      .Method<&ElementAnimation::IsPlaying>("IsPlaying")
      .Property<&PlayingCount>("playingCount");
  Kind<ElementEffectPlayer, engine::Behaviour>(env, "ElementEffectPlayer")
      .Method<&ElementEffectPlayer::PlayEffect>("PlayEffect")
      .Method<&PlayEffectWithResConfig>("PlayEffectWithResConfig")
      .Method<&ElementEffectPlayer::StopEffect>("StopEffect")
      .Method<&ElementEffectPlayer::ShowEffectsOfParent>("ShowEffectsOfParent")
      .Method<&ElementEffectPlayer::Clear>("Clear")
      .Property<&EffectCount>("effectCount");
  // UseConfigScaleAll can be reached in two ways: writing the field stores the value directly,
  // while SetUseConfigScaleAll runs the component's own method. Keep both, since scripts may use
  // either.
  Kind<ElementInUI, engine::Behaviour>(env, "ElementInUI")
      .Method<&InitElement<ElementInUI>>("Init")
      .Method<&ElementInUI::UpdateShow>("UpdateShow")
      .Method<&ElementInUI::SetUseConfigScaleAll>("SetUseConfigScaleAll")
      .Property<&ElementInUI::bLoading>("bLoading")
      .Field<&ElementInUI::UseConfigScaleAll>("UseConfigScaleAll")
      .Field<&ElementInUI::content>("content");
  Kind<ElementSprite, engine::Behaviour>(env, "ElementSprite")
      .Method<&InitElement<ElementSprite>>("Init")
      .Method<&ElementSprite::UpdateShow>("UpdateShow")
      .Field<&ElementSprite::UseConfigScaleAll>("UseConfigScaleAll")
      .Field<&ElementSprite::content>("content")
      .Note("An addition to the host classes scripts could reach before: board element pictures call it.");
  // The Lua names match the C++ members letter for letter, PlayHightlightAnimation included.
  // Scripts look methods up by these strings, so changing one here changes what scripts have to
  // call.
  Kind<FogView, engine::Behaviour>(env, "FogView")
      .Method<&FogView::AddFogPiecePosition>("AddFogPiecePosition")
      .Method<&FogView::Apply>("Apply")
      .Method<&FogView::PlayHightlightAnimation>("PlayHightlightAnimation")
      .Method<&FogView::StopHighlightAnimation>("StopHighlightAnimation")
      .Method<&FogView::OnConditionSatisfied>("OnConditionSatisfied")
      .Method<&FogView::Unlock>("Unlock")
      .Method<&FogView::UnlockPiece>("UnlockPiece")
      .Method<&FogView::OnUpdatePiece>("OnUpdatePiece")
      .Method<&FogView::SetCollidersEnabled>("SetCollidersEnabled")
      .Method<&FogView::IsHit>("IsHit")
      .Method<&FogView::Clear>("Clear")
      .Field<&FogView::m_dynamicFog>("m_dynamicFog")
      .Field<&FogView::m_fogRadius>("m_fogRadius")
      .Property<&FogCamera>("cam")
      .Property<&FogView::pieceCount>("pieceCount")
      .Method<&PieceNumbers>("PieceNumbers")
      .Note("pieceCount (the pieces that exist) and PieceNumbers (their numbers in slot order) are additions for "
            "driving scripts.");
  Kind<CullGroupController, engine::Behaviour>(env, "CullGroupController")
      .Method<&CullGroupController::Init>("Init")
      .Method<&CullGroupController::UpdatePos>("UpdatePos")
      .Method<&CullGroupController::AutoSize>("AutoSize")
      .Method<&CullGroupController::PublicOnDestroy>("PublicOnDestroy")
      .Method<&CullGroupController::SetCullVisible>("SetCullVisible")
      .Field<&CullGroupController::Radius>("Radius")
      .Field<&CullGroupController::Offset>("Offset");
  // Apply is bound to ApplyCull because of its callback. For example, callback(2, true) reports
  // that the third sphere became visible.
  Kind<MultipleCullGroupController, engine::Behaviour>(env, "MultipleCullGroupController")
      .Method<&MultipleCullGroupController::AddBoundingSphere>("AddBoundingSphere")
      .Method<&ApplyCull>("Apply")
      .Method<&MultipleCullGroupController::Clear>("Clear")
      .Method<&MultipleCullGroupController::PublicOnDestroy>("PublicOnDestroy")
      .Property<&MultipleCullGroupController::sphereCount>("sphereCount")
      .Field<&MultipleCullGroupController::Radius>("Radius")
      .Field<&MultipleCullGroupController::Offset>("Offset")
      .Note("Apply's callback receives the sphere's index (from 0) and whether it became visible.");
}

void RegisterBezier(lua::LuaEnv& env) {
  // The numbers come from the C++ enumerators themselves, so Lua follows if their values change.
  // Scripts should use the names and not literal numbers.
  env.Enum("EBezierPosType", {{"Local", static_cast<lua_Integer>(EBezierPosType::Local)},
                              {"World", static_cast<lua_Integer>(EBezierPosType::World)}});
  // MoveTo does not take these enumerations: it has the two flags worldSpace and sinEaseType in
  // their place.
  env.Enum("EBezierEaseType", {{"Linear", static_cast<lua_Integer>(EBezierEaseType::Linear)},
                               {"Sin", static_cast<lua_Integer>(EBezierEaseType::Sin)}});
  // The constructor takes no arguments, so a script creates a config, fills in the fields and can
  // then call Update or read the curve without going through BezierMoveManager.
  env.Class<BezierConfig>("BezierConfig")
      .Constructor<>()
      .Field<&BezierConfig::control1>("control1")
      .Field<&BezierConfig::control2>("control2")
      .Field<&BezierConfig::to>("to")
      .Field<&BezierConfig::from>("from")
      .Field<&BezierConfig::posType>("posType")
      .Field<&BezierConfig::easeType>("easeType")
      .Field<&BezierConfig::transform>("transform")
      .Field<&BezierConfig::time>("time")
      .Field<&BezierConfig::timer>("timer")
      .Property<&ConfigCompleted>("completed")
      .Method<&BezierConfig::Update>("Update")
      .Method<&ConfigBezier3D>("GetBezier3D")
      .Method<&BezierConfig::EasedT>("EasedT")
      .StaticMethod<&BezierAt>("BezierAt")
      .Note("A value type: assignments copy it. GetBezier3D returns start, end, startTangent and endTangent.");
  // Has neither a constructor nor Get and Add: scripts reach the manager through the static
  // Instance property. MoveTo and GetBezier use wrappers, the first for its two Lua functions and
  // the second for its out parameters.
  env.Class<BezierMoveManager>("BezierMoveManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&BezierInstance>("Instance")
      .Method<&MoveTo>("MoveTo")
      .Method<&BezierMoveManager::Cancel>("Cancel")
      .Method<&ManagerBezier>("GetBezier")
      .Property<&BezierMoveManager::count>("count")
      .Note("GetBezier(index) returns whether the move exists, then start, end, startTangent and endTangent; "
            "MoveTo's timeFunc maps the linear parameter in [0, 1] to the eased one.");
}

}  // namespace

// The only function here that is visible outside the anonymous namespace. All registrations go
// into the environment passed in, so a newly created LuaEnv needs its own call before board
// scripts run in it.
void RegisterBoardLuaClasses(lua::LuaEnv& env) {
  RegisterValueTypes(env);
  RegisterEngineKinds(env);
  RegisterBoardViews(env);
  RegisterBezier(env);
}

}  // namespace vorlan
