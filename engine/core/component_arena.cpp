#include "engine/core/component_arena.h"

#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLAN_COMPONENT_ARENA 0
#else
#define VORLAN_COMPONENT_ARENA 1
#endif

namespace engine::component_arena {
namespace {

constexpr std::size_t kClasses = kMaxBytes / kGranule;

struct FreeBlock {
  FreeBlock* next;
};

// Never destroyed: components freed during static destruction still find it.
struct Arena {
  std::mutex lock;
  std::array<FreeBlock*, kClasses> free{};
  char* cursor = nullptr;
  char* end = nullptr;

  void* Carve(std::size_t bytes) {
    if (static_cast<std::size_t>(end - cursor) < bytes) {
      void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
      if (block == nullptr) throw std::bad_alloc();
      // Advice only: without transparent huge pages the block is backed by small pages.
      ::madvise(block, kBlockBytes, MADV_HUGEPAGE);
      // What is left of the previous block stays unused; it is smaller than kMaxBytes.
      cursor = static_cast<char*>(block);
      end = cursor + kBlockBytes;
    }
    void* p = cursor;
    cursor += bytes;
    return p;
  }
};

Arena& TheArena() {
  static Arena* arena = new Arena();
  return *arena;
}

std::size_t RoundUp(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

}  // namespace

void* Allocate(std::size_t bytes) {
  if (!VORLAN_COMPONENT_ARENA || bytes == 0 || bytes > kMaxBytes) return ::operator new(bytes);
  const std::size_t rounded = RoundUp(bytes);
  Arena& arena = TheArena();
  std::lock_guard guard(arena.lock);
  FreeBlock*& head = arena.free[rounded / kGranule - 1];
  if (head != nullptr) {
    FreeBlock* block = head;
    head = block->next;
    return block;
  }
  return arena.Carve(rounded);
}

void Free(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (!VORLAN_COMPONENT_ARENA || bytes == 0 || bytes > kMaxBytes) {
    ::operator delete(p);
    return;
  }
  const std::size_t rounded = RoundUp(bytes);
  Arena& arena = TheArena();
  std::lock_guard guard(arena.lock);
  FreeBlock*& head = arena.free[rounded / kGranule - 1];
  head = new (p) FreeBlock{head};
}

}  // namespace engine::component_arena
