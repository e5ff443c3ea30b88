// The text engine against Debian's DejaVu and Noto Sans CJK fonts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_layout.h"

namespace engine::text {
namespace {

// Lays text out in one shared layout with DejaVu Sans as the primary font and no fallbacks of its
// own, so characters it lacks come from the library's fallbacks for the current language.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.SetLanguage("ZH_CN");
    std::string error;
    font = library.LoadFont({"system:DejaVuSans.ttf", "", {}}, &error);
    ASSERT_TRUE(font) << error;
  }

  // Returns the shared layout, which the next call overwrites, so a value needed later has to be
  // copied out first. A width of 0 means no wrapping.
  TextLayout& Lay(std::string_view text, float width, float size = 24) {
    TextParams p;
    p.size = size;
    p.width = width;
    layout.Update(shaper, font, text, p);
    return layout;
  }

  // start and end index the UTF-16 text left after tags are removed, not the UTF-8 source.
  std::u16string LineText(const LayoutLine& l) const { return layout.text().substr(l.start, l.end - l.start); }

  // Declared before the shaper, which is constructed from it. Members are destroyed in reverse, so
  // the library outlives the other three.
  FontLibrary library;
  TextShaper shaper{library};
  std::shared_ptr<const Font> font;
  TextLayout layout;
};

TEST_F(TextTest, ChineseWrapsBetweenIdeographsAndKeepsTheFullStopOffALineStart) {
  // Nine ideographs fill 216 px at 24 px each; the full stop would start the second line.
  Lay("这是一个很长的句子。然后继续写更多的字。", 9 * 24);
  ASSERT_GE(layout.lines().size(), 2u);
  for (const LayoutLine& l : layout.lines()) {
    EXPECT_LE(l.width, 9 * 24 + 0.01f);
    ASSERT_LT(l.start, l.end);
    EXPECT_NE(layout.text()[l.start], u'。');
  }
  // The ninth ideograph would still fit on the first line, but it moves down with the full stop so
  // that the stop does not lead.
  EXPECT_EQ(LineText(layout.lines()[1]).substr(0, 2), u"子。");
}

// A change of the library's language lays an unchanged text out again with the new language's
// fallback face; the old face stays alive while a layout still points at it (ASan).
TEST_F(TextTest, ALanguageChangeRelaysTextsWithTheNewFallbacks) {
  library.SetLanguage("ZH_TW");
  Lay("繁體中文", 0);
  ASSERT_FALSE(layout.glyphs().empty());
  EXPECT_NE(layout.glyphs()[0].face->name().find("CJK TC"), std::string::npos);
  TextLayout kept;
  TextParams p;
  kept.Update(shaper, font, "繁體中文", p);

  library.SetLanguage("JA");
  EXPECT_NE(kept.glyphs()[0].face->name().find("CJK TC"), std::string::npos);  // still readable
  // Text and parameters are the same, so the true result comes from the language change alone; a
  // further call finds nothing left to do.
  EXPECT_TRUE(kept.Update(shaper, font, "繁體中文", p));
  EXPECT_NE(kept.glyphs()[0].face->name().find("CJK JP"), std::string::npos);
  EXPECT_FALSE(kept.Update(shaper, font, "繁體中文", p));
}

TEST_F(TextTest, EnglishBreaksAtSpacesAndLongWordsBetweenCharacters) {
  Lay("The quick brown fox jumps over the lazy dog", 150);
  ASSERT_GE(layout.lines().size(), 3u);
  // From the second line on: the space at a break falls before the line start, so no line opens
  // with one.
  for (std::size_t i = 1; i < layout.lines().size(); ++i) {
    const LayoutLine& l = layout.lines()[i];
    EXPECT_EQ(layout.text()[l.start - 1], u' ');
    EXPECT_NE(layout.text()[l.start], u' ');
  }
  for (const LayoutLine& l : layout.lines()) EXPECT_LE(l.width, 150.01f);

  Lay("Supercalifragilisticexpialidocious!", 100);
  ASSERT_GE(layout.lines().size(), 3u);
  std::u16string joined;
  for (const LayoutLine& l : layout.lines()) {
    EXPECT_LE(l.width, 100.01f);
    EXPECT_GT(l.glyphCount, 0u);
    joined += LineText(l);
  }
  // The joined lines must give back the whole word: nothing dropped, repeated or hyphenated.
  EXPECT_EQ(joined, layout.text());

  // A width narrower than one character still puts one on each line.
  Lay("WWW", 1);
  EXPECT_EQ(layout.lines().size(), 3u);
}

