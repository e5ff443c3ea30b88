#pragma once
// Fits a dialog window laid out for 16:9 to narrower screens (width / height up to 1.6): the
// scale root and the avatars beside the content panel shrink in steps until the avatars stick
// out of the screen and cover the content no more than allowed, then grow back as far as the
// rules allow. Windows without avatars or content get a scale blended between the minimum at a
// square screen and the normal scale at 16:9. Design units, design height 960.
//
// Steps run on an integer count (normal - k * step, with a tolerance of 1e-4), so float
// accumulation neither skips the minimum nor climbs past the normal scale; avatars never grow
// above their recorded scale; every Adapt reads the screen again. Main thread only.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"

class WindowAdapter : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> m_leftAvatarTrans;
  engine::Ref<engine::RectTransform> m_rightAvatarTrans;
  engine::Ref<engine::RectTransform> m_scaleRootTrans;
  engine::Ref<engine::RectTransform> m_contentTrans;
  float m_fMinRootScale = 0.6f;
  float m_fMinAvatarScale = 0.6f;
  float m_fOuterMaxRate = 0.2f;
  float m_fInnerMaskMaxRate = 0.1f;

  std::string_view TypeName() const override { return "WindowAdapter"; }

  // Fits the window to the current screen; runs once before the first frame, scripts may call
  // it again (the recorded state is restored first, so the result does not drift).
  void Adapt();
  float GetDefaultAdaptScale() const;
  void RecordLeftAvatarInitState();

  // The design width of the current screen and its aspect ratio (read by Adapt).
  float width() const { return m_fWidth; }
  float screenRate() const { return m_fScreenRate; }

 protected:
  void Start() override { Adapt(); }

 private:
  enum Side { kLeft = 0, kRight = 1 };
  struct AvatarState {
    float anchorX = 0.0f;
    float localPosX = 0.0f;
    float normalScale = 1.0f;
    std::int32_t scaleArg = 1;
    float pivotX = 0.0f;
    float originPivotX = 0.0f;
    float normalMaskRate = 0.0f;
    float normalContentMaskRate = 0.0f;
  };

  engine::RectTransform* Avatar(Side side) const;
  void RecordInitState();
  void RecordAvatar(Side side);
  void ResetInitState();
  float AdaptContent();
  float AdaptAvatar(Side side, float cur, float& mask);
  float TryToEnLargeContent(float cur, float leftMask, float rightMask) const;
  void TryToEnlargeAvatar(float rootScale);
  float PivotFactor(Side side, float pivotX) const;
  float MaskWidth(Side side, float screenWidth, float bgScale, float avatarPosX, float avatarWidth, float avatarPivotX) const;
  float OuterWidth(Side side, float avatarWidth) const;
  float ContentWidth() const;
  float RootX() const;
  void SetAvatarScale(Side side, float s);

  AvatarState avatar_[2];
  float m_fNormalScale = 1.0f;
  float m_fMaxRootScale = 1.0f;
  float m_fTryDeltaScale = 0.05f;
  float m_fWidth = 0.0f;
  float m_fHeight = 960.0f;
  float m_fScreenRate = 0.0f;
  float m_normalScreenWidth = 1706.6666f;
  glm::vec3 m_scaleRootLocalPosition{0.0f};
  bool m_bRecordInitState = false;
};

namespace vorlan {
void RegisterHostUiComponents();
}
