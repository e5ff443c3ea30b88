/*
 * Keeps uploaded files in a map in memory and serves them back over HTTP. Both routes share one
 * store through a shared_ptr held by the handlers, and a mutex guards the map and its byte total
 * because requests run on several threads. Put and Get each check the path first, so no refused
 * path becomes a key.
 */
#include "apps/vorlan-devserver/file_store.h"

#include <httplib.h>

#include <string_view>

namespace vorlan::devserver {

bool FileStore::IsPlainPath(const std::string& path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  // The loop goes one step past the end so that the last segment is checked too: "a/b" tests "a",
  // then "b", while "a/" and "/a" fail on an empty segment.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') {
      if (path[i] == '\0') return false;
      continue;
    }
    const std::string_view segment = std::string_view(path).substr(start, i - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = i + 1;
  }
  return true;
}

FileStore::PutResult FileStore::Put(const std::string& path, std::string bytes) {
  if (!IsPlainPath(path)) return PutResult::Refused;
  if (bytes.size() > maxFileBytes_) return PutResult::TooLarge;
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  const std::size_t replaced = it == files_.end() ? 0 : it->second.size();
  // A replaced file gives its bytes back first: with 100 stored, swapping a 30-byte file for 50
  // bytes makes 120. The subtraction cannot wrap, since the total includes the old file.
  if (totalBytes_ - replaced + bytes.size() > maxTotalBytes_) return PutResult::TooLarge;
  totalBytes_ = totalBytes_ - replaced + bytes.size();
  files_[path] = std::move(bytes);
  return PutResult::Stored;
}

std::optional<std::string> FileStore::Get(const std::string& path) const {
  if (!IsPlainPath(path)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  // Returns a copy made under the lock, so a later Put cannot change it.
  return it->second;
}

void MountFileStore(httplib::Server& server, std::shared_ptr<FileStore> store) {
  // httplib hands the decoded path to the pattern, so "%2e%2e" arrives as "..".
  server.Put(R"(/filestore/(.*))", [store](const httplib::Request& req, httplib::Response& res) {
    switch (store->Put(req.matches[1], req.body)) {
      case FileStore::PutResult::Stored: res.status = 201; break;
      case FileStore::PutResult::Refused: res.status = 400; res.set_content("path refused\n", "text/plain"); break;
      case FileStore::PutResult::TooLarge: res.status = 413; res.set_content("too large\n", "text/plain"); break;
    }
  });
  server.Get(R"(/filestore/(.*))", [store](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.matches[1];
    // Get gives nullopt for refused and for absent paths alike; testing here keeps 400 apart from
    // 404.
    if (!FileStore::IsPlainPath(path)) {
      res.status = 400;
      res.set_content("path refused\n", "text/plain");
      return;
    }
    if (auto bytes = store->Get(path)) {
      res.set_content(std::move(*bytes), "application/octet-stream");
    } else {
      res.status = 404;
    }
  });
}

}  // namespace vorlan::devserver
