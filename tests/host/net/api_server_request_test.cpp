// Signed API requests and tagged datagrams against the development server's own verification.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <zlib.h>

#include <chrono>

#include "apps/vorlan-devserver/api_server.h"
#include "apps/vorlan-devserver/udp_endpoint.h"
#include "fixtures/loopback.h"
#include "host/net/api_server_http_request.h"
#include "host/net/api_server_udp_request.h"
#include "net_test_support.h"

using namespace NetLib;
using net_test::PumpUntil;

namespace {

// Whole seconds since the Unix epoch, the form in which requests carry their signing time.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The secret and both key labels come from the shared test signing settings, because the server
// can only verify what was signed with the same values. A signing time may be off by up to 300
// seconds, and the gray values are what an accepted check answers with.
vorlan::devserver::ApiSettings DevserverSettings() {
  vorlan::devserver::ApiSettings settings;
  const SigningSettings signing = net_test::TestSigning();
  settings.secret = signing.secret;
  settings.httpKeyLabel = signing.httpKeyLabel;
  settings.udpKeyLabel = signing.udpKeyLabel;
  settings.maxClockSkewSeconds = 300;
  settings.grayRcode = "0";
  settings.grayFolder = "3.23.1-gray";
  return settings;
}

// Runs the development server's HTTP API and datagram endpoint in process and points a manager at
// both. Requests take the real path through signing, sockets and verification, and the tests then
// read the verdicts from the server's own logs.
class ApiServerRequestTest : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The endpoint starts first because Options() needs its port. Port 0 lets the system pick a
    // free one.
    udp_ = std::make_shared<vorlan::devserver::UdpEndpoint>(DevserverSettings());
    std::string error;
    ASSERT_TRUE(udp_->Start(0, &error)) << error;
    state_ = std::make_shared<vorlan::devserver::ApiState>(DevserverSettings());
    // Routes are mounted before the server starts to listen. The endpoint is handed over too, so
    // that pushes can be triggered over HTTP.
    vorlan::devserver::MountApi(server_.server, state_, udp_);
    server_.Start();
    manager_ = std::make_unique<NetLibManagerCore>(Options());
    manager_->Init();
    ASSERT_TRUE(manager_->Working());
  }
  void TearDown() override {
    // The manager goes first, while the endpoint it may still be talking to is alive.
    manager_.reset();
    udp_->Stop();
  }

  NetLibManagerOptions Options() {
    NetLibManagerOptions options = net_test::ProductionOptions(server_.base());
    // Replaced by position: entry 0 must be the datagram URL list and entry 1 the "BL" list that a
    // later test changes, so the order in ProductionOptions matters here.
    options.urls.production[0].second = {UdpUrl()};
    return options;
  }
  std::string UdpUrl() const { return "udp://127.0.0.1:" + std::to_string(udp_->Port()); }

  // Holds copies taken inside the callback. The tests do not read a request after its callback
  // unless they retained it.
  struct Answer {
    ResultCode rcode = ResultCode::Unknown;
    std::int32_t status = 0;
    std::string body;
    std::string serverTime;
  };

  // The given time is what gets signed, so a test can present a wrong clock. Tests that replay a
  // signature repeat this client header and body literally; change them together or the replays
  // are refused.
  ApiServerHttpRequest* CheckRequest(std::int64_t serverTime, std::uint32_t retry = 0) {
    ApiServerHttpRequest* request =
        manager_->CreateApiServerHttpRequest(0, serverTime, manager_->GetCheckHotfixUrl(), 5000, retry);
    request->SetHeader("Content-Type", std::string("application/octet-stream"));
    request->SetHeader("Vorlan-Client", std::string("3.23.1;app(0)"));
    request->SetRequestString(R"({"userid":0,"version":"3.23.1","folder_version":"3.23.1","channel":1})");
    return request;
  }

  // The callback writes to locals of this function by reference, so it has to run during the pump
  // below. If the wait fails, the expectation reports it and the caller gets the default answer
  // with an Unknown result and status 0.
  Answer SendAndWait(ApiServerHttpRequest* request) {
    Answer answer;
    bool done = false;
    request->SetCallback([&] {
      answer = {request->Rcode, request->Status, request->GetResponseString(), request->ResponseHeaders["server-time"]};
      done = true;
    });
    request->Send();
    EXPECT_TRUE(PumpUntil(*manager_, [&] { return done; }));
    return answer;
  }

  // Needs at least one logged check: with an empty log, Size() - 1 would wrap around. The
  // signature is copied into the returned string before the document that owns it is destroyed.
  std::string LastSignature() {
    rapidjson::Document entries;
    entries.Parse(state_->CheckupdateLogJson().c_str());
    return entries.GetArray()[entries.Size() - 1]["signature"].GetString();
  }

  net_test::LoopbackServer server_;
  std::shared_ptr<vorlan::devserver::UdpEndpoint> udp_;
  std::shared_ptr<vorlan::devserver::ApiState> state_;
  std::unique_ptr<NetLibManagerCore> manager_;
};

}  // namespace

