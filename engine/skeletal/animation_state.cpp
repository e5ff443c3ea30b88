/*
 * Plays keyed animations on tracks and blends them into a skeleton's local pose. Update moves each
 * track's time on, starts queued entries when they are due and queues events; Apply writes the
 * pose without changing the state; DispatchEvents runs the callbacks. Because callbacks wait for
 * that last step, they cannot change the tracks while Update walks them. Posing writes local
 * values and no world matrices, so Skeleton::UpdateWorldTransform has to follow Apply.
 */
#include "engine/skeletal/animation_state.h"

#include <algorithm>
#include <cmath>

namespace engine::skeletal {
namespace {

constexpr int kMaxLoopsPerUpdate = 1000;  // a huge step fires at most this many loops of events

// Brings an angle into the range from -180 up to but not including 180, so that blends turn the
// short way round. fmod keeps the sign of its input, hence the extra 360: -190 gives -10, then
// 350, then 170.
float Wrap180(float degrees) {
  degrees = std::fmod(degrees + 180.0f, 360.0f);
  if (degrees < 0) degrees += 360.0f;
  return degrees - 180.0f;
}

// The last key at or before the time holds; before the first key the slots keep their setup order.
// The copy needs each key to list as many slots as the skeleton has, which ReadDrawOrder enforces.
void ApplyDrawOrder(const Animation& animation, Skeleton& skeleton, float time) {
  const auto& keys = animation.drawOrder;
  auto after =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const DrawOrderKey& k) { return t < k.time; });
  auto& order = skeleton.drawOrder();
  if (after == keys.begin()) {
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    return;
  }
  std::copy(std::prev(after)->order.begin(), std::prev(after)->order.end(), order.begin());
}

// Moves the properties `from` keys and `to` does not towards the setup pose by alpha.
void FadeToSetup(const Animation& from, const Animation& to, Skeleton& skeleton, float alpha) {
  const int boneCount = static_cast<int>(skeleton.bones().size());
  for (const Timeline& t : from.timelines) {
    // The new animation already drives this property, so fading it here would pull it off its
    // pose.
    if (to.Keys(t.property(boneCount))) continue;
    const auto target = static_cast<std::size_t>(t.target);
    switch (t.kind) {
      case TimelineKind::Rotate: {
        Bone& bone = skeleton.bones()[target];
        // With a setup angle of 0, an old pose of 40 and alpha 0.25 the bone goes to 30.
        bone.rotation += Wrap180(bone.data->rotation - bone.rotation) * alpha;
        break;
      }
      case TimelineKind::Translate: {
        Bone& bone = skeleton.bones()[target];
        bone.x += (bone.data->x - bone.x) * alpha;
        bone.y += (bone.data->y - bone.y) * alpha;
        break;
      }
      case TimelineKind::Scale: {
        Bone& bone = skeleton.bones()[target];
        bone.scaleX += (bone.data->scaleX - bone.scaleX) * alpha;
        bone.scaleY += (bone.data->scaleY - bone.scaleY) * alpha;
        break;
      }
      case TimelineKind::Color: {
        Slot& slot = skeleton.slots()[target];
        slot.color += (slot.data->color - slot.color) * alpha;
        break;
      }
      case TimelineKind::Attachment:
        // An attachment index cannot be blended, so it switches halfway.
        if (alpha >= 0.5f) skeleton.slots()[target].attachment = skeleton.slots()[target].data->attachment;
        break;
    }
  }
  if (!from.drawOrder.empty() && to.drawOrder.empty() && alpha >= 0.5f) {
    auto& order = skeleton.drawOrder();
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  }
}

}  // namespace

