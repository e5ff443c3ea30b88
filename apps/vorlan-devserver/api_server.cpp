/*
 * Serves the signed update check and the JSON upload route of a development server, together with
 * the control routes that steer them. A pre-routing hook puts Content-Encoding aside; the update
 * check then lets a pending fault answer first, verifies the signature over the bytes as received,
 * and only after that decodes and logs the body. The handlers share one ApiState, whose mutex
 * guards the faults, the answer override and both logs, while its settings are fixed at
 * construction and read without the lock. Its locking methods must not call one another, since
 * std::mutex is not recursive.
 */
#include "apps/vorlan-devserver/api_server.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "apps/vorlan-devserver/udp_endpoint.h"
#include "host/common/config.h"

namespace vorlan::devserver {

namespace {

using Bytes32 = std::vector<unsigned char>;

// Writes two lowercase digits per byte, high half first, so 0x3f becomes "3f". VerifyRequest
// compares this text character by character, which makes the lowercase alphabet part of the
// signature format.
std::string ToHex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(digits[data[i] >> 4]);
    hex.push_back(digits[data[i] & 15]);
  }
  return hex;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  return ToHex(digest, size);
}

// The result is raw bytes, not hex, because VerifyRequest feeds it back in as the key of the next
// step. The buffer starts at the largest digest size and is cut to the length HMAC reports, 32
// bytes for SHA-256; without the cut the padding would become part of the next key.
Bytes32 Hmac(const Bytes32& key, std::string_view data) {
  Bytes32 out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out.data(), &size);
  out.resize(size);
  return out;
}

// Empty parts are kept: "a;;b" gives three parts, and an empty text gives one empty part.
// VerifyRequest relies on this when it counts fields.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Returns the first match, or null when there is none. The pointer aims into the given vector, so
// it holds only while that vector lives unchanged. The lengths are compared first because
// strncasecmp alone would accept a longer name that begins with the one sought.
const ReceivedHeader* FindHeader(const std::vector<ReceivedHeader>& headers, std::string_view name) {
  for (const ReceivedHeader& header : headers) {
    if (header.name.size() == name.size() && strncasecmp(header.name.data(), name.data(), name.size()) == 0) {
      return &header;
    }
  }
  return nullptr;
}

// "yyyyMMddTHHmmssZ" to seconds since 1970; nothing when malformed.
std::optional<std::int64_t> ParseSignedDate(const std::string& text) {
  // Length and letters are tested up front because sscanf accepts shorter numbers and its count of
  // 6 says nothing about the text after the last number.
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6) {
    return std::nullopt;
  }
  // tm counts years from 1900 and months from 0, so a date in March 2024 becomes year 124 and
  // month 2. timegm reads the fields as UTC; mktime would shift the result by the machine's time
  // zone.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm));
}

// Gives the text with quotes and escapes, ready to be joined into JSON built by hand. The length
// is passed along because a string_view need not end in a zero byte; a zero byte inside is written
// as an escape, so GetString does not stop early.
std::string JsonString(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return buffer.GetString();
}

// Wall-clock time, so that it can be compared with the result of ParseSignedDate, which counts
// from the same epoch.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The HTTP server undoes gzip and deflate bodies before any handler sees them, so a hook that
// runs before the body is read moves Content-Encoding of API requests aside under this name; the
// handlers verify the bytes as received and decode them themselves.
constexpr const char* kReceivedEncoding = "X-Devserver-Received-Content-Encoding";

// Decides which requests keep their body encoded. A route that calls DecodedBody must be covered
// here, otherwise no encoding has been set aside for it to find.
bool IsApiPath(const std::string& path) { return path == "/dotJSON" || path.starts_with("/api/"); }

