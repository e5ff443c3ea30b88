// Background downloads, the download records and their overlay, against a real devserver on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/content/content_system.h"
#include "engine/core/scene_object.h"
#include "engine/web/http_client.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/content/addressable_loader.h"
#include "host/content/download_manager.h"
#include "host/content/download_manager_ui.h"
#include "host/diagnostics/bi_events.h"
#include "host/net/net_lib_manager_core.h"
#include "../../engine/content/content_fixture.h"
#include "delivery_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetType;
using engine::OperationStatus;

// Three remote bundles, one per label: "Default", "Event" and "Lua".
class MuteDownloadTest : public vorlan::testing::EngineTest {
 protected:
  // The order matters: the server runs before the bundles are placed in its folder, the address
  // prefix and the network layer are set before the manager starts, and content initialization
  // comes last because it needs the built catalog.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(vorlan::test::StartDeliveryFromScratch());
    // Joins the four parts of an event with bars, so a test can search for text such as
    // "net|addr|mdl_ok|". The sink captures this fixture and must be removed before it is
    // destroyed.
    vorlan::BiEvents::SetSink([this](const std::string& e, const std::string& s, const std::string& a,
                                     const std::string& m) { bi.push_back(e + "|" + s + "|" + a + "|" + m); });
    fs::create_directories(dir.path() / "cdn");
    server = std::make_unique<vorlan::test::DevServerRunner>(
        (dir.path() / "cdn").string(),
        std::vector<std::string>{"--udp-port", "0", "--config", VORLAN_SOURCE_DIR "/vorlan.example.toml"});
    ASSERT_TRUE(server->running());

    // The folder and version given here appear again in the path that Fault builds; change them
    // together.
    vorlan::test::ContentFixture fixture(engine::Paths::DataPath(), dir.path() / "cdn" / "vorlan_hotfix" / "local",
                                         "3.23.1");
    vorlan::test::FixtureBundle builtin{"builtin", false, {}, {}};
    builtin.assets = {{"x.bytes", AssetType::TextAsset, "Assets/Data/Config/x.bytes", "{}", {}, ""}};
    // Builds a bundle with a single labelled asset: remote("event", "Event", ...) holds
    // Assets/Data/event.bytes under the label "Event". Tests download by label but set faults by
    // group name.
    auto remote = [](const char* group, const char* label, std::string bytes) {
      vorlan::test::FixtureBundle b{group, true, {}, {}};
      b.assets = {{std::string(group) + ".bytes", AssetType::TextAsset, std::string("Assets/Data/") + group + ".bytes",
                   std::move(bytes), {label}, ""}};
      return b;
    };
    fixture.Build({builtin, remote("base", "Default", std::string(2048, 'd')),
                   remote("event", "Event", std::string(4096, 'e')), remote("lua", "Lua", std::string(1024, 'l'))});
    DownloadManager::remoteLoadPathPrefix = vorlan::test::kPrefix;

    NetLib::NetLibManagerOptions options = NetLib::NetLibManagerOptions::FromCurrentConfig();
    options.testMode = true;
    // All three address lists point to the local server, so requests made through them stay on
    // this machine.
    options.urls.overrides = {{"HT", {server->base()}}, {"BL", {server->base()}}, {"DA", {server->base()}}};
    net = std::make_unique<NetLib::NetLibManagerCore>(options);
    net->Init();
    // The hook uses net on every frame with a fixed step, whatever time the frame itself
    // simulates. No frame may therefore run after TearDown has reset net.
    player->AddEarlyFrameHook([this] { net->Update(1.0f / 60); });

