/*
 * Keeps a map of typed values in one process-wide store, filled from a JSON file on first use and
 * written back on request. The public methods reach the store through Ready, which opens the
 * default file if Open has not run yet; reads go through Find and writes through Put. Changes stay
 * in memory and raise the dirty flag until Save turns the whole map into JSON. Each entry carries
 * a type letter beside its value, so an integer and a float with the same digits stay distinct
 * after a reload.
 */
#include "engine/core/prefs.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>
#include <variant>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace engine {
namespace {

using Value = std::variant<std::int32_t, float, std::string>;

struct Store {
  std::filesystem::path file;
  // The transparent comparator lets lookups take a string_view without building a std::string.
  std::map<std::string, Value, std::less<>> values;
  bool opened = false;
  bool dirty = false;
};

Store& S() {
  static Store store;
  return store;
}

// Accepts the text as a whole or refuses it: one entry of the wrong shape returns false, possibly
// with out already partly filled, so Load passes a scratch map. An entry looks like "volume":
// {"t": "f", "v": 0.5}. When a name occurs twice, the later entry wins.
bool Parse(const std::string& text, std::map<std::string, Value, std::less<>>& out) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  for (auto m = doc.MemberBegin(); m != doc.MemberEnd(); ++m) {
    if (!m->value.IsObject() || !m->value.HasMember("t") || !m->value.HasMember("v")) return false;
    const auto& t = m->value["t"];
    const auto& v = m->value["v"];
    if (!t.IsString()) return false;
    std::string_view type(t.GetString(), t.GetStringLength());
    std::string key(m->name.GetString(), m->name.GetStringLength());
    if (type == "i" && v.IsInt()) {
      out[key] = static_cast<std::int32_t>(v.GetInt());
    } else if (type == "f" && v.IsNumber()) {
      out[key] = static_cast<float>(v.GetDouble());
    } else if (type == "s" && v.IsString()) {
      out[key] = std::string(v.GetString(), v.GetStringLength());
    } else {
      return false;
    }
  }
  return true;
}

void Load(Store& s) {
  s.values.clear();
  s.dirty = false;
  if (const std::size_t stale = RemoveStaleTempFiles(s.file); stale > 0) {
    Log::Info("[Prefs] removed " + std::to_string(stale) + " temporary file(s) of an unfinished save of " +
              s.file.string());
  }
  auto text = ReadFile(s.file);
  // An unreadable or absent file leaves the store empty and not dirty, so Save writes nothing
  // until something changes.
  if (!text) return;
  std::map<std::string, Value, std::less<>> parsed;
  if (Parse(*text, parsed)) {
    s.values = std::move(parsed);
    return;
  }
  std::filesystem::path aside = s.file;
  aside += ".damaged";
  std::error_code ec;
  // The error_code overload reports a failed rename through ec instead of throwing.
  std::filesystem::rename(s.file, aside, ec);
  Log::Warning("[Prefs] damaged preferences file " + s.file.string() + " moved to " + aside.string() +
               "; starting empty");
}

Store& Ready() {
  Store& s = S();
  // Open must go through S rather than Ready, and sets opened before loading; otherwise this call
  // would recurse.
  if (!s.opened) PlayerPrefs::Open();
  return s;
}

// Returns null both for an absent key and for a value of another type, so GetFloat on a key stored
// by SetInt yields the caller's default, without conversion. The pointer refers into the map and
// must not outlive a change to that entry.
template <typename T>
const T* Find(std::string_view key) {
  Store& s = Ready();
  auto it = s.values.find(key);
  if (it == s.values.end()) return nullptr;
  return std::get_if<T>(&it->second);
}

// Replaces value and type together, and marks the store dirty even if the new value equals the old
// one.
void Put(std::string_view key, Value v) {
  Store& s = Ready();
  auto it = s.values.find(key);
  if (it == s.values.end()) {
    s.values.emplace(std::string(key), std::move(v));
  } else {
    it->second = std::move(v);
  }
  s.dirty = true;
}

}  // namespace

void PlayerPrefs::Open(const std::filesystem::path& file) {
  Store& s = S();
  s.file = file.empty() ? Paths::PersistentDataPath() / "prefs.json" : file;
  s.opened = true;
  Load(s);
}

const std::filesystem::path& PlayerPrefs::File() { return Ready().file; }

bool PlayerPrefs::HasKey(std::string_view key) { return Ready().values.contains(key); }

void PlayerPrefs::DeleteKey(std::string_view key) {
  Store& s = Ready();
  auto it = s.values.find(key);
  if (it != s.values.end()) {
    s.values.erase(it);
    s.dirty = true;
  }
}

void PlayerPrefs::DeleteAll() {
  Store& s = Ready();
  s.values.clear();
  s.dirty = true;
}

std::int32_t PlayerPrefs::GetInt(std::string_view key, std::int32_t d) {
  const auto* v = Find<std::int32_t>(key);
  return v ? *v : d;
}
float PlayerPrefs::GetFloat(std::string_view key, float d) {
  const auto* v = Find<float>(key);
  return v ? *v : d;
}
std::string PlayerPrefs::GetString(std::string_view key, std::string_view d) {
  const auto* v = Find<std::string>(key);
  return v ? *v : std::string(d);
}
void PlayerPrefs::SetInt(std::string_view key, std::int32_t value) { Put(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { Put(key, value); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Put(key, std::string(value)); }

bool PlayerPrefs::Dirty() { return Ready().dirty; }

bool PlayerPrefs::Save() {
  Store& s = Ready();
  if (!s.dirty) return true;
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  // The map is ordered by key, so equal contents are written in the same order.
  for (const auto& [key, value] : s.values) {
    w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    w.StartObject();
    w.Key("t");
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      w.String("i");
      w.Key("v");
      w.Int(*i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      w.String("f");
      w.Key("v");
      w.Double(static_cast<double>(*f));
    } else {
      const auto& str = std::get<std::string>(value);
      w.String("s");
      w.Key("v");
      w.String(str.data(), static_cast<rapidjson::SizeType>(str.size()));
    }
    w.EndObject();
  }
  w.EndObject();
  std::string error;
  if (!WriteFileAtomic(s.file, std::string_view(buf.GetString(), buf.GetSize()), &error)) {
    Log::Error("[Prefs] cannot save " + s.file.string() + ": " + error);
    return false;
  }
  // Cleared only after a successful write; after a failure the flag stays set and the next Save
  // tries again.
  s.dirty = false;
  return true;
}

}  // namespace engine