// Returns Unhandled on both paths, so normal routing goes on once the headers are changed.
httplib::Server::HandlerResponse KeepBodyEncoded(const httplib::Request& req, httplib::Response&) {
  if (!IsApiPath(req.path)) return httplib::Server::HandlerResponse::Unhandled;
  // The request object is the server's own (not const); only its header list changes here.
  auto& headers = const_cast<httplib::Request&>(req).headers;
  // A header of this name sent by the client is dropped first, so what the handlers later read
  // under it comes only from Content-Encoding.
  headers.erase(kReceivedEncoding);
  std::vector<std::string> encodings;
  // The values are copied out before the erase, which would invalidate the iterators. Every line
  // is kept, so a repeated Content-Encoding still counts as repeated in VerifyRequest.
  for (auto [it, end] = headers.equal_range("Content-Encoding"); it != end; ++it) encodings.push_back(it->second);
  headers.erase("Content-Encoding");
  for (std::string& encoding : encodings) headers.emplace(kReceivedEncoding, std::move(encoding));
  return httplib::Server::HandlerResponse::Unhandled;
}

// Gives the header that was set aside its real name back, because a signature may list
// Content-Encoding among its signed headers and VerifyRequest looks it up by that name.
std::vector<ReceivedHeader> HeadersOf(const httplib::Request& req) {
  std::vector<ReceivedHeader> headers;
  for (const auto& [name, value] : req.headers) {
    headers.push_back({strcasecmp(name.c_str(), kReceivedEncoding) == 0 ? "Content-Encoding" : name, value});
  }
  return headers;
}

std::string ReceivedEncoding(const httplib::Request& req) { return req.get_header_value(kReceivedEncoding); }

// The body with its Content-Encoding undone; answers 415 and gives nothing when it cannot be.
std::optional<std::string> DecodedBody(const httplib::Request& req, httplib::Response& res) {
  std::optional<std::string> body = DecodeBody(ReceivedEncoding(req), req.body);
  if (!body) {
    res.status = 415;
    res.set_content("{\"error\":\"body does not decode\"}", "application/json");
  }
  return body;
}

// windowBits selects the wrapper zlib expects: 15 for zlib, 31 for gzip, -15 for raw deflate.
// Input that is cut short, corrupt or followed by extra bytes gives nothing rather than partial
// output.
std::optional<std::string> Inflate(std::string_view input, int windowBits, std::size_t maxBytes) {
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) return std::nullopt;
  std::string output;
  char chunk[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    output.append(chunk, sizeof chunk - stream.avail_out);
    // The limit is tested after each chunk, so a small body that expands hugely stops at most one
    // chunk past maxBytes. Z_BUF_ERROR with no input left means the stream broke off before its
    // end.
    if (output.size() > maxBytes || (status == Z_BUF_ERROR && stream.avail_in == 0)) break;
  }
  const bool complete = status == Z_STREAM_END && stream.avail_in == 0 && output.size() <= maxBytes;
  // Frees zlib's internal state on both outcomes, so it has to stand before the early return.
  inflateEnd(&stream);
  if (!complete) return std::nullopt;
  return output;
}

