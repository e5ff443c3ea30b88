/*
 * Implements the object tree: activation, messages, transforms, lookup and destruction. An object
 * is owned by its parent's child list or, for a root, by its scene, while the upward link lives in
 * the transform, so moving an object means changing both. Activity flows from parent to child
 * through UpdateActiveInHierarchy, which wakes components on first activation and lets each
 * behaviour's Refresh decide between OnEnable and OnDisable. Destruction marks the subtree,
 * disables it, runs OnDestroy and only then frees memory.
 */
#include "engine/core/scene_object.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"

namespace engine {
namespace {

// For operations that cannot work without a player; code that can do without one asks
// Player::Current() and tests for null.
Player& CurrentPlayer() {
  Player* player = Player::Current();
  if (!player) throw std::logic_error("no engine::Player is running");
  return *player;
}

// Drops empty parts: "/a//b" gives "a" and "b". The parts are views into path, which must outlive
// them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Depth first, parent before children, so an object is found ahead of its descendants and an
// earlier sibling's whole subtree ahead of a later sibling.
template <typename Fn>
SceneObject* FirstInTree(SceneObject* object, Fn& match) {
  if (match(object)) return object;
  for (const auto& child : object->children())
    if (SceneObject* found = FirstInTree(child.get(), match)) return found;
  return nullptr;
}

// Searches scene by scene with the kept scene last, and finds nothing when no player runs.
// Inactive objects are visited too; the match must reject them if unwanted.
template <typename Fn>
SceneObject* FirstLoaded(Fn match) {
  Player* player = Player::Current();
  if (!player) return nullptr;
  for (Scene* scene : player->scenes().AllScenes())
    for (SceneObject* root : scene->GetRootGameObjects())
      if (SceneObject* found = FirstInTree(root, match)) return found;
  return nullptr;
}

// Compares from the last part upwards. For c under b under a, the parts b, c match and leave at on
// a; that is a hit for "b/c" but not for "/b/c", which requires nothing above b.
bool PathEndsAt(SceneObject* object, const std::vector<std::string_view>& parts, bool fromRoot) {
  SceneObject* at = object;
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (!at || at->name() != parts[i]) return false;
    at = at->parent();
  }
  return !fromRoot || at == nullptr;
}

}  // namespace

// ---- Component ----

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }
void Component::SetName(std::string_view name) { owner_->SetName(name); }

// Destroying the transform destroys its whole object, since an object cannot exist without one.
void Component::DestroyNow() {
  if (owner_->transform_ == this) {
    owner_->DestroyNow();
    return;
  }
  MarkDestroyPending();
  if (auto* behaviour = dynamic_cast<Behaviour*>(this)) {
    // With the destroy mark set, Refresh finds the behaviour no longer live and, if it was, runs
    // OnDisable before OnDestroy.
    behaviour->Refresh();
    if (Player* player = Player::Current()) player->tasks().StopOwnedBy(behaviour);
  }
  if (awoken_) OnDestroy();
  // Frees this component, so nothing may touch its members afterwards.
  owner_->RemoveComponent(this);
}

// ---- Behaviour ----

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Refresh();
}

void Behaviour::OnActiveChanged() { Refresh(); }

// Records the hook as one bit, hook 3 setting the value 8, and unregisters it from the player. The
// mask is cast to 8 bits, so hook must lie between 0 and 7.
void Behaviour::DropIdleHook(int hook) {
  idleHooks_ |= static_cast<std::uint8_t>(1u << hook);
  if (Player* player = Player::Current()) player->UnregisterHook(this, hook);
}

// The single place where a behaviour goes live or dead. It is live while enabled, not marked for
// destruction and on an active object; calls that do not change this outcome do nothing, so
// OnEnable and OnDisable alternate.
void Behaviour::Refresh() {
  const bool shouldLive = enabled_ && !IsDestroyPending() && sceneObject().activeInHierarchy();
  if (shouldLive == live_) return;
  Player* player = Player::Current();
  // Set before the callbacks so that a nested Refresh sees the new state: disabling itself inside
  // OnEnable runs OnDisable at once.
  live_ = shouldLive;
  if (shouldLive) {
    if (player) player->OnBehaviourLive(this);
    OnEnable();
  } else {
    if (player) player->OnBehaviourDead(this);
    OnDisable();
  }
}

