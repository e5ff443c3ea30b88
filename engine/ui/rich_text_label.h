#pragma once
// Rich-text labels: the text, the rich-text font asset, the shared material, the style and the
// character spacing (em / 100), and a sprite asset whose characters the text's <sprite name=...>
// tags show. RichTextLabel sits in a UI canvas, RichTextLabel3D in the world.
//
// SetText (or ForceMeshUpdate) lays the text out with the font asset's outline font (the UI's
// default font when it names none) at fontSize (with auto-sizing, the largest whole size in
// fontSizeMin..fontSizeMax that fits the rectangle), wrapped at the rectangle's width when word
// wrapping is on, each line placed in the rectangle by the alignment. The overflow mode decides
// what happens to lines below the rectangle (Overflow: shown; Truncate: left out; Ellipsis: left
// out, and the last shown line ends in "…" where text was cut, also when a line is wider than
// the rectangle). Preferred width is the unwrapped width, preferred height the height at the
// rectangle's width, both at fontSize. A <sprite name=...> tag takes one em, showing the sprite
// asset's picture of that name (nothing when it has none). Each glyph becomes a character
// with four vertices (bottom-left, top-left, top-right, bottom-right) whose pictures are placed on
// the UI glyph atlas, its baseline, visibility (blanks are not visible) and colour (the label's
// colour, or a <color> tag's, times the label's alpha; with the vertex gradient on, each corner
// is also multiplied by the gradient's colour of that corner). The geometry listeners run after it.
// Code may move the vertices of textInfo() and call UpdateVertexData to show them without a new
// layout. <link=id> tags mark the characters a link spans. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/assets.h"
#include "engine/text/text_layout.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"