// True for the two-byte header of a zlib stream (RFC 1950) with the deflate method.
bool HasZlibHeader(std::string_view data) {
  if (data.size() < 2) return false;
  const auto first = static_cast<unsigned char>(data[0]);
  const auto second = static_cast<unsigned char>(data[1]);
  // For the common header bytes 0x78 0x9C the low half is 8, the high half is 7, and 0x789C is
  // 30876, which is 31 times 996, so the check passes.
  return (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

// Appends first, then drops from the front until both limits hold. bytes must stay the sum of
// sizeOf over the entries, so entryBytes has to equal sizeOf(entry). With a byte limit of 100 and
// entries of 60 and 30, adding one of 50 makes 140, so the 60 goes and 80 remain. An entry that is
// larger than maxBytes on its own empties the log, itself included.
template <typename T>
void KeepBounded(std::deque<T>& log, std::size_t& bytes, T entry, std::size_t entryBytes, std::size_t maxEntries,
                 std::size_t maxBytes, std::size_t (*sizeOf)(const T&)) {
  log.push_back(std::move(entry));
  bytes += entryBytes;
  while (!log.empty() && (log.size() > maxEntries || bytes > maxBytes)) {
    bytes -= sizeOf(log.front());
    log.pop_front();
  }
}

// stoi throws on text without a leading number and on a value too large for int; both give the
// fallback, just as a missing parameter does.
int IntParam(const httplib::Request& req, const char* name, int fallback) {
  if (!req.has_param(name)) return fallback;
  try {
    return std::stoi(req.get_param_value(name));
  } catch (const std::exception&) {
    return fallback;
  }
}

// Applies a pending fault; true when it answered the request.
bool AnswerFault(ApiState& state, const std::string& path, httplib::Response& res) {
  // TakeFault has released the state's lock by the time it returns, so the sleep below does not
  // block other requests that need the state.
  std::optional<ApiState::Fault> fault = state.TakeFault(path);
  if (!fault) return false;
  if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
  // Status 0 marks a fault that only delays: its use is already counted, and the caller goes on to
  // answer normally.
  if (fault->status == 0) return false;
  res.status = fault->status;
  if (!fault->header.empty()) res.set_header(fault->header, fault->value);
  res.set_content("{}", "application/json");
  return true;
}

// A request answered by a fault returns before verification and leaves no log entry; one that was
// only delayed goes through everything below.
void HandleCheckupdate(ApiState& state, const httplib::Request& req, httplib::Response& res) {
  if (AnswerFault(state, "/api/checkupdate", res)) return;
  const std::vector<ReceivedHeader> headers = HeadersOf(req);
  std::uint64_t userId = 0;
  if (const ReceivedHeader* user = FindHeader(headers, "Vorlan-User-Id")) {
    userId = std::strtoull(user->value.c_str(), nullptr, 10);
  }
  const std::int64_t now = NowSeconds();
  // Verification gets req.body still encoded, since the signature covers those bytes. The verdict
  // is acted on only after logging, so refused requests show up in the log too. A body that does
  // not decode is answered 415 before the log, whatever the verdict.
  const Verification check = VerifyRequest(req.method, req.target, headers, req.body, userId, now, state.settings());
  const std::optional<std::string> body = DecodedBody(req, res);
  if (!body) return;
  const ReceivedHeader* signature = FindHeader(headers, "Signature");
  state.LogCheckupdate({*body, std::string(VerdictName(check.verdict)), signature ? signature->value : ""});
  switch (check.verdict) {
    case Verdict::Accepted: {
      auto [rcode, folder] = state.Gray();
      res.status = 200;
      res.set_content("{\"rcode\":" + JsonString(rcode) + ",\"folder\":" + JsonString(folder) + "}",
                      "application/json");
      return;
    }
    // Reached only when the signature itself matched. server-time carries the same now that the
    // check used, so a client can work out its offset from it.
    case Verdict::ClockSkew:
      res.status = 400;
      res.set_header("server-time", std::to_string(now));
      res.set_content("{\"error\":\"clock skew\"}", "application/json");
      return;
    // Missing, malformed, repeated and wrong signatures share status 401 and differ only in the
    // error text.
    default:
      res.status = 401;
      res.set_content("{\"error\":" + JsonString(VerdictName(check.verdict)) + "}", "application/json");
      return;
  }
}

// The endpoint may be null: push and expect then answer 404, and the log reads as an empty array.
// Each lambda holds its own shared_ptr, so the endpoint lives at least as long as these routes.
void MountUdpControl(httplib::Server& server, std::shared_ptr<UdpEndpoint> udp) {
  server.Post("/_control/udp/push", [udp](const httplib::Request& req, httplib::Response& res) {
    if (!udp) {
      res.status = 404;
      return;
    }
    std::string to = req.has_param("to") ? req.get_param_value("to") : std::string();
    const bool sent = udp->Push(req.body, to);
    res.status = sent ? 200 : 409;
    res.set_content(sent ? "{\"pushed\":true}" : "{\"pushed\":false}", "application/json");
  });
  server.Post("/_control/udp/expect", [udp](const httplib::Request& req, httplib::Response& res) {
    if (!udp) {
      res.status = 404;
      return;
    }
    // Absent parameters mean user 0, length 0 and tag true; only the exact text "0" turns tag off.
    udp->Expect(std::strtoull(req.has_param("user_id") ? req.get_param_value("user_id").c_str() : "0", nullptr, 10),
                IntParam(req, "body_length", 0), req.has_param("tag") ? req.get_param_value("tag") != "0" : true);
    res.set_content("{}", "application/json");
  });
  server.Get("/_control/udp/log", [udp](const httplib::Request&, httplib::Response& res) {
    res.set_content(udp ? udp->LogJson() : "[]", "application/json");
  });
}

}  // namespace

ApiSettings ApiSettings::FromConfig(const vorlan::Config& config) {
  ApiSettings settings;
  settings.secret = config.GetString("net.signing_secret");
  settings.httpKeyLabel = config.GetString("net.http_key_label");
  settings.udpKeyLabel = config.GetString("net.udp_key_label");
  settings.maxClockSkewSeconds = config.GetInt("net.devserver.max_clock_skew_seconds", 300);
  settings.grayRcode = config.GetString("net.devserver.gray_rcode", "1");
  settings.grayFolder = config.GetString("net.devserver.gray_folder");
  // The limits are raised to at least 1 before the cast, because a negative value would turn into
  // a huge std::size_t and in effect lift the limit. The default 16 << 20 is 16777216 bytes.
  settings.requestLogMax = static_cast<std::size_t>(
      std::max<std::int64_t>(1, config.GetInt("net.devserver.request_log_max", 1000)));
  settings.requestLogMaxBytes = static_cast<std::size_t>(
      std::max<std::int64_t>(1, config.GetInt("net.devserver.request_log_max_bytes", 16 << 20)));
  return settings;
}

// These texts go out in the 401 answer and in the request log, so changing one changes what
// clients and tests see. The last return covers values outside the enum.
std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Accepted: return "accepted";
    case Verdict::Missing: return "missing signature";
    case Verdict::Malformed: return "malformed signature";
    case Verdict::RepeatedHeader: return "signed header repeated";
    case Verdict::WrongSignature: return "wrong signature";
    case Verdict::ClockSkew: return "clock skew";
  }
  return "unknown";
}

