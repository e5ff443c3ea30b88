// Signed requests as they arrive on the wire, checked by a verifier written here from the
// signing rules alone (OpenSSL directly, none of the host's signing code), against the raw
// bytes a loopback TCP server read: header lines, request target and body before any decoding.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/loopback.h"
#include "host/net/api_server_http_request.h"
#include "net_test_support.h"

using namespace NetLib;
using net_test::PumpUntil;

namespace {

// One request as read from the socket. Headers are a list rather than a map so that repeated lines
// survive and the verifier can count them.
struct WireRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, values with their blanks
  std::string body;                                          // raw bytes
};

// Accepts connections one at a time, reads one request from each (Content-Length bodies), answers
// 200 and closes. Requests are kept in arrival order.
class CaptureServer {
 public:
  // The socket is bound and listening before the thread starts, so base() is usable once the
  // constructor returns, and early connections wait in the backlog until Run accepts them.
  CaptureServer() {
    fd_ = vorlan::testing::BindLoopbackTcp(&port_);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { Run(); });
  }
  // Joins before closing the socket, so Run never polls a closed descriptor. With no request being
  // read, the loop sees the flag within one 20 ms poll.
  ~CaptureServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, so the caller can walk it while the server thread adds
  // more.
  std::vector<WireRequest> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      // A connection that falls silent or closes before its request is complete is neither
      // answered nor recorded.
      if (auto request = ReadRequest(client)) {
        // The length sent leaves out the literal's terminating zero, and MSG_NOSIGNAL turns a
        // vanished client into an ignored error instead of a SIGPIPE that would end the test
        // process.
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(*request));
      }
      ::close(client);
    }
  }

  // Reads until the head and its Content-Length body are in; gives up after 5 s of silence.
  static std::optional<WireRequest> ReadRequest(int client) {
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t want = std::string::npos;
    char chunk[4096];
    // The total size is unknown until the head is in, so want stays npos till then. A head of 100
    // bytes with Content-Length 20 gives 100 + 4 + 20 = 124 bytes to wait for.
    while (want == std::string::npos || data.size() < want) {
      pollfd wait{client, POLLIN, 0};
      if (::poll(&wait, 1, 5000) <= 0) return std::nullopt;
      const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
      if (got <= 0) return std::nullopt;
      data.append(chunk, static_cast<std::size_t>(got));
      // Searches all data so far, not just the new chunk, because the blank line that ends the
      // head may be split over two reads. Once found, the head is not looked for again.
      if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        WireRequest parsed = ParseHead(data.substr(0, headEnd));
        std::size_t length = 0;
        for (const auto& [name, value] : parsed.headers) {
          // The value still has its leading blank here, which stoul skips. Without such a header
          // the length stays 0 and the body is empty.
          if (HeaderNamesEqual(name, "Content-Length")) length = std::stoul(value);
        }
        want = headEnd + 4 + length;
      }
    }
    WireRequest request = ParseHead(data.substr(0, headEnd));
    // Cuts the body to its declared length, so bytes read beyond it are left out.
    request.body = data.substr(headEnd + 4, want - headEnd - 4);
    return request;
  }

  static WireRequest ParseHead(const std::string& head) {
    WireRequest request;
    std::size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
      std::size_t end = head.find("\r\n", start);
      // The head comes without its closing blank line, so the last header has no line end; it runs
      // to the end of the text, and the next start then lies past it and ends the loop.
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(start, end - start);
      if (first) {
        const std::size_t space = line.find(' ');
        request.method = line.substr(0, space);
        // Takes what lies between the first and the last space: "POST /a?x=1 HTTP/1.1" has them at
        // 4 and 11, which leaves the 6 characters "/a?x=1".
        request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
        first = false;
      } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        // Splits at the first colon only, so a value such as a host with its port stays whole.
        request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
      }
      start = end + 2;
    }
    return request;
  }

  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it while Run reads it on the server thread.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards requests_, which the server thread fills and the test thread copies.
  std::mutex mutex_;
  std::vector<WireRequest> requests_;
};

// ---- The verifier -------------------------------------------------------------------------------

std::string HexOf(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    // High half of the byte first: 0x4a becomes "4a".
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  return HexOf(digest, size);
}

// Returns the raw 32 bytes rather than hex, since a result serves as the key of the next HMAC. The
// explicit size keeps zero bytes within the string.
std::string Hmac(const std::string& key, const std::string& data) {
  unsigned char out[32];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &size);
  return std::string(reinterpret_cast<char*>(out), size);
}

