/*
 * A request is answered from the first source that has the picture: the sprite cache, then the
 * disk copy if saving was asked for, then a download. DownloadImage collects the body, a job
 * decodes it, and the main-thread queue carries the result to Finish, which fills both caches and
 * answers the waiting requests. The maps are static and have no lock, so the job touches only the
 * body and the new texture. The caller's address stays the key throughout, also for the disk name;
 * the redirected one serves just the fetch.
 */
#include "host/url_image/load_url_image.h"

#include <atomic>
#include <filesystem>

#include "engine/content/catalog.h"
#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/serial/component_registry.h"
#include "engine/web/http_client.h"
#include "host/common/config.h"
#include "host/content/addressable_loader.h"
#include "host/content/cdn_loader.h"
#include "host/content/cdn_writer.h"
#include "host/content/data_resource.h"
#include "host/content/path_helper.h"
#include "host/url_image/url_image_decode.h"

namespace vorlan {
namespace {

constexpr const char* kTag = "[LoadUrlImage] ";

// Zero or negative settings fall back to 8, which gives 8 * 1024 * 1024 = 8388608 bytes, so a
// negative number cannot turn into a huge unsigned limit.
std::size_t MaxBytes() {
  const std::int64_t mb = Config::Current().GetInt("ui.remote_image_max_mb", 8);
  return static_cast<std::size_t>(mb > 0 ? mb : 8) * 1024 * 1024;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

std::shared_ptr<engine::Sprite> WholeSprite(std::shared_ptr<engine::Texture2D> texture) {
  // The size is read before the texture is moved away on the next line; a 200x100 picture gives
  // the rect 0, 0, 200, 100.
  const engine::Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  return engine::Sprite::Create(std::move(texture), rect, {0.5f, 0.5f});
}

// One download's body as the worker receives it; read on the main thread after completion.
struct Body {
  std::string bytes;
  std::size_t limit = 0;
  bool tooLarge = false;
};

}  // namespace

std::string LoadUrlImage::GetLocalPath(const std::string& url) {
  return PathHelper::GetCdnPath() + "URLImage/" + engine::Md5Hex(url) + ".png";
}

// The first matching prefix in table order wins and is replaced once: with p/ mapped to q/,
// p/x.png becomes q/x.png. An address without a match is fetched as it is.
std::string LoadUrlImage::FetchAddress(const std::string& url) {
  for (const auto& [prefix, replacement] : Config::Current().GetStringTable("ui.remote_image_redirect"))
    if (url.starts_with(prefix)) return replacement + url.substr(prefix.size());
  return url;
}

void LoadUrlImage::LoadSprite(const std::string& url, Callback callback, bool bSave2Local,
                              const std::string& defFileKey, SpriteCallback defCallback) {
  // A hit answers inside this call, before LoadSprite returns, and the placeholder is not loaded.
  if (auto it = _sprites.find(url); it != _sprites.end()) {
    engine::Log::Info(std::string(kTag) + "有缓存" + url);
    if (callback) callback(true, it->second, 0);
    return;
  }
  std::error_code ec;
  const std::string local = GetLocalPath(url);
  // Without bSave2Local an existing disk copy is not looked at. The error_code form makes a failed
  // check count as no file instead of throwing.
  if (bSave2Local && std::filesystem::exists(local, ec)) {
    CDNLoader::LoadImage(local, [&](std::shared_ptr<engine::Sprite> sprite) {
      if (sprite) {
        _sprites[url] = sprite;
        _textures[url] = sprite->texture();
      } else {
        StartDownLoadImage(url, callback, bSave2Local, defFileKey, defCallback);
      }
      if (callback) callback(sprite != nullptr, sprite, 0);
    });
    return;
  }
  StartDownLoadImage(url, std::move(callback), bSave2Local, defFileKey, std::move(defCallback));
}

void LoadUrlImage::StartDownLoadImage(const std::string& url, Callback callback, bool bSave2Local,
                                      const std::string& defFileKey, SpriteCallback defCallback) {
  // This comes before the check for a running download, so a request that joins one still gets its
  // own placeholder. A missing config map, entry or asset reference just means no placeholder.
  if (defCallback && !IsBlank(defFileKey)) {
    ResConfigMap* images = DataResource::FindConfigMap("ImageFileConfig");
    ResConfig* entry = images ? images->GetConfig(defFileKey) : nullptr;
    if (entry && entry->assetReference) AddressableLoader::LoadSprite(entry->assetReference->AssetGUID(), defCallback);
  }
  DownInfo info{bSave2Local, {}, std::move(callback)};
  if (auto it = _downloading.find(url); it != _downloading.end()) {
    engine::Log::Info(std::string(kTag) + "已经在下载了" + url);
    it->second.push_back(std::move(info));
    return;
  }
  engine::Log::Info(std::string(kTag) + "下载" + url);
  _downloading[url].push_back(std::move(info));
  DownloadImage(url);
}

void LoadUrlImage::DownloadImage(const std::string& url) {
  engine::web::HttpRequest request;
  request.url = FetchAddress(url);
  auto body = std::make_shared<Body>();
  body->limit = MaxBytes();
  auto sink = [body](std::string_view chunk) {
    // Checked before appending, so the buffer never exceeds the limit; a body of exactly the limit
    // passes.
    if (body->bytes.size() + chunk.size() > body->limit) {
      body->tooLarge = true;
      return false;
    }
    body->bytes.append(chunk);
    return true;
  };
  engine::web::HttpClient::Shared().Send(
      std::move(request),
      [url, body](engine::web::HttpResponse& response) {
        // Tested ahead of the response so that an oversized body is reported with the limit and
        // not as a transport error.
        if (body->tooLarge) {
          Finish(url, nullptr, {}, "body above the limit of " + std::to_string(body->limit) + " bytes",
                 response.status);
          return;
        }
        if (!response.succeeded()) {
          const std::string error =
              response.completed ? "HTTP/1.1 " + std::to_string(response.status) : response.error;
          Finish(url, nullptr, {}, error, response.status);
          return;
        }
        const long status = response.status;
        engine::Jobs::Run([url, body, status] {
          std::string reason;
          auto texture = DecodeRemoteImage(body->bytes, body->limit, &reason);
          engine::MainThreadQueue::Post([url, body, texture, reason, status] {
            // A body that arrived but did not decode passes its HTTP status, so a callback can see
            // ok false with code 200; success gives 0.
            Finish(url, texture, body->bytes, reason, texture ? 0 : status);
          });
        });
      },
      sink);
}

void LoadUrlImage::Finish(const std::string& url, std::shared_ptr<engine::Texture2D> texture,
                          const std::string& bytes, const std::string& error, std::int64_t code) {
  std::vector<DownInfo> waiting;
  // The list is taken out first because a callback may request the same address again: after a
  // success it hits the cache, after a failure it starts a new download instead of joining a
  // finished one.
  if (auto it = _downloading.find(url); it != _downloading.end()) {
    waiting = std::move(it->second);
    _downloading.erase(it);
  }
  std::shared_ptr<engine::Sprite> sprite;
  if (texture) {
    texture->SetName(url);
    sprite = WholeSprite(texture);
    _textures[url] = texture;
    _sprites[url] = sprite;
  } else {
    engine::Log::Error(std::string(kTag) + "DownloadImage error " + error);
  }
  bool save = false;
  for (auto& info : waiting) {
    // Counted before the callback check, so one request that wants a disk copy is enough, even
    // without a callback.
    save = save || info.bSave2Local;
    if (!info.cb) continue;
    try {
      info.cb(texture != nullptr, sprite, code);
    } catch (const std::exception& e) {
      engine::Log::Error(std::string(kTag) + "callback of " + url + " failed: " + e.what());
    } catch (...) {
      engine::Log::Error(std::string(kTag) + "callback of " + url + " failed");
    }
  }
  if (texture && save) Save2LocalPath(url, *texture, bytes);
}

void LoadUrlImage::Save2LocalPath(const std::string& url, const engine::Texture2D& texture,
                                  const std::string& bytes) {
  const std::string png = CDNLoader::LooksLikePng(bytes) ? bytes : texture.EncodeToPNG();
  CDNWriter::WriteFileBytesAsync(GetLocalPath(url), &png);
}

void LoadUrlImage::OnDestroy() {
  if (slot_.Get() && slot_.Get() != this) return;  // a duplicate leaves the caches alone
  engine::Log::Info(std::string(kTag) + "OnDestroy() ");
  // The waiting lists stay, so downloads still running can answer their callbacks.
  _textures.clear();
  _sprites.clear();
}

void LoadUrlImage::ResetForTests() {
  _textures.clear();
  _sprites.clear();
  _downloading.clear();
}

void RegisterUrlImageComponents() { engine::ComponentRegistry::Instance().Add<LoadUrlImage>("LoadUrlImage"); }

}  // namespace vorlan
