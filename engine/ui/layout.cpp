/*
 * Works out layout sizes and applies them to rectangles. ForceRebuildLayoutImmediate walks a
 * subtree parent first, once for widths and once for heights, and RunControllers lets the fitters
 * and groups of each object write rectangles. They read sizes through LayoutUtility, which makes
 * elements recalculate first; a nested group is itself such an element, so its totals come from
 * its own children in turn. MarkLayoutForRebuild queues roots in a static list that RunQueued
 * drains. Axis 0 is horizontal and axis 1 vertical throughout.
 */
#include "engine/ui/layout.h"

#include <algorithm>

namespace engine {
namespace {

// Enabled components of an object that are of interface I.
template <typename I>
std::vector<I*> Enabled(const SceneObject& object) {
  std::vector<I*> out;
  for (const auto& c : object.components()) {
    if (c->IsDestroyPending()) continue;
    auto* i = dynamic_cast<I*>(c.get());
    if (!i) continue;
    // Components that are not Behaviours have no enabled state to test and pass through.
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
    out.push_back(i);
  }
  return out;
}

enum class Property { Min, Preferred, Flexible };

// Elements recalculate the asked axis just before they are read. A LayoutElement saying 50 at
// priority 1 beats a text saying 200 at priority 0, while 30 and 80 at equal priority give 80.
float LayoutProperty(const RectTransform& rect, int axis, Property property) {
  float best = 0.0f;
  int bestPriority = -1000000;
  bool any = false;
  for (ILayoutElement* e : Enabled<ILayoutElement>(rect.sceneObject())) {
    if (axis == 0)
      e->CalculateLayoutInputHorizontal();
    else
      e->CalculateLayoutInputVertical();
    float v;
    switch (property) {
      case Property::Min: v = axis == 0 ? e->minWidth() : e->minHeight(); break;
      case Property::Preferred: v = axis == 0 ? e->preferredWidth() : e->preferredHeight(); break;
      default: v = axis == 0 ? e->flexibleWidth() : e->flexibleHeight(); break;
    }
    // Skipped before the priority check, so a high-priority element without an opinion does not
    // hide a lower one.
    if (v < 0.0f) continue;
    const int priority = e->layoutPriority();
    if (!any || priority > bestPriority) {
      best = v;
      bestPriority = priority;
      any = true;
    } else if (priority == bestPriority) {
      best = std::max(best, v);
    }
  }
  return best;
}

bool IgnoresLayout(const SceneObject& object) {
  for (LayoutElement* e : Enabled<LayoutElement>(object))
    if (e->ignoreLayout) return true;
  return false;
}

// Pre-order walk over the active RectTransforms of a subtree.
template <typename Fn>
void ForEachRect(RectTransform& root, Fn fn) {
  // The parent goes first because it may set the child's size, which the child's own controllers
  // then divide. An inactive child, or one without a RectTransform, ends the walk for its whole
  // branch.
  fn(root);
  for (const auto& child : root.sceneObject().children()) {
    if (!child->activeInHierarchy()) continue;
    if (auto* rt = child->GetComponent<RectTransform>()) ForEachRect(*rt, fn);
  }
}

// Pass 0 runs the self controllers and pass 1 the rest, so a group shares out the size that a
// fitter on the same object has just set, whatever their component order.
void RunControllers(RectTransform& rect, int axis) {
  const auto controllers = Enabled<ILayoutController>(rect.sceneObject());
  for (int pass = 0; pass < 2; ++pass) {
    for (ILayoutController* c : controllers) {
      if (c->controlsSelf() != (pass == 0)) continue;
      if (axis == 0)
        c->SetLayoutHorizontal();
      else
        c->SetLayoutVertical();
    }
  }
}

// Holds Refs rather than raw pointers, because a rectangle may be gone by the time RunQueued reads
// it.
std::vector<Ref<RectTransform>>& Queue() {
  static std::vector<Ref<RectTransform>> queue;
  return queue;
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) { return LayoutProperty(rect, axis, Property::Min); }

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
  return std::max(LayoutProperty(rect, axis, Property::Min), LayoutProperty(rect, axis, Property::Preferred));
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
  return LayoutProperty(rect, axis, Property::Flexible);
}

std::vector<RectTransform*> HorizontalOrVerticalLayoutGroup::rectChildren() const {
  std::vector<RectTransform*> out;
  for (const auto& child : sceneObject().children()) {
    if (!child->activeInHierarchy() || child->IsDestroyPending() || IgnoresLayout(*child)) continue;
    if (auto* rt = child->GetComponent<RectTransform>()) out.push_back(rt);
  }
  return out;
}

// A child whose size is not controlled reports its current size as both minimum and preferred, so
// it neither shrinks nor grows. Force expand still gives it a flexible weight of at least 1, which
// widens its cell rather than the child.
void HorizontalOrVerticalLayoutGroup::ChildSizes(RectTransform& child, int axis, float& min, float& preferred,
                                                float& flexible) const {
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  if (control) {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  } else {
    min = preferred = child.rect().size[axis];
    flexible = 0.0f;
  }
  if (expand) flexible = std::max(flexible, 1.0f);
}

// Across the line the largest child counts; along it sizes and gaps add up. A row with padding 10
// + 10, spacing 5 and preferred widths 100 and 50 totals 20 + 105 + 55 - 5 = 175.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis) {
  const float pad = axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
  const bool across = vertical_ != (axis == 1);  // the axis the children are not lined up on
  float totalMin = pad, totalPreferred = pad, totalFlexible = 0.0f;
  const auto children = rectChildren();
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    ChildSizes(*child, axis, min, preferred, flexible);
    if (across) {
      totalMin = std::max(min + pad, totalMin);
      totalPreferred = std::max(preferred + pad, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing;
      totalPreferred += preferred + spacing;
      totalFlexible += flexible;
    }
  }
  if (!across && !children.empty()) {
    // The loop added a gap after each child, and the last one has no neighbour.
    totalMin -= spacing;
    totalPreferred -= spacing;
  }
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = std::max(totalMin, totalPreferred);
  totalFlexible_[axis] = totalFlexible;
}

