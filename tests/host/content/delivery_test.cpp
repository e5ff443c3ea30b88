// Gray-release check, URL polling, catalog updates, label downloads and the addressable loader,
// against a real devserver on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/content/content_system.h"
#include "engine/core/scene_object.h"
#include "engine/web/http_client.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"
#include "fixtures/loopback.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/content/addressable_loader.h"
#include "host/content/content_settings.h"
#include "host/content/crypt.h"
#include "host/content/download_manager.h"
#include "host/diagnostics/bi_events.h"
#include "host/net/net_lib_manager_core.h"
#include "../../engine/content/content_fixture.h"
#include "delivery_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetType;
using engine::OperationStatus;
using vorlan::test::FixtureAsset;
using vorlan::test::FixtureBundle;

// Each test runs the download manager against its own devserver, whose document root is the cdn
// directory of the test's temporary folder. The usual order is BuildContent, StartNet,
// InitContent, then RunTask on a manager coroutine; results are read from the log, from the bi
// list and from the devserver's request record.
class DeliveryTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    // A failed ASSERT in the helper only leaves the helper; this wrapper also stops SetUp.
    ASSERT_NO_FATAL_FAILURE(vorlan::test::StartDeliveryFromScratch());
    DownloadManager::remoteLoadPathPrefix = vorlan::test::kPrefix;
    // An event becomes one string of four fields joined by bars, so tests can match a whole field
    // as |ck_f| or a full event such as net|ck_cat_f||net2, where the third field is empty.
    vorlan::BiEvents::SetSink([this](const std::string& e, const std::string& s, const std::string& a,
                                     const std::string& m) { bi.push_back(e + "|" + s + "|" + a + "|" + m); });
    // The directory exists before the server is started on it.
    fs::create_directories(dir.path() / "cdn");
    server = std::make_unique<vorlan::test::DevServerRunner>(
        (dir.path() / "cdn").string(),
        std::vector<std::string>{"--udp-port", "0", "--config", VORLAN_SOURCE_DIR "/vorlan.example.toml"});
    ASSERT_TRUE(server->running());
    // The scene object owns the component; manager is a plain pointer that the test must not
    // delete.
    manager = engine::SceneObject::Create("dm")->AddComponent<DownloadManager>();
  }
  void TearDown() override {
    // The sink captures this, so it is removed before the fixture goes away.
    vorlan::BiEvents::SetSink(nullptr);
    net.reset();
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
  }

  // Starts the network manager with the CDN hosts given (the API and BI on the devserver).
  void StartNet(std::vector<std::string> hotfixHosts) {
    NetLib::NetLibManagerOptions options = NetLib::NetLibManagerOptions::FromCurrentConfig();
    options.testMode = true;
    // Requests for HT go through the given hosts in order, which lets a test put a dead host
    // first.
    options.urls.overrides = {{"HT", std::move(hotfixHosts)}, {"BL", {server->base()}}, {"DA", {server->base()}}};
    net = std::make_unique<NetLib::NetLibManagerCore>(options);
    net->Init();
    // The hook reads the member at each frame, so a test may replace net and the new manager is
    // updated by the same hook. No frame may run while net is null.
    player->AddEarlyFrameHook([this] { net->Update(1.0f / 60); });
  }
  std::string Dead() const { return refusing.base(); }

  template <typename F>
  bool RunUntil(F done, int seconds = 20) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void RunTask(engine::FrameTask task) {
    bool finished = false;
    // The lambda captures nothing: its closure is gone after this statement while the coroutine
    // runs on. The task and the flag go in as parameters, which live in the coroutine's frame.
    player->StartTask([](engine::FrameTask t, bool& flag) -> engine::FrameTask {
      co_await t;
      flag = true;
    }(std::move(task), finished));
    // On a time-out this leaves only RunTask, so the checks after it in the test still run.
    ASSERT_TRUE(RunUntil([&] { return finished; }));
  }
  // Talks to the devserver directly and not through the net manager, so control calls work before
  // StartNet and with dead hosts. It returns the body and ignores the status; a time-out is
  // recorded as a failure and gives an empty body.
  std::string Http(const std::string& method, const std::string& path) {
    engine::web::HttpClient client;
    engine::web::HttpRequest r;
    r.url = server->base() + path;
    r.method = method;
    std::string body;
    bool done = false;
    client.Send(r, [&](engine::web::HttpResponse& resp) {
      body = resp.body;
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done; }));
    return body;
  }
  int CountBi(const std::string& text) const {
    // A substring match over the joined fields; bars around the text pin it to a whole field.
    return static_cast<int>(std::count_if(bi.begin(), bi.end(), [&](const std::string& b) {
      return b.find(text) != std::string::npos;
    }));
  }

  // A content set: a built-in text bundle and remote bundles labelled Default and Lua.
  void BuildContent() {
    vorlan::test::ContentFixture fixture(engine::Paths::DataPath(), dir.path() / "cdn" / "vorlan_hotfix" / "local",
                                         "3.23.1");
    FixtureBundle builtin{"builtin", false, {}, {}};
    std::string scrambled = "{\"secret\": 1}";
    // The key comes from the current configuration, so StartDeliveryFromScratch must have run, as
    // it has in SetUp.
    vorlan::Crypt::CryptBytes(scrambled);
    std::string scrambledElsewhere = scrambled;
    // x.bytes and other.bytes hold the same scrambled bytes in different folders, and plain.bytes
    // is readable JSON beside x.bytes. Together they show when the loader unscrambles a text and
    // when it hands it over as it is.
    builtin.assets = {
        {"x.bytes", AssetType::TextAsset, "Assets/Data/Config/x.bytes", scrambled, {}, ""},
        {"plain.bytes", AssetType::TextAsset, "Assets/Data/Config/plain.bytes", "{\"plain\": true}", {}, ""},
        {"other.bytes", AssetType::TextAsset, "Assets/Other/other.bytes", scrambledElsewhere, {}, ""},
        {"Init.scene.json", AssetType::Scene, "Assets/Scenes/Init.scene",
         R"({"name": "Init", "objects": [{"name": "InitRoot"}]})", {}, ""},
    };
    FixtureBundle remote{"remote", true, {}, {}};
    // The two assets share one bundle but have different labels, so asking for either label
    // fetches the same file.
    remote.assets = {{"a.png", AssetType::Sprite, "Assets/UI/a.png", vorlan::test::Png(4, 4), {"Default"}, "guid-a"},
                     {"Lua.bytes", AssetType::TextAsset, "Assets/Scripts/Lua/Lua.bytes", std::string(4096, 'l'), {"Lua"},
                      ""}};
    // The order matters: tests take the remote bundle as bundles[1] of the catalog.
    fixture.Build({builtin, remote});
    DownloadManager::remoteLoadPathPrefix = vorlan::test::kPrefix;
  }
  void InitContent() {
    // Needs the files from BuildContent and, for remote requests, the hosts from StartNet.
    manager->Init();
    auto init = engine::ContentSystem::Initialize(engine::ContentSettings::FromPaths());
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), OperationStatus::Succeeded) << init.Error();
  }

  vorlan::testing::RefusingPort refusing;  // a CDN or API host that is down
  std::unique_ptr<vorlan::test::DevServerRunner> server;
  std::unique_ptr<NetLib::NetLibManagerCore> net;
  DownloadManager* manager = nullptr;
  std::vector<std::string> bi;
};

