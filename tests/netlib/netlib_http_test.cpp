// HTTP requests through netlib against a cpp-httplib server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "tests/netlib/netlib_test_support.h"

namespace netlib_test {
namespace {

// Builds 1000 bytes where byte i is 'a' + i % 26, so a slice taken from a wrong offset rarely
// matches the expected one: offset 100 starts at 'w' (100 % 26 = 22) and offset 500 at 'g' (500 %
// 26 = 6).
std::string FileBody() {
  std::string body(1000, 'a');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

// Each test gets its own loopback server and a freshly started netlib. The routes that hold an
// answer back wait on release_cv_ for a flag the test flips, so a test picks the moment a request
// goes on; those waits are also bounded, so a handler comes back even when no test lets it go.
class NetlibHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Test", "1");
      res.set_content("hello world", "text/plain");
    });
    // Answers with what reached the server, as fields split by '|', so a test can compare the
    // method, the body and the headers in one string. One handler serves four methods; the first
    // field shows which one arrived.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      std::string text = req.method + "|" + req.body + "|A=" + req.get_header_value("X-A") +
                         "|B=" + (req.has_header("X-B") ? "yes" : "no") +
                         "|Empty=" + (req.has_header("X-Empty") ? "yes" : "no") +
                         "|Host=" + req.get_header_value("Host");
      res.set_content(text, "text/plain");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    // Holds the whole answer, status line included, until Release() or 3 s. The predicate is
    // checked before sleeping, so once released_ is true the answer comes at once.
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(release_mutex_);
      release_cv_.wait_for(lock, 3s, [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    // Sends the headers and one byte, then keeps the transfer open until Release() or 5 s. The
    // client therefore sees a response that has begun and delivered body data but has not ended.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        sink.write("x", 1);
        std::unique_lock lock(release_mutex_);
        release_cv_.wait_for(lock, 5s, [this] { return released_; });
        sink.done();
        return true;
      });
    });
    // Like /stall, but the single byte also waits, for drip_ or 5 s. That lets a test choose when
    // the client's body callback runs.
    s.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        std::unique_lock lock(release_mutex_);
        release_cv_.wait_for(lock, 5s, [this] { return drip_; });
        // The lock is dropped around the write, so a write that blocks on the socket does not keep
        // the test from setting a flag or other handlers from waiting.
        lock.unlock();
        sink.write("y", 1);
        lock.lock();
        release_cv_.wait_for(lock, 5s, [this] { return released_; });
        sink.done();
        return true;
      });
    });
    // Sets no status itself: cpp-httplib cuts content given this way to the requested range and
    // picks 200, 206 or 416.
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(FileBody(), "application/octet-stream");
    });
    s.Get("/whole", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;  // a server that ignores ranges
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        std::string body = FileBody();
        sink.write(body.data(), body.size());
        sink.done();
        return true;
      });
    });
    // Promises 1000 bytes and breaks off after 500 when no range is asked for. With a Range header
    // it hands over the full body and cpp-httplib cuts it, so "500-" yields exactly the missing
    // second half.
    s.Get("/cut", [](const httplib::Request& req, httplib::Response& res) {
      if (req.has_header("Range")) {
        res.set_content(FileBody(), "application/octet-stream");
        return;
      }
      res.set_content_provider(1000, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The provider is called again with the offset reached so far: 0
                                 // the first time, which sends 500 bytes, then 500, where
                                 // returning false makes the server close the connection short of
                                 // its Content-Length.
                                 if (offset >= 500) return false;  // the connection drops halfway
                                 // The temporary string lives until the end of this statement,
                                 // which covers the write that reads from it.
                                 sink.write(FileBody().data(), 500);
                                 return true;
                               });
    });
    // The client's own port identifies the TCP connection: two answers with the same number came
    // over the same one.
    s.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    s.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("none", "text/plain");
    });
    // A request sent to a proxy names the absolute URL as its target, so the pattern accepts
    // anything ahead of /proxied. The Host header in the answer shows which site the client meant.
    s.Get(R"(.*/proxied)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("proxied " + req.get_header_value("Host"), "text/plain");
    });
    server_.Start();
    ASSERT_TRUE(netlib_startup());
  }

  // The order matters. Releasing first frees handlers that would otherwise hold server workers for
  // seconds; the shutdown then ends what is in flight and closes kept-alive connections; the
  // delivery call hands out finishes still queued; the server stops last, with no client left for
  // it to wait on.
  void TearDown() override {
    Release();
    netlib_shutdown();
    netlib_handle_response();
    netlib_set_log_output_callback(nullptr, nullptr);
    server_.Stop();
  }

  // The flag changes under the mutex, so a handler cannot check it, miss the notification and then
  // sleep out its full bound. Nothing sets it back to false, so after one call /slow and /stall
  // stop holding answers for the rest of the test.
  void Release() {
    {
      std::lock_guard lock(release_mutex_);
      released_ = true;
    }
    release_cv_.notify_all();
  }

  LoopbackHttpServer server_;
  // Guards released_ and drip_, which the test's threads write and the server's worker threads
  // read.
  std::mutex release_mutex_;
  std::condition_variable release_cv_;
  bool released_ = false;
  bool drip_ = false;  // /drip sends its byte
};

