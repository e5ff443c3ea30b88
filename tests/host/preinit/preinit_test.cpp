// The pre-init view and its widgets on the sample's built-in resources: texts by language, the
// eased bar, the loading background's scale and sprites, and the network error window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/file_util.h"
#include "engine/core/paths.h"
#include "engine/core/prefs.h"
#include "engine/motion/tween.h"
#include "engine/serial/object_description.h"
#include "engine/ui/builtin_assets.h"
#include "engine/ui/button.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_components.h"
#include "fixtures/engine_fixture.h"
#include "host/boot/force_restart_window.h"
#include "host/localization/localization_model.h"
#include "host/localization/pre_init_localization.h"
#include "host/preinit/ease_slider.h"
#include "host/preinit/loading_background.h"
#include "host/preinit/pre_init_view.h"

using vorlan::FormatArg;
using vorlan::Language;
namespace fs = std::filesystem;

namespace {

// The tests read the sample's real files, so a change to its texts, sprites or view template can
// change the values expected below.
const fs::path kSampleResources = fs::path(VORLAN_SOURCE_DIR) / "sample/resources";

// Texts, tweens, built-in assets, language hooks and screen size are static state shared by all
// tests. The constructor sets a known start and the destructor undoes what a test changed.
class PreInitTest : public vorlan::testing::EngineTest {
 protected:
  PreInitTest() {
    engine::RegisterUiComponents();
    RegisterStartupUiComponents();
    RegisterPreInitComponents();
    UseResources(kSampleResources);
    // Tests that cache no language therefore get English texts, whatever the language of the
    // machine.
    LocalizationModel::systemLanguage = [] { return vorlan::SystemLanguage::English; };
    PreInitLocalization::Clear();
    engine::Tweens::Clear();
  }
  ~PreInitTest() override {
    engine::Tweens::Clear();
    PreInitLocalization::Clear();
    engine::BuiltinAssets::UnloadAll();
    LocalizationModel::systemLanguage = nullptr;
    LocalizationModel::clearPreInitTexts = nullptr;
    // The background test changes the resolution, which would otherwise carry over into later
    // tests.
    engine::Screen::SetResolution(1280, 720);
  }

