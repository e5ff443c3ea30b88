#pragma once
// The network facade's logic: the URL table of the environment, message ids kept in the
// preferences store, the pools of request objects and buffer cursors, the network client and
// its per-frame pump. The NetLibManager behaviour wraps one instance; requests reach the live
// instance through Instance(). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/net/api_server_http_request.h"
#include "host/net/api_server_udp_request.h"
#include "host/net/buffer_block_cursors.h"
#include "host/net/file_downloader.h"
#include "host/net/general_http_request.h"
#include "host/net/general_udp_request.h"
#include "host/net/network_client.h"
#include "host/net/slist_queue.h"
#include "host/net/url_config.h"

namespace NetLib {

struct NetLibManagerOptions {
  bool testMode = true;
  UrlSettings urls;
  RecordLimits records;
  DatagramLimits datagrams;
  std::int32_t maxConnectionsPerHost = kDefaultMaxConnectionsPerHost;
  // From Config::Current(): app.test_mode, [net.urls], [net.records], [net.datagrams] and
  // net.max_connections_per_host.
  static NetLibManagerOptions FromCurrentConfig();
};

class NetLibManagerCore {
 public:
  static constexpr std::string_view MessageIdKey = "MessageId";
  static constexpr std::string_view SelectedServer = "SelectedServer";
  static constexpr std::string_view DefaultSelectedServer = "vorlan-test-01";
  static constexpr std::size_t kHandleSlots = 64;
  static constexpr float kReachabilityWindowSeconds = 60.0f;

  // Internet reachability (0 none, 1 carrier data, 2 local network) as last sampled, and the
  // ElapsedTime at which it last changed (Init counts as a change at 0).
  int LastNetworkStatus = 0;
  float LastStatusTimestamp = 0.0f;

  Quessa::List::SlistQueue<GeneralHttpRequest> GeneralHttpRequestPool;
  Quessa::List::SlistQueue<ApiServerHttpRequest> ApiServerHttpRequestPool;
  Quessa::List::SlistQueue<FileDownloader> FileDownloaderPool;
  Quessa::List::SlistQueue<GeneralUdpRequest> GeneralUdpRequestPool;
  Quessa::List::SlistQueue<ApiServerUdpRequest> ApiServerUdpRequestPool;
  Quessa::List::SlistQueue<BufferBlockReader> BufferBlockReaderPool;
  Quessa::List::SlistQueue<BufferBlockWriter> BufferBlockWriterPool;
  UrlTable UrlConfig;  // may be replaced before Init's start-up or a restart

  // Becomes the live instance (Instance()); a second live instance replaces the first there, and
  // when the newest is destroyed the newest one still alive takes its place (never a destroyed one).
  explicit NetLibManagerCore(NetLibManagerOptions options = NetLibManagerOptions::FromCurrentConfig());
  ~NetLibManagerCore();
  NetLibManagerCore(const NetLibManagerCore&) = delete;
  NetLibManagerCore& operator=(const NetLibManagerCore&) = delete;

  static NetLibManagerCore* Instance();

  // Builds UrlConfig, loads the last message id and starts the network client.
  void Init();
  // Test builds: re-reads the selected server, switches "BL-UDP" and "BL" (unless
  // [net.urls.override] pins them) and restarts the library, retiring the channel lists of the
  // old URLs; handlers registered for a tag follow it. Does nothing in production builds.
  void RestartNetwork();
  void FlushRequests();
  // Per frame: adds the delta, samples reachability and delivers finished requests and pushed
  // datagrams.
  void Update(float deltaSeconds);
  // True in the frame whose sample found the network reachable again after it was not, at most
  // once per kReachabilityWindowSeconds of ElapsedTime. Nothing acts on it yet.
  bool BecameReachable() const { return becameReachable_; }

  bool Working() const { return working_; }
  float ElapsedTime() const { return elapsedTime_; }
  std::uint64_t Sequence() const { return sequence_; }
  NetworkClient& Client() { return *client_; }
  bool TestMode() const { return options_.testMode; }

  // The next message id; its low 32 bits are stored under "MessageId".
  std::uint64_t GenerateMessageId();

  netlib_http_request_handle CreateHttpRequestHandler() { return client_->CreateHttpRequestHandler(); }
  void ReleaseHttpRequestHandler(netlib_http_request_handle handle) { client_->ReleaseHttpRequestHandler(handle); }
  netlib_udp_request_handle CreateUdpRequestHandler() { return client_->CreateUdpRequestHandler(); }
  void ReleaseUdpRequestHandler(netlib_udp_request_handle handle) { client_->ReleaseUdpRequestHandler(handle); }

