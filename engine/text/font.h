#pragma once
// Fonts for the text engine: faces loaded through FreeType (rasterising, line metrics) and
// HarfBuzz (shaping at units per em, unhinted), fonts made of a primary face, an optional bold
// face and a fallback list, and the library that loads and shares them. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;
struct hb_face_t;
struct hb_blob_t;

namespace engine::text {

// How a glyph is to be drawn beyond its outline.
enum GlyphFlags : std::uint8_t { kSyntheticBold = 1, kItalic = 2 };

// Where system fonts are found and which fonts stand in for missing characters, per language
// name ("ZH_TW", "JA", ...; "default" for every other). The host fills it from its settings.
struct FontSettings {
  std::vector<std::filesystem::path> fontDirs;
  std::map<std::string, std::vector<std::string>, std::less<>> fallbackFonts;

  // The list for a language: its own entry, else "default", else nothing.
  const std::vector<std::string>& FallbacksFor(std::string_view language) const;
  // Debian's font folders and the Noto Sans CJK face per language (SC by default, TC for
  // traditional Chinese, JP for Japanese, KR for Korean).
  static FontSettings Defaults();
};

// One face of a font file. Metrics are in font units; scale by size / unitsPerEm().
class FontFace {
 public:
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& name() const { return name_; }  // family and style, e.g. "DejaVu Sans Book"
  int unitsPerEm() const { return unitsPerEm_; }
  int ascender() const { return ascender_; }
  int descender() const { return descender_; }  // negative below the baseline
  int lineGap() const { return lineGap_; }
  // The glyph of a code point, 0 when the face has none.
  std::uint32_t GlyphFor(char32_t codePoint) const;
  // Whether the face maps the code point to a glyph. Basic-plane answers come from a bit set
  // read from the character map when the face is opened; the others ask the face.
  bool Covers(char32_t codePoint) const {
    if (codePoint < 0x10000) return (bmp_[codePoint >> 6] >> (codePoint & 63)) & 1;
    return GlyphFor(codePoint) != 0;
  }

  hb_font_t* hbFont() const { return hbFont_; }
  FT_FaceRec_* ftFace() const { return ftFace_; }

 private:
  friend class FontLibrary;
  FontFace() = default;
  std::shared_ptr<const std::string> bytes_;
  FT_FaceRec_* ftFace_ = nullptr;
  hb_blob_t* hbBlob_ = nullptr;
  hb_face_t* hbFace_ = nullptr;
  hb_font_t* hbFont_ = nullptr;
  std::string name_;
  std::vector<std::uint64_t> bmp_ = std::vector<std::uint64_t>(1024);  // basic-plane coverage
  int unitsPerEm_ = 1000;
  int ascender_ = 0, descender_ = 0, lineGap_ = 0;
};

// What a font asset names: files as "system:<file>[#face]" (under the font folders; a TTC face
// by index or by name) or as bundle paths read through the library's bundle reader.
struct FontDescription {
  std::string file;
  std::string boldFile;  // empty: FreeType's synthetic bold
  std::vector<std::string> fallbacks;
};

// A usable font: the faces a text tries, in order, for each character.
class Font {
 public:
  Font(std::shared_ptr<FontFace> regular, std::shared_ptr<FontFace> bold,
       std::vector<std::shared_ptr<FontFace>> fallbacks)
      : regular_(std::move(regular)), bold_(std::move(bold)), fallbacks_(std::move(fallbacks)) {}

  const FontFace& primary() const { return *regular_; }
  // The bold face, or nothing when bold is synthetic.
  const FontFace* boldFace() const { return bold_.get(); }
  const std::vector<std::shared_ptr<FontFace>>& fallbacks() const { return fallbacks_; }

 private:
  std::shared_ptr<FontFace> regular_, bold_;
  std::vector<std::shared_ptr<FontFace>> fallbacks_;
};

class FontLibrary {
 public:
  // Reads a font file of a bundle by path; nothing when it is not there.
  using BundleReader = std::function<std::optional<std::string>(std::string_view path)>;

  explicit FontLibrary(FontSettings settings = FontSettings::Defaults());
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  void SetBundleReader(BundleReader reader) { bundleReader_ = std::move(reader); }
  // Chooses the settings' fallback list; faces that fail to load are logged once and skipped.
  void SetLanguage(std::string_view language);
  const std::vector<std::shared_ptr<FontFace>>& languageFallbacks() const { return languageFallbacks_; }
  // Counts SetLanguage calls: layouts made under another count lay out again.
  std::uint64_t languageGeneration() const { return languageGeneration_; }

  // A face by spec; the same file and face are loaded once. Nothing (and *error) on failure.
  std::shared_ptr<FontFace> LoadFace(std::string_view spec, std::string* error = nullptr);
  // A face from bytes in memory; `face` is an index or a face name, empty for the first.
  std::shared_ptr<FontFace> LoadFaceFromMemory(std::string name, std::string bytes, std::string_view face = {},
                                               std::string* error = nullptr);
  // The font of a description: its file must load; a bold file or fallback that does not is
  // logged and left out.
  std::shared_ptr<Font> LoadFont(const FontDescription& description, std::string* error = nullptr);

  // Logs "[Text] no font has a glyph for U+XXXX" the first time a code point is missing.
  void NoteMissing(char32_t codePoint);
  FT_LibraryRec_* ftLibrary() const { return ft_; }

 private:
  std::shared_ptr<FontFace> Open(const std::string& key, std::shared_ptr<const std::string> bytes,
                                 std::string_view face, std::string* error);
  std::optional<std::filesystem::path> FindSystemFile(std::string_view file) const;
  static void ReadCoverage(FontFace& face);

  FontSettings settings_;
  FT_LibraryRec_* ft_ = nullptr;
  BundleReader bundleReader_;
  std::map<std::string, std::weak_ptr<FontFace>, std::less<>> faces_;
  std::vector<std::shared_ptr<FontFace>> languageFallbacks_;
  std::uint64_t languageGeneration_ = 0;
  std::unordered_set<char32_t> warned_;
};

}  // namespace engine::text
