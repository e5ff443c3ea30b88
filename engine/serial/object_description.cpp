/*
 * Turns JSON descriptions of object trees into live objects. Parsing checks the outermost
 * structure and keeps the document, which is read again for each instance or scene built from it.
 * TreeBuilder first creates the objects and components, recording ids and setting component fields
 * aside; ApplyFields then reads those fields, and after that the caller sets the roots' active
 * state. Templates also gather their asset addresses while parsing, so these are known before
 * instantiation. The Resources functions load from disk and log failures.
 */
#include "engine/serial/object_description.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "engine/serial/component_registry.h"

namespace engine {

struct DescriptionDoc {
  rapidjson::Document doc;
};

namespace {

// Borrowed pointers: the fields point into the parsed document, which must stay alive and
// unchanged until ApplyFields has run.
struct PendingFields {
  Component* component;
  const ComponentType* type;
  const rapidjson::Value* fields;
};

// Serves one instantiation, so ids from one copy of a template never resolve to objects of
// another.
struct TreeBuilder {
  LoadContext ctx;
  std::vector<PendingFields> pending;

  // Creates the object and its subtree, inactive in hierarchy until the caller activates the root.
  SceneObject* Create(const rapidjson::Value& desc, Scene* scene, Transform* parent) {
    std::string name = "GameObject";
    if (desc.HasMember("name") && desc["name"].IsString()) name = desc["name"].GetString();
    SceneObject* object = SceneObject::Create(name, scene);
    // Switched off before components are added. Children get their own flag back below, yet stay
    // inactive in the hierarchy while the root is off.
    object->SetActive(false);
    if (parent) object->transform().SetParent(parent, false);
    // A repeated id ends up naming the object created last, since AddObject overwrites the earlier
    // entry.
    if (desc.HasMember("id") && desc["id"].IsString()) ctx.AddObject(desc["id"].GetString(), object);
    if (desc.HasMember("tag") && desc["tag"].IsString()) object->SetTag(desc["tag"].GetString());
    ReadTransform(desc, object->transform());
    if (desc.HasMember("components") && desc["components"].IsArray()) {
      for (const auto& c : desc["components"].GetArray()) AddComponent(c, *object);
    }
    if (desc.HasMember("children") && desc["children"].IsArray()) {
      for (const auto& child : desc["children"].GetArray()) {
        SceneObject* created = Create(child, scene, &object->transform());
        created->SetActive(ActiveFlag(child));
      }
    }
    return object;
  }

  // A missing or non-boolean "active" counts as true.
  static bool ActiveFlag(const rapidjson::Value& desc) {
    return !(desc.HasMember("active") && desc["active"].IsBool()) || desc["active"].GetBool();
  }

  // Parts that are absent or malformed keep the transform's current value; unlike component
  // fields, they cause no warning.
  void ReadTransform(const rapidjson::Value& desc, Transform& t) {
    glm::vec3 v3;
    glm::vec4 v4;
    if (desc.HasMember("position") && FieldCodec<glm::vec3>::Read(desc["position"], ctx, v3)) t.SetLocalPosition(v3);
    if (desc.HasMember("scale") && FieldCodec<glm::vec3>::Read(desc["scale"], ctx, v3)) t.SetLocalScale(v3);
    // The JSON order is x, y, z, w, while the glm::quat constructor takes w first; [0, 0, 0, 1] is
    // no rotation.
    if (desc.HasMember("rotation") && FieldCodec<glm::vec4>::Read(desc["rotation"], ctx, v4))
      t.SetLocalRotation(glm::quat(v4.w, v4.x, v4.y, v4.z));
  }

  void AddComponent(const rapidjson::Value& c, SceneObject& object) {
    if (!c.IsObject() || !c.HasMember("type") || !c["type"].IsString()) {
      Log::Error("[Serial] component without a type in " + ctx.source());
      return;
    }
    const ComponentType* type = ComponentRegistry::Instance().Find(c["type"].GetString());
    if (!type) {
      Log::Error(std::string("[Serial] unknown component type ") + c["type"].GetString() + " in " + ctx.source());
      return;
    }
    // The object takes ownership of the new component; the raw pointer is kept for the later field
    // pass.
    Component* component = object.AddComponent(type->create());
    if (c.HasMember("enabled") && c["enabled"].IsBool()) {
      // The flag has an effect on Behaviour types alone; for other components the cast gives null
      // and it is ignored.
      if (auto* b = dynamic_cast<Behaviour*>(component)) b->SetEnabled(c["enabled"].GetBool());
    }
    if (c.HasMember("fields") && c["fields"].IsObject()) pending.push_back({component, type, &c["fields"]});
  }

