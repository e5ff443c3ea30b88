#pragma once
// Rich-text labels as far as the host drives them today: the text, the rich-text font asset, the
// shared material, the style and the character spacing (em / 100). RichTextLabel sits in a UI
// canvas, RichTextLabel3D in the world. Headless: nothing is laid out or drawn yet. Main thread
// only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/content/assets.h"
#include "engine/ui/graphic.h"

namespace engine {

// Style bits of a rich-text label.
enum class FontStyles : std::int32_t { Normal = 0, Bold = 1, Italic = 2, Underline = 4 };
constexpr FontStyles operator|(FontStyles a, FontStyles b) {
  return static_cast<FontStyles>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr bool HasStyle(FontStyles styles, FontStyles bit) {
  return (static_cast<std::int32_t>(styles) & static_cast<std::int32_t>(bit)) != 0;
}

// What both kinds of label hold.
struct RichTextLabelState {
  std::string text;
  std::shared_ptr<RichTextFont> font;
  std::shared_ptr<Material> fontSharedMaterial;  // null: the font asset's own material
  FontStyles fontStyle = FontStyles::Normal;
  float fontSize = 36.0f;
  float characterSpacing = 0.0f;  // em / 100
};

class RichTextLabel : public Graphic, public RichTextLabelState {
 public:
  std::string_view TypeName() const override { return "RichTextLabel"; }
};

class RichTextLabel3D : public Behaviour, public RichTextLabelState {
 public:
  std::string_view TypeName() const override { return "RichTextLabel3D"; }
};

}  // namespace engine