// ---- gray-release check ----

TEST_F(DeliveryTest, GrayFolderIsStoredAndSentByTheNextCheck) {
  StartNet({server->base()});
  // Sets the answer that the devserver gives to later checks.
  Http("POST", "/_control/api/gray?rcode=0&folder=gray_7");
  RunTask(manager->CheckRemoteHotfixFolder());
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "gray_7");
  EXPECT_TRUE(log.Has("[GrayRelease]CheckRemoteHotfixFolder succeed, remoteFolder = gray_7"));
  // A code of 2 discards the folder in the answer, so whatever must not be stored.
  Http("POST", "/_control/api/gray?rcode=2&folder=whatever");
  RunTask(manager->CheckRemoteHotfixFolder());
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "3.23.1");  // back to the package version
  const std::string requests = Http("GET", "/_control/api/requests");
  // The first check stored gray_7 and the second one reports it. The backslashes are part of the
  // match, because the record holds the request body as an escaped JSON string.
  EXPECT_NE(requests.find(R"(\"folder_version\":\"gray_7\")"), std::string::npos) << requests;
  EXPECT_NE(requests.find("accepted"), std::string::npos);
  // A check that was answered sends no failure event, whichever folder results.
  EXPECT_TRUE(bi.empty());
}

TEST(GrayFolderName, OnlyPlainFolderNamesAreAccepted) {
  // A name has 1 to 128 characters. Dots are allowed inside it, so a..b passes, while the whole
  // names . and .. do not.
  for (const std::string& good : {std::string("hotfix"), std::string("3.23.1"), std::string("gray_7"),
                                  std::string("a..b"), std::string(128, 'f')})
    EXPECT_TRUE(DownloadManager::IsPlainFolderName(good)) << good;
  // Separators, query and fragment marks, percent signs and control characters are refused, since
  // the name becomes one segment of a path and a URL. The string with a NUL is built with its
  // length, as a C string would end after the a.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("../../x"),
                                std::string("a/b"), std::string("a\\b"), std::string("x?y=1"), std::string("x#f"),
                                std::string("%2e%2e"), std::string("a\0b", 3), std::string("a\nb"),
                                std::string(129, 'f')})
    EXPECT_FALSE(DownloadManager::IsPlainFolderName(bad)) << bad;
}

