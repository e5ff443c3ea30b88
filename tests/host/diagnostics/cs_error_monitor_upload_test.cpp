// Uploads of the error monitor to the devserver's BI collector ("/dotJSON"), read back by the
// test: the exact record and body format, regular and forced uploads, the saved request and its
// recovery after a kill.
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/prefs.h"
#include "fixtures/devserver_runner.h"
#include "host/net/net_lib_manager_core.h"
#include "tests/host/diagnostics/error_monitor_support.h"

namespace {

// Runs the monitor against a local devserver that keeps the bodies posted to it and can be told to
// refuse requests. The server is started once for the suite and reset for each test, while the
// network manager is new each time. An upload needs two pumps: frames make the monitor try it, and
// manager->Update brings the answer back, so RunUntil steps both. Forced sends are also saved in
// PlayerPrefs until acknowledged. Tests imitate a kill by dropping the monitor, reopening the
// preferences file and starting another monitor.
class ErrorMonitorUploadTest : public monitor_test::MonitorTest {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    root_ = std::filesystem::temp_directory_path() / ("vorlan-bi-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    server_ = new vorlan::test::DevServerRunner(root_.string());
  }
  static void TearDownTestSuite() {
    // The server goes before its root directory is removed.
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(root_);
  }

  void SetUp() override {
    ASSERT_TRUE(server_->running());
    // The server outlives a single test, so uploads and faults left by the previous one must be
    // cleared first.
    Control("/_control/api/reset");
    NetLib::NetLibManagerOptions options;
    // Selects the production URL table, the one that is filled in next.
    options.testMode = false;
    for (const char* tag : {"BL-UDP", "BL", "S3", "SO", "DA", "AC"})
      options.urls.production.emplace_back(tag, std::vector<std::string>{server_->base()});
    // Index 0 is "BL-UDP", the first tag of the list above, and needs a UDP address in place of
    // the HTTP base. Keep that tag first if the list changes.
    options.urls.production[0].second = {"udp://127.0.0.1:9"};
    manager = std::make_unique<NetLib::NetLibManagerCore>(options);
    manager->Init();
    ASSERT_TRUE(manager->Working());
  }
  void TearDown() override {
    // The monitor is dropped while the network manager it sends through still exists.
    if (monitorObject) DropMonitor();
    manager.reset();
  }

  // A failed ASSERT leaves this helper alone: the calling test is marked as failed but runs on.
  void Control(const std::string& pathAndQuery) {
    httplib::Client client("127.0.0.1", server_->port());
    auto result = client.Post(pathAndQuery.c_str());
    ASSERT_TRUE(result) << pathAndQuery;
    ASSERT_EQ(result->status, 200) << pathAndQuery;
  }
  // The upload bodies the collector kept, in arrival order.
  std::vector<std::string> Uploads() {
    httplib::Client client("127.0.0.1", server_->port());
    auto result = client.Get("/_control/bi");
    std::vector<std::string> bodies;
    if (!result || result->status != 200) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
      // an empty list returned.
      ADD_FAILURE() << "no answer from /_control/bi";
      return bodies;
    }
    rapidjson::Document doc;
    doc.Parse(result->body.c_str());
    // The explicit length keeps a body whole even if it contains a null character.
    for (const auto& body : doc.GetArray()) bodies.emplace_back(body.GetString(), body.GetStringLength());
    return bodies;
  }
  // Steps frames (and the network) until done() or ten seconds.
  bool RunUntil(const std::function<bool()>& done) {
    // The limit is in real time because the network runs in real time, whatever the simulated
    // clock shows.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      Frame();
      manager->Update(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool RunUntilQueueSent(CSErrorMonitor* monitor) {
    // Both parts are needed: a forced send empties the queue before its answer is in, and an
    // upload under way must not count as finished.
    return RunUntil([monitor] { return monitor->QueuedRequests().empty() && !monitor->isSending(); });
  }
  bool RunUntilRequestReturned(std::size_t count = 1) {
    // A finished request goes back to the pool. When no monitor is left to handle the answer, this
    // is the sign to wait for.
    return RunUntil([this, count] { return PooledRequests() >= count; });
  }
  std::size_t PooledRequests() const {
    std::size_t n = 0;
    // The pool is an intrusive list without a size to ask for, so the nodes are counted.
    for (auto* r = manager->GeneralHttpRequestPool.Head; r != nullptr; r = Quessa::List::NextOf(r)) ++n;
    return n;
  }
  // The records of an upload body, in order.
  static std::vector<std::string> BodyRecords(const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.c_str());
    std::vector<std::string> records;
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("data")) {
      ADD_FAILURE() << body;
      return records;
    }
    for (const auto& record : doc["data"].GetArray()) {
      // Writer emits compact JSON, so the ", " between members becomes ",". The result serves to
      // read members, not to compare the bytes that were sent.
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      record.Accept(writer);
      records.emplace_back(buffer.GetString(), buffer.GetSize());
    }
    return records;
  }
  static std::vector<std::string> Msgs(const std::vector<std::string>& bodies) {
    std::vector<std::string> msgs;
    // Flattens the bodies in arrival order, so a comparison checks the order across requests as
    // well as within them.
    for (const std::string& body : bodies)
      for (const std::string& record : BodyRecords(body)) msgs.push_back(monitor_test::Member(record, "msg"));
    return msgs;
  }