void ApplyAnimation(const Animation& animation, Skeleton& skeleton, float time, float alpha) {
  float v[4];
  for (const Timeline& t : animation.timelines) {
    t.Evaluate(time, v);
    const auto target = static_cast<std::size_t>(t.target);
    switch (t.kind) {
      case TimelineKind::Rotate: {
        Bone& bone = skeleton.bones()[target];
        // Rotation keys are offsets from the setup angle. Wrapping the difference matters near the
        // half turn: from 170 towards -170 it is +20 instead of -340, so alpha 0.5 gives 180.
        bone.rotation += Wrap180(bone.data->rotation + v[0] - bone.rotation) * alpha;
        break;
      }
      case TimelineKind::Translate: {
        Bone& bone = skeleton.bones()[target];
        bone.x += (bone.data->x + v[0] - bone.x) * alpha;
        bone.y += (bone.data->y + v[1] - bone.y) * alpha;
        break;
      }
      case TimelineKind::Scale: {
        Bone& bone = skeleton.bones()[target];
        // Scale keys multiply the setup scale, whereas translate keys are added to the setup
        // position.
        bone.scaleX += (bone.data->scaleX * v[0] - bone.scaleX) * alpha;
        bone.scaleY += (bone.data->scaleY * v[1] - bone.scaleY) * alpha;
        break;
      }
      case TimelineKind::Color: {
        Slot& slot = skeleton.slots()[target];
        slot.color += (glm::vec4(v[0], v[1], v[2], v[3]) - slot.color) * alpha;
        break;
      }
      case TimelineKind::Attachment:
        if (alpha >= 0.5f) skeleton.slots()[target].attachment = static_cast<int>(v[0]);
        break;
    }
  }
  if (!animation.drawOrder.empty() && alpha >= 0.5f) ApplyDrawOrder(animation, skeleton, time);
}

// The zero check keeps fmod from dividing by 0, which gives NaN. With a duration of 2 and a track
// time of 5, a looping entry is at 1 and one that does not loop is at 2.
float TrackEntry::animationTime() const {
  const float duration = animation_->duration;
  if (duration <= 0) return 0;
  if (loop) return std::fmod(trackTime_, duration);
  return std::min(trackTime_, duration);
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  pending_.reserve(64);
}

AnimationState::~AnimationState() = default;

std::shared_ptr<TrackEntry> AnimationState::NewEntry(int track, const Animation* animation, bool loop) {
  auto entry = std::make_shared<TrackEntry>();
  entry->animation_ = animation;
  entry->track_ = track;
  entry->loop = loop;
  return entry;
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, std::string_view name, bool loop) {
  return SetAnimation(track, data_->FindAnimation(name), loop);
}

// The animation has to come from this state's data, because the mix lookup uses its position in
// that list.
std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, const Animation* animation, bool loop) {
  if (!animation || track < 0) return nullptr;
  if (static_cast<std::size_t>(track) >= tracks_.size()) tracks_.resize(static_cast<std::size_t>(track) + 1);
  auto entry = NewEntry(track, animation, loop);
  SetCurrent(track, entry);
  return entry;
}

// Makes the entry current on an existing track. Events are queued in the order Interrupt, End of
// whatever was still mixing out, End of the replaced entry if there is no crossfade, then Start.
void AnimationState::SetCurrent(int track, std::shared_ptr<TrackEntry> entry) {
  std::shared_ptr<TrackEntry> current = std::move(tracks_[static_cast<std::size_t>(track)]);
  if (current) {
    current->next_.reset();  // queued entries never started; they are dropped
    Queue(EventType::Interrupt, current);
    // A track mixes at most two entries. Ending the older one here keeps repeated interruptions
    // from building a chain.
    if (current->mixingFrom_) {
      Queue(EventType::End, current->mixingFrom_);
      current->mixingFrom_.reset();
    }
    if (entry->mixDuration <= 0) entry->mixDuration = data_->MixDuration(current->animation_, entry->animation_);
    if (entry->mixDuration > 0) {
      // The old entry lives on as the source of the crossfade; its End waits until the mix
      // finishes or is cut off.
      entry->mixingFrom_ = current;
    } else {
      Queue(EventType::End, current);
    }
  }
  tracks_[static_cast<std::size_t>(track)] = entry;
  Queue(EventType::Start, entry);
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, std::string_view name, bool loop, float delay) {
  return AddAnimation(track, data_->FindAnimation(name), loop, delay);
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, const Animation* animation, bool loop,
                                                         float delay) {
  if (!animation || track < 0) return nullptr;
  if (static_cast<std::size_t>(track) >= tracks_.size() || !tracks_[static_cast<std::size_t>(track)])
    return SetAnimation(track, animation, loop);
  TrackEntry* last = tracks_[static_cast<std::size_t>(track)].get();
  while (last->next_) last = last->next_.get();
  auto entry = NewEntry(track, animation, loop);
  // After an entry of duration 2, a delay of -0.5 starts this one at 1.5 and a delay of 0 at 2.
  // Track time does not wrap, so after a looping entry a delay of 0 means the end of its first
  // loop.
  entry->delay_ = delay > 0 ? delay : std::max(0.0f, last->animation_->duration + delay);
  entry->mixDuration = data_->MixDuration(last->animation_, animation);
  last->next_ = entry;
  return entry;
}

