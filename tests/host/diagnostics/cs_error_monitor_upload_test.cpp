// Uploads of the error monitor to the devserver's BI collector ("/dotJSON"), read back by the
// test: the exact record and body format, regular and forced uploads, the saved request and its
// recovery after a kill.
#include <httplib.h>

#include <chrono>
#include <regex>
#include <thread>

#include "engine/core/prefs.h"
#include "fixtures/devserver_runner.h"
#include "host/net/net_lib_manager_core.h"
#include "tests/host/diagnostics/error_monitor_support.h"

namespace {

class ErrorMonitorUploadTest : public monitor_test::MonitorTest {
 protected:
  static void SetUpTestSuite() {
    root_ = std::filesystem::temp_directory_path() / ("vorlan-bi-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    server_ = new vorlan::test::DevServerRunner(root_.string());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(root_);
  }

  void SetUp() override {
    ASSERT_TRUE(server_->running());
    Control("/_control/api/reset");
    NetLib::NetLibManagerOptions options;
    options.testMode = false;
    for (const char* tag : {"BL-UDP", "BL", "S3", "SO", "DA", "AC"})
      options.urls.production.emplace_back(tag, std::vector<std::string>{server_->base()});
    options.urls.production[0].second = {"udp://127.0.0.1:9"};
    manager = std::make_unique<NetLib::NetLibManagerCore>(options);
    manager->Init();
    ASSERT_TRUE(manager->Working());
  }
  void TearDown() override {
    if (monitorObject) DropMonitor();
    manager.reset();
  }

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
      ADD_FAILURE() << "no answer from /_control/bi";
      return bodies;
    }
    rapidjson::Document doc;
    doc.Parse(result->body.c_str());
    for (const auto& body : doc.GetArray()) bodies.emplace_back(body.GetString(), body.GetStringLength());
    return bodies;
  }
  // Steps frames (and the network) until done() or ten seconds.
  bool RunUntil(const std::function<bool()>& done) {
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
    return RunUntil([monitor] { return monitor->QueuedRequests().empty() && !monitor->isSending(); });
  }
  bool RunUntilRequestReturned() {
    return RunUntil([this] { return !manager->GeneralHttpRequestPool.IsEmpty(); });
  }

  // Replaces the decimal value of "name":"digits" (or "name":digits) by T after checking that it
  // lies in [low, high].
  static std::string MaskTime(std::string text, const std::string& name, std::int64_t low, std::int64_t high) {
    const std::regex pattern("\"" + name + "\":(\"?)([0-9]+)");
    std::smatch match;
    std::string out;
    while (std::regex_search(text, match, pattern)) {
      const std::int64_t value = std::stoll(match[2].str());
      EXPECT_GE(value, low) << name;
      EXPECT_LE(value, high) << name;
      out += match.prefix().str() + "\"" + name + "\":" + match[1].str() + "T";
      text = match.suffix().str();
    }
    return out + text;
  }

  std::unique_ptr<NetLib::NetLibManagerCore> manager;
  static inline std::filesystem::path root_;
  static inline vorlan::test::DevServerRunner* server_ = nullptr;
};

TEST_F(ErrorMonitorUploadTest, RegularUploadCarriesTheRecordsByteForByte) {
  const int reachability = engine::Application::internetReachability();
  engine::Application::SetInternetReachability(2);
  engine::PlayerPrefs::SetInt("UserIdForHost", 7001);
  const std::int64_t before = BIClientTime();
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SetServerTimeDelta(1700000000);
  clock->Advance(3.4);
  engine::Log::Write(engine::LogType::Error, "Bad \"quote\" and \\slash", "at\tframe\r\n");
  monitor->SendBIInfo("game", "start", "", "load init scene");
  ASSERT_TRUE(RunUntilQueueSent(monitor));
  const std::int64_t after = BIClientTime();

  const std::vector<std::string> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);  // both records in one request: they fit in upload_max_bytes
  const std::string statics =
      R"({"token":"5e3a9c", "channelid":"501", "env":"1", "os_name":"Android", "os_version":"Android OS 13 / API-33", )"
      R"("os_model":"Pixel \"7\"\\Pro", )";
  const std::string dynamics = R"("client_time":"T", "userid":"7001", "cs_time":"1700000003", "app_version":")" +
                               ProjectConfig::CLIENT_CODE_VERSION() + R"(", "network":"2"})";
  const std::string errorRecord =
      statics + R"("event":"cserror", "msg":"****\nBad \"quote\" and \\slash\nat\tframe\r\n\n", )" + dynamics;
  // "scene" was never set before, so it comes after the members of the first record.
  const std::string eventRecord = statics + R"("event":"game", "msg":"load init scene", )" +
                                  dynamics.substr(0, dynamics.size() - 1) + R"(, "scene":"start"})";
  EXPECT_EQ(MaskTime(MaskTime(uploads[0], "client_time", before, after), "c_time", before, after),
            R"({"data":[)" + errorRecord + "," + eventRecord + R"(],"c_time":T,"token":"5e3a9c"})");
  EXPECT_TRUE(log.Has("[CSErrorLog]step.send callback 收到一条普通ErrorLog请求回复，成功，messageId = "));
  engine::Application::SetInternetReachability(reachability);
}

