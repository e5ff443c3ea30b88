/*
 * Owns the scenes and, through them, the root objects, and carries out loads and unloads.
 * Asynchronous requests wait in a queue until ProcessPending runs them in order through the same
 * LoadScene and Unload that do the immediate work. Ordinary scenes sit in one list in order of
 * creation, while the kept scene is held apart, so single-mode loads leave it untouched. The
 * active scene is a plain pointer into that list and is moved on whenever its scene is unloaded.
 */
#include "engine/core/scene.h"

#include "engine/core/player.h"
#include "engine/core/scene_object.h"

namespace engine {

Scene::Scene(std::string_view name, int handle) : name_(name), handle_(handle) {}
Scene::~Scene() { roots_.clear(); }

std::vector<SceneObject*> Scene::GetRootGameObjects() const {
  std::vector<SceneObject*> out;
  out.reserve(roots_.size());
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

// Takes ownership and sets only this object's scene pointer; descendants are updated separately by
// SceneObject::MoveToScene.
void Scene::AddRoot(std::unique_ptr<SceneObject> object) {
  object->scene_ = this;
  roots_.push_back(std::move(object));
}

// Searched from the end: DestroyAll and most single destructions take the newest roots.
std::unique_ptr<SceneObject> Scene::TakeRoot(SceneObject* object) {
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
    if (it->get() == object) {
      std::unique_ptr<SceneObject> owned = std::move(*it);
      // A reverse iterator's base lies one element further on, hence the step: with three roots
      // and a match on the last, std::next(it).base() is begin() + 2, the matched slot.
      roots_.erase(std::next(it).base());
      return owned;
    }
  return nullptr;
}

void Scene::DestroyAll() {
  // Cleared first, so callbacks run by the destruction already see isLoaded() as false.
  loaded_ = false;
  // Roots are taken from the end so that each destruction removes exactly one entry.
  while (!roots_.empty()) {
    SceneObject* root = roots_.back().get();
    root->DestroyNow();
    // DestroyNow normally takes the root out itself through Detach. It returns early for an object
    // already being destroyed, and the entry would then keep this loop running. The pointer is
    // only compared, since the object may be gone.
    if (!roots_.empty() && roots_.back().get() == root) roots_.pop_back();
  }
}

SceneManager::SceneManager() : kept_(std::make_unique<Scene>("DontDestroyOnLoad", 0)) {}

SceneManager::~SceneManager() { DestroyAll(); }

void SceneManager::DestroyAll() {
  // Queued requests are dropped without their callbacks being called.
  pending_.clear();
  while (!scenes_.empty()) Unload(scenes_.back().get());
  kept_->DestroyAll();
  // Scene::DestroyAll cleared the flag, but the kept scene itself lives on.
  kept_->loaded_ = true;
  active_ = nullptr;
}

Scene* SceneManager::CreateScene(std::string_view name) {
  scenes_.push_back(std::make_unique<Scene>(name, nextHandle_++));
  Scene* scene = scenes_.back().get();
  if (!active_) active_ = scene;
  return scene;
}

void SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode, SceneBuilder builder,
                                  SceneCallback done) {
  pending_.push_back(Pending{false, std::string(name), mode, std::move(builder), std::move(done), 0, {}});
}

Scene* SceneManager::LoadScene(std::string_view name, LoadSceneMode mode, const SceneBuilder& builder) {
  if (mode == LoadSceneMode::Single) {
    while (!scenes_.empty()) Unload(scenes_.back().get());
  }
  Scene* scene = CreateScene(name);
  if (mode == LoadSceneMode::Single) active_ = scene;
  // The builder runs after the scene is active in single mode, so objects it creates without
  // naming a scene land in this one.
  if (builder) builder(*scene);
  if (mode == LoadSceneMode::Single) {
    if (Player* player = Player::Current()) {
      player->MarkLevelLoaded();
      lastLoadTime_ = player->time();
    }
  }
  return scene;
}

bool SceneManager::UnloadSceneAsync(Scene* scene, std::function<void()> done) {
  if (!IsValid(scene) || scene == kept_.get()) return false;
  // Stores the handle, not the pointer, because the scene may be unloaded before the queue runs.
  // Handles count up from 1 and are not reused.
  pending_.push_back(Pending{true, {}, LoadSceneMode::Single, {}, {}, scene->handle(), std::move(done)});
  return true;
}

void SceneManager::Unload(Scene* scene) {
  // Objects go while the scene is still listed, so their callbacks can still find it.
  scene->DestroyAll();
  for (auto it = scenes_.begin(); it != scenes_.end(); ++it)
    if (it->get() == scene) {
      scenes_.erase(it);
      break;
    }
  // Falls back to the oldest remaining scene, or to none: unloading active scene 2 of 1, 2, 3
  // activates 1.
  if (active_ == scene) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

bool SceneManager::SetActiveScene(Scene* scene) {
  if (!IsValid(scene) || scene == kept_.get()) return false;
  active_ = scene;
  return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
  for (const auto& s : scenes_)
    if (s->name() == name) return s.get();
  return nullptr;
}

Scene* SceneManager::GetSceneAt(std::size_t index) const {
  return index < scenes_.size() ? scenes_[index].get() : nullptr;
}

std::vector<Scene*> SceneManager::AllScenes() const {
  std::vector<Scene*> out;
  out.reserve(scenes_.size() + 1);
  for (const auto& s : scenes_) out.push_back(s.get());
  out.push_back(kept_.get());
  return out;
}

// Compares addresses without reading through the argument.
bool SceneManager::IsValid(const Scene* scene) const {
  if (!scene) return false;
  if (scene == kept_.get()) return true;
  for (const auto& s : scenes_)
    if (s.get() == scene) return true;
  return false;
}

void SceneManager::ProcessPending() {
  if (pending_.empty()) return;
  // Works on a detached queue, so requests queued by builders and callbacks wait for the next call
  // instead of growing the vector being iterated.
  std::vector<Pending> work = std::move(pending_);
  pending_.clear();
  for (auto& item : work) {
    if (item.unload) {
      for (const auto& s : scenes_)
        if (s->handle() == item.unloadHandle) {
          Unload(s.get());
          // Unload has erased from scenes_, which invalidates this loop's iterator, so it must
          // stop here.
          break;
        }
      // Called even if the scene had already gone by now.
      if (item.unloaded) item.unloaded();
    } else {
      Scene* scene = LoadScene(item.name, item.mode, item.builder);
      if (item.loaded) item.loaded(scene);
    }
  }
}

}  // namespace engine
