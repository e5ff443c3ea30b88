/*
 * These are the functions that Lua scripts call on transforms, UI rectangles, engine objects and
 * assets, together with the byte and text forms of Base32, and the registration that binds them to
 * Lua class names. A call from a script arrives through the bridge in one of the free functions,
 * which reads the current engine value, changes part of it and writes it back. Functions that take
 * any engine object first resolve it to its scene object and do nothing, or return an empty or
 * zero result, when there is none. No state is kept between calls.
 */
#include "host/lua/lua_extensions.h"

#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/content/assets.h"
#include "engine/render/graphics_settings.h"
#include "engine/ui/rect_transform.h"
#include "host/common/base32.h"
#include "host/common/small_containers.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_optional.h"
#include "host/lua/lua_component.h"
#include "host/lua/lua_engine.h"

namespace vorlan {

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Base32: scripts pass byte strings; the output buffer comes back as a second result ---
std::tuple<std::int32_t, Bytes> EncodeBytes(const Bytes& input, std::int32_t inputStart, std::int32_t inputLength,
                                            Bytes output, std::int32_t outputStart) {
  // The output buffer is taken by value, filled here and then moved into the result, because a Lua
  // string cannot be changed in place. The count is stored before the buffer is moved away.
  const std::int32_t n = Base32::Encode(input, inputStart, inputLength, output, outputStart);
  return {n, std::move(output)};
}
std::tuple<std::int32_t, Bytes> DecodeBytes(const Bytes& input, std::int32_t inputStart, std::int32_t inputLength,
                                            Bytes output, std::int32_t outputStart) {
  const std::int32_t n = Base32::Decode(input, inputStart, inputLength, output, outputStart);
  return {n, std::move(output)};
}
std::string EncodeInteger(std::int32_t value, bool padding) { return Base32::Encode(value, padding); }
std::int32_t DecodeText(const std::string& text) { return Base32::Decode(text); }
std::tuple<bool, Bytes> MapAlphabet(Bytes buffer, std::int32_t start, std::int32_t length) {
  const bool ok = Base32::MapAlphabet(buffer, start, length);
  return {ok, std::move(buffer)};
}
std::tuple<bool, Bytes> UnmapAlphabet(Bytes buffer, std::int32_t start, std::int32_t length) {
  const bool ok = Base32::UnmapAlphabet(buffer, start, length);
  return {ok, std::move(buffer)};
}

// --- transforms ---
void DestroyAllChildren(engine::Transform& t) {
  // Counting down keeps the lower indexes valid even if a destroyed child leaves the list at once.
  // The test compares before it decrements, so three children are visited as 2, 1, 0 and an empty
  // transform is left alone.
  for (std::size_t i = t.childCount(); i-- > 0;) engine::Object::Destroy(&t.GetChild(i)->sceneObject());
}
// The whole vector is read, one component replaced and the vector written back, so the other two
// axes keep their values. The axis is a template argument, 0 to 2 for x to z, which gives each Lua
// method its own function.
template <int kAxis>
void SetPosAxis(engine::Transform& t, float v) {
  glm::vec3 p = t.position();
  p[kAxis] = v;
  t.SetPosition(p);
}
void SetPosXY(engine::Transform& t, float x, float y) { t.SetPosition({x, y, t.position().z}); }
template <int kAxis>
void SetLocalPosAxis(engine::Transform& t, float v) {
  glm::vec3 p = t.localPosition();
  p[kAxis] = v;
  t.SetLocalPosition(p);
}
void SetLocalPosXY(engine::Transform& t, float x, float y) { t.SetLocalPosition({x, y, t.localPosition().z}); }
template <int kAxis>
void SetLocalScaleAxis(engine::Transform& t, float s) {
  glm::vec3 scale = t.localScale();
  scale[kAxis] = s;
  t.SetLocalScale(scale);
}
// One factor serves both x and y; z keeps its scale.
void SetLocalScaleXY(engine::Transform& t, float s) { t.SetLocalScale({s, s, t.localScale().z}); }
void SetLocalRotationZ(engine::Transform& t, float degrees) {
  // The quaternion is taken apart into Euler angles, z is replaced and the rotation is built
  // again. glm works in radians while scripts pass degrees, hence the conversion in both
  // directions.
  glm::vec3 euler = glm::degrees(glm::eulerAngles(t.localRotation()));
  euler.z = degrees;
  t.SetLocalRotation(glm::quat(glm::radians(euler)));
}
// The angles are recovered from the quaternion, so they can differ from those a script has set
// while describing the same rotation. glm takes y from an arcsine, within -90 to 90: setting (0,
// 120, 0) reads back as about (180, 60, 180).
std::tuple<float, float, float> GetLocalEulerAngles(const engine::Transform& t) {
  const glm::vec3 e = glm::degrees(glm::eulerAngles(t.localRotation()));
  return {e.x, e.y, e.z};
}
void SetLocalEulerAngles(engine::Transform& t, float x, float y, float z) {
  t.SetLocalRotation(glm::quat(glm::radians(glm::vec3(x, y, z))));
}
template <int kAxis>
void SetAnchoredPosAxis(engine::RectTransform& r, float v) {
  glm::vec2 p = r.anchoredPosition;
  p[kAxis] = v;
  r.anchoredPosition = p;
}

// --- engine objects ---
engine::SceneObject* SceneObjectOf(engine::Object& o) {
  if (auto* so = dynamic_cast<engine::SceneObject*>(&o)) return so;
  if (auto* c = dynamic_cast<engine::Component*>(&o)) return &c->sceneObject();
  return nullptr;
}
// Returns the table of the first Lua component whose type matches; an empty type name matches
// whichever Lua component comes first.
std::optional<lua::LuaTable> GetLuaTable(engine::Object& o, std::string_view luaTypeName) {
  engine::SceneObject* so = SceneObjectOf(o);
  if (!so) return std::nullopt;
  // Walks the components in place: no scratch list is needed, and nothing is allocated.
  for (const auto& component : so->components()) {
    auto* c = dynamic_cast<LuaComponent*>(component.get());
    if (!c || (!luaTypeName.empty() && c->type() != luaTypeName)) continue;
    return c->GetLuaTable();
  }
  return std::nullopt;
}
void RemoveSelf(engine::Object& o) { engine::Object::Destroy(&o); }
void RemoveChildren(engine::Object& o) {
  engine::SceneObject* so = SceneObjectOf(o);
  if (!so) return;
  engine::Transform& t = so->transform();
  // Detaching the child is what lowers the count and ends the loop, so the loop does not depend on
  // when Destroy takes effect. Index 0 is read again each round because the remaining children
  // move up.
  while (t.childCount() > 0) {
    engine::Transform* child = t.GetChild(0);
    child->SetParent(nullptr, false);
    engine::Object::Destroy(&child->sceneObject());
  }
}
void SetPos(engine::Object& o, float x, float y, float z) {
  if (engine::SceneObject* so = SceneObjectOf(o)) so->transform().SetPosition({x, y, z});
}
std::tuple<float, float, float> GetPos(engine::Object& o) {
  engine::SceneObject* so = SceneObjectOf(o);
  // Zeros stand for "no scene object", so a script cannot tell this case from an object at the
  // origin.
  if (!so) return {0.0f, 0.0f, 0.0f};
  const glm::vec3 p = so->transform().position();
  return {p.x, p.y, p.z};
}
std::optional<std::string> EncodeToPNGData(const LuaAsset& a) {
  // A sprite stands for its texture.
  auto* texture = dynamic_cast<engine::Texture2D*>(a.asset.get());
  // The sprite test comes second and overrides the first cast. A sprite without a texture leaves
  // null here and so ends as no result, as does an asset of another type.
  if (auto* sprite = dynamic_cast<engine::Sprite*>(a.asset.get())) texture = sprite->texture().get();
  if (!texture) return std::nullopt;
  return texture->EncodeToPNG();
}

// Empty types that give the Lua classes a C++ type to be registered under; what is bound to them
// is static, so no instance is needed.
struct Base32Class {};
struct StringHelperClass {};

}  // namespace