TEST_F(NetlibHttpTest, CallbacksOfOneAttemptComeInOrderAndFinishOnce) {
  RecordedHttp request(server_.base() + "/hello");
  ASSERT_TRUE(request.PerformAndWait());
  std::vector<std::string> events = request.recorder.Events();
  // Header events are left out because the server adds headers of its own; the one header that
  // matters is looked up in the full list below.
  EXPECT_EQ(WithoutHeaders(events),
            (std::vector<std::string>{"begin", "start 200 OK", "body", "finish_response", "finish 0"}));
  EXPECT_NE(std::find(events.begin(), events.end(), "header X-Test: 1"), events.end());
  EXPECT_EQ(request.recorder.Body(), "hello world");
  EXPECT_EQ(netlib_get_http_request_retry_count(request.handle), 0u);
  EXPECT_EQ(std::string(netlib_get_http_request_real_url(request.handle)), server_.base() + "/hello");
  EXPECT_EQ(std::string(netlib_get_http_request_channel_ip(request.handle)), "127.0.0.1");
  EXPECT_EQ(std::string(netlib_get_http_request_error_message(request.handle)), "");

  // Another delivery with nothing new must not repeat the finish.
  netlib_handle_response();
  EXPECT_EQ(request.recorder.finishes(), 1);
}

TEST_F(NetlibHttpTest, FinishArrivesOnlyInsideHandleResponse) {
  RecordedHttp request(server_.base() + "/hello");
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  ASSERT_TRUE(netlib_wait_for_response(5000));  // the finish waits on the network thread's side
  // The response's own events have arrived although netlib_handle_response was not called; just
  // the finish is held back for it.
  EXPECT_TRUE(request.recorder.Has("finish_response"));
  EXPECT_EQ(request.recorder.finishes(), 0);
  netlib_handle_response();
  EXPECT_EQ(request.recorder.finishes(), 1);
}

TEST_F(NetlibHttpTest, WaitForResponseSleepsUntilAFinishOrItsTimeLimit) {
  EXPECT_FALSE(netlib_wait_for_response(0));
  EXPECT_FALSE(netlib_wait_for_response(20));  // nothing in flight: past its watch, then its time limit
  // A finish long after the waiter stopped watching still wakes it before its limit.
  RecordedHttp request(server_.base() + "/slow");
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  // Releases the answer from a second thread, because this one is blocked in
  // netlib_wait_for_response by then.
  std::thread release([this] {
    std::this_thread::sleep_for(50ms);  // the late answer under test
    Release();
  });
  const auto begin = std::chrono::steady_clock::now();
  const bool woken = netlib_wait_for_response(10000);
  const auto waited = std::chrono::steady_clock::now() - begin;
  // Joined before the checks: a std::thread destroyed while still joinable ends the program.
  release.join();
  EXPECT_TRUE(woken);
  // The limit given to the wait was 10 s, so returning within 5 s means the finish woke it. /slow
  // answers after 3 s by itself, which keeps the bound valid even if the releasing thread is late.
  EXPECT_LT(waited, 5s);
  netlib_handle_response();
  EXPECT_EQ(request.recorder.finishes(), 1);
}

TEST_F(NetlibHttpTest, PerformWhileInFlightIsRefused) {
  RecordedHttp request(server_.base() + "/slow");
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  // The refused call must leave the first request alone: it still finishes, exactly once, after
  // the release below.
  EXPECT_FALSE(netlib_perform_http_request(request.handle));
  EXPECT_FALSE(netlib_perform_http_request(nullptr));
  Release();
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() == 1; }));
}

TEST_F(NetlibHttpTest, NotStartedLibraryFinishesWithError) {
  // SetUp has already started the library, so it is stopped here first. The perform is still
  // accepted and the failure comes through the finish callback, with no begin event since no
  // attempt was made. TearDown then shuts down a second time, which has to work as well.
  netlib_shutdown();
  RecordedHttp request(server_.base() + "/hello");
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_ERROR);
  EXPECT_EQ(std::string(netlib_get_http_request_error_message(request.handle)), "netlib is not started");
  EXPECT_EQ(request.recorder.Events(), (std::vector<std::string>{"finish 1"}));
}

