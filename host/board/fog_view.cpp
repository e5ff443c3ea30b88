/*
 * Builds an area's fog pieces and carries its stage, click and lock state to them, including
 * pieces that arrive late. Apply empties the old slots, then either requests each piece at once or
 * hands spheres to a visibility group whose callbacks load and return pieces. Both ways end in
 * Place, which initialises a piece and replays the state kept in the view. Slots, positions,
 * numbers and spheres share one index, so positions must be added before Apply. On a piece,
 * highlight and thin fog share one overlay renderer, and Init stops running fades.
 */
#include "host/board/fog_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "host/content/addressable_loader.h"
#include "host/pool/game_object_pool.h"

namespace vorlan {

void FogPieceView::Init(std::int32_t index) {
  // A fade left from earlier use would overwrite the restored alpha on its next frame.
  StopAllCoroutines();
  engine::SpriteRenderer* fog = m_renderer.Get();
  engine::SpriteRenderer* extra = m_extraRenderer.Get();
  // Captured once, because a reused piece may come back faded: reading again after UnlockPiece
  // would keep alpha 0 as the template colour.
  if (!m_coloursKept) {
    if (fog) m_rendererColor = fog->color;
    if (extra) m_extraColor = extra->color;
    m_coloursKept = true;
  }
  m_index = index;
  if (fog) {
    fog->color = m_rendererColor;
    fog->SetEnabled(true);
  }
  if (extra) {
    extra->color = m_extraColor;
    extra->transform().SetLocalPosition({0.0f, 0.0f, -1.0f});
  }
  SetOverlayActive(false);
  SetClickable(true);
  m_highlighting = false;
}

void FogPieceView::SetOverlayActive(bool active) {
  if (engine::SpriteRenderer* extra = m_extraRenderer.Get()) extra->sceneObject().SetActive(active);
}

void FogPieceView::PlayHightAnimation() {
  m_highlighting = true;
  if (engine::SpriteRenderer* extra = m_extraRenderer.Get()) {
    extra->sprite = m_highlightSprite;
    extra->sharedMaterial = m_highlightMat;
  }
  SetOverlayActive(true);
}

void FogPieceView::StopHightlightAnimation() {
  // Thin fog uses the same overlay, so a stop without a running highlight must not hide it.
  if (!m_highlighting) return;
  SetOverlayActive(false);
  m_highlighting = false;
}

void FogPieceView::OnConditionSatisfied() {
  if (engine::SpriteRenderer* fog = m_renderer.Get()) fog->SetEnabled(false);
  if (engine::SpriteRenderer* extra = m_extraRenderer.Get()) {
    extra->sprite = m_thinFogSprite;
    extra->sharedMaterial = m_thinFogMat;
    // Moves the overlay from the z of -1 set by Init; it stays at 400 until the next Init.
    extra->transform().SetLocalPosition({0.0f, 0.0f, 400.0f});
  }
  SetOverlayActive(true);
}

void FogPieceView::OnUnlock() { StartFade(0.0f, 0.2f, false); }

void FogPieceView::UnlockPiece() {
  SetClickable(false);
  StartFade(0.0f, 0.5f, true);
}

void FogPieceView::OnUpdatePiece(bool bLock) {
  SetOverlayActive(false);
  if (engine::SpriteRenderer* fog = m_renderer.Get()) fog->SetEnabled(bLock);
  SetClickable(bLock);
}

bool FogPieceView::clickable() const {
  const engine::Collider2D* collider = m_collider.Get();
  return collider && collider->enabled();
}

void FogPieceView::SetClickable(bool value) {
  if (engine::Collider2D* collider = m_collider.Get()) collider->SetEnabled(value);
}

void FogPieceView::StartFade(float destAlpha, float time, bool bRender) {
  if (!isActiveAndEnabled()) return;  // a task would stop at once; nothing shows anyway
  StartCoroutine(FadeCoroutine(destAlpha, time, bRender));
}

engine::FrameTask FogPieceView::FadeCoroutine(float destAlpha, float time, bool bRender) {
  // The reference is resolved again after each wait, since the renderer can be destroyed between
  // frames.
  engine::Ref<engine::SpriteRenderer> target = bRender ? m_renderer : m_extraRenderer;
  engine::SpriteRenderer* renderer = target.Get();
  if (!renderer) co_return;
  const float src = renderer->color.a;
  float timer = 0.0f;
  while (timer < time) {
    renderer = target.Get();
    if (!renderer) co_return;
    // Linear blend from the starting alpha: from 1 to 0 over 0.5 s, a timer of 0.125 gives 1 +
    // 0.25 * (0 - 1) = 0.75.
    renderer->color.a = src + std::clamp(timer / time, 0.0f, 1.0f) * (destAlpha - src);
    co_await engine::NextFrame();
    engine::Player* player = engine::Player::Current();
    // Without a player there is no frame time, so the whole duration is added and the fade ends
    // after one frame.
    timer += player ? static_cast<float>(player->deltaTime()) : time;
  }
  // The loop exits once the timer reaches time, before writing that value, so the exact target is
  // set here.
  if ((renderer = target.Get())) renderer->color.a = destAlpha;
}

// FogView -------------------------------------------------------------------------------------

glm::vec3 FogView::RootPosition() const {
  const engine::Transform* root = m_fogRoot.Get();
  return root ? root->position() : glm::vec3(0.0f);
}

void FogView::AddFogPiecePosition(glm::vec3 pos, std::int32_t index) {
  // The root's position is added now, so moving the root later does not change stored positions.
  m_positions.push_back(pos + RootPosition());
  m_numbers.push_back(index);
}

engine::Camera* FogView::cam() {
  if (!m_cam) {
    engine::SceneObject* tagged = engine::SceneObject::FindWithTag("MainCamera");
    if (tagged) m_cam = tagged->GetComponent<engine::Camera>();
  }
  return m_cam.Get();
}

std::shared_ptr<engine::AssetReference> FogView::PieceTemplate() const {
  if (m_fogPieceIndex < 0 || static_cast<std::size_t>(m_fogPieceIndex) >= m_fogPieces.size()) return nullptr;
  return m_fogPieces[static_cast<std::size_t>(m_fogPieceIndex)];
}

// Static, so a load that answers after its view is gone can still hand the object back.
void FogView::Return(engine::SceneObject* go) {
  if (!go) return;
  if (GameObjectPool* pool = GameObjectPool::Instance()) pool->Recycle(go);
  else engine::Object::Destroy(go);
}

void FogView::ReturnPieces() {
  std::vector<Slot> slots = std::move(m_fogs);
  m_fogs.clear();  // loads still in flight find no slot with their ticket and go back
  for (const Slot& slot : slots)
    if (FogPieceView* piece = slot.piece.Get()) Return(&piece->sceneObject());
}

void FogView::Apply(std::int32_t idx) {
  m_fogPieceIndex = idx;
  ReturnPieces();
  // The old group reads m_spheres by pointer, so it is disposed before that array is refilled
  // below.
  Clear();
  // One empty slot per position, even when the template check below fails.
  m_fogs.assign(m_positions.size(), Slot{});
  if (!PieceTemplate()) {
    engine::Log::Error(fmt::format("[Others]FogView {}: no piece template {} of {}", sceneObject().name(), idx,
                                   m_fogPieces.size()));
    return;
  }
  if (!m_dynamicFog) {
    StartStaticBuild();
    return;
  }
  m_spheres.clear();
  // Same order as m_positions, so the index in a visibility change is also the slot index. The
  // vector must not be resized while the group lives.
  for (const glm::vec3& p : m_positions) m_spheres.push_back({p, m_fogRadius});
  m_cullingGroup = engine::VisibilityGroup::Create();
  m_cullingGroup->SetTargetCamera(cam());
  m_cullingGroup->SetBoundingSpheres(m_spheres.data(), static_cast<int>(m_spheres.size()));
  m_cullingGroup->SetBoundingSphereCount(static_cast<int>(m_spheres.size()));
  engine::Ref<FogView> self(this);
  m_cullingGroup->SetCallback([self](const engine::VisibilityGroup::StateChange& change) {
    if (FogView* view = self.Get()) view->OnVisibilityChanged(change.index, change.isVisible);
  });
}

void FogView::StartStaticBuild() {
  // Apply has already checked that the template exists.
  const std::string key = PieceTemplate()->AssetGUID();
  const glm::quat unrotated(1.0f, 0.0f, 0.0f, 0.0f);
  engine::Ref<FogView> self(this);
  for (std::size_t i = 0; i < m_fogs.size(); ++i) {
    const std::uint64_t ticket = ++m_tickets;
    // Set before the load starts, so an answer given during the call still matches. Tickets start
    // at 1, leaving 0 to mean no load.
    m_fogs[i].pending = ticket;
    AddressableLoader::LoadPrefab(key, m_fogRoot.Get(), m_positions[i], unrotated,
                                  [self, i, ticket](engine::SceneObject* go) {
                                    FogView* view = self.Get();
                                    // With three positions, a first build takes tickets 1 to 3 and
                                    // a second 4 to 6; a late answer with ticket 2 finds 5 pending
                                    // in slot 1 and is returned.
                                    const bool current = view && i < view->m_fogs.size() && view->m_fogs[i].pending == ticket;
                                    if (!current) {
                                      Return(go);  // overtaken by a later build
                                      return;
                                    }
                                    view->m_fogs[i].pending = 0;
                                    if (go) view->Place(i, go);
                                  });
  }
}

void FogView::OnVisibilityChanged(int index, bool visible) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_fogs.size()) return;
  const auto i = static_cast<std::size_t>(index);
  Slot& slot = m_fogs[i];
  if (!visible) {
    slot.pending = 0;  // a load in flight returns its piece when it answers
    if (FogPieceView* piece = slot.piece.Get()) {
      slot.piece = nullptr;
      Return(&piece->sceneObject());
    }
    return;
  }
  // One piece or one load per slot; a repeated visible event must not request a second.
  if (slot.piece || slot.pending) return;
  GameObjectPool* pool = GameObjectPool::Instance();
  std::shared_ptr<engine::AssetReference> asset = PieceTemplate();
  if (!pool || !asset) return;
  const std::uint64_t ticket = ++m_tickets;
  slot.pending = ticket;
  engine::Ref<FogView> self(this);
  // The pool is given the position relative to the root, unlike the static build, which passes the
  // stored one.
  pool->LoadPrefab(asset, m_fogRoot.Get(), m_positions[i] - RootPosition(), [self, i, ticket](engine::SceneObject* go) {
    FogView* view = self.Get();
    const bool current = view && i < view->m_fogs.size() && view->m_fogs[i].pending == ticket;
    if (!current) {
      Return(go);  // the sphere left or the area was rebuilt while it loaded
      return;
    }
    // A failed load leaves the slot empty with nothing pending, so the next visible event tries
    // again.
    view->m_fogs[i].pending = 0;
    if (go) view->Place(i, go);
  });
}

