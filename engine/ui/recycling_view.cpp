/*
 * Keeps a table of line starts and moves a small set of item objects onto the rows in view.
 * Measure fills the table; the content length, scroll limit, item placement and search for visible
 * rows all read it, so it has to run first after a change of count or layout. Drags, the wheel and
 * direct calls change scroll_, then UpdateContent shifts the content and UpdateItems passes items
 * from rows leaving the view to rows coming in. LateUpdate adds inertia and the spring while no
 * drag is under way.
 */
#include "engine/ui/recycling_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/player.h"

namespace engine {
namespace {

// A critically damped spring towards target (the usual smooth-damp step).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  // Approximates e^-x without calling an exponential. Going from 100 to 0 at rest with smoothTime
  // 0.1 and dt 0.02, x is 0.4, exp about 0.67 and temp 40, so the result is about 94 and velocity
  // about -536.
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * exp;
  float result = target + (change + temp) * exp;
  if ((target - current > 0) == (result > target)) {  // no overshoot
    result = target;
    velocity = 0;
  }
  return result;
}

// How far content dragged `overflow` past an end moves: less and less, never a whole viewport.
float RubberDelta(float overflow, float viewport) {
  if (viewport <= 0) return 0;
  // Keeps the sign of overflow. With a viewport of 400, dragging 100 past the end moves about 48,
  // and 1000 about 232.
  return (1.0f - 1.0f / (std::fabs(overflow) * 0.55f / viewport + 1.0f)) * viewport * (overflow < 0 ? -1.0f : 1.0f);
}

}  // namespace

void RecyclingView::Awake() { EnsureContent(); }

// Also called by the methods that set rows or scroll, so they work before Awake has run. The
// content gets its parent before UpdateContent places it, since its position is measured from the
// parent.
void RecyclingView::EnsureContent() {
  if (content_) return;
  if (!sceneObject().GetComponent<RectTransform>()) sceneObject().AddComponent<RectTransform>();
  SceneObject* content = SceneObject::Create("Content", sceneObject().scene());
  content->transform().SetParent(&transform(), false);
  content_ = content->AddComponent<RectTransform>();
  UpdateContent();
}

bool RecyclingView::vertical() const {
  return layout == Layout::Vertical || (layout == Layout::Grid && !gridScrollsHorizontally);
}

int RecyclingView::lineCount() const {
  if (!grid()) return count_;
  const int per = std::max(1, perLine);
  // Rounds up so that a partly filled last line counts: 10 rows at 4 per line make 3 lines.
  return (count_ + per - 1) / per;
}

float RecyclingView::viewportLength() const {
  const RectTransform* rect = sceneObject().GetComponent<RectTransform>();
  if (!rect) return 0;
  const glm::vec2 size = rect->rect().size;
  return vertical() ? size.y : size.x;
}

float RecyclingView::contentLength() const {
  const float padStart = vertical() ? padding.top : padding.left;
  const float padEnd = vertical() ? padding.bottom : padding.right;
  // The last table entry already includes the start padding. Before the first Measure the table is
  // empty and the two paddings alone count.
  return (lineStart_.empty() ? padStart : lineStart_.back()) + padEnd;
}

float RecyclingView::maxScroll() const { return std::max(0.0f, contentLength() - viewportLength()); }

float RecyclingView::LineStart(int index) const {
  const int line = LineOf(index);
  return index >= 0 && index < count_ ? lineStart_[static_cast<std::size_t>(line)] : 0.0f;
}

float RecyclingView::LineLength(int index) const {
  if (index < 0 || index >= count_) return 0;
  const auto line = static_cast<std::size_t>(LineOf(index));
  const float along = vertical() ? spacing.y : spacing.x;
  // The next line's start includes the gap, while the final end entry has none. Three lines of 40
  // with a gap of 10 start at 0, 50 and 100 and end at 140, so 50 - 10 - 0 and 140 - 100 both give
  // 40.
  const float end =
      line + 1 < static_cast<std::size_t>(lineCount()) ? lineStart_[line + 1] - along : lineStart_[line + 1];
  return end - lineStart_[line];
}

