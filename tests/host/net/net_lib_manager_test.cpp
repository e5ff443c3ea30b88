/*
 * Tests the manager core that holds the service URL table, message ids, request and cursor pools,
 * log records and reachability state. The URL tests call BuildUrlConfig directly and then go
 * through a manager, where RestartNetwork builds the table again from the SelectedServer
 * preference. The pool tests release objects and ask for the same pointer back. The current
 * configuration and the reachability value are shared by the whole process, so the tests that
 * change them put them back.
 */
#include "host/net/net_lib_manager_core.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/application.h"
#include "host/common/config.h"
#include "net_test_support.h"

using namespace NetLib;

namespace {

class NetLibManagerTest : public net_test::NetTest {};

// production has no OP or HT list: the built table derives them, in production from DA and S3. The
// test hosts differ from one another, so a wrong pick shows up in a comparison.
UrlSettings TestUrlSettings() {
  UrlSettings settings;
  settings.production = {
      {"BL-UDP", {"udp://bl.prod.test:7756"}},
      {"BL", {"https://bl1.prod.test", "https://bl2.prod.test", "https://bl3.prod.test"}},
      {"S3", {"https://cdn1.prod.test", "https://cdn2.prod.test", "https://cdn3.prod.test"}},
      {"SO", {"https://so1.prod.test", "https://so2.prod.test", "https://so3.prod.test"}},
      {"DA", {"https://da1.prod.test", "https://da2.prod.test", "https://da3.prod.test"}},
      {"AC", {"https://ac1.prod.test", "https://ac2.prod.test", "https://ac3.prod.test"}},
  };
  settings.testDomain = "qa.test";
  settings.stagingApi = "http://staging-api.test";
  settings.testHotfixCdn = "https://cdn.qa.test";
  settings.testSignOn = "http://so.qa.test";
  settings.testAnalytics = "https://da.qa.test";
  settings.testControl = "http://control.qa.test";
  return settings;
}

// Keeps the table's order, so comparing with ServiceTags() checks the order as well as the set of
// tags.
std::vector<std::string> Tags(const UrlTable& table) {
  std::vector<std::string> tags;
  for (const auto& entry : table) tags.push_back(entry.first);
  return tags;
}

std::string First(const UrlTable& table, const char* tag) { return FindUrls(table, tag)->front(); }

// A test subclass that feeds native memory to the capture hook directly.
class CapturingUdpRequest : public GeneralUdpRequest {
 public:
  // Reader is pointed at the given memory first, because the hook copies its bytes from there and
  // adds them to what earlier calls captured.
  void Feed(const std::uint8_t* data, std::int32_t bytes) {
    Reader.Set(data);
    CaptureDatagram(bytes);
  }
};

}  // namespace

TEST_F(NetLibManagerTest, ProductionTableHasEveryTagInOrderWithItsAliases) {
  const UrlTable table = BuildUrlConfig(TestUrlSettings(), false, "ignored");
  EXPECT_EQ(Tags(table), ServiceTags());
  EXPECT_EQ(*FindUrls(table, "OP"), *FindUrls(table, "DA"));
  EXPECT_EQ(*FindUrls(table, "HT"), *FindUrls(table, "S3"));
  EXPECT_EQ(FindUrls(table, "BL")->size(), 3u);
}

