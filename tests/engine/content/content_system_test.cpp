/*
 * Drives ContentSystem against a real local HTTP server and temporary directories. The fixture
 * builds a content set, starts the server on its CDN tree and installs a request hook that turns
 * the catalog's placeholder URLs into server URLs. Tests start operations, then step engine frames
 * until the handles are done, since results arrive from I/O threads. Faults are switched on
 * through the server's control paths, and its request log shows what was really sent. A Shutdown
 * followed by InstallHook and Init stands for a new process on the same disk state.
 */
#include "engine/content/content_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "content_fixture.h"
#include "engine/content/asset_reference.h"
#include "engine/content/data_asset_types.h"
#include "engine/core/scene_object.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using vorlan::test::FixtureAsset;
using vorlan::test::FixtureBundle;

// Payload type for the data asset test; SetUp registers the parser that fills it from JSON.
struct TestNumbers {
  std::vector<int> values;
};

// A fixed seed gives the same text each time, so building the set again leaves this bundle's
// bytes, and therefore its hash, unchanged.
std::string RandomText(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, ' ');
  for (auto& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

// The order of the returned bundles is relied on: tests take catalog().bundles[1] as the sprites
// and bundles[2] as the Lua bundle, and Build keeps the order. Any variant other than "v1" only
// changes the pixel value of a.png from 100 to 50, which is enough to give the sprite bundle a new
// hash.
std::vector<FixtureBundle> ContentSet(const std::string& spriteVariant = "v1") {
  FixtureBundle builtin{"builtin", false, {}, {}};
  builtin.assets = {
      {"hello.txt", AssetType::TextAsset, "Assets/Text/hello.txt", "hello world", {"Default"}, "guid-hello"},
      {"Init.scene.json", AssetType::Scene, "Assets/Scenes/Init.scene",
       R"({"name": "Init", "objects": [{"name": "Root", "children": [{"name": "Child"}]}]})", {}, ""},
      {"Box.prefab.json", AssetType::ObjectTemplate, "Assets/Prefabs/Box.prefab",
       R"({"name": "Box", "root": {"name": "Box", "children": [{"name": "Lid"}]}})", {}, "guid-box"},
      {"Numbers.asset.json", AssetType::DataAsset, "Assets/DataConfig/Numbers.asset",
       R"({"type": "TestNumbers", "value": {"values": [1, 2, 3]}})", {}, ""},
      {"click.wav", AssetType::AudioClip, "Assets/Audio/click.wav", vorlan::test::Wav(2, 22050, 11025), {}, ""},
      {"main.font.json", AssetType::Font, "Assets/Fonts/main.font", R"({"familyName": "Main", "fontSize": 24})", {}, ""},
      {"main.rtf.json", AssetType::RichTextFont, "Assets/Fonts/main.rtfont",
       R"({"familyName": "Main", "pointSize": 36, "atlas": "main_atlas.png"})", {}, ""},
      {"outline.mat.json", AssetType::Material, "Assets/Materials/outline.mat",
       R"({"shader": "Text/Outline", "color": [1, 0, 0, 1], "floats": {"_Width": 0.25}})", {}, ""},
  };
  FixtureBundle sprites{"sprites", true, {}, {}};
  FixtureAsset sprite{"a.png", AssetType::Sprite, "Assets/UI/a.png",
                      vorlan::test::Png(8, 4, spriteVariant == "v1" ? 100 : 50), {"Default"}, "guid-a"};
  // The rect is narrower than the 8 by 4 image (x from 1 to 7), so a test can tell a sprite's rect
  // from its texture's size.
  sprite.rect = Rect{1, 0, 6, 4};
  sprite.pivot = {0.0f, 1.0f};
  sprite.alphaFile = "a_alpha.png";
  sprites.assets = {sprite,
                    {"ui.atlas.json", AssetType::SpriteAtlas, "Assets/UI/ui.spriteatlas",
                     R"({"tag": "ui", "texture": "ui.png", "sprites": [{"name": "btn", "rect": [0, 0, 4, 4]},
                        {"name": "icon", "rect": [4, 0, 4, 4], "pivot": [0.5, 0]}]})",
                     {"Default"}, ""}};
  sprites.extras = {{"a_alpha.png", vorlan::test::Png(8, 4, 255)}, {"ui.png", vorlan::test::Png(8, 4)}};
  FixtureBundle lua{"lua", true, {}, {}};
  // 3 << 20 is 3145728 bytes, large enough for a download to be observed, or interrupted, while it
  // is running.
  lua.assets = {{"Lua.bytes", AssetType::TextAsset, "Assets/Scripts/Lua/Lua.bytes", RandomText(3 << 20, 5), {"Lua"}, ""}};
  return {builtin, sprites, lua};
}