TEST_F(DeliveryTest, GrayFolderThatIsNotAPlainNameKeepsTheFolder) {
  StartNet({server->base()});
  ProjectConfig::SetREMOTE_HOTFIX_FOLDER("cached");
  // The value stands for ../../x. It is refused decoded, because of the slashes, and would be
  // refused undecoded, because of the percent signs.
  Http("POST", "/_control/api/gray?rcode=0&folder=..%2F..%2Fx");
  RunTask(manager->CheckRemoteHotfixFolder());
  // A refused answer leaves the stored folder alone and does not fall back to the package version.
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "cached");
  EXPECT_TRUE(log.Has("[GrayRelease]CheckRemoteHotfixFolder answer folder is not a plain folder name"));
}

TEST_F(DeliveryTest, ServerTimeAnswerGivesExactlyOneResend) {
  StartNet({server->base()});
  Http("POST", "/_control/api/gray?rcode=1&folder=g2");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // One fault only: the first request gets status 400 with the server's time and the resend gets
  // the real answer, g2. The mixed case shows that the header name is matched without regard to
  // case.
  Http("POST", "/_control/api/fault?status=400&count=1&header=SeRvEr-TiMe&value=" + std::to_string(now.count()));
  RunTask(manager->CheckRemoteHotfixFolder());
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "g2") << Http("GET", "/_control/api/requests");
  EXPECT_TRUE(bi.empty());

  // With two faults the resend fails as well. There is no third try: a single event is sent and g2
  // from the check before stays.
  Http("POST", "/_control/api/fault?status=400&count=2&header=server-time&value=" + std::to_string(now.count()));
  RunTask(manager->CheckRemoteHotfixFolder());
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "g2");
  ASSERT_EQ(bi.size(), 1u);
  EXPECT_EQ(bi[0].rfind("net|addr|gray_f|RCODE:101, Status:400", 0), 0u) << bi[0];
}