void FogView::Place(std::size_t slot, engine::SceneObject* go) {
  FogPieceView* piece = go->GetComponent<FogPieceView>();
  if (!piece) {
    engine::Log::Error(fmt::format("[Others]FogView {}: piece {} has no FogPieceView", sceneObject().name(), go->name()));
    Return(go);
    return;
  }
  m_fogs[slot].piece = piece;
  const std::int32_t number = m_numbers[slot];
  piece->Init(number);
  // At most one of the two stages holds: highlighting is refused once unlockable, and
  // OnConditionSatisfied ends the highlight first.
  if (m_isHighlight) piece->PlayHightAnimation();
  if (m_isUnlockable) piece->OnConditionSatisfied();
  piece->SetClickable(m_isClickable);
  // Applied last because a stored lock state overrides the overlay, fog and collider set above.
  if (auto stored = m_mapFogPiecesSt.find(number); stored != m_mapFogPiecesSt.end()) piece->OnUpdatePiece(stored->second);
}

template <typename F>
static void ForEachPiece(const std::vector<FogPieceView*>& pieces, F f) {
  for (FogPieceView* piece : pieces)
    if (piece) f(*piece);
}

std::vector<FogPieceView*> FogView::pieces() const {
  std::vector<FogPieceView*> out;
  out.reserve(m_fogs.size());
  for (const Slot& slot : m_fogs) out.push_back(slot.piece.Get());
  return out;
}

