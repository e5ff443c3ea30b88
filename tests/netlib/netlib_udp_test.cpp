// UDP requests and pushed datagrams through netlib against a UDP peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "tests/netlib/netlib_test_support.h"

namespace netlib_test {
namespace {

// Drives UDP requests from creation to finish: a test performs a request, lets a loopback peer
// receive the datagram and perhaps answer it, then pumps netlib until the outcome has been
// recorded. RecordedUdp keeps a request handle together with the datagram bytes and the recorder
// it depends on. DatagramLog collects what netlib passes to the generic datagram handlers, so a
// test can tell an answer from a datagram that matched no request. The fixture starts netlib
// before each test and shuts it down afterwards; settings that it does not reset are put back by
// the tests that change them.
struct DatagramLog {
  std::vector<std::pair<uint64_t, std::string>> received;  // message id, bytes after the id
  // The context is cast without a check, so it must be the DatagramLog that was registered, and
  // that log must live as long as datagrams can be delivered to it.
  static void On(void* context, const uint8_t* data, int32_t bytes, uint64_t id) {
    auto& self = *static_cast<DatagramLog*>(context);
    // The id arrives as its own argument, so its 8 bytes are cut off here. The 13 bytes of
    // Datagram(7, "other") are logged as 7 and "other"; a datagram of 8 bytes or fewer is logged
    // with empty text.
    std::string text = bytes > 8 ? std::string(reinterpret_cast<const char*>(data) + 8, bytes - 8) : "";
    self.received.emplace_back(id, text);
  }
};

struct RecordedUdp {
  RecordedUdp(const std::string& url, uint64_t id, const std::string& text, uint32_t timeout_ms = 3000,
              uint32_t retries = 0)
      : datagram(Datagram(id, text)) {
    handle = netlib_create_udp_request();
    netlib_set_udp_request_message_id(handle, id);
    netlib_set_udp_request_url(handle, url.c_str());
    netlib_set_udp_request_timeout(handle, timeout_ms);
    netlib_set_udp_request_max_retry_count(handle, retries);
    // Only a pointer and a length are handed over, so the vector must not be resized or destroyed
    // while the request may still send or resend it.
    netlib_set_udp_request_datagram(handle, datagram.data(), static_cast<int32_t>(datagram.size()));
    recorder.AttachUdp(handle);
  }
  // The destructor body runs before the members are destroyed, so the handle is released while the
  // datagram and the recorder that it refers to still exist.
  ~RecordedUdp() { netlib_release_udp_request(handle); }
  // A copy would hold the same handle and release it a second time.
  RecordedUdp(const RecordedUdp&) = delete;
  RecordedUdp& operator=(const RecordedUdp&) = delete;

  std::vector<uint8_t> datagram;
  netlib_udp_request_handle handle;
  Recorder recorder;
};

class NetlibUdpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(netlib_startup()); }
  void TearDown() override {
    netlib_shutdown();
    netlib_handle_response();
    // These callbacks belong to no single request, so they are cleared here to keep one test's
    // handler out of the next.
    netlib_set_global_handle_generic_datagram_callback(nullptr, nullptr);
    netlib_set_queue_task_callback(nullptr);
  }
};

// The datagram with id 7 is sent ahead of the answer, so code that took the first arrival for the
// answer would fail here. Request 42 must end with "pong", while 7 goes to the global handler.
TEST_F(NetlibUdpTest, AnswerIsMatchedByMessageIdAfterAnotherDatagram) {
  UdpPeer peer;
  DatagramLog global;
  netlib_set_global_handle_generic_datagram_callback(&global, &DatagramLog::On);
  RecordedUdp request(peer.url(), 42, "ping");
  ASSERT_TRUE(netlib_perform_udp_request(request.handle));

  std::vector<uint8_t> got;
  ASSERT_TRUE(peer.Receive(got));
  EXPECT_EQ(got, Datagram(42, "ping"));
  peer.Reply(Datagram(7, "other"));
  peer.Reply(Datagram(42, "pong"));

  // Both deliveries are awaited together, so the checks below do not depend on which callback runs
  // first.
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0 && !global.received.empty(); }));
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  // The 12 captured bytes are the 8-byte id plus the four letters of "pong".
  EXPECT_EQ(request.recorder.Events(), (std::vector<std::string>{"begin", "capture 12", "finish 0"}));
  EXPECT_EQ(request.recorder.Body().substr(8), "pong");
  EXPECT_EQ(std::string(netlib_get_udp_request_channel_ip(request.handle)), "127.0.0.1");
  EXPECT_EQ(std::string(netlib_get_udp_request_real_url(request.handle)), peer.url());
  ASSERT_EQ(global.received.size(), 1u);
  EXPECT_EQ(global.received[0], (std::pair<uint64_t, std::string>{7, "other"}));
}