// Shared setup and helpers. The helpers use gtest's ASSERT macros, which return only from the
// helper itself, so a test carries on after a failed Init or Wait and has to check the status it
// depends on.
class ContentSystemTest : public vorlan::testing::EngineTest {
 protected:
  // State left by an earlier user of the static ContentSystem is dropped first. The files must
  // exist before a test calls Init, and the hook must be in place before the first request, but
  // Init is left to each test so that some can alter the files beforehand.
  void SetUp() override {
    ContentSystem::Shutdown();
    DataAssetTypes::Register<TestNumbers>("TestNumbers", [](const rapidjson::Value& v, TestNumbers& out, std::string*) {
      auto values = v.FindMember("values");
      if (values == v.MemberEnd() || !values->value.IsArray()) return false;
      for (const auto& n : values->value.GetArray()) out.values.push_back(n.GetInt());
      return true;
    });
    fixture_.Build(ContentSet());
    server_ = std::make_unique<vorlan::test::DevServerRunner>((dir.path() / "cdn").string());
    ASSERT_TRUE(server_->running());
    InstallHook();
  }
  // Called again after each Shutdown in these tests, before the next Init, so that the restarted
  // system has the hook from its first request.
  void InstallHook() {
    ContentSystem::SetWebRequestOverride([this](WebRequest& request) {
      // The URL is recorded before and after the change: seen_ holds what the content system asked
      // for and rewritten_ what goes to the server.
      seen_.push_back(request.url);
      const std::string placeholder = std::string(vorlan::test::kPrefix) + "/remoteLoadFolder";
      // rfind with position 0 matches only at the start. ".../remoteLoadFolder/Android/x.bundle"
      // becomes the server's base plus "/hotfix/Android/x.bundle"; a URL without the prefix goes
      // through unchanged apart from the header.
      if (request.url.rfind(placeholder, 0) == 0)
        request.url = server_->base() + "/" + fixture_.folder() + request.url.substr(placeholder.size());
      request.SetHeader("X-Hook", "1");
      rewritten_.push_back(request.url);
    });
  }
  // Runs before the fixture's members are destroyed, so the hook, which holds this, is not left
  // pointing at a dead fixture.
  void TearDown() override { ContentSystem::Shutdown(); }

  void Init() {
    auto init = ContentSystem::Initialize(Settings());
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), OperationStatus::Succeeded) << init.Error();
  }
  ContentSettings Settings() {
    ContentSettings settings = ContentSettings::FromPaths();
    settings.requestTimeoutMs = 10000;
    return settings;
  }

  // Steps frames (the real I/O threads need real time) until done or 20 s.
  template <typename F>
  bool RunUntil(F done) {
    // The limit uses the steady clock, so a change of the system time can neither cut the wait
    // short nor stretch it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition is evaluated once more, so one that came true in the last frame still counts.
    // It follows that done is called again after it has returned true and must tolerate that.
    return done();
  }
  template <typename T>
  void Wait(const OperationHandle<T>& handle) {
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
  }
  // Posts to the server with a client of its own, so the request goes through neither the hook nor
  // ContentSystem::requestCount. Waiting for the answer ensures a fault is active before the test
  // goes on, and keeps the captured locals alive for the callback.
  void Control(const std::string& query) {
    web::HttpClient client;
    bool done = false;
    web::HttpRequest r;
    r.url = server_->base() + query;
    r.method = "POST";
    client.Send(r, [&](web::HttpResponse&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }
  // Fetches the server's request log as text; tests count or search for pieces of it.
  // "/_control/reset" empties it and also lifts the faults.
  std::string ServerLog() {
    web::HttpClient client;
    std::string body;
    bool done = false;
    web::HttpRequest r;
    r.url = server_->base() + "/_control/requests";
    client.Send(r, [&](web::HttpResponse& resp) {
      body = resp.body;
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done; }));
    return body;
  }
  // Returns the asset, or null when the load failed. The reference taken by the load is not
  // released here: a caller that checks counts passes out to get the handle, or releases by asset
  // pointer.
  std::shared_ptr<Asset> Load(const std::string& key, AssetType type = AssetType::Unknown,
                              OperationHandle<std::shared_ptr<Asset>>* out = nullptr) {
    auto handle = ContentSystem::LoadAsset(key, type);
    EXPECT_TRUE(RunUntil([&] { return handle.IsDone(); }));
    if (out) *out = handle;
    return handle.Result();
  }
  // Moves on by one character after each match, so overlapping matches count too: "aa" is found
  // twice in "aaa".
  std::size_t Count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
    return n;
  }
  fs::path CdnDir() const { return fixture_.cdnDir(); }

  // The paths come from the base class's temporary directory, which is constructed before this
  // member.
  vorlan::test::ContentFixture fixture_{dir.path() / "app", dir.path() / "cdn"};
  std::unique_ptr<vorlan::test::DevServerRunner> server_;
  std::vector<std::string> seen_;
  std::vector<std::string> rewritten_;
};

TEST_F(ContentSystemTest, LocationsOfAddressesLabelsAndGuids) {
  Init();
  // The keys mix labels and a GUID. Results follow the order of the keys, and within a label the
  // order of the catalog; a.png matches both "Default" and "guid-a" but appears once, at its first
  // match.
  auto byLabel = ContentSystem::LoadResourceLocations(std::vector<std::string>{"Default", "Lua", "guid-a"});
  Wait(byLabel);
  ASSERT_EQ(byLabel.Status(), OperationStatus::Succeeded);
  std::vector<std::string> keys;
  for (const auto& l : byLabel.Result()) keys.push_back(l->primaryKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"Assets/Text/hello.txt", "Assets/UI/a.png", "Assets/UI/ui.spriteatlas",
                                            "Assets/Scripts/Lua/Lua.bytes"}));
  auto sprites = ContentSystem::LoadResourceLocations("Default", AssetType::Sprite);
  Wait(sprites);
  ASSERT_EQ(sprites.Result().size(), 1u);
  const LocationPtr& a = sprites.Result().front();
  EXPECT_EQ(a->providerId, "engine.content.SpriteProvider");
  // The bundle holding the asset is its only dependency, and its location carries the catalog's
  // bundle record. The computed size is above zero because the bundle has not been downloaded yet.
  ASSERT_EQ(a->dependencies.size(), 1u);
  EXPECT_EQ(a->dependencies[0]->providerId, kBundleProviderId);
  EXPECT_TRUE(a->dependencies[0]->data->bundle.remote);
  EXPECT_GT(a->dependencies[0]->data->ComputeSize(), 0u);
  auto none = ContentSystem::LoadResourceLocations("Nope");
  Wait(none);
  // An unknown key is not an error for a location query: the operation succeeds with an empty
  // list. Loading such a key does fail.
  EXPECT_EQ(none.Status(), OperationStatus::Succeeded);
  EXPECT_TRUE(none.Result().empty());
}

