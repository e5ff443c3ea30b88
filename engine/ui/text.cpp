#include "engine/ui/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>

#include "engine/core/log.h"

namespace engine {
namespace {

// The UI font, opened on first use and kept for the process.
class UiFont {
 public:
  UiFont() {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      Log::Error("[Text] cannot start FreeType");
      return;
    }
    if (FT_New_Face(library_, VORLAN_UI_FONT, 0, &face_) != 0) {
      face_ = nullptr;
      Log::Error(std::string("[Text] cannot read the UI font ") + VORLAN_UI_FONT);
    }
  }
  ~UiFont() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  UiFont(const UiFont&) = delete;
  UiFont& operator=(const UiFont&) = delete;

  float LineHeight(int fontSize) {
    if (!face_ || fontSize <= 0) return 0.0f;
    if (auto it = lineHeights_.find(fontSize); it != lineHeights_.end()) return it->second;
    float height = 0.0f;
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(fontSize)) == 0)
      height = static_cast<float>(face_->size->metrics.height) / 64.0f;  // 26.6 fixed point
    lineHeights_.emplace(fontSize, height);
    return height;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::map<int, float> lineHeights_;
};

UiFont& Font() {
  static UiFont font;
  return font;
}

// The length of the rich-text tag at the start of s, or 0 when s does not start with one.
std::size_t TagLength(std::string_view s) {
  if (s.empty() || s[0] != '<') return 0;
  const std::size_t close = s.find('>');
  if (close == std::string_view::npos) return 0;
  const std::string_view body = s.substr(1, close - 1);
  for (std::string_view tag : {"b", "i", "/b", "/i", "/color", "/size"})
    if (body == tag) return close + 1;
  for (std::string_view tag : {"color=", "size="})
    if (body.size() > tag.size() && body.starts_with(tag)) return close + 1;
  return 0;
}

}  // namespace

std::string Text::WithoutRichTextTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t tag = TagLength(text.substr(i)); tag != 0) {
      i += tag;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

float Text::LineHeight(int fontSize) { return Font().LineHeight(fontSize); }

float Text::preferredHeight() const {
  const std::string shown = WithoutRichTextTags(text);
  if (shown.empty()) return 0.0f;
  const auto lines = 1 + std::count(shown.begin(), shown.end(), '\n');
  return static_cast<float>(lines) * LineHeight(fontSize);
}

}  // namespace engine