TEST_F(NetlibHttpTest, MethodBodyAndHeaderLines) {
  // expected_prefix is the start of the /echo answer, "method|body|". The lower-case "get" row
  // expects "GET", so the method name must be upper-cased on its way out.
  struct Case {
    const char* method;
    std::string body;
    std::string expected_prefix;
  };
  const Case cases[] = {
      {"POST", "payload", "POST|payload|"},
      {"PUT", "put-body", "PUT|put-body|"},
      {"DELETE", "", "DELETE||"},
      {"get", "", "GET||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    RecordedHttp request(server_.base() + "/echo");
    netlib_set_http_request_method(request.handle, c.method);
    netlib_set_http_request_body(request.handle, c.body.data(), static_cast<int64_t>(c.body.size()));
    netlib_append_http_request_header(request.handle, "X-A: 1");
    netlib_append_http_request_header(request.handle, "X-B: 2");
    // A name followed by a semicolon is libcurl's notation for a header with an empty value. This
    // server does not report such a header, hence Empty=no below; the next test checks the raw
    // bytes instead.
    netlib_append_http_request_header(request.handle, "X-Empty;");
    // The name differs in case from the appended "X-B", so removal must ignore case.
    netlib_remove_http_request_header(request.handle, "x-b");
    ASSERT_TRUE(request.PerformAndWait());
    EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
    std::string expected = c.expected_prefix + "A=1|B=no|Empty=no|Host=127.0.0.1:" + std::to_string(server_.port());
    EXPECT_EQ(request.recorder.Body(), expected);
  }
}

TEST_F(NetlibHttpTest, HeaderLinesReachTheWireAsGiven) {
  // cpp-httplib drops headers with empty values, so this one reads the raw request bytes.
  RawTcpServer raw;
  RecordedHttp request(raw.base() + "/raw");
  netlib_append_http_request_header(request.handle, "X-A: 1");
  netlib_append_http_request_header(request.handle, "X-Empty;");
  netlib_append_http_request_header(request.handle, "Accept:");  // drops the library's own Accept line
  netlib_append_http_request_header(request.handle, "X-Gone: 1");
  netlib_append_http_request_header(request.handle, "x-gone: 2");
  // One removal must drop both lines appended above, whatever their case. The checks look for
  // "gone" and "Gone" separately because find is case-sensitive.
  netlib_remove_http_request_header(request.handle, "X-GONE");
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  std::string wire = raw.Request();
  EXPECT_NE(wire.find("\r\nX-A: 1\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nX-Empty:\r\n"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("Accept:"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("gone"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("Gone"), std::string::npos) << wire;
}

TEST_F(NetlibHttpTest, EachRequestOnAReusedTransferCarriesOnlyItsOwnSettings) {
  // One after another, so every request reuses the easy handle the previous one left configured.
  RawTcpServer raw;
  // Takes the text after the last colon of the base URL; going through a number keeps just the
  // digits, so the port can be put into other URLs.
  const std::string port = std::to_string(std::stoi(raw.base().substr(raw.base().rfind(':') + 1)));
  // set runs after the URL is given and before the perform; present and absent are texts looked
  // for in the raw bytes the server received.
  struct Case {
    const char* name;
    std::string url;
    std::function<void(RecordedHttp&)> set;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    int32_t result = NETLIB_SUCCEEDED;
  };
  const std::string body = "abc";
  // The order of the rows is the test: a row that sets something is followed by one that must not
  // inherit it. The range precedes a plain GET, the POST body a GET without Content-Length, the
  // proxy a direct request, and the connect IP a URL with another address.
  const Case cases[] = {
      {"header and range", raw.base() + "/raw",
       [](RecordedHttp& r) {
         netlib_append_http_request_header(r.handle, "X-A: 1");
         r.recorder.range_at_begin = [](size_t) { return std::string("0-9"); };
       },
       {"GET /raw HTTP/1.1\r\n", "\r\nX-A: 1\r\n", "\r\nRange: bytes=0-9\r\n"}, {}},
      {"plain GET", raw.base() + "/raw", [](RecordedHttp&) {}, {"GET /raw HTTP/1.1\r\n"}, {"X-A", "Range"}},
      {"HEAD", raw.base() + "/raw", [](RecordedHttp& r) { netlib_set_http_request_method(r.handle, "HEAD"); },
       {"HEAD /raw HTTP/1.1\r\n"}, {}},
      {"POST with a body", raw.base() + "/raw",
       [&](RecordedHttp& r) {
         netlib_set_http_request_method(r.handle, "POST");
         netlib_set_http_request_body(r.handle, body.data(), static_cast<int64_t>(body.size()));
       },
       {"POST /raw HTTP/1.1\r\n", "\r\nContent-Length: 3\r\n"}, {}},
      {"GET after the POST", raw.base() + "/raw", [](RecordedHttp&) {}, {"GET /raw HTTP/1.1\r\n"},
       {"Content-Length"}},
      {"through a proxy", "http://netlib-proxy-target.invalid/p",
       [&](RecordedHttp& r) { netlib_set_http_request_proxy(r.handle, raw.base().c_str()); },
       {"GET http://netlib-proxy-target.invalid/p HTTP/1.1\r\n"}, {}},
      {"direct after the proxy", raw.base() + "/raw", [](RecordedHttp&) {}, {"GET /raw HTTP/1.1\r\n"}, {}},
      {"to a connect IP", "http://netlib-connect.invalid:" + port + "/raw",
       [](RecordedHttp& r) { netlib_set_http_request_connect_ip(r.handle, "127.0.0.1"); },
       {"\r\nHost: netlib-connect.invalid:" + port + "\r\n"}, {}},
      // The server listens on 127.0.0.1 only: this one connects where its URL says and is refused.
      {"elsewhere after the connect IP", "http://127.0.0.2:" + port + "/raw", [](RecordedHttp&) {}, {}, {},
       NETLIB_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedHttp request(c.url);
    c.set(request);
    ASSERT_TRUE(request.PerformAndWait());
    EXPECT_EQ(request.recorder.result(), c.result);
    // The last row is refused before it reaches this server, so it lists no texts and depends on
    // its result alone.
    const std::string wire = raw.Request();
    for (const std::string& text : c.present) EXPECT_NE(wire.find(text), std::string::npos) << text << " in " << wire;
    for (const std::string& text : c.absent) EXPECT_EQ(wire.find(text), std::string::npos) << text << " in " << wire;
  }
}

TEST_F(NetlibHttpTest, StatusOutside2xxIsStillSucceededWithItsStatus) {
  RecordedHttp request(server_.base() + "/status/404");
  ASSERT_TRUE(request.PerformAndWait());
  // The result speaks of the transfer, not of the HTTP status: a complete 404 answer counts as
  // succeeded, and the caller learns the status from the start event.
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_TRUE(request.recorder.Has("start 404 Not Found"));
}

TEST_F(NetlibHttpTest, KeepAliveReusesTheConnection) {
  RecordedHttp first(server_.base() + "/port");
  ASSERT_TRUE(first.PerformAndWait());
  // Created only after the first has finished, so its connection is idle and can be taken over.
  RecordedHttp second(server_.base() + "/port");
  ASSERT_TRUE(second.PerformAndWait());
  // Without this check two empty bodies would compare equal and pass for a reused connection.
  EXPECT_FALSE(first.recorder.Body().empty());
  EXPECT_EQ(first.recorder.Body(), second.recorder.Body());
}

TEST_F(NetlibHttpTest, ConnectIpKeepsTheHostName) {
  std::string port = std::to_string(server_.port());
  // Names under .invalid do not resolve by standard, so success shows that the connect IP replaced
  // the lookup, while the Host header still carries the name and port from the URL.
  RecordedHttp request("http://netlib-connect.invalid:" + port + "/echo");
  netlib_set_http_request_connect_ip(request.handle, "127.0.0.1");
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_NE(request.recorder.Body().find("Host=netlib-connect.invalid:" + port), std::string::npos);
  EXPECT_EQ(std::string(netlib_get_http_request_channel_ip(request.handle)), "127.0.0.1");
}

TEST_F(NetlibHttpTest, DomainIpTableReplacesNameResolution) {
  // The table works by host name for later requests, unlike the connect IP, which is set on one
  // handle. The port still comes from the URL.
  ASSERT_TRUE(netlib_load_domain_ip("netlib-domain.invalid", "127.0.0.1"));
  RecordedHttp request("http://netlib-domain.invalid:" + std::to_string(server_.port()) + "/hello");
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_EQ(request.recorder.Body(), "hello world");
}

TEST_F(NetlibHttpTest, ProxyCarriesTheRequest) {
  RecordedHttp request("http://netlib-proxy-target.invalid/proxied");
  // The test server plays the proxy. The target name cannot be resolved, so the request succeeds
  // only if the proxy is contacted and given the full URL.
  netlib_set_http_request_proxy(request.handle, server_.base().c_str());
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_EQ(request.recorder.Body(), "proxied netlib-proxy-target.invalid");
}

TEST_F(NetlibHttpTest, RetriesWalkTheChannelListAfterARefusedConnection) {
  RefusingPort refusing;
  std::vector<std::string> urls = {refusing.base(), server_.base()};
  // These pointers refer to the strings in urls, which must stay unchanged until the load call is
  // done.
  const char* pointers[] = {urls[0].c_str(), urls[1].c_str()};
  // The list is registered under its own first base URL, the one the request below starts with;
  // that is how the retry finds the second entry.
  ASSERT_TRUE(netlib_load_channel_config_array(urls[0].c_str(), pointers, 2));

  RecordedHttp request(refusing.base() + "/hello?x=1", 5000, 3);
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  // The refused attempt leaves just its begin; reset marks the change to the next attempt. One
  // retry out of three allowed is used, and the path and query move over unchanged to the new base
  // URL.
  EXPECT_EQ(WithoutHeaders(request.recorder.Events()),
            (std::vector<std::string>{"begin", "reset", "begin", "start 200 OK", "body", "finish_response",
                                      "finish 0"}));
  EXPECT_EQ(netlib_get_http_request_retry_count(request.handle), 1u);
  EXPECT_EQ(std::string(netlib_get_http_request_real_url(request.handle)), server_.base() + "/hello?x=1");
}

TEST_F(NetlibHttpTest, ChannelListAsOneTextWalksTheSameWay) {
  RefusingPort refusing;
  std::string list = refusing.base() + ", " + server_.base();
  // A list of separators and blanks holds no URL and is refused, as is an empty array.
  EXPECT_FALSE(netlib_load_channel_config("empty", " , "));
  EXPECT_FALSE(netlib_load_channel_config_array("none", nullptr, 0));
  ASSERT_TRUE(netlib_load_channel_config("text-list", list.c_str()));
  // A single retry is allowed, so the walk must go straight to the second entry: the first one
  // refuses connections and would use up the last attempt. The key in front of "/hello" is
  // replaced by the server's base URL, without the blank that followed the comma.
  RecordedHttp request("text-list/hello", 5000, 1);
  ASSERT_TRUE(request.PerformAndWait());
  // The key itself is not a URL: the first attempt fails, the retry takes the list's second base URL.
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_EQ(std::string(netlib_get_http_request_real_url(request.handle)), server_.base() + "/hello");
}

TEST_F(NetlibHttpTest, RetriesEndAfterTheMaximumWithTheLastError) {
  RefusingPort refusing;
  RecordedHttp request(refusing.base() + "/hello", 5000, 2);
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_ERROR);
  // The maximum counts retries, not attempts: 2 retries make 3 begins with a reset between each
  // pair, and just the last failure is reported as a finish.
  EXPECT_EQ(request.recorder.Events(),
            (std::vector<std::string>{"begin", "reset", "begin", "reset", "begin", "finish 1"}));
  EXPECT_EQ(netlib_get_http_request_retry_count(request.handle), 2u);
  EXPECT_NE(std::string(netlib_get_http_request_error_message(request.handle)), "");
}

TEST_F(NetlibHttpTest, TimeLimitEndsWithTimeout) {
  RecordedHttp request(server_.base() + "/slow", 200, 0);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_TIMEOUT);
  // The handler holds its answer for 3 s, so ending within 2 s shows that the 200 ms limit stopped
  // the request.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(NetlibHttpTest, LowSpeedLimitEndsWithTimeout) {
  // /stall goes quiet after one byte and would complete normally after 5 s, and the time limit is
  // 10 s. With a wait of 6 s, a timeout can therefore come only from the low-speed threshold.
  RecordedHttp request(server_.base() + "/stall", 10000, 0);
  netlib_set_http_request_low_speed_threshold(request.handle, 1000, 1);
  ASSERT_TRUE(request.PerformAndWait(6000ms));
  EXPECT_EQ(request.recorder.result(), NETLIB_TIMEOUT);
  EXPECT_TRUE(request.recorder.Has("finish_response"));
}

TEST_F(NetlibHttpTest, AbortInFlightEndsOnceWithAbort) {
  // Three retries are allowed on purpose: an abort must end the request for good instead of
  // starting another attempt.
  RecordedHttp request(server_.base() + "/stall", 10000, 3);
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  // Waits until body data has arrived, so the abort hits a response under way; that is why
  // finish_response is expected too.
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.Has("body"); }));
  netlib_abort_http_request(request.handle, "stopped by test");
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(request.recorder.result(), NETLIB_ABORT);
  EXPECT_EQ(std::string(netlib_get_http_request_error_message(request.handle)), "stopped by test");
  EXPECT_EQ(request.recorder.Events().back(), "finish 4");
  EXPECT_TRUE(request.recorder.Has("finish_response"));
  netlib_flush_request();  // the network thread has seen every abort posted
  netlib_handle_response();
  EXPECT_EQ(request.recorder.finishes(), 1);
  netlib_abort_http_request(request.handle, "idle");  // nothing in flight: no second finish
  netlib_handle_response();
  EXPECT_EQ(request.recorder.finishes(), 1);
}