// Both replies carry id 5, so only the sender's address tells them apart. The stranger's datagram
// must go to the global handler and leave the request waiting for its own peer.
TEST_F(NetlibUdpTest, AnswerFromAnotherPeerDoesNotCount) {
  UdpPeer peer, stranger;
  DatagramLog global;
  netlib_set_global_handle_generic_datagram_callback(&global, &DatagramLog::On);
  RecordedUdp request(peer.url(), 5, "ping");
  ASSERT_TRUE(netlib_perform_udp_request(request.handle));
  std::vector<uint8_t> got;
  ASSERT_TRUE(peer.Receive(got));
  // The peer has seen the address netlib sent from, which lets the stranger reach the same socket
  // without ever having been contacted.
  stranger.SendTo(peer.last_sender(), Datagram(5, "forged"));
  // Once the forged datagram is in the log it has been processed, so the zero finishes checked
  // next are a real result and not just an early look.
  ASSERT_TRUE(PumpUntil([&] { return !global.received.empty(); }));
  EXPECT_EQ(request.recorder.finishes(), 0);
  peer.Reply(Datagram(5, "real"));
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(request.recorder.Body().substr(8), "real");
}

// The 100 ms limit applies to each attempt. With 2 retries there are three sends: the first two
// timeouts each record a reset and a new begin, and only the third ends the request.
TEST_F(NetlibUdpTest, TimeoutRetriesAndEndsWithTimeout) {
  UdpPeer peer;
  RecordedUdp request(peer.url(), 9, "anyone?", 100, 2);
  ASSERT_TRUE(netlib_perform_udp_request(request.handle));
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(request.recorder.result(), NETLIB_TIMEOUT);
  EXPECT_EQ(request.recorder.Events(),
            (std::vector<std::string>{"begin", "reset", "begin", "reset", "begin", "finish 2"}));
  EXPECT_EQ(netlib_get_udp_request_retry_count(request.handle), 2u);
  std::vector<uint8_t> got;
  // The peer read nothing while the request ran, so the datagrams wait in its socket buffer and
  // can be counted now. The loop ends at the first 200 ms without one.
  int sends = 0;
  while (peer.Receive(got, 200ms)) ++sends;
  EXPECT_EQ(sends, 3);
}

// Both URLs are loaded as one list under the silent peer's URL. The first attempt goes to the
// silent peer and gets no answer within 150 ms; the single retry moves on to the answering one,
// hence a retry count of 1 and the second URL as the real one.
TEST_F(NetlibUdpTest, RetriesWalkTheChannelList) {
  UdpPeer silent, answering;
  std::vector<std::string> urls = {silent.url(), answering.url()};
  // The pointers borrow from the strings in urls, so that vector must not change before the list
  // has been loaded.
  const char* pointers[] = {urls[0].c_str(), urls[1].c_str()};
  ASSERT_TRUE(netlib_load_channel_config_array(urls[0].c_str(), pointers, 2));
  RecordedUdp request(silent.url(), 11, "hello", 150, 1);
  ASSERT_TRUE(netlib_perform_udp_request(request.handle));
  std::vector<uint8_t> got;
  ASSERT_TRUE(answering.Receive(got));
  answering.Reply(Datagram(11, "here"));
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_EQ(std::string(netlib_get_udp_request_real_url(request.handle)), answering.url());
  EXPECT_EQ(netlib_get_udp_request_retry_count(request.handle), 1u);
}