void RecyclingView::Measure() {
  const int lines = lineCount();
  const float along = vertical() ? spacing.y : spacing.x;
  const float fixed = vertical() ? itemSize.y : itemSize.x;
  lineStart_.resize(static_cast<std::size_t>(lines) + 1);
  float at = vertical() ? padding.top : padding.left;
  for (int i = 0; i < lines; ++i) {
    lineStart_[static_cast<std::size_t>(i)] = at;
    const float length = !grid() && measure ? measure(i) : fixed;
    // Negative or non-finite sizes count as 0, so with non-negative spacing the starts never
    // decrease, which the binary searches in UpdateItems depend on. No gap follows the last line.
    at += std::max(0.0f, std::isfinite(length) ? length : 0.0f) + (i + 1 < lines ? along : 0.0f);
  }
  lineStart_[static_cast<std::size_t>(lines)] = at;
}

void RecyclingView::SetItemCount(int count) {
  EnsureContent();
  count_ = std::max(0, count);
  RefreshAll();
}

void RecyclingView::RefreshAll() {
  EnsureContent();
  Measure();
  // Has to follow Measure, which sets the new limit; otherwise a list that got shorter would be
  // placed past its end.
  scroll_ = std::clamp(scroll_, 0.0f, maxScroll());
  UpdateContent();
  UpdateItems(true);
}

void RecyclingView::RefreshItem(int index) {
  if (index < 0 || index >= count_) return;
  if (!grid() && measure) {
    const float before = LineLength(index);
    const float after = std::max(0.0f, measure(index));
    if (after != before) {
      const float shift = after - before;
      // Later starts move by the difference, the end entry included, so no other row is measured
      // again. A scroll position now past the end is not clamped here; LateUpdate brings it back.
      for (std::size_t i = static_cast<std::size_t>(index) + 1; i < lineStart_.size(); ++i) lineStart_[i] += shift;
      UpdateContent();
    }
  }
  if (RecyclingViewItem* item = ItemFor(index)) Bind(*item, index);
  UpdateItems(false);
}

RecyclingViewItem* RecyclingView::ItemFor(int index) const {
  if (shown_.empty() || index < shownFirst_ || index > lastShown()) return nullptr;
  return shown_[static_cast<std::size_t>(index - shownFirst_)].Get();
}

void RecyclingView::JumpTo(int index, float alignment) {
  if (count_ == 0) return;
  index = std::clamp(index, 0, count_ - 1);
  alignment = std::clamp(alignment, 0.0f, 1.0f);
  velocity_ = springVelocity_ = 0;
  // Alignment is the share of the free room left before the line. A line at 1000, 40 long, in a
  // viewport of 400 with alignment 1 gives 1000 - 360 = 640, so both end at 1040.
  const float target = LineStart(index) - (viewportLength() - LineLength(index)) * alignment;
  SetScrollPosition(target);
}

void RecyclingView::SetScrollPosition(float position) {
  EnsureContent();
  // A non-finite position becomes 0. Velocity is left alone, so a glide continues from here unless
  // the caller clears it, as JumpTo does.
  scroll_ = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, maxScroll());
  UpdateContent();
  UpdateItems(false);
}

void RecyclingView::UpdateContent() {
  RectTransform* content = content_.Get();
  if (!content) return;
  if (vertical()) {
    content->anchorMin = {0, 1};
    content->anchorMax = {1, 1};
    content->pivot = {0.5f, 1};
    content->sizeDelta = {0, contentLength()};
    // With y up, a positive offset lifts the content and brings later rows into view; the
    // horizontal case needs a negative x instead.
    content->anchoredPosition = {0, scroll_};
  } else {
    content->anchorMin = {0, 0};
    content->anchorMax = {0, 1};
    content->pivot = {0, 0.5f};
    content->sizeDelta = {contentLength(), 0};
    content->anchoredPosition = {-scroll_, 0};
  }
  content->UpdateTransform();
}