TEST_F(TextTest, EachClusterTakesTheFirstCoveringFont) {
  Lay("获得 1234 金币", 0);
  ASSERT_EQ(layout.missingGlyphs(), 0);
  const auto& text = layout.text();
  int han = 0, digits = 0;
  for (const LayoutGlyph& g : layout.glyphs()) {
    // cluster maps a glyph back to its character in the shown text. Spaces are counted in neither
    // group.
    const char16_t c = text[g.cluster];
    EXPECT_NE(g.glyph, 0u);
    if (c >= u'0' && c <= u'9') {
      EXPECT_EQ(g.face, &font->primary());
      ++digits;
    } else if (c != u' ') {
      EXPECT_EQ(g.face->name(), "Noto Sans CJK SC Regular");
      ++han;
    }
  }
  EXPECT_EQ(han, 4);
  EXPECT_EQ(digits, 4);
  EXPECT_EQ(layout.lines().size(), 1u);
}

TEST_F(TextTest, AMissingCharacterCountsOnceAndWarnsOncePerCodePoint) {
  // Atomic because the listener is registered as a threaded one and may run outside this thread.
  std::atomic<int> warnings{0};
  auto id = Log::AddThreadedListener([&](std::string_view message, std::string_view, LogType type) {
    if (type == LogType::Warning && message.find("U+E000") != std::string_view::npos) ++warnings;
  });
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x80
  // escape.
  Lay("a\xEE\x80\x80" "b", 0);  // U+E000, private use: no font has it
  EXPECT_EQ(layout.missingGlyphs(), 1);
  ASSERT_EQ(layout.glyphs().size(), 3u);
  EXPECT_EQ(layout.glyphs()[1].glyph, 0u);
  EXPECT_EQ(layout.glyphs()[1].face, &font->primary());
  // The missing count starts afresh with each layout, but the warning for this code point has
  // already been given, so the total stays at 1.
  Lay("\xEE\x80\x80 again", 0);
  EXPECT_EQ(layout.missingGlyphs(), 1);
  // The listener refers to the local counter, so it has to be removed before the counter goes out
  // of scope.
  Log::RemoveListener(id);
  EXPECT_EQ(warnings.load(), 1);
}

TEST_F(TextTest, TwiceTheSizeIsExactlyTwiceThePreferredWidth) {
  for (const char* text : {"Hello, world! Kerning: AVAWAY", "获得金币，然后继续。", "Mixed 混合 <b>bold</b> text"}) {
    const float at24 = Lay(text, 0, 24).preferredWidth();
    const float at48 = Lay(text, 0, 48).preferredWidth();
    EXPECT_GT(at24, 0) << text;
    // Exact equality is possible because doubling a float loses nothing; advances rounded to whole
    // pixels at each size would break it.
    EXPECT_EQ(at48, 2 * at24) << text;
  }
}

TEST_F(TextTest, LineHeightAndPreferredHeightFollowThePrimaryMetrics) {
  const FontFace& p = font->primary();
  // The descender is negative below the baseline, so subtracting it adds its depth. Font units
  // turn into pixels through size / unitsPerEm.
  const float line = static_cast<float>(p.ascender() - p.descender() + p.lineGap()) * 24 / p.unitsPerEm();
  Lay("one<br>two\nthree", 0);
  ASSERT_EQ(layout.lines().size(), 3u);
  EXPECT_FLOAT_EQ(layout.preferredHeight(), 3 * line);
  TextParams spaced;
  spaced.lineSpacing = 1.5f;
  layout.Update(shaper, font, "one\ntwo", spaced);
  // The spacing factor applies to the last line as well: two lines give 2 * 1.5 = 3 line heights.
  EXPECT_FLOAT_EQ(layout.preferredHeight(), 2 * 1.5f * line);
  // The preferred width ignores the wrap width; the height follows it.
  Lay("many short words here", 60);
  EXPECT_GT(layout.preferredWidth(), 60);
  EXPECT_FLOAT_EQ(layout.preferredHeight(), static_cast<float>(layout.lines().size()) * line);
  EXPECT_GT(layout.lines().size(), 1u);
}