// Rebuilds the signed text from the request and compares its HMAC with the one sent. The Signature
// value has five or six parts split at ';': algorithm, date, comma-separated header names, a fixed
// marker, the hex MAC and an optional addition. The clock is judged last, so ClockSkew and
// Accepted both mean that the signature matched.
Verification VerifyRequest(std::string_view method, std::string_view target,
                           const std::vector<ReceivedHeader>& headers, std::string_view body, std::uint64_t userId,
                           std::int64_t now, const ApiSettings& settings) {
  Verification result;
  const ReceivedHeader* signature = FindHeader(headers, "Signature");
  if (signature == nullptr) return result;
  const std::vector<std::string> fields = Split(signature->value, ';');
  // Set ahead of the checks so that the early returns for bad fields or a bad date report
  // Malformed; the return above still carries the default, Missing.
  result.verdict = Verdict::Malformed;
  if ((fields.size() != 5 && fields.size() != 6) || fields[0] != "HMAC-SHA256" || fields[3] != "SIGNED-PAYLOAD") {
    return result;
  }
  const std::optional<std::int64_t> signedTime = ParseSignedDate(fields[1]);
  if (!signedTime) return result;
  result.signedTime = *signedTime;
  const std::string addition = fields.size() == 6 ? fields[5] : std::string();

  // Request target: path (trailing slashes dropped) and query.
  std::string_view path = target.substr(0, target.find('?'));
  // Must be worked out while path still has its trailing slashes, because its size gives the
  // position of the '?'. For "/api/checkupdate/?v=2" the query is "v=2", and the path is then cut
  // to "/api/checkupdate".
  std::string_view query = target.size() > path.size() ? target.substr(path.size() + 1) : std::string_view();
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);

  std::string lines;
  // Split would turn an empty list into one empty name and add a stray ":" line, so it is skipped
  // when no headers are signed.
  if (!fields[2].empty()) {
    for (const std::string& name : Split(fields[2], ',')) {
      const ReceivedHeader* header = FindHeader(headers, name);
      const auto linesOfName = std::count_if(headers.begin(), headers.end(), [&](const ReceivedHeader& h) {
        return strcasecmp(h.name.c_str(), name.c_str()) == 0;
      });
      // FindHeader would take only the first of several lines and leave the others out of the
      // signed text, so a repeat ends the check.
      if (linesOfName > 1) {
        result.verdict = Verdict::RepeatedHeader;
        return result;
      }
      // The name is written as spelled in the signature and in the signature's order, the value as
      // received. Each line brings its own line break, so the body hash can follow directly.
      lines += name + ":" + (header ? header->value : std::string()) + "\n";
    }
  }
  const std::string canonical = std::string(method) + "\n" + std::string(path) + "\n" + std::string(query) + "\n" +
                                lines + Sha256Hex(body);
  const std::string toSign = "HMAC-SHA256\n" + fields[1] + "\n" + fields[2] + "\nSIGNED-PAYLOAD\n" + addition + "\n" +
                             Sha256Hex(canonical);
  // Each HMAC becomes the key of the next, starting from the secret: user id, body length, then
  // label. The length is in decimal and counted before decoding, so a body received as 120 bytes
  // contributes "120". The order is part of the signature format; swapping two steps yields
  // another key and valid requests would be refused.
  Bytes32 key(settings.secret.begin(), settings.secret.end());
  key = Hmac(key, std::to_string(userId));
  key = Hmac(key, std::to_string(body.size()));
  key = Hmac(key, settings.httpKeyLabel);
  const Bytes32 mac = Hmac(key, toSign);
  const std::string expected = ToHex(mac.data(), mac.size());
  // The sizes must match first because CRYPTO_memcmp reads expected.size() bytes from both sides.
  // Its running time does not depend on where the texts differ, so it does not show how many
  // leading characters matched.
  if (expected.size() != fields[4].size() || CRYPTO_memcmp(expected.data(), fields[4].data(), expected.size()) != 0) {
    result.verdict = Verdict::WrongSignature;
    return result;
  }
  // Measures the distance in both directions, for dates ahead of the server and behind it. The
  // limit itself still passes: with 300, a skew of 300 is accepted and 301 is ClockSkew.
  const std::int64_t skew = *signedTime > now ? *signedTime - now : now - *signedTime;
  result.verdict = skew > settings.maxClockSkewSeconds ? Verdict::ClockSkew : Verdict::Accepted;
  return result;
}