  // Replaces the decimal value of "name":"digits" (or "name":digits) by T after checking that it
  // lies in [low, high].
  static std::string MaskTime(std::string text, const std::string& name, std::int64_t low, std::int64_t high) {
    // The opening quote is optional and kept as a group. The closing one is not matched and stays
    // in the rest of the text: "c_time":"12" becomes "c_time":"T".
    const std::regex pattern("\"" + name + "\":(\"?)([0-9]+)");
    std::smatch match;
    std::string out;
    while (std::regex_search(text, match, pattern)) {
      const std::int64_t value = std::stoll(match[2].str());
      EXPECT_GE(value, low) << name;
      EXPECT_LE(value, high) << name;
      out += match.prefix().str() + "\"" + name + "\":" + match[1].str() + "T";
      // Must come last in the loop, since match refers to positions inside text. Going on with the
      // rest finds later occurrences, such as the client_time of a second record.
      text = match.suffix().str();
    }
    return out + text;
  }

  std::unique_ptr<NetLib::NetLibManagerCore> manager;
  static inline std::filesystem::path root_;
  static inline vorlan::test::DevServerRunner* server_ = nullptr;
};

TEST_F(ErrorMonitorUploadTest, RegularUploadCarriesTheRecordsByteForByte) {
  // The reachability is global to the application, so it is put back at the end of the test.
  const int reachability = engine::Application::internetReachability();
  engine::Application::SetInternetReachability(2);
  engine::PlayerPrefs::SetInt("UserIdForHost", 7001);
  // Taken before the monitor starts and again after the upload. The two values bracket the times
  // masked below.
  const std::int64_t before = BIClientTime();
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SetServerTimeDelta(1700000000);
  clock->Advance(3.4);
  engine::Log::Write(engine::LogType::Error, "Bad \"quote\" and \\slash", "at\tframe\r\n");
  // The event flushes the pending error first, so the body holds the error record and then the
  // event.
  monitor->SendBIInfo("game", "start", "", "load init scene");
  ASSERT_TRUE(RunUntilQueueSent(monitor));
  const std::int64_t after = BIClientTime();

  const std::vector<std::string> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);  // both records in one request: they fit in upload_max_bytes
  const std::string statics =
      R"({"token":"5e3a9c", "channelid":"501", "env":"1", "os_name":"Android", "os_version":"Android OS 13 / API-33", )"
      R"("os_model":"Pixel \"7\"\\Pro", )";
  // 1700000000 + 3.4 is cut to 1700000003, and the network value is the reachability set above.
  const std::string dynamics = R"("client_time":"T", "userid":"7001", "cs_time":"1700000003", "app_version":")" +
                               ProjectConfig::CLIENT_CODE_VERSION() + R"(", "network":"2"})";
  const std::string errorRecord =
      statics + R"("event":"cserror", "msg":"****\nBad \"quote\" and \\slash\nat\tframe\r\n\n", )" + dynamics;
  // "scene" was never set before, so it comes after the members of the first record.
  const std::string eventRecord = statics + R"("event":"game", "msg":"load init scene", )" +
                                  dynamics.substr(0, dynamics.size() - 1) + R"(, "scene":"start"})";
  // The inner call masks client_time in both records, the outer one the single c_time of the body.
  // What is left must match byte for byte.
  EXPECT_EQ(MaskTime(MaskTime(uploads[0], "client_time", before, after), "c_time", before, after),
            R"({"data":[)" + errorRecord + "," + eventRecord + R"(],"c_time":T,"token":"5e3a9c"})");
  EXPECT_TRUE(log.Has("[CSErrorLog]step.send callback 收到一条普通ErrorLog请求回复，成功，messageId = "));
  engine::Application::SetInternetReachability(reachability);
}