std::string Lowered(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string StripBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Text of blanks alone has no first character to cut from and becomes empty. Blanks inside a
  // value stay: "  a  b \t" gives "a  b".
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Keeps empty parts, so fields hold their positions. Empty text gives one empty part, which is why
// Verify tests the names field for emptiness before splitting it.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The values of every line of a header name on the wire, blanks around them stripped (as any
// HTTP receiver sees them).
std::vector<std::string> WireValues(const WireRequest& request, const std::string& name) {
  // An absent header gives an empty list, while a header sent without a value gives a list with
  // one empty text; the tests rely on the difference.
  std::vector<std::string> values;
  for (const auto& [lineName, value] : request.headers) {
    if (Lowered(lineName) == Lowered(name)) values.push_back(StripBlanks(value));
  }
  return values;
}

// Empty text when the request's signature holds; otherwise why not.
std::string Verify(const WireRequest& request, std::uint64_t userId, const SigningSettings& settings) {
  const std::vector<std::string> signature = WireValues(request, "Signature");
  if (signature.size() != 1) return "Signature lines: " + std::to_string(signature.size());
  const std::vector<std::string> fields = SplitOn(signature[0], ';');
  // Algorithm, date, names, marker and signature are required; a sixth field, the addition, is
  // optional.
  if (fields.size() < 5 || fields[0] != "HMAC-SHA256" || fields[3] != "SIGNED-PAYLOAD") return "malformed";
  const std::string addition = fields.size() > 5 ? fields[5] : "";

  std::string lines;
  if (!fields[2].empty()) {
    for (const std::string& name : SplitOn(fields[2], ',')) {
      const std::vector<std::string> values = WireValues(request, name);
      // A signed name must be on the wire exactly once. None means a header was signed but not
      // sent, and two would leave open which value was signed.
      if (values.size() != 1) return name + " signed but sent " + std::to_string(values.size()) + " times";
      // Lines follow the order of the names field, not the order of arrival, because the signature
      // depends on that order.
      lines += name + ":" + values[0] + "\n";
    }
  }
  std::string path = request.target.substr(0, request.target.find('?'));
  // The query is cut before the slashes are trimmed, since path.size() still has to be the
  // position of the "?". For "/api/checkupdate/?a=1" that is 17, and the query starts at 18.
  const std::string query = path.size() < request.target.size() ? request.target.substr(path.size() + 1) : "";
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::string canonical = request.method + "\n" + path + "\n" + query + "\n" + lines + Sha256Hex(request.body);
  const std::string toSign = "HMAC-SHA256\n" + fields[1] + "\n" + fields[2] + "\nSIGNED-PAYLOAD\n" + addition + "\n" +
                             Sha256Hex(canonical);
  // Each HMAC result keys the next: the secret over the user id, then the body length, then the
  // label, both numbers in decimal. The last key signs the text, so a change in any of them or in
  // their order gives another signature.
  std::string key = Hmac(settings.secret, std::to_string(userId));
  key = Hmac(key, std::to_string(request.body.size()));
  key = Hmac(key, settings.httpKeyLabel);
  const std::string mac = Hmac(key, toSign);
  const std::string expected = HexOf(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
  return expected == fields[4] ? "" : "signature differs";
}

class SignatureWireTest : public net_test::NetTest {
 protected:
  // Entry 1 of the production list is "BL" in the order ProductionOptions adds its tags, so that
  // order must hold for apiList to land on the right one. A failed ASSERT here leaves this helper
  // only, not the calling test.
  void StartManager(std::vector<std::string> apiList) {
    NetLibManagerOptions options = net_test::ProductionOptions(capture_.base());
    options.urls.production[1].second = std::move(apiList);
    manager_ = std::make_unique<NetLibManagerCore>(options);
    manager_->Init();
    ASSERT_TRUE(manager_->Working());
  }
  // Destroys the manager while the capture server is still running, so the manager does not
  // outlive its peer.
  void TearDown() override { manager_.reset(); }

  // Sends and returns the last request the server read.
  WireRequest SendAndCapture(ApiServerHttpRequest* request) {
    bool done = false;
    request->SetCallback([&] { done = true; });
    request->Send();
    EXPECT_TRUE(PumpUntil(*manager_, [&] { return done; }));
    const std::vector<WireRequest> seen = capture_.Requests();
    // If nothing arrived, an empty request is returned, and Verify then reports zero Signature
    // lines.
    return seen.empty() ? WireRequest{} : seen.back();
  }

  CaptureServer capture_;
  std::unique_ptr<NetLibManagerCore> manager_;
};

}  // namespace

TEST_F(SignatureWireTest, EdgeHeadersAreSignedAsTheyAreSent) {
  StartManager({capture_.base(), capture_.base(), capture_.base()});
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, HeaderMap::Value>> headers;
    const char* header;                      // the header looked at on the wire
    std::vector<std::string> expectedOnWire;  // its values there
  };
  // An expected {""} means one line with an empty value, while {} means no line at all. The last
  // case looks up a third spelling, so a single "second" shows that both settings ended up as one
  // line.
  const Case cases[] = {
      {"empty value", {{"X-Empty", std::string()}}, "X-Empty", {""}},
      {"no value sends no line", {{"X-Null", std::nullopt}}, "X-Null", {}},
      {"surrounding blanks", {{"X-Pad", std::string("  a  b \t")}}, "X-Pad", {"a  b"}},
      {"only blanks", {{"X-Blank", std::string("   ")}}, "X-Blank", {""}},
      {"names differing in case", {{"X-Token", std::string("first")}, {"x-token", std::string("second")}}, "X-TOKEN",
       {"second"}},
  };
  for (const Case& c : cases) {
    // The user id has to match the one given to Verify, since it keys the signature. The slash
    // before the query makes the verifier's path trimming count.
    ApiServerHttpRequest* request =
        manager_->CreateApiServerHttpRequest(77, 1700000000, manager_->GetUrl("BL") + "/api/checkupdate/?a=1", 5000, 0);
    request->SetHeader("Content-Type", std::string("application/octet-stream"));
    for (const auto& [name, value] : c.headers) request->SetHeader(name, value);
    request->SetRequestString("{}");
    const WireRequest wire = SendAndCapture(request);
    EXPECT_EQ(WireValues(wire, c.header), c.expectedOnWire) << c.name;
    EXPECT_EQ(Verify(wire, 77, net_test::TestSigning()), "") << c.name;
  }
}

