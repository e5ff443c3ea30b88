#pragma once
// An HTTP GET that streams the response into a file and resumes it with byte ranges across the
// library's retries.
#include <array>
#include <cstdio>
#include <string>

#include "host/net/http_request.h"

namespace NetLib {

enum class RangeState : std::int32_t {
  Enable = 0,       // send a range from DownloadBytes
  Disable = 1,      // send no range
  Unavailable = 2,  // the server ignored the range
  Error = 3,        // the server refused the range
};

class FileDownloader : public HttpRequest {
 public:
  FileDownloader* Next = nullptr;
  std::string Path;
  std::int64_t DownloadBytes = 0;  // bytes written to the file so far
  RangeState State = RangeState::Enable;
  std::FILE* Stream = nullptr;
  std::array<std::uint8_t, 1024> Data{};

  ~FileDownloader() override;

  // Method "GET", ratio 1.0; deletes a file already at path.
  void Init(std::string_view path, std::uint64_t messageId, std::string_view url, std::uint32_t timeout_ms,
            std::uint32_t retry);
  // DownloadBytes = 0 and the file at Path is removed.
  void DeleteFile();
  void DisableRange() { State = RangeState::Disable; }

 protected:
  void PrepareRequest() override {}
  void BeginRequest() override;
  // A response cut before its end leaves no open file behind.
  void ResetRequest() override { CloseStream(); }
  void FinishRequest() override { CloseStream(); }
  void StartResponse() override;
  void CaptureHeader(const std::string&, std::string_view) override {}
  void DownloadBody(std::int32_t bytes) override;
  void FinishResponse() override;
  bool Recycle() override;
  void EndOfSend() override { CloseStream(); }

 private:
  void CloseStream();
};

}  // namespace NetLib