TEST_F(ApiServerRequestTest, ASignedRequestIsAcceptedAndAChangedByteIsRefused) {
  const Answer answer = SendAndWait(CheckRequest(Now()));
  EXPECT_EQ(answer.rcode, ResultCode::Succeeded);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"rcode":"0","folder":"3.23.1-gray"})");

  // The same signature over a body with one byte changed, or with a header changed.
  const std::string signature = LastSignature();
  // A plain HTTP client sends exactly the headers and bytes given, which the signing request class
  // would not allow.
  httplib::Client client("127.0.0.1", server_.port());
  httplib::Headers headers{{"Signature", signature}, {"Vorlan-Client", "3.23.1;app(0)"}};
  const std::string body = R"({"userid":0,"version":"3.23.1","folder_version":"3.23.1","channel":1})";
  // The unchanged replay has to pass first; otherwise the refusals below could have some other
  // cause than the change.
  auto same = client.Post("/api/checkupdate", headers, body, "application/octet-stream");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 200);
  std::string changed = body;
  // Index 12 is the opening quote of "version", so the length stays the same and the content
  // differs by one byte. The body is also no longer valid JSON, yet the expected answer is the 401
  // of a failed signature.
  changed[12] = '1';
  auto refused = client.Post("/api/checkupdate", headers, changed, "application/octet-stream");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  httplib::Headers otherClient{{"Signature", signature}, {"Vorlan-Client", "3.23.2;app(0)"}};
  auto refusedHeader = client.Post("/api/checkupdate", otherClient, body, "application/octet-stream");
  ASSERT_TRUE(refusedHeader);
  EXPECT_EQ(refusedHeader->status, 401);
  // No Signature header at all is refused with the same status as a wrong one.
  auto unsigned_ = client.Post("/api/checkupdate", body, "application/octet-stream");
  ASSERT_TRUE(unsigned_);
  EXPECT_EQ(unsigned_->status, 401);
}

TEST_F(ApiServerRequestTest, QueryTrailingSlashUserIdAndAdditionAreVerified) {
  // The trailing slash, both parameters and the escaped space must enter the signature in the form
  // the server sees. If either side normalized them differently, the answer would be 401.
  ApiServerHttpRequest* request = manager_->CreateApiServerHttpRequest(
      4242, Now(), manager_->GetUrl("BL") + "/api/checkupdate/?a=1&b=%20x", 5000, 0);
  request->SetHeader("Content-Type", std::string("application/octet-stream"));
  request->SetHeader("Vorlan-User-Id", std::string("4242"));
  // A header with an empty value must not make the two sides disagree either.
  request->SetHeader("X-Empty", std::string());
  request->Addition = "extra-data";
  request->SetRequestString("{}");
  const Answer answer = SendAndWait(request);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.rcode, ResultCode::Succeeded);
  // The addition is the last part of the signature text, set off by a semicolon.
  EXPECT_TRUE(LastSignature().ends_with(";extra-data"));
}

