/*
 * Fits a window with up to two side avatars to narrow screens by scaling its root and scaling or
 * shifting the avatars. Adapt drives it all: the first full pass records the authored layout,
 * later ones restore it, so results do not build up. AdaptContent then picks a root scale,
 * AdaptAvatar may lower it for the left and then the right side, and the two enlarge steps give
 * back spare room. The order matters, as each step uses the scale and overlaps left by the one
 * before. State for each side lives in avatar_.
 */
#include "host/ui/window_adapter.h"

#include <algorithm>
#include <cmath>

#include "engine/render/screen.h"
#include "engine/serial/component_registry.h"

namespace {
// Absorbs float rounding, so a step meant to land on the minimum or the recorded scale still
// counts as reaching it.
constexpr float kStepTolerance = 1e-4f;
}

engine::RectTransform* WindowAdapter::Avatar(Side side) const {
  return side == kLeft ? m_leftAvatarTrans.Get() : m_rightAvatarTrans.Get();
}

// The unscaled width, 0 without content; callers multiply it by the root scale.
float WindowAdapter::ContentWidth() const {
  const engine::RectTransform* content = m_contentTrans.Get();
  return content ? content->rect().size.x : 0.0f;
}

// Needs m_scaleRootTrans to be set; Adapt returns early when it is not.
float WindowAdapter::RootX() const { return m_scaleRootTrans->transform().localPosition().x; }

float WindowAdapter::GetDefaultAdaptScale() const {
  const float n = m_fNormalScale;
  if (m_fScreenRate >= 1.777f) return n;
  const float m = std::min(m_fMinRootScale, n);
  if (m_fScreenRate <= 1.0f) return m;
  // Linear between m at a rate of 1 and n at 1.777. With n = 1, m = 0.8 and a rate of 1.5 it gives
  // 0.8 + 0.5 / 0.777 × 0.2, about 0.929.
  return m + (m_fScreenRate - 1.0f) / 0.777f * (n - m);
}

// The share of the avatar's width on the screen's outer side of its pivot. A mirrored avatar is
// drawn flipped about the pivot, so the shares swap: pivotX 0.3 on the left gives 0.7.
float WindowAdapter::PivotFactor(Side side, float pivotX) const {
  const bool mirrored = avatar_[side].scaleArg < 0;
  if (side == kLeft) return mirrored ? 1.0f - pivotX : pivotX;
  return mirrored ? pivotX : 1.0f - pivotX;  // the share of the avatar right of its pivot
}

// How far the avatar reaches over the content; negative means a gap. x is measured from the
// screen's centre. Left example: screen 1000, anchorX 0, position 200, avatar width 300, pivot
// 0.5, root at 0 and content 800 at scale 0.5 give contentLeft -200 and avatarLeft -450, so 300 -
// 250 = 50 overlaps.
float WindowAdapter::MaskWidth(Side side, float screenWidth, float bgScale, float avatarPosX, float avatarWidth,
                               float avatarPivotX) const {
  const float cw = ContentWidth();
  const AvatarState& a = avatar_[side];
  if (side == kLeft) {
    const float contentLeft = RootX() - cw * bgScale / 2.0f;
    const float avatarLeft = (a.anchorX - 0.5f) * screenWidth + avatarPosX - PivotFactor(kLeft, avatarPivotX) * avatarWidth;
    return avatarWidth - (contentLeft - avatarLeft);
  }
  // The right avatar's left edge: its pivot less the share left of the pivot.
  const float leftShare = avatar_[side].scaleArg < 0 ? 1.0f - avatarPivotX : avatarPivotX;
  const float contentRight = RootX() + cw * bgScale / 2.0f;
  const float avatarLeft = (a.anchorX - 0.5f) * screenWidth + avatarPosX - leftShare * avatarWidth;
  return contentRight - avatarLeft;
}

// How much of the avatar lies past its screen edge: the outer share of its width less the distance
// from pivot to edge. On the left, width 300, pivot 0.5, anchorX 0 and position 100 give 150 - 100
// = 50; a negative result means it is fully inside that edge.
float WindowAdapter::OuterWidth(Side side, float w) const {
  const AvatarState& a = avatar_[side];
  if (side == kLeft) return PivotFactor(kLeft, a.pivotX) * w - (m_fWidth * a.anchorX + a.localPosX);
  return PivotFactor(kRight, a.pivotX) * w - (m_fWidth - m_fWidth * a.anchorX - a.localPosX);
}

