/*
 * Replaces files by writing a temporary sibling and renaming it over the target.
 * WriteFileBytesAsync does the whole sequence in a job and reports through the main thread queue.
 * Callers that produce the bytes themselves use GetTempFilePath, write and close that file, then
 * call ReplaceFile, which works on the calling thread. The index counter is the only state shared
 * between calls.
 */
#include "host/content/cdn_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"

namespace vorlan {

std::atomic<std::int32_t> CDNWriter::m_iFileIndex{0};

namespace fs = std::filesystem;

namespace {
constexpr const char* kTag = "[File][CDNWriter]";

// The directory part of a path as given ("" when there is none).
std::string DirectoryOf(const std::string& fullPath) {
  // "a/b/c.txt" gives "a/b" here and "c.txt" in FileNameOf. Both slash kinds count as separators,
  // and the last one wins.
  const auto slash = fullPath.find_last_of("/\\");
  if (slash == std::string::npos) return {};
  return fullPath.substr(0, slash);
}

std::string FileNameOf(const std::string& fullPath) {
  const auto slash = fullPath.find_last_of("/\\");
  return slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
}

// Writes, flushes and closes; false with the reason.
bool WriteAndFlush(const std::string& path, const std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::string("cannot create ") + path + ": " + std::strerror(errno);
    return false;
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so p and left advance by what was accepted. A call
    // interrupted by a signal is repeated with the same range.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("write failed: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the caller renames the file. Otherwise a crash could leave
  // the new name pointing at incomplete content.
  if (::fsync(fd) != 0) {
    error = std::string("flush failed: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // close can report a late write error, so its failure counts as a failed write and stops the
  // rename.
  if (::close(fd) != 0) {
    error = std::string("close failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Early refusals go through the queue too, so the caller gets the callback the same way as after a
// real write.
void Deliver(std::function<void(bool)> callback, bool success) {
  if (!callback) return;
  engine::MainThreadQueue::Post([callback = std::move(callback), success] { callback(success); });
}
}  // namespace

bool CDNWriter::CreateDirectoryIfNotExist(const std::string& fullPath, std::string* error) {
  if (fullPath.empty()) return true;
  const std::string directory = DirectoryOf(fullPath);
  if (directory.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(directory, ec)) return true;
  fs::create_directories(directory, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  return true;
}

void CDNWriter::WriteFileBytesAsync(const std::string& fullPath, const std::string* bytes,
                                    std::function<void(bool)> callback) {
  if (fullPath.empty() || !bytes) {
    engine::Log::Error(std::string(kTag) + "write file error: content or path is null");
    Deliver(std::move(callback), false);
    return;
  }
  const std::string directory = DirectoryOf(fullPath);
  if (directory.empty()) {
    engine::Log::Error(std::string(kTag) + "write file error: directory is null");
    Deliver(std::move(callback), false);
    return;
  }
  // The job may run after the caller has changed or freed its string, so the content is copied
  // before the job is queued.
  auto content = std::make_shared<std::string>(*bytes);
  // The lambda is mutable so that the callback can be moved on into the queue. In a const lambda
  // std::move would copy it.
  engine::Jobs::Run([fullPath, directory, content, callback = std::move(callback)]() mutable {
    std::string error;
    std::error_code ec;
    bool ok = true;
    fs::create_directories(directory, ec);
    if (ec) {
      error = ec.message();
      ok = false;
    }
    // The temporary sits in the target's own directory, because a rename cannot cross file
    // systems. "a/b.txt" is written as "a/temp_b.txt".
    const std::string tmp = directory + "/temp_" + FileNameOf(fullPath);
    if (ok) ok = WriteAndFlush(tmp, *content, error);
    if (ok) {
      // rename replaces the old file in one step, so a reader sees the old or the new file
      fs::rename(tmp, fullPath, ec);
      if (ec) {
        error = ec.message();
        ok = false;
      }
    }
    engine::MainThreadQueue::Post([fullPath, error, ok, callback = std::move(callback)] {
      if (!ok) engine::Log::Error(std::string(kTag) + "write file " + fullPath + " exception: " + error);
      if (callback) callback(ok);
    });
  });
}

std::string CDNWriter::GetTempFilePath(const std::string& fullPath) {
  const std::string directory = DirectoryOf(fullPath);
  if (directory.empty()) {
    engine::Log::Error(std::string(kTag) + "write file error: directory is null");
    return {};
  }
  std::string error;
  if (!CreateDirectoryIfNotExist(fullPath, &error)) {
    engine::Log::Error(std::string(kTag) + "write file " + fullPath + " exception: " + error);
    return {};
  }
  // The atomic increment gives each call its own number, even from several threads. With the
  // counter at 0, "a/b.txt" yields "a/temp_0_b.txt" and the next call uses 1.
  const std::int32_t index = m_iFileIndex.fetch_add(1);
  return directory + "/temp_" + std::to_string(index) + "_" + FileNameOf(fullPath);
}

void CDNWriter::ReplaceFile(const std::string& fullPath, const std::string& tmpFullPath,
                            const std::function<void(bool, const std::string&)>& callback) {
  std::error_code ec;
  // A failed rename leaves both files as they were. The callback runs before this method returns,
  // on the caller's thread.
  fs::rename(tmpFullPath, fullPath, ec);
  if (ec) {
    const std::string message = ec.message();
    engine::Log::Error(std::string(kTag) + "ReplaceFile file " + fullPath + " exception: " + message);
    if (callback) callback(false, message);
    return;
  }
  if (callback) callback(true, "");
}

}  // namespace vorlan