TEST_F(ApiServerRequestTest, AnOffClockIsAnswered400WithServerTimeAndTheRetainedResendIsAccepted) {
  // An hour is well beyond the 300 seconds allowed, so the first attempt fails on its time alone.
  ApiServerHttpRequest* request = CheckRequest(Now() - 3600, 1);
  Answer answer;
  int calls = 0;
  // Runs twice. The first call takes the server's time from the 400 answer and sends the same
  // request again; the second fails the calls == 1 test and just records the result.
  request->SetCallback([&] {
    ++calls;
    answer = {request->Rcode, request->Status, request->GetResponseString(), request->ResponseHeaders["server-time"]};
    if (calls == 1 && request->Status == 400 && !answer.serverTime.empty()) {
      request->ServerTime = std::stoll(answer.serverTime);
      // Retain must come before the callback returns, since it keeps the request usable for
      // another Send. The second call does not retain, so the request is let go as usual.
      request->Retain();
      request->Send();
    }
  });
  request->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return calls == 2; }));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.rcode, ResultCode::Succeeded);
  rapidjson::Document entries;
  entries.Parse(state_->CheckupdateLogJson().c_str());
  // Exactly two entries, although the request had a retry to spare: the 400 was handed to the
  // callback and not repeated by the library on its own.
  ASSERT_EQ(entries.Size(), 2u);
  EXPECT_STREQ(entries[0]["verdict"].GetString(), "clock skew");
  EXPECT_STREQ(entries[1]["verdict"].GetString(), "accepted");
}

TEST_F(ApiServerRequestTest, TheFirstRetryIsSignedWithTheRetryHeadersFirst) {
  // "BL" walks from a refused port to the server, so the request succeeds on its first retry.
  manager_.reset();
  NetLibManagerOptions options = Options();
  options.urls.production[1].second = {"http://127.0.0.1:9", server_.base(), server_.base()};
  // The fixture's manager was built from other options, so a new one is created and initialized
  // for the changed URL list.
  manager_ = std::make_unique<NetLibManagerCore>(options);
  manager_->Init();
  ApiServerHttpRequest* request = CheckRequest(Now(), 2);
  request->SetRetryHeader("Vorlan-Client", std::string("3.23.1;app(0);retry"));
  request->SetRetryHeader("X-Attempt", std::string("2"));
  std::uint32_t retries = 0;
  bool done = false;
  request->SetCallback([&] {
    EXPECT_EQ(request->Status, 200) << request->GetResponseString();
    retries = request->MaxRetry;
    done = true;
  });
  request->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return done; }));
  // MaxRetry counts down: it started at 2, and one retry was used to get past the refused port.
  EXPECT_EQ(retries, 1u);
  const std::string signature = LastSignature();
  // Retry headers lead in the order they were set, followed by the ordinary ones. Vorlan-Client
  // was set both ways but is listed once, in its retry position, and the names are in lower case.
  EXPECT_NE(signature.find(";vorlan-client,x-attempt,content-type;"), std::string::npos) << signature;
}

TEST_F(ApiServerRequestTest, ATaggedDatagramIsSentWithSixteenMoreBytesOnce) {
  // The endpoint is told what to verify against: user 7, a body of two bytes, and a tag that must
  // be present. These match the id passed below and BodyLength.
  udp_->Expect(7, 2, true);
  ApiServerUdpRequest* request = manager_->CreateApiServerUdpRequest(7, UdpUrl(), 2000, 0);
  request->BodyLength = 2;
  BufferBlockWriter writer;
  writer.Init(&request->ReqDatagram);
  writer.writeMessageId(request->MessageId);
  writer.write(std::vector<std::uint8_t>{0xAB, 0xCD});
  // Eight bytes of message id plus the two body bytes; the tag is not part of the datagram yet.
  ASSERT_EQ(request->ReqDatagram.Bytes, 10);

  int calls = 0;
  std::vector<std::int32_t> answers;
  request->SetCallback([&] {
    ++calls;
    answers.push_back(request->RespDatagram.Bytes);
    EXPECT_EQ(request->Rcode, ResultCode::Succeeded) << request->ErrorMsg;
    // Only the first answer is retained, which allows the one resend below.
    if (calls == 1) request->Retain();
  });
  request->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return calls == 1; }));
  EXPECT_EQ(request->RespDatagram.Bytes, 0);  // emptied after the retained callback
  // Sent again without rewriting the datagram, so whatever the first Send did to ReqDatagram would
  // show up in the log.
  request->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return calls == 2; }));
  EXPECT_EQ(answers, (std::vector<std::int32_t>{10, 10}));  // the endpoint echoes without the tag

  rapidjson::Document entries;
  entries.Parse(udp_->LogJson().c_str());
  ASSERT_EQ(entries.Size(), 2u);
  for (const auto& entry : entries.GetArray()) {
    // 10 + 16 = 26 both times. Had the first tag stayed in the request's datagram, the second
    // entry would show 42.
    EXPECT_EQ(entry["bytes"].GetInt(), 26);
    EXPECT_TRUE(entry["tag_ok"].GetBool());
  }
}

