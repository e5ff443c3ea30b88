/*
 * Holds both bodies of an HTTP request in memory and collects the response headers in two stages.
 * While a response arrives, header lines are only appended to one text buffer and body pieces to
 * RespBody; ApplyCapturedHeaders later feeds the lines to the base class, and CaptureHeader fills
 * the map. Map entries, header text and body arrays are kept for the next use up to fixed limits.
 */
#include "host/net/general_http_request.h"

#include <zlib.h>

#include "host/net/net_lib_manager_core.h"

namespace NetLib {

namespace {

// Larger body arrays are freed when the request finishes; smaller ones stay for reuse.
constexpr std::int32_t kKeptBodyBytes = 8192;
// Header entries kept for reuse; a response with more headers frees the rest.
constexpr std::size_t kSpareHeaders = 32;
// Room for header lines kept between uses.
constexpr std::size_t kKeptHeaderBytes = 8192;

// Deflate in one pass; windowBits -15 gives a raw stream, 31 a gzip stream.
std::optional<std::vector<std::uint8_t>> Deflate(std::span<const std::uint8_t> input, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  // deflateBound gives the worst-case size for the settings just made, which lets a single deflate
  // call with Z_FINISH complete the stream.
  std::vector<std::uint8_t> output(deflateBound(&stream, static_cast<uLong>(input.size())) + 32);
  // The cast is needed as zlib declares next_in without const by default; deflate only reads the
  // input.
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  const int status = deflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  deflateEnd(&stream);
  // Any other status means the stream is incomplete and its output unusable.
  if (status != Z_STREAM_END) return std::nullopt;
  output.resize(produced);
  return output;
}

}  // namespace

void GeneralHttpRequest::Init(std::uint64_t messageId, std::string_view url, std::string_view method,
                              std::uint32_t timeout_ms, std::uint32_t retry) {
  HttpRequest::Init(messageId, url, method, timeout_ms, 1.0f, retry);
  ClearResponseHeaders();
  headerLines_.clear();
}

void GeneralHttpRequest::CaptureHeaderLine(std::string_view line) {
  headerLines_.append(line);
  headerLines_.push_back('\n');
}

void GeneralHttpRequest::ApplyCapturedHeaders() {
  std::string_view lines = headerLines_;
  // Each line is passed without its line feed: "a: 1\nb: 2\n" gives two calls, and the loop ends
  // once no line feed is left.
  for (std::size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1)) {
    // The base version is named explicitly; a virtual call would come back to the override above
    // and append to the very buffer that lines points into.
    HttpRequest::CaptureHeaderLine(lines.substr(0, end));
  }
  headerLines_.clear();
}

void GeneralHttpRequest::ClearResponseHeaders() {
  while (!ResponseHeaders.empty()) {
    // extract unlinks the entry without freeing it. One that finds no room among the spares is
    // freed when node goes out of scope.
    HeaderNode node = ResponseHeaders.extract(ResponseHeaders.begin());
    if (spareHeaders_.size() < kSpareHeaders) spareHeaders_.push_back(std::move(node));
  }
}

void GeneralHttpRequest::CaptureHeader(const std::string& key, std::string_view value) {
  if (auto found = ResponseHeaders.find(key); found != ResponseHeaders.end()) {
    found->second.assign(value);  // last value wins
    return;
  }
  if (spareHeaders_.empty()) {
    ResponseHeaders.emplace(key, value);
    return;
  }
  HeaderNode node = std::move(spareHeaders_.back());
  spareHeaders_.pop_back();
  // A key can be changed only while its entry is outside the map. Assigning to the old strings
  // reuses their capacity.
  node.key().assign(key);
  node.mapped().assign(value);
  ResponseHeaders.insert(std::move(node));
}

bool GeneralHttpRequest::CompressBody(std::string_view method) {
  // An existing header means the body already has an encoding, and a second pass would no longer
  // match it.
  if (Headers.Contains("Content-Encoding") || ReqBody.Bytes == 0) return false;
  int windowBits = 0;
  if (HeaderNamesEqual(method, "deflate")) {
    windowBits = -15;
  } else if (HeaderNamesEqual(method, "gzip")) {
    windowBits = 15 + 16;
  } else {
    return false;
  }
  auto compressed = Deflate(ReqBody.Used(), windowBits);
  // Checked before the body is replaced, so a failure leaves the original in place, and the size
  // still fits the 32-bit byte count.
  if (!compressed || compressed->size() > static_cast<std::size_t>(BufferBlock::kMaxCapacity)) return false;
  ReqBody.SetData(std::move(*compressed));
  Headers.Set("Content-Encoding", std::string(method));
  return true;
}

// Hands over a raw pointer into ReqBody, so the body must not grow or be replaced while the upload
// uses it.
void GeneralHttpRequest::PrepareRequest() { SetUploadBody(ReqBody.Data.data(), ReqBody.Bytes); }

void GeneralHttpRequest::ResetRequest() {
  ClearResponseHeaders();
  headerLines_.clear();
  // Drops what an earlier attempt received but keeps the array, so a new response starts at offset
  // 0.
  RespBody.Bytes = 0;
}

void GeneralHttpRequest::FinishRequest() {
  ReqBody.Reset(kKeptBodyBytes);
  RespBody.Reset(kKeptBodyBytes);
  if (headerLines_.capacity() > kKeptHeaderBytes) std::string().swap(headerLines_);
}

void GeneralHttpRequest::DownloadBody(std::int32_t bytes) {
  if (bytes <= 0 || !RespBody.Hold(bytes)) return;
  // Reads behind the bytes already held: with 100 used and 50 arriving, the piece lands at offset
  // 100 and Commit makes it 150. Hold must come first because it may move the array.
  Reader.Read(RespBody.Data.data(), RespBody.Bytes, bytes);
  RespBody.Commit(bytes);
}

bool GeneralHttpRequest::Recycle() {
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  if (manager == nullptr) return false;
  manager->ReleaseGeneralHttpRequest(this);
  return true;
}

}  // namespace NetLib
