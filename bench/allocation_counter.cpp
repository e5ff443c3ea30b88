// Replaced global allocation functions that count every C++ allocation of a benchmark program.
// Kept in their own file so the compiler never pairs an inlined operator new with free().
#include "bench/allocation_counter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// Both counters are constant-initialized, so allocations made by static constructors in other
// files are counted too.
std::atomic<std::uint64_t> g_cppAllocations{0};
std::atomic<std::uint64_t> g_luaAllocations{0};
}

// Relaxed order is enough: the value is only a count, and no other data is published through it.
std::uint64_t vorlan::bench::CppAllocations() { return g_cppAllocations.load(std::memory_order_relaxed); }
std::uint64_t vorlan::bench::LuaAllocations() { return g_luaAllocations.load(std::memory_order_relaxed); }

void* vorlan::bench::CountingLuaAlloc(void*, void* ptr, std::size_t, std::size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  // Only a null ptr means a new block; growing a block from 16 to 64 bytes isn't counted.
  if (!ptr) g_luaAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(ptr, nsize);
}

void* operator new(std::size_t size) {
  g_cppAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so one byte is requested
  // instead.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so each array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_cppAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
