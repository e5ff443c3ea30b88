// The whole boot against a devserver on 127.0.0.1: a gray user receives a hotfix that changes a
// Lua module, and a boot whose CDN is down stops at the network error window until a retry.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/document.h>

#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "apps/vorlan-host/host_app.h"
#include "engine/core/file_util.h"
#include "engine/core/main_thread_queue.h"
#include "engine/render/camera.h"
#include "engine/render/frame_output.h"
#include "engine/render/graphics_settings.h"
#include "engine/render/renderer.h"
#include "fixtures/dev_config.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/sample_cdn.h"
#include "fixtures/engine_fixture.h"
#include "engine/content/content_system.h"
#include "engine/core/find.h"
#include "engine/ui/ui_fonts.h"
#include "host/boot/application_manager.h"
#include "host/boot/force_restart_window.h"
#include "host/lua/bridge/bridge.h"
#include "host/content/addressable_loader.h"
#include "host/content/download_manager.h"
#include "host/localization/game_text_model.h"
#include "host/localization/localization_model.h"
#include "host/lua/lua_manager.h"
#include "host/common/config.h"
#include "host/pool/game_object_pool.h"
#include "host/board/element_text.h"
#include "engine/ui/rich_text_label.h"
#include "host/ui/text_widgets.h"
#include "host/ui/ui_outline.h"
#include "host/preinit/pre_init_view.h"
#include "engine/ui/button.h"
#include "engine/content/content_fixture.h"

namespace {

namespace fs = std::filesystem;

class BootEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = vorlan::test::ServeSampleContent(dir.path());
    ASSERT_TRUE(server);
    Control("/_control/api/gray?rcode=0&folder=hotfix");
    WriteConfig();
  }

  void WriteConfig() {
    ASSERT_TRUE(engine::WriteFileAtomic(
        dir / "vorlan.toml", vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base())));
  }

  void Control(const std::string& path) {
    httplib::Client client("127.0.0.1", server->port());
    auto result = client.Post(path, "", "text/plain");
    ASSERT_TRUE(result) << path;
    ASSERT_EQ(result->status, 200) << path;
  }

  // The test answers dead ends itself: the host reports them and goes on.
  void StartHost(const fs::path& runScript = {}, const fs::path& appData = VORLAN_BINARY_DIR "/sample-out/app") {
    vorlan::HostOptions options;
    options.stopAtDeadEnd = false;
    ApplicationManager::ResetForTests();
    engine::ContentSystem::Shutdown();  // each boot reads its own built-in content
    options.runScript = runScript;
    options.configFile = dir / "vorlan.toml";
    options.dataDir = dir / "data";
    options.appDataDir = appData;
    options.resourcesDir = VORLAN_SOURCE_DIR "/sample/resources";
    options.printBoot = false;
    host = std::make_unique<vorlan::HostApp>(options);
    std::string error;
    ASSERT_TRUE(host->Start(&error)) << error;
  }

  // The sample game starts loads and a background download at its start; a test that ends
  // earlier lets them settle, so no suspended task is left holding its operation at teardown.
  void TearDown() override {
    Settle();
    host.reset();
    engine::ContentSystem::Shutdown();  // downloads of a host that quit mid-work end with it
    // Their completions were handed to a frame loop that is gone: drop them with the host.
    engine::MainThreadQueue::DiscardPending();
  }
  void Settle() {
    if (!host || !LuaRunning()) return;
    RunUntil([] {
      auto* manager = vorlan::LuaManager::Instance();
      if (!manager || !manager->Initialized()) return true;
      auto* downloads = DownloadManager::Instance();
      return !AddressableLoader::isLoadingAsset() && !(downloads && downloads->m_isMuteDownloading) &&
             !manager->luaEnvironment()->Load("return require('Main').Busy()", "settle").Call<bool>();
    }, 10);
  }

  // Runs sample/scripts/<script> through --run in the booted game until its end quits the game:
  // status 0 and the script's closing log line.
  void ExpectScriptPasses(const std::string& script, const std::string& doneLine, std::string* errOut = nullptr) {
    ApplicationManager::ResetForTests();  // an earlier test's Exit would make the script's Exit a no-op
    StartHost(fs::path(VORLAN_SOURCE_DIR "/sample/scripts") / script);
    ::testing::internal::CaptureStderr();
    RunUntil([] { return false; }, 60);
    const int status = host->Finish();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(log.Has(doneLine)) << err;
    if (errOut) *errOut = err;
  }

  // Steps real frames until done() or the time limit.
  template <typename F>
  bool RunUntil(F done, int seconds = 30) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      if (!host->Step()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  static bool LuaRunning() {
    auto* manager = vorlan::LuaManager::Instance();
    return manager && manager->Initialized();
  }

  static std::string MainWindowTitle() {
    auto env = vorlan::LuaManager::Instance()->luaEnvironment();
    return env->Load("return require('UI.MainWindow').title()", "probe").Call<std::string>();
  }

  vorlan::testing::TempDir dir;
  vorlan::testing::LogCapture log;
  std::unique_ptr<vorlan::test::DevServerRunner> server;
  std::unique_ptr<vorlan::HostApp> host;
};