void AnimationState::EndChain(std::shared_ptr<TrackEntry> entry) {
  if (!entry) return;
  entry->next_.reset();
  if (entry->mixingFrom_) {
    Queue(EventType::End, entry->mixingFrom_);
    entry->mixingFrom_.reset();
  }
  Queue(EventType::End, entry);
}

void AnimationState::ClearTrack(int track) {
  if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size()) return;
  // Moving the entry out empties the track but keeps its slot, so the other track numbers stay
  // valid.
  EndChain(std::move(tracks_[static_cast<std::size_t>(track)]));
  tracks_[static_cast<std::size_t>(track)].reset();
}

void AnimationState::ClearTracks() {
  for (int t = 0; t < trackCount(); ++t) ClearTrack(t);
}

std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int track) const {
  if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size()) return nullptr;
  return tracks_[static_cast<std::size_t>(track)];
}

void AnimationState::Queue(EventType type, const std::shared_ptr<TrackEntry>& entry, const EventKey* event) {
  pending_.push_back({type, entry, event});
}

// Events with start <= time < end (and time == end when includeEnd), in time order.
void AnimationState::FireWindow(const std::shared_ptr<TrackEntry>& entry, float start, float end, bool includeEnd) {
  // Leaving the end out makes touching windows fire a key once: with 0 to 0.5 and then 0.5 to 1, a
  // key at 0.5 fires in the second. The break relies on the keys being sorted by time.
  for (const EventKey& key : entry->animation_->events) {
    if (key.time < start) continue;
    if (key.time > end || (key.time == end && !includeEnd)) break;
    Queue(EventType::Event, entry, &key);
  }
}

void AnimationState::CollectTimed(const std::shared_ptr<TrackEntry>& entry, float from, float to) {
  const float duration = entry->animation_->duration;
  if (duration <= 0) {
    if (!entry->completed_) {
      FireWindow(entry, 0, 0, true);
      entry->completed_ = true;
      Queue(EventType::Complete, entry);
    }
    return;
  }
  if (!entry->loop) {
    if (from >= duration) return;
    // The last window includes its end; otherwise a key exactly at the duration would not fire.
    const bool reachesEnd = to >= duration;
    FireWindow(entry, from, std::min(to, duration), reachesEnd);
    if (reachesEnd) {
      entry->completed_ = true;
      Queue(EventType::Complete, entry);
    }
    return;
  }
  // With a duration of 1, going from 0.75 to 2.25 covers loops 0 to 2: the windows are 0.75 to 1,
  // 0 to 1 and 0 to 0.25, with a Complete after each of the first two.
  const double first = std::floor(static_cast<double>(from) / duration);
  const double last = std::min(std::floor(static_cast<double>(to) / duration), first + kMaxLoopsPerUpdate);
  for (double k = first; k <= last; ++k) {
    const float start = k == first ? from - static_cast<float>(k) * duration : 0.0f;
    const bool crosses = k < last;
    const float end = crosses ? duration : to - static_cast<float>(k) * duration;
    FireWindow(entry, start, end, crosses);
    if (crosses) {
      entry->completed_ = true;
      Queue(EventType::Complete, entry);
    }
  }
}