// Datagrams that no request waits for are sorted by sender: one from a peer in the channel list
// goes to the channel's handler, one from an unlisted peer to the global handler.
TEST_F(NetlibUdpTest, PushedDatagramsReachTheChannelHandlerOrTheGlobalOne) {
  UdpPeer server, other;
  std::string key = server.url();
  const char* pointers[] = {key.c_str()};
  ASSERT_TRUE(netlib_load_channel_config_array(key.c_str(), pointers, 1));
  DatagramLog channel, global;
  netlib_set_channel_handle_generic_datagram_callback(key.c_str(), &channel, &DatagramLog::On);
  netlib_set_global_handle_generic_datagram_callback(&global, &DatagramLog::On);

  // This exchange is needed first: it shows the server the address to push to, and once it has
  // finished no request is waiting that a later datagram could answer.
  RecordedUdp hello(server.url(), 1, "hello");
  ASSERT_TRUE(netlib_perform_udp_request(hello.handle));
  std::vector<uint8_t> got;
  ASSERT_TRUE(server.Receive(got));
  server.Reply(Datagram(1, "welcome"));
  ASSERT_TRUE(PumpUntil([&] { return hello.recorder.finishes() > 0; }));

  server.Reply(Datagram(100, "pushed by the channel"));
  other.SendTo(server.last_sender(), Datagram(200, "from elsewhere"));
  ASSERT_TRUE(PumpUntil([&] { return channel.received.size() == 1 && global.received.size() == 1; }));
  EXPECT_EQ(channel.received[0], (std::pair<uint64_t, std::string>{100, "pushed by the channel"}));
  EXPECT_EQ(global.received[0], (std::pair<uint64_t, std::string>{200, "from elsewhere"}));
  // The channel handler points to a local log and TearDown does not clear it, so the test has to.
  netlib_set_channel_handle_generic_datagram_callback(key.c_str(), nullptr, nullptr);
}

// The request's id 3 matches the reply only because of the parser installed here; these two-byte
// datagrams are too short for the 8-byte id used by the other tests.
TEST_F(NetlibUdpTest, ParseMessageIdCallbackDecidesTheMatch) {
  UdpPeer peer;
  // Ids in this test live in the last byte of the datagram.
  netlib_set_parse_message_id_callback([](const uint8_t* data, int32_t bytes) -> uint64_t {
    // An empty datagram has no last byte to read, so it yields id 0.
    return bytes > 0 ? data[bytes - 1] : 0;
  });
  std::vector<uint8_t> datagram = {'q', 3};
  netlib_udp_request_handle handle = netlib_create_udp_request();
  Recorder recorder;
  recorder.AttachUdp(handle);
  netlib_set_udp_request_message_id(handle, 3);
  netlib_set_udp_request_url(handle, peer.url().c_str());
  netlib_set_udp_request_datagram(handle, datagram.data(), 2);
  ASSERT_TRUE(netlib_perform_udp_request(handle));
  std::vector<uint8_t> got;
  ASSERT_TRUE(peer.Receive(got));
  peer.Reply({'a', 3});
  ASSERT_TRUE(PumpUntil([&] { return recorder.finishes() > 0; }));
  EXPECT_EQ(recorder.Body(), std::string("a\x03"));
  // TearDown leaves the parser alone. If it stayed installed, later tests would have their ids
  // read from the last byte of the text.
  netlib_set_parse_message_id_callback(nullptr);
  netlib_release_udp_request(handle);
}

