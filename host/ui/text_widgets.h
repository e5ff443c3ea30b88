#pragma once
// Components around rich-text labels. WarpText bends a label's characters along a curve (title
// banners) and can fade them in one after another; ArtText keeps a text and its shadow copy in
// step; TextBestFitter shrinks a text block uniformly until it fits its frame (never enlarges);
// HyperLinkText opens the http or https link under a click. Main thread only.
#include <glm/glm.hpp>

#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/motion/keyframe_curve.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_data.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"

namespace vorlan {

// Lifts each character of the label by curve(t) × m_fCurveScale, t being where the character's
// middle lies across the label's width (0 at the left edge, 1 at the right), and turns it along
// the curve. With letter-by-letter on, the label starts transparent and character i fades in
// from m_fFirstLetterDelay + i × m_fLetterByLetterDelay over m_fOneLetterFadeInDt. A label
// narrower than 1e-5 is left unbent.
class WarpText : public engine::Behaviour {
 public:
  engine::Ref<engine::RichTextLabel> m_tmpTextComponent;
  engine::KeyframeCurve m_vertexCurve = DefaultCurve();
  float m_fCurveScale = 33.0f;
  bool m_bShowLetterByLetter = false;
  float m_fFirstLetterDelay = 0.2f;
  float m_fLetterByLetterDelay = 0.1f;
  float m_fOneLetterFadeInDt = 0.25f;
  float m_fTargetOpacity = 255.0f;
  float m_fDuration = 0.0f;
  std::string_view TypeName() const override { return "WarpText"; }

  // Lays the label out again and bends (and fades) its characters for m_fDuration.
  void UpdateShow();
  // Keys (0, 0), (0.25, 2), (0.5, 0), (0.75, 2), (1, 0), flat tangents.
  static engine::KeyframeCurve DefaultCurve();
  // Bends one character's four vertices (on the baseline `baseLine`) for a label spanning
  // minX..maxX; a label narrower than 1e-5 leaves them as they are.
  static void BendCharacter(engine::UIVertex* quad, float baseLine, float minX, float maxX,
                            const engine::KeyframeCurve& curve, float curveScale);

 protected:
  void Start() override;
  void Update() override;
};

class ArtText : public engine::Behaviour {
 public:
  engine::Ref<engine::RichTextLabel> m_shadowText;
  engine::Ref<engine::RichTextLabel> m_contentText;
  engine::Ref<WarpText> m_shadowWarpText;
  engine::Ref<WarpText> m_contentWarpText;
  std::string_view TypeName() const override { return "ArtText"; }

  // Sets the text of both labels, then bends both again.
  void SetText(std::string_view text);
};

// Each frame, when the frame or the text block changed by 1 or more: scale s = min(1,
// sqrt(frame area / text area)); the block becomes (w / s) wide at its height and is scaled
// by s, so it fills the frame's width once scaled.
class TextBestFitter : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> rectTransform;
  engine::Ref<engine::RectTransform> textRectTransform;
  float _textHeight = 0.0f;
  float _height = 0.0f;
  float _width = 0.0f;
  std::string_view TypeName() const override { return "TextBestFitter"; }

  // One fit (what each frame runs).
  void Fit();

 protected:
  void Update() override { Fit(); }
};

class HyperLinkText : public engine::Behaviour, public engine::IPointerClickHandler {
 public:
  engine::Ref<engine::RichTextLabel> m_text;
  engine::Ref<engine::Canvas> m_canvas;
  engine::Ref<engine::Camera> m_camera;
  std::string_view TypeName() const override { return "HyperLinkText"; }

  // The link under the click's position, opened when it is an http or https address.
  void OnPointerClick(const engine::PointerEvent& e) override;
  // Whether an address may be opened from a text: http and https only.
  static bool IsOpenableLink(std::string_view address);

 protected:
  void Awake() override;
};

}  // namespace vorlan