TEST_F(ApiServerRequestTest, ADatagramTaggedForAnotherUserIsNotAnswered) {
  // The endpoint expects user 8 while the request is made for user 7, so the tag cannot match.
  udp_->Expect(8, 0, true);
  // The short timeout keeps the test quick, because it has to be waited out in full. With no
  // retries, a single datagram reaches the log.
  ApiServerUdpRequest* request = manager_->CreateApiServerUdpRequest(7, UdpUrl(), 300, 0);
  BufferBlockWriter writer;
  writer.Init(&request->ReqDatagram);
  writer.writeMessageId(request->MessageId);
  ResultCode rcode = ResultCode::Unknown;
  bool done = false;
  request->SetCallback([&] {
    rcode = request->Rcode;
    done = true;
  });
  request->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return done; }));
  // The client sees nothing but silence; the reason appears only in the endpoint's log.
  EXPECT_EQ(rcode, ResultCode::Timeout);
  rapidjson::Document entries;
  entries.Parse(udp_->LogJson().c_str());
  ASSERT_EQ(entries.Size(), 1u);
  EXPECT_FALSE(entries[0]["tag_ok"].GetBool());
}

TEST_F(ApiServerRequestTest, PushedDatagramsReachTheChannelHandlerEachAlone) {
  udp_->Expect(0, 0, false);
  std::vector<std::string> received;
  // Registered under the URL itself, before any traffic, so that no push can arrive without a
  // handler.
  manager_->SetChannelUdpDatagramHandler(UdpUrl(), [&](BufferBlock& datagram) { received.push_back(datagram.GetString()); });
  // The endpoint learns the client's address from a first request.
  GeneralUdpRequest* hello = manager_->CreateGeneralUdpRequest(UdpUrl(), 2000, 0);
  BufferBlockWriter writer;
  writer.Init(&hello->ReqDatagram);
  writer.writeMessageId(hello->MessageId);
  bool done = false;
  hello->SetCallback([&] { done = true; });
  hello->Send();
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return done; }));

  httplib::Client control("127.0.0.1", server_.port());
  // Eight bytes stand in the place of the message id, then ten of text, 18 in all. The literal is
  // split because "\x7f" followed directly by the "f" of "first" would be read as one longer hex
  // escape.
  auto first = control.Post("/_control/udp/push", std::string("\xff\xff\xff\xff\xff\xff\xff\x7f" "first-push", 18),
                            "application/octet-stream");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  auto second = control.Post("/_control/udp/push", std::string("\xfe\xff\xff\xff\xff\xff\xff\x7f" "2nd", 11),
                             "application/octet-stream");
  ASSERT_TRUE(second);
  // Two separate deliveries are expected. The sizes below, 18 and 11, show that neither push was
  // joined to the other, and the reply to hello is not among them.
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return received.size() == 2; }));
  EXPECT_EQ(received[0].size(), 18u);
  EXPECT_TRUE(received[0].ends_with("first-push"));
  EXPECT_EQ(received[1].size(), 11u);
  EXPECT_TRUE(received[1].ends_with("2nd"));
}

