#pragma once
// Pictures for the UI from web addresses: a process-wide cache by address, an optional disk
// copy under the CDN path ("URLImage/" + MD5 of the address + ".png") read by the next start,
// one download for every request of an address made while it runs, and a packaged placeholder
// ("ImageFileConfig") while it does. Main thread only; bodies are decoded on a worker.
//
// Besides the plain flow: the waiting list of an address exists from the first request, so two
// requests in one frame make one download; it leaves the map before its callbacks run, and a
// callback that throws is logged without stopping the others. A body that is not an image,
// larger than ui.remote_image_max_mb or with a side above 4096 fails every waiting request
// with "[LoadUrlImage] DownloadImage error " and the reason; nothing is cached or written.
// The disk copy keeps PNG bytes as they came; other formats are written as PNG.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/assets.h"
#include "host/common/singleton.h"

namespace vorlan {

class LoadUrlImage : public SingletonMonoDontDestroy<LoadUrlImage> {
 public:
  static constexpr const char* kTypeName = "LoadUrlImage";
  using Callback = std::function<void(bool ok, std::shared_ptr<engine::Sprite> sprite, std::int64_t code)>;
  using SpriteCallback = std::function<void(std::shared_ptr<engine::Sprite>)>;

  void LoadSprite(const std::string& url, Callback callback, bool bSave2Local = false,
                  const std::string& defFileKey = {}, SpriteCallback defCallback = {});

  // The disk copy's path of an address.
  static std::string GetLocalPath(const std::string& url);
  // The address actually fetched: ui.remote_image_redirect applied.
  static std::string FetchAddress(const std::string& url);
  static std::size_t cachedCount() { return _sprites.size(); }
  static bool IsDownloading(const std::string& url) { return _downloading.contains(url); }
  // Empties the caches (tests start from nothing).
  static void ResetForTests();

 protected:
  void OnDestroy() override;

 private:
  struct DownInfo {
    bool bSave2Local = false;
    std::string saveDir;
    Callback cb;
  };
  void StartDownLoadImage(const std::string& url, Callback callback, bool bSave2Local,
                          const std::string& defFileKey, SpriteCallback defCallback);
  static void DownloadImage(const std::string& url);
  static void Finish(const std::string& url, std::shared_ptr<engine::Texture2D> texture, const std::string& bytes,
                     const std::string& error, std::int64_t code);
  static void Save2LocalPath(const std::string& url, const engine::Texture2D& texture, const std::string& bytes);

  static inline std::map<std::string, std::shared_ptr<engine::Texture2D>> _textures;
  static inline std::map<std::string, std::shared_ptr<engine::Sprite>> _sprites;
  static inline std::map<std::string, std::vector<DownInfo>> _downloading;
};

void RegisterUrlImageComponents();

}  // namespace vorlan
