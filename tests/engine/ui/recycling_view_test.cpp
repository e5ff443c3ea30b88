// Recycling list and grid views: only the rows in view have items, scrolling reuses them,
// positions follow layout, padding, spacing and measured sizes, and drags carry on and spring.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/ui/recycling_view.h"
#include "fixtures/engine_fixture.h"

namespace engine {
namespace {

class RecyclingViewTest : public vorlan::testing::EngineTest {
 protected:
  // A viewport of the given size with a view on it; binding records each row shown.
  RecyclingView* MakeView(glm::vec2 size) {
    SceneObject* object = SceneObject::Create("List");
    object->AddComponent<RectTransform>()->sizeDelta = size;
    auto* view = object->AddComponent<RecyclingView>();
    view->bind = [this](RecyclingViewItem& item, int index) {
      ++binds;
      bound.insert(index);
      EXPECT_EQ(item.index(), index);
    };
    return view;
  }
  // Every shown item holds its row and sits where the row's line starts.
  static void ExpectConsistent(const RecyclingView& view) {
    for (int i = view.firstShown(); i >= 0 && i <= view.lastShown(); ++i) {
      RecyclingViewItem* item = view.ItemFor(i);
      ASSERT_NE(item, nullptr) << i;
      EXPECT_EQ(item->index(), i);
      EXPECT_TRUE(item->sceneObject().activeSelf());
      EXPECT_FLOAT_EQ(-item->rect()->anchoredPosition.y, view.LineStart(i)) << i;
    }
  }
  static PointerEvent Drag(glm::vec2 delta) {
    auto e = std::make_shared<PointerEventData>();
    e->delta = delta;
    return e;
  }