TEST_F(NetlibHttpTest, ShutdownEndsEveryRequestInFlightWithAbortAndStartsAgain) {
  std::vector<std::unique_ptr<RecordedHttp>> requests;
  for (int i = 0; i < 5; ++i) {
    // Odd numbers hold before the status line and even ones in the middle of a body, so the
    // shutdown meets both states.
    requests.push_back(std::make_unique<RecordedHttp>(server_.base() + (i % 2 ? "/slow" : "/stall")));
    ASSERT_TRUE(netlib_perform_http_request(requests.back()->handle));
  }
  // Makes sure the network thread has taken all five requests before the shutdown, so they are in
  // flight and not merely posted.
  netlib_flush_request();
  netlib_shutdown();
  // Finishes produced by the shutdown are still delivered after it, by the usual call on this
  // thread.
  netlib_handle_response();
  for (auto& request : requests) {
    EXPECT_EQ(request->recorder.finishes(), 1);
    EXPECT_EQ(request->recorder.result(), NETLIB_ABORT);
  }
  // The handlers of the aborted requests may still be waiting; this gives the server its workers
  // back before the library starts again.
  Release();

  ASSERT_TRUE(netlib_startup());
  RecordedHttp after(server_.base() + "/hello");
  ASSERT_TRUE(after.PerformAndWait());
  EXPECT_EQ(after.recorder.result(), NETLIB_SUCCEEDED);
}