TEST_F(ErrorMonitorUploadTest, FailedRegularUploadKeepsTheHeadForALaterTick) {
  CSErrorMonitor* monitor = StartMonitor();
  // One request is refused, so the retry after the back-off goes through.
  Control("/_control/api/fault?path=/dotJSON&status=503&count=1");
  monitor->SendBIInfo("net", "addr", "ck_f", "check failed");
  ASSERT_TRUE(RunUntil([this] { return log.Has("收到一条普通ErrorLog请求回复，失败"); }));
  // The record stays in the queue until an upload succeeds, so a failure has nothing to restore.
  EXPECT_EQ(monitor->QueuedRequests().size(), 1u);
  EXPECT_TRUE(Uploads().empty());
  ASSERT_TRUE(RunUntilQueueSent(monitor));
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_NE(Uploads()[0].find(R"("msg":"check failed")"), std::string::npos);
}

TEST_F(ErrorMonitorUploadTest, ForcedSendWithEmptyQueueSendsNothing) {
  CSErrorMonitor* monitor = StartMonitor();
  const std::uint64_t sequence = manager->Sequence();
  monitor->TrySendBI(true);
  EXPECT_EQ(manager->Sequence(), sequence);  // no message id taken, no request made
  EXPECT_TRUE(manager->GeneralHttpRequestPool.IsEmpty());
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(CSErrorMonitor::SavedErrorLogsKey));
  // 40 frames include the 31st, at which a regular upload would be tried.
  Frames(40);
  EXPECT_TRUE(Uploads().empty());
}

TEST_F(ErrorMonitorUploadTest, AcknowledgedForcedSendIsNotRecovered) {
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SendBIInfo("game", "start", "", "a");
  monitor->SendBIInfo("game", "start", "", "b");
  player->SetPaused(true);  // pause force-sends the whole queue as one request
  EXPECT_TRUE(monitor->QueuedRequests().empty());
  // Read before any frame is stepped: the batch is saved as part of the send, so a kill right
  // after a pause finds it on record.
  const std::vector<ReqData> savedList = CSErrorMonitor::SavedRequests();
  ASSERT_EQ(savedList.size(), 1u);
  // Points into the local snapshot, which stays valid when the saved list is cleared by the
  // acknowledgement.
  const ReqData* saved = &savedList[0];
  EXPECT_NE(saved->messageId, 0u);
  EXPECT_EQ(saved->messageList.size(), 2u);
  player->SetPaused(false);

  ASSERT_TRUE(RunUntil([&] { return monitor->acknowledgedMessageIds().contains(saved->messageId); }));
  const std::string id = std::to_string(saved->messageId);
  EXPECT_TRUE(log.Has("[CSErrorLog]step.force send callback 收到一条Force ErrorLog请求回复，messageId = " + id));
  EXPECT_TRUE(log.Has("[CSErrorLog]step.recover 本条已发送成功，无需恢复， messageId = " + id));
  // The acknowledged id is removed together with its batch, or the id list would grow with each
  // forced send.
  EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogsKey), "");
  EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogMessageIdsKey), "");
  EXPECT_TRUE(monitor->QueuedRequests().empty());
  const std::vector<std::string> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  // Both records in one body, in queue order.
  const std::size_t a = uploads[0].find(R"("msg":"a")");
  const std::size_t b = uploads[0].find(R"("msg":"b")");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  // Records are joined by a bare comma, although the members inside a record are separated by a
  // comma and a space.
  EXPECT_NE(uploads[0].find(R"("},{"token":"5e3a9c", )"), std::string::npos) << uploads[0];
}

