/*
 * Moves a packed Lua tree from the store to the device and back, as chains of HTTP callbacks. A
 * download runs DownloadLuaCode, OnArchive, OnDigest in that order; each stage starts the next
 * from its completion callback, and each way out after the start goes through Finish, which clears
 * downloading_. The archive passes between the stages as a file on disk, the digest address
 * through digestUrl_. An upload is static and keeps its state in lambda captures: pack, send the
 * archive, send the digest, delete the local archive.
 */
#include "host/diagnostics/lua_remote_helper.h"

#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/web/http_client.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/diagnostics/zip_helper.h"
#include "host/lua/lua_manager.h"

namespace fs = std::filesystem;

namespace vorlan {

bool IsBelowStore(const std::string& url, const std::string& storeUrl) {
  if (storeUrl.empty() || !(storeUrl.starts_with("http://") || storeUrl.starts_with("https://"))) return false;
  if (url.size() <= storeUrl.size() + 1 || !url.starts_with(storeUrl) || url[storeUrl.size()] != '/') return false;
  const std::string_view rest = std::string_view(url).substr(storeUrl.size() + 1);
  // Any '%' is refused outright instead of being decoded, so an encoded dot or slash cannot get
  // past the segment test below. Bytes under 0x21 cover the space and control characters; the
  // unsigned cast keeps UTF-8 bytes from counting as negative.
  for (char c : rest)
    if (c == '\\' || c == '%' || c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x21) return false;
  std::size_t start = 0;
  // Runs one step past the end so that the last segment is tested too: for "a/.." the segment "a"
  // closes at i = 1 and ".." at i = 4, which is rest.size().
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '/') continue;
    const std::string_view segment = rest.substr(start, i - start);
    if (segment == "." || segment == "..") return false;
    start = i + 1;
  }
  return true;
}

}  // namespace vorlan

namespace {

engine::Ref<LuaRemoteHelper>& Slot() {
  static engine::Ref<LuaRemoteHelper> slot;
  return slot;
}

// A store folder named by a script: letters, digits, "-", "_", "." and "/" separators, relative,
// without "." or ".." segments.
bool IsPlainFolder(const std::string& dir) {
  if (dir.empty() || dir.front() == '/') return false;
  for (char c : dir)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != '/') return false;
  return vorlan::IsBelowStore("http://x/" + dir, "http://x");
}

std::string StripTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Meant for responses that did not succeed: a transfer that broke off gives its own error text, or
// "cancelled" when it has none, and a finished one gives its status, such as "HTTP 404".
std::string ErrorOf(const engine::web::HttpResponse& r) {
  if (!r.completed) return r.error.empty() ? std::string("cancelled") : r.error;
  return "HTTP " + std::to_string(r.status);
}

// GET with the body bounded: a body above maxBytes aborts the transfer.
void Fetch(const std::string& url, std::int64_t maxBytes, std::function<void(bool, std::string, std::string)> done) {
  // Shared by both lambdas: the chunk handler fills it and the completion handler takes it over.
  auto body = std::make_shared<std::string>();
  engine::web::HttpRequest request;
  request.url = url;
  engine::web::HttpClient::Shared().Send(
      std::move(request),
      [body, maxBytes, done = std::move(done)](engine::web::HttpResponse& response) {
        if (response.succeeded()) {
          // The size test comes second because an aborted transfer also counts as not succeeded;
          // the oversized body left in the buffer is what tells the two failures apart.
          done(true, std::move(*body), {});
        } else if (static_cast<std::int64_t>(body->size()) > maxBytes) {
          done(false, {}, "body larger than " + std::to_string(maxBytes) + " bytes");
        } else {
          done(false, {}, ErrorOf(response));
        }
      },
      [body, maxBytes](std::string_view chunk) {
        // Appends before comparing, so a body of exactly maxBytes passes and the first byte above
        // it returns false, which stops the transfer.
        body->append(chunk);
        return static_cast<std::int64_t>(body->size()) <= maxBytes;
      });
}

fs::path ArchivePath() { return engine::Paths::PersistentDataPath() / LuaRemoteHelper::LUA_ZIP_NAME; }
// The stem of "Lua.zip" is "Lua", the same folder UnZip derives from the archive path when it is
// given no target. The two must agree, or DownloadLuaCode would clear a different tree from the
// one that gets unpacked.
fs::path TreePath() { return engine::Paths::PersistentDataPath() / fs::path(LuaRemoteHelper::LUA_ZIP_NAME).stem(); }

}  // namespace