TEST_F(TextTest, BestFitPicksTheLargestSizeThatFits) {
  const char* text = "A label that has to fit into its rectangle";
  Lay(text, 200);
  // BestFit takes minimum, maximum, width and height, and leaves the layout at the size it picks,
  // which the checks after it read back.
  const int size = layout.BestFit(10, 40, 200, 60);
  EXPECT_GT(size, 10);
  EXPECT_LT(size, 40);
  EXPECT_LE(layout.preferredHeight(), 60.001f);
  EXPECT_EQ(layout.params().size, size);
  TextLayout bigger;
  TextParams p;
  p.size = static_cast<float>(size + 1);
  p.width = 200;
  // One size up must be too tall; without this, a size that is merely small enough would pass.
  bigger.Update(shaper, font, text, p);
  EXPECT_GT(bigger.preferredHeight(), 60);
  // Nothing fits: the minimum.
  EXPECT_EQ(layout.BestFit(10, 40, 200, 1), 10);
  // Everything fits: the maximum.
  EXPECT_EQ(layout.BestFit(10, 40, 100000, 100000), 40);
}

TEST_F(TextTest, AnUnchangedLayoutIsKept) {
  TextParams p;
  // Update reports whether it laid the text out anew. Equal font, text and parameters give false;
  // a changed width or text gives true.
  EXPECT_TRUE(layout.Update(shaper, font, "same", p));
  EXPECT_FALSE(layout.Update(shaper, font, "same", p));
  p.width = 10;
  EXPECT_TRUE(layout.Update(shaper, font, "same", p));
  EXPECT_TRUE(layout.Update(shaper, font, "other", p));
}

