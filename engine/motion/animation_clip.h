#pragma once
// Animation clips: keyframed channels that drive a child's local scale, local position or
// sprite colour, and timed events sent to the animated object as messages.
//
// A channel's property is "m_LocalScale." or "m_LocalPosition." followed by x, y or z, or
// "m_Color." followed by r, g, b or a; its path names the target below the animated object
// ("" is the object itself). Main thread only.
#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/motion/keyframe_curve.h"

namespace engine {

class Component;
class SceneObject;

enum class ChannelKind : std::uint8_t { None, LocalScale, LocalPosition, Color };

struct AnimationChannel {
  std::string path;
  std::string property;
  KeyframeCurve curve;
  // Parsed from property on reading (None for properties no channel drives).
  ChannelKind kind = ChannelKind::None;
  int axis = 0;

  void Bind();  // sets kind and axis from property
  // The component the channel drives on go: its child's transform, or the child's sprite
  // renderer for colours; null when the child or the component is missing.
  Component* FindTarget(SceneObject& go) const;
  // Sets the driven value to the curve at time (the other axes keep theirs).
  void Apply(Component& target, float time) const;
};

struct AnimationEvent {
  std::string func;
  float time = 0.0f;
  std::int32_t iParameter = 0;
  float fParameter = 0.0f;
  std::string strParameter;
  // A string when there is one; else the int when fParameter is 0; else the float.
  void Send(SceneObject& go) const;
};

struct AnimationClip {
  std::vector<AnimationChannel> animation;
  std::vector<AnimationEvent> events;
  float length = 0.0f;  // the latest last key over the channels

  void ComputeLength();
  // Sends, in array order, the events with from < time <= to.
  void SendEvents(SceneObject& go, float from, float to) const;

  // {"animation": [{"path", "property", "curve"}], "events": [{"func", "time", "iParameter",
  // "fParameter", "strParameter"}]}; both optional. Non-finite numbers refuse the clip.
  static bool Read(const rapidjson::Value& json, AnimationClip& out, std::string* error);
};

}  // namespace engine
