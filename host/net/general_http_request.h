#pragma once
// An HTTP request whose request and response bodies live in memory.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/net/buffer_block.h"
#include "host/net/http_request.h"

namespace NetLib {

class GeneralHttpRequest : public HttpRequest {
 public:
  GeneralHttpRequest* Next = nullptr;
  BufferBlock ReqBody;
  std::unordered_map<std::string, std::string> ResponseHeaders;  // lower-case names, last value wins
  BufferBlock RespBody;

  // Base Init with connect ratio 1.0; response headers emptied.
  void Init(std::uint64_t messageId, std::string_view url, std::string_view method, std::uint32_t timeout_ms,
            std::uint32_t retry);

  const std::vector<std::uint8_t>& Body() const { return ReqBody.Data; }
  std::int32_t ContentLength() const { return ReqBody.Bytes; }

  void SetBody(std::vector<std::uint8_t> data, std::int32_t bytes) { ReqBody.SetData(std::move(data), bytes); }
  void SetBody(std::vector<std::uint8_t> data) { ReqBody.SetData(std::move(data)); }
  bool AppendBody(const std::uint8_t* data, std::int32_t bytes) { return ReqBody.AppendData(data, bytes); }
  bool AppendBody(std::span<const std::uint8_t> data) { return ReqBody.AppendData(data); }
  void SetRequestString(std::string_view text, TextEncoding encoding = TextEncoding::UTF8) {
    ReqBody.SetData(text, encoding);
  }
  std::string GetResponseString(TextEncoding encoding = TextEncoding::UTF8) const {
    return RespBody.GetString(encoding);
  }

  // Compresses the body with "deflate" (raw, no zlib wrapper) or "gzip" (method compared without
  // regard to case) and sets "Content-Encoding" to method as given. False, with body and headers
  // unchanged, when the header is already set, the body is empty, the method is unknown or
  // compression fails.
  bool CompressBody(std::string_view method);

 protected:
  void PrepareRequest() override;
  void BeginRequest() override {}
  void ResetRequest() override;
  void FinishRequest() override;
  void StartResponse() override {}
  void CaptureHeader(const std::string& key, std::string_view value) override;
  // Keeps the line; ResponseHeaders receives the lines when the send ends (EndOfSend), before the
  // owner's callback, on the main thread (or before a CheckResponse, which may read them).
  void CaptureHeaderLine(std::string_view line) override;
  void ApplyCapturedHeaders() override;
  void EndOfSend() override { ApplyCapturedHeaders(); }
  void DownloadBody(std::int32_t bytes) override;
  void FinishResponse() override {}
  bool Recycle() override;

 private:
  using HeaderNode = std::unordered_map<std::string, std::string>::node_type;
  // Empties ResponseHeaders into spareHeaders_: the next response's headers reuse the entries and the
  // capacity of their texts, so capturing allocates nothing in steady state, and the library's thread
  // (which captures) and the main thread (which empties) never free each other's memory.
  void ClearResponseHeaders();
  std::vector<HeaderNode> spareHeaders_;
  // The header lines of the current response, each ended by a line feed. The library's thread only
  // appends to this one buffer: parsing them and filling the map there cost it several cache misses
  // per header on memory the main thread touches.
  std::string headerLines_;
};

}  // namespace NetLib