TEST_F(ContentSystemTest, LoadsEveryAssetKind) {
  Init();
  auto text = std::dynamic_pointer_cast<TextAsset>(Load("guid-hello"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "hello world");

  auto sprite = std::dynamic_pointer_cast<Sprite>(Load("Assets/UI/a.png", AssetType::Sprite));
  ASSERT_TRUE(sprite);
  // The texture is the whole image, 8 pixels wide, while the rect covers only 6 of them.
  EXPECT_EQ(sprite->texture()->width(), 8);
  EXPECT_EQ(sprite->rect(), (Rect{1, 0, 6, 4}));
  EXPECT_EQ(sprite->pivot(), glm::vec2(0.0f, 1.0f));
  ASSERT_TRUE(sprite->alphaTexture());
  // The alpha image was filled with 255 and a.png with 100, so this value shows that the separate
  // file was loaded and not the sprite's own alpha.
  EXPECT_EQ(sprite->alphaTexture()->GetPixel(0, 0).a, 255);

  auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(Load("Assets/UI/ui.spriteatlas"));
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->tag(), "ui");
  ASSERT_EQ(atlas->spriteCount(), 2u);
  EXPECT_EQ(atlas->GetSprite("icon")->rect(), (Rect{4, 0, 4, 4}));
  EXPECT_EQ(atlas->GetSprite("icon")->pivot(), glm::vec2(0.5f, 0.0f));

  auto data = std::dynamic_pointer_cast<DataAsset>(Load("Assets/DataConfig/Numbers.asset"));
  ASSERT_TRUE(data);
  ASSERT_TRUE(data->As<TestNumbers>());
  EXPECT_EQ(data->As<TestNumbers>()->values, (std::vector<int>{1, 2, 3}));
  // Asking for a type other than the registered one gives null and does not reinterpret the
  // payload.
  EXPECT_FALSE(data->As<int>());

  auto clip = std::dynamic_pointer_cast<AudioClip>(Load("Assets/Audio/click.wav"));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  // 11025 samples per channel at 22050 a second are 0.5 s; counting both channels' samples would
  // wrongly give 1 s.
  EXPECT_FLOAT_EQ(clip->length(), 0.5f);

  auto font = std::dynamic_pointer_cast<Font>(Load("Assets/Fonts/main.font"));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->fontSize, 24);
  auto rich = std::dynamic_pointer_cast<RichTextFont>(Load("Assets/Fonts/main.rtfont"));
  ASSERT_TRUE(rich);
  EXPECT_EQ(rich->pointSize, 36);
  auto material = std::dynamic_pointer_cast<Material>(Load("Assets/Materials/outline.mat"));
  ASSERT_TRUE(material);
  EXPECT_EQ(material->shader, "Text/Outline");
  EXPECT_FLOAT_EQ(material->floats["_Width"], 0.25f);

  OperationHandle<std::shared_ptr<Asset>> wrongType;
  // The address exists, but as a text asset. A type that does not match fails the operation and
  // returns no asset.
  EXPECT_FALSE(Load("Assets/Text/hello.txt", AssetType::Sprite, &wrongType));
  EXPECT_EQ(wrongType.Status(), OperationStatus::Failed);
}

TEST_F(ContentSystemTest, ReferenceCountsReturnToZero) {
  Init();
  OperationHandle<std::shared_ptr<Asset>> first, second;
  auto a = Load("Assets/UI/a.png", AssetType::Sprite, &first);
  auto b = Load("Assets/UI/a.png", AssetType::Sprite, &second);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  // Both loads share one object but each adds a reference, so each needs its own release.
  EXPECT_EQ(ContentSystem::ReferenceCount(a.get()), 2);
  first.Release();
  first.Release();  // a second release of the same handle does nothing
  EXPECT_FALSE(first.IsValid());
  EXPECT_EQ(ContentSystem::ReferenceCount(a.get()), 1);
  // Releasing by asset pointer gives back the reference of the second load without using its
  // handle. At zero a further release reports false.
  EXPECT_TRUE(ContentSystem::ReleaseAsset(a.get()));
  EXPECT_EQ(ContentSystem::ReferenceCount(a.get()), 0);
  EXPECT_FALSE(ContentSystem::ReleaseAsset(a.get()));
  // The local shared pointers still keep the object alive here. The content system counts loads,
  // not pointers, so the asset no longer counts as loaded.
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 0u);

  // The position is (1, 2, 3) and the quaternion is the identity, since glm takes w first.
  auto made = ContentSystem::Instantiate("guid-box", nullptr, {1, 2, 3}, glm::quat(1, 0, 0, 0));
  Wait(made);
  ASSERT_EQ(made.Status(), OperationStatus::Succeeded) << made.Error();
  SceneObject* box = made.Result().Get();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->transform().position(), glm::vec3(1, 2, 3));
  EXPECT_EQ(box->transform().childCount(), 1u);
  EXPECT_EQ(ContentSystem::TrackedInstanceCount(), 1u);
  // The template stays loaded on behalf of its instance, although the test never loaded it
  // directly, and is released together with the instance below.
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 1u);
  SceneObject* other = SceneObject::Create("NotTracked");
  // An object the content system did not create is refused, so the caller can tell that it has to
  // destroy it itself.
  EXPECT_FALSE(ContentSystem::ReleaseInstance(other));
  EXPECT_TRUE(ContentSystem::ReleaseInstance(box));
  // Destruction takes effect within the frame; after it the handle's object reference reads as
  // null.
  Frame();
  EXPECT_FALSE(made.Result());
  EXPECT_EQ(ContentSystem::TrackedInstanceCount(), 0u);
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 0u);
}