int FogView::pieceCount() const {
  return static_cast<int>(std::count_if(m_fogs.begin(), m_fogs.end(), [](const Slot& s) { return s.piece.Get() != nullptr; }));
}

int FogView::pendingCount() const {
  return static_cast<int>(std::count_if(m_fogs.begin(), m_fogs.end(), [](const Slot& s) { return s.pending != 0; }));
}

void FogView::PlayHightlightAnimation() {
  if (m_isUnlockable) return;
  // Kept in the view so that pieces placed later start highlighted too.
  m_isHighlight = true;
  ForEachPiece(pieces(), [](FogPieceView& p) { p.PlayHightAnimation(); });
  if (engine::Animator* animator = m_animator.Get()) {
    animator->SetEnabled(true);
    animator->Play("FogClick");
  }
}

void FogView::StopHighlightAnimation() {
  if (!m_isHighlight) return;
  m_isHighlight = false;
  ForEachPiece(pieces(), [](FogPieceView& p) { p.StopHightlightAnimation(); });
}

void FogView::OnConditionSatisfied() {
  // Must come before the thin fog is shown, since stopping a highlight hides the shared overlay.
  StopHighlightAnimation();
  m_isUnlockable = true;
  ForEachPiece(pieces(), [](FogPieceView& p) { p.OnConditionSatisfied(); });
  if (engine::Animator* animator = m_animator.Get()) {
    animator->SetEnabled(true);
    animator->Play("FogThinIdle");
  }
}