TEST_F(DeliveryTest, BadRequestWithoutServerTimeAndDeadServerKeepTheFolder) {
  StartNet({server->base()});
  ProjectConfig::SetREMOTE_HOTFIX_FOLDER("cached");
  // The same status without a time header gives no reason to resend, so the check fails after one
  // request.
  Http("POST", "/_control/api/fault?status=400&count=1");
  RunTask(manager->CheckRemoteHotfixFolder());
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "cached");
  EXPECT_EQ(CountBi("gray_f"), 1);
  EXPECT_EQ(Http("GET", "/_control/api/requests").find("accepted"), std::string::npos);  // no resend

  // The old manager is dropped before its replacement is made, and no frame runs in between.
  // StartNet is not called again, as its hook already updates whatever net holds.
  net.reset();
  NetLib::NetLibManagerOptions options = NetLib::NetLibManagerOptions::FromCurrentConfig();
  options.urls.overrides = {{"BL", {Dead()}}};
  net = std::make_unique<NetLib::NetLibManagerCore>(options);
  net->Init();
  RunTask(manager->CheckRemoteHotfixFolder());
  EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "cached");
  // The count runs on from the first failure, so the dead host added exactly one event.
  EXPECT_EQ(CountBi("gray_f"), 2);
}

TEST_F(DeliveryTest, StagingHeaderOnlyInTestBuildsWithStagingSelected) {
  StartNet({server->base()});
  // Staging needs both this choice and test mode; the first check has both, the second only the
  // choice.
  engine::PlayerPrefs::SetString("SelectedServer", "staging");
  RunTask(manager->CheckRemoteHotfixFolder());
  // StartDeliveryFromScratch turns test mode on again for the next test.
  ProjectConfig::SetTestMode(false);
  RunTask(manager->CheckRemoteHotfixFolder());
  const std::string requests = Http("GET", "/_control/api/requests");
  // The devserver records the signed header names; only the first request carried Env-Staging.
  const auto first = requests.find("env-staging");
  EXPECT_NE(first, std::string::npos) << requests;
  EXPECT_EQ(requests.find("env-staging", first + 1), std::string::npos) << requests;
}

// ---- URL polling and catalog updates ----

TEST_F(DeliveryTest, RetriesWalkTheCdnHostsAndANewUpdateStartsAtHostZero) {
  BuildContent();
  // The first CDN host refuses connections, so try 0 must fail and try 1 must go to the devserver.
  StartNet({Dead(), server->base()});
  InitContent();
  RunTask(manager->UpdateCatalog());
  const std::string host0 = "retry times[0], remote url -> " + Dead() + "/vorlan_hotfix/local/3.23.1/Android/catalog_3.23.1.hash";
  const std::string host1 = "retry times[1], remote url -> " + server->base() + "/vorlan_hotfix/local/3.23.1/Android/catalog_3.23.1.hash";
  // One line for each host: the second one answers and the walk ends there.
  EXPECT_EQ(log.Count(host0), 1);
  EXPECT_EQ(log.Count(host1), 1);
  // A failed host is not a failed check; as long as a later host answers, no event is sent.
  EXPECT_EQ(CountBi("ck_f"), 0);
  RunTask(manager->UpdateCatalog());
  // The second update begins at the dead host again instead of staying with the one that worked.
  EXPECT_EQ(log.Count(host0), 2);
}

TEST_F(DeliveryTest, RequestsOutsideThePrefixAreLeftAlone) {
  StartNet({server->base()});
  // A URL without the remote prefix keeps its text and gets no headers, so built-in files are read
  // as they are.
  engine::WebRequest local{"file:///app/content/catalog.json", {}};
  DownloadManager::RewriteRequest(local);
  EXPECT_EQ(local.url, "file:///app/content/catalog.json");
  EXPECT_TRUE(local.headers.empty());
  engine::WebRequest json{std::string(vorlan::test::kPrefix) + "/other/catalog.json", {}};
  DownloadManager::RewriteRequest(json);
  // The prefix is replaced by the current host and the /vorlan_hotfix/local path, and the rest of
  // the URL is appended.
  EXPECT_EQ(json.url, server->base() + "/vorlan_hotfix/local/other/catalog.json");  // no folder segment: path kept
  EXPECT_FALSE(json.headers.empty());
}

