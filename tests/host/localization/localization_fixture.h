/*
 * Writes a small localization bundle to disk, opens it through the content system and boots a
 * language model and a text model on it, so tests exercise real loading. A test calls
 * BuildContent() first and then Boot(), or CreateModels() when it wants to run the steps itself.
 * Asynchronous work advances by stepping frames until it is done or ten seconds have passed. The
 * content system and the model's hooks are static, so set-up and teardown reset them around each
 * test.
 */
#pragma once
// A language model and game texts over a real content set on disk (tests of host/localization).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "../../engine/content/content_fixture.h"
#include "engine/content/content_system.h"
#include "engine/core/file_util.h"
#include "engine/core/prefs.h"
#include "fixtures/engine_fixture.h"
#include "host/boot/project_config.h"
#include "host/content/path_helper.h"
#include "host/localization/game_text_model.h"
#include "host/localization/localization_model.h"

namespace vorlan::test {

using engine::AssetType;
using vorlan::FormatArg;
using vorlan::Language;
using vorlan::SystemLanguage;
using vorlan::TextMaterialType;

// Shared by the configuration asset in the bundle and the address given to the model; the two must
// match for the configuration to load.
inline constexpr const char* kConfigGuid = "6f1c0a7e5b3d4e2f9a8b7c6d5e4f3a21";

// Builds the JSON for one language. The short name also selects the text file, so "jp" leads to
// game_text_jp. One material type is given by name and the other by number, so both spellings get
// read.
inline std::string Entry(const char* language, const char* shortName, const char* font, bool bold = false) {
  return std::string(R"({"language": ")") + language + R"(", "abbreviation": ")" + shortName +
         R"(", "font": {"guid": ")" + font + R"("}, "meshProFont": {"guid": "rich-latin"},
          "tmpMaterials": [{"type": "OutlineWhite", "material": {"guid": "mat-outline"}},
                           {"type": 3, "material": {"guid": "font-latin"}}],
          "textShortName": "game_text_)" + shortName + R"(", "bold": )" + (bold ? "true" : "false") + "}";
}

// EN_US and DE with texts; JA whose font is not in the catalog; IT whose text file is missing.
inline std::string ConfigJson() {
  return R"({"type": "LocalizationConfig", "value": {"m_config": [)" + Entry("EN_US", "en", "font-latin") + "," +
         Entry("DE", "de", "font-latin", true) + "," + Entry("JA", "jp", "font-missing") + "," +
         Entry("IT", "it", "font-latin") + "]}}";
}

class LocalizationTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    // Starts from a closed content system, whatever ran before in the same process.
    engine::ContentSystem::Shutdown();
    RegisterLocalizationComponents();
    // The hook reads the member when it is called, so a test may change the system language after
    // set-up. It captures this fixture and must be cleared in TearDown().
    LocalizationModel::systemLanguage = [this] { return system; };
    vorlan::PathHelper::Init();
  }
  void TearDown() override {
    LocalizationModel::systemLanguage = nullptr;
    LocalizationModel::clearPreInitTexts = nullptr;
    LocalizationModel::onLanguageChanged = nullptr;
    ProjectConfig::SetTestMode(false);
    // Both references are null when a test created no models. The frame that follows lets the
    // destruction take effect before the content system closes beneath them.
    if (model) engine::Object::Destroy(&model->sceneObject());
    if (texts) engine::Object::Destroy(&texts->sceneObject());
    Frame();
    engine::ContentSystem::Shutdown();
  }

  // The content set: the configuration, fonts, a material and texts, with more assets and bundle
  // files when given.
  void BuildContent(std::string configJson = ConfigJson(), std::vector<vorlan::test::FixtureAsset> more = {},
                    std::map<std::string, std::string> extras = {}) {
    vorlan::test::FixtureBundle bundle{"localization", false, {}, std::move(extras)};
    // The English texts hold the edge cases: two keys that differ only in case, an unclosed brace,
    // an empty value, a text without placeholders and a key with a non-ASCII letter.
    bundle.assets = {
        {"config.asset.json", AssetType::DataAsset, "Assets/Localization/LocalizationConfig.asset",
         std::move(configJson), {}, kConfigGuid},
        {"latin.font.json", AssetType::Font, "Assets/Fonts/Latin.font",
         R"({"familyName": "DejaVu Sans", "fontSize": 24, "lineHeight": 28})", {}, "font-latin"},
        {"latin.rich.json", AssetType::RichTextFont, "Assets/Fonts/Latin.rich",
         R"({"familyName": "DejaVu Sans", "pointSize": 36, "atlas": "", "material": ""})", {}, "rich-latin"},
        {"outline.mat.json", AssetType::Material, "Assets/Materials/OutlineWhite.mat",
         R"({"shader": "text/outline", "color": [1, 1, 1, 1]})", {}, "mat-outline"},
        {"en.json", AssetType::TextAsset, "Assets/Text/GameText/game_text_en.json",
         R"({"Btn_OK": "OK", "btn_ok": "second", "Hello": "Hello {0}!", "Brace": "a { b",
             "Empty": "", "Plain": "no placeholders", "ÄRGER": "trouble"})"},
        {"de.json", AssetType::TextAsset, "Assets/Text/GameText/game_text_de.json",
         R"({"Btn_OK": "Gut", "Hello": "Hallo {0}!"})"},
        {"jp.json", AssetType::TextAsset, "Assets/Text/GameText/game_text_jp.json", R"({"Btn_OK": "はい"})"},
    };
    for (auto& asset : more) bundle.assets.push_back(std::move(asset));
    // The files have to be on disk before Initialize() looks for them, so the extra assets are
    // added above and the build comes first.
    vorlan::test::ContentFixture(dir.path() / "app", dir.path() / "cdn").Build({bundle});
    auto init = engine::ContentSystem::Initialize();
    // Initialization finishes over several frames, so its status is read only once it reports
    // being done.
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
  }

  void CreateModels(std::string guid = kConfigGuid) {
    auto* object = engine::SceneObject::Create("localization");
    model = object->AddComponent<LocalizationModel>();
    // Set after the component is added but before Init(), which loads the configuration from this
    // address.
    model->m_localizationConfigAddr = std::make_shared<engine::AssetReference>(std::move(guid));
    texts = engine::SceneObject::Create("texts")->AddComponent<GameTextModel>();
  }
  // Boots the language and the texts as the boot does.
  void Boot() {
    CreateModels();
    // The language comes first because its configuration entry names the text file that the second
    // step loads.
    ASSERT_TRUE(Run(model->Init()));
    ASSERT_TRUE(Run(texts->Init()));
  }

  template <typename F>
  bool RunUntil(F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Loading may also need real time, so each frame is followed by a short sleep. The condition
    // is tested once more at the end, so work finished in the last frame still counts.
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Wraps a task so that its end can be seen from outside. The task is taken by value and lives in
  // the coroutine's frame while it is awaited; the flag is set only after it completes.
  static engine::FrameTask Track(engine::FrameTask task, bool* done) {
    co_await task;
    *done = true;
  }
  bool Run(engine::FrameTask task) {
    bool done = false;
    player->StartTask(Track(std::move(task), &done));
    return RunUntil([&] { return done; });
  }
  // Runs LoadLocalTextAsync and returns what it called back (nothing when it did not).
  std::optional<bool> LoadTexts() {
    std::optional<bool> answer;
    EXPECT_TRUE(Run(texts->LoadLocalTextAsync([&](bool ok) { answer = ok; })));
    return answer;
  }

  // With no stored language the tests see an English system unless they change this.
  SystemLanguage system = SystemLanguage::English;
  // Null until CreateModels() runs, which is why TearDown() checks before destroying.
  engine::Ref<LocalizationModel> model;
  engine::Ref<GameTextModel> texts;
};

}  // namespace vorlan::test