TEST_F(NetlibHttpTest, ResetRequestAbortsEverythingInFlight) {
  RecordedHttp request(server_.base() + "/slow");
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  netlib_flush_request();
  // Unlike a shutdown, this leaves the library started; the request ends with an abort that is
  // delivered in the usual way.
  netlib_reset_request();
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(request.recorder.result(), NETLIB_ABORT);
}

TEST_F(NetlibHttpTest, RangesGive206Or200Or416) {
  struct Case {
    const char* path;
    const char* range;
    const char* start;
    std::string body;
  };
  // The body has 1000 bytes: "100-" leaves 900, "0-99" includes both ends and gives 100, and
  // "2000-" starts past the end. A server that ignores the range answers 200 with the full body,
  // which the caller must tell apart by the status.
  const Case cases[] = {
      {"/file", "100-", "start 206 Partial Content", FileBody().substr(100)},
      {"/file", "0-99", "start 206 Partial Content", FileBody().substr(0, 100)},
      {"/whole", "100-", "start 200 OK", FileBody()},
      {"/file", "2000-", "start 416 Range Not Satisfiable", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.range);
    RecordedHttp request(server_.base() + c.path);
    std::string range = c.range;
    request.recorder.range_at_begin = [range](size_t) { return range; };
    ASSERT_TRUE(request.PerformAndWait());
    EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
    EXPECT_TRUE(request.recorder.Has(c.start));
    // The text of the 416 answer is left unchecked; its row gives no body to compare.
    if (!c.body.empty()) {
      EXPECT_EQ(request.recorder.Body(), c.body);
    }
  }
}

TEST_F(NetlibHttpTest, CutDownloadResumesWithARangeOnTheRetry) {
  RecordedHttp request(server_.base() + "/cut", 5000, 2);
  // Called at each begin with the bytes recorded so far. The first attempt gets 0 and asks for no
  // range; after the cut it gets 500 and asks for "500-". The recorder keeps bytes across
  // attempts, so 500 + 500 make up the full body.
  request.recorder.range_at_begin = [](size_t received) {
    return received ? std::to_string(received) + "-" : std::string();
  };
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  EXPECT_EQ(request.recorder.Body(), FileBody());
  EXPECT_EQ(WithoutHeaders(request.recorder.Events()),
            (std::vector<std::string>{"begin", "start 200 OK", "body", "finish_response", "reset", "begin",
                                      "start 206 Partial Content", "body", "finish_response", "finish 0"}));
  EXPECT_EQ(netlib_get_http_request_retry_count(request.handle), 1u);
}