TEST_F(NetlibUdpTest, HostNamesResolveThroughTheQueuedTask) {
  static std::atomic<int> tasks{0};
  // The queue callback is passed as a plain function pointer, so its lambda cannot capture
  // anything and reaches the counter and the threads through statics. They outlive a single run of
  // the test, which is why the counter is zeroed and the list emptied.
  static std::vector<std::thread>* workers = new std::vector<std::thread>();
  tasks = 0;
  netlib_set_queue_task_callback([](void* task) {
    tasks.fetch_add(1);
    // The task runs on its own thread, so the thread that queued it does not have to wait for the
    // name lookup. The pointer is captured by value because the parameter is gone once the
    // callback returns.
    workers->emplace_back([task] { netlib_process_task(task); });
  });
  UdpPeer peer;
  RecordedUdp request("udp://localhost:" + std::to_string(peer.port()), 77, "named", 1000);
  ASSERT_TRUE(netlib_perform_udp_request(request.handle));
  std::vector<uint8_t> got;
  // A missing datagram is no failure here, since it may have gone to an address this peer does not
  // listen on; the 1000 ms limit then ends the request.
  if (peer.Receive(got)) peer.Reply(Datagram(77, "ok"));
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  // Each worker must be joined before the list is cleared, because destroying a std::thread that
  // is still joinable terminates the process.
  for (auto& worker : *workers) worker.join();
  workers->clear();
  EXPECT_EQ(tasks.load(), 1);
  // localhost may resolve to ::1 first; either way the request ends once, answered or timed out.
  EXPECT_TRUE(request.recorder.result() == NETLIB_SUCCEEDED || request.recorder.result() == NETLIB_TIMEOUT);
}

// No datagram is set on this request; the callback writes the bytes into a buffer and returns how
// many it wrote.
TEST_F(NetlibUdpTest, GenerateDatagramCallbackWritesEachAttempt) {
  UdpPeer peer;
  netlib_udp_request_handle handle = netlib_create_udp_request();
  Recorder recorder;
  recorder.AttachUdp(handle);
  netlib_set_udp_request_message_id(handle, 8);
  netlib_set_udp_request_url(handle, peer.url().c_str());
  // The last argument, 17, is exactly the size of the generated datagram: 8 bytes of id and the
  // nine letters of "generated".
  netlib_set_udp_request_generate_datagram_callback(
      handle, nullptr,
      [](void*, uint8_t* buffer, int32_t room) -> int32_t {
        std::vector<uint8_t> bytes = Datagram(8, "generated");
        // The size is checked before copying, so the callback never writes past the room it was
        // given and returns -1 in place of a length.
        if (room < static_cast<int32_t>(bytes.size())) return -1;
        std::memcpy(buffer, bytes.data(), bytes.size());
        return static_cast<int32_t>(bytes.size());
      },
      17);
  ASSERT_TRUE(netlib_perform_udp_request(handle));
  std::vector<uint8_t> got;
  ASSERT_TRUE(peer.Receive(got));
  EXPECT_EQ(got, Datagram(8, "generated"));
  peer.Reply(Datagram(8, "thanks"));
  ASSERT_TRUE(PumpUntil([&] { return recorder.finishes() > 0; }));
  EXPECT_EQ(recorder.result(), NETLIB_SUCCEEDED);
  netlib_release_udp_request(handle);
}

// The peer never answers and the 10-second limits are longer than the test should take, so one
// request can end only by the abort and the other only by the shutdown.
TEST_F(NetlibUdpTest, AbortAndShutdownEndWaitingRequests) {
  UdpPeer peer;
  RecordedUdp aborted(peer.url(), 1, "a", 10000);
  RecordedUdp shut(peer.url(), 2, "b", 10000);
  ASSERT_TRUE(netlib_perform_udp_request(aborted.handle));
  ASSERT_TRUE(netlib_perform_udp_request(shut.handle));
  netlib_flush_request();
  netlib_abort_udp_request(aborted.handle, "no longer needed");
  ASSERT_TRUE(PumpUntil([&] { return aborted.recorder.finishes() > 0; }));
  EXPECT_EQ(aborted.recorder.result(), NETLIB_ABORT);
  EXPECT_EQ(std::string(netlib_get_udp_request_error_message(aborted.handle)), "no longer needed");
  netlib_shutdown();
  // This single call has to be enough for the finish of the second request to be recorded, as
  // there is no pumping after the shutdown.
  netlib_handle_response();
  EXPECT_EQ(shut.recorder.result(), NETLIB_ABORT);
  EXPECT_EQ(shut.recorder.finishes(), 1);
  // The shutdown must not finish the aborted request a second time.
  EXPECT_EQ(aborted.recorder.finishes(), 1);
}

