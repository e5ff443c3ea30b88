/*
 * Exercises HTTP requests from creation through sending, aborting and reuse, against a loopback
 * server. A request is created by the manager, configured, sent, finished while the manager is
 * pumped and then returned to GeneralHttpRequestPool, unless its callback calls Retain. Because
 * the object is recycled after the callback, results that a test compares later are copied out
 * inside it. The header line helpers and body compression are checked without sending anything.
 */
#include "host/net/http_request.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "host/net/general_http_request.h"
#include "net_test_support.h"

using namespace NetLib;
using net_test::PumpUntil;

namespace {

// Unpacks a body in one inflate call with Z_FINISH. windowBits picks the format in zlib's way: 15
// + 16 expects a gzip wrapper, -15 raw deflate data with no header. Output over 64 KiB does not
// reach Z_STREAM_END, so it comes back as the failure marker, as broken input does.
std::string Inflate(const BufferBlock& body, int windowBits) {
  z_stream stream{};
  inflateInit2(&stream, windowBits);
  std::string out(64 * 1024, '\0');
  stream.next_in = const_cast<Bytef*>(body.Data.data());
  stream.avail_in = static_cast<uInt>(body.Bytes);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : "<inflate failed>";
}

class HttpRequestTest : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    server_.server.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("missing", "text/plain");
    });
    server_.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string seen;
      // The reply lists how the headers arrived: brackets tell an empty value, [], from a header
      // that did not come, absent.
      for (const char* name : {"X-Empty", "X-Null", "X-Value"}) {
        seen += std::string(name) + "=" + (req.has_header(name) ? "[" + req.get_header_value(name) + "]" : "absent") + ";";
      }
      res.set_header("X-Seen", seen);
      res.set_header("X-Multi", "first");
      res.set_content(req.body, "application/octet-stream");
    });
    server_.Start();
    manager_ = std::make_unique<NetLibManagerCore>(net_test::ProductionOptions(server_.base()));
    manager_->Init();
    ASSERT_TRUE(manager_->Working());
  }
  void TearDown() override { manager_.reset(); }

  // Sends and pumps until the callback ran; returns the callback count.
  int SendAndWait(HttpRequest* request) {
    int calls = 0;
    // A callback the test set earlier is chained, not replaced. The wrapper refers to calls on
    // this stack frame, so a request that is retained needs a new callback before it is sent
    // again.
    auto previous = request->Callback;
    request->SetCallback([&calls, previous] {
      ++calls;
      if (previous) previous();
    });
    request->Send();
    EXPECT_TRUE(PumpUntil(*manager_, [&] { return calls > 0; }));
    return calls;
  }

  net_test::LoopbackServer server_;
  std::unique_ptr<NetLibManagerCore> manager_;
};

}  // namespace

TEST(HeaderLines, ValueKinds) {
  // The same three forms as in libcurl's header lists: a value after the colon, a semicolon for a
  // header sent with an empty value, and a bare colon for a header that is left out.
  EXPECT_EQ(HeaderLine("X-A", std::string("v")), "X-A:v");
  EXPECT_EQ(HeaderLine("X-A", std::string()), "X-A;");
  EXPECT_EQ(HeaderLine("X-A", std::nullopt), "X-A:");
}

TEST(HeaderLines, Capture) {
  struct Case {
    const char* line;
    bool captured;
    const char* name;
    const char* value;
  };
  // The split is at the first colon, which leaves the later one in the Location value alone. Names
  // are lower-cased and both sides trimmed; a line with no colon, such as the status line, or with
  // nothing before it gives no header. An empty value still counts.
  const Case cases[] = {
      {"NoColonHere", false, "", ""},
      {": starts with colon", false, "", ""},
      {"  Content-Type :  text/plain  ", true, "content-type", "text/plain"},
      {"Location: http://h/x?a=1", true, "location", "http://h/x?a=1"},
      {"X-Empty:", true, "x-empty", ""},
      {"HTTP/1.1 200 OK", false, "", ""},
  };
  for (const Case& c : cases) {
    auto header = ParseHeaderLine(c.line);
    ASSERT_EQ(header.has_value(), c.captured) << c.line;
    if (!header) continue;
    EXPECT_EQ(header->first, c.name);
    EXPECT_EQ(header->second, c.value);
  }
}