TEST_F(DeliveryTest, CheckFailingThreeTimesSendsThreeEventsAndNoUpdate) {
  BuildContent();
  StartNet({Dead()});
  InitContent();
  RunTask(manager->UpdateCatalog());
  // Each of the three tries sends its own event, then one closing event reports that the check was
  // given up. The update step must not be entered after that.
  EXPECT_EQ(CountBi("|ck_f|"), 3);
  EXPECT_EQ(CountBi("net|ck_cat_f||net2"), 1);
  EXPECT_FALSE(log.Has("AddressableManager Update Catalog"));
}

TEST_F(DeliveryTest, UpdateFailingThreeTimesChecksAgainEachTime) {
  BuildContent();
  StartNet({server->base()});
  InitContent();
  // A newer catalog on the CDN whose JSON always fails.
  engine::WriteFileAtomic(dir.path() / "cdn/vorlan_hotfix/local/3.23.1/Android/catalog_3.23.1.hash", std::string(32, 'f'));
  // The fault covers far more requests than the tries can use, so no try succeeds by outlasting
  // it.
  Http("POST", "/_control/fault?path=/vorlan_hotfix/local/3.23.1/Android/catalog_3.23.1.json&fail=100");
  RunTask(manager->UpdateCatalog());
  EXPECT_EQ(CountBi("|up_f|"), 3);
  EXPECT_EQ(CountBi("net|up_cat_f||net2"), 1);
  // Three checks for three failed updates: each try begins again with the check and does not reuse
  // its earlier answer.
  EXPECT_EQ(log.Count("AddressableManager Check Catalog ("), 3);
}

// The gray folder's catalog cannot be fetched: the built-in catalog stays in use and its
// bundles come from the package version's folder, which holds them.
TEST_F(DeliveryTest, BuiltinCatalogBundlesComeFromThePackageFolderAfterAFailedUpdate) {
  BuildContent();
  StartNet({server->base()});
  ProjectConfig::SetREMOTE_HOTFIX_FOLDER("gray");
  // The gray folder gets a hash but no catalog JSON, so the check succeeds and the update that
  // follows cannot.
  engine::WriteFileAtomic(dir.path() / "cdn/vorlan_hotfix/local/gray/Android/catalog_3.23.1.hash", std::string(32, 'a'));
  InitContent();
  RunTask(manager->UpdateCatalog());
  ASSERT_EQ(CountBi("net|up_cat_f||net2"), 1);
  // The rest of the test depends on this: the bundle's folder follows from the catalog in use, not
  // from the folder setting, which is still gray.
  ASSERT_TRUE(engine::ContentSystem::IsBuiltinCatalogInUse());
  bool result = false;
  RunTask(manager->TryDownloadCoroutine({"Lua"}, [&](bool ok) { result = ok; }, nullptr));
  EXPECT_TRUE(result);
  // Index 1 is the remote bundle, by the order in which BuildContent passes them.
  const std::string bundle = engine::ContentSystem::catalog().bundles[1].name;
  // The download must ask for the package version's folder; the next line makes sure that the gray
  // one was not tried as well.
  EXPECT_TRUE(log.Has("remote url -> " + server->base() + "/vorlan_hotfix/local/3.23.1/Android/" + bundle));
  EXPECT_FALSE(log.Has("/vorlan_hotfix/local/gray/Android/" + bundle));
}