void Behaviour::StartCoroutine(FrameTask task) { CurrentPlayer().tasks().Start(std::move(task), this); }
void Behaviour::StopAllCoroutines() {
  if (Player* player = Player::Current()) player->tasks().StopOwnedBy(this);
}

// ---- Transform ----

SceneObject* SceneObject::parent() const {
  return transform_ && transform_->parent_ ? &transform_->parent_->sceneObject() : nullptr;
}

// Scale applies first, then rotation, then translation, then the parent's matrix. Nothing is
// cached, so the cost grows with depth.
glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(glm::mat4(1.0f), localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

// The parent's matrix carries the local position to world space: under a parent at x = 10 with
// scale 2, local x = 1 becomes 12.
glm::vec3 Transform::position() const {
  return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

glm::quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

// Multiplies scales axis by axis and ignores rotation, so it is only an approximation where a
// rotated child sits under a non-uniformly scaled parent.
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::SetPosition(const glm::vec3& world) {
  localPosition_ = parent_ ? glm::vec3(glm::inverse(parent_->localToWorldMatrix()) * glm::vec4(world, 1.0f)) : world;
}

void Transform::SetRotation(const glm::quat& world) {
  localRotation_ = parent_ ? glm::inverse(parent_->rotation()) * world : world;
}

std::size_t Transform::childCount() const { return sceneObject().children_.size(); }

Transform* Transform::GetChild(std::size_t index) const {
  const auto& children = sceneObject().children_;
  return index < children.size() ? &children[index]->transform() : nullptr;
}

// Starts below this transform and ignores empty parts, so an empty path returns this transform
// itself. Inactive children count. The first child with a matching name is taken without going
// back: if two are called "a" and only the second holds "b", "a/b" finds nothing.
Transform* Transform::Find(std::string_view path) const {
  // Walks the parts in place (no list of parts): element animations look targets up per play.
  const Transform* at = this;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (const auto& child : at->sceneObject().children_)
      if (child->name() == part) {
        next = &child->transform();
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<Transform*>(at);
}

// Changes the parent and hands ownership to the new child list, or to the scene's roots when
// newParent is null. Without worldPositionStays the local values are kept, so the object may move
// in the world.
void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  SceneObject& self = sceneObject();
  // The walk starts at newParent itself, so parenting to itself is refused too. A cycle would make
  // the upward walks endless.
  for (Transform* p = newParent; p; p = p->parent_)
    if (p == this) {
      Log::Error("[Engine] cannot parent " + self.name() + " under its own descendant");
      return;
    }
  // Read before detaching, because these depend on the old parent chain.
  const glm::vec3 worldPos = position();
  const glm::quat worldRot = rotation();
  const glm::vec3 worldScale = lossyScale();

  std::unique_ptr<SceneObject> owned = self.Detach();
  parent_ = newParent;
  if (newParent) {
    SceneObject& parentObject = newParent->sceneObject();
    // An object and its descendants share one scene, so the subtree follows its new parent.
    if (parentObject.scene_ != self.scene_) self.MoveToScene(parentObject.scene_);
    parentObject.children_.push_back(std::move(owned));
  } else {
    self.scene_->AddRoot(std::move(owned));
  }
  // Must follow the change of parent_, since the setters convert through the new parent.
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const glm::vec3 parentScale = newParent ? newParent->lossyScale() : glm::vec3(1.0f);
    // Divides out the new parent's scale: world scale 6 under parent scale 2 gives local 3. A zero
    // parent axis gives 0 instead of a division by zero.
    localScale_ = glm::vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : 0.0f,
                            parentScale.y != 0 ? worldScale.y / parentScale.y : 0.0f,
                            parentScale.z != 0 ? worldScale.z / parentScale.z : 0.0f);
  }
  // The new parent's activity may differ from the old one's, which can enable or disable the
  // subtree.
  self.UpdateActiveInHierarchy();
}

