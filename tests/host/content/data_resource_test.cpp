// The data configuration tables: the list readers, the maps and DataResource's load through
// the addressable loader over a real built-in bundle.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "engine/content/content_system.h"
#include "engine/content/data_asset_types.h"
#include "engine/core/file_util.h"
#include "fixtures/engine_fixture.h"
#include "host/content/addressable_loader.h"
#include "host/content/data_resource.h"
#include "../../engine/content/content_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetType;
using vorlan::DataResource;
using vorlan::ResConfig;

// The names double as file names under sample/content/data and as the last part of each asset's
// address.
const char* const kSampleLists[] = {"ElementNameMapConfig", "ElementUIConfigList", "UIPrefabConfig",
                                    "SceneConfig",          "IslandPrefabConfig",  "ImageFileConfig",
                                    "AudioFileConfig",      "ElementViewConfig",   "TextAssetConfig"};

std::string SampleList(const std::string& name) {
  return engine::ReadFile(fs::path(VORLAN_SOURCE_DIR) / "sample/content/data" / (name + ".asset.json")).value();
}

template <typename T>
const T* ReadList(std::string_view json, std::string* error = nullptr) {
  // The returned pointer points into the asset, so the asset is kept alive here until the process
  // ends. Each T has its own vector.
  static std::vector<std::shared_ptr<engine::DataAsset>> keep;
  auto asset = engine::DataAssetTypes::Read(json, error);
  if (!asset) return nullptr;
  keep.push_back(asset);
  return asset->As<T>();
}

// The content system, the addressable loader and DataResource hold process-wide state, so each
// test clears all three on both sides. Tests then build a bundle with BuildContent and run
// DataResource's load through Load.
class DataResourceTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    // The readers must be registered before any list is read, as they turn the JSON's type name
    // into a typed list.
    vorlan::RegisterDataConfigReaders();
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    DataResource::ResetForTests();
  }
  void TearDown() override {
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    DataResource::ResetForTests();
  }

  template <typename F>
  bool RunUntil(F done, int seconds = 20) {
    // Loads move forward only as frames run, so the wait drives frames itself. The steady clock
    // bounds it, and the final done() call also accepts a condition met by the last frame.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // The sample's lists as one built-in bundle; `replace` changes (or, with an empty text,
  // leaves out) the lists it names.
  void BuildContent(const std::map<std::string, std::string>& replace = {}) {
    vorlan::test::ContentFixture fixture(engine::Paths::DataPath(), dir.path() / "cdn");
    vorlan::test::FixtureBundle bundle{"dataconfig", false, {}, {}};
    for (const char* name : kSampleLists) {
      auto it = replace.find(name);
      // An entry with empty text skips the list altogether, so its address is absent from the
      // catalog; a name not in replace falls through to the sample.
      if (it != replace.end() && it->second.empty()) continue;
      bundle.assets.emplace_back(std::string(name) + ".asset.json", AssetType::DataAsset,
                                 "Assets/DataConfig/" + std::string(name) + ".asset",
                                 it != replace.end() ? it->second : SampleList(name));
    }
    fixture.Build({bundle});
    // The settings come from the paths where the fixture has just written its files, so Build has
    // to run first.
    auto init = engine::ContentSystem::Initialize(engine::ContentSettings::FromPaths());
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
  }

  std::optional<bool> Load() {
    engine::Task<bool> load = DataResource::LoadDataConfig();
    // A time-out gives nullopt, which equals neither true nor false, so a hanging load fails both
    // kinds of expectation.
    if (!RunUntil([&] { return load.IsDone(); })) return std::nullopt;
    return load.Result();
  }

  // Collects the keys into an ordered set, so comparisons do not depend on the order of ConfigMap.
  std::set<std::string> LoadedLists() const {
    std::set<std::string> names;
    for (const auto& [name, map] : DataResource::ConfigMap) names.insert(name);
    return names;
  }
};

