/*
 * Replaces the global operator new and delete of a test program, so that each request is counted
 * and can be made to fail on demand.
 */
#include "support/alloc_counter.h"

#include <cstdlib>
#include <new>

#include "base/memory.h"

namespace {
size_t g_allocations = 0;
}

size_t TestAllocations() { return g_allocations; }

// The count rises before the fault check, so a request made to fail counts too. A size of 0 asks
// malloc for 1 byte, because malloc(0) may return null, which would be taken for exhausted memory.
void* operator new(std::size_t n) {
  ++g_allocations;
  if (AllocationFaultDue()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  if (AllocationFaultDue()) return nullptr;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
