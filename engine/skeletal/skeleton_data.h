#pragma once
// Skeleton data: the shared, read-only description of a 2D skeleton (bones, slots, region
// attachments, events, animations, mix durations), read from our JSON skeleton format
// (docs/skeleton-format.md). Every name a file uses is resolved to an index when it is read, so
// posing never looks a name up; a file that names a missing bone, slot, attachment, event or
// animation is refused with a message naming it. Many skeletons share one data object.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/assets.h"

namespace engine::skeletal {

struct BoneData {
  std::string name;
  int index = 0;
  int parent = -1;  // always before the bone itself
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

// A textured rectangle placed relative to its slot's bone; `region` names a sprite of the
// skeleton's sprite sheet.
struct RegionAttachment {
  std::string name;
  std::string region;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  glm::vec4 color{1.0f};
};

struct SlotData {
  std::string name;
  int index = 0;
  int bone = 0;
  glm::vec4 color{1.0f};
  int attachment = -1;  // index into attachments shown in the setup pose; -1: none
  std::vector<RegionAttachment> attachments;
  int FindAttachment(std::string_view name) const;
};

struct EventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

// How a value moves from one key to the next.
struct Curve {
  enum class Type : std::uint8_t { Linear, Stepped, Bezier };
  static constexpr int kSamples = 16;
  Type type = Type::Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // Bézier control points, segment time and value in 0..1
  // The curve's time at evenly spaced parameters, for a first guess of the parameter at a time.
  float samples[kSamples + 1] = {};
  // Sets a Bézier curve and its samples (time control points are clamped to 0..1).
  void SetBezier(float x1, float y1, float x2, float y2);
  // The eased fraction of the segment at the linear fraction p (0..1).
  float Apply(float p) const;
};

enum class TimelineKind : std::uint8_t { Rotate, Translate, Scale, Color, Attachment };

// The keys of one property: `width` values per key (rotate 1, translate and scale 2, colour 4,
// attachment 1 = attachment index or -1).
struct Timeline {
  TimelineKind kind = TimelineKind::Rotate;
  int target = 0;  // bone index, or slot index for colour and attachment
  int width = 1;
  std::vector<float> times;
  std::vector<float> values;
  std::vector<Curve> curves;  // curves[i] runs from key i to key i + 1

  // The values at `time` (before the first key: the first key's; after the last: the last's).
  void Evaluate(float time, float* out) const;
  int property(int boneCount) const;
};

struct DrawOrderKey {
  float time = 0;
  std::vector<int> order;  // slot indices, back to front
};

struct EventKey {
  float time = 0;
  int event = 0;  // index into SkeletonData::events
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
  std::vector<DrawOrderKey> drawOrder;
  std::vector<EventKey> events;  // sorted by time
  // One flag per animatable property (see Timeline::property); the last flag is the draw order.
  std::vector<std::uint8_t> keyed;
  bool Keys(int property) const { return keyed[static_cast<std::size_t>(property)] != 0; }
};

struct MixData {
  int from = 0, to = 0;
  float duration = 0;
};

class SkeletonData : public Asset {
 public:
  SkeletonData() : Asset(AssetType::SkeletonData) {}

  // Reads a skeleton file; null with a message naming the problem.
  static std::shared_ptr<SkeletonData> Parse(std::string_view json, std::string* error = nullptr);

  std::string skeletonName;
  std::string atlas;  // tag of the sprite sheet the regions come from
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;  // in setup draw order
  std::vector<EventData> events;
  std::vector<Animation> animations;
  std::vector<MixData> mixes;
  float defaultMix = 0;

  int FindBone(std::string_view name) const;
  int FindSlot(std::string_view name) const;
  int FindEvent(std::string_view name) const;
  const Animation* FindAnimation(std::string_view name) const;
  // The mix duration from one animation to another (the file's pair, else the default).
  float MixDuration(const Animation* from, const Animation* to) const;
  // Number of animatable properties (three per bone, two per slot, the draw order).
  int propertyCount() const { return static_cast<int>(bones.size() * 3 + slots.size() * 2 + 1); }
  int drawOrderProperty() const { return propertyCount() - 1; }
};

// Registers skeleton data as an asset kind of the content system (idempotent).
void RegisterSkeletonAssetKind();

}  // namespace engine::skeletal
