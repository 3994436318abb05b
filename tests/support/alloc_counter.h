// Every test program counts the allocations made through operator new, so a
// test can show that a path allocates nothing; SetAllocationFault (base/memory.h)
// makes one of them fail.
#pragma once

#include <cstddef>

size_t TestAllocations();