TEST_F(NetLibManagerTest, TestBuildTableBySelectedServer) {
  const UrlSettings settings = TestUrlSettings();
  const UrlTable numbered = BuildUrlConfig(settings, true, "vorlan-test-07");
  EXPECT_EQ(Tags(numbered), ServiceTags());
  // The number at the end of the server name picks the UDP port: 3100 + 7 = 3107, and 01 below
  // gives 3101.
  EXPECT_EQ(First(numbered, "BL-UDP"), "udp://vorlan-test-07.qa.test:3107");
  EXPECT_EQ(First(numbered, "BL"), "https://vorlan-test-07.qa.test");
  EXPECT_EQ(*FindUrls(numbered, "S3"), std::vector<std::string>{"https://cdn.qa.test"});
  EXPECT_EQ(First(numbered, "SO"), "http://so.qa.test");
  EXPECT_EQ(First(numbered, "DA"), "https://da.qa.test");
  EXPECT_EQ(*FindUrls(numbered, "AC"), *FindUrls(settings.production, "AC"));
  // OP follows the control server in a test build, not DA as in production.
  EXPECT_EQ(First(numbered, "OP"), "http://control.qa.test");
  EXPECT_EQ(*FindUrls(numbered, "HT"), *FindUrls(numbered, "S3"));

  EXPECT_EQ(First(BuildUrlConfig(settings, true, "vorlan-test-01"), "BL-UDP"), "udp://vorlan-test-01.qa.test:3101");

  const UrlTable staging = BuildUrlConfig(settings, true, "staging");
  EXPECT_EQ(First(staging, "BL"), "http://staging-api.test");
  // Staging has its own API address for BL, while the UDP entry is the bare server name with port
  // 7756. S3, SO and DA come from the production lists.
  EXPECT_EQ(First(staging, "BL-UDP"), "udp://staging:7756");
  for (const char* tag : {"S3", "SO", "DA"}) EXPECT_EQ(*FindUrls(staging, tag), *FindUrls(settings.production, tag)) << tag;
  EXPECT_EQ(*FindUrls(staging, "HT"), *FindUrls(settings.production, "S3"));

  const UrlTable byAddress = BuildUrlConfig(settings, true, "10.1.2.3");
  EXPECT_EQ(First(byAddress, "BL"), "http://10.1.2.3:7784");
  EXPECT_EQ(First(byAddress, "BL-UDP"), "udp://10.1.2.3:7756");

  // The suffix x is not a number, so the UDP port falls back to 7756; the host still gets the test
  // domain.
  EXPECT_EQ(First(BuildUrlConfig(settings, true, "vorlan-test-x"), "BL-UDP"), "udp://vorlan-test-x.qa.test:7756");
}

TEST_F(NetLibManagerTest, OverridesReplaceAComputedList) {
  UrlSettings settings = TestUrlSettings();
  settings.overrides = {{"BL", {"http://127.0.0.1:1234"}}, {"SO", {}}};
  const UrlTable table = BuildUrlConfig(settings, true, "vorlan-test-01");
  EXPECT_EQ(*FindUrls(table, "BL"), std::vector<std::string>{"http://127.0.0.1:1234"});
  // An empty override list counts as none, so SO keeps its computed URL.
  EXPECT_EQ(First(table, "SO"), "http://so.qa.test");
}

TEST_F(NetLibManagerTest, UrlGettersAndHotfixRotation) {
  NetLibManagerCore production({false, TestUrlSettings(), {}, {}});
  production.Init();
  EXPECT_EQ(production.GetTarrowBIUrl(), "https://da1.prod.test/dotJSON");
  EXPECT_EQ(production.GetCheckHotfixUrl(), "https://bl1.prod.test/api/checkupdate");
  EXPECT_EQ(production.GetHotfixUrl(0), "https://cdn1.prod.test/hotfix");
  EXPECT_EQ(production.GetHotfixUrl(1), "https://cdn2.prod.test/hotfix");
  EXPECT_EQ(production.GetHotfixUrl(2), "https://cdn3.prod.test/hotfix");
  // The index wraps at the list length: 3 % 3 = 0 brings back the first CDN.
  EXPECT_EQ(production.GetHotfixUrl(3), "https://cdn1.prod.test/hotfix");
}

TEST_F(NetLibManagerTest, TestBuildsUseTheLocalHotfixPathAndRestartOnAServerSwitch) {
  NetLibManagerCore manager({true, TestUrlSettings(), {}, {}});
  manager.Init();
  EXPECT_EQ(manager.GetHotfixUrl(5), "https://cdn.qa.test/vorlan_hotfix/local");
  // No server has been stored at this point, so the table was built for vorlan-test-01.
  EXPECT_EQ(manager.GetCheckHotfixUrl(), "https://vorlan-test-01.qa.test/api/checkupdate");

  engine::PlayerPrefs::SetString("SelectedServer", "vorlan-test-12");
  // RestartNetwork reads the stored name again; 12 gives UDP port 3100 + 12 = 3112.
  manager.RestartNetwork();
  EXPECT_TRUE(manager.Working());
  EXPECT_EQ(manager.GetUrl("BL-UDP"), "udp://vorlan-test-12.qa.test:3112");
  EXPECT_EQ(manager.GetUrl("BL"), "https://vorlan-test-12.qa.test");
  EXPECT_EQ(manager.GetUrl("S3"), "https://cdn.qa.test");

  engine::PlayerPrefs::SetString("SelectedServer", "staging");
  manager.RestartNetwork();
  EXPECT_EQ(manager.GetUrl("BL"), "http://staging:7784");  // no staging endpoint at run time
  // A restart keeps S3 on the test CDN, whereas BuildUrlConfig for staging takes the production
  // list.
  EXPECT_EQ(manager.GetUrl("S3"), "https://cdn.qa.test");
}