  // Only the resource root varies; data and app folders stay in the temporary directory. A later
  // call replaces the root set by the constructor.
  void UseResources(const fs::path& resources) {
    engine::Paths::Configure({dir.path() / "data", dir.path() / "app", resources});
  }
  static void CacheLanguage(Language language) {
    engine::PlayerPrefs::SetString(LocalizationModel::LANGUAGE_KEY, vorlan::LanguageName(language));
    // A table that has been read stays in use until it is cleared. Without this line the next text
    // would still come from the previous language.
    PreInitLocalization::Clear();
  }
  // A fresh instance of the sample's view template.
  PreInitView* NewView() {
    auto tmpl = engine::Resources::LoadTemplate("PreInit/Prefab/PreInitView");
    EXPECT_TRUE(tmpl);
    if (!tmpl) return nullptr;
    // Null when the template is missing or its root has no PreInitView, so callers assert before
    // using it.
    return tmpl->Instantiate()->GetComponent<PreInitView>();
  }
  static std::string Status(const PreInitView& view) { return view._sliderText->text; }
  // The eased position the player sees. GetValue on the same slider gives the target, which the
  // bar may not have reached yet.
  static float Shown(const PreInitView& view) { return view._slider->GetValueForDisplay(); }
};

TEST_F(PreInitTest, TextsNormaliseTheKeyFormatArgumentsAndFallBackToTheKey) {
  // Switches to an empty folder, so that the table written below is the only one found.
  UseResources(dir.path() / "res");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "res/PreInit/Text/game_text_en.json", R"({
    "init_download": "Downloading {0:0.0}/{1:0.0} {2}",
    "plain": "no placeholders",
    "brace": "a lone { brace",
    "empty": ""})"));
  const FormatArg download[] = {12.5f, 30.0f, std::string("MB")};
  const FormatArg two[] = {std::int64_t{2}, std::int64_t{3}};
  // args is only a view, so the argument arrays above must outlive the cases.
  struct Case {
    const char* key;
    std::span<const FormatArg> args;
    const char* expected;
  };
  // A found text is formatted, so "{1:0.0}" turns 30 into "30.0". A missing one gives the
  // normalised key followed by the plain arguments, where the same value appears as "30".
  const Case cases[] = {
      {" Init_Download ", download, "Downloading 12.5/30.0 MB"},  // lower-cased and trimmed
      {"PLAIN", {}, "no placeholders"},
      {"plain", two, "no placeholders"},          // formatted even without placeholders
      {"brace", two, "a lone { brace"},           // cannot be formatted: the raw text
      {"empty", two, "empty, 2, 3"},              // an empty text counts as none
      {" Missing_Key ", download, "missing_key, 12.5, 30, MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(PreInitLocalization::GetText(c.key, c.args), c.expected) << c.key;
  // The second failure for this key; the count of 1 below shows that it is not logged again.
  PreInitLocalization::GetText("brace", two);
  EXPECT_EQ(log.Count("[PreInitLocalization] cannot format brace"), 1);  // once per key
  EXPECT_FALSE(log.Has("[PreInitLocalization] no such file"));
}

TEST_F(PreInitTest, WithoutATableEveryTextIsTheKeyWithItsArgumentsAndTheErrorIsLoggedOnce) {
  UseResources(dir.path() / "res");  // no text files at all
  const FormatArg two[] = {std::int64_t{2}, std::int64_t{3}};
  EXPECT_EQ(PreInitLocalization::GetText("initialize_init_desc", two), "initialize_init_desc, 2, 3");
  EXPECT_EQ(PreInitLocalization::GetText("Initialize_Init_Finish"), "initialize_init_finish");
  // Two lookups give one error, because _bInited is set even when the file is missing and _textDic
  // stays empty. The second call therefore does not try the file again.
  EXPECT_EQ(log.Count("[PreInitLocalization] no such file - game_text_en"), 1);
  EXPECT_FALSE(PreInitLocalization::_textDic);
  EXPECT_TRUE(PreInitLocalization::_bInited);
}

TEST_F(PreInitTest, EachLanguageReadsItsOwnSampleFileWithTheHostsKeys) {
  struct Case {
    Language language;
    const char* file;
    const char* stepText;  // initialize_init_desc with 2, 3
  };
  // The file suffix is not always the language code: Japanese uses "jp" and the two Chinese
  // variants "cn" and "tw".
  const Case cases[] = {
      {Language::ZH_CN, "game_text_cn", "正在检查资源（2/3）"}, {Language::ZH_TW, "game_text_tw", "正在檢查資源（2/3）"},
      {Language::EN_US, "game_text_en", "Checking resources (2/3)"},
      {Language::ES, "game_text_es", "Comprobando recursos (2/3)"},
      {Language::FR, "game_text_fr", "Vérification des ressources (2/3)"},
      {Language::DE, "game_text_de", "Ressourcen werden geprüft (2/3)"},
      {Language::RU, "game_text_ru", "Проверка ресурсов (2/3)"}, {Language::KO, "game_text_ko", "리소스 확인 중 (2/3)"},
      {Language::JA, "game_text_jp", "リソースを確認中（2/3）"}, {Language::PT, "game_text_pt", "Verificando recursos (2/3)"},
      {Language::IT, "game_text_it", "Verifica delle risorse (2/3)"},
  };
  const FormatArg two[] = {std::int64_t{2}, std::int64_t{3}};
  // 1.25 is exact in binary, so it lies right between two results. The expected "1.3" fixes
  // rounding away from zero, where rounding to even would give 1.2.
  const FormatArg download[] = {1.25f, 2.5f, std::string("MB")};
  for (const auto& c : cases) {
    CacheLanguage(c.language);
    EXPECT_EQ(PreInitLocalization::FileName(c.language), c.file);
    EXPECT_EQ(PreInitLocalization::GetText("initialize_init_desc", two), c.stepText) << c.file;
    const std::string progress = PreInitLocalization::GetText("init_download", download);
    EXPECT_NE(progress.find("1.3/2.5 MB"), std::string::npos) << c.file << ": " << progress;
    // A missing text comes back as its key, so a result that differs from the key proves the file
    // has an entry for it.
    for (const char* key : {"initialize_init_finish", "initialize_network_error_title", "initialize_network_error_desc",
                            "initialize_retry", "initialize_exit"})
      EXPECT_NE(PreInitLocalization::GetText(key), key) << c.file << " " << key;
  }
  // A value outside the enum falls back to the English file.
  EXPECT_EQ(PreInitLocalization::FileName(static_cast<Language>(99)), "game_text_en");
  EXPECT_FALSE(log.Has("[PreInitLocalization]"));
}

TEST_F(PreInitTest, ALanguageChangeClearsTheTableSoTheNextTextFollowsIt) {
  auto* model = engine::SceneObject::Create("localization")->AddComponent<LocalizationModel>();
  // Reads the English table first, so the language change has something to clear.
  EXPECT_EQ(PreInitLocalization::GetText("initialize_retry"), "Retry");
  model->ChangeLanguageWithString("DE");
  // The change only drops the table. The German file is read by the next GetText.
  EXPECT_FALSE(PreInitLocalization::_bInited);
  EXPECT_EQ(PreInitLocalization::GetText("initialize_retry"), "Erneut versuchen");
}

TEST_F(PreInitTest, BarDropsInOneFrameAndClimbsAFullBarInSixtyFramesAtThirtyFps) {
  auto* object = engine::SceneObject::Create("bar");
  auto* slider = object->AddComponent<engine::Slider>();
  auto* bar = object->AddComponent<EaseSlider>();
  // The bar finds the slider on its own object, which is why the slider is added first.
  ASSERT_EQ(bar->slider.Get(), slider);
  std::vector<float> consistent;
  bar->consistencyCallback = [&](float v) { consistent.push_back(v); };

  // Set on the slider directly, this is the shown value at once; SetValue on the bar only sets the
  // target.
  slider->SetValue(0.8f);
  bar->SetValue(0.0f);
  Frame(1.0 / 30);
  EXPECT_EQ(bar->GetValueForDisplay(), 0.0f);
  Frame(1.0 / 30);
  // Two frames but one call: the first frame moved the bar from 0.8 to 0 and so did not start at
  // the target.
  EXPECT_EQ(consistent, std::vector<float>{0.0f});  // called in a frame that starts at the target

  bar->SetValue(1.5f);  // clamped
  EXPECT_EQ(bar->GetValue(), 1.0f);
  // Each frame adds 1/60 of the bar, so a full climb takes two seconds at 30 fps.
  Frames(60, 1.0 / 30);
  EXPECT_LT(bar->GetValueForDisplay(), 1.0f);  // single-precision steps of 1/60 fall just short
  EXPECT_NEAR(bar->GetValueForDisplay(), 0.9999997f, 1e-6f);
  // The 61st frame covers the tiny remainder and lands exactly on the target.
  Frame(1.0 / 30);
  EXPECT_EQ(bar->GetValueForDisplay(), 1.0f);

  // A frame without time moves nothing and calls nothing.
  consistent.clear();
  // A lower target would be reached within one frame if time passed, so a bar still at 1 shows
  // that the frame was skipped.
  bar->SetValue(0.5f);
  clock->Advance(0);
  player->Step();
  EXPECT_EQ(bar->GetValueForDisplay(), 1.0f);
  EXPECT_TRUE(consistent.empty());
}

TEST_F(PreInitTest, ABarWithoutAPositiveDurationJumpsToItsTarget) {
  // Neither value can serve as a divisor for a sensible step, so both have to bypass the easing.
  for (float duration : {0.0f, -1.0f}) {
    auto* object = engine::SceneObject::Create("bar");
    auto* slider = object->AddComponent<engine::Slider>();
    auto* bar = object->AddComponent<EaseSlider>();
    bar->m_minDuration = duration;
    bar->SetValue(0.75f);
    Frame(1.0 / 30);
    EXPECT_EQ(slider->value(), 0.75f) << duration;
  }
}

TEST_F(PreInitTest, BackgroundScaleFollowsTheScreenWidthAtHeight960) {
  struct Case {
    int width, height;
    float expected;
  };
  // Below the cap the scale is proportional to the width at height 960. 4:3 is 1280 wide there,
  // three quarters of 1706.67, and 1.0997851 * 0.75 = 0.8248388. 21:9 is 2240 wide and would reach
  // about 1.44 without the cap.
  const Case cases[] = {
      {1280, 720, 1.0997851f},   // 16:9: 1706.67 wide at 960, just below 1.1
      {1920, 1080, 1.0997851f},
      {2520, 1080, 1.1f},        // 21:9: capped
      {1024, 768, 0.8248389f},   // 4:3
  };
  for (const auto& c : cases) {
    const float scale = LoadingBackground::BackgroundScale(c.width, c.height);
    EXPECT_FLOAT_EQ(scale, c.expected) << c.width << "x" << c.height;
    EXPECT_LE(scale, 1.1f);
  }
  EXPECT_LT(LoadingBackground::BackgroundScale(1280, 720), 1.1f);
}

TEST_F(PreInitTest, LoadingBackgroundSetsUpOnEveryEnableAndFreesItsSpritesOnDisable) {
  CacheLanguage(Language::JA);
  // Language and resolution must be set before the view exists, because the background picks its
  // logo and scale when it is enabled.
  engine::Screen::SetResolution(1024, 768);
  PreInitView* view = NewView();
  ASSERT_TRUE(view);
  auto* background = view->sceneObject().transform().Find("Background")->sceneObject().GetComponent<LoadingBackground>();
  ASSERT_TRUE(background);
  auto* bgImage = background->m_bgTrans->sceneObject().GetComponent<engine::Image>();
  // Run after each enable, so both passes check the same things. The logos differ in size, 40x56
  // and 48x48, which shows that the title is resized along with its sprite.
  auto check = [&](const char* logo, glm::vec2 logoSize) {
    ASSERT_TRUE(bgImage->sprite()) << logo;
    EXPECT_EQ(bgImage->sprite()->name(), "loading_bg");
    EXPECT_FLOAT_EQ(background->m_bgTrans->transform().localScale().x, 0.8248389f) << logo;
    ASSERT_TRUE(background->m_title->sprite()) << logo;
    EXPECT_EQ(background->m_title->sprite()->name(), logo);
    EXPECT_EQ(background->m_title->rectTransform()->sizeDelta, logoSize) << logo;  // native size
  };
  check("loading_logo_jp", {40, 56});
  const std::size_t loaded = engine::BuiltinAssets::loadedCount();

  background->SetEnabled(false);
  EXPECT_FALSE(bgImage->sprite());
  EXPECT_FALSE(background->m_title->sprite());
  // The two are the background and the logo. Other assets the view loaded stay.
  EXPECT_EQ(engine::BuiltinAssets::loadedCount(), loaded - 2);

  CacheLanguage(Language::ZH_CN);  // simplified Chinese shows the traditional logo
  background->SetEnabled(true);
  check("loading_logo_tw", {48, 48});
}

TEST_F(PreInitTest, StatesSetTheStatusLineOnceAndTheBarTarget) {
  PreInitView* view = NewView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->state(), PreInitState::None);
  struct Case {
    PreInitState state;
    const char* status;
  };
  const Case cases[] = {
      {PreInitState::BeginInit, ""},
      {PreInitState::CheckGrayRelease, "Checking resources (1/3)"},
      {PreInitState::CheckUpdate, "Checking resources (2/3)"},
      {PreInitState::HotfixFinish, "Checking resources (3/3)"},
      {PreInitState::SwitchScene, "Entering the game…"},
  };
  for (const auto& c : cases) {
    // Moves the target away from 0 first; otherwise the check below could pass without UpdateState
    // touching the bar.
    view->_slider->SetValue(0.5f);
    view->UpdateState(c.state);
    EXPECT_EQ(Status(*view), c.status) << PreInitStateName(c.state);
    EXPECT_EQ(view->_slider->GetValue(), 0.0f) << PreInitStateName(c.state);
  }
  // Repeating a state is ignored: logged once, the text left alone.
  view->UpdateState(PreInitState::CheckUpdate);
  view->_sliderText->SetText("changed");
  view->UpdateState(PreInitState::CheckUpdate);
  EXPECT_EQ(Status(*view), "changed");
  EXPECT_EQ(log.Count("[PreInitView]Update state -> CheckUpdate"), 2);  // the table's and the change after it
  view->UpdateState(PreInitState::DownLoadUpdate);
  // Entering the download state leaves the old text in place. The status line changes when
  // UpdateProgress is called.
  EXPECT_EQ(Status(*view), "changed");
}