TEST_F(HttpRequestTest, RangesAndConnectIp) {
  GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(1, "https://a.test:8443/p/q?x=1&y=2", "GET", 1000, 0);
  // Ranges join with a comma in call order, and an end of -1 leaves the range open, as in 200-.
  request->SetRange(0, 99);
  request->SetRange(200, -1);
  EXPECT_EQ(request->Range, "0-99,200-");

  request->SetConnectIp("10.0.0.1", "");
  EXPECT_EQ(request->Url, "https://a.test:8443/p/q?x=1&y=2");
  EXPECT_EQ(request->Ip, "10.0.0.1");
  // A non-empty second argument replaces scheme, host and port of Url and keeps path and query;
  // the empty one above left Url untouched.
  request->SetConnectIp("10.0.0.2", "http://b.test:81");
  EXPECT_EQ(request->Url, "http://b.test:81/p/q?x=1&y=2");
  request->Discard("not sent");
}

TEST_F(HttpRequestTest, StatusOutside2xxEndsAsNot2xx) {
  GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(server_.base() + "/status/404", "GET", 5000, 0);
  ResultCode rcode = ResultCode::Unknown;
  std::int32_t status = 0;
  std::string body;
  request->SetCallback([&] {
    rcode = request->Rcode;
    status = request->Status;
    body = request->GetResponseString();
  });
  EXPECT_EQ(SendAndWait(request), 1);
  EXPECT_EQ(rcode, ResultCode::Not2xx);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body, "missing");
}

TEST_F(HttpRequestTest, HeaderValuesReachTheWireAndResponseHeadersAreCaptured) {
  GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(server_.base() + "/echo", "POST", 5000, 0);
  request->SetHeader("X-Empty", std::string());
  request->SetHeader("X-Null", std::nullopt);
  request->SetHeader("X-Value", std::string("v 1"));
  request->SetRequestString("hello");
  std::unordered_map<std::string, std::string> headers;
  std::string body;
  request->SetCallback([&] {
    headers = request->ResponseHeaders;
    body = request->GetResponseString();
    EXPECT_EQ(request->Rcode, ResultCode::Succeeded);
    EXPECT_EQ(request->Desc, "OK");
  });
  // A response check (on the library's thread) already sees the headers of the response it checks.
  std::string seenByCheck;
  request->SetCheckResponse([&] {
    auto found = request->ResponseHeaders.find("x-multi");
    seenByCheck = found == request->ResponseHeaders.end() ? "absent" : found->second;
    // An empty string raises no objection, so the request goes on to Succeeded.
    return std::string();
  });
  SendAndWait(request);
  EXPECT_EQ(body, "hello");
  // httplib drops header lines with an empty value, so X-Empty cannot be seen here.
  EXPECT_EQ(headers["x-seen"], "X-Empty=absent;X-Null=absent;X-Value=[v 1];");
  EXPECT_EQ(headers["x-multi"], "first");
  // Names are stored in lower case, so the server's own spelling finds nothing; count, unlike
  // operator[], adds no entry while asking.
  EXPECT_EQ(headers.count("X-Seen"), 0u);
  EXPECT_EQ(seenByCheck, "first");
}

