/*
 * Writes a response body to a file and keeps count of the bytes written, so that a later attempt
 * can ask for the rest. The status decides how the file is opened, the body then goes through a
 * small fixed buffer, and the end of the response closes the file and settles whether ranges are
 * still used.
 */
#include "host/net/file_downloader.h"

#include <algorithm>
#include <filesystem>

#include "host/net/net_lib_manager_core.h"

namespace NetLib {

FileDownloader::~FileDownloader() { CloseStream(); }

void FileDownloader::Init(std::string_view path, std::uint64_t messageId, std::string_view url,
                          std::uint32_t timeout_ms, std::uint32_t retry) {
  HttpRequest::Init(messageId, url, "GET", timeout_ms, 1.0f, retry);
  Path = path;
  State = RangeState::Enable;
  // Path has to be set by now, as this removes the file it names.
  DeleteFile();
}

void FileDownloader::DeleteFile() {
  CloseStream();
  DownloadBytes = 0;
  // With an error code passed in, a failed removal does not throw.
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(Path), ignored);
}

void FileDownloader::CloseStream() {
  if (Stream != nullptr) {
    std::fclose(Stream);
    Stream = nullptr;
  }
}

void FileDownloader::BeginRequest() {
  // After 5000 written bytes the range starts at 5000.
  if (State == RangeState::Enable) SetRange(DownloadBytes, -1);
}

void FileDownloader::StartResponse() {
  CloseStream();
  switch (Status) {
    case 200:
      if (State == RangeState::Enable) State = RangeState::Unavailable;
      // A 200 carries the whole body from its first byte, so the partial file and its count must
      // go or the start would be stored twice.
      DeleteFile();
      Stream = std::fopen(Path.c_str(), "wb");
      break;
    case 206:
      // Append mode keeps the earlier part, which this body continues.
      Stream = std::fopen(Path.c_str(), "ab");
      break;
    case 416:
      State = RangeState::Error;
      break;
    default:
      break;
  }
}

void FileDownloader::DownloadBody(std::int32_t bytes) {
  while (bytes > 0) {
    const std::int32_t piece = std::min<std::int32_t>(bytes, static_cast<std::int32_t>(Data.size()));
    Reader.Read(Data.data(), 0, piece);
    bytes -= piece;
    // The piece has been read even without an open file, as with an error status, so Reader still
    // advances past it.
    if (Stream == nullptr) continue;
    const std::size_t written = std::fwrite(Data.data(), 1, static_cast<std::size_t>(piece), Stream);
    DownloadBytes += static_cast<std::int64_t>(written);
  }
}

void FileDownloader::FinishResponse() {
  CloseStream();
  // Both are passing states: the next attempt sends no range and a 200 then rebuilds the file.
  if (State == RangeState::Unavailable || State == RangeState::Error) State = RangeState::Disable;
}

bool FileDownloader::Recycle() {
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  if (manager == nullptr) return false;
  manager->ReleaseFileDownloader(this);
  return true;
}

}  // namespace NetLib