TEST_F(PreInitTest, ProgressShowsTheEasedShareOfTheTotalAndIgnoresAnEmptyTotal) {
  PreInitView* view = NewView();
  ASSERT_TRUE(view);
  view->UpdateState(PreInitState::DownLoadUpdate);
  // A megabyte is 1024 * 1024 bytes here, so this total reads as "4.0".
  const std::int32_t total = 4 * 1024 * 1024;
  // The target becomes 0.5 at once, but the text is computed from the shown position, which is
  // still 0.
  view->UpdateProgress(total / 2, total);
  EXPECT_EQ(view->_slider->GetValue(), 0.5f);
  EXPECT_EQ(Status(*view), "Downloading resources 0.0/4.0 MB");  // the bar has not moved yet
  Frames(15, 1.0 / 30);                                           // a quarter of a full bar
  // The same progress again, now with the bar at 15/60 = 0.25, so the text reads 0.25 * 4.0 = 1.0
  // MB.
  view->UpdateProgress(total / 2, total);
  EXPECT_NEAR(Shown(*view), 0.25f, 1e-5f);
  EXPECT_EQ(Status(*view), "Downloading resources 1.0/4.0 MB");

  // A share of such a total has no meaning, so the call must leave both the bar and the text as
  // they were.
  for (std::int32_t empty : {0, -1}) {
    view->UpdateProgress(100, empty);
    EXPECT_EQ(view->_slider->GetValue(), 0.5f);
    EXPECT_EQ(Status(*view), "Downloading resources 1.0/4.0 MB");
  }
}