// Captured entries are kept for the next response of the pooled object: nothing of one response may
// show in the next, and a header that comes twice keeps its last value.
TEST_F(HttpRequestTest, ResponseHeadersOfAReusedRequestHoldOnlyItsLatestResponse) {
  server_.server.Get("/headers/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-One", "1");
    res.set_header("X-Dup", "first");
    res.set_header("X-Dup", "second value, longer than the first");
    res.set_content("a", "text/plain");
  });
  server_.server.Get("/headers/b", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Two", "2");
    res.set_content("b", "text/plain");
  });
  struct Step {
    const char* path;
    bool retain;  // send the same object again from its callback instead of taking it from the pool
  };
  // The order is a, then b on the recycled object, a again but retained, then b on that same
  // object without a trip through the pool. Going from a to b is what would show leftovers, once
  // by each route.
  const Step steps[] = {{"/headers/a", false}, {"/headers/b", false}, {"/headers/a", true}, {"/headers/b", false}};
  GeneralHttpRequest* previous = nullptr;
  GeneralHttpRequest* retained = nullptr;
  for (const Step& step : steps) {
    GeneralHttpRequest* request = retained;
    if (request == nullptr) {
      request = manager_->CreateGeneralHttpRequest(server_.base() + step.path, "GET", 5000, 0);
      if (previous != nullptr) {
        EXPECT_EQ(request, previous) << "the pool hands out the object just recycled";
      }
    } else {
      request->Url = server_.base() + step.path;
    }
    std::unordered_map<std::string, std::string> headers;
    request->SetCallback([&, request] {
      headers = request->ResponseHeaders;
      if (step.retain) request->Retain();
    });
    SendAndWait(request);
    const bool a = std::string(step.path) == "/headers/a";
    SCOPED_TRACE(step.path);
    EXPECT_EQ(headers.count("x-one"), a ? 1u : 0u);
    EXPECT_EQ(headers.count("x-two"), a ? 0u : 1u);
    EXPECT_EQ(headers["x-dup"], a ? "second value, longer than the first" : "");
    EXPECT_EQ(headers["content-length"], "1");
    previous = request;
    retained = step.retain ? request : nullptr;
    if (retained) {
      EXPECT_TRUE(retained->ResponseHeaders.empty()) << "Retain empties the response for the next send";
    }
  }
}

TEST_F(HttpRequestTest, AbortBeforeSendRunsTheCallbackAndRecycles) {
  GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(server_.base() + "/echo", "POST", 5000, 0);
  ResultCode rcode = ResultCode::Unknown;
  std::string message;
  request->SetCallback([&] {
    rcode = request->Rcode;
    message = request->ErrorMsg;
  });
  request->Abort("stop");
  // No pumping is needed: an unsent request finishes inside Abort, so the callback has run by now.
  EXPECT_EQ(rcode, ResultCode::Abort);
  EXPECT_EQ(message, "stop");
  EXPECT_EQ(manager_->GeneralHttpRequestPool.Head, request);
}

TEST_F(HttpRequestTest, AbortInFlightEndsOnceWithAbort) {
  server_.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    res.set_content("late", "text/plain");
  });
  GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(server_.base() + "/slow", "GET", 5000, 0);
  int calls = 0;
  ResultCode rcode = ResultCode::Unknown;
  request->SetCallback([&] {
    ++calls;
    rcode = request->Rcode;
  });
  request->Send();
  request->Abort("user");
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return calls > 0; }));
  // The predicate stays false, so this pumps for the full 400 ms, past the 300 ms the handler
  // sleeps. The late response must not run the callback a second time.
  PumpUntil(*manager_, [] { return false; }, std::chrono::milliseconds(400));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rcode, ResultCode::Abort);
  EXPECT_EQ(manager_->GeneralHttpRequestPool.Head, request);
}

TEST_F(HttpRequestTest, RetainInsideTheCallbackKeepsTheObjectUntilTheSecondFinish) {
  GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(server_.base() + "/echo", "POST", 5000, 0);
  request->SetRequestString("one");
  int calls = 0;
  std::vector<std::string> bodies;
  request->SetCallback([&] {
    ++calls;
    bodies.push_back(request->GetResponseString());
    if (calls == 1) request->Retain();
  });
  request->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return calls == 1; }));
  // Retain kept the request out of the pool, so the same pointer can be filled and sent again. Its
  // callback is still set and runs for the second finish, which does recycle the object.
  EXPECT_TRUE(manager_->GeneralHttpRequestPool.IsEmpty());
  EXPECT_EQ(request->Status, 0);
  EXPECT_EQ(request->RespBody.Bytes, 0);  // reset by Retain
  request->SetRequestString("two");
  request->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return calls == 2; }));
  EXPECT_EQ(bodies, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(manager_->GeneralHttpRequestPool.Head, request);
}