// The anchors are numbered row by row in threes: MiddleRight is 5, so 5 % 3 gives 1.0 across and 5
// / 3 gives 0.5 down.
float HorizontalOrVerticalLayoutGroup::Alignment(int axis) const {
  const int a = static_cast<int>(childAlignment);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// With 300 available, 200 required, padding 10 + 10 and centre alignment, the surplus of 80 puts
// the start at 10 + 40 = 50. The RectTransform is dereferenced unchecked, so callers must have
// made sure there is one, as SetChildrenAlongAxis does.
float HorizontalOrVerticalLayoutGroup::StartOffset(int axis, float requiredWithoutPadding) const {
  const float pad = axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
  const float available = transform().sceneObject().GetComponent<RectTransform>()->rect().size[axis];
  const float surplus = available - (requiredWithoutPadding + pad);
  return (axis == 0 ? padding.left : padding.top) + surplus * Alignment(axis);
}

namespace {
// Places a child `pos` from the parent's left (axis 0) or top (axis 1) edge, with a size or its own.
void SetChildAlongAxis(RectTransform& child, int axis, float pos, const float* size) {
  const float length = size ? *size : child.rect().size[axis];
  child.SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, length);
}
}  // namespace

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis) {
  auto* self = sceneObject().GetComponent<RectTransform>();
  if (!self) return;
  // Refreshes the totals that the along-the-line branch reads below.
  CalcAlongAxis(axis);
  const float size = self->rect().size[axis];
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool across = vertical_ != (axis == 1);
  const float alignment = Alignment(axis);
  const auto children = rectChildren();
  if (across) {
    const float inner = size - (axis == 0 ? padding.left + padding.right : padding.top + padding.bottom);
    for (RectTransform* child : children) {
      float min, preferred, flexible;
      ChildSizes(*child, axis, min, preferred, flexible);
      // The cell fills the inner extent if the child is flexible, else stops at preferred, and
      // never drops below min. With inner 180, min 20 and preferred 100 it is 100, or 180 when
      // flexible. The max keeps the clamp bounds in order.
      const float required = std::clamp(inner, min, std::max(min, flexible > 0.0f ? size : preferred));
      const float start = StartOffset(axis, required);
      if (control) {
        SetChildAlongAxis(*child, axis, start, &required);
      } else {
        const float inCell = (required - child->rect().size[axis]) * alignment;
        SetChildAlongAxis(*child, axis, start + inCell, nullptr);
      }
    }
    return;
  }
  float pos = axis == 0 ? padding.left : padding.top;
  float flexibleShare = 0.0f;
  // Room beyond the preferred total either shifts the whole line by the alignment, when nothing is
  // flexible, or is shared by weight: a surplus of 60 over weights 1 and 2 adds 20 and 40.
  const float surplus = size - totalPreferred_[axis];
  if (surplus > 0.0f) {
    if (totalFlexible_[axis] == 0.0f)
      pos = StartOffset(axis, totalPreferred_[axis] - (axis == 0 ? padding.left + padding.right
                                                                 : padding.top + padding.bottom));
    else
      flexibleShare = surplus / totalFlexible_[axis];
  }
  float minToPreferred = 0.0f;
  // Between the two totals, children grow in step: totals 100 and 200 in a size of 150 give 0.5,
  // so a child of 40 to 80 gets 60. Below the minimum total they stay at min and overflow. Equal
  // totals would divide by zero.
  if (totalMin_[axis] != totalPreferred_[axis])
    minToPreferred = std::clamp((size - totalMin_[axis]) / (totalPreferred_[axis] - totalMin_[axis]), 0.0f, 1.0f);
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    ChildSizes(*child, axis, min, preferred, flexible);
    const float childSize = min + (preferred - min) * minToPreferred + flexible * flexibleShare;
    if (control) {
      SetChildAlongAxis(*child, axis, pos, &childSize);
    } else {
      // The child keeps its own size and is aligned inside its cell; the next child still starts
      // after the full cell.
      const float inCell = (childSize - child->rect().size[axis]) * alignment;
      SetChildAlongAxis(*child, axis, pos + inCell, nullptr);
    }
    pos += childSize + spacing;
  }
}

