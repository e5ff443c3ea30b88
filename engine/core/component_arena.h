#pragma once
// Storage for components (Component's class-specific operator new and delete).
//
// A frame calls a hook of every listed behaviour, which touches each behaviour once. Allocated
// among their scene objects, transforms and names by the general heap, 100,000 behaviours spread
// over more memory than the address translation caches cover, and the frame then pays a page walk
// every few behaviours. Here components are carved from 2 MiB blocks that the kernel is asked to
// back with huge pages, one after the other in creation order; a freed component's block goes on
// a free list of its size class for the next component of that size. Blocks are kept for the life
// of the process. Sizes above kMaxBytes, and every allocation of a sanitizer build (so that use
// after free and leaks are still found), go to the general heap. Thread-safe.
#include <cstddef>

namespace engine::component_arena {

inline constexpr std::size_t kGranule = 16;
inline constexpr std::size_t kMaxBytes = 1024;
inline constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

// Never null: throws std::bad_alloc like operator new.
void* Allocate(std::size_t bytes);
// bytes must be the size given to Allocate.
void Free(void* p, std::size_t bytes) noexcept;

}  // namespace engine::component_arena
