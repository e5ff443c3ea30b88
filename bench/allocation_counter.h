#pragma once
// Counts the C++ heap allocations of a benchmark program (operator new is replaced in
// allocation_counter.cpp, which the program links).
#include <cstdint>

namespace vorlan::bench {
// Allocations through operator new since the program started, from every thread.
std::uint64_t CppAllocations();
}  // namespace vorlan::bench