TEST_F(BootEndToEndTest, HotfixedLuaModuleRunsAfterTheHandOver) {
  StartHost();
  ASSERT_TRUE(RunUntil(&LuaRunning));
  EXPECT_EQ(MainWindowTitle(), "Islands (hotfix)");
  EXPECT_TRUE(log.Has("[GrayRelease]CheckRemoteHotfixFolder succeed, remoteFolder = hotfix"));
  EXPECT_TRUE(log.Has("[Addressable]Hotfix download finish"));
  EXPECT_FALSE(ApplicationManager::Instance()->hotfixError());
}

// The hotfix's bundle cannot be downloaded (with the CDN down altogether the built-in content
// would boot: it needs no download). The view's window opens over its dimmer; the template's
// retry button runs the hotfix road again once the CDN is back.
TEST_F(BootEndToEndTest, HotfixDownloadFailureStopsAtTheErrorWindowAndItsRetryButtonBootsIntoTheGame) {
  Control("/_control/fault?path=/vorlan_hotfix/local/hotfix/Android/45455c11deccf00b_*&fail=100000");
  StartHost();
  ASSERT_TRUE(RunUntil([] {
    auto* app = ApplicationManager::Instance();
    return app && app->hotfixError() && app->currentPreInitView() && app->currentPreInitView()->errorWindowOpen();
  }));
  const std::string refused = "event = game, scene = error, action = , msg = [Addressable]Hotfix error, can't start game";
  ASSERT_TRUE(RunUntil([&] { return log.Count(refused) == 1; }));
  auto* view = dynamic_cast<PreInitView*>(ApplicationManager::Instance()->currentPreInitView());
  ASSERT_TRUE(view);
  engine::Transform& window = view->_errorWindow->transform();
  ASSERT_TRUE(RunUntil([&] { return window.localScale() == glm::vec3(1.0f); }));
  EXPECT_EQ(view->_mask->color, glm::vec4(0, 0, 0, 0.7f));
  ApplicationManager::Instance()->Restart(false);
  EXPECT_EQ(log.Count(refused), 2);
  EXPECT_FALSE(LuaRunning());

  Control("/_control/reset");
  ASSERT_TRUE(window.Find("RetryButton")->sceneObject().GetComponent<engine::Button>()->Click());
  EXPECT_EQ(window.localScale(), glm::vec3(0.0f));
  ASSERT_TRUE(RunUntil(&LuaRunning));
  EXPECT_FALSE(ApplicationManager::Instance()->hotfixError());
  EXPECT_EQ(MainWindowTitle(), "Islands (hotfix)");
}

// A device set to traditional Chinese boots in it: the pre-init view's status lines and labels
// come from its pre-init file, the game texts from its game text file.
TEST_F(BootEndToEndTest, TraditionalChineseDeviceBootsWithTraditionalChineseTexts) {
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  const std::string empty = "system_language = \"\"";
  ASSERT_NE(config.find(empty), std::string::npos);
  config.replace(config.find(empty), empty.size(), "system_language = \"zh_TW\"");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
  StartHost();

  std::vector<std::string> statusLines;
  std::string retryLabel;
  ASSERT_TRUE(RunUntil([&] {
    auto* app = ApplicationManager::Instance();
    if (auto* view = app ? dynamic_cast<PreInitView*>(app->currentPreInitView()) : nullptr) {
      const std::string& line = view->_sliderText->text;
      if (!line.empty() && (statusLines.empty() || statusLines.back() != line)) statusLines.push_back(line);
      retryLabel = view->_errorWindow->transform().Find("RetryButton/Label")->sceneObject().GetComponent<engine::Text>()->text;
    }
    return LuaRunning();
  }));
  auto has = [&](const std::string& line) {
    return std::find(statusLines.begin(), statusLines.end(), line) != statusLines.end();
  };
  for (const char* line : {"正在檢查資源（1/3）", "正在檢查資源（2/3）", "正在檢查資源（3/3）", "正在進入遊戲…"})
    EXPECT_TRUE(has(line)) << line;
  EXPECT_EQ(retryLabel, "重試");
  EXPECT_EQ(LocalizationModel::Instance()->m_curRealShowLanguage, vorlan::Language::ZH_TW);
  EXPECT_EQ(GameTextModel::Instance()->GetText("btn_ok"), "確定");
  EXPECT_FALSE(log.Has("[PreInitLocalization]"));
}

// The eased bar from a script.
TEST_F(BootEndToEndTest, EaseSliderScriptClimbsDropsAndSettles) {
  ExpectScriptPasses("ease_slider.lua", "[ease] eased bar done");
}