TEST_F(ApiServerRequestTest, CompressedBodiesAreVerifiedAsReceivedAndDecodedAfterwards) {
  const std::string text = R"({"userid":0,"version":"3.23.1","folder_version":"3.23.1","channel":1})";
  // The third spelling checks that the method name is matched without regard to case.
  for (const char* method : {"gzip", "deflate", "GZIP"}) {
    ApiServerHttpRequest* request = CheckRequest(Now());
    // Compression replaces the body set by CheckRequest, so it has to happen before Send, which
    // signs the request.
    ASSERT_TRUE(request->CompressBody(method));
    const Answer answer = SendAndWait(request);
    EXPECT_EQ(answer.status, 200) << method << ": " << answer.body;
    rapidjson::Document entries;
    entries.Parse(state_->CheckupdateLogJson().c_str());
    // The server logs the decoded text even though compressed bytes were sent.
    EXPECT_EQ(entries.GetArray()[entries.Size() - 1]["body"].GetString(), text) << method;
  }

  // BI uploads are decoded the same way; an encoding the server cannot undo is answered 415.
  httplib::Client client("127.0.0.1", server_.port());
  // This request is never sent; it only serves to produce a deflated body.
  GeneralHttpRequest& compressed = *manager_->CreateGeneralHttpRequest(1, server_.base(), "POST", 1000, 0);
  compressed.SetRequestString("[{\"event\":\"e\"}]");
  ASSERT_TRUE(compressed.CompressBody("deflate"));
  // The bytes are copied out before Discard gives up the request. Their length is taken from
  // Bytes, not from the size of the underlying storage.
  const std::string deflated(reinterpret_cast<const char*>(compressed.ReqBody.Data.data()), compressed.ReqBody.Bytes);
  compressed.Discard("only its body was used");
  auto upload = client.Post("/dotJSON", {{"Content-Encoding", "deflate"}}, deflated, "application/json");
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 200);
  // Uploads are listed as JSON strings, which is why the quotes of the decoded body come back
  // escaped.
  EXPECT_EQ(state_->UploadsJson(), R"(["[{\"event\":\"e\"}]"])");
  auto unknown = client.Post("/dotJSON", {{"Content-Encoding", "br"}}, deflated, "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 415);
}

TEST(DevserverDecodeBody, Encodings) {
  const std::string text(300, 'q');
  // zlib picks the framing from windowBits: 16 + MAX_WBITS writes a gzip wrapper, MAX_WBITS a zlib
  // one, and a negative value raw deflate data.
  auto compress = [&](int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // 300 equal characters shrink to far less than 1024 bytes, so one deflate call with Z_FINISH
    // completes the stream.
    std::string out(1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  };
  using vorlan::devserver::DecodeBody;
  EXPECT_EQ(DecodeBody("gzip", compress(16 + MAX_WBITS)), text);
  EXPECT_EQ(DecodeBody("deflate", compress(-MAX_WBITS)), text);  // raw
  EXPECT_EQ(DecodeBody("Deflate", compress(MAX_WBITS)), text);   // with the zlib wrapper
  EXPECT_EQ(DecodeBody("", "plain"), "plain");
  EXPECT_EQ(DecodeBody("identity", "plain"), "plain");
  // Raw data has no gzip header, and a gzip body is not guessed at from its content.
  EXPECT_FALSE(DecodeBody("gzip", compress(-MAX_WBITS)));
  EXPECT_FALSE(DecodeBody("gzip", compress(16 + MAX_WBITS).substr(0, 10)));  // cut short
  // Bytes after the end of the stream make the whole body invalid; they are not silently dropped.
  EXPECT_FALSE(DecodeBody("gzip", compress(16 + MAX_WBITS) + "trailing"));
  // The limit applies to the decoded size: 300 characters against 100 allowed.
  EXPECT_FALSE(DecodeBody("deflate", compress(-MAX_WBITS), 100));  // grows past the limit
  EXPECT_FALSE(DecodeBody("compress", "x"));
}

TEST_F(ApiServerRequestTest, ASignedHeaderSentTwiceIsRefused) {
  // A proper request comes first, because its signature is the one replayed below.
  ASSERT_EQ(SendAndWait(CheckRequest(Now())).status, 200);
  httplib::Client client("127.0.0.1", server_.port());
  const std::string body = R"({"userid":0,"version":"3.23.1","folder_version":"3.23.1","channel":1})";
  // httplib keeps headers in a multimap that ignores case, so both spellings are sent. Their
  // values are equal, which shows that the repetition itself is refused and not a difference in
  // content.
  httplib::Headers twice{{"Signature", LastSignature()},
                         {"Vorlan-Client", "3.23.1;app(0)"},
                         {"vorlan-client", "3.23.1;app(0)"}};
  auto refused = client.Post("/api/checkupdate", twice, body, "application/octet-stream");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  // A wrong signature is answered 401 too, so the text is needed to tell the two refusals apart.
  EXPECT_EQ(refused->body, R"({"error":"signed header repeated"})");
}

TEST(DevserverApiState, LogsKeepTheLatestEntriesWithinTheirBounds) {
  vorlan::devserver::ApiSettings settings = DevserverSettings();
  // Two bounds work together, at most three entries and at most ten bytes; whichever is exceeded
  // pushes out the oldest entries.
  settings.requestLogMax = 3;
  settings.requestLogMaxBytes = 10;
  vorlan::devserver::ApiState state(settings);
  for (const char* body : {"a", "b", "c", "d", "e"}) state.KeepUpload(body);
  // Five one-byte bodies are far below the byte bound, so the entry count decides and "a" and "b"
  // go.
  EXPECT_EQ(state.UploadsJson(), R"(["c","d","e"])");
  state.KeepUpload("0123456789");  // alone fills the byte bound
  // 3 + 10 = 13 bytes would be too many, so all older entries are dropped. Ten bytes exactly still
  // fit.
  EXPECT_EQ(state.UploadsJson(), R"(["0123456789"])");
  for (int i = 0; i < 5; ++i) state.LogCheckupdate({std::to_string(i), "accepted", ""});
  rapidjson::Document entries;
  entries.Parse(state.CheckupdateLogJson().c_str());
  ASSERT_EQ(entries.Size(), 3u);
  // Entries 2, 3 and 4 remain. Their "accepted" texts alone make 24 bytes, so the verdict is not
  // held against the byte bound of ten.
  EXPECT_STREQ(entries[0]["body"].GetString(), "2");
}

namespace {

// Two datagram endpoints standing for two test servers, reached by name through the library's
// fixed-address table: "vorlan-test-<port - 3100>.devtest.invalid".
class ServerSwitchTest : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    for (auto& endpoint : endpoints_) {
      endpoint = std::make_shared<vorlan::devserver::UdpEndpoint>(DevserverSettings());
      std::string error;
      ASSERT_TRUE(endpoint->Start(0, &error)) << error;
      endpoint->Expect(0, 0, false);
      // The host name contains the port, so it can be registered only after Start. The table entry
      // makes the name resolve to the loopback address without a DNS lookup.
      ASSERT_TRUE(netlib_load_domain_ip((ServerName(*endpoint) + ".devtest.invalid").c_str(), "127.0.0.1"));
    }
  }
  void TearDown() override {
    manager_.reset();
    for (auto& endpoint : endpoints_) endpoint->Stop();
  }
  // The library gets the port back by adding 3100 to the number in the name: port 45000 gives
  // "vorlan-test-41900". The port must lie above 3100 for the name to make sense.
  static std::string ServerName(const vorlan::devserver::UdpEndpoint& endpoint) {
    return "vorlan-test-" + std::to_string(endpoint.Port() - 3100);
  }
  // One request to the current "BL-UDP" URL, so its endpoint learns where to push.
  void Hello() {
    // The URL is looked up on each call, so after a switch this greets the new server.
    GeneralUdpRequest* hello = manager_->CreateGeneralUdpRequest(manager_->GetUrl("BL-UDP"), 2000, 0);
    BufferBlockWriter writer;
    writer.Init(&hello->ReqDatagram);
    writer.writeMessageId(hello->MessageId);
    ResultCode rcode = ResultCode::Unknown;
    hello->SetCallback([&] { rcode = hello->Rcode; });
    hello->Send();
    // Unknown doubles as the "not finished" mark. A failing ASSERT leaves only this helper; the
    // calling test continues with the failure recorded.
    ASSERT_TRUE(PumpUntil(*manager_, [&] { return rcode != ResultCode::Unknown; }));
    ASSERT_EQ(rcode, ResultCode::Succeeded);
  }

  std::shared_ptr<vorlan::devserver::UdpEndpoint> endpoints_[2];
  std::unique_ptr<NetLibManagerCore> manager_;
};

}  // namespace