// ---- SceneObject ----

SceneObject::SceneObject(std::string_view name, Scene* scene) : scene_(scene) { Object::SetName(name); }

SceneObject::~SceneObject() {
  // Children first, then components (the transform last).
  children_.clear();
  while (!components_.empty()) components_.pop_back();
}

// Uses the given scene, else the active one, else a new scene named "Untitled". Throws
// std::logic_error when no player runs.
SceneObject* SceneObject::Create(std::string_view name, Scene* scene) {
  Player& player = CurrentPlayer();
  if (!scene) scene = player.scenes().GetActiveScene();
  if (!scene) scene = player.scenes().CreateScene("Untitled");
  std::unique_ptr<SceneObject> object(new SceneObject(name, scene));
  SceneObject* raw = object.get();
  auto transform = std::make_unique<Transform>();
  raw->transform_ = transform.get();
  transform->owner_ = raw;
  // The transform goes in first, and the destructor removes components from the back, which is why
  // it goes last.
  raw->components_.push_back(std::move(transform));
  scene->AddRoot(std::move(object));
  // Runs after the object is in its scene, so callbacks see it in place.
  raw->UpdateActiveInHierarchy();
  return raw;
}

// On an inactive object the component is only stored; Awake then waits for the first activation in
// UpdateActiveInHierarchy.
void SceneObject::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->owner_ = this;
  components_.push_back(std::move(component));
  if (activeInHierarchy_) {
    raw->awoken_ = true;
    raw->Awake();
    if (!raw->IsDestroyPending()) raw->OnActiveChanged();
  }
}

void SceneObject::RemoveComponent(Component* component) {
  for (auto it = components_.begin(); it != components_.end(); ++it)
    if (it->get() == component) {
      // Moved out before the erase, so the component's destructor runs once the list is consistent
      // again.
      std::unique_ptr<Component> gone = std::move(*it);
      components_.erase(it);
      return;
    }
}

namespace {
// Shared by all objects and raised by each real tag change, so two equal readings mean that no tag
// was changed in between.
std::uint64_t g_tagGeneration = 0;
}  // namespace

void SceneObject::SetTag(std::string_view tag) {
  if (tag_ == tag) return;
  tag_ = tag;
  ++g_tagGeneration;
}

std::uint64_t SceneObject::tagGeneration() { return g_tagGeneration; }

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  UpdateActiveInHierarchy();
}

// Recomputes activity from the object's own switch, the destroy mark and the parent's result, then
// does the same below. An object switched on under an inactive parent stays inactive until the
// parent is activated.
void SceneObject::UpdateActiveInHierarchy() {
  const SceneObject* p = parent();
  const bool now = activeSelf_ && !destroying_ && (p ? p->activeInHierarchy_ : true);
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    // Index loop: a callback may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (now && !c->awoken_) {
        // Set before Awake so that a nested update does not wake the component twice.
        c->awoken_ = true;
        c->Awake();
      }
      c->OnActiveChanged();
      // The nested call has already notified the components and walked the children with the newer
      // state; going on would use the outdated one.
      if (!activeInHierarchy_ && now) return;  // deactivated from inside a callback
    }
  }
  // Runs even if this object's state did not change, because a child may have been moved here or
  // marked for destruction.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateActiveInHierarchy();
}

void SceneObject::SendMessage(std::string_view name, const MessageArg& arg) {
  // By index: a handler may add components (appended) or destroy some (kept until the frame end).
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* component = components_[i].get();
    if (component->IsDestroyPending()) continue;
    Messages::Dispatch(*component, name, arg);
    component->ReceiveMessage(name, arg);
  }
}