TEST_F(ContentSystemTest, SceneLoadSingleAndAdditiveAndUnload) {
  Init();
  auto load = ContentSystem::LoadScene("Assets/Scenes/Init.scene", LoadSceneMode::Single);
  Wait(load);
  ASSERT_EQ(load.Status(), OperationStatus::Succeeded) << load.Error();
  // Kept as a copy because it is used after the unload, including for the second unload that has
  // to fail.
  const SceneInstance scene = load.Result();
  ASSERT_TRUE(scene.IsValid());
  EXPECT_EQ(scene.name, "Init");
  EXPECT_EQ(player->scenes().GetActiveScene(), scene.scene);
  EXPECT_TRUE(SceneObject::Find("/Root/Child"));
  EXPECT_EQ(ContentSystem::LoadedSceneCount(), 1u);

  auto unload = ContentSystem::UnloadScene(scene);
  Wait(unload);
  EXPECT_EQ(unload.Status(), OperationStatus::Succeeded);
  // The unloaded scene's objects are gone after this frame. The scene asset must be released as
  // well, or LoadedAssetCount would stay at one.
  Frame();
  EXPECT_FALSE(SceneObject::Find("Root"));
  EXPECT_EQ(ContentSystem::LoadedSceneCount(), 0u);
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 0u);

  auto again = ContentSystem::UnloadScene(scene);
  Wait(again);
  EXPECT_EQ(again.Status(), OperationStatus::Failed);

  player->scenes().CreateScene("Base");
  auto additive = ContentSystem::LoadScene("Assets/Scenes/Init.scene", LoadSceneMode::Additive, false);
  Wait(additive);
  ASSERT_EQ(additive.Status(), OperationStatus::Succeeded);
  // Loaded this way, the scene exists beside "Base", which is not unloaded, and does not become
  // the active one.
  EXPECT_NE(player->scenes().GetActiveScene(), additive.Result().scene);
  EXPECT_TRUE(player->scenes().GetSceneByName("Base"));
}

TEST_F(ContentSystemTest, CatalogCheckFindsNoChange) {
  Init();
  auto check = ContentSystem::CheckForCatalogUpdates();
  Wait(check);
  ASSERT_EQ(check.Status(), OperationStatus::Succeeded) << check.Error();
  EXPECT_TRUE(check.Result().empty());
  // Exactly one request shows two things: Init sent none, and a matching hash is enough to skip
  // fetching the catalog itself.
  ASSERT_EQ(rewritten_.size(), 1u);
  EXPECT_EQ(rewritten_[0], server_->base() + "/hotfix/Android/catalog_3.23.1.hash");
}