TEST_F(ErrorMonitorUploadTest, FailedRegularUploadKeepsTheHeadForALaterTick) {
  CSErrorMonitor* monitor = StartMonitor();
  Control("/_control/api/fault?path=/dotJSON&status=503&count=1");
  monitor->SendBIInfo("net", "addr", "ck_f", "check failed");
  ASSERT_TRUE(RunUntil([this] { return log.Has("收到一条普通ErrorLog请求回复，失败"); }));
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
  Frames(40);
  EXPECT_TRUE(Uploads().empty());
}

TEST_F(ErrorMonitorUploadTest, AcknowledgedForcedSendIsNotRecovered) {
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SendBIInfo("game", "start", "", "a");
  monitor->SendBIInfo("game", "start", "", "b");
  player->SetPaused(true);  // pause force-sends the whole queue as one request
  EXPECT_TRUE(monitor->QueuedRequests().empty());
  const std::vector<ReqData> savedList = CSErrorMonitor::SavedRequests();
  ASSERT_EQ(savedList.size(), 1u);
  const ReqData* saved = &savedList[0];
  EXPECT_NE(saved->messageId, 0u);
  EXPECT_EQ(saved->messageList.size(), 2u);
  player->SetPaused(false);

  ASSERT_TRUE(RunUntil([&] { return monitor->acknowledgedMessageIds().contains(saved->messageId); }));
  const std::string id = std::to_string(saved->messageId);
  EXPECT_TRUE(log.Has("[CSErrorLog]step.force send callback 收到一条Force ErrorLog请求回复，messageId = " + id));
  EXPECT_TRUE(log.Has("[CSErrorLog]step.recover 本条已发送成功，无需恢复， messageId = " + id));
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
  ASSERT_EQ(saved->messageList.size(), 2u);
  DropMonitor();                     // killed before the answer was handled
  ASSERT_TRUE(RunUntilRequestReturned());  // the refused upload comes back to nobody
  EXPECT_TRUE(Uploads().empty());

  engine::PlayerPrefs::Open(prefsFile);  // the next process start
  log.Clear();
  CSErrorMonitor* second = StartMonitor();
  EXPECT_TRUE(log.Has("[CSErrorLog]step.recover 恢复一条待发送的ErrorLog, messageId = " +
                      std::to_string(saved->messageId)));
  ASSERT_EQ(second->QueuedRequests().size(), 1u);
  EXPECT_EQ(second->QueuedRequests()[0].messageId, saved->messageId);
  // Still saved until acknowledged: a second kill before the upload loses nothing.
  engine::PlayerPrefs::Open(prefsFile);
  ASSERT_EQ(CSErrorMonitor::SavedRequests().size(), 1u);
  EXPECT_EQ(CSErrorMonitor::SavedRequests()[0].messageId, saved->messageId);
  ASSERT_TRUE(RunUntilQueueSent(second));
  EXPECT_EQ(engine::PlayerPrefs::GetString(CSErrorMonitor::SavedErrorLogsKey), "");
  const std::vector<std::string> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].rfind(R"({"data":[)" + saved->messageList[0] + "," + saved->messageList[1] + R"(],"c_time":)", 0),
            0u)
      << uploads[0];
  EXPECT_TRUE(second->TestCacheSendErrorLog().empty());  // release build: no copy kept
}

TEST_F(ErrorMonitorUploadTest, FailedForcedSendIsRequeuedAtOnceAndTestBuildsKeepCopies) {
  ProjectConfig::SetTestMode(true);
  CSErrorMonitor* monitor = StartMonitor();
  monitor->SendBIInfo("game", "", "", "kept");
  Control("/_control/api/fault?path=/dotJSON&status=500&count=1");
  monitor->TrySendBI(true);
  ASSERT_TRUE(RunUntil([&] { return !monitor->QueuedRequests().empty(); }));  // recovered after the failure
  const std::uint64_t id = monitor->QueuedRequests()[0].messageId;
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(RunUntilQueueSent(monitor));
  ASSERT_EQ(Uploads().size(), 1u);
  const std::string& copies = monitor->TestCacheSendErrorLog();
  const std::string mark = "\n------------割以永治-------------\n" + std::to_string(id) + "->{\"data\":[";
  std::size_t first = copies.find(mark);
  ASSERT_NE(first, std::string::npos) << copies;
  EXPECT_NE(copies.find(mark, first + 1), std::string::npos);  // the failed send and the resend
  ProjectConfig::SetTestMode(false);
}

}  // namespace