TEST_F(ServerSwitchTest, APushHandlerOfTheUdpKeyKeepsReceivingAfterASwitch) {
  // The selection is stored before Init, which works out the server's URLs from it; after a later
  // change RestartNetwork does the same.
  engine::PlayerPrefs::SetString("SelectedServer", ServerName(*endpoints_[0]));
  NetLibManagerOptions options;
  options.urls.testDomain = "devtest.invalid";
  manager_ = std::make_unique<NetLibManagerCore>(options);
  manager_->Init();
  ASSERT_EQ(manager_->GetUrl("BL-UDP"), "udp://" + ServerName(*endpoints_[0]) + ".devtest.invalid:" +
                                            std::to_string(endpoints_[0]->Port()));
  std::vector<std::string> byKey;
  std::vector<std::string> byTag;
  // Registered under the first server's full URL, which will no longer be the current one after
  // the switch.
  manager_->SetChannelUdpDatagramHandler(manager_->GetUrl("BL-UDP"),
                                         [&](BufferBlock& datagram) { byKey.push_back(datagram.GetString()); });
  manager_->SetGlobalUdpDatagramHandler([](BufferBlock&) { ADD_FAILURE() << "a push reached the global handler"; });

  // Eight leading bytes and six of text. The length has to be given because the zero bytes would
  // otherwise end the string after its first character.
  const std::string first("\x01\0\0\0\0\0\0\x70" "from-a", 14);
  Hello();
  ASSERT_TRUE(endpoints_[0]->Push(first, ""));
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return byKey.size() == 1; }));

  engine::PlayerPrefs::SetString("SelectedServer", ServerName(*endpoints_[1]));
  manager_->RestartNetwork();
  ASSERT_TRUE(manager_->Working());
  // The second endpoint has not heard from this client yet and would have no address to push to.
  Hello();
  const std::string second("\x02\0\0\0\0\0\0\x70" "from-b", 14);
  ASSERT_TRUE(endpoints_[1]->Push(second, ""));
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return byKey.size() == 2; }));
  // The second push came from another URL than the one the handler was registered with, so the
  // registration follows the "BL-UDP" key and not the address.
  EXPECT_EQ(byKey, (std::vector<std::string>{first, second}));

  // A handler registered by the tag's name follows it the same way (the library calls the last
  // one registered for a channel).
  manager_->SetChannelUdpDatagramHandler("BL-UDP", [&](BufferBlock& datagram) { byTag.push_back(datagram.GetString()); });
  engine::PlayerPrefs::SetString("SelectedServer", ServerName(*endpoints_[0]));
  manager_->RestartNetwork();
  Hello();
  ASSERT_TRUE(endpoints_[0]->Push(first, ""));
  ASSERT_TRUE(PumpUntil(*manager_, [&] { return byTag.size() == 1; }));
  EXPECT_EQ(byTag.front(), first);
  // The newer handler took over the channel, so the earlier one still holds just the two pushes
  // from before.
  EXPECT_EQ(byKey.size(), 2u);
}