// s is a magnitude; scaleArg puts the mirroring back on x.
void WindowAdapter::SetAvatarScale(Side side, float s) {
  engine::RectTransform* avatar = Avatar(side);
  const float sign = static_cast<float>(avatar_[side].scaleArg);
  avatar->transform().SetLocalScale({s * sign, s, s});
}

void WindowAdapter::Adapt() {
  const int screenHeight = engine::Screen::height();
  if (screenHeight == 0) return;
  // Read each call: the window may be adapted again after the screen changed.
  m_fScreenRate = static_cast<float>(engine::Screen::width()) / static_cast<float>(screenHeight);
  engine::RectTransform* root = m_scaleRootTrans.Get();
  // A float rate against the double 1.6: a screen of exactly 1.6 (1.6000000238 as a float) is left alone.
  if (static_cast<double>(m_fScreenRate) > 1.6 || !root || root->transform().localScale().x == 0.0f) return;
  float scale = 0.0f;
  const bool noAvatar = !m_leftAvatarTrans.Get() && !m_rightAvatarTrans.Get();
  // With no avatar or no measurable content there is nothing to balance, so the screen rate alone
  // decides.
  if (noAvatar || !m_contentTrans.Get() || ContentWidth() <= 0.0f) {
    scale = GetDefaultAdaptScale();
  } else {
    // Recorded once only: a second recording would take already adapted scales for the authored
    // ones.
    if (!m_bRecordInitState) {
      RecordInitState();
      m_bRecordInitState = true;
    } else {
      m_fWidth = m_fScreenRate * m_fHeight;
      ResetInitState();
    }
    float s = AdaptContent();
    float leftMask = 0.0f;
    float rightMask = 0.0f;
    s = AdaptAvatar(kLeft, s, leftMask);
    s = AdaptAvatar(kRight, s, rightMask);
    scale = TryToEnLargeContent(s, leftMask, rightMask);
    TryToEnlargeAvatar(scale);
  }
  root->transform().SetLocalScale({scale, scale, scale});
}

void WindowAdapter::RecordInitState() {
  engine::RectTransform* root = m_scaleRootTrans.Get();
  m_fWidth = m_fScreenRate * m_fHeight;
  m_fNormalScale = root->transform().localScale().x;
  m_scaleRootLocalPosition = root->transform().localPosition();
  m_fMaxRootScale = m_fNormalScale;
  if (!m_contentTrans.Get()) return;
  if (engine::RectTransform* left = m_leftAvatarTrans.Get()) {
    avatar_[kLeft].localPosX = left->anchoredPosition.x;
    RecordLeftAvatarInitState();
  }
  if (engine::RectTransform* right = m_rightAvatarTrans.Get()) {
    avatar_[kRight].localPosX = right->anchoredPosition.x;
    RecordAvatar(kRight);
  }
}

void WindowAdapter::RecordLeftAvatarInitState() {
  if (m_leftAvatarTrans.Get()) RecordAvatar(kLeft);
}

void WindowAdapter::RecordAvatar(Side side) {
  engine::RectTransform* avatar = Avatar(side);
  AvatarState& a = avatar_[side];
  const float scaleX = avatar->transform().localScale().x;
  a.anchorX = avatar->anchorMin.x;
  a.localPosX = avatar->anchoredPosition.x;
  a.normalScale = std::abs(scaleX);
  a.scaleArg = scaleX < 0.0f ? -1 : 1;
  a.pivotX = avatar->pivot.x;
  a.originPivotX = avatar->pivot.x;
  const float w = avatar->rect().size.x * a.normalScale;
  // Measured at m_normalScreenWidth, not the current width, so both rates describe the authored
  // layout. An overlap of 50 with an avatar 300 wide and scaled content 800 wide gives 0.0625 of
  // the content and about 0.167 of the avatar.
  const float mask = MaskWidth(side, m_normalScreenWidth, m_fNormalScale, a.localPosX, w, a.pivotX);
  const float cw = ContentWidth();
  a.normalContentMaskRate = cw * m_fNormalScale > 0.0f ? std::max(0.0f, mask / (cw * m_fNormalScale)) : 0.0f;
  // Unlike the content rate this may be negative, which records a gap.
  if (w > 0.0f) a.normalMaskRate = mask / w;
}