TEST_F(ErrorMonitorUploadTest, UnacknowledgedForcedSendIsRequeuedAtTheNextInit) {
  const std::filesystem::path prefsFile = engine::PlayerPrefs::File();
  CSErrorMonitor* first = StartMonitor();
  engine::Log::Error("before the kill");
  first->SendBIInfo("game", "lua", "", "waiting for lua thread Running");
  Control("/_control/api/fault?path=/dotJSON&status=503&count=1");
  first->TrySendBI(true);
  const std::vector<ReqData> savedList = CSErrorMonitor::SavedRequests();
  ASSERT_EQ(savedList.size(), 1u);
  const ReqData* saved = &savedList[0];
  // The error was still pending, so the forced send closed that batch too: one error record and
  // one event.
  ASSERT_EQ(saved->messageList.size(), 2u);
  DropMonitor();                     // killed before the answer was handled
  ASSERT_TRUE(RunUntilRequestReturned());  // the refused upload comes back to nobody
  EXPECT_TRUE(Uploads().empty());

  // Replaces the preferences in memory with what the file holds, so only data that was really
  // written counts as surviving.
  engine::PlayerPrefs::Open(prefsFile);  // the next process start
  log.Clear();
  CSErrorMonitor* second = StartMonitor();
  EXPECT_TRUE(log.Has("[CSErrorLog]step.recover 恢复一条待发送的ErrorLog, messageId = " +
                      std::to_string(saved->messageId)));
  ASSERT_EQ(second->QueuedRequests().size(), 1u);
  // The batch keeps its id, so that a later acknowledgement matches the saved entry.
  EXPECT_EQ(second->QueuedRequests()[0].messageId, saved->messageId);
  // Still saved until acknowledged: a second kill before the upload loses nothing.
  engine::PlayerPrefs::Open(prefsFile);
  ASSERT_EQ(CSErrorMonitor::SavedRequests().size(), 1u);
  EXPECT_EQ(CSErrorMonitor::SavedRequests()[0].messageId, saved->messageId);
  ASSERT_TRUE(RunUntilQueueSent(second));
  EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogsKey), "");
  const std::vector<std::string> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  // rfind at position 0 is a test for a prefix. The saved records go out unchanged, and the time
  // after them differs from run to run.
  EXPECT_EQ(uploads[0].rfind(R"({"data":[)" + saved->messageList[0] + "," + saved->messageList[1] + R"(],"c_time":)", 0),
            0u)
      << uploads[0];
  EXPECT_TRUE(second->TestCacheSendErrorLog().empty());  // release build: no copy kept
}

TEST_F(ErrorMonitorUploadTest, FailedForcedSendIsRequeuedAtOnceAndTestBuildsKeepCopies) {
  // The copies of sent bodies are kept in test mode alone. The flag is global and is switched back
  // at the end.
  ProjectConfig::SetTestMode(true);
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SendBIInfo("game", "", "", "kept");
  Control("/_control/api/fault?path=/dotJSON&status=500&count=1");
  monitor->TrySendBI(true);
  // A forced send empties the queue at once, so records in it again mean that the failure was
  // handled.
  ASSERT_TRUE(RunUntil([&] { return !monitor->QueuedRequests().empty(); }));  // recovered after the failure
  const std::uint64_t id = monitor->QueuedRequests()[0].messageId;
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(RunUntilQueueSent(monitor));
  ASSERT_EQ(Uploads().size(), 1u);
  const std::string& copies = monitor->TestCacheSendErrorLog();
  // A copy is the separator line, the message id, "->" and the body. The same mark twice means the
  // resend used the same id.
  const std::string mark = "\n------------割以永治-------------\n" + std::to_string(id) + "->{\"data\":[";
  std::size_t first = copies.find(mark);
  ASSERT_NE(first, std::string::npos) << copies;
  EXPECT_NE(copies.find(mark, first + 1), std::string::npos);  // the failed send and the resend
  ProjectConfig::SetTestMode(false);
}

