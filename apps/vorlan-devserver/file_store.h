#pragma once
// The test file store of the development server: files kept in memory by path.
//
// Routes:
//   PUT /filestore/<path>   stores the body (201), replacing a file of that path
//   GET /filestore/<path>   the stored bytes (200, application/octet-stream) or 404
// A path with an empty, "." or ".." segment (after decoding; "\" counts as a separator too)
// is refused with 400. A file above maxFileBytes, or one that would take the store above
// maxTotalBytes, is refused with 413.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace vorlan::devserver {

class FileStore {
 public:
  FileStore(std::size_t maxFileBytes, std::size_t maxTotalBytes)
      : maxFileBytes_(maxFileBytes), maxTotalBytes_(maxTotalBytes) {}
  // True when the path is a plain relative path the store keeps files under.
  static bool IsPlainPath(const std::string& path);
  enum class PutResult { Stored, Refused, TooLarge };
  PutResult Put(const std::string& path, std::string bytes);
  std::optional<std::string> Get(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::size_t totalBytes_ = 0;
  std::size_t maxFileBytes_;
  std::size_t maxTotalBytes_;
};

void MountFileStore(httplib::Server& server, std::shared_ptr<FileStore> store);

}  // namespace vorlan::devserver
