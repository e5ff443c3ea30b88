/*
 * Runs a loopback UDP echo whose answers depend on a keyed MD5 tag. Start binds the socket and
 * launches a thread in which Run receives datagrams and passes each to Handle, which checks, logs
 * and answers it. Other threads steer it through Expect and Push and read the log; the mutex
 * guards what they share with the receiver. Stop ends the thread before it closes the socket.
 */
#include "apps/vorlan-devserver/udp_endpoint.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlan::devserver {

namespace {

constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kIdBytes = 8;

// Builds the id from the highest byte down, whatever the machine's byte order: bytes 02 01
// followed by six zeros give 258. A datagram under 8 bytes is logged with id 0.
std::uint64_t MessageIdOf(const std::string& datagram) {
  if (datagram.size() < kIdBytes) return 0;
  std::uint64_t id = 0;
  for (int i = 7; i >= 0; --i) id = (id << 8) | static_cast<unsigned char>(datagram[static_cast<std::size_t>(i)]);
  return id;
}

}  // namespace

UdpEndpoint::UdpEndpoint(ApiSettings settings) : settings_(std::move(settings)) {}

// A joinable std::thread must not be destroyed, so the receiver is joined here if it still runs.
UdpEndpoint::~UdpEndpoint() { Stop(); }

bool UdpEndpoint::Start(int port, std::string* error) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (socket_ < 0) {
    if (error) *error = std::string("udp socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (error) *error = "cannot bind udp 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(socket_);
    socket_ = -1;
    return false;
  }
  // With port 0 the system has chosen the number during bind; reading the address back gives
  // Port() the real one.
  socklen_t length = sizeof(address);
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Cleared before the thread starts, or a Start after a Stop would end at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Joins before closing, so Run never polls a closed descriptor. The wait for an idle receiver is
// about one poll timeout, 50 ms. A second call finds nothing to join or close.
void UdpEndpoint::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) {
    ::close(socket_);
    socket_ = -1;
  }
}

void UdpEndpoint::Run() {
  // Larger than the biggest UDP payload over IPv4 (65507 bytes), so a datagram is never cut short.
  std::string buffer(65536, '\0');
  while (!stop_) {
    pollfd fd{socket_, POLLIN, 0};
    // The timeout brings the loop back to stop_ even when nothing arrives.
    if (::poll(&fd, 1, 50) <= 0) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const ssize_t received =
        ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &length);
    if (received < 0) continue;
    Handle(buffer.substr(0, static_cast<std::size_t>(received)), peer);
  }
}

bool UdpEndpoint::TagMatches(const std::string& datagram, std::uint64_t userId, std::int32_t bodyLength,
                             const ApiSettings& settings) {
  if (datagram.size() < kTagBytes) return false;
  const std::size_t body = datagram.size() - kTagBytes;
  // For a 40-byte datagram the first 24 bytes are hashed and the last 16 compared. The numbers are
  // joined without separators, so user 7 and length 12 add "712" between the secret and the label.
  // A client must use the same order.
  const std::string keyed = datagram.substr(0, body) + settings.secret + std::to_string(userId) +
                            std::to_string(bodyLength) + settings.udpKeyLabel;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(keyed.data(), keyed.size(), digest, &size, EVP_md5(), nullptr);
  return size == kTagBytes && CRYPTO_memcmp(digest, datagram.data() + body, kTagBytes) == 0;
}

// Takes the lock twice, briefly: once to copy the expectation and note the peer, once to log. The
// hashing and sending between and after run unlocked, so they do not hold up Expect or LogJson.
void UdpEndpoint::Handle(const std::string& datagram, const sockaddr_in& peer) {
  std::uint64_t userId;
  std::int32_t bodyLength;
  bool checkTag;
  {
    std::lock_guard lock(mutex_);
    userId = expectedUser_;
    bodyLength = expectedBodyLength_;
    checkTag = checkTag_;
    // Recorded before the tag is checked, so a peer with a bad tag also becomes the target of a
    // Push without an address.
    lastPeer_ = peer;
    hasPeer_ = true;
  }
  const bool tagOk = !checkTag || TagMatches(datagram, userId, bodyLength, settings_);
  {
    std::lock_guard lock(mutex_);
    log_.push_back({MessageIdOf(datagram), datagram.size(), tagOk});
    while (log_.size() > settings_.requestLogMax) log_.pop_front();
  }
  if (!tagOk) return;
  // Cannot wrap: with checking on, only datagrams of at least 16 bytes get this far. With checking
  // off the whole datagram is echoed, its last 16 bytes included.
  const std::size_t answer = checkTag ? datagram.size() - kTagBytes : datagram.size();
  ::sendto(socket_, datagram.data(), answer, 0, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
}

// The three values change under one lock, so Handle never mixes an old user id with a new body
// length.
void UdpEndpoint::Expect(std::uint64_t userId, std::int32_t bodyLength, bool tag) {
  std::lock_guard lock(mutex_);
  expectedUser_ = userId;
  expectedBodyLength_ = bodyLength;
  checkTag_ = tag;
}

bool UdpEndpoint::Push(const std::string& bytes, const std::string& to) {
  sockaddr_in peer{};
  if (to.empty()) {
    std::lock_guard lock(mutex_);
    if (!hasPeer_) return false;
    peer = lastPeer_;
  } else {
    const std::size_t colon = to.rfind(':');
    if (colon == std::string::npos) return false;
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(std::atoi(to.c_str() + colon + 1)));
    if (::inet_pton(AF_INET, to.substr(0, colon).c_str(), &peer.sin_addr) != 1) return false;
    // Tests the top byte in host order, so the whole 127.x.x.x range passes, not just 127.0.0.1.
    if (ntohl(peer.sin_addr.s_addr) >> 24 != 127) return false;  // loopback peers only
  }
  // Uses the receiving socket, so the peer sees the bytes come from the same port as the answers.
  return ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) ==
         static_cast<ssize_t>(bytes.size());
}

std::string UdpEndpoint::LogJson() const {
  std::lock_guard lock(mutex_);
  std::string json = "[";
  for (const Received& entry : log_) {
    // The opening bracket alone has length 1, so the first entry gets no comma.
    if (json.size() > 1) json += ',';
    json += "{\"message_id\":" + std::to_string(entry.messageId) + ",\"bytes\":" + std::to_string(entry.bytes) +
            ",\"tag_ok\":" + (entry.tagOk ? "true" : "false") + "}";
  }
  return json + "]";
}

// Clears only the log; the expectation and the last peer stay.
void UdpEndpoint::ResetLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

}  // namespace vorlan::devserver