TEST_F(NetLibManagerTest, RestartDoesNothingInProductionBuilds) {
  NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
  manager.Init();
  engine::PlayerPrefs::SetString("SelectedServer", "vorlan-test-12");
  manager.RestartNetwork();
  EXPECT_EQ(manager.GetUrl("BL"), "https://bl1.prod.test");
}

TEST_F(NetLibManagerTest, MessageIdsContinueAcrossARestart) {
  {
    NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
    manager.Init();
    EXPECT_EQ(manager.GenerateMessageId(), 1u);
    EXPECT_EQ(manager.GenerateMessageId(), 2u);
    EXPECT_EQ(manager.GenerateMessageId(), 3u);
  }
  // Saving and opening the file again makes the next manager take its counter from disk, not from
  // values still in memory. Ids 1 to 3 are used, so 4 comes next, and the request created without
  // an id takes 5.
  ASSERT_TRUE(engine::PlayerPrefs::Save());  // as the store does on quit
  engine::PlayerPrefs::Open(prefsFile_);
  NetLibManagerCore next({false, TestUrlSettings(), {}, {}});
  next.Init();
  EXPECT_EQ(next.GenerateMessageId(), 4u);
  GeneralHttpRequest* request = next.CreateGeneralHttpRequest("http://127.0.0.1:9", "GET", 100, 0);
  EXPECT_EQ(request->MessageId, 5u);
  request->Discard("unused");
}

TEST_F(NetLibManagerTest, StoredIdsAreTakenAsUnsigned32Bit) {
  // The stored int is read as its 32-bit pattern and counting goes on in 64 bits: one step gives
  // 0xFFFFFFFF, the next 0x100000000. The preference holds the low 32 bits, which are then 0.
  engine::PlayerPrefs::SetInt("MessageId", -2);  // 0xFFFFFFFE
  NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
  manager.Init();
  EXPECT_EQ(manager.GenerateMessageId(), 0xFFFFFFFFull);
  EXPECT_EQ(manager.GenerateMessageId(), 0x100000000ull);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("MessageId"), 0);
}

TEST_F(NetLibManagerTest, CursorPoolsHandTheSameObjectBackWithTheNewBuffer) {
  NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
  BufferBlock first;
  first.AppendData("abcdefgh");
  BufferBlockReader* reader = manager.CreateBufferBlockReader(&first);
  // Moves the position off 0, so the check on GetTotalRead() below proves that reuse resets it.
  reader->read(3);
  manager.ReleaseBufferBlockReader(reader);
  EXPECT_EQ(reader->Buf, nullptr);
  BufferBlock second;
  BufferBlockReader* again = manager.CreateBufferBlockReader(&second);
  EXPECT_EQ(again, reader);
  EXPECT_EQ(again->Buf, &second);
  EXPECT_EQ(again->GetTotalRead(), 0);
  manager.ReleaseBufferBlockReader(again);

  BufferBlockWriter* writer = manager.CreateBufferBlockWriter(&first);
  writer->writeMessageId(1);
  manager.ReleaseBufferBlockWriter(writer);
  EXPECT_EQ(writer->Buf, nullptr);
  BufferBlockWriter* writerAgain = manager.CreateBufferBlockWriter(&second);
  EXPECT_EQ(writerAgain, writer);
  EXPECT_EQ(writerAgain->GetTotalWrite(), 0);
  manager.ReleaseBufferBlockWriter(writerAgain);
}