    manager = engine::SceneObject::Create("dm")->AddComponent<DownloadManager>();
    manager->Init();
    auto init = engine::ContentSystem::Initialize(engine::ContentSettings::FromPaths());
    // Initialization is asynchronous and advances with frames, so the test body must not start
    // before it is done.
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), OperationStatus::Succeeded) << init.Error();
  }
  void TearDown() override {
    vorlan::BiEvents::SetSink(nullptr);
    net.reset();
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
  }

  // The limit is real time while dt is the simulated time of each frame. Passing 0.0 lets real
  // downloads go on while the engine clock stands still, which the tests on elapsed seconds depend
  // on.
  template <typename F>
  bool RunUntil(F done, double dt = 1.0 / 60.0, int seconds = 20) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Tells the devserver to delay or fail requests for one bundle; flags is added to the query as
  // it stands, for example "delay_ms=300". The file name comes from the loaded catalog, so this
  // works only after initialization.
  void Fault(const std::string& group, const std::string& flags) {
    // The catalog names a bundle by the first 16 hex digits of the MD5 of its group, not by the
    // group itself.
    const std::string name = engine::Md5Hex(group).substr(0, 16);
    std::string file;
    for (const auto& b : engine::ContentSystem::catalog().bundles)
      if (b.name == name) file = b.name + "_" + b.hash + ".bundle";
    ASSERT_FALSE(file.empty()) << group;
    engine::web::HttpClient client;
    engine::web::HttpRequest r;
    r.url = server->base() + "/_control/fault?path=/vorlan_hotfix/local/3.23.1/Android/" + file + "&" + flags;
    r.method = "POST";
    bool done = false;
    client.Send(r, [&](engine::web::HttpResponse&) { done = true; });
    // Waits for the answer so that the fault is in place before the caller starts a download. The
    // client and done are locals and must outlive the request.
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }
  // Counts events that contain the text anywhere, so a test may pass just a fragment such as
  // "|mdl_ok|".
  int CountBi(const std::string& text) const {
    return static_cast<int>(std::count_if(bi.begin(), bi.end(), [&](const std::string& b) {
      return b.find(text) != std::string::npos;
    }));
  }

  std::unique_ptr<vorlan::test::DevServerRunner> server;
  std::unique_ptr<NetLib::NetLibManagerCore> net;
  // Not owned here: the component belongs to the scene object "dm" created in SetUp.
  DownloadManager* manager = nullptr;
  std::vector<std::string> bi;
};

TEST_F(MuteDownloadTest, KeysQueuedInOneFrameRunOneAfterTheOther) {
  std::vector<std::string> results;
  manager->MuteDownload("Default", [&](bool ok) {
    results.push_back(fmt::format("Default:{}", ok));
    EXPECT_FALSE(log.Has("[MuteDownload]Start downloading Event"));  // the second key waits for this callback
  });
  manager->MuteDownload("Event", [&](bool ok) { results.push_back(fmt::format("Event:{}", ok)); });
  // The worker starts inside the first call, before any frame has run.
  EXPECT_TRUE(manager->m_isMuteDownloading);
  EXPECT_EQ(manager->muteDownloadQueue.size(), 1u);  // one worker took the first key, the second is queued
  EXPECT_EQ(log.Count("[MuteDownload]Start downloading "), 1);
  ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results, (std::vector<std::string>{"Default:true", "Event:true"}));
  EXPECT_FALSE(manager->m_isMuteDownloading);
  EXPECT_EQ(CountBi("net|addr|mdl_ok|Download success 2"), 2);
  EXPECT_TRUE(log.Has("[MuteDownload]Success Default"));
  EXPECT_TRUE(log.Has("[MuteDownload]Success Event"));
  // One record for each bundle fetched. The third request below finds its bundle cached, so it
  // reports success and adds no record.
  EXPECT_EQ(manager->GetDownloadCount(), 2);

  // A key queued after the worker ended starts a new one; a cached key has nothing to download.
  bool again = false;
  manager->MuteDownload("Event", [&](bool ok) { again = ok; });
  // Waits for the worker to end and not for again, because a false there would look the same as a
  // callback that has not run yet.
  ASSERT_TRUE(RunUntil([&] { return !manager->m_isMuteDownloading; }));
  EXPECT_TRUE(again);
  EXPECT_EQ(manager->GetDownloadCount(), 2);
}