// Two forced sends before the first answer, both refused, then a kill: the saved list holds
// both batches, the next start queues both under their ids and delivers them, and the list is
// cleared only as each is acknowledged.
TEST_F(ErrorMonitorUploadTest, TwoUnansweredForcedSendsSurviveAKill) {
  const std::filesystem::path prefsFile = engine::PlayerPrefs::File();
  // Set before the sends, and for two requests, so that both batches are refused.
  Control("/_control/api/fault?path=/dotJSON&status=503&count=2");
  CSErrorMonitor* first = StartMonitor();
  first->SendBIInfo("game", "", "", "batch one");
  first->TrySendBI(true);
  first->SendBIInfo("game", "", "", "batch two");
  player->SetPaused(true);  // the second forced send, before any answer was handled
  player->SetPaused(false);
  const std::vector<ReqData> saved = CSErrorMonitor::SavedRequests();
  // The second forced send adds to the saved list and does not replace the first batch, whose
  // answer is still open.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_NE(saved[0].messageId, saved[1].messageId);
  DropMonitor();
  ASSERT_TRUE(RunUntilRequestReturned(2));  // both refused, answered to nobody
  EXPECT_TRUE(Uploads().empty());

  engine::PlayerPrefs::Open(prefsFile);  // the next process start
  log.Clear();
  // Turned on for the second monitor because its copies show the ids under which the batches go
  // out.
  ProjectConfig::SetTestMode(true);
  CSErrorMonitor* second = StartMonitor();
  const std::vector<ReqData> queued = second->QueuedRequests();
  ASSERT_EQ(queued.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(queued[i].messageId, saved[i].messageId);
    EXPECT_TRUE(log.Has("[CSErrorLog]step.recover 恢复一条待发送的ErrorLog, messageId = " +
                        std::to_string(saved[i].messageId)));
  }
  // Recovery puts the batches in the queue but leaves them saved, so another kill at this point
  // would lose neither.
  EXPECT_EQ(CSErrorMonitor::SavedRequests().size(), 2u);
  ASSERT_TRUE(RunUntilQueueSent(second));
  EXPECT_EQ(Msgs(Uploads()), (std::vector<std::string>{"batch one", "batch two"}));
  for (const ReqData& entry : saved)  // each under the id it was saved with
    EXPECT_NE(second->TestCacheSendErrorLog().find(std::to_string(entry.messageId) + "->"), std::string::npos);
  EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogsKey), "");
  ProjectConfig::SetTestMode(false);
}

// Earlier versions saved one request object; it is still read, re-queued unless its id was
// acknowledged, and delivered.
TEST_F(ErrorMonitorUploadTest, OldSingleSavedRequestIsStillRecovered) {
  struct Case {
    const char* ids;
    bool delivered;
  };
  // With no acknowledged ids the request is queued and delivered. With 777 acknowledged it is
  // dropped, because sending it again would duplicate it.
  for (const Case& c : {Case{"", true}, Case{R"({"777":true})", false}}) {
    SCOPED_TRACE(c.ids);
    // Clears the uploads of the previous pass, which would otherwise show up in this one.
    Control("/_control/api/reset");
    engine::PlayerPrefs::SetString(CSErrorMonitor::SavedErrorLogsKey,
                                   R"({"messageId":777,"messageList":["{\"msg\":\"from before\"}"]})");
    engine::PlayerPrefs::SetString(CSErrorMonitor::SavedErrorLogMessageIdsKey, c.ids);
    // Recovery happens while the monitor starts, so both preferences must be in place before this
    // line.
    CSErrorMonitor* monitor = StartMonitor();
    EXPECT_EQ(monitor->QueuedRequests().size(), c.delivered ? 1u : 0u);
    ASSERT_TRUE(RunUntilQueueSent(monitor));
    EXPECT_EQ(Msgs(Uploads()), c.delivered ? std::vector<std::string>{"from before"} : std::vector<std::string>{});
    EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogsKey), "");
    // Both keys end up empty in either case, so nothing is recovered again at the next start.
    EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogMessageIdsKey), "");
    DropMonitor();
  }
}