void WindowAdapter::ResetInitState() {
  engine::RectTransform* root = m_scaleRootTrans.Get();
  m_fMaxRootScale = m_fNormalScale;
  root->transform().SetLocalScale(glm::vec3(m_fNormalScale));
  // AdaptContent multiplies the root's x by its scale, so without this the offset would shrink
  // again on each pass.
  root->transform().SetLocalPosition(m_scaleRootLocalPosition);
  for (Side side : {kLeft, kRight}) {
    engine::RectTransform* avatar = Avatar(side);
    if (!avatar) continue;
    AvatarState& a = avatar_[side];
    avatar->pivot = {a.originPivotX, 0.0f};
    a.pivotX = a.originPivotX;
    SetAvatarScale(side, a.normalScale);
  }
}

float WindowAdapter::AdaptContent() {
  if (!m_contentTrans.Get()) return m_fNormalScale;
  engine::Transform& root = m_scaleRootTrans->transform();
  float s = GetDefaultAdaptScale();
  const glm::vec3 p = root.localPosition();
  const float x0 = p.x;
  root.SetLocalPosition({s * x0, p.y, p.z});
  // The scale at which the shifted content just fits half the screen, less a margin of 0.07. Width
  // 1200, content 1400 and no offset give 600 / 700 - 0.07, about 0.787.
  if (s < m_fNormalScale) s = (m_fWidth / 2.0f) / (std::abs(s * x0) + ContentWidth() / 2.0f) - 0.07f;
  // Also kept as the ceiling for TryToEnLargeContent.
  m_fMaxRootScale = std::min(s, m_fNormalScale);
  return m_fMaxRootScale;
}

float WindowAdapter::AdaptAvatar(Side side, float cur, float& mask) {
  mask = 0.0f;
  engine::RectTransform* avatar = Avatar(side);
  AvatarState& a = avatar_[side];
  if (!avatar || a.normalScale == 0.0f) return cur;
  const float rectWidth = avatar->rect().size.x;
  // Integer steps: normal, normal - step, ... down to the minimum (within the tolerance).
  for (int k = 0;; ++k) {
    const float s = a.normalScale - static_cast<float>(k) * m_fTryDeltaScale;
    if (s < m_fMinAvatarScale - kStepTolerance) break;
    const float w = rectWidth * s;
    // The root shrinks in proportion to the avatar, not below m_fMinRootScale by this rule, and
    // cur never rises.
    cur = std::min(cur, std::max(m_fMinRootScale, s / a.normalScale));
    mask = MaskWidth(side, m_fWidth, cur, a.localPosX, w, a.pivotX);
    if (OuterWidth(side, w) <= w * m_fOuterMaxRate && mask <= w * m_fInnerMaskMaxRate) {
      SetAvatarScale(side, s);
      return cur;
    }
  }
  // No step passed: the avatar takes its minimum scale, and what still sticks out too far is cured
  // by the pivot.
  const float s = m_fMinAvatarScale;
  const float w = rectWidth * s;
  if (w != 0.0f) {
    const float excess = OuterWidth(side, w) - w * m_fOuterMaxRate;
    if (excess > 0.0f) {
      // Moving the pivot towards the screen's inside shifts the avatar in by the excess.
      const bool inward = (side == kLeft) == (a.scaleArg > 0);
      // The anchored position stays, so a smaller outer share draws the avatar further in. For an
      // unmirrored left avatar 200 wide with an excess of 30, pivotX 0.5 becomes 0.35 and the
      // outer part drops from 100 to 70.
      a.pivotX = inward ? a.pivotX - excess / w : a.pivotX + excess / w;
      avatar->pivot = {a.pivotX, 0.0f};
    }
  }
  const float bg = std::min(cur, m_fMinRootScale);
  // Measured again because both the pivot and the root scale may have changed.
  mask = MaskWidth(side, m_fWidth, bg, a.localPosX, w, a.pivotX);
  SetAvatarScale(side, s);
  return bg;
}