TEST_F(BootEndToEndTest, BootsToTheHandOverWithOneThreadAllowed) {
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  StartHost();
  ASSERT_TRUE(RunUntil(&LuaRunning));
  EXPECT_EQ(MainWindowTitle(), "Islands (hotfix)");
}

TEST_F(BootEndToEndTest, MissingLuaPackOpensTheForceRestartWindowWhoseRestartBootsOnceThePackIsBack) {
  const fs::path app = dir / "app";
  fs::copy(VORLAN_BINARY_DIR "/sample-out/app", app, fs::copy_options::recursive);
  // The Lua group's bundle; its hash changes with the sample's Lua.
  fs::path luaBundle;
  for (const auto& entry : fs::directory_iterator(app / "content/bundles"))
    if (entry.path().filename().string().starts_with("125d99a2ca2bad9c_"))
      luaBundle = fs::relative(entry.path(), app);
  ASSERT_FALSE(luaBundle.empty());
  fs::rename(app / luaBundle, dir / "lua.bundle");
  StartHost({}, app);
  ASSERT_TRUE(RunUntil([] { return engine::FindObjectOfType<ForceRestartWindow>() != nullptr; }));
  EXPECT_TRUE(log.Has("cannot load the Lua pack"));
  EXPECT_TRUE(log.Has("[LuaManager]Initialize without a Lua environment"));
  EXPECT_FALSE(LuaRunning());
  EXPECT_FALSE(host->handedOver());

  fs::rename(dir / "lua.bundle", app / luaBundle);
  engine::FindObjectOfType<ForceRestartWindow>()->OnButtonClick();
  ASSERT_TRUE(RunUntil(&LuaRunning));
  EXPECT_EQ(MainWindowTitle(), "Islands (hotfix)");
  EXPECT_TRUE(host->handedOver());
}

TEST_F(BootEndToEndTest, RunScriptDrivesTheGameAndGivesTheExitStatus) {
  struct Case {
    const char* source;
    int status;
    const char* stderrText;
  };
  const Case cases[] = {
      {"for i = 1, 3 do coroutine.yield() end\nassert(Engine.SceneObject.Find('Greeter'))\n", 0, nullptr},
      {"coroutine.yield()\nerror('scripted failure')\n", 1, "scripted failure"},
      {"this is not Lua", 1, nullptr},
  };
  for (const Case& c : cases) {
    ApplicationManager::ResetForTests();
    engine::ContentSystem::Shutdown();  // each boot reads its own built-in content
    ASSERT_TRUE(engine::WriteFileAtomic(dir / "drive.lua", c.source));
    StartHost(dir / "drive.lua");
    ::testing::internal::CaptureStderr();
    RunUntil([] { return false; }, 20);  // until the game quits (the script's end calls Exit)
    const int status = host->Finish();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.source;
    if (c.stderrText) {
      EXPECT_NE(err.find(c.stderrText), std::string::npos) << err;
      EXPECT_NE(err.find("stack traceback"), std::string::npos) << err;
    }
    host.reset();
  }
}

}  // namespace

