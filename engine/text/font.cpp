/*
 * Finds, opens and caches font faces, and assembles them into fonts with an optional bold face and
 * fallbacks. A face is named by a spec, a file with an optional "#face" part, whose bytes come
 * from the system font folders or the bundle reader. Both loading routes end in Open, which picks
 * the face, sets up FreeType and HarfBuzz over the same bytes and records which characters it
 * covers. The cache holds faces weakly, so a face lives only as long as someone uses it.
 */
#include "engine/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "engine/core/file_util.h"
#include "engine/core/log.h"

namespace engine::text {
namespace {

constexpr std::string_view kSystemPrefix = "system:";

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts matter because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void SetError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// Joins family and style, as in "DejaVu Sans Bold"; a missing part is left out along with its
// space.
std::string FaceName(FT_Face f) {
  std::string name = f->family_name ? f->family_name : "";
  if (f->style_name && *f->style_name) name += std::string(name.empty() ? "" : " ") + f->style_name;
  return name;
}

// The family name alone is enough to match, so in a file with several styles of one family the
// first face wins.
bool FaceMatches(FT_Face f, std::string_view wanted) {
  const char* ps = FT_Get_Postscript_Name(f);
  return (f->family_name && EqualsNoCase(f->family_name, wanted)) || EqualsNoCase(FaceName(f), wanted) ||
         (ps && EqualsNoCase(ps, wanted));
}

// A system file name stays under the font folders: no absolute path, no "..".
bool SafeRelative(std::string_view file) {
  if (file.empty()) return false;
  std::filesystem::path p(file);
  // On Windows a path such as "C:font.ttf" has a root name without being absolute, hence the
  // second test. Whole path parts are compared below, so "a..b.ttf" passes while "x/../y.ttf" is
  // refused.
  if (p.is_absolute() || p.has_root_name()) return false;
  return std::none_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

}  // namespace

const std::vector<std::string>& FontSettings::FallbacksFor(std::string_view language) const {
  // The result is a reference, so the empty case needs a list that outlives the call.
  static const std::vector<std::string> none;
  auto it = fallbackFonts.find(language);
  if (it == fallbackFonts.end()) it = fallbackFonts.find(std::string_view("default"));
  return it == fallbackFonts.end() ? none : it->second;
}

FontSettings FontSettings::Defaults() {
  FontSettings s;
  s.fontDirs = {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/truetype/dejavu"};
  // One collection file serves all these languages; the text after '#' picks the face by name, for
  // example "Noto Sans CJK JP".
  const std::string cjk = "system:NotoSansCJK-Regular.ttc#Noto Sans CJK ";
  s.fallbackFonts["default"] = {cjk + "SC"};
  s.fallbackFonts["ZH_CN"] = {cjk + "SC"};
  s.fallbackFonts["ZH_TW"] = {cjk + "TC"};
  s.fallbackFonts["JA"] = {cjk + "JP"};
  s.fallbackFonts["KO"] = {cjk + "KR"};
  return s;
}

// Objects are released in reverse order of creation. The blob and the FreeType face read bytes_ in
// place, and that member is destroyed only after this body has run.
FontFace::~FontFace() {
  if (hbFont_) hb_font_destroy(hbFont_);
  if (hbFace_) hb_face_destroy(hbFace_);
  if (hbBlob_) hb_blob_destroy(hbBlob_);
  if (ftFace_) FT_Done_Face(ftFace_);
}

std::uint32_t FontFace::GlyphFor(char32_t codePoint) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is the font's "missing" glyph, so it doubles as the answer for an unmapped character.
  return hb_font_get_nominal_glyph(hbFont_, codePoint, &glyph) ? glyph : 0;
}

FontLibrary::FontLibrary(FontSettings settings) : settings_(std::move(settings)) {
  if (FT_Init_FreeType(&ft_) != 0) {
    // A null library makes Open refuse every face with an error, so the program can go on without
    // text.
    ft_ = nullptr;
    Log::Error("[Text] FreeType failed to start");
  }
}

FontLibrary::~FontLibrary() {
  // Faces held here go first, since their destructors call FT_Done_Face, which needs FreeType
  // still running.
  languageFallbacks_.clear();
  faces_.clear();
  if (ft_) FT_Done_FreeType(ft_);
}

void FontLibrary::SetLanguage(std::string_view language) {
  ++languageGeneration_;
  languageFallbacks_.clear();
  for (const std::string& spec : settings_.FallbacksFor(language)) {
    std::string error;
    // A fallback that fails is logged and skipped, and the rest keep their order.
    if (auto face = LoadFace(spec, &error))
      languageFallbacks_.push_back(std::move(face));
    else
      Log::Error("[Text] fallback font " + spec + " not loaded: " + error);
  }
}

std::optional<std::filesystem::path> FontLibrary::FindSystemFile(std::string_view file) const {
  if (!SafeRelative(file)) return std::nullopt;
  for (const auto& dir : settings_.fontDirs) {
    std::error_code ec;
    auto path = dir / std::filesystem::path(file);
    // Folders are tried in settings order and the first hit wins. The error_code form makes an
    // unreadable folder count as a miss instead of throwing.
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

std::shared_ptr<FontFace> FontLibrary::LoadFace(std::string_view spec, std::string* error) {
  std::string_view file = spec, face;
  // "system:a.ttc#Noto Sans CJK JP" splits into the file "system:a.ttc" and the face "Noto Sans
  // CJK JP". Without '#' the face stays empty and Open takes the first one.
  if (auto hash = spec.find('#'); hash != std::string_view::npos) {
    file = spec.substr(0, hash);
    face = spec.substr(hash + 1);
  }
  const std::string key = std::string(spec);
  // The key is the whole spec, so "a.ttf" and "a.ttf#0" are cached apart. An expired entry falls
  // through to a fresh load, which overwrites it.
  if (auto it = faces_.find(key); it != faces_.end())
    if (auto live = it->second.lock()) return live;

  std::optional<std::string> bytes;
  if (file.starts_with(kSystemPrefix)) {
    auto name = file.substr(kSystemPrefix.size());
    auto path = FindSystemFile(name);
    if (!path) {
      SetError(error, "no file " + std::string(name) + " under the font folders");
      return nullptr;
    }
    bytes = ReadFile(*path);
    if (!bytes) {
      SetError(error, "cannot read " + path->string());
      return nullptr;
    }
  } else {
    if (bundleReader_) bytes = bundleReader_(file);
    if (!bytes) {
      SetError(error, "no font file " + std::string(file) + " in the bundle");
      return nullptr;
    }
  }
  auto shared = std::make_shared<const std::string>(std::move(*bytes));
  return Open(key, std::move(shared), face, error);
}

std::shared_ptr<FontFace> FontLibrary::LoadFaceFromMemory(std::string name, std::string bytes, std::string_view face,
                                                          std::string* error) {
  // The key has the form of a spec, so LoadFace given "memory:ui#Bold" finds this face while it
  // lives. No lookup happens here: each successful call opens a new face and replaces the entry.
  std::string key = "memory:" + name + "#" + std::string(face);
  return Open(key, std::make_shared<const std::string>(std::move(bytes)), face, error);
}

// The basic-plane code points the face maps to a glyph (its character map, read once).
void FontLibrary::ReadCoverage(FontFace& face) {
  hb_set_t* set = hb_set_create();
  hb_face_collect_unicodes(face.hbFace_, set);
  hb_codepoint_t first = HB_SET_VALUE_INVALID, last = HB_SET_VALUE_INVALID;
  // Ranges come in ascending order, so the loop can stop at the first one starting past 0xFFFF; a
  // range crossing that limit is cut below.
  while (hb_set_next_range(set, &first, &last) && first < 0x10000) {
    for (hb_codepoint_t c = first; c <= std::min<hb_codepoint_t>(last, 0xFFFF); ++c)
      if (face.GlyphFor(c) != 0) face.bmp_[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  hb_set_destroy(set);
}

std::shared_ptr<FontFace> FontLibrary::Open(const std::string& key, std::shared_ptr<const std::string> bytes,
                                            std::string_view face, std::string* error) {
  if (!ft_) {
    SetError(error, "FreeType is not running");
    return nullptr;
  }
  const auto* data = reinterpret_cast<const FT_Byte*>(bytes->data());
  const auto size = static_cast<FT_Long>(bytes->size());
  FT_Face probe = nullptr;
  // Index -1 opens no particular face; it only checks the format and tells how many faces the file
  // holds.
  if (FT_New_Memory_Face(ft_, data, size, -1, &probe) != 0) {
    SetError(error, "not a font file");
    return nullptr;
  }
  const FT_Long count = probe->num_faces;
  FT_Done_Face(probe);

  FT_Face ftFace = nullptr;
  long index = -1;
  if (face.empty()) {
    index = 0;
  } else if (long n = 0; std::from_chars(face.data(), face.data() + face.size(), n).ptr == face.data() + face.size()) {
    index = n;
  }
  if (index >= 0) {
    if (index >= count || FT_New_Memory_Face(ft_, data, size, index, &ftFace) != 0) {
      SetError(error, "no face " + std::string(face) + " in the file");
      return nullptr;
    }
  } else {
    // Faces that fail to open are passed over, those that don't match are closed at once, and the
    // match stays open for the result.
    for (FT_Long i = 0; i < count && !ftFace; ++i) {
      FT_Face f = nullptr;
      if (FT_New_Memory_Face(ft_, data, size, i, &f) != 0) continue;
      if (FaceMatches(f, face)) {
        ftFace = f;
        index = i;
      } else {
        FT_Done_Face(f);
      }
    }
    if (!ftFace) {
      SetError(error, "no face named " + std::string(face) + " in the file");
      return nullptr;
    }
  }
  if (!FT_IS_SCALABLE(ftFace)) {
    FT_Done_Face(ftFace);
    SetError(error, "not a scalable font");
    return nullptr;
  }

  auto result = std::shared_ptr<FontFace>(new FontFace());
  // Moving the shared pointer leaves the string where it is, so the address FreeType was given
  // stays valid. From the next line on, the FontFace destructor closes ftFace.
  result->bytes_ = std::move(bytes);
  result->ftFace_ = ftFace;
  result->name_ = FaceName(ftFace);
  result->unitsPerEm_ = ftFace->units_per_EM > 0 ? ftFace->units_per_EM : 1000;
  result->ascender_ = ftFace->ascender;
  result->descender_ = ftFace->descender;
  // The descender is negative below the baseline: 800, -200 and a height of 1200 leave a gap of
  // 200. A height of 900 would give -100, which becomes 0.
  result->lineGap_ = std::max(0, ftFace->height - (ftFace->ascender - ftFace->descender));
  result->hbBlob_ = hb_blob_create(result->bytes_->data(), static_cast<unsigned>(result->bytes_->size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  // HarfBuzz must open the same face of the collection as FreeType, or glyph numbers would not
  // agree.
  result->hbFace_ = hb_face_create(result->hbBlob_, static_cast<unsigned>(index));
  result->hbFont_ = hb_font_create(result->hbFace_);
  // With the scale equal to the em size, HarfBuzz reports positions in font units, like the
  // ascender and descender above.
  hb_font_set_scale(result->hbFont_, result->unitsPerEm_, result->unitsPerEm_);
  ReadCoverage(*result);
  // Stored last, so a failed open never enters the cache.
  faces_[key] = result;
  return result;
}

// Only the regular face is required. A failed bold or fallback face is logged and left out, and
// the caller's error is filled only for the regular one.
std::shared_ptr<Font> FontLibrary::LoadFont(const FontDescription& description, std::string* error) {
  auto regular = LoadFace(description.file, error);
  if (!regular) return nullptr;
  std::shared_ptr<FontFace> bold;
  if (!description.boldFile.empty()) {
    std::string why;
    bold = LoadFace(description.boldFile, &why);
    if (!bold) Log::Error("[Text] bold font " + description.boldFile + " not loaded (synthetic bold): " + why);
  }
  std::vector<std::shared_ptr<FontFace>> fallbacks;
  for (const std::string& spec : description.fallbacks) {
    std::string why;
    if (auto face = LoadFace(spec, &why))
      fallbacks.push_back(std::move(face));
    else
      Log::Error("[Text] fallback font " + spec + " not loaded: " + why);
  }
  return std::make_shared<Font>(std::move(regular), std::move(bold), std::move(fallbacks));
}

void FontLibrary::NoteMissing(char32_t codePoint) {
  // The insert fails for a character seen before, so each one is logged once per library.
  if (!warned_.insert(codePoint).second) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(codePoint));
  Log::Warning(std::string("[Text] no font has a glyph for ") + hex);
}

}  // namespace engine::text