std::optional<std::string> DecodeBody(std::string_view encoding, std::string_view body, std::size_t maxBytes) {
  if (encoding.empty() || strcasecmp(std::string(encoding).c_str(), "identity") == 0) return std::string(body);
  const std::string name(encoding);
  if (strcasecmp(name.c_str(), "gzip") == 0) return Inflate(body, 16 + MAX_WBITS, maxBytes);
  if (strcasecmp(name.c_str(), "deflate") == 0) {
    // "deflate" is used in practice for zlib-wrapped and for raw streams, so the first two bytes
    // decide; the negative value tells zlib to expect no wrapper.
    return Inflate(body, HasZlibHeader(body) ? MAX_WBITS : -MAX_WBITS, maxBytes);
  }
  return std::nullopt;
}

// The flag, not the texts, marks the override, so an empty rcode or folder can be set on purpose.
void ApiState::SetGray(std::string rcode, std::string folder) {
  std::lock_guard lock(mutex_);
  rcode_ = std::move(rcode);
  folder_ = std::move(folder);
  grayOverridden_ = true;
}

// Both values are copied under one lock, so an answer cannot mix the rcode of one SetGray call
// with the folder of another.
std::pair<std::string, std::string> ApiState::Gray() const {
  std::lock_guard lock(mutex_);
  if (grayOverridden_) return {rcode_, folder_};
  return {settings_.grayRcode, settings_.grayFolder};
}