// Collects names from the object up to its root and joins them in reverse: c under b under a gives
// "/a/b/c".
std::string SceneObject::HierarchyPath() const {
  std::vector<const SceneObject*> chain;
  for (const SceneObject* at = this; at; at = at->parent()) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path.append("/").append((*it)->name());
  return path;
}

// Takes the object out of its parent or its scene's roots and returns ownership; dropping the
// result destroys the object. scene_ is left as it was, which lets SetParent add the object back
// as a root of the same scene.
std::unique_ptr<SceneObject> SceneObject::Detach() {
  if (SceneObject* p = parent()) {
    for (auto it = p->children_.begin(); it != p->children_.end(); ++it)
      if (it->get() == this) {
        std::unique_ptr<SceneObject> owned = std::move(*it);
        p->children_.erase(it);
        transform_->parent_ = nullptr;
        return owned;
      }
  }
  return scene_->TakeRoot(this);
}

// Updates only the scene pointers of the subtree; the caller moves the ownership.
void SceneObject::MoveToScene(Scene* scene) {
  scene_ = scene;
  for (auto& child : children_) child->MoveToScene(scene);
}

// Marks the whole subtree before any callback runs, so UpdateActiveInHierarchy computes every
// object in it as inactive.
void SceneObject::DestroyTree() {
  destroying_ = true;
  MarkDestroyPending();
  for (auto& child : children_) child->DestroyTree();
}

void SceneObject::DestroyNow() {
  if (destroying_) return;  // already under way (objects below are taken along with it)
  DestroyTree();
  UpdateActiveInHierarchy();  // OnDisable for every live behaviour below
  Player* player = Player::Current();
  // Visits parents before their children. Nothing is freed in this loop, so an OnDestroy handler
  // can still reach the other objects of the tree.
  std::vector<SceneObject*> stack{this};
  while (!stack.empty()) {
    SceneObject* at = stack.back();
    stack.pop_back();
    for (std::size_t i = 0; i < at->components_.size(); ++i) {
      Component* c = at->components_[i].get();
      if (auto* b = dynamic_cast<Behaviour*>(c); b && player) player->tasks().StopOwnedBy(b);
      // Components that never woke get no OnDestroy, and clearing the flag first keeps it from
      // running twice.
      if (c->awoken_) {
        c->awoken_ = false;
        c->OnDestroy();
      }
    }
    for (auto& child : at->children_) stack.push_back(child.get());
  }
  std::unique_ptr<SceneObject> owned = Detach();
  // Frees this object and everything below it; no member may be used after this line.
  owned.reset();
}

// Without a slash, compares names only. With one, matches the end of an object's path, and a
// leading slash pins the first part to a root. Only active objects are returned.
SceneObject* SceneObject::Find(std::string_view nameOrPath) {
  if (nameOrPath.find('/') == std::string_view::npos) {
    return FirstLoaded([&](SceneObject* o) { return o->activeInHierarchy() && o->name() == nameOrPath; });
  }
  const bool fromRoot = nameOrPath.front() == '/';
  const auto parts = SplitPath(nameOrPath);
  if (parts.empty()) return nullptr;
  return FirstLoaded([&](SceneObject* o) { return o->activeInHierarchy() && PathEndsAt(o, parts, fromRoot); });
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
  return FirstLoaded([&](SceneObject* o) { return o->activeInHierarchy() && o->tag() == tag; });
}

// Keeps the whole tree: for a nested object, its topmost ancestor is moved with everything below
// it.
void SceneObject::DontDestroyOnLoad(SceneObject* object) {
  if (!object) return;
  while (object->parent()) object = object->parent();
  Scene* kept = CurrentPlayer().scenes().keptScene();
  if (object->scene_ == kept) return;
  // Must come before MoveToScene, which overwrites the scene_ used here to find the old scene.
  std::unique_ptr<SceneObject> owned = object->scene_->TakeRoot(object);
  object->MoveToScene(kept);
  kept->AddRoot(std::move(owned));
}

}  // namespace engine