TEST_F(SignatureWireTest, CompressedBodiesAreSignedOverTheBytesSent) {
  StartManager({capture_.base(), capture_.base(), capture_.base()});
  for (const char* method : {"gzip", "deflate"}) {
    ApiServerHttpRequest* request =
        manager_->CreateApiServerHttpRequest(5, 1700000000, manager_->GetUrl("BL") + "/api/checkupdate", 5000, 0);
    // The method name at the end gives the two rounds different bodies.
    request->SetRequestString(std::string(600, 'z') + method);
    ASSERT_TRUE(request->CompressBody(method));
    // Copied before sending, so the comparison does not depend on the request keeping its buffer
    // afterwards.
    const std::string sent(reinterpret_cast<const char*>(request->ReqBody.Data.data()), request->ReqBody.Bytes);
    const WireRequest wire = SendAndCapture(request);
    EXPECT_EQ(wire.body, sent) << method;
    EXPECT_EQ(WireValues(wire, "Content-Encoding"), std::vector<std::string>{method});
    // Verify hashes and counts the compressed bytes, so a signature made over the text before
    // compression would fail both in the digest and in the key.
    EXPECT_EQ(Verify(wire, 5, net_test::TestSigning()), "") << method;
  }
}

TEST_F(SignatureWireTest, ARetryHeaderDifferingInCaseReplacesTheLineOnTheWire) {
  // The first channel refuses, so the request reaches the server on its first retry.
  vorlan::testing::RefusingPort refusing;
  // Only the first of the three entries refuses, so the retry finds a listening server.
  StartManager({refusing.base(), capture_.base(), capture_.base()});
  ApiServerHttpRequest* request =
      manager_->CreateApiServerHttpRequest(9, 1700000000, manager_->GetUrl("BL") + "/api/checkupdate", 5000, 2);
  request->SetHeader("X-Attempt", std::string("1"));
  request->SetHeader("X-Same", std::string("kept"));
  request->SetRetryHeader("x-attempt", std::string("2"));
  // Same value but for case and blanks: one line must remain, with the blanks gone.
  request->SetRetryHeader("X-SAME", std::string(" kept "));
  request->SetRequestString("{\"retry\":true}");
  const WireRequest wire = SendAndCapture(request);
  EXPECT_EQ(WireValues(wire, "X-Attempt"), std::vector<std::string>{"2"});
  EXPECT_EQ(WireValues(wire, "X-Same"), std::vector<std::string>{"kept"});
  // Also fails if a replaced line was sent along with its replacement, as a signed name would then
  // appear twice.
  EXPECT_EQ(Verify(wire, 9, net_test::TestSigning()), "");
}