// Replaces the whole fault of a path that already has one, remaining count included, so a path has
// at most one entry.
void ApiState::SetFault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  for (auto& [existing, value] : faults_) {
    if (existing == path) {
      value = std::move(fault);
      return;
    }
  }
  faults_.emplace_back(path, std::move(fault));
}

// A positive count goes down by one per request, 0 is spent, and a negative count never runs out.
// With a count of 2, two requests get the fault and the third gets nothing. A spent entry stays in
// the list with count 0 until SetFault replaces it or Reset clears it. The caller gets a copy,
// which stays valid after the lock is released.
std::optional<ApiState::Fault> ApiState::TakeFault(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto& [existing, fault] : faults_) {
    if (existing != path || fault.count == 0) continue;
    if (fault.count > 0) --fault.count;
    return fault;
  }
  return std::nullopt;
}

void ApiState::LogCheckupdate(CheckupdateRecord record) {
  std::lock_guard lock(mutex_);
  // Read before the move below, which leaves the body's size unspecified. Only the body counts
  // toward the byte limit, not the verdict or the signature.
  const std::size_t bytes = record.body.size();
  // The template argument is spelled out because a lambda is not converted to a function pointer
  // during template deduction.
  KeepBounded<CheckupdateRecord>(checkupdates_, checkupdateBytes_, std::move(record), bytes, settings_.requestLogMax,
                                 settings_.requestLogMaxBytes,
                                 [](const CheckupdateRecord& r) { return r.body.size(); });
}

// The upload handler passes the body already decoded, so the byte limit applies to its decoded
// size.
void ApiState::KeepUpload(std::string body) {
  std::lock_guard lock(mutex_);
  const std::size_t bytes = body.size();
  KeepBounded<std::string>(uploads_, uploadBytes_, std::move(body), bytes, settings_.requestLogMax,
                           settings_.requestLogMaxBytes, [](const std::string& b) { return b.size(); });
}

std::string ApiState::FaultsJson() const {
  std::lock_guard lock(mutex_);
  std::string json = "[";
  for (const auto& [path, fault] : faults_) {
    // A length above 1 means an entry already follows the opening bracket, so the comma goes
    // before each entry but the first.
    if (json.size() > 1) json += ',';
    json += "{\"path\":" + JsonString(path) + ",\"count\":" + std::to_string(fault.count) + "}";
  }
  return json + "]";
}

// The lock is held while the text is built, so the list shows one consistent state; requests that
// want to log wait meanwhile.
std::string ApiState::CheckupdateLogJson() const {
  std::lock_guard lock(mutex_);
  std::string json = "[";
  for (const CheckupdateRecord& record : checkupdates_) {
    if (json.size() > 1) json += ',';
    json += "{\"body\":" + JsonString(record.body) + ",\"verdict\":" + JsonString(record.verdict) +
            ",\"signature\":" + JsonString(record.signature) + "}";
  }
  return json + "]";
}

std::string ApiState::UploadsJson() const {
  std::lock_guard lock(mutex_);
  std::string json = "[";
  for (const std::string& body : uploads_) {
    if (json.size() > 1) json += ',';
    json += JsonString(body);
  }
  return json + "]";
}

