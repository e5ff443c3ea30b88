// Localised text elements from templates: the text of a key, the shown language's font (bundled or
// a system face), the rich-text material and bold rules, and the own best fit of CJK texts on the
// layout's preferred height.
#include "localization_fixture.h"

#include "engine/serial/object_description.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_components.h"
#include "engine/ui/ui_fonts.h"
#include "host/localization/localization_component.h"
#include "host/localization/ui_font_settings.h"

namespace {

using engine::AssetType;
using vorlan::Language;
using vorlan::TextMaterialType;

// The sentence has no spaces, so wrapping it in a 300-wide rectangle depends on breaks between
// characters.
constexpr const char* kJapanese =
    "冒険者たちは朝早く港町を出発し、山の向こうにある古い城を目指して長い旅を続けました。";

class LocalizationComponentTest : public vorlan::test::LocalizationTest {
 protected:
  void SetUp() override {
    LocalizationTest::SetUp();
    // Both registrations come before any template is parsed, because the templates name these
    // components by their "type" strings.
    engine::RegisterUiComponents();
    RegisterLocalizationComponent();
  }

  // EN_US with a font file stored in the bundle, JA (bold) with the system's Noto Sans CJK JP face.
  void BootIn(const char* language) {
    // The language is stored before Boot() runs the model's Init(), which then picks it over the
    // fixture's English system language.
    engine::PlayerPrefs::SetString("LanguageKey", language);
    const std::string config = R"({"type": "LocalizationConfig", "value": {"m_config": [)" +
                               vorlan::test::Entry("EN_US", "en", "font-bundled") + "," +
                               vorlan::test::Entry("JA", "jp", "font-cjk", true) + "]}}";
    // The bytes go into the bundle under the name that the first font's "file" gives. The second
    // font has a "system:" name with the face after the '#', so nothing is stored for it.
    auto latin = engine::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(latin);
    BuildContent(config,
                 {{"bundled.font.json", AssetType::Font, "Assets/Fonts/Bundled.font",
                   R"({"familyName": "Latin", "file": "DejaVuSans.ttf"})", {}, "font-bundled"},
                  {"cjk.font.json", AssetType::Font, "Assets/Fonts/Cjk.font",
                   R"({"familyName": "Noto", "file": "system:NotoSansCJK-Regular.ttc#Noto Sans CJK JP"})", {},
                   "font-cjk"}},
                 {{"DejaVuSans.ttf", std::move(*latin)}});
    Boot();
  }

  // A label object from a template: a 300-wide rectangle, its element and the component.
  engine::SceneObject* Label(const std::string& element, const std::string& component, float height = 100) {
    // Both arguments are raw JSON objects pasted into the component list. The root's id "l" is
    // what {"ref": "l"} in the component's fields points at, so the component works on the element
    // of its own object.
    const std::string json = R"({"name": "Label", "root": {"id": "l", "name": "Label", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [300, )" +
                             std::to_string(height) + R"(]}}, )" + element + R"(,
        {"type": "LocalizationComponent", "fields": )" + component + "}]}}";
    std::string error;
    auto t = engine::ObjectTemplate::Parse(json, "Label", &error);
    // A template that does not parse is recorded as a failure with its error text, and the caller
    // gets null.
    EXPECT_TRUE(t) << error;
    return t ? t->Instantiate() : nullptr;
  }
  static std::string BestFitText(const std::string& text, int size) {
    // The text is pasted in without escaping, so it must hold no quotes or backslashes. The fit
    // may choose sizes from 10 to 40.
    return R"({"type": "Text", "fields": {"text": ")" + text + R"(", "fontSize": )" + std::to_string(size) +
           R"(, "resizeTextForBestFit": true, "resizeTextMinSize": 10, "resizeTextMaxSize": 40}})";
  }
  // Measures the text at another size by setting that size for the call and putting the old one
  // back, so a check does not disturb the fitted result. The height is the one for the rectangle's
  // current width.
  static float PreferredAt(engine::Text& text, int size) {
    const int kept = text.fontSize;
    text.fontSize = size;
    const float h = engine::LayoutUtility::GetPreferredHeight(*text.sceneObject().GetComponent<engine::RectTransform>());
    text.fontSize = kept;
    return h;
  }
};