TEST_F(NetlibHttpTest, RangeHoldsForOneAttemptOnly) {
  // The first attempt asks for a range and its answer is refused; the retry's begin sets no range.
  RecordedHttp request(server_.base() + "/file", 5000, 1);
  int begins = 0;
  request.recorder.range_at_begin = [&begins](size_t) { return ++begins == 1 ? std::string("100-") : std::string(); };
  // A lambda passed as a plain function pointer cannot capture, so the counter is static. It is
  // atomic because the callback may run on another thread, and set to 0 here because a static
  // keeps its value when the test is repeated in one process.
  static std::atomic<int> checks{0};
  checks = 0;
  netlib_set_http_request_check_response_callback(request.handle, nullptr, [](void*) -> const char* {
    // Returning a text refuses the answer and leads to a retry; null accepts it. fetch_add gives
    // the old value, so only the first check refuses.
    return checks.fetch_add(1) == 0 ? "refuse the first" : nullptr;
  });
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
  std::vector<std::string> events = WithoutHeaders(request.recorder.Events());
  EXPECT_EQ(events, (std::vector<std::string>{"begin", "start 206 Partial Content", "body", "finish_response",
                                              "reset", "begin", "start 200 OK", "body", "finish_response",
                                              "finish 0"}));
  // The recorder keeps the refused answer's bytes as well: 900 from the range, then all 1000 from
  // the retry. A range left over from the first attempt would give 900 twice.
  EXPECT_EQ(request.recorder.Body(), FileBody().substr(100) + FileBody());
}

TEST_F(NetlibHttpTest, CheckResponseRefusalIsRetriedThenReportedAsExcept) {
  RecordedHttp request(server_.base() + "/hello", 5000, 1);
  netlib_set_http_request_check_response_callback(request.handle, nullptr,
                                                  [](void*) -> const char* { return "bad answer"; });
  ASSERT_TRUE(request.PerformAndWait());
  EXPECT_EQ(request.recorder.result(), NETLIB_EXCEPT);
  EXPECT_EQ(std::string(netlib_get_http_request_error_message(request.handle)), "bad answer");
  EXPECT_EQ(netlib_get_http_request_retry_count(request.handle), 1u);
}

TEST_F(NetlibHttpTest, UploadCallbacksSendTheBodyInPieces) {
  struct Source {
    std::string text = "piece-by-piece";
    size_t sent = 0;
  };
  // Hands over at most 4 bytes a call, less if the buffer or the remaining text is smaller. The 14
  // characters go out as 4, 4, 4 and 2; a further call returns 0, which marks the end when no size
  // was announced.
  auto fill = [](void* context, uint8_t* buffer, int32_t room) -> int32_t {
    auto& source = *static_cast<Source*>(context);
    size_t n = std::min<size_t>({source.text.size() - source.sent, static_cast<size_t>(room), 4});
    std::memcpy(buffer, source.text.data() + source.sent, n);
    source.sent += n;
    return static_cast<int32_t>(n);
  };
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "sized");
    // A new source for each round, since sent is not rewound once the text has been read.
    Source source;
    RecordedHttp request(server_.base() + "/echo");
    netlib_set_http_request_method(request.handle, "POST");
    if (chunked) {
      netlib_set_http_request_chunked_body_callback(request.handle, &source, fill);
    } else {
      netlib_set_http_request_upload_body_callback(request.handle, &source, fill,
                                                   static_cast<int64_t>(source.text.size()));
    }
    ASSERT_TRUE(request.PerformAndWait());
    // The prefix is 20 characters long: "POST|", the 14 of the text and the closing '|'. It
    // matches only if the pieces arrive complete and in order.
    EXPECT_EQ(request.recorder.Body().substr(0, 20), "POST|piece-by-piece|");
  }
}

TEST_F(NetlibHttpTest, ManyConcurrentRequestsAllFinishOnce) {
  constexpr int kRequests = 64;
  std::vector<std::unique_ptr<RecordedHttp>> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(std::make_unique<RecordedHttp>(server_.base() + "/hello"));
    netlib_set_http_request_message_id(requests.back()->handle, static_cast<uint64_t>(i + 1));
    ASSERT_TRUE(netlib_perform_http_request(requests.back()->handle));
  }
  ASSERT_TRUE(PumpUntil(
      [&] {
        return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->recorder.finishes() > 0; });
      },
      20000ms));
  // The wait above accepts one or more finishes, so a request that finished twice gets here and
  // fails this check instead of stalling the wait.
  for (auto& request : requests) {
    EXPECT_EQ(request->recorder.finishes(), 1);
    EXPECT_EQ(request->recorder.Body(), "hello world");
  }
}

// Requests performed from finish callbacks wake the network thread after every few posts and once
// netlib_handle_response has delivered its batch. With a one-minute polling interval a wake-up owed and
// never given would leave a chain waiting far beyond the bound here. One chain alone has nothing else
// that could wake the thread; eight chains post batches.
TEST_F(NetlibHttpTest, RequestsPerformedFromFinishCallbacksStartWhenTheDeliveryEnds) {
  // A chain performs its next request from the finish callback of the previous one, on one handle,
  // until length finishes are counted. A refused perform ends the chain early and is counted in
  // failed.
  struct Chain {
    netlib_http_request_handle handle = netlib_create_http_request();
    std::string url;
    int finished = 0;
    int failed = 0;
    int length = 0;
    void Perform() {
      netlib_set_http_request_url(handle, url.c_str());
      netlib_set_http_request_timeout(handle, 60000);
      netlib_set_http_request_finish_callback(handle, this, &Chain::OnFinish);
      if (!netlib_perform_http_request(handle)) ++failed;
    }
    static void OnFinish(void* context, int32_t result) {
      auto& chain = *static_cast<Chain*>(context);
      ++chain.finished;
      if (result != NETLIB_SUCCEEDED) ++chain.failed;
      // The handle is reset before it is used again, and Perform then sets the URL, time limit and
      // callback anew for the next request.
      netlib_reset_http_request(chain.handle);
      if (chain.finished < chain.length) chain.Perform();
    }
  };
  netlib_set_polling_interval(60000);
  for (const int chainCount : {1, 8}) {
    SCOPED_TRACE(chainCount);
    constexpr int kPerChain = 30;
    // The callbacks hold pointers to these elements, so the vector gets its full size at once and
    // must not grow or be copied while chains run.
    std::vector<Chain> chains(chainCount);
    for (Chain& chain : chains) {
      chain.url = server_.base() + "/hello";
      chain.length = kPerChain;
      chain.Perform();
    }
    // Plain ints are enough: finish callbacks run inside netlib_handle_response, which the pump
    // calls on this same thread.
    auto finished = [&] {
      int total = 0;
      for (const Chain& chain : chains) total += chain.finished;
      return total;
    };
    const bool done = PumpUntil([&] { return finished() == chainCount * kPerChain; }, 20000ms);
    for (Chain& chain : chains) {
      EXPECT_EQ(chain.failed, 0);
      netlib_release_http_request(chain.handle);
    }
    EXPECT_TRUE(done) << finished() << " of " << chainCount * kPerChain << " finished";
  }
  // The fixture does not restore the interval, so the one-minute value would stay in force for
  // later tests in this process.
  netlib_set_polling_interval(1000);
}

