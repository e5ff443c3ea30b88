#pragma once
// A curve of keys (time, value, in and out tangents): cubic Hermite between neighbouring keys;
// an infinite tangent on either side of a segment holds the left key's value over it (a step).
// Before the first key and after the last the end values hold; with no keys the curve is 0.
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

class KeyframeCurve {
 public:
  KeyframeCurve() = default;
  // Keys are sorted by time.
  explicit KeyframeCurve(std::vector<Keyframe> keys);
  const std::vector<Keyframe>& keys() const { return keys_; }
  float Evaluate(float time) const;
  // Time of the last key; 0 with no keys.
  float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

  // {"keys": [{"time", "value", "inTangent", "outTangent"}, ...]} or the bare array. Times and
  // values must be finite numbers; a tangent may also be "Infinity" or "-Infinity" (a step).
  // False with the reason for anything else.
  static bool Read(const rapidjson::Value& json, KeyframeCurve& out, std::string* error);

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