void AnimationState::Update(float delta) {
  for (std::size_t t = 0; t < tracks_.size(); ++t) {
    std::shared_ptr<TrackEntry> entry = tracks_[t];
    if (!entry) continue;
    const float d = delta * timeScale * entry->timeScale;
    if (TrackEntry* from = entry->mixingFrom_.get()) {
      // The outgoing entry keeps moving at its own speed but queues no timed events, since
      // CollectTimed is not called for it.
      from->trackTime_ += delta * timeScale * from->timeScale;
      entry->mixTime_ += d;
      if (entry->mixTime_ >= entry->mixDuration) {
        Queue(EventType::End, entry->mixingFrom_);
        entry->mixingFrom_.reset();
      }
    }
    const float before = entry->trackTime_;
    entry->trackTime_ += d;
    CollectTimed(entry, before, entry->trackTime_);
    if (entry->next_ && entry->trackTime_ >= entry->next_->delay_) {
      std::shared_ptr<TrackEntry> next = entry->next_;
      // Time past the delay carries over, so the start does not slip with the frame rate: a delay
      // of 1.5 passed at 1.6 starts the next entry at 0.1.
      const float leftover = entry->trackTime_ - next->delay_;
      entry->next_.reset();
      const std::shared_ptr<TrackEntry> queuedAfter = std::move(next->next_);
      SetCurrent(static_cast<int>(t), next);
      next->next_ = queuedAfter;
      next->trackTime_ = leftover;
      next->mixTime_ = leftover;
      CollectTimed(next, 0, leftover);
    }
  }
}

void AnimationState::Apply(Skeleton& skeleton) const {
  for (const auto& entry : tracks_) {
    if (!entry) continue;
    if (const TrackEntry* from = entry->mixingFrom_.get()) {
      // The minimum covers carried-over time longer than the mix, and the check covers a
      // mixDuration set to 0 during it.
      const float mix = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime_ / entry->mixDuration) : 1.0f;
      // The order matters: the old pose first, the new one blended over it, then the fade of what
      // the new one does not key. Angles of 40 and 80 give 50 at mix 0.25.
      ApplyAnimation(*from->animation_, skeleton, from->animationTime(), from->alpha);
      ApplyAnimation(*entry->animation_, skeleton, entry->animationTime(), entry->alpha * mix);
      FadeToSetup(*from->animation_, *entry->animation_, skeleton, mix);
    } else {
      ApplyAnimation(*entry->animation_, skeleton, entry->animationTime(), entry->alpha);
    }
  }
}

void AnimationState::Call(const Pending& p) {
  TrackEntry& e = *p.entry;
  auto run = [&](const TrackCallback& own, const TrackCallback& all) {
    if (own) own(e);
    if (all) all(e);
  };
  switch (p.type) {
    case EventType::Start:
      run(e.onStart, onStart);
      break;
    case EventType::Interrupt:
      run(e.onInterrupt, onInterrupt);
      break;
    case EventType::End:
      run(e.onEnd, onEnd);
      break;
    case EventType::Complete:
      run(e.onComplete, onComplete);
      break;
    case EventType::Event:
      if (e.onEvent) e.onEvent(e, *p.event);
      if (onEvent) onEvent(e, *p.event);
      break;
  }
}

void AnimationState::DispatchEvents() {
  if (dispatching_) return;  // a callback's own changes are dispatched by the loop below
  struct Done {
    // Runs on every exit, even when a callback throws; otherwise dispatching_ would stay set and
    // block later calls.
    AnimationState& state;
    ~Done() {
      state.pending_.clear();
      state.dispatching_ = false;
    }
  } done{*this};
  dispatching_ = true;
  // Index-based: callbacks may queue more (a new animation's start), which run in this pass.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    // A copy, because a callback that queues more can make the vector reallocate and leave a
    // reference dangling.
    const Pending p = pending_[i];
    Call(p);
  }
}

}  // namespace engine::skeletal
