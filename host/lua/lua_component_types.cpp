// The Lua host's behaviours as component types of scene and template descriptions.
#include "host/lua/lua_component_types.h"

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/serial/component_registry.h"
#include "engine/serial/object_description.h"
#include "host/lua/lua_component.h"
#include "host/lua/lua_environment_thread.h"
#include "host/lua/lua_event_trigger.h"
#include "host/lua/lua_manager.h"
#include "host/lua/reference_container.h"

namespace vorlan {
namespace {

// The entry chunk: inline Lua text, or {"resource": "path"} naming a built-in resource file.
bool ReadEntryCode(LuaEnvironmentThread& thread, const rapidjson::Value& v, engine::LoadContext&) {
  // The text is copied with its stated length, so a zero byte inside the chunk does not cut it
  // short.
  if (v.IsString()) {
    thread.m_entryCode.assign(v.GetString(), v.GetStringLength());
    return true;
  }
  // The checks run in this order because rapidjson asserts on HasMember for a non-object and on
  // operator[] for an absent member.
  if (!v.IsObject() || !v.HasMember("resource") || !v["resource"].IsString()) return false;
  const auto file = engine::Resources::PathOf(v["resource"].GetString(), "");
  // A file that cannot be read is logged and fails the field; m_entryCode is assigned only after a
  // successful read, so it keeps its earlier text.
  auto text = engine::ReadFile(file);
  if (!text) {
    engine::Log::Error("[LuaManager]entry chunk not found: " + file.string());
    return false;
  }
  thread.m_entryCode = std::move(*text);
  return true;
}

// Collects into a local vector and moves it over m_strings at the end, so one malformed item
// rejects the whole list without leaving the component half filled.
bool ReadStrings(LuaComponent& component, const rapidjson::Value& v, engine::LoadContext&) {
  if (!v.IsArray()) return false;
  std::vector<LuaComponent::String> strings;
  for (const auto& item : v.GetArray()) {
    if (!item.IsObject() || !item.HasMember("name") || !item["name"].IsString()) return false;
    LuaComponent::String s;
    s.name = item["name"].GetString();
    // Only the name is required: a value that is absent or not a string leaves the entry with the
    // value a new String starts with.
    if (item.HasMember("value") && item["value"].IsString()) s.value = item["value"].GetString();
    strings.push_back(std::move(s));
  }
  component.m_strings = std::move(strings);
  return true;
}

// [{"name": "target", "value": {"ref": "<id>"}}, ...]; the value may name a component of the
// object ({"ref": "<id>", "component": "LuaComponent"}) or be null.
bool ReadObjectReferences(std::vector<ObjectReference>& out, const rapidjson::Value& v, engine::LoadContext& ctx) {
  if (!v.IsArray()) return false;
  std::vector<ObjectReference> references;
  for (const auto& item : v.GetArray()) {
    if (!item.IsObject() || !item.HasMember("name") || !item["name"].IsString()) return false;
    ObjectReference reference;
    reference.name.assign(item["name"].GetString(), item["name"].GetStringLength());
    // An item without a value still counts, with its reference left as constructed, while a value
    // the codec refuses drops the whole list and leaves out as it was.
    if (item.HasMember("value") &&
        !engine::FieldCodec<engine::Ref<engine::Object>>::Read(item["value"], ctx, reference.value)) {
      return false;
    }
    references.push_back(std::move(reference));
  }
  out = std::move(references);
  return true;
}

}  // namespace

void RegisterLuaComponents() {
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<LuaEnvironmentThread>(LuaEnvironmentThread::kTypeName)
      .Custom("m_entryCode", &ReadEntryCode)
      .Field("m_initInMainThread", &LuaEnvironmentThread::m_initInMainThread);
  registry.Add<LuaManager>(LuaManager::kTypeName);
  registry.Add<LuaComponent>("LuaComponent")
      .Field("m_type", &LuaComponent::m_type)
      .Custom("m_objectReference",
              [](LuaComponent& c, const rapidjson::Value& v, engine::LoadContext& ctx) {
                // ReadObjectReferences takes a bare vector, so this lambda and the one for
                // ReferenceContainer pick the member in which each type keeps its references.
                return ReadObjectReferences(c.m_objectReference, v, ctx);
              })
      .Custom("m_strings", &ReadStrings);
  registry.Add<ReferenceContainer>("ReferenceContainer")
      .Field("IsNeedSetValueToLua", &ReferenceContainer::IsNeedSetValueToLua)
      .Custom("m_objectReference", [](ReferenceContainer& c, const rapidjson::Value& v, engine::LoadContext& ctx) {
        return ReadObjectReferences(c.m_objectReference, v, ctx);
      });
  registry.Add<LuaEventTrigger>("LuaEventTrigger");
}

}  // namespace vorlan
