/*
 * Loads and releases the fonts and materials of a language entry, finds entries by language, and
 * reads the whole configuration from JSON. The reader goes from ReadConfig through ReadEntry to
 * small typed readers; the first problem stops it, and a message with the path of the faulty value
 * is passed up. Reading only creates asset references; their assets are loaded when Load is called
 * on an entry.
 */
#include "host/localization/localization_config.h"

#include <rapidjson/document.h>

#include "engine/content/data_asset_types.h"

namespace vorlan {

using Config = LocalizationConfig::Config;

namespace {

// True means nothing is missing: an absent reference or one without a valid key counts as success,
// so optional fonts do not fail an entry. False is left for an asset that was asked for and did
// not arrive.
engine::Task<bool> LoadReference(std::shared_ptr<engine::AssetReference> reference, engine::AssetType type) {
  if (!reference || !reference->RuntimeKeyIsValid()) co_return true;
  if (reference->asset()) co_return true;
  // A running load (started by another entry sharing the reference) is awaited, not restarted.
  auto operation = reference->IsValid() ? reference->operation() : reference->LoadAssetAsync(type);
  auto done = operation.AsTask();
  co_await done;
  co_return reference->asset() != nullptr;
}

void ReleaseReference(const std::shared_ptr<engine::AssetReference>& reference) {
  // IsValid is checked first because an entry may be unloaded without ever having been loaded.
  if (reference && reference->IsValid()) reference->ReleaseAsset();
}

}  // namespace

engine::Task<bool> Config::Load() const {
  // The entry may be replaced while this runs; hold its references.
  auto font = this->font;
  // These copies live in the coroutine frame. After the first wait nothing here reads the entry
  // again, so it may disappear in the meantime.
  auto meshProFont = this->meshProFont;
  auto materials = tmpMaterials;
  bool ok = co_await LoadReference(font, engine::AssetType::Font);
  // The await stands left of && on purpose: with ok first, one failed asset would short-circuit
  // the remaining loads. As written, all are attempted and the result is false if any failed.
  ok = co_await LoadReference(meshProFont, engine::AssetType::RichTextFont) && ok;
  for (const auto& m : materials) ok = co_await LoadReference(m.material, engine::AssetType::Material) && ok;
  co_return ok;
}

void Config::Unload() const {
  ReleaseReference(font);
  ReleaseReference(meshProFont);
  for (const auto& m : tmpMaterials) ReleaseReference(m.material);
}

// The first entry wins if a language is listed twice. The pointer leads into m_config and is
// invalid once that vector is changed or reloaded.
const Config* LocalizationConfig::GetConfig(Language language) const {
  for (const auto& c : m_config)
    if (c.language == language) return &c;
  return nullptr;
}

// Keeps the order of the configuration, and repeats a language that has several entries.
std::vector<Language> LocalizationConfig::GetLanguages() const {
  std::vector<Language> out;
  out.reserve(m_config.size());
  for (const auto& c : m_config) out.push_back(c.language);
  return out;
}

// ---- reader ----

namespace {

using Json = rapidjson::Value;

// Returns false in every case so that a reader can report and leave in one statement; error may be
// null when the caller wants no message.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// RapidJSON requires an object for FindMember, so callers check IsObject first. A member that is
// present but null gives a pointer to a null value, not nullptr, and so fails the type checks:
// "bold": null is an error, while leaving bold out is fine.
const Json* Member(const Json& object, const char* name) {
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// An enumeration member given by name or by number.
template <typename E>
bool ReadEnum(const Json& object, const char* name, int count, std::optional<E> (*fromName)(std::string_view), E& out,
              const std::string& what, std::string* error) {
  // The field is required. The cast relies on enumerators running from 0 without gaps: for a
  // language 7 gives KO, and 11 is refused because the count is 11. A string is matched by name
  // only, so "7" in quotes fails.
  const Json* v = Member(object, name);
  if (v && v->IsString()) {
    if (auto e = fromName(std::string_view(v->GetString(), v->GetStringLength()))) {
      out = *e;
      return true;
    }
  } else if (v && v->IsInt() && v->GetInt() >= 0 && v->GetInt() < count) {
    out = static_cast<E>(v->GetInt());
    return true;
  }
  return Fail(error, what + ": " + name + " names no value");
}

bool ReadString(const Json& object, const char* name, std::string& out, const std::string& what, std::string* error) {
  const Json* v = Member(object, name);
  // An absent member leaves out as it was, which keeps the default of the entry being built.
  if (!v) return true;  // optional
  if (!v->IsString()) return Fail(error, what + ": " + name + " is not a string");
  out.assign(v->GetString(), v->GetStringLength());
  return true;
}

bool ReadReference(const Json& object, const char* name, std::shared_ptr<engine::AssetReference>& out,
                   const std::string& what, std::string* error) {
  std::string guid;
  if (const Json* v = Member(object, name)) {
    if (!v->IsObject()) return Fail(error, what + ": " + name + " is not an object");
    if (const Json* g = Member(*v, "guid")) {
      if (!g->IsString()) return Fail(error, what + ": " + name + ".guid is not a string");
      guid.assign(g->GetString(), g->GetStringLength());
    }
  }
  // A reference is created even when the member or its guid is absent, then with an empty guid, so
  // entries read here never hold a null pointer.
  out = std::make_shared<engine::AssetReference>(std::move(guid));
  return true;
}

bool ReadEntry(const Json& v, Config& out, const std::string& what, std::string* error) {
  if (!v.IsObject()) return Fail(error, what + " is not an object");
  // The || chain stops at the first reader that fails, so error keeps the message of that one.
  if (!ReadEnum(v, "language", kLanguageCount, &LanguageFromName, out.language, what, error) ||
      !ReadString(v, "abbreviation", out.abbreviation, what, error) ||
      !ReadReference(v, "font", out.font, what, error) ||
      !ReadReference(v, "meshProFont", out.meshProFont, what, error) ||
      !ReadString(v, "textShortName", out.textShortName, what, error))
    return false;
  if (const Json* bold = Member(v, "bold")) {
    if (!bold->IsBool()) return Fail(error, what + ": bold is not a boolean");
    out.bold = bold->GetBool();
  }
  if (const Json* materials = Member(v, "tmpMaterials")) {
    if (!materials->IsArray()) return Fail(error, what + ": tmpMaterials is not an array");
    for (rapidjson::SizeType i = 0; i < materials->Size(); ++i) {
      // The path grows with the nesting, which gives messages such as
      // "LocalizationConfig.m_config[2].tmpMaterials[0]: type names no value".
      const std::string at = what + ".tmpMaterials[" + std::to_string(i) + "]";
      const Json& m = (*materials)[i];
      if (!m.IsObject()) return Fail(error, at + " is not an object");
      LocalizationConfig::TextMaterialConfig entry;
      if (!ReadEnum(m, "type", kTextMaterialTypeCount, &TextMaterialTypeFromName, entry.type, at, error) ||
          !ReadReference(m, "material", entry.material, at, error))
        return false;
      out.tmpMaterials.push_back(std::move(entry));
    }
  }
  return true;
}

bool ReadConfig(const Json& v, LocalizationConfig& out, std::string* error) {
  if (!v.IsObject()) return Fail(error, "LocalizationConfig: value is not an object");
  const Json* array = Member(v, "m_config");
  if (!array || !array->IsArray()) return Fail(error, "LocalizationConfig.m_config is not an array");
  // Old entries go only once the array is known to be there. If a later entry fails, out is left
  // with the ones read before it, so its content counts only when the result is true.
  out.m_config.clear();
  for (rapidjson::SizeType i = 0; i < array->Size(); ++i) {
    Config entry;
    if (!ReadEntry((*array)[i], entry, "LocalizationConfig.m_config[" + std::to_string(i) + "]", error)) return false;
    out.m_config.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

void RegisterLocalizationConfigReader() {
  engine::DataAssetTypes::Register<LocalizationConfig>(
      "LocalizationConfig", [](const Json& v, LocalizationConfig& out, std::string* error) {
        // Standard exceptions, such as a failed allocation, are turned into an ordinary read
        // error, so the code that calls the reader has one kind of failure to handle.
        try {
          return ReadConfig(v, out, error);
        } catch (const std::exception& e) {
          return Fail(error, std::string("LocalizationConfig: ") + e.what());
        }
      });
}

}  // namespace vorlan