TEST_F(MuteDownloadTest, WaitsEachFrameOfAnAssetLoadBeforeStarting) {
  // The delay keeps the asset load below running over many frames.
  Fault("base", "delay_ms=300");
  bool loaded = false;
  AddressableLoader::LoadText("Data/base.bytes", [&](std::optional<std::string> text) { loaded = text.has_value(); });
  ASSERT_TRUE(AddressableLoader::isLoadingAsset());
  bool result = false;
  manager->MuteDownload("Event", [&](bool ok) { result = ok; });
  EXPECT_EQ(log.Count("[MuteDownload]waiting..."), 1);  // the first check runs in the call
  // One line on every frame on which the load is still running, none once it has ended.
  int frames = 0;
  // Written out instead of using RunUntil because each frame needs the loading state and the line
  // count from both before and after it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (manager->m_isMuteDownloading && std::chrono::steady_clock::now() < limit) {
    const bool loadingBefore = AddressableLoader::isLoadingAsset();
    const int before = log.Count("[MuteDownload]waiting...");
    Frame();
    const int lines = log.Count("[MuteDownload]waiting...") - before;
    // Three cases: a load already over before the frame allows no line, and one running before and
    // after it demands exactly one. If the load ends during the frame, the line depends on which
    // update ran first, so nothing is checked.
    if (!loadingBefore) {
      EXPECT_EQ(lines, 0) << "frame " << frames;
    } else if (AddressableLoader::isLoadingAsset()) {
      EXPECT_EQ(lines, 1) << "frame " << frames;
      EXPECT_FALSE(log.Has("[MuteDownload]Downloading..."));
    }
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(result);
  // At least four lines prove that the check was repeated on later frames and not made just once
  // in the call.
  EXPECT_GT(log.Count("[MuteDownload]waiting..."), 3);
}

TEST_F(MuteDownloadTest, KeyFailingEveryRetryReportsFalseAndTheNextKeyRuns) {
  Fault("event", "fail=100");
  std::vector<std::string> results;
  manager->MuteDownload("Event", [&](bool ok) { results.push_back(fmt::format("Event:{}", ok)); });
  manager->MuteDownload("Default", [&](bool ok) { results.push_back(fmt::format("Default:{}", ok)); });
  ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }));
  // A failed key gives its callback false and does not stop the worker, which goes on to the next
  // key.
  EXPECT_EQ(results, (std::vector<std::string>{"Event:false", "Default:true"}));
  // One failure event for the key, however many attempts were made.
  EXPECT_EQ(CountBi("net|addr|mdl_f|Download failed 2"), 1);
  EXPECT_EQ(CountBi("|mdl_ok|"), 1);
  EXPECT_TRUE(log.Has("[MuteDownload]Failed Event"));
  EXPECT_FALSE(manager->m_isMuteDownloading);
  // Retries add no records either. Records stand in the order in which the downloads started, so
  // index 0 is the failed one.
  ASSERT_EQ(manager->GetDownloadCount(), 2);
  EXPECT_FALSE(manager->GetDownloadInfo(0).success);
  EXPECT_TRUE(manager->GetDownloadInfo(1).success);
}

TEST_F(MuteDownloadTest, RecordsAndTheirText) {
  // With no records yet, both indexes are out of range and give an empty record instead of an
  // error.
  for (int index : {-1, 0}) {
    const DownloadInfo empty = manager->GetDownloadInfo(index);
    EXPECT_EQ(empty.location, "");
    EXPECT_EQ(empty.startTime, 0.0f);
    EXPECT_EQ(empty.endTime, 0.0f);
    EXPECT_FALSE(empty.success);
  }
  Fault("lua", "delay_ms=600");
  bool done = false;
  manager->MuteDownload("Lua", [&](bool) { done = true; });
  // Zero-length frames hold the engine clock still, so the record's elapsed time starts at exactly
  // zero for the six steps below.
  ASSERT_TRUE(RunUntil([&] { return manager->GetDownloadCount() == 1; }, 0.0));
  // The count itself is one past the last index and is out of range like -1.
  for (int index : {-1, manager->GetDownloadCount()}) EXPECT_EQ(manager->GetDownloadInfo(index).location, "");

  // Running: the elapsed seconds with no decimals, no duration. Frames step the clock by 0.25 s.
  const float start = manager->GetDownloadInfo(0).startTime;
  const std::string location = manager->GetDownloadInfo(0).location;
  EXPECT_FALSE(location.empty());
  // A negative end time marks a download that is still running.
  EXPECT_LT(manager->GetDownloadInfo(0).endTime, 0.0f);
  Frames(6, 0.25);  // 1.5 s: rounds half away from zero
  ASSERT_FALSE(manager->GetDownloadInfo(0).isDone()) << "the delayed bundle ended within six frames";
  EXPECT_EQ(manager->GetDownloadInfo(0).ToString(), location + ". started 2s ago. -");

  ASSERT_TRUE(RunUntil([&] { return done; }, 0.25));
  const DownloadInfo info = manager->GetDownloadInfo(0);
  ASSERT_TRUE(info.isDone());
  EXPECT_TRUE(info.success);
  EXPECT_EQ(info.startTime, start);
  // Six frames of 0.25 s had passed before the end, so the duration cannot be below 1.5 s.
  EXPECT_GE(info.endTime - info.startTime, 1.5f);
  const double sinceStart = player->unscaledTime() - start;
  // Lands the elapsed time on an exact half. With 4.25 s since the start, the step is 4 + 2.5 -
  // 4.25 = 2.25, which makes 6.5 s and prints 7, that is 4 + 3. Rounding half to even would print
  // 6.
  Frame(std::floor(sinceStart) + 2.5 - sinceStart);  // elapsed n + 2.5 s -> "n + 3"
  EXPECT_EQ(manager->GetDownloadInfo(0).ToString(),
            fmt::format("{}. started {}s ago. duration {:.3f}s", location, static_cast<int>(sinceStart) + 3,
                        info.endTime - info.startTime));
  EXPECT_EQ(manager->GetDownloadInfo(0).endTime, info.endTime);  // set once
}