// Each finish performs the next request at once, so most posts reach a network thread that is about to
// sleep or just woke. With a one-minute polling interval and time limit, a lost wake-up would leave a
// request waiting far beyond the bound here.
TEST_F(NetlibUdpTest, ChainedRequestsNeverWaitForThePollingInterval) {
  constexpr int kRequests = 300;
  UdpPeer peer;
  std::atomic<bool> stop{false};
  // The test thread is busy pumping, so answers come from a thread of their own. The 50 ms receive
  // limit bounds how long a set stop flag can go unnoticed.
  std::thread echo([&] {
    std::vector<uint8_t> got;
    while (!stop.load()) {
      if (peer.Receive(got, 50ms)) peer.Reply(got);
    }
  });
  netlib_set_polling_interval(60000);

  // Runs all the requests one after another on one handle: OnFinish counts the result and calls
  // Perform again from inside the finish callback. The counters are plain ints, which relies on
  // finishes being delivered on the thread that pumps.
  struct Chain {
    netlib_udp_request_handle handle = netlib_create_udp_request();
    std::vector<uint8_t> datagram;
    std::string url;
    int finished = 0;
    int failed = 0;

    void Perform() {
      // Ids run from 1000 to 1299, a new one for each request, so a late echo of an earlier
      // datagram cannot pass for the current answer.
      const uint64_t id = 1000 + static_cast<uint64_t>(finished);
      // The previous buffer is replaced only here, after the request that used it has finished.
      datagram = Datagram(id, "chain");
      netlib_set_udp_request_message_id(handle, id);
      netlib_set_udp_request_url(handle, url.c_str());
      netlib_set_udp_request_timeout(handle, 60000);
      netlib_set_udp_request_datagram(handle, datagram.data(), static_cast<int32_t>(datagram.size()));
      netlib_set_udp_request_finish_callback(handle, this, &Chain::OnFinish);
      netlib_perform_udp_request(handle);
    }
    static void OnFinish(void* context, int32_t result) {
      auto& chain = *static_cast<Chain*>(context);
      ++chain.finished;
      if (result != NETLIB_SUCCEEDED) ++chain.failed;
      // No further request starts after finish 300, so the count stays at the value the wait below
      // looks for and the handle is idle when it is released.
      if (chain.finished < kRequests) chain.Perform();
    }
  } chain;
  chain.url = peer.url();
  chain.Perform();

  // The result is kept and asserted only after the cleanup, because a failed ASSERT returns at
  // once and would leave the echo thread unjoined and the long polling interval in place.
  const bool done = PumpUntil([&] { return chain.finished == kRequests; }, 20s);
  stop.store(true);
  echo.join();
  netlib_set_polling_interval(1000);
  netlib_release_udp_request(chain.handle);
  ASSERT_TRUE(done) << chain.finished << " of " << kRequests << " finished";
  EXPECT_EQ(chain.failed, 0);
}

