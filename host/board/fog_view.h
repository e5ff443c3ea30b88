#pragma once
// Fog of war over locked board regions. A FogView is one fog area: numbered pieces at positions
// a script supplies, made from one of the area's piece templates, driven through the stages
// plain -> highlighted -> unlockable (thin fog) -> unlocked. A static area makes every piece at
// once; a dynamic one keeps only the pieces whose bounding sphere the main camera sees, taken
// from and returned to the object pool as the view moves. FogPieceView is the component on each
// piece. Main thread only.
//
// Loads in flight are tracked per slot: an answer for a slot whose sphere left, or for a build
// that a later Apply replaced, goes straight back to the pool (or is destroyed), so no piece is
// duplicated or stranded. Every piece, static or dynamic, gets its number and its stored lock
// state when it appears, and Init restores the colours the template had.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/content/asset_reference.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "engine/motion/animator.h"
#include "engine/motion/visibility_group.h"
#include "engine/physics/physics2d.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace vorlan {

class FogPieceView : public engine::Behaviour {
 public:
  engine::Ref<engine::SpriteRenderer> m_renderer;
  engine::Ref<engine::SpriteRenderer> m_extraRenderer;  // overlay on a child object
  std::shared_ptr<engine::Sprite> m_highlightSprite;
  std::shared_ptr<engine::Material> m_highlightMat;
  std::shared_ptr<engine::Sprite> m_thinFogSprite;
  std::shared_ptr<engine::Material> m_thinFogMat;
  engine::Ref<engine::Collider2D> m_collider;

  // Number, fog shown, overlay hidden at (0, 0, -1), collider on, template colours back, fades
  // stopped.
  void Init(std::int32_t index);
  bool IsSame(std::int32_t index) const { return m_index == index; }
  void PlayHightAnimation();
  void StopHightlightAnimation();
  void OnConditionSatisfied();
  void OnUnlock();     // the overlay fades out in 0.2 s
  void UnlockPiece();  // collider off, the fog fades out in 0.5 s
  void OnUpdatePiece(bool bLock);
  bool clickable() const;
  void SetClickable(bool value);

  std::int32_t index() const { return m_index; }
  bool highlighting() const { return m_highlighting; }
  std::string_view TypeName() const override { return "FogPieceView"; }

 private:
  // Alpha from its current value to destAlpha over time (scaled) seconds; ends exactly at it.
  engine::FrameTask FadeCoroutine(float destAlpha, float time, bool bRender);
  void StartFade(float destAlpha, float time, bool bRender);
  void SetOverlayActive(bool active);

  bool m_highlighting = false;
  std::int32_t m_index = 0;
  bool m_coloursKept = false;  // the template's colours, kept at the first Init and restored by later ones
  glm::vec4 m_rendererColor{1.0f};
  glm::vec4 m_extraColor{1.0f};
};

class FogView : public engine::Behaviour {
 public:
  std::vector<std::shared_ptr<engine::AssetReference>> m_fogPieces;
  bool m_dynamicFog = false;
  float m_fogRadius = 1.0f;
  engine::Ref<engine::Animator> m_animator;
  engine::Ref<engine::Transform> m_fogRoot;

  // A piece numbered index at pos relative to the fog root; numbers are unique in an area.
  void AddFogPiecePosition(glm::vec3 pos, std::int32_t index);
  // (Re)builds the pieces from template idx; the pieces of an earlier build go to the pool.
  void Apply(std::int32_t idx);
  void PlayHightlightAnimation();
  void StopHighlightAnimation();
  void OnConditionSatisfied();
  void Unlock();
  void UnlockPiece(std::int32_t index);
  void OnUpdatePiece(std::int32_t index, bool bLock);
  void SetCollidersEnabled(bool enable);
  bool IsHit(const engine::Collider2D* collider) const;
  // Releases the visibility group.
  void Clear();

  engine::Camera* cam();
  // The pieces, one slot per position (null: empty or loading).
  std::vector<FogPieceView*> pieces() const;
  int pieceCount() const;
  int pendingCount() const;
  bool isHighlight() const { return m_isHighlight; }
  bool isUnlockable() const { return m_isUnlockable; }
  const std::vector<glm::vec3>& positions() const { return m_positions; }
  engine::VisibilityGroup* cullingGroup() const { return m_cullingGroup.get(); }
  std::string_view TypeName() const override { return "FogView"; }

 protected:
  void OnDestroy() override;

 private:
  struct Slot {
    engine::Ref<FogPieceView> piece;
    std::uint64_t pending = 0;  // ticket of the load in flight, 0 for none
  };

  void ReturnPieces();
  void StartStaticBuild();
  void OnVisibilityChanged(int index, bool visible);
  // Numbers a new piece and joins it to the area's stage and its stored lock state.
  void Place(std::size_t slot, engine::SceneObject* go);
  static void Return(engine::SceneObject* go);
  std::shared_ptr<engine::AssetReference> PieceTemplate() const;
  glm::vec3 RootPosition() const;

  std::vector<glm::vec3> m_positions;
  std::vector<std::int32_t> m_numbers;  // piece number per position
  std::vector<Slot> m_fogs;
  std::shared_ptr<engine::VisibilityGroup> m_cullingGroup;
  std::vector<engine::BoundingSphere> m_spheres;  // the array the group reads
  engine::Ref<engine::Camera> m_cam;
  bool m_isHighlight = false;
  bool m_isUnlockable = false;
  bool m_isClickable = true;
  std::int32_t m_fogPieceIndex = 0;
  std::map<std::int32_t, bool> m_mapFogPiecesSt;
  std::uint64_t m_tickets = 0;   // source of load tickets
};

}  // namespace vorlan