LuaRemoteHelper* LuaRemoteHelper::Instance() {
  if (LuaRemoteHelper* helper = Slot().Get()) return helper;
  engine::SceneObject* object = engine::SceneObject::Create("LuaRemoteHelper");
  engine::SceneObject::DontDestroyOnLoad(object);
  // The slot is filled only after the component exists; later calls return it until OnDestroy
  // empties the slot, after which the next call builds a new object.
  auto* helper = object->AddComponent<LuaRemoteHelper>();
  Slot() = helper;
  return helper;
}

std::string LuaRemoteHelper::cdnUrl() {
  return StripTrailingSlash(vorlan::Config::Current().GetString("lua.remote_code.store_url"));
}

std::string LuaRemoteHelper::Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // SHA-256 yields 32 bytes, written as two digits each, high half first: 0xAF becomes "af".
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

void LuaRemoteHelper::NoticeUI(const std::string& msg) {
  engine::Log::Info("[LuaRemoteHelper] " + msg);
  // Without a Lua manager the message goes to the log alone.
  if (vorlan::LuaManager* lua = vorlan::LuaManager::Instance())
    lua->HostCallLuaMethodWith("TestLuaRemoteWindow", "SetInputText", msg);
}

void LuaRemoteHelper::OnDestroy() {
  // The comparison keeps a second component of this type from clearing the slot of the registered
  // one.
  if (Slot().Get() == this) Slot() = nullptr;
}

void LuaRemoteHelper::DownloadLuaCode(const std::string& remoteDir) {
  if (!ProjectConfig::IS_TEST_MODE()) {
    engine::Log::Error("[LuaRemoteHelper] remote Lua code is offered in test builds only");
    return;
  }
  const std::string dir = StripTrailingSlash(remoteDir);
  // An unset store address makes IsBelowStore return false, so each download is then refused.
  if (!vorlan::IsBelowStore(dir, cdnUrl())) {
    NoticeUI("下载被拒绝: " + remoteDir + " 不在测试文件库 " + cdnUrl() + " 下");
    return;
  }
  if (downloading_) {
    NoticeUI("正在下载Lua.zip代码，请稍候");
    return;
  }
  std::error_code ec;
  // The old tree and archive go before the transfer starts, so a failed download leaves no earlier
  // tree behind. Errors of the removal are ignored, as there may be nothing to remove.
  fs::remove_all(TreePath(), ec);
  fs::remove(ArchivePath(), ec);
  downloading_ = true;
  NoticeUI("正在下载Lua.zip代码，请勿关闭游戏");
  const std::string url = dir + "/" + LUA_ZIP_NAME;
  // Kept in a member because the digest is requested only later, from OnArchive.
  digestUrl_ = url + kDigestSuffix;
  // The response may arrive after the component is gone; the callback then finds a null reference
  // and does nothing.
  engine::Ref<LuaRemoteHelper> self(this);
  Fetch(url, vorlan::ZipLimits::FromConfig().maxArchiveBytes, [self, url](bool ok, std::string bytes, std::string error) {
    if (LuaRemoteHelper* helper = self.Get()) helper->OnArchive(ok, ok ? std::move(bytes) : std::move(error), url);
  });
}

void LuaRemoteHelper::OnArchive(bool ok, std::string bytesOrError, std::string url) {
  if (!ok) {
    Finish("下载遇到错误, url:" + url + "  error:" + bytesOrError);
    return;
  }
  std::string error;
  // Stored before it is verified: OnDigest reads the file back, so the hash covers what was really
  // written to disk.
  if (!engine::WriteFileAtomic(ArchivePath(), bytesOrError, &error)) {
    Finish("写入Lua.zip失败: " + error);
    return;
  }
  NoticeUI("下载Lua.zip完成,正在解压，请勿关闭游戏");
  engine::Ref<LuaRemoteHelper> self(this);
  // A digest file as UploadLuaFile writes it has 65 bytes, 64 digits and a newline, well inside
  // this bound.
  Fetch(digestUrl_, 1024, [self](bool fetched, std::string body, std::string fetchError) {
    LuaRemoteHelper* helper = self.Get();
    if (!helper) return;
    if (!fetched) {
      std::error_code ec;
      fs::remove(ArchivePath(), ec);
      helper->Finish("Lua.zip校验失败, 摘要文件: " + fetchError);
      return;
    }
    helper->OnDigest(std::move(body));
  });
}