TEST_F(ServerSwitchTest, ARestartRetiresTheChannelListsOfTheOldConfiguration) {
  // "BL" first walks from a refusing port to the server; after the restart the list under the
  // refusing URL's key is gone, so a request to that URL has no alternate left.
  net_test::LoopbackServer server;
  server.server.Post("/api/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  server.Start();
  vorlan::testing::RefusingPort refusing;
  NetLibManagerOptions options;
  options.urls.testDomain = "devtest.invalid";
  // The override gives "BL" a first URL that refuses connections and a second that works.
  options.urls.overrides = {{"BL", {refusing.base(), server.base()}}};
  manager_ = std::make_unique<NetLibManagerCore>(options);
  manager_->Init();
  auto send = [&] {
    // The request names the refusing URL directly both times, with one retry. It can succeed only
    // if the manager knows an alternate for that URL.
    GeneralHttpRequest* request = manager_->CreateGeneralHttpRequest(refusing.base() + "/api/ping", "POST", 3000, 1);
    ResultCode rcode = ResultCode::Unknown;
    request->SetCallback([&] { rcode = request->Rcode; });
    request->Send();
    EXPECT_TRUE(PumpUntil(*manager_, [&] { return rcode != ResultCode::Unknown; }));
    return rcode;
  };
  EXPECT_EQ(send(), ResultCode::Succeeded);

  FindUrls(manager_->UrlConfig, "BL")->assign({server.base()});  // Lua may replace the table
  manager_->RestartNetwork();
  // The single retry has nowhere else to go. Had the old list survived the restart, this request
  // would have reached the server as the first one did.
  EXPECT_EQ(send(), ResultCode::Error);
}