// Regular uploads join records up to upload_max_bytes; the test-build copy keeps the newest
// whole bodies within test_copy_max_bytes.
TEST_F(ErrorMonitorUploadTest, UploadsJoinRecordsWithinTheByteBound) {
  UseSettings("upload_max_bytes = 1500\ntest_copy_max_bytes = 3000\n");
  ProjectConfig::SetTestMode(true);
  CSErrorMonitor* monitor = StartMonitor();
  std::vector<std::string> sent;
  for (int i = 0; i < 12; ++i) {
    sent.push_back("event " + std::to_string(i));
    monitor->SendBIInfo("game", "", "", sent.back());
  }
  ASSERT_TRUE(RunUntilQueueSent(monitor));
  const std::vector<std::string> uploads = Uploads();
  EXPECT_GT(uploads.size(), 2u);
  // Fewer requests than records shows joining, and more than two shows that the bound splits them.
  EXPECT_LT(uploads.size(), sent.size());
  for (const std::string& body : uploads) {
    const std::vector<std::string> records = BodyRecords(body);
    std::size_t bytes = 0;
    // These are the sizes of the records after being written again in compact form.
    for (const std::string& record : records) bytes += record.size();
    EXPECT_LE(bytes, 1500u) << body;
  }
  // Splitting neither loses, repeats nor reorders a record.
  EXPECT_EQ(Msgs(uploads), sent);
  const std::string& copy = monitor->TestCacheSendErrorLog();
  EXPECT_LE(copy.size(), 3000u);
  // Copies are removed as whole bodies, so the text still begins at a separator and not in the
  // middle of a body.
  EXPECT_EQ(copy.rfind("\n------------割以永治-------------\n", 0), 0u);
  EXPECT_TRUE(copy.ends_with("->" + uploads.back()));
  ProjectConfig::SetTestMode(false);
}

// A forced batch above saved_max_bytes keeps its newest records behind a summary of the dropped
// ones, and the saved list as a whole stays within the bound.
TEST_F(ErrorMonitorUploadTest, SavedBatchesAreBounded) {
  UseSettings("saved_max_bytes = 4000\n");
  CSErrorMonitor* monitor = StartMonitor();
  Control("/_control/api/fault?path=/dotJSON&status=503&count=2");
  for (int i = 0; i < 30; ++i) monitor->SendBIInfo("game", "", "", "m" + std::to_string(i));
  monitor->TrySendBI(true);
  std::vector<ReqData> saved = CSErrorMonitor::SavedRequests();
  ASSERT_EQ(saved.size(), 1u);
  // Measured on the finished JSON, where the escaping of quotes inside the records adds to the
  // size.
  EXPECT_LE(saved[0].ToJson().size(), 4000u);
  const std::vector<std::string>& records = saved[0].messageList;
  ASSERT_GE(records.size(), 3u);
  // Index 0 is the summary of dropped records and is not one of the 30 sent.
  const std::size_t kept = records.size() - 1;
  EXPECT_EQ(monitor_test::Member(records[0], "msg"),
            "[CSErrorLog]" + std::to_string(30 - kept) + " oldest records dropped: the saved batch was full");
  EXPECT_EQ(monitor_test::Member(records.back(), "msg"), "m29");

  for (int i = 30; i < 40; ++i) monitor->SendBIInfo("game", "", "", "m" + std::to_string(i));
  // A second batch competes for the same 4000 bytes while the first is unanswered.
  monitor->TrySendBI(true);
  const std::string text = engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogsKey);
  EXPECT_LE(text.size(), 4000u + 2);  // the list's brackets
  saved = CSErrorMonitor::SavedRequests();
  // How many batches remain depends on their sizes. What must hold is that the newest one is last
  // and keeps its newest record.
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(monitor_test::Member(saved.back().messageList.back(), "msg"), "m39");
}