TEST_F(DataResourceTest, FullLoadBuildsEveryMapAndTheLookupChainFindsTheReference) {
  BuildContent();
  ASSERT_EQ(Load(), true);

  // Six of the nine lists share ConfigMap. The element names, the UI entries and the text assets
  // have members of their own, as their entries have other fields.
  EXPECT_EQ(LoadedLists(), (std::set<std::string>{"UIPrefabConfig", "SceneConfig", "IslandPrefabConfig",
                                                  "ImageFileConfig", "AudioFileConfig", "ElementViewConfig"}));
  // Nine lists are read but seven lines are logged: the count pins which loads announce
  // themselves, and ElementUIConfigList is one that does not.
  EXPECT_EQ(log.Count("DataResource loading Assets/DataConfig/"), 7);
  EXPECT_TRUE(log.Has("DataResource loading Assets/DataConfig/ElementNameMapConfig.asset"));
  EXPECT_FALSE(log.Has("DataResource loading Assets/DataConfig/ElementUIConfigList.asset"));

  // element name -> resource name -> entry -> reference
  vorlan::ResConfigMap* images = DataResource::FindConfigMap("ImageFileConfig");
  ASSERT_NE(images, nullptr);
  // The element name coin_small is first turned into a resource name, and that is the key of the
  // image map; the entry found has the short name coin.
  const ResConfig* coin = images->GetConfig(DataResource::ElementNameMap->GetResourceName("coin_small"));
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->shortName, "coin");
  EXPECT_EQ(coin->assetReference->AssetGUID(), "guid-sprite-coin");
  // An empty list still gets a map, which tells it apart from a list that was not loaded, where
  // FindConfigMap gives null.
  EXPECT_EQ(DataResource::FindConfigMap("IslandPrefabConfig")->Count(), 0u);

  const vorlan::ElementUIConfig* gem = DataResource::ElementUIConfigMap->GetConfigByName("gem");
  ASSERT_NE(gem, nullptr);
  EXPECT_FLOAT_EQ(gem->scale, 0.8f);
  EXPECT_EQ(gem->offset, glm::vec2(0, 4));

  ASSERT_NE(DataResource::TextAssetMap, nullptr);
  const vorlan::ResPathConfig* island = DataResource::TextAssetMap->GetConfig("island");
  ASSERT_NE(island, nullptr);
  EXPECT_EQ(island->path, "Data/Config/island.bytes");
  EXPECT_EQ(island->assetReference->AssetGUID(), "guid-data-island");

  // A second load replaces the maps; the old entries are not reused.
  const std::shared_ptr<vorlan::ResConfigMap> before = DataResource::ConfigMap.at("ImageFileConfig");
  // The shared pointer taken before keeps the old map alive, so the new map cannot get the same
  // address and the comparison is reliable.
  ASSERT_EQ(Load(), true);
  EXPECT_NE(DataResource::ConfigMap.at("ImageFileConfig"), before);
}

// A list that is absent and one its reader refuses end the load alike.
TEST_F(DataResourceTest, SceneConfigMissingOrMalformedStopsTheLoadAfterUIPrefabConfig) {
  const std::string address = "Assets/DataConfig/SceneConfig.asset";
  // The empty string leaves SceneConfig out of the bundle; the other text has a number where
  // shortName must be a string.
  for (const std::string& scene :
       {std::string(), std::string(R"({"type": "ResConfigList", "value": {"resConfigList": [{"shortName": 7}]}})")}) {
    SCOPED_TRACE(scene.empty() ? "missing" : "malformed");
    // Both cases run inside one test, so the second needs the same clean start that SetUp gave the
    // first. Clearing the log keeps the error count below to its own case.
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    DataResource::ResetForTests();
    log.Clear();
    BuildContent({{"SceneConfig", scene}});
    ASSERT_EQ(Load(), false);

    // The lists load in a fixed order and what came before the failure stays: UIPrefabConfig is
    // present, while the failing list has no entry, not even a null one.
    EXPECT_EQ(LoadedLists(), std::set<std::string>{"UIPrefabConfig"});
    EXPECT_EQ(DataResource::FindConfigMap("SceneConfig"), nullptr);
    EXPECT_TRUE(DataResource::ConfigMap.find("SceneConfig") == DataResource::ConfigMap.end());
    // The element name map and the UI map are filled before SceneConfig is reached, so they remain
    // usable after a failed load.
    ASSERT_NE(DataResource::ElementNameMap, nullptr);
    EXPECT_EQ(DataResource::ElementNameMap->GetResourceName("gem_blue"), "gem");
    ASSERT_NE(DataResource::ElementUIConfigMap, nullptr);
    EXPECT_EQ(DataResource::ElementUIConfigMap->Count(), 2u);
    // The text map comes after the failing list, so it is still unset.
    EXPECT_EQ(DataResource::TextAssetMap, nullptr);
    EXPECT_FALSE(log.Has("DataResource loading Assets/DataConfig/IslandPrefabConfig.asset"));
    if (!scene.empty()) {
      // A refused list must give exactly one error that names both the asset's address and the
      // faulty entry, so the fault can be found from the log alone.
      int errors = 0;
      for (const auto& line : log.lines())
        if (line.type == engine::LogType::Error) {
          ++errors;
          EXPECT_NE(line.message.find(address), std::string::npos) << line.message;
          EXPECT_NE(line.message.find("resConfigList[0]"), std::string::npos) << line.message;
        }
      EXPECT_EQ(errors, 1);
    }
  }
}

