// Component storage: blocks of every size class stay apart and keep their bytes while others come
// and go, over-aligned and large components get the heap's memory, freed blocks are reused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/component_arena.h"
#include "engine/core/scene_object.h"
#include "fixtures/engine_fixture.h"

namespace {

using namespace engine;

// Random allocations and frees are interleaved, and each block carries its own fill byte, so a
// write that strays into a live block shows up when that block is freed or in the final sweep.
TEST(ComponentArenaTest, BlocksOfEverySizeKeepTheirBytesWhileOthersComeAndGo) {
  struct Live {
    unsigned char* p;
    std::size_t bytes;
    unsigned char fill;
  };
  std::vector<Live> live;
  // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  const auto intact = [](const Live& l) {
    for (std::size_t i = 0; i < l.bytes; ++i)
      if (l.p[i] != l.fill) return false;
    return true;
  };
  for (int step = 0; step < 20000; ++step) {
    // About one step in three frees, so the live set keeps growing, to roughly 6,700 blocks after
    // 20,000 steps.
    if (!live.empty() && random() % 3 == 0) {
      const std::size_t at = random() % live.size();
      ASSERT_TRUE(intact(live[at])) << "block of " << live[at].bytes << " bytes overwritten";
      component_arena::Free(live[at].p, live[at].bytes);
      // Order in the list doesn't matter, so the last entry fills the gap instead of shifting the
      // rest.
      live[at] = live.back();
      live.pop_back();
      continue;
    }
    // Sizes up to past the arena's limit, which go to the heap.
    const std::size_t bytes = 1 + random() % (component_arena::kMaxBytes + 200);
    auto* p = static_cast<unsigned char*>(component_arena::Allocate(bytes));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
    // The cast wraps at 256: step 300 fills with 44.
    const auto fill = static_cast<unsigned char>(step);
    std::memset(p, fill, bytes);
    live.push_back({p, bytes, fill});
  }
  for (const Live& l : live) {
    EXPECT_TRUE(intact(l));
    component_arena::Free(l.p, l.bytes);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// 100 and 97 both round up to 112, so the second request can take the block just freed.
TEST(ComponentArenaTest, AFreedBlockServesTheNextComponentOfItsSize) {
  void* a = component_arena::Allocate(100);
  component_arena::Free(a, 100);
  void* b = component_arena::Allocate(97);  // the same 16-byte size class
  EXPECT_EQ(a, b);
  component_arena::Free(b, 97);
}
#endif

class alignas(64) WideBehaviour : public Behaviour {
 public:
  float lane[16] = {};
};
class LargeBehaviour : public Behaviour {
 public:
  // Twice the arena's limit, so this component can't fit in an arena block.
  char bytes[component_arena::kMaxBytes * 2] = {};
};

class ComponentStorageTest : public vorlan::testing::EngineTest {};

TEST_F(ComponentStorageTest, OverAlignedAndLargeComponentsLiveAndDieLikeAnyOther) {
  auto* object = SceneObject::Create("holder");
  auto* wide = object->AddComponent<WideBehaviour>();
  auto* large = object->AddComponent<LargeBehaviour>();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
  // Touching the last byte checks that the storage spans the whole object.
  large->bytes[sizeof(large->bytes) - 1] = 1;
  Frame();
  Object::Destroy(object);
  Frame();
  EXPECT_EQ(SceneObject::Find("holder"), nullptr);
}

}  // namespace