void RegisterExtensionLuaClasses(lua::LuaEnv& env) {
  // Encode and Decode each bind two functions under one Lua name: the integer or text form and the
  // byte buffer form.
  env.Class<Base32Class>("Base32")
      .Note("The byte forms take Lua strings for the input and the output buffer and return the count "
            "(-1 on failure) and a new string: the output buffer with the values written (unchanged on "
            "failure). `MapAlphabet` and `UnmapAlphabet` return success and the new buffer.")
      .StaticMethod<&Base32::GetEncode32Length>("GetEncode32Length")
      .StaticMethod<&Base32::GetDecode32Length>("GetDecode32Length")
      .StaticMethod<&EncodeInteger, &EncodeBytes>("Encode")
      .StaticMethod<&DecodeText, &DecodeBytes>("Decode")
      .StaticMethod<&MapAlphabet>("MapAlphabet")
      .StaticMethod<&UnmapAlphabet>("UnmapAlphabet");
  env.Class<engine::GraphicsSettings>("GraphicsSettings")
      .StaticMethod<&engine::GraphicsSettings::SetShaderKeyword>("SetShaderKeyword");
  env.Class<StringHelperClass>("StringHelper").StaticMethod<&StringHelper::GetMD5>("GetMD5");

  env.Class<engine::Transform>("Engine.Transform")
      .Method<&DestroyAllChildren>("DestroyAllChildren")
      .Method<&SetPosAxis<0>>("SetPosX")
      .Method<&SetPosAxis<1>>("SetPosY")
      .Method<&SetPosAxis<2>>("SetPosZ")
      .Method<&SetPosXY>("SetPosXY")
      .Method<&SetLocalPosAxis<0>>("SetLocalPosX")
      .Method<&SetLocalPosAxis<1>>("SetLocalPosY")
      .Method<&SetLocalPosAxis<2>>("SetLocalPosZ")
      .Method<&SetLocalPosXY>("SetLocalPosXY")
      .Method<&SetLocalScaleAxis<0>>("SetLocalScaleX")
      .Method<&SetLocalScaleAxis<1>>("SetLocalScaleY")
      .Method<&SetLocalScaleXY>("SetLocalScaleXY")
      .Method<&SetLocalRotationZ>("SetLocalRotationZ")
      .Method<&GetLocalEulerAngles>("GetLocalEulerAngles")
      .Method<&SetLocalEulerAngles>("SetLocalEulerAngles");
  env.Class<engine::RectTransform>("Engine.RectTransform")
      .Method<&SetAnchoredPosAxis<0>>("SetAnchoredPosX")
      .Method<&SetAnchoredPosAxis<1>>("SetAnchoredPosY");
  // Bound on the base type, so scene objects and components share these methods; SceneObjectOf
  // sorts out which one was passed.
  env.Class<engine::Object>("Engine.Object")
      .Method<&GetLuaTable>("GetLuaTable")
      .Method<&RemoveSelf>("RemoveSelf")
      .Method<&RemoveChildren>("RemoveChildren")
      .Method<&SetPos>("SetPos")
      .Method<&GetPos>("GetPos");
  env.Class<LuaAsset>("Engine.Asset").Method<&EncodeToPNGData>("EncodeToPNGData");
}

}  // namespace vorlan