TEST(DataConfigMaps, UnknownNamesWarnAndGiveNothingExceptTheElementNameMap) {
  vorlan::RegisterDataConfigReaders();
  vorlan::testing::LogCapture log;
  const auto* names = ReadList<vorlan::ElementNameMapConfigList>(SampleList("ElementNameMapConfig"));
  const auto* ui = ReadList<vorlan::ElementUIConfigList>(SampleList("ElementUIConfigList"));
  const auto* images = ReadList<vorlan::ResConfigList>(SampleList("ImageFileConfig"));
  const auto* texts = ReadList<vorlan::TextResConfigList>(SampleList("TextAssetConfig"));
  ASSERT_TRUE(names && ui && images && texts);

  const vorlan::ElementNameMap nameMap(*names, "ElementNameMapConfig");
  const std::string unmapped = "coin";  // a resource with its element's own name needs no entry
  // An unknown name comes back as the very same characters, not a copy: the data pointers are
  // equal. The result therefore lives no longer than the argument.
  EXPECT_EQ(nameMap.GetResourceName(unmapped).data(), unmapped.data());
  EXPECT_EQ(nameMap.GetResourceName(""), "");
  // The fallback is ordinary behaviour of the name map and logs nothing, unlike the lookups below.
  EXPECT_EQ(log.lines().size(), 0u);

  EXPECT_EQ(vorlan::ResConfigMap(*images, "ImageFileConfig").GetConfig("star"), nullptr);
  EXPECT_EQ(vorlan::TextResConfigMap(*texts, "TextAssetConfig").GetConfig(""), nullptr);
  EXPECT_EQ(vorlan::ElementUIConfigMap(*ui, "ElementUIConfigList").GetConfigByName("star"), nullptr);
  // A default-constructed map is valid and empty; a lookup in it warns and gives null like any
  // other miss.
  EXPECT_EQ(vorlan::ResConfigMap().GetConfig("coin"), nullptr);
  const auto lines = log.lines();
  // The four misses above log in call order, one line each. The empty name is looked up and
  // reported like any other, and the UI map has its own wording.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].message, "no config for: star");
  EXPECT_EQ(lines[1].message, "no config for: ");
  EXPECT_EQ(lines[2].message, "piece config in ui not found:star");
  EXPECT_EQ(lines[3].message, "no config for: coin");
  for (const auto& l : lines) EXPECT_EQ(l.type, engine::LogType::Warning);
}

// Equality compares the reference pointers, not the GUIDs behind them: a and otherObject both
// refer to guid-a and still differ. Two nulls are equal, a null and an entry are not.
TEST(DataConfigMaps, EqualityIsShortNameAndTheSameReferenceObject) {
  auto ref = std::make_shared<engine::AssetReference>("guid-a");
  auto sameGuid = std::make_shared<engine::AssetReference>("guid-a");
  const ResConfig a{"coin", ref};
  // Copying an entry copies the shared pointer, so copy and a hold the same reference object.
  const ResConfig copy = a;
  const ResConfig otherObject{"coin", sameGuid};
  const ResConfig otherName{"gem", ref};
  struct Case {
    const ResConfig* x;
    const ResConfig* y;
    bool equal;
  } cases[] = {
      {nullptr, nullptr, true}, {&a, nullptr, false},       {nullptr, &a, false},
      {&a, &copy, true},        {&a, &otherObject, false}, {&a, &otherName, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResConfig::Equals(c.x, c.y), c.equal) << (c.x ? c.x->shortName : "null") << " vs "
                                                     << (c.y ? c.y->shortName : "null");
  }
  // The operator follows the same rule as the static function.
  EXPECT_FALSE(a == otherObject);

  // Entries read from one list keep their reference object in the map.
  vorlan::RegisterDataConfigReaders();
  const auto* list = ReadList<vorlan::ResConfigList>(
      R"({"type": "ResConfigList", "value": {"resConfigList": [{"shortName": "x", "assetReference": {"guid": "g"}},
                                                                 {"shortName": "y", "assetReference": {"guid": "g"}}]}})");
  ASSERT_NE(list, nullptr);
  const vorlan::ResConfigMap map(*list, "UIPrefabConfig");
  // The map's entry shares its reference with the list's, so they compare equal. Entries x and y
  // hold separate objects although both carry the GUID g.
  EXPECT_TRUE(ResConfig::Equals(map.GetConfig("x"), &list->resConfigList[0]));
  EXPECT_NE(map.GetConfig("x")->assetReference, map.GetConfig("y")->assetReference);
}