// The first datagram of a request to a numeric address leaves from the performing thread while the
// network thread sleeps. Answers echoed at once must still reach their request, never the generic handler,
// and a time limit shorter than the polling interval must still end the request on time.
TEST_F(NetlibUdpTest, FastAnswersAndTimeLimitsWhileTheNetworkThreadSleeps) {
  constexpr int kRequests = 200;
  UdpPeer peer;
  UdpPeer silent;
  DatagramLog global;
  netlib_set_global_handle_generic_datagram_callback(&global, &DatagramLog::On);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    std::vector<uint8_t> got;
    while (!stop.load()) {
      if (peer.Receive(got, 50ms)) peer.Reply(got);
    }
  });
  netlib_set_polling_interval(60000);
  int succeeded = 0;
  for (int i = 0; i < kRequests; ++i) {
    // The time limit is far above the 10-second wait below, so an answer that gets lost shows up
    // as a failed wait and not as a timeout.
    RecordedUdp request(peer.url(), 5000 + static_cast<uint64_t>(i), "fast", 60000);
    ASSERT_TRUE(netlib_perform_udp_request(request.handle));
    ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }, 10s)) << "request " << i;
    // The 12 bytes are the 8-byte id and "fast", so an answer counts only if it came back whole.
    if (request.recorder.result() == NETLIB_SUCCEEDED && request.recorder.Body().size() == 12) ++succeeded;
  }
  stop.store(true);
  echo.join();

  // Nobody answers this request. Its 150 ms limit has to wake a thread that would otherwise sleep
  // for up to a minute; the 3-second bound checked below leaves room for a slow machine yet lies
  // far under that minute.
  RecordedUdp unanswered(silent.url(), 77, "late", 150);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(netlib_perform_udp_request(unanswered.handle));
  ASSERT_TRUE(PumpUntil([&] { return unanswered.recorder.finishes() > 0; }, 5s));
  const auto took = std::chrono::steady_clock::now() - start;
  netlib_set_polling_interval(1000);

  EXPECT_EQ(succeeded, kRequests);
  // An echo handled before its request counted as waiting would land in this log.
  EXPECT_TRUE(global.received.empty()) << global.received.size() << " answers passed for generic datagrams";
  EXPECT_EQ(unanswered.recorder.result(), NETLIB_TIMEOUT);
  EXPECT_LT(took, 3s);
}

// An abort right after the perform, or from inside the begin callback, ends the request with Abort and
// exactly one finish.
TEST_F(NetlibUdpTest, AbortAtOnceOrFromBeginEndsWithAbort) {
  UdpPeer peer;
  for (bool from_begin : {false, true}) {
    SCOPED_TRACE(from_begin ? "from begin" : "right after perform");
    // The 10-second limit is longer than the 3-second wait below, so a timeout cannot be what ends
    // the request.
    RecordedUdp request(peer.url(), from_begin ? 2 : 1, "x", 10000);
    // A begin callback receives only its context pointer, so the struct carries the handle that
    // has to be aborted.
    struct AbortInBegin {
      netlib_udp_request_handle handle;
      static void On(void* context) {
        netlib_abort_udp_request(static_cast<AbortInBegin*>(context)->handle, "stop at begin");
      }
    } abort_in_begin{request.handle};
    if (from_begin) netlib_set_udp_request_begin_callback(request.handle, &abort_in_begin, &AbortInBegin::On);
    ASSERT_TRUE(netlib_perform_udp_request(request.handle));
    if (!from_begin) netlib_abort_udp_request(request.handle, "stop at once");
    ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }, 3s));
    // One more round of delivery gives a wrongly repeated finish the chance to appear before the
    // finishes are counted.
    netlib_flush_request();
    netlib_handle_response();
    EXPECT_EQ(request.recorder.result(), NETLIB_ABORT);
    EXPECT_EQ(request.recorder.finishes(), 1);
    EXPECT_EQ(std::string(netlib_get_udp_request_error_message(request.handle)),
              from_begin ? "stop at begin" : "stop at once");
  }
}

// A begin callback that points the request elsewhere: the datagram goes to the new URL, begin runs once.
TEST_F(NetlibUdpTest, UrlChangedByTheBeginCallbackIsUsed) {
  UdpPeer first;
  UdpPeer second;
  RecordedUdp request(first.url(), 3, "moved");
  struct Redirect {
    netlib_udp_request_handle handle;
    std::string url;
    int begins = 0;
    static void On(void* context) {
      auto& self = *static_cast<Redirect*>(context);
      ++self.begins;
      netlib_set_udp_request_url(self.handle, self.url.c_str());
    }
  } redirect{request.handle, second.url()};
  netlib_set_udp_request_begin_callback(request.handle, &redirect, &Redirect::On);
  ASSERT_TRUE(netlib_perform_udp_request(request.handle));
  std::vector<uint8_t> got;
  ASSERT_TRUE(second.Receive(got));
  // The received datagram already starts with id 3, so sending it back unchanged is a valid
  // answer.
  second.Reply(got);
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_EQ(redirect.begins, 1);
  // Had anything been sent to the original URL, it would be waiting in this peer's socket.
  EXPECT_FALSE(first.Receive(got, 100ms));
}