// The byte counters have to go to zero along with their deques, or KeepBounded would drop new
// entries on account of bytes no longer held. Clearing the flag is enough to bring the configured
// answer back.
void ApiState::Reset() {
  std::lock_guard lock(mutex_);
  grayOverridden_ = false;
  faults_.clear();
  checkupdates_.clear();
  checkupdateBytes_ = 0;
  uploads_.clear();
  uploadBytes_ = 0;
}

void MountApi(httplib::Server& server, std::shared_ptr<ApiState> state, std::shared_ptr<UdpEndpoint> udp) {
  // The server holds a single pre-routing handler, so setting another one later would replace this
  // one and the bodies would reach the handlers already decoded.
  server.set_pre_routing_handler(&KeepBodyEncoded);
  server.Post(R"(/api/checkupdate/*)", [state](const httplib::Request& req, httplib::Response& res) {
    HandleCheckupdate(*state, req, res);
  });
  server.Post("/dotJSON", [state](const httplib::Request& req, httplib::Response& res) {
    if (AnswerFault(*state, "/dotJSON", res)) return;
    // When this gives nothing, DecodedBody has already written the 415 answer, so the handler just
    // returns.
    std::optional<std::string> body = DecodedBody(req, res);
    if (!body) return;
    state->KeepUpload(std::move(*body));
    res.set_content("{\"code\":0}", "application/json");
  });
  server.Post("/_control/api/gray", [state](const httplib::Request& req, httplib::Response& res) {
    state->SetGray(req.get_param_value("rcode"), req.get_param_value("folder"));
    res.set_content("{}", "application/json");
  });
  server.Post("/_control/api/fault", [state](const httplib::Request& req, httplib::Response& res) {
    ApiState::Fault fault;
    fault.status = IntParam(req, "status", 0);
    // Without a count the fault serves one request; a negative count keeps it until it is replaced
    // or reset.
    fault.count = IntParam(req, "count", 1);
    fault.header = req.get_param_value("header");
    fault.value = req.get_param_value("value");
    fault.delayMs = IntParam(req, "delay_ms", 0);
    // The path has to equal the text the handlers pass to AnswerFault, so it takes no trailing
    // slash; any other text is stored but never matched.
    const std::string path = req.has_param("path") ? req.get_param_value("path") : "/api/checkupdate";
    state->SetFault(path, std::move(fault));
    res.set_content("{}", "application/json");
  });
  server.Get("/_control/api/requests", [state](const httplib::Request&, httplib::Response& res) {
    res.set_content(state->CheckupdateLogJson(), "application/json");
  });
  server.Get("/_control/api/faults", [state](const httplib::Request&, httplib::Response& res) {
    res.set_content(state->FaultsJson(), "application/json");
  });
  server.Get("/_control/bi", [state](const httplib::Request&, httplib::Response& res) {
    res.set_content(state->UploadsJson(), "application/json");
  });
  server.Post("/_control/api/reset", [state, udp](const httplib::Request&, httplib::Response& res) {
    state->Reset();
    if (udp) udp->ResetLog();
    res.set_content("{}", "application/json");
  });
  // Comes last because it moves udp away, and the reset route above needs to copy it first.
  MountUdpControl(server, std::move(udp));
}

std::shared_ptr<UdpEndpoint> MountApiAndUdp(httplib::Server& server, const vorlan::Config& config, int udpPort,
                                            std::string* error) {
  ApiSettings settings = ApiSettings::FromConfig(config);
  // The settings are passed here before they are moved into ApiState; the other order would hand
  // the endpoint emptied strings.
  auto udp = std::make_shared<UdpEndpoint>(settings);
  // Starting comes before mounting, so a failure leaves the server without any of these routes.
  if (!udp->Start(udpPort, error)) return nullptr;
  MountApi(server, std::make_shared<ApiState>(std::move(settings)), udp);
  return udp;
}

}  // namespace vorlan::devserver
