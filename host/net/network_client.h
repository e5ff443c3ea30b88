#pragma once
// The host's one connection to the native network library: start and stop, the global
// callbacks (log lines, queued work, datagram message ids), pools of native request handles,
// log records, and handlers of datagrams that the server pushes without a request.
//
// Main thread, except the global callbacks (any thread) and Records (filled from any thread).
#include <netlib.h>

#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/buffer_block.h"
#include "host/net/callback_registry.h"
#include "host/net/flush_queue.h"
#include "host/net/result_code.h"
#include "host/net/slist_queue.h"

namespace NetLib {

// Service tag to base URLs, in insertion order.
using UrlTable = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One log line of the library.
class Record {
 public:
  Record* Next = nullptr;
  NetLibLogType Type = NetLibLogType::Domain;
  NetLibLogLevel Level = NetLibLogLevel::Debug;
  std::string Content;

  // The fourth of exactly four TAB-separated fields (empty fields kept); nothing otherwise.
  static std::optional<std::string> Parse(std::string_view line);
};

// Owns a chain of records, oldest first.
class RecordChain {
 public:
  RecordChain() = default;
  explicit RecordChain(Record* head) : head_(head) {}
  RecordChain(RecordChain&& other) noexcept : head_(other.head_) { other.head_ = nullptr; }
  RecordChain& operator=(RecordChain&& other) noexcept;
  ~RecordChain();
  Record* Head() const { return head_; }
  bool empty() const { return head_ == nullptr; }

 private:
  Record* head_ = nullptr;
};

// Delivers pushed datagrams to a callback. The buffer passed to the callback is shared by all
// handlers and reused for the next datagram: read or copy what is needed during the call.
class UdpHandler : public Registered {
 public:
  using DatagramCallback = std::function<void(BufferBlock&)>;

  UdpHandler* Next = nullptr;
  DatagramCallback Callback;
  CallbackRegistry::Handle _thisHandle = 0;
  void* _thisPtr = nullptr;

  explicit UdpHandler(DatagramCallback cb);
  void EnableChannelHandler(std::string_view channel);
  void EnableGlobalHandler();
  // Registered for a service tag's channel: follows the tag's key (its first URL) across
  // start-ups with another configuration. Empty for a handler of a fixed key or a global one.
  std::string tag;
  const std::string& Channel() const { return channel_; }
  // Unhooks the handler from its channel and hooks it to another.
  void MoveToChannel(std::string_view channel);
  // Unhooks it from the library and releases the registration (deletes the handler).
  void Destroy();

  static BufferBlock& Datagram();

 private:
  static void OnGenericDatagram(void* context, const std::uint8_t* data, std::int32_t bytes, std::uint64_t id);
  std::string channel_;
  bool global_ = false;
};

// Bounds of the log records waiting for GetRecords (net.records.max_count, .max_bytes of
// content): beyond either the oldest are dropped, with one warning per run of drops.
struct RecordLimits {
  std::size_t maxCount = 1000;
  std::size_t maxBytes = 1u << 20;
};

// Pushed datagrams that answer no request wait for the main thread within these bounds (the
// oldest beyond them are dropped); at most budgetPerFrame are delivered per frame.
// As many as the manager keeps request handles for.
constexpr std::int32_t kDefaultMaxConnectionsPerHost = 64;

struct DatagramLimits {
  std::int32_t maxCount = 4096;
  std::int64_t maxBytes = 4 << 20;
  std::int32_t budgetPerFrame = 256;
};

class NetworkClient : public Registered {
 public:
  std::vector<netlib_http_request_handle> HttpHandlerPool;
  std::size_t HttpHandlerCount = 0;
  std::vector<netlib_udp_request_handle> UdpHandlerPool;
  std::size_t UdpHandlerCount = 0;
  Quessa::List::FlushQueue<Record> Records;
  Quessa::List::SlistQueue<UdpHandler> UdpHandlers;
  CallbackRegistry::Handle _thisHandle = 0;
  void* _thisPtr = nullptr;

  // Made with new; registered, so Destroy() deletes it.
  // maxConnectionsPerHost: HTTP requests under way at once per host; the rest wait in netlib
  // without their time limit running.
  explicit NetworkClient(std::size_t cache, RecordLimits limits = {}, DatagramLimits datagrams = {},
                         std::int32_t maxConnectionsPerHost = kDefaultMaxConnectionsPerHost);
  ~NetworkClient() override;

  // Sets the global callbacks and log mask, loads one channel list per tag (keyed by its first
  // URL), then starts the library. True when the library is usable. Lists that an earlier
  // start-up loaded under keys this config does not have are retired, and handlers registered
  // for a tag move to the tag's new key.
  bool Startup(const UrlTable& config);
  void Shutdown();
  // Shuts the library down, releases every pooled handle and handler, and deletes the client.
  void Destroy();
  void HandleResponse();
  void FlushRequest();
  void ResetRequest();

  // A pooled handle (last in, first out) or a new one; null when the library cannot make one.
  netlib_http_request_handle CreateHttpRequestHandler();
  netlib_udp_request_handle CreateUdpRequestHandler();
  // Resets and pools the handle, or releases it when the pool is full.
  void ReleaseHttpRequestHandler(netlib_http_request_handle handle);
  void ReleaseUdpRequestHandler(netlib_udp_request_handle handle);

  // The log records that arrived since the last call, oldest first (within the RecordLimits).
  RecordChain GetRecords();
  std::size_t PendingRecords() const { return pendingRecords_.load(); }

  // channel is a loaded channel's key, or a service tag of the started config (or the key of
  // one): such a handler keeps following its tag across restarts.
  void SetChannelUdpDatagramHandler(std::string_view channel, UdpHandler::DatagramCallback cb);
  void SetGlobalUdpDatagramHandler(UdpHandler::DatagramCallback cb);

  // The library's global callbacks (exposed for tests).
  static void OnLogOutput(void* context, const char* text, std::int32_t length);
  static void OnQueueTask(void* task);
  static std::uint64_t OnParseMessageId(const std::uint8_t* data, std::int32_t bytes);

 private:
  void LoadUriConfig(const std::string& key, const std::vector<std::string>& urls);
  void SetDomainIp(const std::string& host, const std::vector<std::string>& ips);
  void RetireChannels(const UrlTable& config);
  void FollowTags();
  // The tag whose name or key is channel in the started config; empty when none.
  std::string TagOf(std::string_view channel) const;
  const std::string* KeyOf(const std::string& tag) const;
  void AddRecord(Record* record, std::size_t bytes);
  void TrimRecords();
  bool RecordsOverLimits() const;

  UrlTable started_;  // the config of the last start-up
  const RecordLimits recordLimits_;
  const DatagramLimits datagramLimits_;
  const std::int32_t maxConnectionsPerHost_;
  // Records moved out of Records to drop the oldest; both halves are consumed under recordMutex_.
  std::mutex recordMutex_;
  Quessa::List::SlistQueue<Record> keptRecords_;
  std::atomic<std::size_t> pendingRecords_{0};
  std::atomic<std::size_t> pendingRecordBytes_{0};
  bool droppingRecords_ = false;  // guarded by recordMutex_
};

}  // namespace NetLib