TEST_F(PreInitTest, ErrorWindowOpensOverTheDimmerAndItsLabelsAreLocalised) {
  // Comes before the view is made, as the labels are expected in this language without any further
  // call.
  CacheLanguage(Language::ZH_TW);
  PreInitView* view = NewView();
  ASSERT_TRUE(view);
  engine::Transform& window = view->_errorWindow->transform();
  // The closed window is scaled to zero, so its labels can already be checked.
  EXPECT_EQ(window.localScale(), glm::vec3(0.0f));
  EXPECT_EQ(window.Find("Title")->sceneObject().GetComponent<engine::Text>()->text, "網路錯誤");
  EXPECT_EQ(window.Find("RetryButton/Label")->sceneObject().GetComponent<engine::Text>()->text, "重試");
  EXPECT_EQ(window.Find("ExitButton/Label")->sceneObject().GetComponent<engine::Text>()->text, "離開");

  view->OpenNetworkErrorWindow();
  EXPECT_TRUE(view->errorWindowOpen());
  Frames(12);  // 0.2 s
  EXPECT_EQ(window.localScale(), glm::vec3(1.0f));
  EXPECT_EQ(view->_mask->color, glm::vec4(0, 0, 0, 0.7f));
}

TEST_F(PreInitTest, ARetryDuringTheOpeningTweenKeepsTheWindowClosed) {
  PreInitView* view = NewView();
  ASSERT_TRUE(view);
  engine::Transform& window = view->_errorWindow->transform();
  view->OpenNetworkErrorWindow();
  // The whole opening takes 12 frames. The two assertions below make sure the retry really falls
  // inside the tween.
  Frames(5);  // halfway through the opening
  ASSERT_GT(window.localScale().x, 0.0f);
  ASSERT_LT(window.localScale().x, 1.0f);

  // The template's retry button.
  ASSERT_TRUE(window.Find("RetryButton")->sceneObject().GetComponent<engine::Button>()->Click());
  EXPECT_FALSE(view->errorWindowOpen());
  EXPECT_EQ(window.localScale(), glm::vec3(0.0f));
  // Longer than the rest of the opening: a tween left running would have scaled the window up
  // again by now.
  Frames(20);
  EXPECT_EQ(window.localScale(), glm::vec3(0.0f));
  EXPECT_EQ(view->_mask->color, glm::vec4(0, 0, 0, 0));

  // Opening again after the retry still works.
  view->OpenNetworkErrorWindow();
  // Shows that stopping the first tween did not block later ones, for the window or for the
  // dimmer.
  Frames(20);
  EXPECT_EQ(window.localScale(), glm::vec3(1.0f));
  EXPECT_EQ(view->_mask->color, glm::vec4(0, 0, 0, 0.7f));
}

}  // namespace
