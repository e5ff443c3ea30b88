#pragma once
// The remote Lua code tool of test builds: moves a Lua source tree between a developer's
// machine, the test file store (lua.remote_code.store_url) and a device.
//
// UploadLuaFile packs the tree (lua.remote_code.source_dir below the data folder) into
// "Lua.zip", uploads it and then its SHA-256 digest as "Lua.zip.sha256" (hexadecimal) to
// store_url + "/Vorlan/Codes/" + folder. DownloadLuaCode fetches both from a folder of the
// store, writes the archive into the writable data directory, checks the digest (missing or
// different: the archive is deleted and nothing is unpacked) and unpacks it into "Lua" there
// (ZipHelper::UnZip). Only in test builds, only below store_url, one download at a time; every
// step is reported through NoticeUI. Main thread only.
#include <functional>
#include <string>

#include "engine/core/scene_object.h"

class LuaRemoteHelper : public engine::Behaviour {
 public:
  static constexpr const char* LUA_ZIP_NAME = "Lua.zip";
  static constexpr const char* kDigestSuffix = ".sha256";
  using Callback = std::function<void(bool ok, const std::string& error)>;

  std::string_view TypeName() const override { return "LuaRemoteHelper"; }

  // Created on first access on a scene object "LuaRemoteHelper", kept across scene loads.
  static LuaRemoteHelper* Instance();
  // The test file store's base URL (lua.remote_code.store_url, without a trailing "/").
  static std::string cdnUrl();

  // Fetches remoteDir + "/Lua.zip" (and its digest), checks and unpacks it. Refused with a notice
  // outside test builds, for a folder not below the store, or while a download runs.
  void DownloadLuaCode(const std::string& remoteDir);
  bool downloading() const { return downloading_; }

  // Packs and uploads the source tree to the store folder m_sDir (a relative path without ".."
  // segments); callback(true, "") or callback(false, error).
  static void UploadLuaFile(Callback callback, const std::string& m_sDir);
  // HTTP PUT of the bytes; callback(true, "") on a 2xx answer, else callback(false, error).
  static void UploadFile(const std::string& url, std::string bodyData, Callback callback);
  // Logs msg and hands it to the Lua test window (TestLuaRemoteWindow.SetInputText).
  static void NoticeUI(const std::string& msg);

  // The SHA-256 of the bytes as 64 lowercase hexadecimal characters.
  static std::string Sha256Hex(std::string_view bytes);

 protected:
  void OnDestroy() override;

 private:
  void OnArchive(bool ok, std::string bytes, std::string url);
  void OnDigest(std::string digestText);
  void Finish(const std::string& notice);
  bool downloading_ = false;
  std::string digestUrl_;
};

namespace vorlan {
// True when url lies below the store's base URL: the same scheme, host and port and a path
// that continues it with "/" and holds no "." or ".." segment (also percent-encoded), no "\\".
bool IsBelowStore(const std::string& url, const std::string& storeUrl);
}
