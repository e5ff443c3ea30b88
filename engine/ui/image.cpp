/*
 * Works out how large an image is and which part of its rectangle it covers, from the sprite, the
 * RectTransform and the fill settings. Native size, borders and preferred sizes all go through
 * unitsPerPixel to turn sprite pixels into canvas units. Without a sprite the preferred sizes and
 * borders are zero, while drawingRect keeps the full rectangle. ReadImageSprite sets the sprite
 * from loaded JSON.
 */
#include "engine/ui/image.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "engine/serial/component_registry.h"
#include "engine/ui/canvas.h"

namespace engine {

void Image::SetFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

float Image::unitsPerPixel() const {
  const auto s = sprite();
  const Canvas* c = canvas();
  const float reference = c ? c->referencePixelsPerUnit() : 100.0f;
  // A reference of 100 and a sprite at 50 pixels per unit give 2, so a sprite 64 pixels wide
  // measures 128 units.
  return s ? reference / s->pixelsPerUnit() : 1.0f;
}

void Image::SetNativeSize() {
  const auto s = sprite();
  auto* rect = rectTransform();
  if (!s || !rect) return;
  // Bringing the anchors together makes sizeDelta the full size instead of an addition to a
  // stretched span.
  rect->anchorMax = rect->anchorMin;
  rect->sizeDelta = glm::vec2(s->rect().width, s->rect().height) * unitsPerPixel();
}

UiRect Image::drawingRect() const {
  const auto* rect = rectTransform();
  if (!rect) return {};
  UiRect r = rect->localRect();
  const auto s = sprite();
  if (!s) return r;
  if (type == Type::Simple && preserveAspect && s->rect().width > 0 && s->rect().height > 0) {
    const float spriteRatio = s->rect().width / s->rect().height;
    const float rectRatio = r.size.y > 0 ? r.size.x / r.size.y : 0.0f;
    glm::vec2 size = r.size;
    // A 200 by 100 sprite in a 100 by 100 rectangle has ratio 2 against 1, so the height drops to
    // 50; with a pivot of 0.5 the bottom edge then moves up 25.
    if (spriteRatio > rectRatio)
      size.y = r.size.x / spriteRatio;
    else
      size.x = r.size.y * spriteRatio;
    // Kept at the pivot's place in the rectangle.
    r.min += (r.size - size) * rect->pivot;
    r.size = size;
  } else if (type == Type::Filled &&
             (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical)) {
    const int axis = fillMethod == FillMethod::Horizontal ? 0 : 1;
    const float filled = r.size[axis] * fillAmount_;
    // Must run before the size is overwritten. A width of 200 filled to 0.25 leaves 50, so filling
    // from the far end moves min by 150.
    if (fillOrigin == 1) r.min[axis] += r.size[axis] - filled;
    r.size[axis] = filled;
  }
  return r;
}

glm::vec4 Image::slicedBorder() const {
  const auto s = sprite();
  const auto* rect = rectTransform();
  if (!s || !rect || type != Type::Sliced) return glm::vec4(0.0f);
  glm::vec4 border = s->border() * unitsPerPixel();
  const glm::vec2 size = rect->rect().size;
  // Borders wider than the rectangle shrink evenly on that axis.
  for (int axis = 0; axis < 2; ++axis) {
    // Components 0 and 2 are the two borders across the width, 1 and 3 those across the height.
    const float total = border[axis] + border[axis + 2];
    if (total > size[axis] && total > 0.0f) {
      // Borders of 30 and 10 in a width of 20 give k = 0.5 and become 15 and 5. A negative size
      // counts as zero, so borders never turn negative.
      const float k = std::max(size[axis], 0.0f) / total;
      border[axis] *= k;
      border[axis + 2] *= k;
    }
  }
  return border;
}

float Image::preferredWidth() const {
  const auto s = sprite();
  if (!s) return 0.0f;
  // Only the borders set the preferred size here, as the middle can stretch or repeat.
  if (type == Type::Sliced || type == Type::Tiled) return (s->border().x + s->border().z) * unitsPerPixel();
  return s->rect().width * unitsPerPixel();
}

float Image::preferredHeight() const {
  const auto s = sprite();
  if (!s) return 0.0f;
  if (type == Type::Sliced || type == Type::Tiled) return (s->border().y + s->border().w) * unitsPerPixel();
  return s->rect().height * unitsPerPixel();
}

// Null clears the sprite and counts as success; a malformed value returns false and leaves the
// image as it was.
bool ReadImageSprite(Image& image, const rapidjson::Value& value, LoadContext&) {
  if (value.IsNull()) {
    image.SetSprite(nullptr);
    return true;
  }
  if (!value.IsObject()) return false;
  auto atlas = value.FindMember("atlas");
  auto sprite = value.FindMember("sprite");
  // The end checks must come first, since a missing member has no value to read.
  if (atlas == value.MemberEnd() || sprite == value.MemberEnd() || !atlas->value.IsString() ||
      !sprite->value.IsString() || atlas->value.GetStringLength() == 0) {
    return false;
  }
  image.SetAtlasSprite(AtlasSpriteRef{std::string(atlas->value.GetString(), atlas->value.GetStringLength()),
                                      std::string(sprite->value.GetString(), sprite->value.GetStringLength())});
  return true;
}

}  // namespace engine