  // Request objects come from their pools (or are made) and go back there when they end; going
  // back ends their use (their Uses counter advances).
  GeneralHttpRequest* CreateGeneralHttpRequest(std::uint64_t messageId, std::string_view url, std::string_view method,
                                               std::uint32_t timeout_ms, std::uint32_t retry);
  GeneralHttpRequest* CreateGeneralHttpRequest(std::string_view url, std::string_view method,
                                               std::uint32_t timeout_ms, std::uint32_t retry);
  ApiServerHttpRequest* CreateApiServerHttpRequest(std::uint64_t userid, std::int64_t serverTime, std::string_view url,
                                                   std::uint32_t timeout_ms, std::uint32_t retry);
  GeneralUdpRequest* CreateGeneralUdpRequest(std::uint64_t messageId, std::string_view url, std::uint32_t timeout_ms,
                                             std::uint32_t retry);
  GeneralUdpRequest* CreateGeneralUdpRequest(std::string_view url, std::uint32_t timeout_ms, std::uint32_t retry);
  ApiServerUdpRequest* CreateApiServerUdpRequest(std::uint64_t userid, std::string_view url, std::uint32_t timeout_ms,
                                                 std::uint32_t retry);
  FileDownloader* CreateFileDownloader(std::string_view path, std::string_view url, std::uint32_t timeout_ms,
                                       std::uint32_t retry);

  void ReleaseGeneralHttpRequest(GeneralHttpRequest* req) {
    req->Uses.End();
    GeneralHttpRequestPool.PushTail(req);
  }
  void ReleaseApiServerHttpRequest(ApiServerHttpRequest* req) {
    req->Uses.End();
    ApiServerHttpRequestPool.PushTail(req);
  }
  void ReleaseGeneralUdpRequest(GeneralUdpRequest* req) {
    req->Uses.End();
    GeneralUdpRequestPool.PushTail(req);
  }
  void ReleaseApiServerUdpRequest(ApiServerUdpRequest* req) {
    req->Uses.End();
    ApiServerUdpRequestPool.PushTail(req);
  }
  void ReleaseFileDownloader(FileDownloader* req) {
    req->Uses.End();
    FileDownloaderPool.PushTail(req);
  }

  // Cursors are owned by their pools; give them back with the Release functions.
  BufferBlockReader* CreateBufferBlockReader(BufferBlock* buf);
  BufferBlockWriter* CreateBufferBlockWriter(BufferBlock* buf);
  void ReleaseBufferBlockReader(BufferBlockReader* reader);
  void ReleaseBufferBlockWriter(BufferBlockWriter* writer);

  // The contents of the log records since the last call, as "[c1,c2,...]"; "[]" when none.
  std::string GetRecords();

  void SetChannelUdpDatagramHandler(std::string_view channel, UdpHandler::DatagramCallback handler) {
    client_->SetChannelUdpDatagramHandler(channel, std::move(handler));
  }
  void SetGlobalUdpDatagramHandler(UdpHandler::DatagramCallback handler) {
    client_->SetGlobalUdpDatagramHandler(std::move(handler));
  }

  // The first URL of a tag (empty text, with an error logged, for an unknown tag).
  std::string GetUrl(std::string_view key) const;
  std::string GetTarrowBIUrl() const { return GetUrl("DA") + "/dotJSON"; }
  std::string GetCheckHotfixUrl() const { return GetUrl("BL") + "/api/checkupdate"; }
  // The "HT" URL at retryTimes modulo the list's length, with the hotfix path of the build.
  std::string GetHotfixUrl(std::uint32_t retryTimes) const;

 private:
  template <typename T>
  static T* TakeOrMake(Quessa::List::SlistQueue<T>& pool) {
    return pool.IsEmpty() ? new T() : pool.PopHead();
  }
  template <typename T>
  static void DestroyPooled(Quessa::List::SlistQueue<T>& pool);
  std::string SelectedServerName() const;
  void SampleReachability();

  NetLibManagerOptions options_;
  NetworkClient* client_;  // registered; deleted by its Destroy()
  std::uint64_t sequence_ = 0;
  float elapsedTime_ = 0.0f;
  bool working_ = false;
  bool becameReachable_ = false;
  std::optional<float> lastRegainedAt_;
};

}  // namespace NetLib
