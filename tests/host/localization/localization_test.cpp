// The language model and the game texts over a real content set on disk: the choice of the first
// language, the stored choice, loading a language's fonts, materials and texts, a change of
// language, CDN overrides and the lookups.
#include "localization_fixture.h"

#include "host/boot/force_restart_window.h"
#include "host/boot/project_config.h"
#include "host/localization/text_key.h"

namespace {

using engine::AssetType;
using vorlan::FormatArg;
using vorlan::Language;
using vorlan::SystemLanguage;
using vorlan::TextMaterialType;
using vorlan::test::LocalizationTest;

// The second half goes by index through all languages and back by name, so two languages sharing
// one name fail the round trip.
TEST(LanguageNames, LocalesAndNamesMapBothWays) {
  // A region decides the Chinese script where no script tag does: zh_TW and zh_HK are traditional,
  // zh_CN simplified, and a bare zh stays undecided. The encoding suffix has no influence. A real
  // language outside the list, such as nl_NL, gives Other, while C.UTF-8 and the empty string name
  // no language and give Unknown.
  const std::pair<const char*, SystemLanguage> locales[] = {
      {"zh_TW", SystemLanguage::ChineseTraditional}, {"zh_HK.UTF-8", SystemLanguage::ChineseTraditional},
      {"zh-Hant-TW", SystemLanguage::ChineseTraditional}, {"zh_CN", SystemLanguage::ChineseSimplified},
      {"zh-Hans", SystemLanguage::ChineseSimplified},   {"zh", SystemLanguage::Chinese},
      {"ja_JP.UTF-8", SystemLanguage::Japanese},        {"de", SystemLanguage::German},
      {"pt_BR", SystemLanguage::Portuguese},            {"nl_NL", SystemLanguage::Other},
      {"C.UTF-8", SystemLanguage::Unknown},             {"", SystemLanguage::Unknown}};
  for (const auto& [locale, expected] : locales) EXPECT_EQ(vorlan::SystemLanguageFromLocale(locale), expected) << locale;

  for (int i = 0; i < vorlan::kLanguageCount; ++i) {
    const auto language = static_cast<Language>(i);
    EXPECT_EQ(vorlan::LanguageFromName(vorlan::LanguageName(language)), language);
    const bool cjk = language == Language::ZH_CN || language == Language::ZH_TW || language == Language::KO ||
                     language == Language::JA;
    EXPECT_EQ(vorlan::IsLanguageCJK(language), cjk) << i;
  }
  // Names match by exact case: FR is a valid name, as the stored choice in the next test shows,
  // but fr is not.
  EXPECT_EQ(vorlan::LanguageFromName("fr"), std::nullopt);
  EXPECT_EQ(vorlan::TextMaterialTypeFromName("OutlineActivityVip"), TextMaterialType::OutlineActivityVip);
}

// CachedLanguage is called here without a model. Each call must follow the present values of the
// system language and the LanguageKey preference, so an answer remembered between calls would fail
// the loops.
TEST_F(LocalizationTest, FirstLanguageFollowsTheSystemAndAStoredChoiceWins) {
  // Simplified and undecided Chinese start in EN_US, although ZH_CN exists as a language; only the
  // traditional script selects a Chinese one.
  const std::pair<SystemLanguage, Language> defaults[] = {
      {SystemLanguage::ChineseSimplified, Language::EN_US}, {SystemLanguage::Chinese, Language::EN_US},
      {SystemLanguage::ChineseTraditional, Language::ZH_TW}, {SystemLanguage::Japanese, Language::JA},
      {SystemLanguage::Korean, Language::KO},               {SystemLanguage::Other, Language::EN_US},
      {SystemLanguage::Unknown, Language::EN_US}};
  for (const auto& [device, expected] : defaults) {
    system = device;
    EXPECT_EQ(LocalizationModel::CachedLanguage(), expected);
  }
  // Japanese stays the system language from here on, so a fallback (JA) can be told apart from
  // both the stored FR and the general default EN_US.
  system = SystemLanguage::Japanese;
  engine::PlayerPrefs::SetString("LanguageKey", "FR");
  EXPECT_EQ(LocalizationModel::CachedLanguage(), Language::FR);
  // An unknown name, a name in the wrong case and an empty string all count as no choice, and the
  // system language decides again.
  for (const char* stored : {"KLINGON", "fr", ""}) {
    engine::PlayerPrefs::SetString("LanguageKey", stored);
    EXPECT_EQ(LocalizationModel::CachedLanguage(), Language::JA) << stored;
  }
  // The loop leaves an empty choice behind, so the language is still Japanese. The logo's suffix
  // is jp, not the ja used in locales.
  EXPECT_EQ(LocalizationModel::GetTitleLogo(), "Loading/loading_logo_jp");
}

TEST_F(LocalizationTest, InitLoadsTheLanguageAssetsAndTexts) {
  BuildContent();
  Boot();
  ASSERT_TRUE(model->Isloaded());
  EXPECT_EQ(model->m_curRealShowLanguage, Language::EN_US);
  EXPECT_EQ(model->GetTextShortName(), "game_text_en");
  EXPECT_FALSE(model->bold());
  ASSERT_TRUE(model->font());
  EXPECT_EQ(model->font()->familyName, "DejaVu Sans");
  ASSERT_TRUE(model->meshProFont());
  ASSERT_TRUE(model->GetTextMaterial(TextMaterialType::OutlineWhite));
  EXPECT_EQ(model->GetTextMaterial(TextMaterialType::OutlineWhite)->shader, "text/outline");
  EXPECT_EQ(model->GetTextMaterial(TextMaterialType::Shadow), nullptr);  // the asset is a font
  EXPECT_EQ(model->GetTextMaterial(TextMaterialType::Alchemy), nullptr);
  // The comparison includes the order. Russian is not among the options, and the test that stores
  // RU below depends on that.
  EXPECT_EQ(model->GetLanguageOptions(), (std::vector<Language>{Language::EN_US, Language::DE, Language::JA,
                                                                 Language::IT}));
  EXPECT_EQ(model->GetLanguageAbbreviation("DE"), "de");
  EXPECT_EQ(texts->GetText("btn_ok"), "OK");
  EXPECT_EQ(log.Count("error"), 0);
}

TEST_F(LocalizationTest, AMissingConfigurationLeavesNoLanguageAndNoTexts) {
  BuildContent();
  CreateModels("no-such-guid");
  // Init has to run to its end even when the configuration cannot be loaded; the failure shows in
  // the log and in Isloaded.
  ASSERT_TRUE(Run(model->Init()));
  EXPECT_EQ(log.Count("[Addressable]Load LocalizationConfig error."), 1);
  EXPECT_FALSE(model->Isloaded());
  EXPECT_EQ(model->GetTextShortName(), std::nullopt);
  // Without a configuration there is no short name to build a file name from, so the text load
  // answers false, the CDN key is empty and the CDN load is refused as well.
  EXPECT_EQ(LoadTexts(), false);
  EXPECT_TRUE(texts->m_text.empty());
  EXPECT_EQ(texts->GetCdnTextFileKey(), "");
  EXPECT_FALSE(texts->LoadCdnText());
}

TEST_F(LocalizationTest, AFailedFontLoadIsOneErrorAndTheModelStillLoads) {
  BuildContent();
  // The choice is stored before Boot, so that the first load already uses it.
  engine::PlayerPrefs::SetString("LanguageKey", "JA");
  Boot();
  EXPECT_EQ(log.Count("[Localization] load font failed"), 1);
  EXPECT_TRUE(model->Isloaded());
  // The missing font costs only the font: the script flag and the Japanese texts are in place all
  // the same.
  EXPECT_EQ(model->font(), nullptr);
  EXPECT_TRUE(model->IsLanguageCJK());
  EXPECT_EQ(texts->GetText("BTN_OK"), "はい");
}

TEST_F(LocalizationTest, ALanguageWithoutAnEntryShowsTheDefaultLanguagesEntry) {
  BuildContent();
  engine::PlayerPrefs::SetString("LanguageKey", "RU");
  Boot();
  EXPECT_EQ(log.Count("[Localization] no configuration for RU; showing EN_US"), 1);
  EXPECT_EQ(model->GetTextShortName(), "game_text_en");
  EXPECT_EQ(texts->GetText("Btn_OK"), "OK");
}

TEST_F(LocalizationTest, AChangeOfLanguageShowsOnlyAfterTryUpdateLanguage) {
  BuildContent();
  Boot();
  int preInitClears = 0;
  std::vector<Language> told;
  // Both hooks are static members and these lambdas refer to locals of this test, so nothing may
  // call them after the test has returned.
  LocalizationModel::clearPreInitTexts = [&] { ++preInitClears; };
  LocalizationModel::onLanguageChanged = [&](Language l) { told.push_back(l); };

  // The change itself stores the choice, clears the early texts, tells the listener and moves
  // GetCurLanguage at once. The language on show and the loaded table stay English until
  // TryUpdateLanguage has run.
  model->ChangeLanguageWithString("DE");
  EXPECT_EQ(engine::PlayerPrefs::GetString("LanguageKey"), "DE");
  EXPECT_EQ(preInitClears, 1);
  EXPECT_EQ(told, std::vector<Language>{Language::DE});
  EXPECT_EQ(model->GetCurLanguage(), Language::DE);
  EXPECT_EQ(model->m_curRealShowLanguage, Language::EN_US);
  EXPECT_EQ(texts->GetText("btn_ok"), "OK");

  std::optional<bool> answer;
  ASSERT_TRUE(Run(model->TryUpdateLanguage([&](bool ok) { answer = ok; })));
  EXPECT_EQ(answer, true);
  EXPECT_EQ(model->m_curRealShowLanguage, Language::DE);
  EXPECT_TRUE(model->bold());
  EXPECT_EQ(texts->GetText("btn_ok"), "Gut");
  EXPECT_EQ(texts->GetText("plain"), "plain");  // the English table was cleared

  // Nothing changed: the texts stay as they are and the callback is not called.
  texts->LoadText(R"({"extra": "kept"})", false, "extra.json");
  // Emptied first, because the true left by the earlier call would otherwise pass for an answer to
  // this one.
  answer.reset();
  ASSERT_TRUE(Run(model->TryUpdateLanguage([&](bool ok) { answer = ok; })));
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(texts->GetText("extra"), "kept");
}

TEST_F(LocalizationTest, TextLoadsCountOnlyWhenTheySucceed) {
  BuildContent();
  Boot();
  // The same file again: true without loading (a removed text does not come back).
  texts->m_text.erase("plain");
  EXPECT_EQ(LoadTexts(), true);
  EXPECT_FALSE(texts->HasText("plain"));

  // Italian has no text file: every attempt loads again and fails.
  model->ChangeLanguageWithString("IT");
  std::optional<bool> answer;
  ASSERT_TRUE(Run(model->TryUpdateLanguage([&](bool ok) { answer = ok; })));
  EXPECT_EQ(answer, false);
  // The failed load leaves no file name behind. With a name kept here, the next LoadTexts would
  // take the file as loaded and answer true.
  EXPECT_EQ(texts->curLoadedLocalTextFileName, "");
  EXPECT_EQ(LoadTexts(), false);
}

TEST_F(LocalizationTest, DuplicateKeysAreReportedInTestBuildsOnly) {
  BuildContent();
  ProjectConfig::SetTestMode(true);
  Boot();
  // btn_ok is reported once, in its lower-case form and with the path of its file.
  EXPECT_EQ(log.Count("To策划：Assets/Text/GameText/game_text_en.json文案包含相同的key:btn_ok"), 1);
  EXPECT_EQ(texts->GetText("btn_ok"), "OK");  // a shipped file keeps the first

  // The two keys differ only in case, so both become hello. The second argument marks the text as
  // a CDN file, which reverses which duplicate wins.
  texts->LoadText(R"({"Hello": "cdn one", "HELLO": "cdn two"})", true, "cdn/x.json");
  EXPECT_EQ(log.Count("To策划：cdn/x.json文案包含相同的key:hello"), 1);
  EXPECT_EQ(texts->GetText("hello"), "cdn two");  // a CDN file keeps the last

  engine::PlayerPrefs::SetInt("TestShowTextKey", 1);
  // With the preference set, a test build returns the key exactly as it was passed, with its
  // spaces and capitals.
  EXPECT_EQ(texts->GetText(" Btn_OK "), " Btn_OK ");
  ProjectConfig::SetTestMode(false);
  // The preference is still 1; leaving test mode alone brings the texts back.
  EXPECT_EQ(texts->GetText(" Btn_OK "), "OK");
  // Cleared so that the two reports from above do not count in the last check.
  log.Clear();
  texts->LoadText(R"({"a": "1", "A": "2"})", false, "release.json");
  EXPECT_EQ(log.Count("To策划"), 0);
}

TEST_F(LocalizationTest, ACdnTextSurvivesAReloadOfTheShippedFile) {
  BuildContent();
  Boot();
  EXPECT_EQ(texts->GetCdnTextFileKey(), "Text/GameText/game_text_en.json");
  // No CDN file exists yet, so there is nothing to load. The key is a path relative to the CDN
  // directory, as the write below uses it.
  EXPECT_FALSE(texts->LoadCdnText());
  engine::WriteFileAtomic(vorlan::PathHelper::GetCdnPath() + texts->GetCdnTextFileKey(),
                          R"({"BTN_OK": "Okay", "New": "fresh"})");
  ASSERT_TRUE(texts->LoadCdnText());
  EXPECT_EQ(texts->GetText("btn_ok"), "Okay");

  std::optional<bool> answer;
  texts->ReloadLocalText([&](bool ok) { answer = ok; });
  ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  // The shipped file says OK for this key, so Okay after the reload shows that the CDN text still
  // wins.
  EXPECT_EQ(texts->GetText("btn_ok"), "Okay");
  EXPECT_EQ(texts->GetText("new"), "fresh");
}

TEST_F(LocalizationTest, LookupsNormaliseTheKeyAndFormat) {
  BuildContent();
  Boot();
  const std::vector<FormatArg> world{std::string("World")};
  // GetText trims the key and ignores its case, whereas HasText ignores only the case: the same
  // padded key is found by one and not by the other.
  EXPECT_EQ(texts->GetText(" Btn_OK\t"), "OK");
  EXPECT_FALSE(texts->HasText(" Btn_OK\t"));
  EXPECT_TRUE(texts->HasText("BTN_OK"));
  EXPECT_EQ(texts->GetText("\u3000ärger\u00a0"), "trouble");  // ICU lower case, Unicode white space
  EXPECT_EQ(texts->GetText("HELLO", world), "Hello World!");
  EXPECT_EQ(texts->GetText("Hello"), "Hello {0}!");
  // A miss answers with the normalised key, trimmed and in lower case, and the arguments are
  // ignored.
  EXPECT_EQ(texts->GetText("  Missing_Key ", world), "missing_key");
  EXPECT_EQ(texts->GetText("Empty", world), "empty");
  EXPECT_EQ(texts->GetText("plain", world), "no placeholders");
  // A long key must come back whole, not cut at some buffer size.
  EXPECT_EQ(texts->GetText(std::string(300, 'K')), std::string(300, 'k'));

  // A text the arguments cannot format shows raw, with one warning for the key.
  EXPECT_EQ(texts->GetText("brace", world), "a { b");
  // The other spelling is the same key after normalising, so the warning is not repeated.
  EXPECT_EQ(texts->GetText("BRACE", world), "a { b");
  EXPECT_EQ(log.Count("[GameText]text of brace does not format"), 1);
  EXPECT_EQ(texts->GetText("brace"), "a { b");

  texts->LoadText(R"([1, 2])", false, "array.json");
  EXPECT_EQ(log.Count("[GameText]array.json is not a JSON object of texts"), 1);
}

TEST_F(LocalizationTest, TheRestartWindowReadsGameTextsWhileTheModelExists) {
  BuildContent();
  Boot();
  // Asserted, since the next line calls the hook.
  ASSERT_TRUE(ForceRestartWindow::gameText);
  EXPECT_EQ(ForceRestartWindow::gameText("BTN_OK"), "OK");
  engine::Object::Destroy(&texts->sceneObject());
  // The hook is checked only after a frame has run, so it may still be set between the Destroy
  // call and this point.
  Frame();
  EXPECT_FALSE(ForceRestartWindow::gameText);
}

}  // namespace
