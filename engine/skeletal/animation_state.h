#pragma once
// Playing animations on a skeleton: tracks, each with a current entry, the entry it is mixing
// out and a queue of entries to follow. Lower tracks are applied first; a higher track
// overrides the properties its animation keys. A new animation on a track crossfades from the
// one it replaces over the mix duration (the data's pair, else its default, else the entry's
// own `mixDuration` when set after the call).
//
// Update advances time and collects what happened (start, interrupt, end, complete, events);
// Apply poses a skeleton from the tracks; DispatchEvents then runs the callbacks in the order
// they happened, on the caller's thread (the skeleton renderer calls all three in its frame
// step on the main thread). Callbacks may set, add and clear animations. Once every track is
// set up, Update, Apply and DispatchEvents allocate nothing.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/skeletal/skeleton.h"

namespace engine::skeletal {

// Poses the properties the animation keys at `time` (seconds into the animation), moving each
// from its current value towards the animation's by `alpha` (1 sets it). Attachments and the
// draw order change when alpha is at least 0.5.
void ApplyAnimation(const Animation& animation, Skeleton& skeleton, float time, float alpha);

class TrackEntry;
using TrackCallback = std::function<void(TrackEntry&)>;
using TrackEventCallback = std::function<void(TrackEntry&, const EventKey&)>;

class TrackEntry : public std::enable_shared_from_this<TrackEntry> {
 public:
  const Animation& animation() const { return *animation_; }
  int trackIndex() const { return track_; }
  bool loop = false;
  float timeScale = 1;
  float alpha = 1;
  float mixDuration = 0;

  // Seconds played since the entry started (scaled by the time scales).
  float trackTime() const { return trackTime_; }
  // The time in the animation: wrapped when looping, else held at the end.
  float animationTime() const;
  float mixTime() const { return mixTime_; }
  // For a queued entry: the track time of the entry before it at which it starts.
  float delay() const { return delay_; }
  // Whether the animation has reached its end at least once.
  bool isComplete() const { return completed_; }
  // The entry this one is mixing out, or null.
  TrackEntry* mixingFrom() const { return mixingFrom_.get(); }
  TrackEntry* next() const { return next_.get(); }

  TrackCallback onStart, onInterrupt, onEnd, onComplete;
  TrackEventCallback onEvent;

 private:
  friend class AnimationState;
  const Animation* animation_ = nullptr;
  int track_ = 0;
  float trackTime_ = 0;
  float mixTime_ = 0;
  float delay_ = 0;
  bool completed_ = false;
  std::shared_ptr<TrackEntry> mixingFrom_;
  std::shared_ptr<TrackEntry> next_;
};

class AnimationState {
 public:
  enum class EventType : std::uint8_t { Start, Interrupt, End, Complete, Event };

  explicit AnimationState(std::shared_ptr<const SkeletonData> data);
  ~AnimationState();
  AnimationState(const AnimationState&) = delete;
  AnimationState& operator=(const AnimationState&) = delete;

  const std::shared_ptr<const SkeletonData>& data() const { return data_; }

  // Plays the animation on the track now, mixing from the current one; null when the data has
  // no animation of that name or the track is negative.
  std::shared_ptr<TrackEntry> SetAnimation(int track, std::string_view name, bool loop);
  std::shared_ptr<TrackEntry> SetAnimation(int track, const Animation* animation, bool loop);
  // Queues the animation after the track's last entry, starting `delay` seconds after that one
  // starts; a delay of 0 or less counts from that entry's end (its duration plus the delay).
  // On an empty track it starts at once.
  std::shared_ptr<TrackEntry> AddAnimation(int track, std::string_view name, bool loop, float delay);
  std::shared_ptr<TrackEntry> AddAnimation(int track, const Animation* animation, bool loop, float delay);
  // Ends the track's entries (current, mixing and queued); the skeleton keeps its last pose.
  void ClearTrack(int track);
  void ClearTracks();
  // The track's current entry, or null.
  std::shared_ptr<TrackEntry> GetCurrent(int track) const;
  int trackCount() const { return static_cast<int>(tracks_.size()); }

  float timeScale = 1;
  void Update(float delta);
  void Apply(Skeleton& skeleton) const;
  void DispatchEvents();

  // Listeners for every entry, called after the entry's own callback.
  TrackCallback onStart, onInterrupt, onEnd, onComplete;
  TrackEventCallback onEvent;

 private:
  struct Pending {
    EventType type;
    std::shared_ptr<TrackEntry> entry;
    const EventKey* event;
  };
  void Queue(EventType type, const std::shared_ptr<TrackEntry>& entry, const EventKey* event = nullptr);
  std::shared_ptr<TrackEntry> NewEntry(int track, const Animation* animation, bool loop);
  void SetCurrent(int track, std::shared_ptr<TrackEntry> entry);
  void EndChain(std::shared_ptr<TrackEntry> entry);
  void CollectTimed(const std::shared_ptr<TrackEntry>& entry, float from, float to);
  void FireWindow(const std::shared_ptr<TrackEntry>& entry, float start, float end, bool includeEnd);
  void Call(const Pending& p);

  std::shared_ptr<const SkeletonData> data_;
  std::vector<std::shared_ptr<TrackEntry>> tracks_;
  std::vector<Pending> pending_;
  bool dispatching_ = false;
};

}  // namespace engine::skeletal
