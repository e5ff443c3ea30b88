/*
 * Fills the component registry, which ties type names to classes and field names to their data
 * members. The engine's own component sets come first, then the asset type for element animations,
 * then the board's components, with the hooks of the board effects registered in between. A member
 * without a Field line is left out of its type's description.
 */
#include "host/board/board_components.h"

#include "engine/content/asset_reference_field.h"
#include "engine/motion/motion_components.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_components.h"
#include "engine/serial/component_registry.h"
#include "host/board/bezier_move.h"
#include "host/board/board_effects.h"
#include "host/board/cull_group.h"
#include "host/board/element_sprite.h"
#include "host/board/element_text.h"
#include "host/board/element_animation.h"
#include "host/board/element_effect_player.h"
#include "host/board/element_root.h"
#include "host/board/fog_view.h"

namespace vorlan {

// To add a component, include its header and give it an Add, with a Field for each member that
// data may set. The compiler checks the member pointer but not the string, so a member can be
// renamed in C++ without touching data as long as its string is kept.
void RegisterBoardComponents() {
  engine::RegisterRenderComponents();
  engine::RegisterMotionComponents();
  engine::RegisterPhysicsComponents();
  // Registers the asset type that ElementAnimation::animations points to; this goes to the
  // data-asset types, not to the component registry used below.
  RegisterElementAnimationData();
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<ElementAnimation>("ElementAnimation").Field("animations", &ElementAnimation::animations);
  // The two lists are addressed together: effect index 203 plays effectAssets[3] under
  // EffectParents[2], so reordering either list in data changes what existing indices show.
  registry.Add<ElementEffectPlayer>("ElementEffectPlayer")
      .Field("effectAssets", &ElementEffectPlayer::effectAssets)
      .Field("EffectParents", &ElementEffectPlayer::EffectParents);
  registry.Add<ElementRoot>("ElementRoot")
      .Field("DEFAULT_UPDATE", &ElementRoot::DEFAULT_UPDATE)
      .Field("m_cam", &ElementRoot::m_cam);
  registry.Add<CullGroupController>("CullGroupController")
      .Field("Radius", &CullGroupController::Radius)
      .Field("Offset", &CullGroupController::Offset);
  // Adds no component: it registers the animator state behaviour and the message handler.
  // CausticEffect and DestroyGameObject from the same header get their own Add below.
  RegisterBoardEffects();
  // No fields, as each move is passed to MoveTo at run time; the same holds for the manager.
  registry.Add<BezierMove2D>("BezierMove2D");
  registry.Add<BezierMoveManager>("BezierMoveManager");
  // Start writes m_offsetScaling to the renderer, so a later edit needs ApplySettings again. The
  // other three are read in each Step and take effect by themselves.
  registry.Add<CausticEffect>("CausticEffect")
      .Field("m_offsetScaling", &CausticEffect::m_offsetScaling)
      .Field("m_fps", &CausticEffect::m_fps)
      .Field("m_intensity", &CausticEffect::m_intensity)
      .Field("m_frames", &CausticEffect::m_frames);
  registry.Add<DestroyGameObject>("DestroyGameObject").Field("obj", &DestroyGameObject::obj);
  registry.Add<ElementSprite>("ElementSprite")
      .Field("content", &ElementSprite::content)
      .Field("UseConfigScaleAll", &ElementSprite::UseConfigScaleAll);
  registry.Add<ElementInUI>("ElementInUI")
      .Field("content", &ElementInUI::content)
      .Field("UseConfigScaleAll", &ElementInUI::UseConfigScaleAll);
  registry.Add<FilledSpriteRenderer>("FilledSpriteRenderer")
      .Field("m_sprite", &FilledSpriteRenderer::m_sprite)
      .Field("m_material", &FilledSpriteRenderer::m_material)
      .Field("m_color", &FilledSpriteRenderer::m_color)
      .Field("m_fillMethod", &FilledSpriteRenderer::m_fillMethod)
      .Field("m_fillOrigin", &FilledSpriteRenderer::m_fillOrigin)
      .Field("m_fillClockwise", &FilledSpriteRenderer::m_fillClockwise)
      .Field("m_fillAmount", &FilledSpriteRenderer::m_fillAmount);
  registry.Add<ElementTextManager>("ElementTextManager")
      .Field("m_textSpriteShader", &ElementTextManager::m_textSpriteShader)
      .Field("m_blitShader", &ElementTextManager::m_blitShader)
      .Field("m_maxSize", &ElementTextManager::m_maxSize)
      .Field("m_globalCharacterScale", &ElementTextManager::m_globalCharacterScale)
      .Field("m_maxElmentScale", &ElementTextManager::m_maxElmentScale)
      .Field("m_globalBearingY", &ElementTextManager::m_globalBearingY)
      .Field("m_baseElementSize", &ElementTextManager::m_baseElementSize)
      .Field("m_spriteCharacterSize", &ElementTextManager::m_spriteCharacterSize);
  registry.Add<ElementText>("ElementText")
      .Field("SpriteScale", &ElementText::SpriteScale)
      .Field("Left", &ElementText::Left)
      .Field("Right", &ElementText::Right)
      .Field("Bottom", &ElementText::Bottom);
  registry.Add<FogPieceView>("FogPieceView")
      .Field("m_renderer", &FogPieceView::m_renderer)
      .Field("m_extraRenderer", &FogPieceView::m_extraRenderer)
      .Field("m_highlightSprite", &FogPieceView::m_highlightSprite)
      .Field("m_highlightMat", &FogPieceView::m_highlightMat)
      .Field("m_thinFogSprite", &FogPieceView::m_thinFogSprite)
      .Field("m_thinFogMat", &FogPieceView::m_thinFogMat)
      .Field("m_collider", &FogPieceView::m_collider);
  registry.Add<FogView>("FogView")
      .Field("m_fogPieces", &FogView::m_fogPieces)
      .Field("m_dynamicFog", &FogView::m_dynamicFog)
      .Field("m_fogRadius", &FogView::m_fogRadius)
      .Field("m_animator", &FogView::m_animator)
      .Field("m_fogRoot", &FogView::m_fogRoot);
  // Both values are read when a sphere is added, so a change applies to later AddBoundingSphere
  // calls and not to spheres already in the list.
  registry.Add<MultipleCullGroupController>("MultipleCullGroupController")
      .Field("Radius", &MultipleCullGroupController::Radius)
      .Field("Offset", &MultipleCullGroupController::Offset);
}

}  // namespace vorlan