// A byte flipped in a cached bundle: the next boot's load through the addressable loader finds
// it, fetches the bundle again and returns the text.
TEST_F(DeliveryTest, DamagedCachedBundleIsDownloadedAgainByTheNextBoot) {
  BuildContent();
  StartNet({server->base()});
  InitContent();
  bool result = false;
  RunTask(manager->TryDownloadCoroutine({"Lua"}, [&](bool ok) { result = ok; }, nullptr));
  ASSERT_TRUE(result);
  // A copy and not a reference, because the content system is shut down below and the values are
  // needed afterwards.
  const engine::CatalogBundle remote = engine::ContentSystem::catalog().bundles[1];
  const fs::path data = engine::ContentSystem::bundleCache().DataPath(remote.name, remote.hash);
  std::string bytes = engine::ReadFile(data).value();
  // Flipping one bit in the middle keeps the file's size, so the damage shows only when the
  // content is checked.
  bytes[bytes.size() / 2] ^= 0x20;
  ASSERT_TRUE(engine::WriteFileAtomic(data, bytes));

  // Stands for a restart: the state in memory is gone while the cache on disk stays, damaged file
  // included.
  engine::ContentSystem::Shutdown();
  AddressableLoader::ResetForTests();
  InitContent();
  std::optional<std::string> text;
  bool called = false;
  AddressableLoader::LoadText("Scripts/Lua/Lua.bytes", [&](std::optional<std::string> t) {
    text = std::move(t);
    called = true;
  });
  ASSERT_TRUE(RunUntil([&] { return called; }));
  // The caller gets the full text and does not notice the damage or the second download.
  EXPECT_EQ(text, std::string(4096, 'l'));
  EXPECT_TRUE(log.Has("cached bundle " + remote.name + " is damaged"));
  // The cache file itself was replaced, so the following boot finds it sound.
  EXPECT_EQ(engine::Crc32(engine::ReadFile(data).value()), remote.crc);
}

TEST_F(DeliveryTest, DownloadReportsProgressThenNothingWhenCached) {
  BuildContent();
  StartNet({server->base()});
  InitContent();
  // The delay stretches the transfer over many frames, so that progress is reported at least once
  // before it ends.
  Http("POST", "/_control/fault?path=/vorlan_hotfix/local/3.23.1/Android/*&delay_ms=300");
  bool result = false;
  int progressCalls = 0;
  RunTask(manager->TryDownloadCoroutine({"Default", "Lua"}, [&](bool ok) { result = ok; },
                                        [&](std::int32_t, std::int32_t total) {
                                          ++progressCalls;
                                          EXPECT_GT(total, 0);
                                        }));
  EXPECT_TRUE(result);
  EXPECT_GT(progressCalls, 0);
  EXPECT_TRUE(log.Has("[Download]download SUCESSEED Default,Lua"));
  EXPECT_EQ(CountBi("net|addr|ndl_ok|Download success 2"), 1);
  // The number of records is kept to show that the second call adds none.
  const auto records = manager->m_downloadLocations.size();

  progressCalls = 0;
  result = false;
  RunTask(manager->TryDownloadCoroutine({"Default", "Lua"}, [&](bool ok) { result = ok; },
                                        [&](std::int32_t, std::int32_t) { ++progressCalls; }));
  EXPECT_TRUE(result);
  // With everything cached, the call succeeds at once in its result but never calls the progress
  // function, so a caller must not wait for a first report.
  EXPECT_EQ(progressCalls, 0);
  EXPECT_EQ(manager->m_downloadLocations.size(), records);
  EXPECT_TRUE(log.Has("[Download]Nothing to download Default,Lua"));
}

TEST_F(DeliveryTest, CorruptBundleFailsTheDownload) {
  BuildContent();
  StartNet({server->base()});
  InitContent();
  Http("POST", "/_control/fault?path=/vorlan_hotfix/local/3.23.1/Android/*&corrupt=-1");
  // Starts as true so that a callback that never runs cannot pass for a reported failure.
  bool result = true;
  RunTask(manager->TryDownloadCoroutine({"Default"}, [&](bool ok) { result = ok; }, nullptr));
  EXPECT_FALSE(result);
  EXPECT_TRUE(log.Has("[Download]download FAILED Default"));
  // The failure is also sent as one event, not one for each label or asset.
  EXPECT_EQ(CountBi("ndl_f"), 1);
}

TEST(DownloadSizeTest, FormattedSizes) {
  struct Case {
    std::int64_t bytes;
    float value;
    const char* unit;
  };
  // 1048576 bytes are still shown as 1024.0 KB and one byte more switches to MB. Values have one
  // decimal: 52531 / 1024 = 51.2998 gives 51.3, and 256 / 1024 = 0.25 gives 0.2.
  for (const Case& c : {Case{1536, 1.5f, "KB"}, Case{1048576, 1024.0f, "KB"}, Case{1048577, 1.0f, "MB"},
                        Case{52531, 51.3f, "KB"}, Case{256, 0.2f, "KB"}}) {
    std::string unit;
    EXPECT_FLOAT_EQ(DownloadManager::GetFormatedDownloadSize(c.bytes, unit), c.value) << c.bytes;
    EXPECT_EQ(unit, c.unit) << c.bytes;
  }
}

