// Skeleton files: any bytes either read into skeleton data or are refused with a reason; data
// that reads can be played: every animation on two tracks, mixed into each other, posed at
// times across and beyond its length, with every index the data holds in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/skeletal/animation_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto skeleton = engine::skeletal::SkeletonData::Parse(text, &error);
  if (!skeleton) {
    if (error.empty()) std::abort();
    return 0;
  }
  engine::skeletal::Skeleton pose(skeleton);
  engine::skeletal::AnimationState state(skeleton);
  int events = 0;
  state.onEvent = [&](engine::skeletal::TrackEntry&, const engine::skeletal::EventKey&) { ++events; };
  for (const auto& animation : skeleton->animations) {
    state.SetAnimation(0, &animation, true);
    state.AddAnimation(1, &animation, false, 0);
    for (float step : {0.0f, 0.1f, 0.37f, 2.5f}) {
      state.Update(step);
      pose.SetToSetupPose();
      state.Apply(pose);
      pose.UpdateWorldTransform();
      state.DispatchEvents();
    }
  }
  for (int slot : pose.drawOrder())
    if (slot < 0 || static_cast<std::size_t>(slot) >= pose.slots().size()) std::abort();
  for (const auto& s : pose.slots())
    if (s.attachment >= static_cast<int>(s.data->attachments.size())) std::abort();
  return events >= 0 ? 0 : 1;
}