// Ten minutes of simulated time with the collector down: the queue and the message counts stay
// at their bounds, attempts follow the back-off (doubling to its ceiling, never by frames), and
// once the collector is back the newest records and the drop summary arrive.
TEST_F(ErrorMonitorUploadTest, CollectorDownForTenMinutesStaysBounded) {
  UseSettings("queue_max_records = 20\nmax_distinct_messages = 50\nretry_initial_seconds = 2\nretry_max_seconds = 60\n");
  CSErrorMonitor* monitor = StartMonitor();
  // The count is far above the 18000 frames of the loop, so the collector cannot come back early.
  Control("/_control/api/fault?path=/dotJSON&status=503&count=100000");
  constexpr double kDt = 1.0 / 30.0;
  constexpr int kSeconds = 600;
  std::vector<double> attempts;
  int events = 0;
  for (int frame = 0; frame < kSeconds * 30; ++frame) {
    // Once per simulated second. The frame number makes each error text new, which puts pressure
    // on the table of 50 messages as well as on the queue.
    if (frame % 30 == 0) {
      monitor->SendBIInfo("game", "", "", "event " + std::to_string(events++));
      engine::Log::Error("failure " + std::to_string(frame));
    }
    Frame(kDt);
    if (monitor->isSending()) {
      attempts.push_back(player->realtimeSinceStartup());
      // The answer is awaited without letting simulated time pass.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Update gets a zero step and no frame runs, so the wait for the answer does not use up
      // back-off time and the gaps measured below are exact.
      while (monitor->isSending() && std::chrono::steady_clock::now() < limit) {
        manager->Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_FALSE(monitor->isSending());
    }
    // Checked in each frame, so even a brief overshoot would be noticed.
    ASSERT_LE(monitor->queuedRecordCount(), 20u);
    ASSERT_LE(monitor->distinctMessageCount(), 50u);
  }
  // One failure line for each attempt: none went unanswered and none was missed by the loop.
  EXPECT_EQ(log.Count("收到一条普通ErrorLog请求回复，失败"), static_cast<int>(attempts.size()));
  // 1 + 2 + ... + 32 s of doubling, then one attempt a minute at most.
  EXPECT_GE(attempts.size(), 10u);
  // 7 + 600 / 60 = 17 at most. Gaps of 2, 4, 8, 16 and 32 s add up to 62 s, and the later ones are
  // 60 s each.
  EXPECT_LE(attempts.size(), 7u + kSeconds / 60);
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    // i = 1 gives 2 s and i = 5 gives 32 s. i = 6 would give 64 s and is held at the ceiling of
    // 60.
    const double backoff = std::min(2.0 * std::pow(2.0, static_cast<double>(i - 1)), 60.0);
    EXPECT_GE(attempts[i] - attempts[i - 1], backoff - 1e-6) << i;
  }
  EXPECT_DOUBLE_EQ(monitor->backoffSeconds(), 60.0);
  // The queue overflows again and again for minutes, but that is one burst and gets one line.
  EXPECT_EQ(log.Count("step.enqueue queue full"), 1);

  Control("/_control/api/reset");  // the collector is back
  // Jumps over the longest back-off of 60 s, so the next attempt is due without stepping a minute
  // of frames.
  clock->Advance(61.0);
  ASSERT_TRUE(RunUntilQueueSent(monitor));
  const std::vector<std::string> msgs = Msgs(Uploads());
  // The 20 records the queue may hold and the summary in front of them.
  ASSERT_EQ(msgs.size(), 21u);
  EXPECT_EQ(msgs[0], "[CSErrorLog]" + std::to_string(monitor->droppedRecordCount()) +
                         " oldest records dropped: the upload queue was full");
  EXPECT_EQ(msgs.back(), "event " + std::to_string(events - 1));
  // A success clears the back-off, so the next failure starts again from the initial delay.
  EXPECT_DOUBLE_EQ(monitor->backoffSeconds(), 0.0);
}

}  // namespace
