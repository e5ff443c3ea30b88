#include "host/board/board_components.h"

#include "engine/content/asset_reference_field.h"
#include "engine/motion/motion_components.h"
#include "engine/render/render_components.h"
#include "engine/serial/component_registry.h"
#include "host/board/bezier_move.h"
#include "host/board/board_effects.h"
#include "host/board/cull_group.h"
#include "host/board/element_animation.h"
#include "host/board/element_effect_player.h"
#include "host/board/element_root.h"

namespace vorlan {

void RegisterBoardComponents() {
  engine::RegisterRenderComponents();
  engine::RegisterMotionComponents();
  RegisterElementAnimationData();
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<ElementAnimation>("ElementAnimation").Field("animations", &ElementAnimation::animations);
  registry.Add<ElementEffectPlayer>("ElementEffectPlayer")
      .Field("effectAssets", &ElementEffectPlayer::effectAssets)
      .Field("EffectParents", &ElementEffectPlayer::EffectParents);
  registry.Add<ElementRoot>("ElementRoot")
      .Field("DEFAULT_UPDATE", &ElementRoot::DEFAULT_UPDATE)
      .Field("m_cam", &ElementRoot::m_cam);
  registry.Add<CullGroupController>("CullGroupController")
      .Field("Radius", &CullGroupController::Radius)
      .Field("Offset", &CullGroupController::Offset);
  RegisterBoardEffects();
  registry.Add<BezierMove2D>("BezierMove2D");
  registry.Add<BezierMoveManager>("BezierMoveManager");
  registry.Add<CausticEffect>("CausticEffect")
      .Field("m_offsetScaling", &CausticEffect::m_offsetScaling)
      .Field("m_fps", &CausticEffect::m_fps)
      .Field("m_intensity", &CausticEffect::m_intensity)
      .Field("m_frames", &CausticEffect::m_frames);
  registry.Add<DestroyGameObject>("DestroyGameObject").Field("obj", &DestroyGameObject::obj);
  registry.Add<MultipleCullGroupController>("MultipleCullGroupController")
      .Field("Radius", &MultipleCullGroupController::Radius)
      .Field("Offset", &MultipleCullGroupController::Offset);
}

}  // namespace vorlan