namespace {

// The tour script uses every class registered for scripts in the running game; its first
// failing check ends the run with status 1 and names itself on stderr.
TEST_F(BootEndToEndTest, ApiTourScriptReachesEveryRegisteredClass) {
  ExpectScriptPasses("api_tour.lua", "[tour] every class answered");
}

// The UI script builds a canvas with a column of labels and a slider; the canvas update lays
// them out between its frames.
TEST_F(BootEndToEndTest, UiTourScriptLaysOutTextsAndASlider) {
  ExpectScriptPasses("ui_tour.lua", "[ui] tour done");
}

// A recycling list of 1,000 rows scrolled to its end with a dozen items, and the sample's hero
// skeleton from the content on two tracks with its events reaching Lua.
TEST_F(BootEndToEndTest, EngineKindsScriptScrollsAListAndPlaysASkeleton) {
  ExpectScriptPasses("engine_kinds.lua", "[kinds] list and skeleton done");
}

// Rich-text labels with a font asset's fallback files, an ellipsis, auto-sizing and a gradient.
TEST_F(BootEndToEndTest, RichTextScriptLaysOutLabelsWithAFontAsset) {
  ExpectScriptPasses("rich_text.lua", "[richtext] label done");
}

// Buttons, toggles in a group, an input field, a drop-down, renderers, an animator, particles,
// the maths functions, a stopwatch, URIs and the app-confined file utilities, from a script.
TEST_F(BootEndToEndTest, EngineKindsTourTouchesEachAddedFamily) {
  ExpectScriptPasses("engine_kinds_tour.lua", "[sweep] engine kinds tour done");
}

// The input script hit-tests the sample's UI and island through cameras and 2D queries, then
// records scripted taps and a drag and replays them to a true finish.
TEST_F(BootEndToEndTest, InputTourRecordsScriptedTapsAndReplaysThemToATrueFinish) {
  ExpectScriptPasses("input_tour.lua", "[input] tour done");
}

// The screenshot script writes the island window as a PNG file, encodes it in memory and is
// refused a path out of the data directory.
TEST_F(BootEndToEndTest, ScreenshotsScriptCapturesTheIslandWindow) {
  ExpectScriptPasses("screenshots.lua", "[screenshots] frame captured");
  EXPECT_TRUE(fs::is_regular_file(dir / "data" / "screens" / "islands.png"));
  EXPECT_FALSE(fs::exists(dir / "outside.png"));
}

// The banner script keeps a label and its shadow in step through ArtText and outlines it.
TEST_F(BootEndToEndTest, BannerScriptOutlinesTheBannerAndSetsBothLabels) {
  ExpectScriptPasses("banner_tour.lua", "[banner] tour done");
}

// Where the rigid move of one bent character took the point it turns about, the middle of its
// baseline: found from its unbent quad `u` and its bent quad `b` (same vertex order).
glm::vec2 BentPivot(const engine::UIVertex* u, const engine::UIVertex* b, float baseLine) {
  const glm::vec2 ud(u[2].position - u[0].position), bd(b[2].position - b[0].position);
  const float angle = std::atan2(bd.y, bd.x) - std::atan2(ud.y, ud.x);
  const glm::vec2 pivot((u[0].position.x + u[2].position.x) * 0.5f, baseLine);
  const glm::vec2 r = glm::vec2(u[0].position) - pivot;
  const glm::vec2 turned(r.x * std::cos(angle) - r.y * std::sin(angle), r.x * std::sin(angle) + r.y * std::cos(angle));
  return glm::vec2(b[0].position) - turned;
}

// While the banner script waits its frames, the template's content label is bent along its
// default curve (each character lifted by curve(t) x scale, the letters at the quarters well
// above the ends) and its outline grows the bent glyphs by the width on every side.
TEST_F(BootEndToEndTest, BannerTemplateBendsItsTextAlongTheCurveAndOutlinesIt) {
  ApplicationManager::ResetForTests();
  StartHost(VORLAN_SOURCE_DIR "/sample/scripts/banner_tour.lua");
  vorlan::UIOutline* outline = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    outline = engine::FindObjectOfType<vorlan::UIOutline>();
    return outline && outline->OutlineWidth == 3;
  }, 60));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(host->Step());  // a bend and a canvas update with the width
  auto* label = outline->sceneObject().GetComponent<engine::RichTextLabel>();
  auto* warp = outline->sceneObject().GetComponent<vorlan::WarpText>();
  ASSERT_TRUE(label && warp);
  ASSERT_EQ(label->text, "Islands");
  const float scale = warp->m_fCurveScale;
  ASSERT_GT(scale, 0.0f);

  const std::vector<engine::UIVertex> bent = label->textInfo().vertices;
  std::vector<engine::UIVertex> shown;
  label->mesh().GetUIVertexStream(shown);
  label->ForceMeshUpdate();  // the same layout, unbent
  const engine::RichTextInfo& info = label->textInfo();
  ASSERT_EQ(info.vertices.size(), bent.size());
  const float minX = info.boundsMin.x, width = info.boundsMax.x - info.boundsMin.x;
  ASSERT_GT(width, 1.0f);
  const engine::KeyframeCurve curve = vorlan::WarpText::DefaultCurve();
  float lowest = 1e9f, highest = -1e9f;
  int bentCount = 0;
  for (const auto& c : info.characterInfo) {
    if (!c.isVisible) continue;
    const auto i = static_cast<std::size_t>(c.vertexIndex);
    const glm::vec2 pivot = BentPivot(&info.vertices[i], &bent[i], c.baseLine);
    const float mid = (info.vertices[i].position.x + info.vertices[i + 2].position.x) * 0.5f;
    const float lift = pivot.y - c.baseLine;
    EXPECT_NEAR(pivot.x, mid, 0.01f) << "character " << c.index;
    EXPECT_NEAR(lift, curve.Evaluate((mid - minX) / width) * scale, 0.05f) << "character " << c.index;
    lowest = std::min(lowest, lift);
    highest = std::max(highest, lift);
    ++bentCount;
  }
  EXPECT_EQ(bentCount, 7);
  EXPECT_GT(highest - lowest, scale) << "the letters at the quarters stand above the ends";

  ASSERT_FALSE(shown.empty());
  glm::vec2 glyphLo(1e9f), glyphHi(-1e9f), meshLo(1e9f), meshHi(-1e9f);
  for (const auto& v : bent) glyphLo = glm::min(glyphLo, glm::vec2(v.position)), glyphHi = glm::max(glyphHi, glm::vec2(v.position));
  for (const auto& v : shown) meshLo = glm::min(meshLo, glm::vec2(v.position)), meshHi = glm::max(meshHi, glm::vec2(v.position));
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_NEAR(meshLo[axis], glyphLo[axis] - 3.0f, 1e-3f) << "axis " << axis;
    EXPECT_NEAR(meshHi[axis], glyphHi[axis] + 3.0f, 1e-3f) << "axis " << axis;
  }

  ::testing::internal::CaptureStderr();
  RunUntil([] { return false; }, 60);
  const int status = host->Finish();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << err;
  EXPECT_TRUE(log.Has("[banner] tour done")) << err;
}

