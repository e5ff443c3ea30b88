/*
 * Turns skeleton JSON into SkeletonData and evaluates its curves and timelines during play. Parse
 * reads bones, slots, attachments, events, animations and mixes in that order, because each stage
 * turns names into indices of what earlier stages have stored. Missing optional parts get
 * defaults, while a wrong type or an unknown name stops the parse. The checks made here are what
 * the playing code relies on, such as parents before children, timelines with at least one key and
 * events sorted by time.
 */
#include "engine/skeletal/skeleton_data.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/content/asset_builder.h"

namespace engine::skeletal {
namespace {

using Json = rapidjson::Value;

// Parse errors travel as this exception inside this file only; Parse returns them as text.
struct BadFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being noreturn, it lets the readers use a value right after its check without an else branch.
[[noreturn]] void Fail(const std::string& what) { throw BadFile(what); }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Gives null for a value that is not an object as well as for an absent member, so callers handle
// both as missing. RapidJSON's FindMember may only be called on an object, hence the first check.
const Json* Member(const Json& v, const char* name) {
  if (!v.IsObject()) return nullptr;
  auto it = v.FindMember(name);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

// The fallback covers an absent member only; a JSON null or a string in its place is an error.
float Number(const Json& v, const char* name, float fallback, const std::string& where) {
  const Json* m = Member(v, name);
  if (!m) return fallback;
  if (!m->IsNumber() || !std::isfinite(m->GetDouble())) Fail(where + ": " + name + " is not a number");
  return m->GetFloat();
}

// An absent optional string comes back empty, so callers cannot tell it from one given as empty
// unless they ask Member first.
std::string String(const Json& v, const char* name, const std::string& where, bool required = false) {
  const Json* m = Member(v, name);
  if (!m) {
    if (required) Fail(where + ": " + name + " missing");
    return {};
  }
  if (!m->IsString()) Fail(where + ": " + name + " is not a string");
  return {m->GetString(), m->GetStringLength()};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "rrggbbaa" (or "rrggbb") to 0..1 channels.
glm::vec4 Color(const Json& v, const char* name, const std::string& where) {
  const Json* m = Member(v, name);
  if (!m) return glm::vec4(1.0f);
  // A value that is not a string becomes an empty view, so the length check below rejects it with
  // the same message.
  std::string_view s = m->IsString() ? std::string_view(m->GetString(), m->GetStringLength()) : std::string_view();
  if (s.size() != 8 && s.size() != 6) Fail(where + ": " + name + " is not rrggbbaa");
  // Starting from 1 leaves alpha opaque when six digits are given.
  glm::vec4 c(1.0f);
  for (std::size_t i = 0; i < s.size() / 2; ++i) {
    const int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) Fail(where + ": " + name + " is not rrggbbaa");
    // Each pair of digits is one byte: "ff8000" gives 255, 128 and 0, so about 1, 0.502 and 0,
    // with alpha 1.
    c[static_cast<int>(i)] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return c;
}

// The empty object is static because a reference is returned; callers can loop over it and simply
// do nothing when the member is absent.
const Json& ObjectOrEmpty(const Json& v, const char* name, const std::string& where) {
  static const Json empty(rapidjson::kObjectType);
  const Json* m = Member(v, name);
  if (!m) return empty;
  if (!m->IsObject()) Fail(where + ": " + name + " is not an object");
  return *m;
}

const Json& ArrayOrEmpty(const Json& v, const char* name, const std::string& where) {
  static const Json empty(rapidjson::kArrayType);
  const Json* m = Member(v, name);
  if (!m) return empty;
  if (!m->IsArray()) Fail(where + ": " + name + " is not a list");
  return *m;
}

// Reads how the span from this key to the next one is shaped. An absent curve is linear, and an
// unknown string falls through to the error at the end.
Curve ReadCurve(const Json& key, const std::string& where) {
  Curve curve;
  const Json* c = Member(key, "curve");
  if (!c) return curve;
  if (c->IsString()) {
    const std::string_view s(c->GetString(), c->GetStringLength());
    if (s == "linear") return curve;
    if (s == "stepped") {
      curve.type = Curve::Type::Stepped;
      return curve;
    }
  } else if (c->IsArray() && c->Size() == 4 &&
             std::all_of(c->Begin(), c->End(), [](const Json& n) { return n.IsNumber(); })) {
    curve.SetBezier((*c)[0].GetFloat(), (*c)[1].GetFloat(), (*c)[2].GetFloat(), (*c)[3].GetFloat());
    return curve;
  }
  Fail(where + ": curve is not \"linear\", \"stepped\" or [cx1, cy1, cx2, cy2]");
}

// Equal times are allowed and make a value jump at that moment. An absent time counts as 0, so it
// is accepted only while the previous key is also at 0.
float KeyTime(const Json& key, float previous, const std::string& where) {
  if (!key.IsObject()) Fail(where + ": key is not an object");
  const float time = Number(key, "time", 0.0f, where);
  if (time < 0 || time < previous) Fail(where + ": key times must not decrease and not be negative");
  return time;
}

// Reads a list of keys with `width` values each; `values` reads one key's values.
template <typename ReadValues>
Timeline ReadTimeline(const Json& keys, TimelineKind kind, int target, int width, const std::string& where,
                      ReadValues values) {
  // Evaluate and the duration search read the first or last key without checking, so an empty list
  // must not get through.
  if (!keys.IsArray() || keys.Empty()) Fail(where + ": needs a non-empty list of keys");
  Timeline t;
  t.kind = kind;
  t.target = target;
  t.width = width;
  float previous = 0;
  for (const auto& key : keys.GetArray()) {
    previous = KeyTime(key, previous, where);
    t.times.push_back(previous);
    // Four is the widest key, a colour; width must not exceed it.
    float v[4] = {0, 0, 0, 0};
    values(key, v);
    // Values of all keys lie in one flat list: with width 2, key 3 starts at position 6.
    t.values.insert(t.values.end(), v, v + width);
    t.curves.push_back(ReadCurve(key, where));
  }
  return t;
}

// Each bone is added after its parent has been looked up, so a parent's index is smaller than its
// child's. Skeleton::UpdateWorldTransform depends on that order. The first bone ends up as the
// root, since there is nothing yet that it could name as parent.
void ReadBones(const Json& doc, SkeletonData& data) {
  const Json& bones = ArrayOrEmpty(doc, "bones", "skeleton");
  if (bones.Empty()) Fail("skeleton has no bones");
  for (const auto& b : bones.GetArray()) {
    BoneData bone;
    bone.index = static_cast<int>(data.bones.size());
    bone.name = String(b, "name", "bone " + std::to_string(bone.index), true);
    const std::string where = "bone " + Quoted(bone.name);
    if (data.FindBone(bone.name) >= 0) Fail(where + " is listed twice");
    const std::string parent = String(b, "parent", where);
    if (!parent.empty()) {
      // Searches only the bones read so far, which also rejects a bone naming itself and rules out
      // cycles.
      bone.parent = data.FindBone(parent);
      if (bone.parent < 0) Fail(where + " names missing bone " + Quoted(parent) + " as parent (parents come first)");
    } else if (bone.index > 0) {
      Fail(where + " has no parent; only the first bone is the root");
    }
    bone.x = Number(b, "x", 0, where);
    bone.y = Number(b, "y", 0, where);
    bone.rotation = Number(b, "rotation", 0, where);
    bone.scaleX = Number(b, "scaleX", 1, where);
    bone.scaleY = Number(b, "scaleY", 1, where);
    bone.length = Number(b, "length", 0, where);
    data.bones.push_back(std::move(bone));
  }
}

// The setup attachment is left for ReadAttachments, because the slot's attachment list is still
// empty here.
void ReadSlots(const Json& doc, SkeletonData& data) {
  for (const auto& s : ArrayOrEmpty(doc, "slots", "skeleton").GetArray()) {
    SlotData slot;
    slot.index = static_cast<int>(data.slots.size());
    slot.name = String(s, "name", "slot " + std::to_string(slot.index), true);
    const std::string where = "slot " + Quoted(slot.name);
    if (data.FindSlot(slot.name) >= 0) Fail(where + " is listed twice");
    const std::string bone = String(s, "bone", where, true);
    slot.bone = data.FindBone(bone);
    if (slot.bone < 0) Fail(where + " names missing bone " + Quoted(bone));
    slot.color = Color(s, "color", where);
    data.slots.push_back(std::move(slot));
  }
}

void ReadAttachments(const Json& doc, SkeletonData& data) {
  for (const auto& bySlot : ObjectOrEmpty(doc, "attachments", "skeleton").GetObject()) {
    const std::string slotName = bySlot.name.GetString();
    const int slot = data.FindSlot(slotName);
    if (slot < 0) Fail("attachments name missing slot " + Quoted(slotName));
    if (!bySlot.value.IsObject()) Fail("attachments of slot " + Quoted(slotName) + " are not an object");
    SlotData& s = data.slots[static_cast<std::size_t>(slot)];
    for (const auto& a : bySlot.value.GetObject()) {
      RegionAttachment att;
      att.name = a.name.GetString();
      const std::string where = "attachment " + Quoted(att.name) + " of slot " + Quoted(slotName);
      if (!a.value.IsObject()) Fail(where + " is not an object");
      att.region = String(a.value, "region", where);
      // The attachment's own name doubles as the region name when none is given.
      if (att.region.empty()) att.region = att.name;
      att.x = Number(a.value, "x", 0, where);
      att.y = Number(a.value, "y", 0, where);
      att.rotation = Number(a.value, "rotation", 0, where);
      att.scaleX = Number(a.value, "scaleX", 1, where);
      att.scaleY = Number(a.value, "scaleY", 1, where);
      att.width = Number(a.value, "width", 0, where);
      att.height = Number(a.value, "height", 0, where);
      att.color = Color(a.value, "color", where);
      s.attachments.push_back(std::move(att));
    }
  }
  // The setup attachments name attachments of their slot.
  for (const auto& s : ArrayOrEmpty(doc, "slots", "skeleton").GetArray()) {
    // This lookup cannot fail, because ReadSlots has already stored every name in this list and
    // refused duplicates.
    SlotData& slot = data.slots[static_cast<std::size_t>(data.FindSlot(String(s, "name", "slot")))];
    const std::string name = String(s, "attachment", "slot " + Quoted(slot.name));
    if (name.empty()) continue;
    // Looked up after all attachments are in, as the result is a position in the finished list.
    slot.attachment = slot.FindAttachment(name);
    if (slot.attachment < 0) Fail("slot " + Quoted(slot.name) + " names missing attachment " + Quoted(name));
  }
}

// These values are defaults: a key in an animation can replace each of them.
void ReadEvents(const Json& doc, SkeletonData& data) {
  for (const auto& e : ObjectOrEmpty(doc, "events", "skeleton").GetObject()) {
    EventData event;
    event.name = e.name.GetString();
    const std::string where = "event " + Quoted(event.name);
    event.intValue = static_cast<int>(Number(e.value, "int", 0, where));
    event.floatValue = Number(e.value, "float", 0, where);
    event.stringValue = String(e.value, "string", where);
    data.events.push_back(std::move(event));
  }
}

void ReadBoneTimelines(const Json& bones, const SkeletonData& data, Animation& anim, const std::string& where) {
  for (const auto& byBone : bones.GetObject()) {
    const std::string boneName = byBone.name.GetString();
    const int bone = data.FindBone(boneName);
    if (bone < 0) Fail(where + " names missing bone " + Quoted(boneName));
    if (!byBone.value.IsObject()) Fail(where + ": bone " + Quoted(boneName) + " is not an object");
    for (const auto& tl : byBone.value.GetObject()) {
      const std::string_view kind = tl.name.GetString();
      const std::string at = where + ", bone " + Quoted(boneName) + " " + std::string(kind);
      if (kind == "rotate") {
        anim.timelines.push_back(ReadTimeline(tl.value, TimelineKind::Rotate, bone, 1, at,
                                              [&](const Json& k, float* v) { v[0] = Number(k, "angle", 0, at); }));
      } else if (kind == "translate" || kind == "scale") {
        // An axis left out of a key must change nothing: that is 0 for translate, which is added
        // to the setup value, and 1 for scale, which multiplies it.
        const float base = kind == "scale" ? 1.0f : 0.0f;
        anim.timelines.push_back(ReadTimeline(tl.value, kind == "scale" ? TimelineKind::Scale : TimelineKind::Translate,
                                              bone, 2, at, [&](const Json& k, float* v) {
                                                v[0] = Number(k, "x", base, at);
                                                v[1] = Number(k, "y", base, at);
                                              }));
      } else {
        Fail(at + " is not rotate, translate or scale");
      }
    }
  }
}

void ReadSlotTimelines(const Json& slots, const SkeletonData& data, Animation& anim, const std::string& where) {
  for (const auto& bySlot : slots.GetObject()) {
    const std::string slotName = bySlot.name.GetString();
    const int slot = data.FindSlot(slotName);
    if (slot < 0) Fail(where + " names missing slot " + Quoted(slotName));
    if (!bySlot.value.IsObject()) Fail(where + ": slot " + Quoted(slotName) + " is not an object");
    const SlotData& s = data.slots[static_cast<std::size_t>(slot)];
    for (const auto& tl : bySlot.value.GetObject()) {
      const std::string_view kind = tl.name.GetString();
      const std::string at = where + ", slot " + Quoted(slotName) + " " + std::string(kind);
      if (kind == "color") {
        anim.timelines.push_back(ReadTimeline(tl.value, TimelineKind::Color, slot, 4, at, [&](const Json& k, float* v) {
          const glm::vec4 c = Color(k, "color", at);
          for (int i = 0; i < 4; ++i) v[i] = c[i];
        }));
      } else if (kind == "attachment") {
        Timeline t = ReadTimeline(tl.value, TimelineKind::Attachment, slot, 1, at, [&](const Json& k, float* v) {
          const Json* name = Member(k, "name");
          // A missing name or null means that the slot shows nothing from this key on, stored as
          // -1.
          if (!name || name->IsNull()) {
            v[0] = -1;
            return;
          }
          if (!name->IsString()) Fail(at + ": name is not a string or null");
          const int index = s.FindAttachment(name->GetString());
          if (index < 0) Fail(at + " names missing attachment " + Quoted(name->GetString()));
          // The index is kept as a float so that attachments can share the timeline's value list
          // with the other kinds.
          v[0] = static_cast<float>(index);
        });
        // Overrides whatever curve the file gives. Blending indices would make no sense: halfway
        // from 0 to 2 would show attachment 1.
        for (auto& c : t.curves) c.type = Curve::Type::Stepped;
        anim.timelines.push_back(std::move(t));
      } else {
        Fail(at + " is not color or attachment");
      }
    }
  }
}

// Each key holds a full order of all slots, so ApplyDrawOrder can copy it over the skeleton's
// order without checking sizes.
void ReadDrawOrder(const Json& keys, const SkeletonData& data, Animation& anim, const std::string& where) {
  float previous = 0;
  for (const auto& key : keys.GetArray()) {
    DrawOrderKey k;
    k.time = previous = KeyTime(key, previous, where + " drawOrder");
    const Json& order = ArrayOrEmpty(key, "order", where + " drawOrder");
    std::vector<std::uint8_t> seen(data.slots.size(), 0);
    for (const auto& name : order.GetArray()) {
      const int slot = name.IsString() ? data.FindSlot(name.GetString()) : -1;
      if (slot < 0) Fail(where + " drawOrder names missing slot " + Quoted(name.IsString() ? name.GetString() : "?"));
      // The increment returns the old count, so it is zero the first time a slot appears and
      // nonzero on a repeat.
      if (seen[static_cast<std::size_t>(slot)]++)
        Fail(where + " drawOrder lists slot " + Quoted(name.GetString()) + " twice");
      k.order.push_back(slot);
    }
    // With repeats already refused, a matching count proves that no slot was left out.
    if (k.order.size() != data.slots.size()) Fail(where + " drawOrder must list every slot once");
    anim.drawOrder.push_back(std::move(k));
  }
}

void ReadAnimationEvents(const Json& keys, const SkeletonData& data, Animation& anim, const std::string& where) {
  for (const auto& key : keys.GetArray()) {
    EventKey k;
    // Passing 0 instead of the previous time lets events stand in any order in the file; they are
    // sorted below.
    k.time = KeyTime(key, 0, where + " events");
    const std::string name = String(key, "name", where + " event", true);
    k.event = data.FindEvent(name);
    if (k.event < 0) Fail(where + " names missing event " + Quoted(name));
    const EventData& e = data.events[static_cast<std::size_t>(k.event)];
    k.intValue = static_cast<int>(Number(key, "int", static_cast<float>(e.intValue), where));
    k.floatValue = Number(key, "float", e.floatValue, where);
    // Tests for the member and not for an empty string, so a key can replace the default text with
    // an empty one.
    k.stringValue = Member(key, "string") ? String(key, "string", where) : e.stringValue;
    anim.events.push_back(std::move(k));
  }
  // FireWindow stops at the first key past its window, so the list must be sorted. A stable sort
  // keeps events at the same time in file order.
  std::stable_sort(anim.events.begin(), anim.events.end(),
                   [](const EventKey& a, const EventKey& b) { return a.time < b.time; });
}

// Reads the timelines of each animation, then works out its length and which properties it keys.
// Unlike mixes, animations are stored with bone, slot and event indices only, so they can move
// while the list grows.
void ReadAnimations(const Json& doc, SkeletonData& data) {
  for (const auto& a : ObjectOrEmpty(doc, "animations", "skeleton").GetObject()) {
    Animation anim;
    anim.name = a.name.GetString();
    const std::string where = "animation " + Quoted(anim.name);
    if (!a.value.IsObject()) Fail(where + " is not an object");
    ReadBoneTimelines(ObjectOrEmpty(a.value, "bones", where), data, anim, where);
    ReadSlotTimelines(ObjectOrEmpty(a.value, "slots", where), data, anim, where);
    ReadDrawOrder(ArrayOrEmpty(a.value, "drawOrder", where), data, anim, where);
    ReadAnimationEvents(ArrayOrEmpty(a.value, "events", where), data, anim, where);
    // The default duration is the latest key of any kind: timelines ending at 1.2 and an event at
    // 1.5 give 1.5. A file may ask for more, to hold the last pose before a loop restarts.
    float last = 0;
    for (const auto& t : anim.timelines) last = std::max(last, t.times.back());
    for (const auto& k : anim.drawOrder) last = std::max(last, k.time);
    for (const auto& k : anim.events) last = std::max(last, k.time);
    anim.duration = Number(a.value, "duration", last, where);
    // Keys past the end would not be reached during play, so such a file is refused.
    if (anim.duration < last) Fail(where + ": duration is shorter than its last key");
    // One flag per property, numbered by Timeline::property. A crossfade uses them to find what
    // the new animation leaves alone.
    anim.keyed.assign(static_cast<std::size_t>(data.propertyCount()), 0);
    for (const auto& t : anim.timelines)
      anim.keyed[static_cast<std::size_t>(t.property(static_cast<int>(data.bones.size())))] = 1;
    // The last flag stands for the draw order, which has no timeline.
    if (!anim.drawOrder.empty()) anim.keyed.back() = 1;
    data.animations.push_back(std::move(anim));
  }
}

// Runs after the animations are complete, because it turns pointers into positions in that list.
// Negative durations become 0, meaning no crossfade.
void ReadMixes(const Json& doc, SkeletonData& data) {
  data.defaultMix = std::max(0.0f, Number(doc, "defaultMix", 0, "skeleton"));
  for (const auto& m : ArrayOrEmpty(doc, "mixes", "skeleton").GetArray()) {
    const std::string from = String(m, "from", "mix", true), to = String(m, "to", "mix", true);
    const Animation* a = data.FindAnimation(from);
    const Animation* b = data.FindAnimation(to);
    if (!a) Fail("mix names missing animation " + Quoted(from));
    if (!b) Fail("mix names missing animation " + Quoted(to));
    data.mixes.push_back({static_cast<int>(a - data.animations.data()), static_cast<int>(b - data.animations.data()),
                          std::max(0.0f, Number(m, "duration", 0, "mix " + Quoted(from) + " to " + Quoted(to)))});
  }
}

// One coordinate of the cubic Bézier from 0 through a, b to 1 at parameter s, and its slope.
float Cubic(float a, float b, float s) {
  const float u = 1 - s;
  // The start point is 0 and adds no term; the end point is 1 and adds the plain s cubed.
  return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}
float CubicSlope(float a, float b, float s) {
  const float u = 1 - s;
  // The derivative of Cubic with respect to s, which the Newton steps in Curve::Apply divide by.
  return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}

}  // namespace

int SlotData::FindAttachment(std::string_view n) const {
  for (std::size_t i = 0; i < attachments.size(); ++i)
    if (attachments[i].name == n) return static_cast<int>(i);
  return -1;
}

// The x values are clamped so that time cannot run backwards along the curve, which Apply needs to
// find a single s. The y values stay free, so a curve can overshoot its end values.
void Curve::SetBezier(float x1, float y1, float x2, float y2) {
  type = Type::Bezier;
  cx1 = std::clamp(x1, 0.0f, 1.0f);
  cy1 = y1;
  cx2 = std::clamp(x2, 0.0f, 1.0f);
  cy2 = y2;
  // Stores x at even steps of s, from 0 at the first sample to 1 at the last, so that Apply can
  // begin near the answer.
  for (int i = 0; i <= kSamples; ++i) samples[i] = Cubic(cx1, cx2, static_cast<float>(i) / kSamples);
}

// Turns the share of time passed between two keys into the share of the value change. For a Bézier
// curve it finds the s whose x equals p and returns the y there.
float Curve::Apply(float p) const {
  switch (type) {
    case Type::Linear:
      return p;
    case Type::Stepped:
      // Zero holds the earlier key's value; the jump comes when Evaluate moves on to the next key.
      return 0;
    case Type::Bezier:
      break;
  }
  // The time x(s) rises with s (its control points lie in 0..1). The samples give a first guess
  // of s for x = p; Newton steps refine it, staying inside the sample's bracket.
  p = std::clamp(p, 0.0f, 1.0f);
  // The search stops at the last interval, so reading the sample after i stays in range.
  int i = 0;
  while (i < kSamples - 1 && samples[i + 1] < p) ++i;
  float lo = static_cast<float>(i) / kSamples, hi = static_cast<float>(i + 1) / kSamples;
  const float span = samples[i + 1] - samples[i];
  // Assumes a straight line between the two samples: with samples 0.2 and 0.4, p 0.25 lies a
  // quarter of the way from lo to hi. A flat interval would divide by 0, so it starts at lo.
  float s = span > 0 ? lo + (p - samples[i]) / span * (hi - lo) : lo;
  // The fixed number of steps bounds the cost even when the error does not get below the limit.
  for (int step = 0; step < 8; ++step) {
    const float error = Cubic(cx1, cx2, s) - p;
    if (std::fabs(error) < 1e-7f) break;
    (error < 0 ? lo : hi) = s;
    const float slope = CubicSlope(cx1, cx2, s);
    // On a nearly flat stretch the division would throw the guess far away. Returning lo fails the
    // test on the next line, which forces a bisection.
    const float next = slope > 1e-6f ? s - error / slope : lo;
    s = next > lo && next < hi ? next : 0.5f * (lo + hi);  // outside the bracket: bisect
  }
  // This may lie outside 0 to 1 when the control points overshoot.
  return Cubic(cy1, cy2, s);
}

// Writes width values to out, which must have room for them, and expects at least one key. Before
// the first key and after the last it holds that key's values.
void Timeline::Evaluate(float time, float* out) const {
  const std::size_t n = times.size();
  const auto w = static_cast<std::size_t>(width);
  if (time <= times[0] || n == 1) {
    std::copy_n(values.begin(), w, out);
    return;
  }
  if (time >= times[n - 1]) {
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>((n - 1) * w), w, out);
    return;
  }
  // Both ends are handled above, so there is a key on each side. Among keys at the same time the
  // last becomes the earlier side, which makes its value take over at once.
  const std::size_t next = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
  const std::size_t i = next - 1;
  const float span = times[next] - times[i];
  // With keys of 10 at 1 second and 30 at 3 seconds, time 1.5 gives a share of 0.25 and, on a
  // linear curve, the value 15.
  const float p = span > 0 ? curves[i].Apply((time - times[i]) / span) : 1.0f;
  for (std::size_t k = 0; k < w; ++k) {
    const float a = values[i * w + k], b = values[next * w + k];
    out[k] = a + (b - a) * p;
  }
}

// Numbers each property a timeline can drive: three per bone, then two per slot. With 4 bones, the
// attachment of slot 1 is 12 + 2 + 1 = 15. The keyed flags and the crossfade must use the same
// bone count, or the numbers would not match.
int Timeline::property(int boneCount) const {
  switch (kind) {
    case TimelineKind::Rotate:
      return target * 3;
    case TimelineKind::Translate:
      return target * 3 + 1;
    case TimelineKind::Scale:
      return target * 3 + 2;
    case TimelineKind::Color:
      return boneCount * 3 + target * 2;
    case TimelineKind::Attachment:
      return boneCount * 3 + target * 2 + 1;
  }
  return 0;
}

// Returns null on failure and drops the half-filled data, so callers do not see a partly read
// skeleton. The error text is optional. The JSON document ends with this call, so the readers copy
// the strings they keep.
std::shared_ptr<SkeletonData> SkeletonData::Parse(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    if (error) *error = "skeleton file is not a JSON object";
    return nullptr;
  }
  auto data = std::make_shared<SkeletonData>();
  try {
    const Json& head = ObjectOrEmpty(doc, "skeleton", "skeleton");
    data->skeletonName = String(head, "name", "skeleton");
    data->atlas = String(head, "atlas", "skeleton");
    data->SetName(data->skeletonName);
    // The order is fixed by the lookups: slots name bones, attachments name slots, animations name
    // all of these and events, and mixes name animations.
    ReadBones(doc, *data);
    ReadSlots(doc, *data);
    ReadAttachments(doc, *data);
    ReadEvents(doc, *data);
    ReadAnimations(doc, *data);
    ReadMixes(doc, *data);
  } catch (const BadFile& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  return data;
}

int SkeletonData::FindBone(std::string_view n) const {
  for (const auto& b : bones)
    if (b.name == n) return b.index;
  return -1;
}

int SkeletonData::FindSlot(std::string_view n) const {
  for (const auto& s : slots)
    if (s.name == n) return s.index;
  return -1;
}

int SkeletonData::FindEvent(std::string_view n) const {
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].name == n) return static_cast<int>(i);
  return -1;
}

// The pointer leads into the animations list and stays valid only while that list is not changed.
const Animation* SkeletonData::FindAnimation(std::string_view n) const {
  for (const auto& a : animations)
    if (a.name == n) return &a;
  return nullptr;
}

// Both pointers must come from this data's own list, as their positions are found by subtraction;
// null for either gives the default. Pairs have a direction, so a mix from walk to run says
// nothing about run to walk.
float SkeletonData::MixDuration(const Animation* from, const Animation* to) const {
  if (!from || !to) return defaultMix;
  const int a = static_cast<int>(from - animations.data()), b = static_cast<int>(to - animations.data());
  for (const auto& m : mixes)
    if (m.from == a && m.to == b) return m.duration;
  return defaultMix;
}

// Connects this parser to the asset system, so that loading a skeleton asset goes through the same
// checks as calling Parse directly. A null result passes the failure on, with the reason in error.
void RegisterSkeletonAssetKind() {
  AssetKinds::Register(AssetType::SkeletonData,
                       [](std::string_view bytes, std::string* error) -> std::shared_ptr<Asset> {
                         return SkeletonData::Parse(bytes, error);
                       });
}

}  // namespace engine::skeletal