TEST_F(NetlibHttpTest, HandleResetAndReleaseAtAnyPointEndSilently) {
  // Handles are reset or released while their requests are queued, connecting, or streaming a body.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<RecordedHttp>> requests;
    for (int i = 0; i < 12; ++i) {
      requests.push_back(std::make_unique<RecordedHttp>(server_.base() + (i % 3 ? "/stall" : "/hello")));
      ASSERT_TRUE(netlib_perform_http_request(requests.back()->handle));
      // Numbers 0, 4 and 8 are reset right after posting, and the odd ones further down at the
      // round's chosen point. The remaining even ones are left until their release; of these, 2
      // and 10 are on /stall and so may still be streaming.
      if (i % 4 == 0) netlib_reset_http_request(requests.back()->handle);
    }
    // Round 0 at once, round 1 once a request has begun, round 2 once a body is streaming.
    auto reached = [&](const char* event) {
      return std::any_of(requests.begin(), requests.end(), [&](auto& r) { return r->recorder.Has(event); });
    };
    const char* point = round == 1 ? "begin" : round == 2 ? "body" : nullptr;
    if (point) {
      ASSERT_TRUE(PollUntil([&] { return reached(point); }));
    }
    for (size_t i = 0; i < requests.size(); ++i) {
      if (i % 2) netlib_reset_http_request(requests[i]->handle);
    }
    netlib_handle_response();
    requests.clear();  // releases every handle, some still in flight
    // Delivers again after the handles are gone: a finish still queued for one of them must not
    // reach its destroyed recorder.
    netlib_handle_response();
  }
  // An ordinary request afterwards shows that the network thread came through all three rounds in
  // working order.
  RecordedHttp after(server_.base() + "/hello");
  ASSERT_TRUE(after.PerformAndWait());
  EXPECT_EQ(after.recorder.result(), NETLIB_SUCCEEDED);
}

TEST_F(NetlibHttpTest, ResetHandleIsReusableForANewRequest) {
  RecordedHttp request(server_.base() + "/slow");
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  netlib_reset_http_request(request.handle);
  Recorder second;
  // Attached only after the reset, because settings made while a request is in flight are ignored.
  // From here on, events of the old request would show up in the wrong recorder or in the first
  // one, which must stay without a finish.
  second.Attach(request.handle);
  netlib_set_http_request_url(request.handle, (server_.base() + "/hello").c_str());
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  ASSERT_TRUE(PumpUntil([&] { return second.finishes() > 0; }));
  EXPECT_EQ(second.Body(), "hello world");
  // Lets the abandoned /slow handler answer, then flushes and delivers, so that a stray finish
  // from the old request would have had its chance to appear before the last check.
  Release();
  netlib_flush_request();
  netlib_handle_response();
  EXPECT_EQ(request.recorder.finishes(), 0);
}

TEST_F(NetlibHttpTest, ReleaseInsideTheFinishCallbackIsSafe) {
  struct Owner {
    netlib_http_request_handle handle = netlib_create_http_request();
    std::string url;
    int32_t result = -1;
    std::string error;
  } owner;
  owner.url = server_.base() + "/hello";
  netlib_set_http_request_url(owner.handle, owner.url.c_str());
  netlib_set_http_request_finish_callback(owner.handle, &owner, [](void* context, int32_t result) {
    auto& self = *static_cast<Owner*>(context);
    self.result = result;
    // Copies the real URL out before the release, the last read made through the handle. The field
    // holds that URL here, not an error text.
    self.error = netlib_get_http_request_real_url(self.handle);
    netlib_release_http_request(self.handle);
    // Null tells the pump below that the callback has run to its end, release included.
    self.handle = nullptr;
  });
  ASSERT_TRUE(netlib_perform_http_request(owner.handle));
  ASSERT_TRUE(PumpUntil([&] { return owner.handle == nullptr; }));
  EXPECT_EQ(owner.result, NETLIB_SUCCEEDED);
  EXPECT_EQ(owner.error, owner.url);
}

TEST_F(NetlibHttpTest, SettingsWhileInFlightAreIgnored) {
  RecordedHttp request(server_.base() + "/slow");
  ASSERT_TRUE(netlib_perform_http_request(request.handle));
  netlib_set_http_request_url(request.handle, "http://127.0.0.1:1/elsewhere");
  Release();
  ASSERT_TRUE(PumpUntil([&] { return request.recorder.finishes() > 0; }));
  EXPECT_EQ(std::string(netlib_get_http_request_real_url(request.handle)), server_.base() + "/slow");
}

