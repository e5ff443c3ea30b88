#pragma once
// Scenes and the scene manager. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  Scene(std::string_view name, int handle);
  ~Scene();
  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }
  std::vector<SceneObject*> GetRootGameObjects() const;
  std::size_t rootCount() const { return roots_.size(); }
  // The root at that index (below rootCount()); reads without building a list.
  SceneObject* rootAt(std::size_t index) const { return roots_[index].get(); }

 private:
  friend class SceneObject;
  friend class SceneManager;
  friend class Transform;
  void AddRoot(std::unique_ptr<SceneObject> object);
  std::unique_ptr<SceneObject> TakeRoot(SceneObject* object);
  void DestroyAll();

  std::string name_;
  int handle_;
  bool loaded_ = true;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

// Builds a scene's content once the scene exists (serialisation fills it from a description).
using SceneBuilder = std::function<void(Scene& scene)>;
using SceneCallback = std::function<void(Scene* scene)>;

class SceneManager {
 public:
  SceneManager();
  ~SceneManager();

  // Loads a scene at the next frame's scene step. Single mode unloads every loaded scene first
  // (objects kept across loads stay) and makes the new scene active; additive mode only adds it
  // (it becomes active when no scene is). The callback gets the scene once it is loaded.
  void LoadSceneAsync(std::string_view name, LoadSceneMode mode, SceneBuilder builder, SceneCallback done = {});
  // Loads at once (from inside a frame: the objects wake at once, they start next frame).
  Scene* LoadScene(std::string_view name, LoadSceneMode mode, const SceneBuilder& builder);
  // Creates an empty scene additively.
  Scene* CreateScene(std::string_view name);
  // Unloads at the next frame's scene step (objects are destroyed), then calls the callback.
  // Returns false when the scene is not loaded.
  bool UnloadSceneAsync(Scene* scene, std::function<void()> done = {});
  bool SetActiveScene(Scene* scene);

  Scene* GetActiveScene() const { return active_; }
  Scene* GetSceneByName(std::string_view name) const;
  Scene* GetSceneAt(std::size_t index) const;
  std::size_t sceneCount() const { return scenes_.size(); }
  // The scene that holds objects kept across single-mode loads (not counted in sceneCount).
  Scene* keptScene() const { return kept_.get(); }
  // Every scene, the kept one last (for searches).
  std::vector<Scene*> AllScenes() const;
  bool IsValid(const Scene* scene) const;

  // Destroys every scene's objects, the kept scene's last (shutdown). The manager stays usable.
  void DestroyAll();
  // Runs queued loads and unloads; called by the player once per frame.
  void ProcessPending();
  bool HasPending() const { return !pending_.empty(); }
  double lastLoadTime() const { return lastLoadTime_; }

 private:
  struct Pending {
    bool unload;
    std::string name;
    LoadSceneMode mode;
    SceneBuilder builder;
    SceneCallback loaded;
    int unloadHandle;
    std::function<void()> unloaded;
  };
  void Unload(Scene* scene);

  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> kept_;
  Scene* active_ = nullptr;
  std::vector<Pending> pending_;
  int nextHandle_ = 1;
  double lastLoadTime_ = 0.0;
};

}  // namespace engine
