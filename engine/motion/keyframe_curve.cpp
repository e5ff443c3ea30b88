/*
 * Evaluates a sorted list of keys as a piecewise cubic, and reads such lists from JSON. The
 * constructor sorts the keys, which the binary search in evaluation relies on. Reading refuses
 * values and times that are not finite, so infinities can reach a read curve only through
 * tangents, where they mark a step.
 */
#include "engine/motion/keyframe_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool ReadFinite(const rapidjson::Value& key, const char* name, bool required, float& out, std::string* error) {
  auto it = key.FindMember(name);
  // A missing optional member succeeds and leaves out as it was.
  if (it == key.MemberEnd()) return !required || Fail(error, std::string("a key has no \"") + name + "\"");
  if (!it->value.IsNumber() || !std::isfinite(it->value.GetDouble()))
    return Fail(error, std::string("a key's \"") + name + "\" is not a finite number");
  out = static_cast<float>(it->value.GetDouble());
  // A finite double can still overflow the float: 1e39 is refused here.
  return std::isfinite(out) || Fail(error, std::string("a key's \"") + name + "\" is out of range");
}

bool ReadTangent(const rapidjson::Value& key, const char* name, float& out, std::string* error) {
  auto it = key.FindMember(name);
  if (it == key.MemberEnd()) return true;
  if (it->value.IsString()) {
    const std::string text = it->value.GetString();
    if (text == "Infinity" || text == "-Infinity") {
      out = text[0] == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
      return true;
    }
    return Fail(error, std::string("a key's \"") + name + "\" is not a number or an infinity");
  }
  return ReadFinite(key, name, true, out, error);
}

}  // namespace

KeyframeCurve::KeyframeCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // Stable, so keys with equal times keep their given order, and a pair of them makes a jump:
  // between other keys, values 2 then 5 at time 1 give 5 at time 1.
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

float KeyframeCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // These two returns leave only times strictly between the ends, so the search below finds a key
  // that has another before it.
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // The segment [a, b] holding time: the first key after time, found by bisection.
  auto next = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
  // In double and clamped to the float range: keys far apart or steep tangents that are each
  // finite (the reader's rule) could otherwise overflow the span or the sum to inf or NaN.
  const double dt = static_cast<double>(b.time) - a.time;
  if (dt <= 0.0) return b.value;
  const double s = (static_cast<double>(time) - a.time) / dt;
  const double s2 = s * s, s3 = s2 * s;
  // Hermite weights; tangents are slopes per unit of time, hence the factor dt. For keys (0, 0)
  // and (2, 10) with flat tangents, time 1 gives s = 0.5, h01 = 0.5 and the value 5. An out
  // tangent of 4 adds 0.125 * 2 * 4 = 1.
  const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  const double v = h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

bool KeyframeCurve::Read(const rapidjson::Value& json, KeyframeCurve& out, std::string* error) {
  const rapidjson::Value* keys = &json;
  if (json.IsObject()) {
    auto it = json.FindMember("keys");
    if (it == json.MemberEnd()) return Fail(error, "a curve has no \"keys\"");
    keys = &it->value;
  }
  if (!keys->IsArray()) return Fail(error, "a curve's keys are not an array");
  std::vector<Keyframe> read;
  read.reserve(keys->Size());
  for (const auto& key : keys->GetArray()) {
    if (!key.IsObject()) return Fail(error, "a curve key is not an object");
    Keyframe k;
    if (!ReadFinite(key, "time", true, k.time, error) || !ReadFinite(key, "value", true, k.value, error) ||
        !ReadTangent(key, "inTangent", k.inTangent, error) || !ReadTangent(key, "outTangent", k.outTangent, error))
      return false;
    read.push_back(k);
  }
  // Assigned only once every key has been read, so a refused curve leaves out unchanged.
  out = KeyframeCurve(std::move(read));
  return true;
}

}  // namespace engine