// The hex HMAC-SHA256 a server would compute to check a sandbox purchase.
std::string HmacHex(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest, &length);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

// The platform services on the desktop sandbox, driven from Lua through --run: both sign-ins,
// a rewarded video to its reward, a purchase restored before its Finish and not after, a
// notification logged when due, analytics in the JSON-lines file, and last a purchase that this
// test completes on the devserver while the script waits. Each purchase's signature is checked
// here with the configured key.
TEST_F(BootEndToEndTest, SdkScriptRunsTheServicesOnTheSandbox) {
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  const std::string off = "events_url = \"\"";
  ASSERT_NE(config.find(off), std::string::npos);
  config.replace(config.find(off), off.size(), "events_url = \"" + server->base() + "/sandbox/events\"");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
  std::string error;
  const auto settings = vorlan::Config::LoadFile(dir / "vorlan.toml", &error);
  ASSERT_TRUE(settings) << error;
  const std::string key = settings->GetString("sandbox.signing_key");
  ASSERT_FALSE(key.empty());

  ApplicationManager::ResetForTests();
  StartHost(VORLAN_SOURCE_DIR "/sample/scripts/sdk_sandbox.lua");
  ::testing::internal::CaptureStderr();
  const bool waiting = RunUntil([&] { return log.Has("[sdk] waiting for a purchase made outside the game"); }, 60);
  if (waiting) Control("/_control/sandbox/purchase?product=gem_pack_large");
  RunUntil([] { return false; }, 60);  // until the script's end quits the game
  const int status = host->Finish();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(waiting) << err;
  EXPECT_EQ(status, 0) << err;
  EXPECT_TRUE(log.Has("[sdk] sandbox tour done")) << err;

  std::vector<std::pair<std::string, std::string>> purchases;  // data, signature
  for (const auto& line : log.lines()) {
    const std::string& m = line.message;
    const auto at = m.find("[sdk] purchase data="), sig = m.rfind(" signature=");
    if (at != std::string::npos && sig != std::string::npos)
      purchases.emplace_back(m.substr(at + 20, sig - at - 20), m.substr(sig + 11));
  }
  ASSERT_EQ(purchases.size(), 2u);
  EXPECT_NE(purchases[1].first.find(R"("productId":"gem_pack_large")"), std::string::npos) << purchases[1].first;
  for (const auto& [data, signature] : purchases) {
    EXPECT_EQ(signature, HmacHex(key, data)) << data;
    EXPECT_NE(signature, HmacHex(key + "x", data));
  }
  EXPECT_TRUE(log.Has("[Sandbox] devserver event"));
  EXPECT_FALSE(log.Has(key));
  EXPECT_TRUE(log.Has("[Sandbox] notification due: Energy - is full"));
  const std::string analytics = engine::ReadFile(dir / "data" / "sandbox_analytics.jsonl").value_or("");
  EXPECT_NE(analytics.find(R"("call":"logEvent","args":{"event":"sdk_tour")"), std::string::npos) << analytics;
  EXPECT_NE(analytics.find(R"("args":{"event":"sdk_tour_done"})"), std::string::npos) << analytics;
}

// Effects and music from a script, and an avatar from a web address (redirected to the
// devserver) asked twice while it downloads: one request.
TEST_F(BootEndToEndTest, MediaScriptPlaysMutesStopsAndLoadsAnAvatarWithOneRequest) {
  const fs::path avatar = dir / "cdn" / "img" / "avatar" / "42.png";
  ASSERT_TRUE(engine::WriteFileAtomic(avatar, vorlan::test::Png(64, 48)));
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  config += "\n[ui.remote_image_redirect]\n\"https://img.vorlan.invalid/\" = \"" + server->base() + "/img/\"\n";
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
  Control("/_control/fault?path=/img/avatar/42.png&delay_ms=200");
  ExpectScriptPasses("media_tour.lua", "[media] tour done");
  httplib::Client client("127.0.0.1", server->port());
  auto requests = client.Get("/_control/requests");
  ASSERT_TRUE(requests);
  int n = 0;
  for (auto at = requests->body.find("/img/avatar/42.png"); at != std::string::npos;
       at = requests->body.find("/img/avatar/42.png", at + 1))
    ++n;
  EXPECT_EQ(n, 1);
}

// Preloaded by the boot, released by the loader's clean-up, loaded again on request.
TEST_F(BootEndToEndTest, SpriteAtlasScriptSeesPreloadClearAndReload) {
  ExpectScriptPasses("sprite_atlases.lua", "[atlas] round trip done");
}