void RecyclingView::Place(RecyclingViewItem& item) const {
  RectTransform* rect = item.rect();
  if (!rect) return;
  const float start = LineStart(item.index_);
  const float length = LineLength(item.index_);
  if (grid()) {
    const int slot = item.index_ % std::max(1, perLine);
    rect->anchorMin = rect->anchorMax = {0, 1};
    rect->pivot = {0, 1};
    rect->sizeDelta = itemSize;
    rect->anchoredPosition =
        vertical() ? glm::vec2(padding.left + static_cast<float>(slot) * (itemSize.x + spacing.x), -start)
                   : glm::vec2(start, -(padding.top + static_cast<float>(slot) * (itemSize.y + spacing.y)));
  } else if (vertical()) {
    rect->anchorMin = {0, 1};
    rect->anchorMax = {1, 1};
    rect->pivot = {0.5f, 1};
    rect->sizeDelta = {-(padding.left + padding.right), length};
    // The centre pivot shifts by half the difference of the paddings. With 20 left and 10 right,
    // the width shrinks by 30 and the shift is 5, which leaves exactly 20 and 10 at the sides.
    rect->anchoredPosition = {(padding.left - padding.right) * 0.5f, -start};
  } else {
    rect->anchorMin = {0, 0};
    rect->anchorMax = {0, 1};
    rect->pivot = {0, 0.5f};
    rect->sizeDelta = {length, -(padding.top + padding.bottom)};
    rect->anchoredPosition = {start, (padding.bottom - padding.top) * 0.5f};
  }
  rect->UpdateTransform();
}

RecyclingViewItem* RecyclingView::TakeItem() {
  while (!pool_.empty()) {
    RecyclingViewItem* item = pool_.back().Get();
    pool_.pop_back();
    if (!item || item->sceneObject().IsDestroyPending()) continue;
    if (!item->sceneObject().activeSelf()) item->sceneObject().SetActive(true);
    return item;
  }
  SceneObject* object = create ? create() : SceneObject::Create("Item", sceneObject().scene());
  if (!object) {
    Log::Error("[UI] RecyclingView " + name() + ": create made no item");
    return nullptr;
  }
  if (!object->GetComponent<RectTransform>()) object->AddComponent<RectTransform>();
  object->transform().SetParent(&content_->transform(), false);
  RecyclingViewItem* item = object->GetComponent<RecyclingViewItem>();
  if (!item) item = object->AddComponent<RecyclingViewItem>();
  item->view_ = this;
  ++created_;
  return item;
}

void RecyclingView::Bind(RecyclingViewItem& item, int index) {
  // Set before the hook runs, so bind can read item.index().
  item.index_ = index;
  if (bind) bind(item, index);
}

void RecyclingView::UpdateItems(bool rebindAll) {
  if (!content_) return;
  lastViewport_ = viewportLength();
  const int lines = lineCount();
  int firstIndex = 0, lastIndex = -1;
  if (lines > 0) {
    const float lo = scroll_ - margin, hi = scroll_ + lastViewport_ + margin;
    const auto begin = lineStart_.begin(), end = lineStart_.begin() + lines;
    int first = static_cast<int>(std::upper_bound(begin, end, lo) - begin) - 1;
    first = std::max(0, first);
    if (first + 1 < lines &&
        lineStart_[static_cast<std::size_t>(first)] + LineLength(first * std::max(1, grid() ? perLine : 1)) <= lo)
      ++first;
    const int last = static_cast<int>(std::lower_bound(begin, end, hi) - begin) - 1;
    const int per = grid() ? std::max(1, perLine) : 1;
    if (last >= first) {
      firstIndex = first * per;
      lastIndex = std::min(count_ - 1, (last + 1) * per - 1);
    }
  }
  // Items leaving the range go to the pool; the rows coming in take them.
  for (std::size_t k = 0; k < shown_.size(); ++k) {
    const int index = shownFirst_ + static_cast<int>(k);
    if (shown_[k] && (index < firstIndex || index > lastIndex)) pool_.push_back(shown_[k]);
  }
  next_.clear();
  for (int index = firstIndex; index <= lastIndex; ++index) {
    RecyclingViewItem* item = nullptr;
    bool fresh = true;
    if (!shown_.empty() && index >= shownFirst_ && index <= lastShown()) {
      item = shown_[static_cast<std::size_t>(index - shownFirst_)].Get();
      fresh = item == nullptr || item->sceneObject().IsDestroyPending();
      if (fresh) item = nullptr;
    }
    if (!item) item = TakeItem();
    if (item) {
      // A row that keeps its item is just placed again, which saves a bind call on every scroll
      // step.
      if (fresh || rebindAll) Bind(*item, index);
      Place(*item);
    }
    // Added even when no item could be made, because ItemFor and the next update find a row by its
    // offset from shownFirst_.
    next_.emplace_back(item);
  }
  std::swap(shown_, next_);
  shownFirst_ = lastIndex >= firstIndex ? firstIndex : -1;
  // Switching off comes last, so an item handed straight from an outgoing row to an incoming one
  // stays active; the leftovers in the pool are put to sleep here.
  for (const auto& spare : pool_)
    if (RecyclingViewItem* item = spare.Get(); item && item->sceneObject().activeSelf()) {
      item->index_ = -1;
      item->sceneObject().SetActive(false);
    }
}

