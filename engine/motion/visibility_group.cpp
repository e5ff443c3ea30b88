/*
 * Keeps a list of live groups and, through one hook on the current player, tests each group's
 * spheres against its camera's frustum planes once a frame. Create installs the hook when needed
 * and lists the group; Dispose and the destructor unlist it. Evaluate and IsVisible share the
 * per-sphere flags, so a direct query changes what is reported next.
 */
#include "engine/motion/visibility_group.h"

#include <algorithm>

#include "engine/core/player.h"
#include "engine/motion/live_list.h"

namespace engine {
namespace {

detail::LiveList<VisibilityGroup>& LiveGroups() {
  static detail::LiveList<VisibilityGroup> list;
  return list;
}

struct GroupStep {
  Player* player = nullptr;
  std::size_t hookId = 0;
};
GroupStep g_groups;

// Captured by the hook, so the list is emptied and the player forgotten when the hook's last copy
// goes.
struct GroupGuard {
  Player* player;
  explicit GroupGuard(Player* p) : player(p) {}
  GroupGuard(const GroupGuard&) = delete;
  GroupGuard& operator=(const GroupGuard&) = delete;
  ~GroupGuard() {
    // Once another player has taken over, a late end of the old hook must not empty the list.
    if (g_groups.player != player) return;
    g_groups.player = nullptr;
    LiveGroups().Clear();
  }
};

void EnsureGroupStep() {
  Player* player = Player::Current();
  if (!player || player == g_groups.player) return;
  if (g_groups.player) g_groups.player->RemovePostLateUpdateHook(g_groups.hookId);
  g_groups.player = player;
  auto guard = std::make_shared<GroupGuard>(player);
  g_groups.hookId = player->AddPostLateUpdateHook([guard] {
    LiveGroups().ForEach([](VisibilityGroup& g) {
      // Held for the evaluation: a callback may release the owner's last share.
      std::shared_ptr<VisibilityGroup> keep = g.shared_from_this();
      g.Evaluate();
    });
  });
}

}  // namespace

std::shared_ptr<VisibilityGroup> VisibilityGroup::Create() {
  std::shared_ptr<VisibilityGroup> group(new VisibilityGroup());
  // Runs before Add, since replacing an old player's hook can empty the list and would drop the
  // new group.
  EnsureGroupStep();
  LiveGroups().Add(group.get());
  return group;
}

VisibilityGroup::~VisibilityGroup() { LiveGroups().Remove(this); }

void VisibilityGroup::Dispose() {
  disposed_ = true;
  LiveGroups().Remove(this);
  spheres_ = nullptr;
  length_ = count_ = 0;
}

void VisibilityGroup::SetBoundingSpheres(const BoundingSphere* spheres, int length) {
  if (disposed_) return;
  spheres_ = spheres;
  length_ = spheres ? std::max(length, 0) : 0;
  // Only ever lowers the count: 10 over an array of 4 becomes 4, and a later array of 20 leaves it
  // at 4. It starts at 0, so nothing is tested until SetBoundingSphereCount raises it.
  count_ = std::min(count_, length_);
  visible_.assign(static_cast<std::size_t>(length_), 0);
  evaluated_.assign(static_cast<std::size_t>(length_), 0);
}

void VisibilityGroup::SetBoundingSphereCount(int count) { count_ = std::clamp(count, 0, length_); }

bool VisibilityGroup::TestSphere(const BoundingSphere& s, const std::array<Plane, 6>& planes) const {
  // Rejects a sphere only when it is wholly behind one plane: with radius 2, distance -2.5 fails
  // and -2 passes. One outside near a frustum corner can still pass all six.
  for (const Plane& p : planes)
    if (p.GetDistanceToPoint(s.position) < -s.radius) return false;
  return true;
}

bool VisibilityGroup::IsVisible(int index) const {
  if (index < 0 || index >= count_ || !spheres_) return false;
  if (evaluated_[static_cast<std::size_t>(index)]) return visible_[static_cast<std::size_t>(index)] != 0;
  Camera* camera = camera_.Get();
  if (!camera) return false;
  // Kept as the sphere's state, so the next evaluation reports a change from this answer.
  const bool visible = TestSphere(spheres_[index], camera->CalculateFrustumPlanes());
  evaluated_[static_cast<std::size_t>(index)] = 1;
  visible_[static_cast<std::size_t>(index)] = visible ? 1 : 0;
  return visible;
}

void VisibilityGroup::Evaluate() {
  if (disposed_ || !spheres_) return;
  Camera* camera = camera_.Get();
  if (!camera) return;
  const std::array<Plane, 6> planes = camera->CalculateFrustumPlanes();
  for (int i = 0; i < count_; ++i) {
    const bool now = TestSphere(spheres_[i], planes);
    const auto slot = static_cast<std::size_t>(i);
    evaluated_[slot] = 1;
    const bool was = visible_[slot] != 0;
    if (now == was) continue;
    // Stored before the callback, so IsVisible called from there already gives the new answer.
    visible_[slot] = now ? 1 : 0;
    if (callback_) {
      callback_(StateChange{i, now, was});
      if (disposed_ || !spheres_) return;  // disposed or handed new spheres by the callback
    }
  }
}

}  // namespace engine