TEST_F(LocalizationComponentTest, JapaneseTextsFitTheirRectangleByPreferredHeight) {
  BootIn("JA");
  ASSERT_TRUE(model->IsLanguageCJK());
  // The rectangle's height lies between the text's measured heights at 30 and 31.
  auto* probe = Label(BestFitText(kJapanese, 30), R"({"m_text": {"ref": "l"}})");
  auto* probeText = probe->GetComponent<engine::Text>();
  // The probe has the same text, width and font as the label below, so its heights hold for that
  // label too. Measuring them here keeps the test free of fixed pixel values.
  const float h30 = PreferredAt(*probeText, 30), h31 = PreferredAt(*probeText, 31);
  ASSERT_LT(h30, h31);

  // Halfway between the two heights, 30 still fits and 31 does not, so 30 is the one right answer.
  // Starting from 20 shows that the fit can also enlarge a text.
  auto* object = Label(BestFitText(kJapanese, 20), R"({"m_text": {"ref": "l"}})", (h30 + h31) / 2);
  auto* text = object->GetComponent<engine::Text>();
  auto* component = object->GetComponent<LocalizationComponent>();
  // The component has taken over the template's best-fit request. After the first frame the text's
  // own flag is off, so the engine's fit does not compete for the same font size.
  EXPECT_TRUE(component->m_bBestFit);
  EXPECT_NE(text->font()->primary().name().find("Noto Sans CJK JP"), std::string::npos);
  EXPECT_EQ(text->fontStyle, engine::Text::FontStyle::Bold);
  Frame();
  EXPECT_EQ(text->fontSize, 30);
  EXPECT_FALSE(text->resizeTextForBestFit);
  Frame();
  EXPECT_EQ(component->fitCount(), 1);  // nothing changed: no second fit

  // A longer text: one new fit on the next frame, to the largest size that fits.
  text->SetText(std::string(kJapanese) + kJapanese);
  // The first frame does the new fit; the second shows that the fit's own change of size does not
  // start another one.
  Frame();
  Frame();
  EXPECT_EQ(component->fitCount(), 2);
  const float height = (h30 + h31) / 2;
  EXPECT_LT(text->fontSize, 30);
  // The exact size is not known in advance, so it is bracketed: the chosen size fits the rectangle
  // and one size more would overflow it.
  EXPECT_LE(PreferredAt(*text, text->fontSize), height);
  EXPECT_GT(PreferredAt(*text, text->fontSize + 1), height);

  // A font assigned after the fit measures differently: it fits again.
  text->SetFont(engine::UiFonts::DefaultFont());
  Frame();
  EXPECT_EQ(component->fitCount(), 3);

  // Nothing fits in a rectangle 1 high: the minimum.
  auto* tiny = Label(BestFitText(kJapanese, 20), R"({"m_text": {"ref": "l"}})", 1);
  Frame();
  // The search stops at resizeTextMinSize, even though a text of size 10 is still taller than the
  // rectangle.
  EXPECT_EQ(tiny->GetComponent<engine::Text>()->fontSize, 10);
}

TEST_F(LocalizationComponentTest, EnglishKeepsTheEngineBestFitAndTakesTheKeysText) {
  BootIn("EN_US");
  auto* object = Label(BestFitText("placeholder", 20), R"({"m_text": {"ref": "l"}, "m_key": " HELLO ",
      "m_params": ["World"]})");
  auto* text = object->GetComponent<engine::Text>();
  Frame();
  // The key " HELLO " finds the entry "Hello" despite its spaces and capitals, and "World" fills
  // the {0} of "Hello {0}!".
  EXPECT_EQ(text->GetText(), "Hello World!");
  EXPECT_FALSE(object->GetComponent<LocalizationComponent>()->m_bBestFit);
  EXPECT_TRUE(text->resizeTextForBestFit);
  // The template's size is untouched because the component ran no fit of its own: its count stays
  // 0 and the engine's flag stays on.
  EXPECT_EQ(text->fontSize, 20);
  EXPECT_EQ(text->font()->primary().name(), "DejaVu Sans Book");  // the bundled file
  EXPECT_EQ(text->fontStyle, engine::Text::FontStyle::Normal);
  EXPECT_EQ(object->GetComponent<LocalizationComponent>()->fitCount(), 0);
}