TEST(DataConfigMaps, DuplicateNameKeepsTheFirstWithOneError) {
  vorlan::RegisterDataConfigReaders();
  vorlan::testing::LogCapture log;
  // The names are coin, gem, coin: two entries remain, coin keeps the GUID first, and the later
  // one is dropped with an error.
  const auto* list = ReadList<vorlan::ResConfigList>(R"({"type": "ResConfigList", "value": {"resConfigList": [
      {"shortName": "coin", "assetReference": {"guid": "first"}},
      {"shortName": "gem", "assetReference": {"guid": "gem"}},
      {"shortName": "coin", "assetReference": {"guid": "second"}}]}})");
  ASSERT_NE(list, nullptr);
  const vorlan::ResConfigMap map(*list, "UIPrefabConfig");
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.GetConfig("coin")->assetReference->AssetGUID(), "first");
  const auto lines = log.lines();
  // One line for the repeated name, giving both the list and the name; the map is still built.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, engine::LogType::Error);
  EXPECT_NE(lines[0].message.find("UIPrefabConfig"), std::string::npos);
  EXPECT_NE(lines[0].message.find("coin"), std::string::npos);

  const auto* names = ReadList<vorlan::ElementNameMapConfigList>(R"({"type": "ElementNameMapConfigList", "value":
      {"Configs": [{"elementName": "a", "resourceName": "one"}, {"elementName": "a", "resourceName": "two"}]}})");
  ASSERT_NE(names, nullptr);
  // The element name map follows the same rule: a keeps one and not two.
  EXPECT_EQ(vorlan::ElementNameMap(*names, "ElementNameMapConfig").GetResourceName("a"), "one");
  // The log still holds the line about coin, so the count filters by the list's name.
  EXPECT_EQ(log.Count("ElementNameMapConfig"), 1);
}

// Each reader refuses a malformed list whole with the place of the fault.
TEST(DataConfigReaders, MalformedListsAreRefusedWithTheReason) {
  vorlan::RegisterDataConfigReaders();
  // Each text breaks one thing, from the outer value down to a single field, and reason is a part
  // of the expected message. The index counts from zero: the bare 3 is entry 1. A missing field
  // and one of the wrong type read alike, as do an offset with one number and one with a string in
  // it.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"type": "ResConfigList", "value": []})", "value is not an object"},
      {R"({"type": "ResConfigList", "value": {}})", "resConfigList is not an array"},
      {R"({"type": "ResConfigList", "value": {"resConfigList": [{"shortName": "a", "assetReference": {"guid": "g"}}, 3]}})",
       "resConfigList[1] is not an object"},
      {R"({"type": "ResConfigList", "value": {"resConfigList": [{"shortName": "a"}]}})", "assetReference is not an object"},
      {R"({"type": "ResConfigList", "value": {"resConfigList": [{"shortName": "a", "assetReference": {"guid": 1}}]}})",
       "assetReference.guid is not a string"},
      {R"({"type": "TextResConfigList", "value": {"resConfigList": [{"shortName": "a", "assetReference": {}}]}})",
       "TextResConfigList.resConfigList[0]: path is not a string"},
      {R"({"type": "ElementNameMapConfigList", "value": {"Configs": [{"elementName": "a"}]}})",
       "resourceName is not a string"},
      {R"({"type": "ElementNameMapConfigList", "value": {"resConfigList": []}})", "Configs is not an array"},
      {R"({"type": "ElementUIConfigList", "value": {"Configs": [{"name": "a", "scale": "1", "offset": [0, 0]}]}})",
       "scale is not a number"},
      {R"({"type": "ElementUIConfigList", "value": {"Configs": [{"name": "a", "scale": 1, "offset": [0]}]}})",
       "offset is not an array of two numbers"},
      {R"({"type": "ElementUIConfigList", "value": {"Configs": [{"name": "a", "scale": 1, "offset": [0, "4"]}]}})",
       "offset is not an array of two numbers"},
  };
  for (const auto& c : cases) {
    std::string error;
    // One bad entry refuses the whole list: the result is null even where an earlier entry was
    // well formed.
    EXPECT_EQ(engine::DataAssetTypes::Read(c.json, &error), nullptr) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave: " << error;
  }
  // An empty GUID is an unset reference, not a fault.
  const auto* list = ReadList<vorlan::ResConfigList>(
      R"({"type": "ResConfigList", "value": {"resConfigList": [{"shortName": "a", "assetReference": {}}]}})");
  // The reference object exists, so callers need no null check before asking RuntimeKeyIsValid,
  // which is false without a GUID.
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->resConfigList[0].assetReference->RuntimeKeyIsValid());
}

}  // namespace