  int binds = 0;
  std::set<int> bound;
};

TEST_F(RecyclingViewTest, TenThousandRowsKeepOnlyTheVisibleItems) {
  RecyclingView* view = MakeView({300, 400});
  view->itemSize = {300, 40};
  view->margin = 40;
  view->SetItemCount(10000);
  // 400 / 40 rows in view, one more when a row is cut at each edge, one margin row each side.
  const int bound = 400 / 40 + 1 + 2 * 1;
  EXPECT_LE(static_cast<int>(view->items().size()), bound);
  EXPECT_EQ(view->firstShown(), 0);
  EXPECT_EQ(view->lastShown(), 10);  // 0..440 holds rows 0..10
  ExpectConsistent(*view);
  EXPECT_FLOAT_EQ(view->contentLength(), 400000.0f);

  view->ScrollBy(420);  // warm up: rows cut at both edges, margins on both sides
  const int warm = view->createdCount();
  EXPECT_EQ(warm, bound);
  while (view->scrollPosition() < view->maxScroll()) {
    view->ScrollBy(400);  // one screen a step
    ASSERT_LE(static_cast<int>(view->items().size()), bound);
    ExpectConsistent(*view);
  }
  EXPECT_EQ(view->createdCount(), warm);
  EXPECT_EQ(view->lastShown(), 9999);
  EXPECT_EQ(static_cast<int>(this->bound.size()), 10000);  // every row was shown once on the way
}

TEST_F(RecyclingViewTest, JumpToShowsTheRightRows) {
  RecyclingView* view = MakeView({300, 400});
  view->itemSize = {300, 40};
  view->SetItemCount(10000);
  struct Case {
    int index;
    float alignment;
    float scroll;
    int first, last;
  };
  const Case cases[] = {
      {5000, 0.0f, 200000, 5000, 5009},  // row at the top
      {5000, 1.0f, 199640, 4991, 5000},  // row at the bottom
      {5000, 0.5f, 199820, 4995, 5005},  // centred: a cut row at each edge
      {9999, 0.0f, 399600, 9990, 9999},  // clamped to the end
      {-3, 0.0f, 0, 0, 9},               // clamped to the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    view->JumpTo(c.index, c.alignment);
    EXPECT_FLOAT_EQ(view->scrollPosition(), c.scroll);
    EXPECT_EQ(view->firstShown(), c.first);
    EXPECT_EQ(view->lastShown(), c.last);
    ExpectConsistent(*view);
  }
}

TEST_F(RecyclingViewTest, MeasuredRowsPaddingSpacingAndRefresh) {
  RecyclingView* view = MakeView({300, 100});
  std::vector<float> sizes{10, 20, 30, 40, 50, 60};
  view->measure = [&](int i) { return sizes[static_cast<std::size_t>(i)]; };
  view->padding = {5, 7, 3, 4};
  view->spacing = {0, 2};
  view->SetItemCount(6);
  EXPECT_FLOAT_EQ(view->LineStart(0), 3);
  EXPECT_FLOAT_EQ(view->LineStart(3), 3 + 10 + 2 + 20 + 2 + 30 + 2);
  EXPECT_FLOAT_EQ(view->contentLength(), 3 + 210 + 5 * 2 + 4);
  RectTransform* first = view->ItemFor(0)->rect();
  EXPECT_EQ(first->sizeDelta, glm::vec2(-12, 10));  // stretched across, inside the padding
  EXPECT_FLOAT_EQ(first->anchoredPosition.x, -1);
  EXPECT_EQ(view->lastShown(), 3);  // 3 + 10 + 2 + 20 + 2 + 30 + 2 = 69 < 100 <= 109

  binds = 0;
  sizes[1] = 120;  // a row grows: the rows after it move, only it is bound again
  view->RefreshItem(1);
  EXPECT_EQ(binds, 1);
  EXPECT_FLOAT_EQ(view->LineStart(2), 3 + 10 + 2 + 120 + 2);
  EXPECT_EQ(view->lastShown(), 1);
  ExpectConsistent(*view);
  binds = 0;
  view->RefreshAll();
  EXPECT_EQ(binds, 2);
}

TEST_F(RecyclingViewTest, GridAndHorizontalPlacement) {
  RecyclingView* grid = MakeView({330, 200});
  grid->layout = RecyclingView::Layout::Grid;
  grid->perLine = 3;
  grid->itemSize = {100, 50};
  grid->spacing = {10, 5};
  grid->padding = {5, 5, 8, 8};
  grid->SetItemCount(100);
  EXPECT_FLOAT_EQ(grid->contentLength(), 8 + 34 * 50 + 33 * 5 + 8);
  EXPECT_EQ(grid->firstShown(), 0);
  EXPECT_EQ(grid->lastShown(), 11);                   // lines start at 8, 63, 118, 173: four lines of three
  RectTransform* seventh = grid->ItemFor(7)->rect();  // line 2, cell 1
  EXPECT_EQ(seventh->anchoredPosition, glm::vec2(5 + 110, -(8 + 2 * 55)));
  EXPECT_EQ(seventh->sizeDelta, glm::vec2(100, 50));
  grid->JumpTo(99);
  EXPECT_EQ(grid->lastShown(), 99);

  RecyclingView* row = MakeView({250, 80});
  row->layout = RecyclingView::Layout::Horizontal;
  row->itemSize = {100, 80};
  row->spacing = {10, 0};
  row->SetItemCount(50);
  EXPECT_EQ(row->lastShown(), 2);
  EXPECT_FLOAT_EQ(row->ItemFor(2)->rect()->anchoredPosition.x, 220);
  row->ScrollBy(300);
  EXPECT_FLOAT_EQ(row->content()->anchoredPosition.x, -300);
  EXPECT_EQ(row->firstShown(), 2);
  EXPECT_EQ(row->lastShown(), 4);
}

TEST_F(RecyclingViewTest, DragCarriesOnSlowsAndSpringsBackPastTheEnd) {
  RecyclingView* view = MakeView({300, 400});
  view->itemSize = {300, 40};
  view->SetItemCount(100);
  view->OnBeginDrag(Drag({}));
  for (int i = 0; i < 5; ++i) {
    Frame();
    view->OnDrag(Drag({0, 20}));  // up: towards later rows
  }
  EXPECT_FLOAT_EQ(view->scrollPosition(), 100);
  view->OnEndDrag(Drag({}));
  const float released = view->scrollPosition();
  const float speed = view->velocity();
  EXPECT_GT(speed, 0);
  Frames(10);
  EXPECT_GT(view->scrollPosition(), released);  // inertia
  EXPECT_LT(view->velocity(), speed);           // slowing down
  Frames(600);
  EXPECT_EQ(view->velocity(), 0);

  view->JumpTo(99);  // at the end, a drag past it stretches, then springs back
  view->OnBeginDrag(Drag({}));
  Frame();
  view->OnDrag(Drag({0, 200}));
  EXPECT_GT(view->scrollPosition(), view->maxScroll());
  EXPECT_LT(view->scrollPosition(), view->maxScroll() + 200);  // rubber band
  view->OnEndDrag(Drag({}));
  Frames(120);
  EXPECT_FLOAT_EQ(view->scrollPosition(), view->maxScroll());
  ExpectConsistent(*view);

  view->elastic = false;  // without elasticity the end is a wall
  view->OnBeginDrag(Drag({}));
  Frame();
  view->OnDrag(Drag({0, 200}));
  EXPECT_FLOAT_EQ(view->scrollPosition(), view->maxScroll());
  view->OnEndDrag(Drag({}));
}

TEST_F(RecyclingViewTest, ShrinkingTheCountParksSpareItemsAndAnEmptyListShowsNothing) {
  RecyclingView* view = MakeView({300, 400});
  view->itemSize = {300, 40};
  view->SetItemCount(100);
  const int created = view->createdCount();
  view->SetItemCount(3);
  EXPECT_EQ(view->lastShown(), 2);
  int active = 0;
  for (const auto& child : view->content()->sceneObject().children()) active += child->activeSelf() ? 1 : 0;
  EXPECT_EQ(active, 3);
  view->SetItemCount(0);
  EXPECT_EQ(view->firstShown(), -1);
  EXPECT_TRUE(view->items().empty());
  view->JumpTo(5);
  view->SetItemCount(100);
  EXPECT_EQ(view->createdCount(), created);  // the parked items come back
  ExpectConsistent(*view);
}

}  // namespace
}  // namespace engine
