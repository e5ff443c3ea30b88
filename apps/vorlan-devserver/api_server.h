#pragma once
// The API part of the development server: "/api/checkupdate" behind signature verification,
// "/dotJSON" keeping BI uploads for tests, and control routes for tests.
//
// Signatures are verified by this file's own code from the raw request (method, request
// target, the headers named in the signature, the body bytes), never by the host's signing
// code, so a test of the pair catches a fault on either side. The user id that keys the chain
// is taken from the request header "Vorlan-User-Id" (0 when absent). The signature covers the
// body bytes as received: a Content-Encoding of "gzip" or "deflate" (raw, or with the zlib
// wrapper) is undone only after verification (other encodings are answered 415). A signed header
// sent more than once is refused; one that is absent reads as empty (the HTTP parser drops lines
// whose value is empty).
//
// The logs kept for the control routes hold the latest net.devserver.request_log_max entries
// (and at most request_log_max_bytes of bodies); older ones are dropped.
//
// Routes:
//   POST /api/checkupdate   401 for a missing or wrong signature; 400 with "server-time" when
//                           the signed date is off by more than the allowed skew; else 200
//                           {"rcode":"R","folder":"F"}
//   POST /dotJSON           keeps the body; 200 {"code":0}
// Control routes (tests):
//   POST /_control/api/gray?rcode=R&folder=F      answer of later checkupdate requests
//   POST /_control/api/fault?path=P&status=S&count=N&header=NAME&value=V&delay_ms=MS
//                           the next N requests of P (/api/checkupdate or /dotJSON) answer S,
//                           with header NAME: V when given, after waiting MS
//   GET  /_control/api/requests                    checkupdate requests seen, as JSON
//   GET  /_control/api/faults                      pending faults: [{"path":P,"count":N}, ...]
//   GET  /_control/bi                              BI uploads, as a JSON array of body texts
//   POST /_control/api/reset                       clears answers, faults and logs
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace vorlan {
class Config;
}

namespace vorlan::devserver {

struct ApiSettings {
  std::string secret;        // net.signing_secret
  std::string httpKeyLabel;  // net.http_key_label
  std::string udpKeyLabel;   // net.udp_key_label
  std::int64_t maxClockSkewSeconds = 300;  // net.devserver.max_clock_skew_seconds
  std::string grayRcode = "1";             // net.devserver.gray_rcode
  std::string grayFolder;                  // net.devserver.gray_folder
  std::size_t requestLogMax = 1000;              // net.devserver.request_log_max
  std::size_t requestLogMaxBytes = 16u << 20;    // net.devserver.request_log_max_bytes

  static ApiSettings FromConfig(const vorlan::Config& config);
};

// One header as received; names compare without regard to case.
struct ReceivedHeader {
  std::string name;
  std::string value;
};

enum class Verdict { Accepted, Missing, Malformed, RepeatedHeader, WrongSignature, ClockSkew };

// Undoes a Content-Encoding ("", "identity", "gzip", "deflate"; names without regard to case).
// Nothing for another encoding or bytes that do not decode; a body growing beyond maxBytes does not
// decode either.
std::optional<std::string> DecodeBody(std::string_view encoding, std::string_view body,
                                      std::size_t maxBytes = 64u << 20);

struct Verification {
  Verdict verdict = Verdict::Missing;
  std::int64_t signedTime = 0;
};

// Checks the "Signature" header of a request against its raw parts; now is the server's time.
Verification VerifyRequest(std::string_view method, std::string_view target,
                           const std::vector<ReceivedHeader>& headers, std::string_view body,
                           std::uint64_t userId, std::int64_t now, const ApiSettings& settings);

std::string_view VerdictName(Verdict verdict);

class ApiState {
 public:
  explicit ApiState(ApiSettings settings) : settings_(std::move(settings)) {}
  const ApiSettings& settings() const { return settings_; }

  struct Fault {
    int status = 0;
    int count = 0;
    std::string header;
    std::string value;
    int delayMs = 0;
  };
  struct CheckupdateRecord {
    std::string body;
    std::string verdict;
    std::string signature;
  };

  void SetGray(std::string rcode, std::string folder);
  std::pair<std::string, std::string> Gray() const;
  void SetFault(const std::string& path, Fault fault);
  // Takes one request's share of the fault of path, if any.
  std::optional<Fault> TakeFault(const std::string& path);
  void LogCheckupdate(CheckupdateRecord record);
  void KeepUpload(std::string body);
  std::string CheckupdateLogJson() const;
  std::string UploadsJson() const;
  std::string FaultsJson() const;
  void Reset();

 private:
  ApiSettings settings_;
  mutable std::mutex mutex_;
  std::string rcode_;
  std::string folder_;
  bool grayOverridden_ = false;
  std::vector<std::pair<std::string, Fault>> faults_;
  std::deque<CheckupdateRecord> checkupdates_;
  std::size_t checkupdateBytes_ = 0;
  std::deque<std::string> uploads_;
  std::size_t uploadBytes_ = 0;
};

class UdpEndpoint;

// Mounts the API routes and the UDP control routes (pushing through udp when it is set).
void MountApi(httplib::Server& server, std::shared_ptr<ApiState> state, std::shared_ptr<UdpEndpoint> udp);

// The API and UDP parts together: reads the settings, starts the UDP endpoint on 127.0.0.1
// (port 0 picks a free one) and mounts the routes. Null, with *error set, when the endpoint
// cannot be bound. The returned endpoint must stay alive while the server runs.
std::shared_ptr<UdpEndpoint> MountApiAndUdp(httplib::Server& server, const vorlan::Config& config, int udpPort,
                                            std::string* error);

}  // namespace vorlan::devserver