TEST_F(NetLibManagerTest, RecordsFromLogLines) {
  NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
  NetworkClient& client = manager.Client();
  EXPECT_EQ(manager.GetRecords(), "[]");
  // A record needs exactly four tab-separated fields, so the first two lines are dropped.
  // GetRecords joins the fourth fields as they are into one JSON array and empties the queue,
  // which is why the second call gives [].
  const std::string lines[] = {
      "Request\tWarn\t1700000000000",                 // three fields
      "Request\tWarn\t1\t{\"a\":1}\textra",             // five fields
      "Request\tWarn\t1700000000000\t{\"a\":1}",
      "Request\tError\t1700000000001\t{\"b\":[2]}",
  };
  for (const std::string& line : lines) {
    NetworkClient::OnLogOutput(&client, line.data(), static_cast<std::int32_t>(line.size()));
  }
  EXPECT_EQ(manager.GetRecords(), "[{\"a\":1},{\"b\":[2]}]");
  EXPECT_EQ(manager.GetRecords(), "[]");

  // The trailing tab makes a fourth, empty field, so this still counts as a record.
  const std::string emptyLast = "Request\tWarn\t1\t";
  NetworkClient::OnLogOutput(&client, emptyLast.data(), static_cast<std::int32_t>(emptyLast.size()));
  RecordChain records = client.GetRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.Head()->Content, "");
  EXPECT_EQ(records.Head()->Type, NetLibLogType::Domain);
  EXPECT_EQ(records.Head()->Next, nullptr);
}

TEST_F(NetLibManagerTest, MessageIdsOfDatagrams) {
  // An id needs 8 bytes, least significant first. Seven give 0, and a ninth byte is left out of
  // the value.
  const std::uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(NetworkClient::OnParseMessageId(seven, 7), 0u);
  const std::uint8_t nine[9] = {8, 7, 6, 5, 4, 3, 2, 1, 0xFF};
  EXPECT_EQ(NetworkClient::OnParseMessageId(nine, 9), 0x0102030405060708ull);
}

TEST_F(NetLibManagerTest, HandlePoolsKeep64AndHandThemOutLastInFirstOut) {
  NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
  NetworkClient& client = manager.Client();
  std::vector<netlib_http_request_handle> handles;
  // The 65 handles are out at the same time, so they are distinct. Releasing them in order fills
  // the 64 places with handles 0 to 63 and finds no room for the last, which makes handles[63] the
  // top of the stack.
  for (int i = 0; i < 65; ++i) handles.push_back(client.CreateHttpRequestHandler());
  for (auto* handle : handles) ASSERT_NE(handle, nullptr);
  for (auto* handle : handles) client.ReleaseHttpRequestHandler(handle);
  EXPECT_EQ(client.HttpHandlerCount, 64u);
  EXPECT_EQ(client.CreateHttpRequestHandler(), handles[63]);
  EXPECT_EQ(client.HttpHandlerCount, 63u);
  client.ReleaseHttpRequestHandler(handles[63]);

  std::vector<netlib_udp_request_handle> udp;
  for (int i = 0; i < 65; ++i) udp.push_back(client.CreateUdpRequestHandler());
  for (auto* handle : udp) client.ReleaseUdpRequestHandler(handle);
  EXPECT_EQ(client.UdpHandlerCount, 64u);
  EXPECT_EQ(client.CreateUdpRequestHandler(), udp[63]);
  client.ReleaseUdpRequestHandler(udp[63]);
}

TEST_F(NetLibManagerTest, UdpAnswersInPiecesAndDatagramArraysUpTo2KiBStay) {
  NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
  auto* request = new CapturingUdpRequest();
  request->Init(1, "udp://127.0.0.1:9", 100, 0);
  std::vector<std::uint8_t> answer(300);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i);
  // Two pieces, 100 and 200 bytes, must end up back to back as 300.
  request->Feed(answer.data(), 100);
  request->Feed(answer.data() + 100, 200);
  ASSERT_EQ(request->RespDatagram.Bytes, 300);
  EXPECT_TRUE(std::equal(answer.begin(), answer.end(), request->RespDatagram.Data.begin()));

  bool called = false;
  request->SetCallback([&] { called = true; });
  // 2048 bytes fit the largest datagram array that a pooled request keeps; the 2049 below go one
  // over, and the array is dropped.
  request->ReqDatagram.AppendData(std::vector<std::uint8_t>(2048, 1));
  request->Discard("done");  // UDP owners hear of it even while the manager is not working
  EXPECT_TRUE(called);
  ASSERT_EQ(manager.GeneralUdpRequestPool.Head, request);
  EXPECT_EQ(request->ReqDatagram.Capacity(), 2048);
  EXPECT_EQ(request->RespDatagram.Bytes, 0);

  // The request is taken out of the pool before Init uses it again, otherwise Discard would put
  // back an object that is already in the pool.
  manager.GeneralUdpRequestPool.PopHead();
  request->Init(2, "udp://127.0.0.1:9", 100, 0);
  request->ReqDatagram.AppendData(std::vector<std::uint8_t>(2049, 1));
  request->Discard("done");
  EXPECT_TRUE(request->ReqDatagram.Data.empty());
}