// ---- addressable loader ----

TEST_F(DeliveryTest, LoaderTextRulesAndReferenceCounts) {
  BuildContent();
  StartNet({server->base()});
  InitContent();
  // Loads a text and waits; no value means that the load failed. Paths are given without the
  // leading Assets/, which the loader adds.
  auto text = [&](const std::string& path) {
    std::optional<std::string> out;
    bool done = false;
    AddressableLoader::LoadText(path, [&](std::optional<std::string> t) {
      out = std::move(t);
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done; }));
    return out;
  };
  // The scrambled file under Data/Config comes back readable. plain.bytes in the same folder
  // starts with a brace and is returned unchanged, and the copy under Other stays scrambled.
  EXPECT_EQ(text("Data/Config/x.bytes").value_or(""), "{\"secret\": 1}");
  EXPECT_EQ(text("Data/Config/plain.bytes").value_or(""), "{\"plain\": true}");
  std::string scrambled = "{\"secret\": 1}";
  vorlan::Crypt::CryptBytes(scrambled);
  EXPECT_EQ(text("Other/other.bytes").value_or(""), scrambled);
  EXPECT_FALSE(text("Data/none.bytes").has_value());
  // The failed load has to be counted down as well, or the loader would look busy for good.
  EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);

  auto load = [&] {
    std::shared_ptr<engine::Sprite> sprite;
    bool done = false;
    AddressableLoader::LoadSprite("Assets/UI/a.png", [&](std::shared_ptr<engine::Sprite> s) {
      sprite = std::move(s);
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done; }));
    return sprite;
  };
  auto a = load();
  auto b = load();
  ASSERT_TRUE(a);
  // Both loads give the same object; what grows is its count, so each load needs its own release.
  EXPECT_EQ(a, b);
  EXPECT_EQ(AddressableLoader::LoadCount(a.get()), 2);
  AddressableLoader::ReleaseAsset(a.get());
  EXPECT_EQ(AddressableLoader::LoadCount(a.get()), 1);
  AddressableLoader::ReleaseAsset(nullptr);  // never loaded: nothing happens

  // A load started during Clear finishes after it (Clear waits for a scene load in flight).
  bool sceneLoaded = false;
  // This scene load is still in flight when Clear is called, which keeps Clear from finishing at
  // once.
  AddressableLoader::LoadScene("Assets/Scenes/Init.scene", engine::LoadSceneMode::Additive,
                               [&](engine::SceneInstance) { sceneLoaded = true; });
  engine::Task<> clear = AddressableLoader::Clear();
  EXPECT_TRUE(AddressableLoader::isCleanUp());
  std::shared_ptr<engine::Sprite> during;
  bool duringDone = false;
  AddressableLoader::LoadSprite("Assets/UI/a.png", [&](std::shared_ptr<engine::Sprite> s) {
    during = std::move(s);
    duringDone = true;
    // The callback runs after the cleanup has ended, so the sprite it receives is not released by
    // that cleanup.
    EXPECT_FALSE(AddressableLoader::isCleanUp());
  });
  ASSERT_TRUE(RunUntil([&] { return clear.IsDone() && duringDone && sceneLoaded; }));
  // The count left from the first part was 1. Clear dropped it and the new load set it to 1;
  // without the release it would be 2.
  EXPECT_EQ(AddressableLoader::LoadCount(during.get()), 1);  // the earlier counts were released
  // The content system's own count agrees, so the loader's references were really given back.
  EXPECT_EQ(engine::ContentSystem::ReferenceCount(during.get()), 1);
}