void LuaRemoteHelper::OnDigest(std::string digestText) {
  // The first word of the file, as sha256sum writes it ("<hex>  Lua.zip").
  const auto end = digestText.find_first_of(" \t\r\n");
  // Without white space in the text, end is npos and the whole text is taken. A text that starts
  // with white space gives an empty word, which the length test rejects.
  std::string expected = digestText.substr(0, end);
  // Sha256Hex writes lowercase, so a digest in capitals has to be folded before the comparison.
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string error;
  const auto bytes = engine::ReadFile(ArchivePath(), &error);
  std::error_code ec;
  // The null test must stay first, since the last condition dereferences bytes.
  if (!bytes || expected.size() != 64 || Sha256Hex(*bytes) != expected) {
    fs::remove(ArchivePath(), ec);
    Finish("Lua.zip校验失败: 摘要不符");
    return;
  }
  std::string unzipError;
  if (!ZipHelper::UnZip(ArchivePath().string(), "", vorlan::ZipLimits::FromConfig(), &unzipError)) {
    fs::remove(ArchivePath(), ec);
    Finish("ZipHelper UnZip exception " + unzipError);
    return;
  }
  Finish("解压代码成功，点击启用远端代码，重启生效");
  if (vorlan::LuaManager* lua = vorlan::LuaManager::Instance())
    lua->HostCallLuaMethodWith("TestLuaRemoteWindow", "OnDownloadSuccessful");
}

// The flag is cleared before the notice goes out. A path that ended a download without coming here
// would make DownloadLuaCode refuse all later ones.
void LuaRemoteHelper::Finish(const std::string& notice) {
  downloading_ = false;
  NoticeUI(notice);
}

void LuaRemoteHelper::UploadFile(const std::string& url, std::string bodyData, Callback callback) {
  // Covers building and sending the request. If either throws, the callback runs before UploadFile
  // returns; otherwise it runs with the response.
  try {
    engine::web::HttpRequest request;
    request.url = url;
    request.method = "PUT";
    request.body = std::move(bodyData);
    request.SetHeader("Content-Type", "application/octet-stream");
    engine::web::HttpClient::Shared().Send(std::move(request), [callback](engine::web::HttpResponse& response) {
      if (!callback) return;
      if (response.succeeded()) {
        callback(true, "");
      } else {
        callback(false, ErrorOf(response));
      }
    });
  } catch (const std::exception& e) {
    if (callback) callback(false, e.what());
  }
}

void LuaRemoteHelper::UploadLuaFile(Callback callback, const std::string& m_sDir) {
  // Reports a failure twice, first to the caller, then to the window. Copied into the upload
  // callbacks below, so it must not refer to locals of this function.
  auto fail = [callback](const std::string& error) {
    if (callback) callback(false, error);
    NoticeUI("上传失败，error:" + error);
  };
  if (!ProjectConfig::IS_TEST_MODE()) {
    engine::Log::Error("[LuaRemoteHelper] remote Lua code is offered in test builds only");
    if (callback) callback(false, "test builds only");
    return;
  }
  const std::string store = cdnUrl();
  if (!IsPlainFolder(m_sDir) || store.empty()) {
    fail("folder refused: " + m_sDir);
    return;
  }
  const fs::path source =
      engine::Paths::DataPath() / vorlan::Config::Current().GetString("lua.remote_code.source_dir", "Scripts/LuaRaw");
  // Placed beside the source folder, not in it: "Scripts/LuaRaw" gives "Scripts/Lua.zip".
  const fs::path archive = source.parent_path() / LUA_ZIP_NAME;
  if (!ZipHelper::CreateZip(source.string(), archive.string(), ".lua")) {
    fail("cannot pack " + source.string());
    return;
  }
  NoticeUI("创建 Lua.zip 成功");
  std::string error;
  auto bytes = engine::ReadFile(archive, &error);
  // The same setting bounds the download, so an archive too large to be fetched back under it is
  // not sent.
  if (!bytes || static_cast<std::int64_t>(bytes->size()) > vorlan::ZipLimits::FromConfig().maxArchiveBytes) {
    fail(bytes ? "archive too large" : error);
    return;
  }
  const std::string url = store + "/Vorlan/Codes/" + m_sDir + "/" + LUA_ZIP_NAME;
  // Must be computed before the next statement moves the bytes away.
  std::string digest = Sha256Hex(*bytes) + "\n";
  UploadFile(url, std::move(*bytes), [=](bool ok, const std::string& uploadError) {
    if (!ok) {
      fail(uploadError);
      return;
    }
    // The digest follows only once the archive is stored. In between, a new archive lies beside an
    // old digest or none, and a download in that moment fails its check instead of unpacking.
    UploadFile(url + kDigestSuffix, digest, [=](bool digestOk, const std::string& digestError) {
      if (!digestOk) {
        fail(digestError);
        return;
      }
      std::error_code ec;
      fs::remove(archive, ec);
      if (callback) callback(true, "");
      NoticeUI("上传Lua.zip成功");
    });
  });
}
