/*
 * Drives text effects on top of the engine's labels: bending along a curve with a letter-by-letter
 * fade, paired shadow and content texts, shrinking a block to fit a frame, and opening clicked
 * links. WarpText works on the label's generated vertices each frame, after the label has laid
 * them out, and ArtText triggers the same pass when its text changes. TextBestFitter remembers the
 * sizes of its last fit to skip needless layout work. HyperLinkText looks up its label, canvas and
 * camera in Awake and uses them on click.
 */
#include "host/ui/text_widgets.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/ui/layout.h"

namespace vorlan {
namespace {
constexpr float kNarrowest = 1e-5f;
}

// Keys run from 0 at the text's left edge to 1 at its right, giving two humps that peak at a
// quarter and three quarters of the width.
engine::KeyframeCurve WarpText::DefaultCurve() {
  return engine::KeyframeCurve({{0.0f, 0.0f}, {0.25f, 2.0f}, {0.5f, 0.0f}, {0.75f, 2.0f}, {1.0f, 0.0f}});
}

void WarpText::Start() {
  if (!m_bShowLetterByLetter) return;
  if (auto* label = m_tmpTextComponent.Get()) {
    // Remembers the label's opacity on the 0 to 255 scale of vertex colours (0.5 becomes 127.5)
    // before hiding it. The order matters: read after the next line, the target would be 0 and no
    // letter would ever appear.
    m_fTargetOpacity = label->color.a * 255.0f;
    label->color.a = 0.0f;
  }
}

void WarpText::Update() {
  m_fDuration += static_cast<float>(engine::Time::deltaTime());
  UpdateShow();
}

void WarpText::UpdateShow() {
  if (m_fCurveScale == 0.0f && !m_bShowLetterByLetter) return;
  engine::RichTextLabel* label = m_tmpTextComponent.Get();
  if (!label) return;
  // BendCharacter moves vertices from where they currently are, so each pass has to start from a
  // fresh layout or the bend would add up frame after frame.
  label->ForceMeshUpdate();  // the curve holds its end values outside its keys
  engine::RichTextInfo& info = label->textInfo();
  int count = info.characterCount();
  if (m_bShowLetterByLetter) {
    // Before the first letter's delay the count is negative: nothing shows yet.
    const float shown = m_fLetterByLetterDelay > 0.0f
                            ? std::ceil((m_fDuration - m_fFirstLetterDelay) / m_fLetterByLetterDelay)
                            : (m_fDuration >= m_fFirstLetterDelay ? static_cast<float>(count) : 0.0f);
    count = std::min(count, static_cast<int>(std::clamp(shown, 0.0f, static_cast<float>(count))));
  }
  if (count == 0) return;

  for (int i = 0; i < count; ++i) {
    const engine::RichTextCharacterInfo& c = info.characterInfo[static_cast<std::size_t>(i)];
    // Invisible characters such as spaces are skipped for drawing but still use up their turn in
    // i, so the letter after a space waits one delay longer.
    if (!c.isVisible) continue;
    engine::UIVertex* v = &info.vertices[static_cast<std::size_t>(c.vertexIndex)];
    if (m_bShowLetterByLetter) {
      const float since = m_fDuration - m_fFirstLetterDelay - m_fLetterByLetterDelay * static_cast<float>(i);
      // Continuing that example with a target of 255 and a fade of 0.2, letter 2 started at 0.7,
      // so since is 0.05 and alpha 63.75, stored as 63.
      float alpha = m_fOneLetterFadeInDt > 0.0f ? std::min(m_fTargetOpacity, m_fTargetOpacity * since / m_fOneLetterFadeInDt)
                                                : (since >= 0.0f ? m_fTargetOpacity : 0.0f);
      // Clamped before truncating: a negative alpha would wrap to a visible byte.
      alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 255.0f);
      const auto byte = static_cast<std::uint8_t>(alpha);
      for (int k = 0; k < 4; ++k) v[k].color.a = byte;
    }
    BendCharacter(v, c.baseLine, info.boundsMin.x, info.boundsMax.x, m_vertexCurve, m_fCurveScale);
  }
  label->UpdateVertexData();
}