  // Runs once the whole tree exists, because a field may refer to an object described later: a
  // component on the first child can name the id of the second. An unknown field or bad value is
  // logged and the remaining fields are still read.
  void ApplyFields() {
    for (const auto& p : pending) {
      for (const auto& m : p.fields->GetObject()) {
        std::string_view field(m.name.GetString(), m.name.GetStringLength());
        const FieldInfo* info = p.type->FindField(field);
        if (!info) {
          Log::Warning("[Serial] " + p.type->name + " has no field " + std::string(field) + " (" + ctx.source() + ")");
        } else if (!info->read(*p.component, m.value, ctx)) {
          Log::Warning("[Serial] bad value for " + p.type->name + "." + std::string(field) + " (" + ctx.source() + ")");
        }
      }
    }
    pending.clear();
  }
};

std::unique_ptr<DescriptionDoc> ParseDoc(std::string_view json, std::string_view name, std::string* error) {
  auto doc = std::make_unique<DescriptionDoc>();
  doc->doc.Parse(json.data(), json.size());
  if (doc->doc.HasParseError()) {
    if (error)
      *error = std::string(name) + ": JSON error at offset " + std::to_string(doc->doc.GetErrorOffset()) + ": " +
               rapidjson::GetParseError_En(doc->doc.GetParseError());
    return nullptr;
  }
  // The callers use HasMember on the root straight away, which rapidjson allows on objects only.
  if (!doc->doc.IsObject()) {
    if (error) *error = std::string(name) + ": not a JSON object";
    return nullptr;
  }
  return doc;
}

// Collects the addresses of {"asset": "<address>"} values below the objects' component fields.
void CollectFieldAssets(const rapidjson::Value& v, std::vector<std::string>& out) {
  if (v.IsArray()) {
    for (const auto& item : v.GetArray()) CollectFieldAssets(item, out);
    return;
  }
  if (!v.IsObject()) return;
  // Just an object whose sole member is a string "asset" is an address. {"asset": "a", "size": 2}
  // is searched like any other object and yields nothing.
  if (v.MemberCount() == 1 && v.HasMember("asset") && v["asset"].IsString()) {
    std::string address(v["asset"].GetString(), v["asset"].GetStringLength());
    // Keeps first-seen order without duplicates, so two fields naming the same asset give one
    // entry.
    if (!address.empty() && std::find(out.begin(), out.end(), address) == out.end()) out.push_back(std::move(address));
    return;
  }
  for (const auto& m : v.GetObject()) CollectFieldAssets(m.value, out);
}

// Follows the same "components" and "children" arrays as TreeBuilder::Create, so a change to the
// layout must be made in both.
void CollectObjectAssets(const rapidjson::Value& desc, std::vector<std::string>& out) {
  if (!desc.IsObject()) return;
  if (desc.HasMember("components") && desc["components"].IsArray()) {
    for (const auto& c : desc["components"].GetArray())
      if (c.IsObject() && c.HasMember("fields")) CollectFieldAssets(c["fields"], out);
  }
  if (desc.HasMember("children") && desc["children"].IsArray()) {
    for (const auto& child : desc["children"].GetArray()) CollectObjectAssets(child, out);
  }
}

std::string NameOr(const rapidjson::Value& v, std::string_view fallback) {
  if (v.HasMember("name") && v["name"].IsString()) return v["name"].GetString();
  return std::string(fallback);
}

}  // namespace

ComponentRegistry& ComponentRegistry::Instance() {
  // Constructed on the first call, so types can be registered from static initialisers in any
  // order.
  static ComponentRegistry registry;
  return registry;
}

// The names come in the unordered map's order; sort them where a stable order matters.
std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, type] : types_) names.push_back(name);
  return names;
}

// Defaulted here, where DescriptionDoc is a complete type and can be destroyed.
ObjectTemplate::~ObjectTemplate() = default;

std::shared_ptr<const ObjectTemplate> ObjectTemplate::Parse(std::string_view json, std::string_view name,
                                                            std::string* error) {
  auto doc = ParseDoc(json, name, error);
  if (!doc) return nullptr;
  if (!doc->doc.HasMember("root") || !doc->doc["root"].IsObject()) {
    if (error) *error = std::string(name) + ": template has no \"root\" object";
    return nullptr;
  }
  std::shared_ptr<ObjectTemplate> t(new ObjectTemplate());
  // A "name" in the document wins over the one passed in, which LoadFile takes from the file:
  // "shop.json" gives "shop".
  t->name_ = NameOr(doc->doc, name);
  // Must come before the move below, which leaves doc null.
  CollectObjectAssets(doc->doc["root"], t->assetAddresses_);
  t->doc_ = std::move(doc);
  return t;
}