// The caller frees the datagram as soon as reset or release of its in-flight handle returns: no retry may
// read it afterwards (ASan reports any read of the freed datagram), and no further datagram leaves.
TEST_F(NetlibUdpTest, ResetOrReleaseLetsGoOfAnInFlightDatagram) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "reset");
    UdpPeer silent;
    // The datagram lives on the heap so that it can be freed at a chosen moment, while the rest of
    // the test goes on.
    auto datagram = std::make_unique<std::vector<uint8_t>>(Datagram(21, std::string(1000, 'a')));
    netlib_udp_request_handle handle = netlib_create_udp_request();
    netlib_set_udp_request_message_id(handle, 21);
    netlib_set_udp_request_url(handle, silent.url().c_str());
    netlib_set_udp_request_timeout(handle, 1);  // a resend every millisecond
    // At one resend per millisecond, a million retries last more than 16 minutes, so a silence
    // seen later cannot come from retries running out.
    netlib_set_udp_request_max_retry_count(handle, 1000000);
    netlib_set_udp_request_datagram(handle, datagram->data(), static_cast<int32_t>(datagram->size()));
    ASSERT_TRUE(netlib_perform_udp_request(handle));
    std::vector<uint8_t> got;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(silent.Receive(got));  // retries are under way

    if (release) {
      netlib_release_udp_request(handle);
    } else {
      netlib_reset_udp_request(handle);
    }
    datagram.reset();

    // What was sent before the call may still be on its way; nothing is sent once that is read.
    while (silent.Receive(got, 50ms)) {
    }
    EXPECT_FALSE(silent.Receive(got, 50ms));
    netlib_handle_response();
    // A reset handle still belongs to the caller, while in the other case the handle has already
    // been given up.
    if (!release) netlib_release_udp_request(handle);
  }
}

