/*
 * Loads animation clips from JSON and plays them onto scene objects. Read fills channels and
 * events, binds each channel's property name to a kind and axis, and computes the length. For
 * playback, FindTarget looks up the component a channel drives and Apply writes the curve's value
 * at a time into it, while SendEvents delivers the events that a time step passed. Binding once at
 * load keeps string comparison out of Apply.
 */
#include "engine/motion/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

// Returns false in every case, so a reader can store the reason and leave in one statement. The
// error pointer may be null.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// A missing member counts as success and leaves out unchanged, so the caller's default stands. A
// member of another type, null included, is an error.
bool ReadString(const rapidjson::Value& v, const char* name, std::string& out, std::string* error) {
  auto it = v.FindMember(name);
  if (it == v.MemberEnd()) return true;
  if (!it->value.IsString()) return Fail(error, std::string("\"") + name + "\" is not a string");
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

bool ReadNumber(const rapidjson::Value& v, const char* name, float& out, std::string* error) {
  auto it = v.FindMember(name);
  if (it == v.MemberEnd()) return true;
  // Both checks are needed: 1e300 is finite as a double but not as a float.
  if (!it->value.IsNumber() || !std::isfinite(it->value.GetDouble()) || !std::isfinite(it->value.GetFloat()))
    return Fail(error, std::string("\"") + name + "\" is not a finite number");
  out = it->value.GetFloat();
  return true;
}

// The position in axes is the component index: 'y' in "xyz" gives 1, 'a' in "rgba" gives 3, an
// unlisted letter -1.
int AxisOf(char c, std::string_view axes) {
  const auto pos = axes.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

// Must run again whenever property changes, since the other methods look only at kind and axis.
// "m_LocalPosition.y" becomes LocalPosition with axis 1. An unknown property or axis leaves kind
// at None, and such a channel finds no target.
void AnimationChannel::Bind() {
  kind = ChannelKind::None;
  axis = 0;
  const std::string_view p = property;
  if (p.empty()) return;
  const char last = p.back();
  int a = -1;
  ChannelKind k = ChannelKind::None;
  if (p.starts_with("m_LocalScale.")) {
    k = ChannelKind::LocalScale;
    a = AxisOf(last, "xyz");
  } else if (p.starts_with("m_LocalPosition.")) {
    k = ChannelKind::LocalPosition;
    a = AxisOf(last, "xyz");
  } else if (p.starts_with("m_Color.")) {
    k = ChannelKind::Color;
    a = AxisOf(last, "rgba");
  }
  if (a < 0) return;
  kind = k;
  axis = a;
}

Component* AnimationChannel::FindTarget(SceneObject& go) const {
  if (kind == ChannelKind::None) return nullptr;
  // An empty path means the object itself; otherwise the path is looked up from its transform.
  Transform* t = path.empty() ? &go.transform() : go.transform().Find(path);
  if (!t) return nullptr;
  if (kind == ChannelKind::Color) return t->sceneObject().GetComponent<SpriteRenderer>();
  return t;
}

namespace {
// The vector with one axis replaced. Indexing a copy by a run-time axis builds it in memory and
// reads it back wider than it was written (a store-forwarding stall on every channel); choosing
// the member keeps the copy in registers.
glm::vec3 WithAxis(glm::vec3 v, int axis, float value) {
  switch (axis) {
    case 0: v.x = value; break;
    case 1: v.y = value; break;
    default: v.z = value; break;
  }
  return v;
}
}  // namespace

// The target must come from FindTarget on this channel with the same kind, because the casts below
// are unchecked.
void AnimationChannel::Apply(Component& target, float time) const {
  const float v = curve.Evaluate(time);
  switch (kind) {
    case ChannelKind::LocalScale: {
      auto& t = static_cast<Transform&>(target);
      // Reads the current scale and replaces one axis, so separate x, y and z channels can drive
      // the same transform without undoing each other.
      t.SetLocalScale(WithAxis(t.localScale(), axis, v));
      break;
    }
    case ChannelKind::LocalPosition: {
      auto& t = static_cast<Transform&>(target);
      t.SetLocalPosition(WithAxis(t.localPosition(), axis, v));
      break;
    }
    case ChannelKind::Color:
      static_cast<SpriteRenderer&>(target).color[axis] = v;
      break;
    case ChannelKind::None:
      break;
  }
}

// One parameter is sent: a non-empty string wins, then a non-zero float, then the integer. With no
// string, fParameter 0 and iParameter 7, the receiver gets 7.
void AnimationEvent::Send(SceneObject& go) const {
  if (!strParameter.empty()) go.SendMessage(func, std::string_view(strParameter));
  else if (fParameter == 0.0f) go.SendMessage(func, iParameter);
  else go.SendMessage(func, fParameter);
}

// The latest curve end, or 0 when no channel has keys. Events don't count, so one timed after the
// last key doesn't lengthen the clip.
void AnimationClip::ComputeLength() {
  length = 0.0f;
  for (const AnimationChannel& c : animation)
    if (!c.curve.keys().empty()) length = std::max(length, c.curve.endTime());
}

// Sends in stored order, not sorted by time.
void AnimationClip::SendEvents(SceneObject& go, float from, float to) const {
  // Taken before anything is sent, since go can't be asked for its id once a receiver has
  // destroyed it.
  const ObjectId id = go.Id();
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The start is excluded and the end included, so adjoining steps send an event once: at 0.5 it
    // belongs to the step from 0.4 to 0.5, not to the one from 0.5 to 0.6. An event at 0 needs a
    // from below 0.
    if (!(from < events[i].time && events[i].time <= to)) continue;
    if (Object::Resolve(id) != &go) return;  // a receiver destroyed the object at once
    events[i].Send(go);
  }
}

bool AnimationClip::Read(const rapidjson::Value& json, AnimationClip& out, std::string* error) {
  if (!json.IsObject()) return Fail(error, "an animation is not an object");
  // Everything is read into a local clip and moved out at the end, so a failure leaves the
  // caller's clip untouched.
  AnimationClip clip;
  if (auto it = json.FindMember("animation"); it != json.MemberEnd() && !it->value.IsNull()) {
    if (!it->value.IsArray()) return Fail(error, "\"animation\" is not an array");
    for (const auto& c : it->value.GetArray()) {
      if (!c.IsObject()) return Fail(error, "a channel is not an object");
      AnimationChannel channel;
      if (!ReadString(c, "path", channel.path, error) || !ReadString(c, "property", channel.property, error)) return false;
      // A channel without a curve is kept with its default one.
      if (auto curve = c.FindMember("curve"); curve != c.MemberEnd() && !KeyframeCurve::Read(curve->value, channel.curve, error))
        return false;
      channel.Bind();
      clip.animation.push_back(std::move(channel));
    }
  }
  if (auto it = json.FindMember("events"); it != json.MemberEnd() && !it->value.IsNull()) {
    if (!it->value.IsArray()) return Fail(error, "\"events\" is not an array");
    for (const auto& e : it->value.GetArray()) {
      if (!e.IsObject()) return Fail(error, "an event is not an object");
      AnimationEvent event;
      if (!ReadString(e, "func", event.func, error) || !ReadNumber(e, "time", event.time, error) ||
          !ReadNumber(e, "fParameter", event.fParameter, error) || !ReadString(e, "strParameter", event.strParameter, error))
        return false;
      if (auto i = e.FindMember("iParameter"); i != e.MemberEnd()) {
        // Fractional literals such as 1.0 fail too, as RapidJSON stores them as doubles.
        if (!i->value.IsInt()) return Fail(error, "\"iParameter\" is not a 32-bit integer");
        event.iParameter = i->value.GetInt();
      }
      clip.events.push_back(std::move(event));
    }
  }
  clip.ComputeLength();
  out = std::move(clip);
  return true;
}

}  // namespace engine