TEST_F(DeliveryTest, LoaderScenesAndWarnings) {
  BuildContent();
  StartNet({server->base()});
  InitContent();
  std::string unloaded;
  // Unloading a scene that was not loaded still calls back with its name, so a caller waiting for
  // the callback is not stuck.
  AddressableLoader::UnloadScene("Nowhere", [&](std::string name) { unloaded = name; });
  ASSERT_TRUE(RunUntil([&] { return !unloaded.empty(); }));
  EXPECT_EQ(unloaded, "Nowhere");

  // Nobody has to take the result: a null callback is accepted, and the load still counts as one
  // in flight.
  AddressableLoader::LoadSprite("Assets/UI/a.png", nullptr);  // an asset load in flight
  std::optional<engine::SceneInstance> scene;
  AddressableLoader::LoadScene("Assets/Scenes/Init.scene", engine::LoadSceneMode::Single,
                               [&](engine::SceneInstance s) { scene = s; });
  // Loading a scene during an asset load is allowed and only warned about; both must finish.
  ASSERT_TRUE(RunUntil([&] { return scene.has_value() && !AddressableLoader::isLoadingAsset(); }));
  EXPECT_TRUE(log.Has("Loading scene while loading assets"));
  ASSERT_TRUE(scene->IsValid());
  EXPECT_EQ(player->scenes().GetActiveScene(), scene->scene);
  EXPECT_NE(engine::SceneObject::Find("InitRoot"), nullptr);
  // A filled string is the sign that the callback ran, so it must be emptied before the next wait.
  unloaded.clear();
  AddressableLoader::UnloadScene(scene->name, [&](std::string name) { unloaded = name; });
  ASSERT_TRUE(RunUntil([&] { return !unloaded.empty(); }));
  EXPECT_EQ(AddressableLoader::loadedSceneCount(), 0u);
}

// ---- configuration and the sprite atlas slot ----

TEST(ContentConfig, RemoteLoadPathPrefixIsRequired) {
  std::string error;
  auto example = vorlan::Config::LoadFile(VORLAN_SOURCE_DIR "/vorlan.example.toml", &error);
  ASSERT_TRUE(example) << error;
  EXPECT_TRUE(vorlan::CheckContentConfig(*example, &error));
  // Both texts are valid TOML and parse; an empty prefix and a missing one are refused only by the
  // content check.
  for (const char* text : {"[content]\nremote_load_path_prefix = \"\"\n", "[content]\n"}) {
    auto config = vorlan::Config::Parse(text, "empty.toml", &error);
    ASSERT_TRUE(config) << error;
    // Cleared so that the text searched below can only come from CheckContentConfig.
    error.clear();
    EXPECT_FALSE(vorlan::CheckContentConfig(*config, &error));
    EXPECT_NE(error.find("content.remote_load_path_prefix"), std::string::npos) << error;
  }
}

TEST(SpriteAtlasSlot, ForwardsOnlyWhenALoaderIsInstalled) {
  AddressableLoader::ResetForTests();
  // With no loader installed this does nothing, and the atlases count as not loaded.
  AddressableLoader::LoadSpriteAtlases();
  EXPECT_FALSE(AddressableLoader::IsSpriteAtlasesLoaded());
  struct Loader : AddressableLoader::SpriteAtlasLoaderSlot {
    int preloads = 0;
    void Preload() override { ++preloads; }
    bool isAllLoaded() const override { return preloads > 0; }
  } loader;
  AddressableLoader::spriteAtlasLoader = &loader;
  // Installing a loader does not start it; Preload runs only when LoadSpriteAtlases is called.
  EXPECT_FALSE(AddressableLoader::IsSpriteAtlasesLoaded());
  AddressableLoader::LoadSpriteAtlases();
  EXPECT_EQ(loader.preloads, 1);
  EXPECT_TRUE(AddressableLoader::IsSpriteAtlasesLoaded());
  // The slot holds a plain pointer to a local object, so it is emptied before the object goes out
  // of scope. The loader itself would still say loaded, so false proves that the slot was cleared.
  AddressableLoader::ResetForTests();
  EXPECT_FALSE(AddressableLoader::IsSpriteAtlasesLoaded());
}

}  // namespace