TEST_F(LocalizationComponentTest, RichTextTakesTheMaterialAndBoldOnlyWhereAsked) {
  BootIn("JA");  // a bold language
  struct Case {
    const char* type;
    // Written into the template as the number of m_tmpMaterialType. The last two fields are the
    // expected results, not inputs.
    int material;
    bool autoBold;
    bool bold;
    bool hasMaterial;
  };
  const Case cases[] = {
      {"RichTextLabel", 1, false, false, true},   // OutlineWhite without the automatic bold
      {"RichTextLabel", 1, true, true, true},     // OutlineWhite with it
      {"RichTextLabel", 0, false, true, false},   // Default: bold; no material of that type
      {"RichTextLabel3D", 1, true, false, true},  // world labels never take bold
  };
  for (const Case& c : cases) {
    // The component has a separate reference field for each kind of label, and only the one that
    // matches the element is filled.
    const std::string ref = std::string(c.type) == "RichTextLabel" ? "m_richText" : "m_richText3D";
    auto* object = Label(std::string(R"({"type": ")") + c.type + R"(", "fields": {"text": "x"}})",
                         R"({")" + ref + R"(": {"ref": "l"}, "m_key": "btn_ok", "m_tmpMaterialType": )" +
                             std::to_string(c.material) + R"(, "m_setAutoRichBold": )" +
                             (c.autoBold ? "true" : "false") + "}");
    // Both label classes derive from RichTextLabelState, so one pointer serves the checks for
    // either. The cast gives the two branches a common type.
    engine::RichTextLabelState* label = c.type == std::string("RichTextLabel")
                                            ? static_cast<engine::RichTextLabelState*>(object->GetComponent<engine::RichTextLabel>())
                                            : object->GetComponent<engine::RichTextLabel3D>();
    SCOPED_TRACE(std::string(c.type) + " material " + std::to_string(c.material));
    EXPECT_EQ(label->text, "はい");
    EXPECT_EQ(label->font, model->meshProFont());
    // The JA entry lists materials for OutlineWhite and for type 3. Type 0 finds none, so the
    // shared material stays null, yet that label still turns bold without the automatic flag.
    EXPECT_EQ(label->fontSharedMaterial != nullptr, c.hasMaterial);
    if (c.hasMaterial) {
      EXPECT_EQ(label->fontSharedMaterial->shader, "text/outline");
    }
    EXPECT_EQ(engine::HasStyle(label->fontStyle, engine::FontStyles::Bold), c.bold);
    // The tighter spacing goes together with bold: -10 for a bold label and 0 for one that is not.
    EXPECT_EQ(label->characterSpacing, c.bold ? -10.0f : 0.0f);
  }
}

}  // namespace

namespace {

TEST(UiFontSettings, ReadFromTheUiTableWithDefaultsForMissingKeys) {
  std::string error;
  auto config = vorlan::Config::Parse(R"([ui]
font_dirs = ["/opt/fonts"]
[ui.fallback_fonts]
JA = ["system:a.ttc#1", "b.ttf"]
)",
                                      "test.toml", &error);
  ASSERT_TRUE(config) << error;
  // Only JA is listed, so asking for KO gives an empty list rather than the built-in one.
  const engine::text::FontSettings settings = vorlan::ReadFontSettings(*config);
  EXPECT_EQ(settings.fontDirs, std::vector<std::filesystem::path>{"/opt/fonts"});
  EXPECT_EQ(settings.FallbacksFor("JA"), (std::vector<std::string>{"system:a.ttc#1", "b.ttf"}));
  EXPECT_TRUE(settings.FallbacksFor("KO").empty());  // the table replaces the defaults whole

  auto empty = vorlan::Config::Parse("", "empty.toml", &error);
  ASSERT_TRUE(empty) << error;
  // An empty file is a valid configuration, and both the directories and the fallbacks then come
  // from Defaults().
  const auto defaults = vorlan::ReadFontSettings(*empty);
  EXPECT_EQ(defaults.fontDirs, engine::text::FontSettings::Defaults().fontDirs);
  EXPECT_EQ(defaults.FallbacksFor("ZH_TW"), engine::text::FontSettings::Defaults().FallbacksFor("ZH_TW"));

  // A plain string where a list is expected fails the whole parse, and the error names the full
  // key so the user can find it.
  EXPECT_FALSE(vorlan::Config::Parse("[ui]\nfont_dirs = \"/opt\"\n", "bad.toml", &error));
  EXPECT_NE(error.find("ui.font_dirs"), std::string::npos) << error;
}

}  // namespace