// An answer that is not HTTP, or a broken status line (a captive portal, a wrong service), is a transport
// failure for an http URL: the retry takes the channel list's next base URL.
TEST_F(NetlibHttpTest, GarbageAnswersWalkTheChannelList) {
  const char* answers[] = {
      "SSH-2.0-OpenSSH_9.2\r\n",
      "<html><body>Please log in to the hotel network</body></html>\r\n",
      "HTTP/1.1 OK-ish\r\n\r\n",
  };
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    RawTcpServer junk(answer);
    std::vector<std::string> urls = {junk.base(), server_.base()};
    const char* pointers[] = {urls[0].c_str(), urls[1].c_str()};
    // The list is loaded again in each round because the junk server, whose base URL is the key,
    // is a new one each time.
    ASSERT_TRUE(netlib_load_channel_config_array(urls[0].c_str(), pointers, 2));

    RecordedHttp request(junk.base() + "/hello", 5000, 1);
    ASSERT_TRUE(request.PerformAndWait());
    EXPECT_EQ(request.recorder.result(), NETLIB_SUCCEEDED);
    EXPECT_EQ(request.recorder.Body(), "hello world");
    EXPECT_EQ(std::string(netlib_get_http_request_real_url(request.handle)), server_.base() + "/hello");
    EXPECT_EQ(netlib_get_http_request_retry_count(request.handle), 1u);

    RecordedHttp alone(junk.base() + "/hello", 5000, 0);  // nowhere else to go: the garbage is reported
    // A count of 1 passes just the junk server's entry, so the good server is not on offer to this
    // request.
    ASSERT_TRUE(netlib_load_channel_config_array(urls[0].c_str(), pointers, 1));
    ASSERT_TRUE(alone.PerformAndWait());
    EXPECT_EQ(alone.recorder.result(), NETLIB_ERROR);
  }
}

// The caller frees a POST body as soon as reset or release of its in-flight handle returns: nothing of it
// may be read afterwards (ASan reports a read of the freed body). To hold the network thread inside
// curl_multi_perform at that moment, another transfer's body callback waits (bounded) for the free; the
// upload, later in libcurl's list, is then served by the same perform.
TEST_F(NetlibHttpTest, ResetOrReleaseLetsGoOfAnInFlightBody) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "reset");
    {
      std::lock_guard lock(release_mutex_);
      // Both rounds share the fixture's server, and the first one left drip_ true; without this
      // the second round's byte would go out before the upload is running.
      drip_ = false;
    }
    // OnBody runs during the holder's transfer and reports through inside that it is there. Its
    // wait for freed must be bounded: if the reset or release itself waits for that thread, the
    // free can come only after this callback has returned.
    struct Gate {
      std::mutex mutex;
      std::condition_variable cv;
      bool inside = false;
      bool freed = false;
      static void OnBody(void* context, const uint8_t*, int32_t) {
        auto& gate = *static_cast<Gate*>(context);
        std::unique_lock lock(gate.mutex);
        gate.inside = true;
        gate.cv.notify_all();
        gate.cv.wait_for(lock, 500ms, [&] { return gate.freed; });
      }
    } gate;
    netlib_http_request_handle holder = netlib_create_http_request();
    netlib_set_http_request_url(holder, (server_.base() + "/drip").c_str());
    netlib_set_http_request_download_body_callback(holder, &gate, &Gate::OnBody);
    ASSERT_TRUE(netlib_perform_http_request(holder));
    netlib_flush_request();  // in libcurl's list ahead of the upload

    SinkServer sink;
    // 16 MiB, of which a little over 1 MiB has to arrive before the test goes on, so plenty is
    // left to read when the body is freed. The unique_ptr lets the test free it at an exact point.
    auto body = std::make_unique<std::vector<char>>(16 << 20, 'a');
    netlib_http_request_handle handle = netlib_create_http_request();
    netlib_set_http_request_url(handle, (sink.base() + "/upload").c_str());
    netlib_set_http_request_method(handle, "POST");
    netlib_set_http_request_timeout(handle, 20000);
    netlib_append_http_request_header(handle, "Expect:");  // the body starts at once
    netlib_set_http_request_body(handle, body->data(), static_cast<int64_t>(body->size()));
    ASSERT_TRUE(netlib_perform_http_request(handle));
    ASSERT_TRUE(PollUntil([&] { return sink.received() > (1u << 20); }, 10s));  // the upload is streaming

    {
      std::lock_guard lock(release_mutex_);
      drip_ = true;
    }
    release_cv_.notify_all();
    // Goes on only when the holder's callback is known to be running, so the call below lands
    // while a transfer is being served.
    ASSERT_TRUE(PollUntil([&] {
      std::lock_guard lock(gate.mutex);
      return gate.inside;
    }));
    if (release) {
      netlib_release_http_request(handle);
    } else {
      netlib_reset_http_request(handle);
    }
    // The body goes before freed is set, so when the callback is let go early, any later read of
    // the body would hit memory already given back.
    body.reset();
    {
      std::lock_guard lock(gate.mutex);
      gate.freed = true;
    }
    gate.cv.notify_all();

    // The upload's connection closes although most of the body was not sent, which shows that the
    // transfer ended instead of running on.
    ASSERT_TRUE(PollUntil([&] { return sink.closed(); }, 10s));  // the transfer was dropped
    // The holder's callback points to gate, a local of this round, so the handle is released
    // before gate goes out of scope.
    netlib_release_http_request(holder);
    netlib_handle_response();
    // A reset keeps the handle alive, so it still has to be released; in the other round it is
    // already gone.
    if (!release) netlib_release_http_request(handle);
  }
}

}  // namespace
}  // namespace netlib_test