// Moves one character's four vertices as a rigid quad: it is lifted by the curve's height at its
// middle and turned to the curve's slope there. For a text from 0 to 100 and a middle at 25, t0 is
// 0.25; the default curve gives 2 there, so a scale of 10 lifts it by 20.
void WarpText::BendCharacter(engine::UIVertex* v, float baseLine, float minX, float maxX,
                             const engine::KeyframeCurve& curve, float curveScale) {
  const float width = maxX - minX;
  // Written as a negated >= so that a NaN width is rejected too, before the division below.
  if (!(width >= kNarrowest)) return;
  const float mid = (v[0].position.x + v[2].position.x) * 0.5f;
  const glm::vec3 offset(mid, baseLine, 0.0f);
  const float t0 = (mid - minX) / width;
  const float y0 = curve.Evaluate(t0);
  const float t1 = t0 + 0.0001f;
  const float y1 = curve.Evaluate(t1);
  glm::vec2 tangent(minX + width * t1 - mid, (y1 - y0) * curveScale);
  const float length = glm::length(tangent);
  tangent = length < kNarrowest ? glm::vec2(0.0f) : tangent / length;
  // Rounding can push a normalised x just past 1, where acos would give NaN, hence the clamp.
  float angle = glm::degrees(std::acos(std::clamp(tangent.x, -1.0f, 1.0f)));
  // acos covers only 0 to 180 degrees, so a falling slope of 30 degrees becomes 330. A flat one
  // becomes 360, a full turn that changes nothing.
  if (!(tangent.y > 0.0f)) angle = 360.0f - angle;
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, y0 * curveScale, 0.0f));
  m = glm::rotate(m, glm::radians(angle), glm::vec3(0.0f, 0.0f, 1.0f));
  // Subtracting offset makes the middle of the character's baseline the pivot. The matrix rotates
  // first and lifts second.
  for (int k = 0; k < 4; ++k) v[k].position = glm::vec3(m * glm::vec4(v[k].position - offset, 1.0f)) + offset;
}

// Both texts are set before bending, because UpdateShow works on the label's current text. It does
// not touch the elapsed time, so a letter-by-letter reveal carries on rather than restarting.
void ArtText::SetText(std::string_view text) {
  if (auto* shadow = m_shadowText.Get()) shadow->SetText(text);
  if (auto* content = m_contentText.Get()) content->SetText(text);
  if (auto* warp = m_shadowWarpText.Get()) warp->UpdateShow();
  if (auto* warp = m_contentWarpText.Get()) warp->UpdateShow();
}

void TextBestFitter::Fit() {
  engine::RectTransform* frame = rectTransform.Get();
  engine::RectTransform* block = textRectTransform.Get();
  if (!frame || !block) return;
  const glm::vec2 size = frame->size();
  const glm::vec2 text = block->size();
  if (std::abs(text.y - _textHeight) < 1.0f && std::abs(size.y - _height) < 1.0f && std::abs(size.x - _width) < 1.0f)
    return;
  const float area = text.x * text.y;
  // Scales by area because narrower lines wrap into more height: a 200 by 50 frame and a 200 by
  // 200 block give sqrt(10000 / 40000) = 0.5. Text is never enlarged, and an empty block keeps
  // scale 1.
  const float s = area > 0.0f ? std::min(1.0f, std::sqrt(size.x * size.y / area)) : 1.0f;
  // Widens the block so that it fills the frame again once scaled: 200 / 0.5 - 200 adds 200, and
  // 400 at half scale is 200.
  block->sizeDelta = glm::vec2(size.x / s - size.x, text.y);
  block->transform().SetLocalScale(glm::vec3(s, s, 1.0f));
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*block);
  _height = size.y;
  _width = size.x;
  // Read after the rebuild, which can rewrap the text, so that the next call compares against the
  // settled height.
  _textHeight = block->size().y;
}

void HyperLinkText::Awake() {
  m_text = engine::Ref<engine::RichTextLabel>(sceneObject().GetComponent<engine::RichTextLabel>());
  if (auto* label = m_text.Get()) m_canvas = engine::Ref<engine::Canvas>(label->canvas());
  if (engine::SceneObject* cameraObject = engine::SceneObject::Find("UIRoot(Clone)/Camera"))
    m_camera = engine::Ref<engine::Camera>(cameraObject->GetComponent<engine::Camera>());
}

bool HyperLinkText::IsOpenableLink(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(address.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return (scheme == "http" || scheme == "https") && address.substr(colon).starts_with("://") &&
         address.size() > colon + 3;
}

void HyperLinkText::OnPointerClick(const engine::PointerEvent& e) {
  const engine::RichTextLabel* label = m_text.Get();
  if (!e || !label) return;
  // An overlay canvas is in screen pixels already; other canvases are seen through the camera.
  const engine::Canvas* canvas = m_canvas.Get();
  const bool overlay = !canvas || canvas->renderMode == engine::Canvas::RenderMode::ScreenSpaceOverlay;
  // A missing canvas counts as overlay, so canvas is not null where its event camera serves as the
  // fallback for m_camera.
  engine::Camera* camera = overlay ? nullptr : (m_camera ? m_camera.Get() : canvas->eventCamera());
  const int link = label->FindIntersectingLink(e->position, camera);
  if (link < 0) return;
  const std::string& address = label->textInfo().linkInfo[static_cast<std::size_t>(link)].linkId;
  if (!IsOpenableLink(address)) {
    engine::Log::Warning("[HyperLinkText] not an http or https link, not opened");
    return;
  }
  engine::Application::OpenURL(address);
}

}  // namespace vorlan