std::shared_ptr<const ObjectTemplate> ObjectTemplate::LoadFile(const std::filesystem::path& file, std::string* error) {
  auto text = ReadFile(file);
  if (!text) {
    if (error) *error = file.string() + ": cannot read";
    return nullptr;
  }
  return Parse(*text, file.stem().string(), error);
}

// The asset map is borrowed for the duration of the call, and null means that FindAsset finds
// nothing.
SceneObject* ObjectTemplate::Instantiate(Transform* parent, Scene* scene, const LoadContext::AssetMap* assets) const {
  TreeBuilder builder;
  builder.ctx.SetSource(name_);
  builder.ctx.SetAssets(assets);
  const auto& root = doc_->doc["root"];
  // Without an explicit scene the new tree joins its parent's scene.
  if (!scene && parent) scene = parent->sceneObject().scene();
  SceneObject* object = builder.Create(root, scene, parent);
  builder.ApplyFields();
  // Last, so components have their field values before the root can become active.
  object->SetActive(TreeBuilder::ActiveFlag(root));
  return object;
}

SceneDescription::~SceneDescription() = default;

std::shared_ptr<const SceneDescription> SceneDescription::Parse(std::string_view json, std::string_view name,
                                                                std::string* error) {
  auto doc = ParseDoc(json, name, error);
  if (!doc) return nullptr;
  if (doc->doc.HasMember("objects") && !doc->doc["objects"].IsArray()) {
    if (error) *error = std::string(name) + ": \"objects\" is not an array";
    return nullptr;
  }
  std::shared_ptr<SceneDescription> s(new SceneDescription());
  s->name_ = NameOr(doc->doc, name);
  s->doc_ = std::move(doc);
  return s;
}

std::shared_ptr<const SceneDescription> SceneDescription::LoadFile(const std::filesystem::path& file,
                                                                   std::string* error) {
  auto text = ReadFile(file);
  if (!text) {
    if (error) *error = file.string() + ": cannot read";
    return nullptr;
  }
  return Parse(*text, file.stem().string(), error);
}

// All roots share one builder and are created before any field is read, so references work across
// roots in either direction. Activation waits for every root, so none goes active beside one whose
// fields are unread. A document without "objects" builds nothing.
void SceneDescription::Build(Scene& scene) const {
  if (!doc_->doc.HasMember("objects")) return;
  TreeBuilder builder;
  builder.ctx.SetSource(name_);
  std::vector<std::pair<SceneObject*, bool>> roots;
  for (const auto& desc : doc_->doc["objects"].GetArray()) {
    if (!desc.IsObject()) continue;
    roots.emplace_back(builder.Create(desc, &scene, nullptr), TreeBuilder::ActiveFlag(desc));
  }
  builder.ApplyFields();
  for (auto& [object, active] : roots) object->SetActive(active);
}

SceneBuilder SceneDescription::Builder(std::shared_ptr<const SceneDescription> description) {
  // The captured shared_ptr keeps the description alive for as long as the builder exists.
  return [description](Scene& scene) { description->Build(scene); };
}

void LoadSceneAsync(std::shared_ptr<const SceneDescription> description, LoadSceneMode mode, SceneCallback done) {
  Player* player = Player::Current();
  if (!player || !description) {
    // With no player or description the callback runs at once, before this function returns, and
    // gets null.
    if (done) done(nullptr);
    return;
  }
  // Copied beforehand because the call below moves description away, and the order in which
  // arguments are evaluated is not fixed.
  const std::string name = description->name();
  player->scenes().LoadSceneAsync(name, mode, SceneDescription::Builder(std::move(description)), std::move(done));
}

std::filesystem::path Resources::PathOf(std::string_view path, std::string_view extension) {
  std::filesystem::path p = Paths::ResourcesPath() / std::filesystem::path(std::string(path));
  // Appends to the text instead of replacing an extension: "shop.v2" becomes "shop.v2.json", where
  // replace_extension would give "shop.json".
  p += extension;
  return p;
}

// Reads and parses the file on each call, with no cache; a failure is logged and returns null.
std::shared_ptr<const ObjectTemplate> Resources::LoadTemplate(std::string_view path) {
  std::string error;
  auto t = ObjectTemplate::LoadFile(PathOf(path, ".json"), &error);
  if (!t) Log::Error("[Resources] " + error);
  return t;
}

std::shared_ptr<const SceneDescription> Resources::LoadScene(std::string_view path) {
  std::string error;
  auto s = SceneDescription::LoadFile(PathOf(path, ".json"), &error);
  if (!s) Log::Error("[Resources] " + error);
  return s;
}

}  // namespace engine