TEST_F(TextTest, TagsStyleTheTextAndOthersShowAsText) {
  // Recognised tags vanish from the shown text. An unknown tag, a closing tag without an opening
  // one and a bad colour value stay as typed, and a byte that is not valid UTF-8 becomes U+FFFD.
  struct Case {
    const char* source;
    std::u16string shown;
  } cases[] = {
      {"<b>bold</b> plain", u"bold plain"},
      {"<i>it</i>", u"it"},
      {"<color=#ff000080>red</color>", u"red"},
      {"<size=48>big</size>", u"big"},
      {"<u>under</u>", u"<u>under</u>"},
      {"</b>stray", u"</b>stray"},
      {"<color=nonsense>x</color>", u"<color=nonsense>x</color>"},
      {"a < b > c", u"a < b > c"},
      {"line<br>break", u"line\nbreak"},
      {"bad \xff byte", u"bad \uFFFD byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lay(c.source, 0).text(), c.shown) << c.source;

  Lay("<b>B</b>r<i>I</i><color=#ff000080>C</color><size=48>S</size>", 0);
  const auto& g = layout.glyphs();
  ASSERT_EQ(g.size(), 5u);
  // One glyph for each letter of BrICS. Bold is synthetic here because the font was loaded without
  // a bold file.
  EXPECT_EQ(g[0].flags, kSyntheticBold);
  EXPECT_EQ(g[1].flags, 0);
  EXPECT_EQ(g[2].flags, kItalic);
  EXPECT_FLOAT_EQ(g[3].color.r, 1.0f);
  EXPECT_NEAR(g[3].color.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(g[3].size, 24);
  EXPECT_EQ(g[4].size, 48);

  TextParams plain;
  plain.richText = false;
  layout.Update(shaper, font, "<b>x</b>", plain);
  EXPECT_EQ(layout.text(), u"<b>x</b>");
}

TEST_F(TextTest, FacesLoadByIndexOrNameAndStayUnderTheFontFolders) {
  // After # comes a face index or a name, matched without regard to case and with the style word
  // optional. Parent folders and absolute paths are refused, even for a font that loads by its
  // plain file name.
  struct Case {
    const char* spec;
    const char* name;  // nullptr: fails
  } cases[] = {
      {"system:NotoSansCJK-Regular.ttc#3", "Noto Sans CJK TC Regular"},
      {"system:NotoSansCJK-Regular.ttc#Noto Sans CJK KR", "Noto Sans CJK KR Regular"},
      {"system:NotoSansCJK-Regular.ttc#noto sans cjk jp", "Noto Sans CJK JP Regular"},
      {"system:NotoSansCJK-Regular.ttc#99", nullptr},
      {"system:NotoSansCJK-Regular.ttc#No Such Face", nullptr},
      {"system:NoSuchFont.ttf", nullptr},
      {"system:../dejavu/DejaVuSans.ttf", nullptr},
      {"system:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", nullptr},
      {"fonts/inbundle.ttf", nullptr},  // no bundle reader
  };
  for (const Case& c : cases) {
    std::string error;
    auto face = library.LoadFace(c.spec, &error);
    if (c.name) {
      ASSERT_TRUE(face) << c.spec << ": " << error;
      EXPECT_EQ(face->name(), c.name);
    } else {
      EXPECT_FALSE(face) << c.spec;
      EXPECT_FALSE(error.empty()) << c.spec;
    }
  }
  // Both results are alive during the comparison, so equal pointers mean one shared face, not a
  // reused address.
  EXPECT_EQ(library.LoadFace("system:DejaVuSans.ttf"), library.LoadFace("system:DejaVuSans.ttf"));

  // A bundle font comes through the reader; a bold file replaces synthetic bold.
  library.SetBundleReader([](std::string_view path) -> std::optional<std::string> {
    if (path != "fonts/Sans.ttf") return std::nullopt;
    return ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  });
  // Regular file, bold file, then the font's own fallbacks; index 1 is the Korean face.
  auto bundled = library.LoadFont({"fonts/Sans.ttf", "system:DejaVuSans-Bold.ttf", {"system:NotoSansCJK-Regular.ttc#1"}});
  ASSERT_TRUE(bundled);
  ASSERT_TRUE(bundled->boldFace());
  TextParams bold;
  bold.bold = true;
  layout.Update(shaper, bundled, "B한", bold);
  ASSERT_EQ(layout.glyphs().size(), 2u);
  EXPECT_EQ(layout.glyphs()[0].face, bundled->boldFace());
  EXPECT_EQ(layout.glyphs()[0].flags, 0);
  EXPECT_EQ(layout.glyphs()[1].face->name(), "Noto Sans CJK KR Regular");  // the font's own fallback first
  // The bold file stands in for the primary face, so the Hangul glyph from the fallback still
  // needs synthetic bold.
  EXPECT_EQ(layout.glyphs()[1].flags, kSyntheticBold);
}

TEST_F(TextTest, GlyphsRasteriseOnceIntoAtlasPages) {
  GlyphAtlas atlas(256);
  Lay("Ag 金", 0);
  const AtlasGlyph* first = nullptr;
  for (const LayoutGlyph& g : layout.glyphs()) {
    const AtlasGlyph* a = atlas.Get(*g.face, g.glyph, g.size, g.flags);
    ASSERT_TRUE(a);
    if (!first) first = a;
  }
  // A, g, the space and the ideograph: the space gets an entry too.
  EXPECT_EQ(atlas.glyphCount(), 4u);
  ASSERT_EQ(atlas.pages().size(), 1u);
  EXPECT_GT(first->width, 0);
  EXPECT_GT(first->height, 0);
  const auto& page = atlas.pages()[0];
  int inked = 0;
  for (int y = 0; y < first->height; ++y)
    for (int x = 0; x < first->width; ++x) inked += page.pixels[(first->y + y) * page.width + first->x + x] > 0;
  EXPECT_GT(inked, 10);
  const auto& g0 = layout.glyphs()[0];
  // The same pointer shows that the glyph was found again, not rasterised twice.
  EXPECT_EQ(atlas.Get(*g0.face, g0.glyph, g0.size, g0.flags), first);
  // Pages fill and a new one opens; a glyph larger than a page is refused.
  for (int size = 40; size < 120; size += 4) atlas.Get(*g0.face, g0.glyph, static_cast<float>(size), 0);
  EXPECT_GT(atlas.pages().size(), 1u);
  EXPECT_EQ(atlas.Get(*g0.face, g0.glyph, 400, 0), nullptr);
}

}  // namespace
}  // namespace engine::text