// Datagrams that answer no request, arriving while nobody calls netlib_handle_response, stay within the
// queue's bounds (the oldest dropped, one log line for the burst); each call delivers at most the budget,
// and a finish completed after them still comes after them.
TEST_F(NetlibUdpTest, FloodOfUnansweredDatagramsStaysWithinTheQueueBounds) {
  constexpr int kFlood = 1500;
  constexpr int32_t kBudget = 30;
  // Each flood datagram takes 108 bytes: 8 of id and 100 of text.
  const size_t datagram_bytes = Datagram(1, std::string(100, 'f')).size();
  struct Bound {
    const char* name;
    int32_t count;
    int64_t bytes;
  };
  // Each case sets one limit and passes 0 for the other, so the two are tested apart. The byte
  // limit is 60 * 108 = 6480, enough for 60 flood datagrams.
  const Bound bounds[] = {{"count", 100, 0}, {"bytes", 0, static_cast<int64_t>(60 * datagram_bytes)}};
  for (const Bound& bound : bounds) {
    SCOPED_TRACE(bound.name);
    LogLines log;
    netlib_set_log_output_callback(&log, &LogLines::On);
    netlib_set_generic_datagram_queue_limit(bound.count, bound.bytes);
    netlib_set_generic_datagram_budget(kBudget);
    DatagramLog global;
    netlib_set_global_handle_generic_datagram_callback(&global, &DatagramLog::On);

    // A first exchange tells the peer where netlib listens.
    UdpPeer peer;
    RecordedUdp hello(peer.url(), 1, "hello");
    ASSERT_TRUE(netlib_perform_udp_request(hello.handle));
    std::vector<uint8_t> got;
    ASSERT_TRUE(peer.Receive(got));
    peer.Reply(Datagram(1, "welcome"));
    ASSERT_TRUE(PumpUntil([&] { return hello.recorder.finishes() > 0; }));

    // Ids rise from 1000 to 2499 in sending order, which lets the checks below recognise the order
    // of delivery. The 1500 datagrams are 15 times what the count limit allows and 25 times what
    // the byte limit allows.
    for (int i = 0; i < kFlood; ++i) peer.Reply(Datagram(1000 + static_cast<uint64_t>(i), std::string(100, 'f')));
    // The answer to this request follows the flood on the same socket: once it is captured, the
    // network thread has queued every datagram that came before it. The request is resent until an
    // answer finds room in a socket buffer that the flood may have filled (answers to earlier sends
    // that come late are datagrams that answer nothing, id 2).
    RecordedUdp after(peer.url(), 2, "after", 100, 50);
    ASSERT_TRUE(netlib_perform_udp_request(after.handle));
    bool captured = false;
    for (int i = 0; i < 50 && !captured; ++i) {
      if (peer.Receive(got, 200ms)) peer.Reply(Datagram(2, "done"));
      // This wait must not deliver anything: the queue has to stay undrained until the calls
      // counted below. The 12 captured bytes are the id and "done".
      captured = PollUntil([&] { return after.recorder.Has("capture 12"); }, 100ms);
    }
    netlib_set_log_output_callback(nullptr, nullptr);
    ASSERT_TRUE(captured);

    std::vector<size_t> per_call;
    size_t at_finish = 0;  // datagrams delivered up to the call that delivered the finish
    // Each round records what one call delivered. With a budget of 30, a queue of 100 needs at
    // least four calls, such as 30, 30, 30 and 10. The loop ends once the finish has come and a
    // call delivers no datagram; the cap of 100 rounds keeps a faulty run from looping forever.
    while (per_call.size() < 100) {
      const size_t before = global.received.size();
      netlib_handle_response();
      per_call.push_back(global.received.size() - before);
      // The total is taken after the call, so it includes the datagrams delivered by the same call
      // as the finish.
      if (after.recorder.finishes() > 0 && at_finish == 0) at_finish = global.received.size();
      if (after.recorder.finishes() > 0 && per_call.back() == 0) break;
    }
    ASSERT_EQ(after.recorder.finishes(), 1);
    size_t queued_bytes = 0;
    // The log holds only the text, so the 8 id bytes are added back to get the queued size.
    for (const auto& [id, text] : global.received) queued_bytes += 8 + text.size();
    if (bound.count) {
      EXPECT_LE(global.received.size(), static_cast<size_t>(bound.count));
      EXPECT_GE(global.received.size(), static_cast<size_t>(bound.count) - 1);  // the flood filled it
    } else {
      EXPECT_LE(queued_bytes, static_cast<size_t>(bound.bytes));
      // The queue may end up short of its limit by less than one flood datagram. If it is full at
      // 6480 and a late 12-byte answer arrives, dropping the oldest 108 bytes leaves 6384, still
      // above the 6372 required here.
      EXPECT_GE(queued_bytes, static_cast<size_t>(bound.bytes) - datagram_bytes);
    }
    for (size_t delivered : per_call) EXPECT_LE(delivered, static_cast<size_t>(kBudget));
    uint64_t last_flood_id = 0;
    for (size_t i = 0; i < global.received.size(); ++i) {
      const uint64_t id = global.received[i].first;
      if (id == 2) continue;
      // The comparison is strict, so a datagram delivered twice fails as well as one out of order.
      EXPECT_GT(id, last_flood_id) << "oldest first, as they came";
      EXPECT_LT(i, at_finish) << "a flood datagram delivered after the finish that followed it";
      last_flood_id = id;
    }
    EXPECT_EQ(log.Count("datagram_queue_full"), 1);
    // TearDown does not touch the queue limits or the budget, so they are set back here, before
    // the next case and the next test.
    netlib_set_generic_datagram_queue_limit(0, 0);
    netlib_set_generic_datagram_budget(0);
  }
}

// A URL without a port does not make the perform call itself fail: it still returns true, and the
// error arrives through the finish callback like any other result.
TEST_F(NetlibUdpTest, BadUrlEndsWithError) {
  RecordedUdp request("udp://127.0.0.1", 1, "no port");
  ASSERT_TRUE(netlib_perform_udp_request(request.handle));
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(request.recorder.result(), NETLIB_ERROR);
}

}  // namespace
}  // namespace netlib_test