TEST_F(ContentSystemTest, CatalogUpdateSwitchesLocationsAndSurvivesARestart) {
  Init();
  const std::string oldHash = ContentSystem::catalogHash();
  const std::string oldSprite = ContentSystem::catalog().FindBundle(ContentSystem::catalog().bundles[1].name)->hash;
  // A hotfix: the sprite bundle changes, the other bundles stay, the built-in catalog stays.
  auto hotfix = ContentSet("v2");
  // The added file gives the built-in bundle a new hash as well. Build stores that bundle under
  // the application directory, where the updated catalog finds it; only the built-in catalog file
  // is left alone.
  hotfix[0].assets.push_back({"new.txt", AssetType::TextAsset, "Assets/Text/new.txt", "fresh", {}, ""});
  const Catalog remote = fixture_.Build(hotfix, false);

  auto check = ContentSystem::CheckForCatalogUpdates();
  Wait(check);
  // The result names catalogs by the placeholder URL from the catalog, not by the rewritten server
  // URL, and is passed to UpdateCatalogs as it is.
  ASSERT_EQ(check.Result(), (std::vector<std::string>{std::string(vorlan::test::kPrefix) +
                                                      "/remoteLoadFolder/Android/catalog_3.23.1.json"}));
  // A check alone changes nothing: the new address stays unknown until the update has finished.
  EXPECT_FALSE(Load("Assets/Text/new.txt"));

  auto update = ContentSystem::UpdateCatalogs(check.Result());
  Wait(update);
  ASSERT_EQ(update.Status(), OperationStatus::Succeeded) << update.Error();
  EXPECT_NE(ContentSystem::catalogHash(), oldHash);
  EXPECT_NE(remote.bundles[1].hash, oldSprite);
  EXPECT_EQ(ContentSystem::catalog().bundles[1].hash, remote.bundles[1].hash);
  EXPECT_TRUE(fs::exists(ContentSystem::CatalogCacheFolder() / "catalog_3.23.1.json"));
  // The stored hash must match the catalog in use, because a later start compares it with the
  // server's to decide whether there is anything new.
  EXPECT_EQ(*ReadFile(ContentSystem::CatalogCacheFolder() / "catalog_3.23.1.hash"), ContentSystem::catalogHash());
  // the JSON was asked for with gzip
  const std::string log = ServerLog();
  EXPECT_NE(log.find(R"("path":"/hotfix/Android/catalog_3.23.1.json","headers":{"Accept":"*/*","Accept-Encoding":"gzip")"),
            std::string::npos)
      << log;
  auto fresh = std::dynamic_pointer_cast<TextAsset>(Load("Assets/Text/new.txt"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->text(), "fresh");
  fresh.reset();
  // From here on the test acts as a second process: memory is dropped while the catalog cache on
  // disk stays.
  ContentSystem::Shutdown();

  // a new start reads the cached catalog and finds nothing new
  InstallHook();
  Init();
  EXPECT_EQ(ContentSystem::catalog().bundles[1].hash, remote.bundles[1].hash);
  auto recheck = ContentSystem::CheckForCatalogUpdates();
  Wait(recheck);
  EXPECT_TRUE(recheck.Result().empty());
}

TEST_F(ContentSystemTest, LabelDownloadReportsProgressUntilDoneThenCostsNothing) {
  Init();
  auto size = ContentSystem::GetDownloadSize({"Lua", "Default"});
  Wait(size);
  const auto& bundles = ContentSystem::catalog().bundles;
  // "Default" also covers built-in assets, but only the two remote bundles need downloading, so
  // only their sizes are added up.
  EXPECT_EQ(size.Result(), static_cast<std::int64_t>(bundles[1].size + bundles[2].size));

  auto download = ContentSystem::DownloadDependencies("Lua");
  std::vector<DownloadStatus> seen;
  // The status is sampled on every frame; the samples must not go backwards, even across the last
  // one taken after completion.
  ASSERT_TRUE(RunUntil([&] {
    seen.push_back(download.GetDownloadStatus());
    return download.IsDone();
  }));
  seen.push_back(download.GetDownloadStatus());
  ASSERT_EQ(download.Status(), OperationStatus::Succeeded) << download.Error();
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].downloadedBytes, seen[i - 1].downloadedBytes);
  EXPECT_EQ(seen.back().totalBytes, bundles[2].size);
  EXPECT_EQ(seen.back().downloadedBytes, bundles[2].size);
  EXPECT_TRUE(seen.back().isDone);
  EXPECT_FLOAT_EQ(seen.back().Percent(), 1.0f);
  EXPECT_TRUE(fs::is_regular_file(ContentSystem::BundleCacheRoot() / bundles[2].name / bundles[2].hash / "__data"));

  auto after = ContentSystem::GetDownloadSize({"Lua"});
  Wait(after);
  EXPECT_EQ(after.Result(), 0);
  auto nothing = ContentSystem::DownloadDependencies("Lua");
  // With the bundle already cached the operation is complete on return, with no frame stepped, and
  // its total is zero bytes.
  EXPECT_TRUE(nothing.IsDone());
  EXPECT_EQ(nothing.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(nothing.GetDownloadStatus().totalBytes, 0u);
  auto lua = std::dynamic_pointer_cast<TextAsset>(Load("Assets/Scripts/Lua/Lua.bytes"));
  ASSERT_TRUE(lua);
  EXPECT_EQ(lua->bytes().size(), 3u << 20);
  const auto cached = ContentSystem::bundleCache().List();
  // The sprite bundle was only measured, not fetched, so the Lua bundle is the only one in the
  // cache.
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].name, bundles[2].name);
}

TEST_F(ContentSystemTest, ConcurrentDownloadsOfABundleShareOneRequest) {
  Init();
  // The second call comes before any frame is stepped, and reaches the same bundle by address
  // where the first used its label. It has to join the running download, otherwise requestCount
  // would be 2.
  auto first = ContentSystem::DownloadDependencies("Lua");
  auto second = ContentSystem::DownloadDependencies("Assets/Scripts/Lua/Lua.bytes");
  Wait(first);
  Wait(second);
  EXPECT_EQ(first.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(second.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(ContentSystem::requestCount(), 1u);
}

TEST_F(ContentSystemTest, CorruptedBundleFailsAndIsNotCached) {
  Init();
  const CatalogBundle lua = ContentSystem::catalog().bundles[2];
  // Mirrors the file name that ContentFixture::Build gives a remote bundle; the fault applies to
  // this path on the server.
  const std::string path = "/hotfix/Android/" + lua.name + "_" + lua.hash + ".bundle";
  // The value -1 leaves the fault on for all attempts, where a positive number covers only that
  // many answers.
  Control("/_control/fault?path=" + path + "&corrupt=-1");
  auto download = ContentSystem::DownloadDependencies("Lua");
  Wait(download);
  EXPECT_EQ(download.Status(), OperationStatus::Failed);
  EXPECT_TRUE(log.Has("rejected: CRC mismatch"));
  EXPECT_EQ(Count(ServerLog(), "\"path\":\"" + path + "\""), 3u);  // first attempt and two retries
  EXPECT_FALSE(ContentSystem::bundleCache().Contains(lua.name, lua.hash));
  // is_empty throws when the path does not exist, so this also requires that the bundle's folder
  // was made and remains.
  EXPECT_TRUE(fs::is_empty(ContentSystem::BundleCacheRoot() / lua.name / lua.hash));  // no partial left
  auto size = ContentSystem::GetDownloadSize({"Lua"});
  Wait(size);
  // After the failure the full size is still due, so the rejected bytes are not credited as
  // downloaded.
  EXPECT_EQ(size.Result(), static_cast<std::int64_t>(lua.size));
}

TEST_F(ContentSystemTest, CutDownloadFailsAndARetryRecovers) {
  Init();
  const CatalogBundle lua = ContentSystem::catalog().bundles[2];
  const std::string path = "/hotfix/Android/" + lua.name + "_" + lua.hash + ".bundle";
  Control("/_control/fault?path=" + path + "&cut=-1");
  auto cut = ContentSystem::DownloadDependencies("Lua");
  Wait(cut);
  EXPECT_EQ(cut.Status(), OperationStatus::Failed);
  EXPECT_FALSE(ContentSystem::bundleCache().Contains(lua.name, lua.hash));
  EXPECT_TRUE(ContentSystem::bundleCache().List().empty());

  // two cut responses, then a whole one: the second retry succeeds
  Control("/_control/fault?path=" + path + "&cut=2");
  auto retried = ContentSystem::DownloadDependencies("Lua");
  Wait(retried);
  // Three attempts are made for a download, so two cut answers are the most it can survive.
  EXPECT_EQ(retried.Status(), OperationStatus::Succeeded) << retried.Error();
  EXPECT_TRUE(ContentSystem::bundleCache().Contains(lua.name, lua.hash));
}

// Whatever an attempt ends with, the bundle's folder afterwards holds the verified "__data"
// or nothing: no attempt's temporary survives its retry or the end of the download.
TEST_F(ContentSystemTest, AttemptsLeaveOnlyTheVerifiedBundle) {
  struct Case {
    const char* name;
    const char* faults;
    bool succeeds;
  };
  const Case cases[] = {
      {"one cut answer, then a whole one", "&cut=1", true},
      {"one 503, then a whole one", "&fail=1", true},
      {"cut on every attempt", "&cut=-1", false},
      {"503 on every attempt", "&fail=3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The system is shut down before its cache folder is deleted, so that nothing in it is in use,
    // and each case starts with no bundle cached.
    ContentSystem::Shutdown();
    fs::remove_all(Paths::PersistentDataPath() / ContentSystem::kBundleCacheFolderName);
    InstallHook();
    Init();
    const CatalogBundle lua = ContentSystem::catalog().bundles[2];
    // Clears what the previous case left on the server. Three 503 answers in the last case cover
    // the first attempt and both retries, so they amount to a permanent failure.
    Control("/_control/reset");
    Control("/_control/fault?path=/hotfix/Android/" + lua.name + "_" + lua.hash + ".bundle" + c.faults);
    auto download = ContentSystem::DownloadDependencies("Lua");
    Wait(download);
    EXPECT_EQ(download.Status() == OperationStatus::Succeeded, c.succeeds) << download.Error();
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty range and no exception; the
    // rule holds whether a failed download leaves an empty folder or none.
    for (const auto& f : fs::directory_iterator(ContentSystem::BundleCacheRoot() / lua.name / lua.hash, ec))
      files.push_back(f.path().filename().string());
    EXPECT_EQ(files, c.succeeds ? std::vector<std::string>{"__data"} : std::vector<std::string>{});
    const std::vector<CachedBundle> listed =
        c.succeeds ? std::vector<CachedBundle>{{lua.name, lua.hash, lua.size}} : std::vector<CachedBundle>{};
    EXPECT_EQ(ContentSystem::bundleCache().List(), listed);
  }
}

// The cache cleared while a bundle arrives: the attempt's temporary goes with its folder, the
// attempt fails to move into place, the retry fetches the bundle and nothing unfinished stays.
TEST_F(ContentSystemTest, CacheClearedMidDownloadLeavesNoTemporary) {
  Init();
  const CatalogBundle lua = ContentSystem::catalog().bundles[2];
  // At 4194304 bytes a second a bundle of up to about 3 MiB takes up to some 0.75 s, which leaves
  // frames in which the temporary can be seen.
  Control("/_control/fault?path=/hotfix/Android/" + lua.name + "_" + lua.hash + ".bundle&throttle=4194304");
  auto download = ContentSystem::DownloadDependencies("Lua");
  const fs::path folder = ContentSystem::BundleCacheRoot() / lua.name / lua.hash;
  // The whole cache is searched, not just this bundle's folder, so a temporary left anywhere in it
  // would be found.
  auto hasTemporary = [&] {
    std::error_code ec;
    for (const auto& f : fs::recursive_directory_iterator(ContentSystem::BundleCacheRoot(), ec))
      if (f.path().filename().string().starts_with("__data.part")) return true;
    return false;
  };
  ASSERT_TRUE(RunUntil([&] { return hasTemporary() || download.IsDone(); }));
  // Were the download already finished, clearing the cache would not interrupt anything and the
  // rest would prove nothing.
  ASSERT_FALSE(download.IsDone());
  std::string error;
  ASSERT_TRUE(ContentSystem::bundleCache().RemoveDirectories(&error)) << error;
  EXPECT_FALSE(fs::exists(folder));
  // Lifts the throttle so that the retry runs at full speed.
  Control("/_control/reset");
  Wait(download);
  EXPECT_EQ(download.Status(), OperationStatus::Succeeded) << download.Error();
  EXPECT_FALSE(hasTemporary());
  EXPECT_EQ(ContentSystem::bundleCache().List(), (std::vector<CachedBundle>{{lua.name, lua.hash, lua.size}}));
}

TEST_F(ContentSystemTest, InitializeRemovesUnfinishedBundleFiles) {
  const fs::path folder = Paths::PersistentDataPath() / ContentSystem::kBundleCacheFolderName / "ab12" / "cd34";
  // Both files are put in place before Init, as if left by an earlier process. The catalog does
  // not list this bundle, so keeping "__data" shows that the start-up cleaning removes only
  // unfinished files, not unknown bundles.
  ASSERT_TRUE(WriteFileAtomic(folder / "__data.part3", "half a bundle"));
  ASSERT_TRUE(WriteFileAtomic(folder / "__data", "kept"));
  Init();
  EXPECT_FALSE(fs::exists(folder / "__data.part3"));
  EXPECT_TRUE(fs::exists(folder / "__data"));
  EXPECT_EQ(ContentSystem::bundleCache().List(), (std::vector<CachedBundle>{{"ab12", "cd34", 4}}));
}

// A byte flipped in a cached bundle is found at its first use in the next process: the bundle
// is fetched again and the asset loads.
TEST_F(ContentSystemTest, DamagedCachedBundleIsFetchedAgainAtItsFirstUse) {
  Init();
  const CatalogBundle lua = ContentSystem::catalog().bundles[2];
  auto first = ContentSystem::DownloadDependencies("Lua");
  Wait(first);
  ASSERT_EQ(first.Status(), OperationStatus::Succeeded) << first.Error();
  const fs::path data = ContentSystem::bundleCache().DataPath(lua.name, lua.hash);
  std::string bytes = *ReadFile(data);
  // One flipped bit leaves the size unchanged, so comparing sizes would not notice the damage; the
  // checksum does.
  bytes[bytes.size() / 3] ^= 0x01;
  ASSERT_TRUE(WriteFileAtomic(data, bytes));
  ContentSystem::Shutdown();

  InstallHook();
  Init();
  // Empties the request log, so the single bundle request counted below can only be the repair and
  // not the first download.
  Control("/_control/reset");
  auto lua2 = std::dynamic_pointer_cast<TextAsset>(Load("Assets/Scripts/Lua/Lua.bytes"));
  ASSERT_TRUE(lua2);
  EXPECT_EQ(lua2->bytes().size(), 3u << 20);
  EXPECT_TRUE(log.Has("cached bundle " + lua.name + " is damaged (CRC mismatch)"));
  EXPECT_EQ(Count(ServerLog(), lua.name + "_" + lua.hash + ".bundle"), 1u);
  // The file on disk has been replaced by a good copy, not merely bypassed for this load.
  EXPECT_EQ(Crc32(*ReadFile(data)), lua.crc);
  // checked once per process: the next use reads nothing back and fetches nothing
  Control("/_control/reset");
  auto again = ContentSystem::DownloadDependencies("Lua");
  // Being done without a frame stepped shows that the bundle is not read and checked a second
  // time.
  EXPECT_TRUE(again.IsDone());
  EXPECT_EQ(Count(ServerLog(), ".bundle"), 0u);
}

// The catalog hash answer must be an MD5: an empty or malformed ".hash" is a failed check and
// an update without a checked hash is refused, so no unchecked catalog is cached or used.
TEST_F(ContentSystemTest, CatalogHashMustBeAnMd5) {
  Init();
  const std::string inUse = ContentSystem::catalogHash();
  auto hotfix = ContentSet("v2");
  fixture_.Build(hotfix, false);
  // The cases are no text, only white space, 31 digits instead of 32, and 32 characters that begin
  // with a "z".
  for (const char* bad : {"", "  \n", "d41d8cd98f00b204e9800998ecf8427", "z41d8cd98f00b204e9800998ecf8427e"}) {
    SCOPED_TRACE(std::string("hash '") + bad + "'");
    ASSERT_TRUE(WriteFileAtomic(CdnDir() / "catalog_3.23.1.hash", bad));
    auto check = ContentSystem::CheckForCatalogUpdates();
    Wait(check);
    EXPECT_EQ(check.Status(), OperationStatus::Failed);
    // The update is called directly, as a caller ignoring the failed check might do. It must
    // refuse by itself and leave both the catalog in use and the cache folder untouched.
    auto update = ContentSystem::UpdateCatalogs({ContentSystem::catalog().remoteCatalog});
    Wait(update);
    EXPECT_EQ(update.Status(), OperationStatus::Failed);
    EXPECT_EQ(ContentSystem::catalogHash(), inUse);
    EXPECT_FALSE(fs::exists(ContentSystem::CatalogCacheFolder() / "catalog_3.23.1.json"));
  }
  // the same hash in capitals is the same MD5
  std::string upper = Md5Hex(*ReadFile(CdnDir() / "catalog_3.23.1.json"));
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The line break at the end must be tolerated as well as the capitals, and the updated catalog
  // has to verify against this form of the hash.
  ASSERT_TRUE(WriteFileAtomic(CdnDir() / "catalog_3.23.1.hash", upper + "\n"));
  auto check = ContentSystem::CheckForCatalogUpdates();
  Wait(check);
  ASSERT_EQ(check.Result().size(), 1u);
  auto update = ContentSystem::UpdateCatalogs(check.Result());
  Wait(update);
  EXPECT_EQ(update.Status(), OperationStatus::Succeeded) << update.Error();
}

TEST_F(ContentSystemTest, ThrottledDownloadShowsItsProgress) {
  Init();
  const CatalogBundle lua = ContentSystem::catalog().bundles[2];
  // 3 MiB at 8 MiB/s: about 0.4 s of visible progress
  Control("/_control/fault?path=/hotfix/Android/" + lua.name + "_" + lua.hash + ".bundle&throttle=" +
          std::to_string(8 << 20));
  auto download = ContentSystem::DownloadDependencies("Lua");
  bool between = false;
  ASSERT_TRUE(RunUntil([&] {
    const float p = download.GetDownloadStatus().Percent();
    // Strictly between 0 and 1, because the start and end values alone would also appear if
    // progress jumped in one step. The flag stays set once any sample qualifies.
    between = between || (p > 0.0f && p < 1.0f);
    return download.IsDone();
  }));
  ASSERT_EQ(download.Status(), OperationStatus::Succeeded) << download.Error();
  EXPECT_TRUE(between);
  const DownloadStatus end = download.GetDownloadStatus();
  EXPECT_EQ(end.totalBytes, lua.size);
  EXPECT_EQ(end.downloadedBytes, end.totalBytes);
}

TEST_F(ContentSystemTest, CatalogCacheFolderIsAbsoluteBeforeInitialize) {
  // SetUp has shut the system down and Init is not called, so the path must come from the
  // application's paths alone and not from initialised state.
  const fs::path folder = ContentSystem::CatalogCacheFolder();
  EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_EQ(folder, fs::absolute(Paths::PersistentDataPath()) / ContentSystem::kCatalogCacheFolderName);
}

TEST_F(ContentSystemTest, OverrideHookSeesAndRewritesEveryRequest) {
  Init();
  Control("/_control/reset");
  const CatalogBundle sprites = ContentSystem::catalog().bundles[1];
  // Only the first request for the bundle fails, which makes the load below send it twice.
  Control("/_control/fault?path=/hotfix/Android/" + sprites.name + "_" + sprites.hash + ".bundle&fail=1");
  auto check = ContentSystem::CheckForCatalogUpdates();
  Wait(check);
  // Loading an asset fetches its missing remote bundle on demand; no explicit download is needed.
  auto sprite = Load("Assets/UI/a.png", AssetType::Sprite);
  ASSERT_TRUE(sprite);
  const std::uint64_t sent = ContentSystem::requestCount();
  EXPECT_EQ(sent, 3u);  // hash, failed bundle, retried bundle
  // Equal counts mean that no request went round the hook. Control and ServerLog requests appear
  // in neither number.
  ASSERT_EQ(seen_.size(), sent);
  for (const auto& url : seen_) EXPECT_EQ(url.rfind(vorlan::test::kPrefix, 0), 0u) << url;
  // Entry 0 is the hash check, so 1 and 2 are the two attempts for the bundle. Had the retry
  // reused the rewritten URL, they would differ.
  EXPECT_EQ(seen_[1], seen_[2]);  // the retry passes through the hook again with the catalog's URL
  for (const auto& url : rewritten_) EXPECT_EQ(url.rfind(server_->base() + "/hotfix/", 0), 0u) << url;
  const std::string log = ServerLog();
  EXPECT_EQ(Count(log, "\"X-Hook\":\"1\""), 3u) << log;
}

TEST_F(ContentSystemTest, MissingBuiltinCatalogFailsInitialisation) {
  // SetUp wrote this file, so it is removed again before the first Initialize of the test.
  fs::remove(dir.path() / "app/content/catalog.json");
  auto init = ContentSystem::Initialize(Settings());
  Wait(init);
  EXPECT_EQ(init.Status(), OperationStatus::Failed);
  // A failed start still counts as initialised. Later loads then end in a failed operation that
  // the caller can handle in the usual way.
  EXPECT_TRUE(ContentSystem::IsInitialized());
  auto load = ContentSystem::LoadAsset("Assets/Text/hello.txt");
  Wait(load);
  EXPECT_EQ(load.Status(), OperationStatus::Failed);
}

TEST_F(ContentSystemTest, AssetReferenceLoadsByGuidAndReleases) {
  Init();
  AssetReference reference("guid-a");
  EXPECT_EQ(reference.ToString(), "[guid-a]");
  EXPECT_FALSE(reference.IsValid());
  auto op = reference.LoadAssetAsync(AssetType::Sprite);
  // A second call while the first is pending returns the same operation and adds no reference,
  // which is why the count checked below is 1 and a single ReleaseAsset brings it to 0.
  EXPECT_EQ(reference.LoadAssetAsync(AssetType::Sprite), op);  // one load per reference
  EXPECT_FALSE(reference.IsDone());
  // No frame has been stepped since the call, so the load cannot have completed yet.
  EXPECT_EQ(op.Status(), OperationStatus::None);
  ASSERT_TRUE(RunUntil([&] { return reference.IsDone(); }));
  EXPECT_EQ(reference.operation().Status(), OperationStatus::Succeeded);
  auto sprite = reference.AssetAs<Sprite>();
  ASSERT_TRUE(sprite);
  EXPECT_EQ(ContentSystem::ReferenceCount(sprite.get()), 1);
  reference.ReleaseAsset();
  // The reference forgets its asset on release. The local sprite pointer keeps the object itself
  // alive, so its address can still be used to ask for the count.
  EXPECT_FALSE(reference.asset());
  EXPECT_EQ(ContentSystem::ReferenceCount(sprite.get()), 0);
  AssetReference missing("guid-none");
  auto failed = missing.LoadAssetAsync();
  Wait(failed);
  EXPECT_EQ(failed.Status(), OperationStatus::Failed);
  EXPECT_FALSE(missing.asset());
}

TEST_F(ContentSystemTest, OperationsAreAwaitableTasks) {
  Init();
  std::string text;
  bool finished = false;
  // The coroutine reaches its captures through the lambda object, so the lambda is kept in a named
  // variable that outlives the run; a temporary would leave them dangling after the first
  // suspension.
  auto body = [&]() -> Task<> {
    auto handle = co_await ContentSystem::LoadAsset("Assets/Text/hello.txt").AsTask();
    text = std::string(std::dynamic_pointer_cast<TextAsset>(handle.Result())->text());
    // Releasing inside the coroutine gives back the reference taken by the load; the final count
    // of zero depends on it. The text was copied out beforehand.
    handle.Release();
    finished = true;
  };
  auto task = body();
  // Stepping frames is what lets the awaited load finish and the coroutine resume. The flag is set
  // as its last statement, so text is complete once the wait ends.
  ASSERT_TRUE(RunUntil([&] { return finished; }));
  EXPECT_EQ(text, "hello world");
  EXPECT_EQ(ContentSystem::LoadedAssetCount(), 0u);
}

}  // namespace
}  // namespace engine