void FogView::Unlock() {
  ForEachPiece(pieces(), [](FogPieceView& p) { p.OnUnlock(); });
}

void FogView::UnlockPiece(std::int32_t index) {
  ForEachPiece(pieces(), [index](FogPieceView& p) {
    if (p.IsSame(index)) p.UnlockPiece();
  });
}

void FogView::OnUpdatePiece(std::int32_t index, bool bLock) {
  // Recorded even when no piece has that number at the moment; Place applies it when one appears,
  // also after another Apply.
  m_mapFogPiecesSt[index] = bLock;
  ForEachPiece(pieces(), [index, bLock](FogPieceView& p) {
    if (p.IsSame(index)) p.OnUpdatePiece(bLock);
  });
}

void FogView::SetCollidersEnabled(bool enable) {
  m_isClickable = enable;
  ForEachPiece(pieces(), [enable](FogPieceView& p) { p.SetClickable(enable); });
}

bool FogView::IsHit(const engine::Collider2D* collider) const {
  // Without this check, a null argument would match a piece that has no collider.
  if (!collider) return false;
  for (const Slot& slot : m_fogs)
    if (const FogPieceView* piece = slot.piece.Get(); piece && piece->m_collider.Get() == collider) return true;
  return false;
}

void FogView::Clear() {
  // Pieces stay in their slots; only visibility tracking ends, and a second call does nothing.
  if (m_cullingGroup) m_cullingGroup->Dispose();
  m_cullingGroup.reset();
}

// The group must go before m_spheres, which it reads, is destroyed with the view.
void FogView::OnDestroy() { Clear(); }

}  // namespace vorlan