TEST_F(HttpRequestTest, BodiesUpTo8KiBStayWithThePooledRequest) {
  for (const int size : {8192, 8193}) {
    GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(server_.base() + "/echo", "POST", 5000, 0);
    request->SetRequestString(std::string(static_cast<std::size_t>(size), 'b'));
    // Without a type the body is form data, which the test server limits to 8 KiB.
    request->SetHeader("Content-Type", std::string("application/octet-stream"));
    std::int32_t received = 0;
    request->SetCallback([&] {
      received = request->RespBody.Bytes;
      EXPECT_EQ(request->Rcode, ResultCode::Succeeded) << request->Status << " " << request->ErrorMsg;
    });
    SendAndWait(request);
    EXPECT_EQ(received, size);
    ASSERT_EQ(manager_->GeneralHttpRequestPool.Head, request);
    // An array for 8192 bytes is the largest that stays with the pooled object; one more byte and
    // it is dropped. The used count is 0 in both cases.
    EXPECT_EQ(request->ReqBody.Capacity() > 0, size <= 8192) << size;
    EXPECT_EQ(request->ReqBody.Bytes, 0);
    // The object is taken out and destroyed so that the next size starts on a new one, with no
    // array left from this pass.
    manager_->GeneralHttpRequestPool.PopHead();
    request->Destroy();
  }
}

TEST_F(HttpRequestTest, CallbacksAreSkippedWhileTheManagerIsNotWorking) {
  NetLibManagerCore idle(net_test::ProductionOptions(server_.base()));  // never started
  GeneralHttpRequest* request = idle.CreateGeneralHttpRequest(1, server_.base() + "/echo", "POST", 5000, 0);
  bool called = false;
  request->SetCallback([&] { called = true; });
  // Finishing still sets Rcode and pools the object; just the callback is left out. The request
  // can be read afterwards because the pool of idle still holds it.
  request->Discard("never sent");
  EXPECT_FALSE(called);
  EXPECT_EQ(request->Rcode, ResultCode::Unavailable);
  EXPECT_EQ(idle.GeneralHttpRequestPool.Head, request);
}

TEST_F(HttpRequestTest, WithoutAManagerASendEndsUnavailableAndFreesTheObject) {
  auto* request = new GeneralHttpRequest();
  request->Init(1, server_.base() + "/echo", "GET", 1000, 0);
  // Counted while the manager and the request are both alive. One entry goes with the manager's
  // client, the other when Send frees the request, so the pointer must not be used after Send.
  const std::size_t registered = CallbackRegistry::Count();
  manager_.reset();
  request->Send();  // no handle to be had, no pool to return to
  EXPECT_EQ(CallbackRegistry::Count(), registered - 1 - 1);  // the request and the client are gone
}

TEST_F(HttpRequestTest, CompressBody) {
  GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(1, server_.base(), "POST", 1000, 0);
  EXPECT_FALSE(request->CompressBody("gzip"));  // empty body
  EXPECT_FALSE(request->Headers.Contains("Content-Encoding"));

  const std::string text(3000, 'z');
  request->SetRequestString(text);
  // An encoding it does not support is refused and leaves the body as it was.
  EXPECT_FALSE(request->CompressBody("br"));
  EXPECT_EQ(request->ReqBody.GetString(), text);

  EXPECT_TRUE(request->CompressBody("GZip"));
  // Matching ignores case, while the header keeps the caller's spelling.
  EXPECT_EQ(request->GetHeader("Content-Encoding"), "GZip");
  EXPECT_LT(request->ReqBody.Bytes, 100);
  EXPECT_EQ(Inflate(request->ReqBody, 15 + 16), text);
  EXPECT_FALSE(request->CompressBody("gzip"));  // the header is set now

  // With the header still there the next call would be refused, and the body is compressed by now,
  // so both are set anew.
  request->Headers.Remove("Content-Encoding");
  request->SetRequestString(text);
  EXPECT_TRUE(request->CompressBody("deflate"));
  // Here deflate means the raw stream, with no zlib header or checksum, hence -15.
  EXPECT_EQ(Inflate(request->ReqBody, -15), text);
  request->Discard("done");
}
