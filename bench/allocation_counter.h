#pragma once
// Heap allocations of the whole process, counted by a replaced global
// operator new (allocation_counter.cpp).
#include <cstdint>

namespace talvik::bench {

std::uint64_t AllocationCount();

}  // namespace talvik::bench