TEST_F(NetLibManagerTest, TheInstanceIsAlwaysALiveManager) {
  EXPECT_EQ(NetLibManagerCore::Instance(), nullptr);
  auto first = std::make_unique<NetLibManagerCore>(NetLibManagerOptions{false, TestUrlSettings(), {}, {}});
  auto second = std::make_unique<NetLibManagerCore>(NetLibManagerOptions{false, TestUrlSettings(), {}, {}});
  EXPECT_EQ(NetLibManagerCore::Instance(), second.get());
  first.reset();  // out of order: the newer one stays the instance
  EXPECT_EQ(NetLibManagerCore::Instance(), second.get());
  // When the newest manager goes, the instance falls back to the newest one still alive, here
  // second; with none left it is null.
  auto third = std::make_unique<NetLibManagerCore>(NetLibManagerOptions{false, TestUrlSettings(), {}, {}});
  third.reset();
  EXPECT_EQ(NetLibManagerCore::Instance(), second.get());
  second.reset();
  EXPECT_EQ(NetLibManagerCore::Instance(), nullptr);
}

TEST_F(NetLibManagerTest, ReachabilityIsSampledAtInitAndEachFrame) {
  const int saved = engine::Application::internetReachability();
  engine::Application::SetInternetReachability(0);
  NetLibManagerCore manager({false, TestUrlSettings(), {}, {}});
  manager.Init();
  EXPECT_EQ(manager.LastNetworkStatus, 0);
  EXPECT_EQ(manager.LastStatusTimestamp, 0.0f);

  struct Step {
    float delta;
    int reachability;
    bool becameReachable;
  };
  // Elapsed time runs 1, 2, 3, 4, 5, 6, 66, 67. The network comes back at 2, 5 and 67: the return
  // at 5 is 3 s after the first and inside the 60 s window, so it is not reported, while 67 is
  // past it.
  const Step steps[] = {
      {1.0f, 0, false},
      {1.0f, 2, true},    // reachable again
      {1.0f, 2, false},   // only in the frame that found it
      {1.0f, 0, false},
      {1.0f, 1, false},   // again, but within 60 s of the last time
      {1.0f, 0, false},
      {60.0f, 0, false},
      {1.0f, 2, true},    // 61 s after the first
  };
  float elapsed = 0.0f;
  float changedAt = 0.0f;
  int last = 0;
  for (const Step& step : steps) {
    engine::Application::SetInternetReachability(step.reachability);
    manager.Update(step.delta);
    elapsed += step.delta;
    // The timestamp follows each change of the value, in both directions and also when
    // BecameReachable() stays false.
    if (step.reachability != last) changedAt = elapsed;
    last = step.reachability;
    EXPECT_EQ(manager.BecameReachable(), step.becameReachable) << elapsed;
    EXPECT_EQ(manager.LastNetworkStatus, step.reachability) << elapsed;
    EXPECT_FLOAT_EQ(manager.LastStatusTimestamp, changedAt) << elapsed;
  }
  engine::Application::SetInternetReachability(saved);
}

