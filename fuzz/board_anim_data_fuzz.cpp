// Text into the element animation-data reader (bare and as a data asset) and the animator
// controller reader. A read either gives data whose every number is finite (tangents may be
// infinite: a step) and whose curves evaluate to finite values at any finite time, or is refused
// with a reason; nothing throws. The text is parsed with NaN and infinity literals allowed, so
// such values reach the readers and must be refused there.
#include <rapidjson/document.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/data_asset_types.h"
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "host/board/element_animation.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckCurve(const engine::KeyframeCurve& curve) {
  float previous = -INFINITY;
  for (const engine::Keyframe& k : curve.keys()) {
    Require(std::isfinite(k.time) && std::isfinite(k.value));
    Require(!std::isnan(k.inTangent) && !std::isnan(k.outTangent));
    Require(k.time >= previous);  // sorted
    previous = k.time;
  }
  const auto& keys = curve.keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Require(std::isfinite(curve.Evaluate(keys[i].time)));
    if (i + 1 < keys.size()) {
      const float mid = keys[i].time + (keys[i + 1].time - keys[i].time) * 0.5f;
      if (std::isfinite(mid)) Require(std::isfinite(curve.Evaluate(mid)));
      Require(std::isfinite(curve.Evaluate(std::nextafter(keys[i].time, keys[i + 1].time))));
    }
  }
  for (float t : {-1e30f, -1.0f, 0.0f, 0.25f, 1.0f, 1e30f}) Require(std::isfinite(curve.Evaluate(t)));
}

void CheckClip(const engine::AnimationClip& clip) {
  Require(std::isfinite(clip.length) && clip.length >= 0.0f);
  for (const engine::AnimationChannel& c : clip.animation) CheckCurve(c.curve);
  for (const engine::AnimationEvent& e : clip.events) Require(std::isfinite(e.time) && std::isfinite(e.fParameter));
}

void ReadAll(const rapidjson::Value& value) {
  std::string error;
  if (auto data = vorlan::ReadElementAnimationData(value, &error)) CheckClip(*data);
  else Require(!error.empty());

  error.clear();
  if (auto controller = engine::AnimatorController::Read(value, &error)) {
    for (const engine::AnimatorState& state : controller->states) {
      Require(std::isfinite(state.speed));
      CheckClip(state.clip);
    }
    if (!controller->states.empty()) Require(controller->FindState(controller->defaultState) >= 0);
  } else {
    Require(!error.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetStderr(false);
  vorlan::RegisterElementAnimationData();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseNanAndInfFlag>(text.data(), text.size());
  if (!doc.HasParseError()) ReadAll(doc);

  std::string error;
  auto asset = engine::DataAssetTypes::Read("{\"type\": \"ElementAnimationData\", \"value\": " + text + "}", &error);
  if (asset) {
    const auto* clip = asset->As<vorlan::ElementAnimationData>();
    Require(clip != nullptr);
    CheckClip(*clip);
  } else {
    Require(!error.empty());
  }
  return 0;
}