void RecyclingView::OnInitializePotentialDrag(const PointerEvent&) { velocity_ = 0; }

void RecyclingView::OnBeginDrag(const PointerEvent& e) {
  if (e && e->button != InputButton::Left) return;
  dragging_ = true;
  dragStartScroll_ = scroll_;
  dragDistance_ = 0;
  velocity_ = springVelocity_ = 0;
}

void RecyclingView::OnDrag(const PointerEvent& e) {
  if (!dragging_ || !e) return;
  dragDistance_ += DragAxis(e->delta);
  // Counted from the start of the drag, not from scroll_, which may already be damped and would be
  // damped again on the next event. With a limit of 1000 and a viewport of 400, wanting 1100 gives
  // about 1048.
  const float wanted = dragStartScroll_ + dragDistance_;
  const float clamped = std::clamp(wanted, 0.0f, maxScroll());
  const float before = scroll_;
  scroll_ = elastic ? clamped + RubberDelta(wanted - clamped, viewportLength()) : clamped;
  if (Player* player = Player::Current(); player && player->unscaledDeltaTime() > 0) {
    const float dt = static_cast<float>(player->unscaledDeltaTime());
    const float now = (scroll_ - before) / dt;
    velocity_ += (now - velocity_) * std::min(1.0f, dt * 10.0f);
  }
  UpdateContent();
  UpdateItems(false);
}

void RecyclingView::OnEndDrag(const PointerEvent&) { dragging_ = false; }

void RecyclingView::OnScroll(const PointerEvent& e) {
  if (!e) return;
  const float notches = vertical() ? e->scrollDelta.y : (e->scrollDelta.x != 0 ? e->scrollDelta.x : e->scrollDelta.y);
  ScrollBy(-notches * scrollSensitivity);
}

void RecyclingView::LateUpdate() {
  if (!content_) return;
  Player* player = Player::Current();
  const float dt = player ? static_cast<float>(player->unscaledDeltaTime()) : 0.0f;
  bool moved = viewportLength() != lastViewport_;
  if (!dragging_ && dt > 0) {
    const float max = maxScroll();
    if (scroll_ < 0 || scroll_ > max) {
      const float target = std::clamp(scroll_, 0.0f, max);
      velocity_ = 0;
      scroll_ = elastic ? SmoothDamp(scroll_, target, springVelocity_, elasticity, dt) : target;
      // The spring slows as it nears the target, so the last hundredth is closed in one step and
      // this branch can stop running.
      if (std::fabs(scroll_ - target) < 0.01f) scroll_ = target;
      moved = true;
    } else if (inertia && velocity_ != 0) {
      scroll_ += velocity_ * dt;
      // Raising to dt makes the slowdown independent of frame rate: two half-second steps at 0.135
      // keep about 0.367 * 0.367, again 0.135.
      velocity_ *= std::pow(decelerationRate, dt);
      if (std::fabs(velocity_) < 1.0f) velocity_ = 0;
      if (scroll_ < 0 || scroll_ > max) {
        if (!elastic) scroll_ = std::clamp(scroll_, 0.0f, max);
        velocity_ = 0;  // past an end the spring takes over
      }
      moved = true;
    } else {
      velocity_ = 0;
    }
  }
  if (moved) {
    UpdateContent();
    UpdateItems(false);
  }
}

}  // namespace engine