namespace engine {

class Camera;

struct RichTextCharacterInfo {
  char16_t character = 0;
  int index = 0;  // the shown character (UTF-16 index) the glyph starts at
  int lineNumber = 0;
  bool isVisible = false;
  float baseLine = 0;  // y of the baseline in the rectangle's coordinates
  glm::vec3 bottomLeft{0.0f}, topLeft{0.0f}, topRight{0.0f}, bottomRight{0.0f};
  int vertexIndex = 0;  // its first vertex in RichTextInfo::vertices (visible characters only)
  glm::u8vec4 color{255};
  int linkIndex = -1;  // into RichTextInfo::linkInfo
  bool isSprite = false;  // its picture is on the sprite asset's sheet, not a glyph atlas page
  int atlasPage = 0;      // the UI glyph atlas page of a visible glyph
};

struct RichTextLinkInfo {
  std::string linkId;
  int firstCharacterIndex = 0;  // into RichTextInfo::characterInfo
  int characterCount = 0;
};

struct RichTextInfo {
  std::vector<RichTextCharacterInfo> characterInfo;
  std::vector<RichTextLinkInfo> linkInfo;
  std::vector<UIVertex> vertices;  // four per visible character
  glm::vec2 boundsMin{0.0f}, boundsMax{0.0f};  // around the visible characters
  int lineCount = 0;          // lines shown
  float shownFontSize = 0;    // fontSize, or the auto-sized size
  bool truncated = false;     // text was left out by the overflow mode
  int missingGlyphs = 0;      // characters no face of the font's chain covers
  int characterCount() const { return static_cast<int>(characterInfo.size()); }
};

// The colours of a label's four corners, multiplied into each character's corners.
struct VertexGradient {
  glm::vec4 topLeft{1.0f}, topRight{1.0f}, bottomLeft{1.0f}, bottomRight{1.0f};
  VertexGradient() = default;
  explicit VertexGradient(glm::vec4 all) : topLeft(all), topRight(all), bottomLeft(all), bottomRight(all) {}
  VertexGradient(glm::vec4 tl, glm::vec4 tr, glm::vec4 bl, glm::vec4 br)
      : topLeft(tl), topRight(tr), bottomLeft(bl), bottomRight(br) {}
};

enum class TextOverflowModes : std::int32_t { Overflow = 0, Ellipsis = 1, Truncate = 2 };

// Style bits of a rich-text label.
enum class FontStyles : std::int32_t { Normal = 0, Bold = 1, Italic = 2, Underline = 4 };
constexpr FontStyles operator|(FontStyles a, FontStyles b) {
  return static_cast<FontStyles>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr bool HasStyle(FontStyles styles, FontStyles bit) {
  return (static_cast<std::int32_t>(styles) & static_cast<std::int32_t>(bit)) != 0;
}

// A sprite sheet's pictures for labels: glyphs (rectangles of the sheet, pixel rows from the top)
// and named characters that show them.
class RichTextSpriteAsset {
 public:
  struct GlyphMetrics {
    float width = 0, height = 0, horizontalBearingX = 0, horizontalBearingY = 0, horizontalAdvance = 0;
  };
  struct Glyph {
    std::uint32_t index = 0;
    std::int32_t atlasIndex = 0;
    float scale = 1.0f;
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // in the sheet
    GlyphMetrics metrics;
  };
  struct Character {
    std::string name;
    std::uint32_t glyphIndex = 0;
    float scale = 1.0f;
  };

  std::string name;
  std::shared_ptr<Texture2D> spriteSheet;
  std::shared_ptr<Material> material;
  std::vector<Glyph> glyphTable;
  std::vector<Character> characterTable;

  // Rebuilds the name lookup after the tables changed.
  void UpdateLookupTables();
  // The character of that name (by the last lookup rebuild), or null.
  const Character* FindCharacter(std::string_view characterName) const;
  // The glyph a character shows, or null.
  const Glyph* GlyphOf(const Character& character) const;

 private:
  std::unordered_map<std::string, std::size_t> byName_;
};

// What both kinds of label hold.
struct RichTextLabelState {
  std::string text;
  std::shared_ptr<RichTextFont> font;
  std::shared_ptr<Material> fontSharedMaterial;  // null: the font asset's own material
  FontStyles fontStyle = FontStyles::Normal;
  float fontSize = 36.0f;
  float characterSpacing = 0.0f;  // em / 100
  std::shared_ptr<RichTextSpriteAsset> spriteAsset;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool enableWordWrapping = true;
  TextOverflowModes overflowMode = TextOverflowModes::Overflow;
  bool enableAutoSizing = false;
  float fontSizeMin = 10.0f, fontSizeMax = 72.0f;
  bool enableVertexGradient = false;
  VertexGradient colorGradient;
};

// A <sprite name=...> tag of a label's text, resolved against its sprite asset.
struct ResolvedSpriteTag {
  std::string name;
  const RichTextSpriteAsset::Character* character = nullptr;  // null: nothing shown
  const RichTextSpriteAsset::Glyph* glyph = nullptr;
};

class RichTextLabel : public Graphic, public RichTextLabelState, public ILayoutElement {
 public:
  using Listener = std::function<void()>;
  // Sets the text and rebuilds the geometry.
  void SetText(std::string_view value);
  // Lays the text out again and rebuilds the geometry: the listeners run, in the order added.
  void ForceMeshUpdate();
  const RichTextInfo& textInfo() const { return info_; }
  RichTextInfo& textInfo() { return info_; }
  // Shows the vertices of textInfo() as they are now (the mesh is made again from them).
  void UpdateVertexData() { SetVerticesDirty(); }
  // The link whose characters hold the screen position (pixels, y up) as the camera sees the
  // label (null: an overlay canvas, world units are pixels); -1 when none does.
  int FindIntersectingLink(glm::vec2 screenPosition, const Camera* camera) const;
  int AddGeometryRebuiltListener(Listener listener);
  void RemoveGeometryRebuiltListener(int id);
  // The sprite tags of the text in order, resolved against the sprite asset.
  std::vector<ResolvedSpriteTag> ResolveSpriteTags() const;
  // The text engine's font the label lays out with (null when no font can be read).
  std::shared_ptr<const text::Font> layoutFont() const;
  float preferredWidth() const override;
  float preferredHeight() const override;
  float minWidth() const override { return 0.0f; }
  float minHeight() const override { return 0.0f; }
  std::string_view TypeName() const override { return "RichTextLabel"; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  void GenerateTextMesh();
  text::TextParams Params(float size, float width) const;
  // How many lines the overflow mode shows, and whether the last of them ends in an ellipsis.
  std::size_t ShownLines(float height, bool& ellipsis) const;
  void AddQuad(RichTextCharacterInfo& c, glm::vec2 lo, glm::vec2 hi, glm::vec2 uvLo, glm::vec2 uvHi);

  text::TextLayout layout_;
  text::TextLayout ellipsis_;
  mutable text::TextLayout measure_;
  RichTextInfo info_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 0;
};

class RichTextLabel3D : public Behaviour, public RichTextLabelState {
 public:
  std::string_view TypeName() const override { return "RichTextLabel3D"; }
};

}  // namespace engine