// A pooled object's round trip from Lua in the running game (the sample game has switched
// recycling on for its pieces).
TEST_F(BootEndToEndTest, RestartClearsThePoolAndSwitchesRecyclingOff) {
  StartHost();
  ASSERT_TRUE(RunUntil(&LuaRunning));
  vorlan::GameObjectPool* pool = vorlan::GameObjectPool::Instance();
  ASSERT_TRUE(pool);
  ASSERT_TRUE(RunUntil([&] { return pool->recycleEnabled; }));  // the sample game's pieces
  ApplicationManager::Instance()->Restart(false);
  EXPECT_FALSE(pool->recycleEnabled);
  EXPECT_EQ(pool->PooledCount(), 0u);
}

// The script reads the shown language and a formatted text and switches to German; the choice
// is stored, so the next start on the same data directory shows German texts.
TEST_F(BootEndToEndTest, LanguageScriptSwitchesToGermanAndTheNextStartKeepsIt) {
  StartHost(VORLAN_SOURCE_DIR "/sample/scripts/language_switch.lua");
  ::testing::internal::CaptureStderr();
  RunUntil([] { return false; }, 60);
  const int status = host->Finish();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0) << err;
  ASSERT_TRUE(log.Has("[language] switched to German")) << err;
  host.reset();

  StartHost();
  ASSERT_TRUE(RunUntil(&LuaRunning));
  auto* model = LocalizationModel::Instance();
  auto* texts = GameTextModel::Instance();
  ASSERT_TRUE(model && texts);
  EXPECT_EQ(model->m_curRealShowLanguage, vorlan::Language::DE);
  EXPECT_EQ(texts->GetText("btn_cancel"), "Abbrechen");
}

// The localised UI script builds a label from its key, a bar a tween fills and a sequence, then
// chooses German and restarts for it; the next start shows German with the bundled Latin font.
TEST_F(BootEndToEndTest, LocalizedUiScriptRestartsInGermanAndTheNextStartKeepsIt) {
  ExpectScriptPasses("localized_ui.lua", "[localized] restarted in German");
  host.reset();

  StartHost();
  ASSERT_TRUE(RunUntil(&LuaRunning));
  auto* model = LocalizationModel::Instance();
  ASSERT_TRUE(model && GameTextModel::Instance());
  EXPECT_EQ(model->m_curRealShowLanguage, vorlan::Language::DE);
  EXPECT_EQ(GameTextModel::Instance()->GetText("msg_coins", std::vector<vorlan::FormatArg>{std::int64_t{3}}),
            "Du hast 3 Münzen");
  auto font = engine::UiFonts::FromAsset(model->font());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->primary().name(), "DejaVu Sans Book");
  EXPECT_TRUE(font->fallbacks().empty());
}

// A device set to traditional Chinese shows ZH_TW, whose font falls back to Noto Sans CJK's TC
// face, as do the library's language fallbacks.
TEST_F(BootEndToEndTest, TraditionalChineseDevicesShowTheTcFace) {
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  const std::string blank = "system_language = \"\"";
  ASSERT_NE(config.find(blank), std::string::npos);
  config.replace(config.find(blank), blank.size(), "system_language = \"zh_TW\"");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
  StartHost();
  ASSERT_TRUE(RunUntil(&LuaRunning));
  auto* model = LocalizationModel::Instance();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->m_curRealShowLanguage, vorlan::Language::ZH_TW);
  EXPECT_EQ(GameTextModel::Instance()->GetText("btn_ok"), "確定");
  auto font = engine::UiFonts::FromAsset(model->font());
  ASSERT_TRUE(font);
  ASSERT_EQ(font->fallbacks().size(), 1u);
  EXPECT_NE(font->fallbacks()[0]->name().find("Noto Sans CJK TC"), std::string::npos);
  const auto& language = engine::UiFonts::Library().languageFallbacks();
  ASSERT_FALSE(language.empty());
  EXPECT_NE(language[0]->name().find("Noto Sans CJK TC"), std::string::npos);
}

TEST_F(BootEndToEndTest, PoolRoundTripScript) {
  ExpectScriptPasses("pool_round_trip.lua", "[pool] round trip done");
}

// The data tables the boot loaded, read and written from a script.
TEST_F(BootEndToEndTest, DataTablesScriptFindsAssetsByShortName) {
  ExpectScriptPasses("data_tables.lua", "[tables] every lookup held");
}

}  // namespace

