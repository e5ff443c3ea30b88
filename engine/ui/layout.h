#pragma once
// Automatic layout: elements report their minimum, preferred and flexible sizes; controllers
// (layout groups, the content-size fitter) set rectangles from them.
//
// Sizes are computed on demand: LayoutUtility asks each element to calculate its input right
// before reading it, so a value read after a change (a new text, a font size) is current.
// A layout pass sets widths first, then heights, each from the top of the tree down, so a text
// measures its wrapped height at the width its group gave it. The canvas update runs a pass
// over every canvas each frame; LayoutRebuilder runs one on demand. Main thread only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// Something with layout sizes. A value below 0 means "no opinion".
class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const { return -1.0f; }
  virtual float preferredWidth() const { return -1.0f; }
  virtual float flexibleWidth() const { return -1.0f; }
  virtual float minHeight() const { return -1.0f; }
  virtual float preferredHeight() const { return -1.0f; }
  virtual float flexibleHeight() const { return -1.0f; }
  // Among the elements of one object, the highest priority with an opinion wins.
  virtual int layoutPriority() const { return 0; }
};

// Something that sets rectangles: its own (a self controller) or its children's (a group).
class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
  // Self controllers run before the other controllers of the same object.
  virtual bool controlsSelf() const { return false; }
};

enum class TextAnchor : std::int32_t {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

// Overrides the sizes of its object (priority 1), or takes it out of its parent's layout.
class LayoutElement : public Behaviour, public ILayoutElement {
 public:
  bool ignoreLayout = false;
  float minWidthValue = -1, minHeightValue = -1;
  float preferredWidthValue = -1, preferredHeightValue = -1;
  float flexibleWidthValue = -1, flexibleHeightValue = -1;
  int priority = 1;
  std::string_view TypeName() const override { return "LayoutElement"; }

  float minWidth() const override { return minWidthValue; }
  float preferredWidth() const override { return preferredWidthValue; }
  float flexibleWidth() const override { return flexibleWidthValue; }
  float minHeight() const override { return minHeightValue; }
  float preferredHeight() const override { return preferredHeightValue; }
  float flexibleHeight() const override { return flexibleHeightValue; }
  int layoutPriority() const override { return priority; }
};

// Lays its active children out in a row or a column, inside its padding, `spacing` apart.
class HorizontalOrVerticalLayoutGroup : public Behaviour, public ILayoutElement, public ILayoutController {
 public:
  RectOffset padding;
  float spacing = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;

  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1); }
  float minWidth() const override { return totalMin_[0]; }
  float preferredWidth() const override { return totalPreferred_[0]; }
  float flexibleWidth() const override { return totalFlexible_[0]; }
  float minHeight() const override { return totalMin_[1]; }
  float preferredHeight() const override { return totalPreferred_[1]; }
  float flexibleHeight() const override { return totalFlexible_[1]; }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1); }

  // The children taking part: active, with a RectTransform, not ignoring layout.
  std::vector<RectTransform*> rectChildren() const;

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

 private:
  void CalcAlongAxis(int axis);
  void SetChildrenAlongAxis(int axis);
  void ChildSizes(RectTransform& child, int axis, float& min, float& preferred, float& flexible) const;
  float StartOffset(int axis, float requiredWithoutPadding) const;
  float Alignment(int axis) const;
  bool vertical_;
  float totalMin_[2] = {0, 0}, totalPreferred_[2] = {0, 0}, totalFlexible_[2] = {0, 0};
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
  std::string_view TypeName() const override { return "HorizontalLayoutGroup"; }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
  std::string_view TypeName() const override { return "VerticalLayoutGroup"; }
};

// Sizes its own rectangle to its layout sizes on either axis.
class ContentSizeFitter : public Behaviour, public ILayoutController {
 public:
  enum class FitMode : std::int32_t { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  std::string_view TypeName() const override { return "ContentSizeFitter"; }

  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }
  bool controlsSelf() const override { return true; }

 private:
  void Fit(int axis);
};

// The layout sizes of an object: of its enabled elements, the highest priority with an opinion
// wins (ties take the largest value); no opinion reads as 0. Preferred is at least min.
class LayoutUtility {
 public:
  static float GetMinSize(const RectTransform& rect, int axis);
  static float GetPreferredSize(const RectTransform& rect, int axis);
  static float GetFlexibleSize(const RectTransform& rect, int axis);
  static float GetMinWidth(const RectTransform& rect) { return GetMinSize(rect, 0); }
  static float GetPreferredWidth(const RectTransform& rect) { return GetPreferredSize(rect, 0); }
  static float GetFlexibleWidth(const RectTransform& rect) { return GetFlexibleSize(rect, 0); }
  static float GetMinHeight(const RectTransform& rect) { return GetMinSize(rect, 1); }
  static float GetPreferredHeight(const RectTransform& rect) { return GetPreferredSize(rect, 1); }
  static float GetFlexibleHeight(const RectTransform& rect) { return GetFlexibleSize(rect, 1); }
};

class LayoutRebuilder {
 public:
  // Lays out the subtree of `rect` now (widths, then heights, top down) and places the
  // Transforms of its elements.
  static void ForceRebuildLayoutImmediate(RectTransform& rect);
  // Queues the layout root of `rect` (the topmost parent of a chain of layout groups) for the
  // next canvas update.
  static void MarkLayoutForRebuild(RectTransform& rect);
  // Runs the queued rebuilds (the canvas update calls this).
  static void RunQueued();
  // Places the Transform of every element of the subtree from its rectangle.
  static void UpdateTransforms(RectTransform& root);
};

}  // namespace engine