TEST_F(NetLibManagerTest, RestartKeepsListsThatOverridesPin) {
  UrlSettings settings = TestUrlSettings();
  // RestartNetwork builds the table anew for the chosen server; the pinned lists must win again,
  // with both BL entries in order.
  settings.overrides = {{"BL-UDP", {"udp://127.0.0.1:7000"}}, {"BL", {"http://127.0.0.1:7001", "http://127.0.0.1:7002"}}};
  NetLibManagerCore manager({true, settings, {}, {}});
  manager.Init();
  engine::PlayerPrefs::SetString("SelectedServer", "vorlan-test-12");
  manager.RestartNetwork();
  EXPECT_EQ(*FindUrls(manager.UrlConfig, "BL-UDP"), std::vector<std::string>{"udp://127.0.0.1:7000"});
  EXPECT_EQ(*FindUrls(manager.UrlConfig, "BL"),
            (std::vector<std::string>{"http://127.0.0.1:7001", "http://127.0.0.1:7002"}));
}

TEST_F(NetLibManagerTest, RecordsWaitingForCollectionStayWithinTheirBounds) {
  NetLibManagerOptions options{false, TestUrlSettings(), {}, {}};
  // At most 4 records and 40 bytes of content may wait; passing either bound drops records from
  // the oldest end.
  options.records = {4, 40};
  NetLibManagerCore manager(options);
  NetworkClient& client = manager.Client();
  auto log = [&](const std::string& content) {
    const std::string line = "Request\tWarn\t1\t" + content;
    NetworkClient::OnLogOutput(&client, line.data(), static_cast<std::int32_t>(line.size()));
  };
  for (int i = 0; i < 10; ++i) {
    log(std::to_string(i));
    EXPECT_LE(client.PendingRecords(), 4u);
  }
  EXPECT_EQ(manager.GetRecords(), "[6,7,8,9]");  // the oldest were dropped
  EXPECT_EQ(client.PendingRecords(), 0u);
  log(std::string(30, 'a'));
  log(std::string(15, 'b'));  // 45 bytes: the first goes
  EXPECT_EQ(manager.GetRecords(), "[" + std::string(15, 'b') + "]");

  // Producers on several threads while nobody collects: the bound holds, each producer's newest
  // records survive in its order.
  constexpr int kThreads = 4;
  constexpr int kLines = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) log(std::to_string(t * 100000 + i));
    });
  }
  for (std::thread& producer : producers) producer.join();
  EXPECT_LE(client.PendingRecords(), 4u + kThreads - 1);  // records of producers racing the last trim
  RecordChain records = client.GetRecords();
  // Starting at -1 lets sequence 0 pass the first comparison. Order is checked within a thread,
  // while records of different threads may interleave.
  int last[kThreads] = {-1, -1, -1, -1};
  int count = 0;
  for (Record* record = records.Head(); record != nullptr; record = record->Next, ++count) {
    const int value = std::stoi(record->Content);
    EXPECT_GT(value % 100000, last[value / 100000]);
    last[value / 100000] = value % 100000;
  }
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 4 + kThreads - 1);
}

TEST_F(NetLibManagerTest, QueueBoundsComeFromTheConfiguration) {
  std::string error;
  auto config = vorlan::Config::Parse(
      "[net]\nmax_connections_per_host = 5\n[net.records]\nmax_count = 7\n[net.datagrams]\nmax_count = 9\nmax_bytes = 4096\nbudget_per_frame = 3\n", "net.toml",
      &error);
  ASSERT_TRUE(config) << error;
  // The current configuration is shared, so a copy is kept and put back before the checks run. If
  // parsing fails, the test has already ended without changing it.
  const vorlan::Config previous = vorlan::Config::Current();
  vorlan::Config::SetCurrent(*config);
  const NetLibManagerOptions options = NetLibManagerOptions::FromCurrentConfig();
  vorlan::Config::SetCurrent(previous);
  EXPECT_EQ(options.records.maxCount, 7u);
  // max_bytes is not set under net.records, so the built-in default stays.
  EXPECT_EQ(options.records.maxBytes, RecordLimits{}.maxBytes);
  EXPECT_EQ(options.datagrams.maxCount, 9);
  EXPECT_EQ(options.datagrams.maxBytes, 4096);
  EXPECT_EQ(options.datagrams.budgetPerFrame, 3);
  EXPECT_EQ(options.maxConnectionsPerHost, 5);
  EXPECT_EQ(NetLibManagerOptions{}.maxConnectionsPerHost, static_cast<std::int32_t>(NetLibManagerCore::kHandleSlots));
}