namespace {

std::string Fetch(int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  auto result = client.Get(path);
  return result && result->status == 200 ? result->body : std::string();
}

// The network, storage and error-monitor tour against the devserver: the script checks every
// answer itself; the devserver's logs show that the signed request, the tagged datagram and
// the BI upload arrived as such.
TEST_F(BootEndToEndTest, NetStorageTourScriptTalksToTheDevserver) {
  ApplicationManager::ResetForTests();
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  const std::string section = "[net.urls.override]\n";
  config.insert(config.find(section) + section.size(),
                "BL-UDP = [\"udp://127.0.0.1:" + std::to_string(server->udpPort()) + "\"]\n");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));

  StartHost(VORLAN_SOURCE_DIR "/sample/scripts/net_storage_tour.lua");
  ::testing::internal::CaptureStderr();
  RunUntil([] { return false; }, 60);
  const int status = host->Finish();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0) << err;
  EXPECT_TRUE(log.Has("[net-tour] every step answered")) << err;

  // The boot's own check is logged too: find the tour's by its body.
  rapidjson::Document checks;
  checks.Parse(Fetch(server->port(), "/_control/api/requests").c_str());
  ASSERT_TRUE(checks.IsArray());
  int tourChecks = 0;
  for (const auto& record : checks.GetArray()) {
    const auto body = record.FindMember("body");
    const auto verdict = record.FindMember("verdict");
    ASSERT_TRUE(body != record.MemberEnd() && body->value.IsString() && verdict != record.MemberEnd());
    rapidjson::Document sent;
    sent.Parse(body->value.GetString());
    if (!sent.IsObject()) continue;
    const auto user = sent.FindMember("userid");
    if (user == sent.MemberEnd() || !user->value.IsInt() || user->value.GetInt() != 7301) continue;
    ++tourChecks;
    EXPECT_STREQ(verdict->value.GetString(), "accepted");
  }
  EXPECT_EQ(tourChecks, 1);
  const std::string datagrams = Fetch(server->port(), "/_control/udp/log");
  EXPECT_NE(datagrams.find(R"("tag_ok":true)"), std::string::npos) << datagrams;
  EXPECT_EQ(datagrams.find(R"("tag_ok":false)"), std::string::npos) << datagrams;
  const std::string uploads = Fetch(server->port(), "/_control/bi");
  EXPECT_NE(uploads.find("the tour reached the collector"), std::string::npos) << uploads;
}

}  // namespace

namespace {

// Background downloads queued behind the game's own, and the download records, from Lua.
TEST_F(BootEndToEndTest, MuteDownloadScriptQueuesKeysAndReadsTheRecords) {
  ExpectScriptPasses("mute_download.lua", "[mute] every check held");
  EXPECT_EQ(log.Count("[MuteDownload]Success Event"), 2);  // the game's and the script's
}

// Tweens and a sequence driven from a script in the running game; a Lua error in a tween
// callback is logged and ends only that tween.
TEST_F(BootEndToEndTest, TweensScriptRunsATweenAndASequence) {
  std::string err;
  ExpectScriptPasses("tweens.lua", "[tween] tweens and sequence done", &err);
  EXPECT_TRUE(log.Has("expected failure in a tween callback")) << err;
}

}  // namespace

