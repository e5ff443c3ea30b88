#pragma once
// Counts the C++ heap allocations of a benchmark program (operator new is replaced in
// allocation_counter.cpp, which the program links).
#include <cstddef>
#include <cstdint>

namespace vorlan::bench {
// Allocations through operator new since the program started, from every thread.
std::uint64_t CppAllocations();
// A Lua allocator (lua_Alloc) that counts new blocks; give it to a LuaEnv to count Lua's allocations.
void* CountingLuaAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
// New Lua blocks through CountingLuaAlloc since the program started.
std::uint64_t LuaAllocations();
}  // namespace vorlan::bench