void ContentSizeFitter::Fit(int axis) {
  auto* rect = sceneObject().GetComponent<RectTransform>();
  const FitMode mode = axis == 0 ? horizontalFit : verticalFit;
  if (!rect || mode == FitMode::Unconstrained) return;
  const float size =
      mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis) : LayoutUtility::GetPreferredSize(*rect, axis);
  // The cast works because SetSizeWithCurrentAnchors uses the enum's value as the axis index.
  rect->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& rect) {
  // The width walk finishes over the whole subtree before heights start, as a height may depend on
  // the final width.
  for (int axis = 0; axis < 2; ++axis) ForEachRect(rect, [axis](RectTransform& r) { RunControllers(r, axis); });
  UpdateTransforms(rect);
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform& rect) {
  RectTransform* root = &rect;
  for (RectTransform* parent = rect.parentRect(); parent; parent = parent->parentRect()) {
    // The climb stops at the first ancestor without an enabled group, even if there are groups
    // further up.
    if (Enabled<HorizontalOrVerticalLayoutGroup>(parent->sceneObject()).empty()) break;
    root = parent;
  }
  auto& queue = Queue();
  // Several children marked under one root share a single rebuild.
  if (std::find(queue.begin(), queue.end(), Ref<RectTransform>(root)) == queue.end()) queue.emplace_back(root);
}

void LayoutRebuilder::RunQueued() {
  // The list is taken out first, so a rebuild that marks more layouts fills a fresh queue for the
  // next run instead of changing the one being looped over.
  auto queue = std::move(Queue());
  Queue().clear();
  for (const Ref<RectTransform>& r : queue)
    if (RectTransform* rect = r.Get()) ForceRebuildLayoutImmediate(*rect);
}

void LayoutRebuilder::UpdateTransforms(RectTransform& root) {
  ForEachRect(root, [](RectTransform& r) { r.UpdateTransform(); });
}

}  // namespace engine