float WindowAdapter::TryToEnLargeContent(float cur, float leftMask, float rightMask) const {
  const float cw = ContentWidth();
  // Gives the root scale at which this side's overlap returns to its recorded share of the avatar,
  // or -1 when there is no room to give.
  auto widen = [&](Side side, float mask) {
    const engine::RectTransform* avatar = Avatar(side);
    if (!avatar) return -1.0f;
    const float rate = avatar_[side].normalMaskRate;
    const float w = avatar->rect().size.x * std::abs(avatar->transform().localScale().x);
    if (!(w > 0.0f) || !(rate > mask / w)) return -1.0f;
    const float m = mask / w > 0.0f ? w * rate - mask : std::abs(mask) + (rate > 0.0f ? w * rate : 0.0f);
    // Content grows evenly about its centre, so the room is set against half its width. Content
    // 800 at 0.8, avatar 300, rate 0.2 and mask 30 give m = 30 and (30 + 320) / 400 - 0.03 =
    // 0.845.
    return (m + cw / 2.0f * cur) / (cw / 2.0f) - 0.03f;
  };
  const float a = widen(kLeft, leftMask);
  const float c = widen(kRight, rightMask);
  float result = cur;
  if (a > 0.0f && c > 0.0f) {
    // The tighter side decides, so that neither avatar is covered more than recorded.
    result = std::min({m_fNormalScale, a, c});
  } else if (a > 0.0f) {
    result = std::min(m_fNormalScale, a);
  } else if (c > 0.0f) {
    result = std::min(m_fNormalScale, c);
  } else {
    return cur;
  }
  return result > 0.0f ? std::min(result, m_fMaxRootScale) : result;
}

void WindowAdapter::TryToEnlargeAvatar(float rootScale) {
  const float cw = ContentWidth();
  for (Side side : {kLeft, kRight}) {
    engine::RectTransform* avatar = Avatar(side);
    if (!avatar) continue;
    const AvatarState& a = avatar_[side];
    const float start = std::abs(avatar->transform().localScale().x);
    if (start > a.normalScale + kStepTolerance) continue;
    const float rectWidth = avatar->rect().size.x;
    float s = start;
    for (int k = 1;; ++k) {
      // Grows the avatar until it overlaps the recorded share of the scaled content: 800 × 0.9 ×
      // 0.05 asks for 36. The first test uses the current scale, so an avatar already there does
      // not grow.
      if (cw * rootScale * a.normalContentMaskRate <= MaskWidth(side, m_fWidth, rootScale, a.localPosX, s * rectWidth, a.pivotX))
        break;
      s = start + static_cast<float>(k) * m_fTryDeltaScale;
      if (s >= a.normalScale - kStepTolerance) {
        s = a.normalScale;  // grown back to its recorded size, never beyond
        break;
      }
    }
    SetAvatarScale(side, s);
  }
}

namespace vorlan {
// Only references and limits are loaded; the recorded layout and avatar_ are filled by Adapt.
void RegisterHostUiComponents() {
  engine::ComponentRegistry::Instance()
      .Add<WindowAdapter>("WindowAdapter")
      .Field("m_leftAvatarTrans", &WindowAdapter::m_leftAvatarTrans)
      .Field("m_rightAvatarTrans", &WindowAdapter::m_rightAvatarTrans)
      .Field("m_scaleRootTrans", &WindowAdapter::m_scaleRootTrans)
      .Field("m_contentTrans", &WindowAdapter::m_contentTrans)
      .Field("m_fMinRootScale", &WindowAdapter::m_fMinRootScale)
      .Field("m_fMinAvatarScale", &WindowAdapter::m_fMinAvatarScale)
      .Field("m_fOuterMaxRate", &WindowAdapter::m_fOuterMaxRate)
      .Field("m_fInnerMaskMaxRate", &WindowAdapter::m_fInnerMaskMaxRate);
}
}  // namespace vorlan
