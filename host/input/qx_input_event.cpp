/*
 * Turns recorded pointer steps into JSON text by hand and reads them back with rapidjson.
 * AppendJson does the writing for ToJson as well, so a caller can gather many records in one
 * string. FromJson fills a scratch record and moves it into place only after its checks have
 * passed, which is what keeps the target unchanged on failure.
 */
#include "host/input/qx_input_event.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cmath>

namespace TestInput {

std::atomic<std::int32_t> QXInputEvent::nextId{0};

std::shared_ptr<QXInputEvent> QXInputEvent::GenPel(std::string_view stage, std::string_view path, glm::vec2 pos,
                                                   float clickTime, std::string_view camera) {
  auto e = std::make_shared<QXInputEvent>();
  e->state = stage;
  e->path = path;
  e->position = pos;
  e->time = clickTime;
  e->camera = camera;
  return e;
}

namespace {
void AppendString(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void AppendFloat(std::string& out, float v) {
  if (!std::isfinite(v)) v = 0.0f;  // JSON has no infinities; a record never holds one
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A missing or null key counts as success when optional, and out then keeps its default; a value
// of another type is refused even then.
bool ReadString(const rapidjson::Value& o, const char* key, std::string& out, bool optional = false) {
  const auto it = o.FindMember(key);
  if (it == o.MemberEnd()) return optional;
  if (it->value.IsNull() && optional) return true;
  if (!it->value.IsString()) return false;
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

bool ReadFloat(const rapidjson::Value& o, const char* key, float& out) {
  const auto it = o.FindMember(key);
  if (it == o.MemberEnd() || !it->value.IsNumber()) return false;
  // A number beyond the float range, such as 1e39, turns infinite here and is refused by the test
  // below. By then out is overwritten, so a caller must drop it on false.
  out = static_cast<float>(it->value.GetDouble());
  return std::isfinite(out);
}
}  // namespace

void QXInputEvent::AppendJson(std::string& out) const {
  // The longest id, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char buf[16];
  out += "{\"id\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, id).ptr);
  out += ",\"time\":";
  AppendFloat(out, time);
  out += ",\"state\":";
  AppendString(out, state);
  out += ",\"path\":";
  AppendString(out, path);
  out += ",\"camera\":";
  AppendString(out, camera);
  out += ",\"handlerPath\":";
  AppendString(out, handlerPath);
  out += ",\"position\":{\"x\":";
  AppendFloat(out, position.x);
  out += ",\"y\":";
  AppendFloat(out, position.y);
  out += "}}";
}

std::string QXInputEvent::ToJson() const {
  std::string out;
  out.reserve(128 + path.size() + camera.size() + handlerPath.size());
  AppendJson(out);
  return out;
}

bool QXInputEvent::FromJson(std::string_view line) {
  rapidjson::Document doc;
  doc.Parse(line.data(), line.size());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  QXInputEvent e;
  const auto id = doc.FindMember("id");
  if (id == doc.MemberEnd() || !id->value.IsInt()) return false;
  // The constructor has already drawn a number from nextId; the id of the line replaces it.
  e.id = id->value.GetInt();
  if (!ReadFloat(doc, "time", e.time) || !ReadString(doc, "state", e.state) || !ReadString(doc, "path", e.path) ||
      !ReadString(doc, "camera", e.camera) || !ReadString(doc, "handlerPath", e.handlerPath, true))
    return false;
  if (e.state != "pressed" && e.state != "dragging" && e.state != "released") return false;
  const auto pos = doc.FindMember("position");
  if (pos == doc.MemberEnd() || !pos->value.IsObject()) return false;
  if (!ReadFloat(pos->value, "x", e.position.x) || !ReadFloat(pos->value, "y", e.position.y)) return false;
  *this = std::move(e);
  return true;
}

}  // namespace TestInput