namespace {

// Base32, the digest and the transform and object extensions from a script in the running game.
TEST_F(BootEndToEndTest, ExtensionsScriptUsesBase32AndTheExtensionOperations) {
  ExpectScriptPasses("extensions.lua", "[ext] extensions done");
  EXPECT_TRUE(engine::GraphicsSettings::IsGlobalKeywordEnabled("SCRIPT_TEST_KEYWORD"));
  EXPECT_FALSE(engine::GraphicsSettings::IsGlobalKeywordEnabled("SCRIPT_TEST_OFF"));
  engine::GraphicsSettings::ClearGlobalKeywords();
}

// The board on content downloaded after the boot, driven from a script: animation and its
// event in Lua, an effect, a Bezier move, culling and fog under a camera pan, an element in UI.
TEST_F(BootEndToEndTest, BoardTourScriptPlaysTheDownloadedBoard) {
  ExpectScriptPasses("board_tour.lua", "[board] tour done");
}

// The board's label shows coin.png through its <sprite name=coin_small> tag: the tag's glyph in
// the element text sheet holds the picture's pixels.
TEST_F(BootEndToEndTest, BoardLabelTagShowsTheCoinPixelsInTheElementTextSheet) {
  StartHost();
  auto boardBuilt = [] {
    auto* manager = vorlan::LuaManager::Instance();
    return manager && manager->Initialized() &&
           manager->luaEnvironment()->Load("return require('Game.BoardView').finished", "probe").Call<bool>();
  };
  ASSERT_TRUE(RunUntil(boardBuilt, 60));
  auto* texts = vorlan::ElementTextManager::Instance();
  ASSERT_NE(texts, nullptr);
  engine::RichTextLabel* label = nullptr;
  std::vector<engine::ResolvedSpriteTag> tags;
  ASSERT_TRUE(RunUntil([&] {
    label = nullptr;
    for (auto* l : engine::FindObjectsOfType<engine::RichTextLabel>())
      if (l->text.find("coin_small") != std::string::npos) label = l;
    if (!label || texts->updating()) return false;
    tags = label->ResolveSpriteTags();
    return tags.size() == 1 && tags[0].glyph != nullptr;
  }));
  const std::optional<std::string> png = engine::ReadFile(VORLAN_SOURCE_DIR "/sample/content/sprites/coin.png");
  ASSERT_TRUE(png);
  auto coin = std::make_shared<engine::Texture2D>();
  ASSERT_TRUE(coin->LoadImage(*png));
  const auto& glyph = *tags[0].glyph;
  ASSERT_EQ(glyph.width, coin->width());  // 16 x 16 is copied 1:1
  ASSERT_EQ(glyph.height, coin->height());
  const auto& sheet = texts->sheet();
  ASSERT_TRUE(sheet);
  int differing = 0;
  for (int y = 0; y < coin->height(); ++y)
    for (int x = 0; x < coin->width(); ++x)
      if (sheet->GetPixel(glyph.x + x, glyph.y + y) != coin->GetPixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(sheet->GetPixel(glyph.x + 8, glyph.y + 8), glm::u8vec4(255, 200, 0, 255));  // the coin's face
}

// The sample's frame once the board stands: each element's picture is drawn where the main camera
// projects its middle, in the picture's own colour (the island window's title and button leave the
// middle of the screen to the world).
TEST_F(BootEndToEndTest, LastFrameShowsTheBoardElementsAtTheirProjectedPositions) {
  // A driving script that never ends keeps the game from leaving on its own.
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "wait.lua", "while true do coroutine.yield() end\n"));
  StartHost(dir / "wait.lua");
  ASSERT_TRUE(RunUntil([] {
    return LuaRunning() && vorlan::LuaManager::Instance()->luaEnvironment()->Load(
        "local v = require('Game.BoardView') return v.board ~= nil and require('UI.MainWindow').window ~= nil",
        "probe").Call<bool>();
  }, 60)) << "the board or the island window never came";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host->Step());  // the window is laid out and drawn
  struct Case { const char* element; const char* picture; };
  const Case cases[] = {{"Element1", "coin.png"}, {"Element2", "gem.png"}, {"Element3", "coin.png"}};
  // The middle pixel of each picture, as the file holds it.
  auto middleOf = [](const char* picture) {
    auto texture = std::make_shared<engine::Texture2D>();
    const std::optional<std::string> png = engine::ReadFile(std::string(VORLAN_SOURCE_DIR "/sample/content/sprites/") + picture);
    EXPECT_TRUE(png && texture->LoadImage(*png)) << picture;
    return texture->GetPixel(texture->width() / 2, texture->height() / 2);
  };
  auto near = [](glm::u8vec4 p, glm::u8vec4 q) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[c]) - int(q[c])) > 24) return false;
    return true;
  };
  std::shared_ptr<engine::Texture2D> frame;
  std::string seen;
  // The elements fade and pop in under the island window: frames run until every one shows its colour.
  const bool shown = RunUntil([&] {
    engine::Camera* camera = engine::Camera::main();
    frame = engine::ScreenCapture::CaptureScreenshotAsTexture();
    if (!camera || !frame) return false;
    seen.clear();
    bool all = true;
    for (const Case& c : cases) {
      engine::SceneObject* body = engine::SceneObject::Find(std::string("Board/Elements/") + c.element + "/Body");
      auto* sprite = body ? body->GetComponent<engine::SpriteRenderer>() : nullptr;
      if (!sprite) return false;
      // The middle of the drawn picture (a picture's pivot need not be its middle).
      const glm::vec3 at = camera->WorldToScreenPoint(sprite->bounds().center);
      const int x = static_cast<int>(at.x), y = frame->height() - 1 - static_cast<int>(at.y);  // screen y grows upwards
      if (x < 0 || y < 0 || x >= frame->width() || y >= frame->height()) return false;
      const glm::u8vec4 pixel = frame->GetPixel(x, y), want = middleOf(c.picture);
      seen += std::string(c.element) + " at " + std::to_string(x) + "," + std::to_string(y) + ": " +
              std::to_string(pixel.r) + "," + std::to_string(pixel.g) + "," + std::to_string(pixel.b) + " want " +
              std::to_string(want.r) + "," + std::to_string(want.g) + "," + std::to_string(want.b) + "\n";
      all = all && near(pixel, want);
    }
    return all;
  }, 20);
  EXPECT_TRUE(shown) << seen;
  ASSERT_TRUE(frame);
  // Between the elements lies the sea: the camera's background colour.
  engine::Camera* camera = engine::Camera::main();
  ASSERT_NE(camera, nullptr);
  const glm::u8vec4 sea(std::lround(camera->backgroundColor.r * 255), std::lround(camera->backgroundColor.g * 255),
                        std::lround(camera->backgroundColor.b * 255), 255);
  const glm::vec3 gap = camera->WorldToScreenPoint({1, 0, 0});
  EXPECT_TRUE(near(frame->GetPixel(static_cast<int>(gap.x), frame->height() - 1 - static_cast<int>(gap.y)), sea));
}

}  // namespace
