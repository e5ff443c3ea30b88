#pragma once
// A scroll view over a long list of data rows that keeps only the item objects in view (plus a
// margin) alive: an item that scrolls out is handed the data index coming in at the other end,
// so scrolling through any number of rows creates no objects once the view is full.
//
// The view's own RectTransform is the viewport; it makes a "Content" child that moves as the
// view scrolls, and the items are children of the content. Layouts: a vertical or horizontal
// list (an item per line, each line sized by `measure` when set, else by `itemSize`) or a grid
// (cells of `itemSize`, `perLine` to a line, lines stacked along the scroll axis). Padding and
// spacing apply to all three. The owner says how many rows there are, makes item objects
// (`create`, else an empty UI object) and fills an item for a data index (`bind`); `bind` runs
// whenever an item starts showing another index and on a refresh.
//
// Scrolling: dragging (the view is a drag handler; items forward drags to it), the wheel,
// ScrollBy/SetScrollPosition/JumpTo from code. After a drag the content keeps moving and slows
// (inertia); dragged past either end it stretches and springs back (elasticity), else it stops
// at the ends. Scroll positions run from 0 (the start) to maxScroll(). A steady scroll
// allocates nothing. Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/event_data.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class RecyclingView;

// Marks an item object of a recycling view and tells which data index it shows.
class RecyclingViewItem : public Component {
 public:
  int index() const { return index_; }
  RecyclingView* view() const { return view_.Get(); }
  RectTransform* rect() const { return sceneObject().GetComponent<RectTransform>(); }
  std::string_view TypeName() const override { return "RecyclingViewItem"; }

 private:
  friend class RecyclingView;
  int index_ = -1;
  Ref<RecyclingView> view_;
};

class RecyclingView : public Behaviour,
                      public IInitializePotentialDragHandler,
                      public IBeginDragHandler,
                      public IDragHandler,
                      public IEndDragHandler,
                      public IScrollHandler {
 public:
  enum class Layout : std::int32_t { Vertical = 0, Horizontal = 1, Grid = 2 };

  // Settings; change them before SetItemCount, or call RefreshAll after.
  Layout layout = Layout::Vertical;
  bool gridScrollsHorizontally = false;  // a grid's lines are columns, scrolling sideways
  int perLine = 1;                       // grid: cells per line
  glm::vec2 itemSize{100.0f, 40.0f};     // list: the line size when there is no measure; grid: the cell
  glm::vec2 spacing{0.0f};               // between lines along the scroll axis, between cells across it
  RectOffset padding;
  float margin = 0.0f;  // items are kept this far beyond either edge of the viewport
  bool inertia = true;
  float decelerationRate = 0.135f;  // the share of velocity kept after one second
  bool elastic = true;
  float elasticity = 0.1f;          // seconds to spring back from past an end
  float scrollSensitivity = 20.0f;  // wheel: distance per notch

  // The owner's hooks. measure(index) gives a list line's size along the scroll axis.
  std::function<float(int index)> measure;
  std::function<SceneObject*()> create;
  std::function<void(RecyclingViewItem& item, int index)> bind;

  std::string_view TypeName() const override { return "RecyclingView"; }

  // Sets the number of rows and rebuilds: every line is measured, the items in view are bound.
  void SetItemCount(int count);
  int itemCount() const { return count_; }
  // Measures and binds the row again when an item shows it (lines after it move if its size
  // changed). Out of range: nothing.
  void RefreshItem(int index);
  // Measures every line again and binds every item in view.
  void RefreshAll();

  // Scrolls so the row's line starts at the viewport's start (alignment 0), end (1) or between,
  // within the scroll range. Stops any motion.
  void JumpTo(int index, float alignment = 0.0f);
  float scrollPosition() const { return scroll_; }
  void SetScrollPosition(float position);
  void ScrollBy(float delta) { SetScrollPosition(scroll_ + delta); }
  float maxScroll() const;
  float contentLength() const;
  float viewportLength() const;
  float velocity() const { return velocity_; }
  bool dragging() const { return dragging_; }

  // Where a row's line starts and how long it is along the scroll axis (content coordinates).
  float LineStart(int index) const;
  float LineLength(int index) const;
  // The items alive and showing rows, in row order.
  const std::vector<Ref<RecyclingViewItem>>& items() const { return shown_; }
  // The item showing the row, or null.
  RecyclingViewItem* ItemFor(int index) const;
  // First and last row with an item (-1 when none).
  int firstShown() const { return shownFirst_; }
  int lastShown() const { return shown_.empty() ? -1 : shownFirst_ + static_cast<int>(shown_.size()) - 1; }
  // Item objects made since the view started.
  int createdCount() const { return created_; }
  RectTransform* content() const { return content_.Get(); }

  void OnInitializePotentialDrag(const PointerEvent& e) override;
  void OnBeginDrag(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnEndDrag(const PointerEvent& e) override;
  void OnScroll(const PointerEvent& e) override;

 protected:
  void Awake() override;

 private:
  void LateUpdate() override;
  bool vertical() const;
  bool grid() const { return layout == Layout::Grid; }
  int lineCount() const;
  int LineOf(int index) const { return grid() ? index / std::max(1, perLine) : index; }
  float CrossLength() const;
  void Measure();
  void UpdateContent();
  void UpdateItems(bool rebindAll);
  void Place(RecyclingViewItem& item) const;
  RecyclingViewItem* TakeItem();
  void Bind(RecyclingViewItem& item, int index);
  float DragAxis(glm::vec2 v) const { return vertical() ? v.y : -v.x; }
  void EnsureContent();

  Ref<RectTransform> content_;
  int count_ = 0;
  std::vector<float> lineStart_;  // per line; one more entry: the end of the last line
  float scroll_ = 0;
  float velocity_ = 0;
  float springVelocity_ = 0;
  bool dragging_ = false;
  float dragStartScroll_ = 0;
  float dragDistance_ = 0;
  float lastViewport_ = -1;
  // Items by row from shownFirst_; an item destroyed by someone else leaves an empty handle
  // that the next update replaces.
  std::vector<Ref<RecyclingViewItem>> shown_;
  std::vector<Ref<RecyclingViewItem>> next_;
  std::vector<Ref<RecyclingViewItem>> pool_;
  int shownFirst_ = -1;
  int created_ = 0;
};

}  // namespace engine