// Running records in white and failed ones in red, succeeded ones never; rebuilt before the
// first frame and then when more than a second has passed.
TEST_F(MuteDownloadTest, OverlayShowsRunningAndFailedRecordsOnly) {
  Fault("event", "fail=100");
  Fault("lua", "delay_ms=1500");
  int results = 0;
  for (const char* key : {"Default", "Event", "Lua"}) manager->MuteDownload(key, [&](bool) { ++results; });
  // Two finished keys and three records mean that Default and Event are over while Lua is still
  // running. The clock stands still meanwhile, so elapsed seconds do not depend on the speed of
  // the machine.
  ASSERT_TRUE(RunUntil([&] { return results == 2 && manager->GetDownloadCount() == 3; }, 0.0));
  ASSERT_FALSE(manager->GetDownloadInfo(2).isDone());

  auto* root = engine::SceneObject::Create("overlay");
  auto* content = root->AddComponent<engine::RectTransform>();
  content->sizeDelta = {300.0f, 10.0f};
  auto* text = root->AddComponent<engine::Text>();
  text->horizontalOverflow = engine::Text::HorizontalWrapMode::Overflow;  // one line per record
  auto* overlay = root->AddComponent<DownloadManagerUI>();
  overlay->m_contentTransform = content;
  overlay->m_text = text;
  Frame(0.0);
  // Calls ToString when used, so the expected seconds follow the clock. The first text is kept in
  // shown for comparison after time has moved on.
  const auto line = [&](int index, const char* color) {
    return std::string("<color=") + color + ">" + manager->GetDownloadInfo(index).ToString() + "</color>\n";
  };
  // Index 0 is the succeeded Default, which the overlay leaves out.
  const std::string shown = line(1, "#D60606ff") + line(2, "#ffffffff");
  EXPECT_EQ(text->text, shown);
  // The width stays as set; the height follows the text plus a margin of 50.
  EXPECT_EQ(content->sizeDelta, glm::vec2(300.0f, text->preferredHeight() + 50.0f));
  // Each record ends with a line break, so two records occupy three lines, the last one empty.
  EXPECT_EQ(text->preferredHeight(), 3 * engine::Text::LineHeight(text->fontSize));  // two records, a last break

  Frame(0.75);
  // Quarters add up exactly in binary, so the sum is 1.0 with no rounding error and really tests
  // the boundary.
  Frame(0.25);  // exactly one second: not yet
  EXPECT_EQ(text->text, shown);
  // Now 1.25 s have passed since the last rebuild, so the text is built again and the running
  // record shows a later second.
  Frame(0.25);
  EXPECT_EQ(text->text, line(1, "#D60606ff") + line(2, "#ffffffff"));
  EXPECT_NE(text->text, shown);  // the running record's seconds moved on

  // Once the last download has succeeded, only the failed one is left.
  ASSERT_TRUE(RunUntil([&] { return results == 3; }, 0.0));
  // A single step of more than one second is enough to trigger the rebuild.
  Frame(1.5);
  EXPECT_EQ(text->text, line(1, "#D60606ff"));
  // One record and its line break make two lines.
  EXPECT_EQ(content->sizeDelta.y, 2 * engine::Text::LineHeight(text->fontSize) + 50.0f);
}

}  // namespace
