#include "base/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/except.h"
#include "platform/os_services.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// In the sanitizer build a block that lies free in a pool is poisoned, so
// that a read or write through a pointer to a freed object is reported; the
// release build compiles these to nothing.
#if defined(__SANITIZE_ADDRESS__)
void PoisonBlock(const void* p, size_t bytes) { ASAN_POISON_MEMORY_REGION(p, bytes); }
void UnpoisonBlock(const void* p, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(p, bytes); }
#else
inline void PoisonBlock(const void*, size_t) {}
inline void UnpoisonBlock(const void*, size_t) {}
#endif

// Tests fail one allocation at a time: the n-th allocation from the moment
// it is set fails (0: none).
uint64_t g_faultCountdown = 0;

// Every block starts with a header of one alignment unit whose first word
// holds the block's full size; a block on a free list keeps the link to the
// next free block just after the header.
constexpr size_t kAlign = 16;
constexpr size_t kHeader = kAlign;
// Requests above this are refused before the system is asked.
constexpr uint64_t kLargest = uint64_t{1} << 40;
// Requests from this size on are checked against the memory the system can
// still give before anything is allocated.
constexpr uint64_t kCheckedRequest = uint64_t{16} << 20;

size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

uint64_t& BlockSize(char* block) { return *reinterpret_cast<uint64_t*>(block); }

void* AlignedSystemAlloc(size_t bytes) {
  if (bytes == 0 || bytes > kLargest) throw MemExcept();
  void* p = std::aligned_alloc(kAlign, RoundUp(bytes));
  if (!p) throw MemExcept();
  return p;
}

// Free lists indexed by block size in units of the alignment. Sizes beyond
// the table (rare) are chained through their own free blocks: the first free
// block of each such size holds the link to the next size. Nothing here
// allocates, so a block can be given back from a destructor.
class FreeLists {
 public:
  void* Pop(size_t blockSize) {
    const size_t cls = blockSize / kAlign;
    if (cls < kTable) {
      char* block = small_[cls];
      if (block) small_[cls] = ReadLink(block, 0);
      return block;
    }
    char* previous = nullptr;
    for (char* head = large_; head; previous = head, head = ReadLink(head, 1)) {
      if (BlockSize(head) != blockSize) continue;
      char* next = ReadLink(head, 0);
      char* nextSize = ReadLink(head, 1);
      if (next) WriteLink(next, 1, nextSize);
      SetNextSize(previous, next ? next : nextSize);
      return head;
    }
    return nullptr;
  }
  void Push(char* block, size_t blockSize) {
    const size_t cls = blockSize / kAlign;
    if (cls < kTable) {
      WriteLink(block, 0, small_[cls]);
      small_[cls] = block;
      return;
    }
    char* previous = nullptr;
    for (char* head = large_; head; previous = head, head = ReadLink(head, 1)) {
      if (BlockSize(head) != blockSize) continue;
      WriteLink(block, 1, ReadLink(head, 1));
      WriteLink(block, 0, head);
      SetNextSize(previous, block);
      return;
    }
    WriteLink(block, 0, nullptr);
    WriteLink(block, 1, large_);
    large_ = block;
  }
  void Clear() {
    std::fill(std::begin(small_), std::end(small_), nullptr);
    large_ = nullptr;
  }

 private:
  static constexpr size_t kTable = 4096;  // blocks up to 64 KiB
  // Link i of a free block: 0 the next block of its size, 1 (large sizes,
  // first block only) the first block of the next size.
  static char* ReadLink(char* block, int i) {
    char** at = reinterpret_cast<char**>(block + kHeader) + i;
    UnpoisonBlock(at, sizeof(char*));
    char* link = *at;
    PoisonBlock(at, sizeof(char*));
    return link;
  }
  static void WriteLink(char* block, int i, char* link) {
    char** at = reinterpret_cast<char**>(block + kHeader) + i;
    UnpoisonBlock(at, sizeof(char*));
    *at = link;
    PoisonBlock(at, sizeof(char*));
  }
  // The first free block of the size after `previous` (null: of the first size).
  void SetNextSize(char* previous, char* block) {
    if (previous)
      WriteLink(previous, 1, block);
    else
      large_ = block;
  }
  char* small_[kTable] = {};
  char* large_ = nullptr;
};

// ---------------------------------------------------------------------------
// Small-block pool

struct SmallPool {
  FreeLists lists;
  uint64_t freeBytes = 0;
};

SmallPool& Small() {
  // Never destroyed: blocks may be returned while statics are torn down.
  static SmallPool* pool = new SmallPool;
  return *pool;
}

// ---------------------------------------------------------------------------
// Model memory pool

struct Chunk {
  char* base;
  size_t size;
  size_t used;  // offset of the first byte not handed out since the last emptying
  size_t high;  // offset of the first byte never handed out: the rest is still the system's zeros
};

// The address space that model chunks are cut from, in order: large areas
// taken from the system one after another, which the kernel may back with
// huge pages, so that filling a model touches few pages and asks the system
// for memory once per area, not per chunk or object.
class ChunkArena {
 public:
  char* Take(size_t bytes) {
    if (bytes > left_) {
      const size_t size = std::max(kArea, bytes);
      char* area = static_cast<char*>(MapLargeArea(size));
      if (!area) throw MemExcept();
      next_ = area;
      left_ = size;
    }
    char* p = next_;
    next_ += bytes;
    left_ -= bytes;
    return p;
  }

 private:
  static constexpr size_t kArea = size_t{64} << 20;
  char* next_ = nullptr;
  size_t left_ = 0;
};

struct ModelPool {
  ChunkArena arena;
  std::vector<Chunk> chunks;   // creation order
  std::vector<size_t> byBase;  // chunk numbers ordered by base address
  size_t cursor = 0;           // the chunk that blocks are cut from
  uint64_t chunkSize = 0x100000;
  uint64_t inUse = 0;
  bool locked = false;
  bool discarding = false;
  int users = 0;
  FreeLists lists;

  Chunk& Append(size_t bytes) {
    if (bytes == 0 || bytes > kLargest) throw MemExcept();
    // Room in both tables first: a chunk is in both or in neither.
    chunks.reserve(chunks.size() + 1);
    byBase.reserve(byBase.size() + 1);
    char* base = arena.Take(RoundUp(bytes));
    PoisonBlock(base, RoundUp(bytes));
    chunks.push_back({base, RoundUp(bytes), 0, 0});
    size_t n = chunks.size() - 1;
    auto at = std::upper_bound(byBase.begin(), byBase.end(), base,
                               [this](const char* b, size_t i) { return b < chunks[i].base; });
    byBase.insert(at, n);
    return chunks.back();
  }

  // The chunk whose area holds the address, or null.
  Chunk* Owner(const void* p) {
    const char* c = static_cast<const char*>(p);
    auto it = std::upper_bound(byBase.begin(), byBase.end(), c,
                               [this](const char* b, size_t i) { return b < chunks[i].base; });
    if (it == byBase.begin()) return nullptr;
    Chunk& ch = chunks[*(it - 1)];
    return c < ch.base + ch.size ? &ch : nullptr;
  }

  // `fresh` tells whether the block lies wholly in memory never handed out.
  char* Cut(Chunk& ch, size_t blockSize, bool& fresh) {
    char* block = ch.base + ch.used;
    UnpoisonBlock(block, blockSize);
    fresh = ch.used >= ch.high;
    ch.used += blockSize;
    ch.high = std::max(ch.high, ch.used);
    return block;
  }
};

ModelPool& Model() {
  static ModelPool* pool = new ModelPool;
  return *pool;
}

// ---------------------------------------------------------------------------
// Small objects of known size

constexpr size_t kLargestSmallObject = 1024;
constexpr size_t kLargeArray = size_t{2} << 20;

struct SmallObjects {
  ChunkArena arena;
  void* free[kLargestSmallObject / kAlign + 1] = {};
};

SmallObjects& Objects() {
  static SmallObjects* pool = new SmallObjects;
  return *pool;
}

}  // namespace

void* SmallObjectAlloc(size_t bytes) {
  if (bytes > kLargestSmallObject) return MemAlloc(bytes);
  if (AllocationFaultDue()) throw MemExcept();
  const size_t size = RoundUp(bytes == 0 ? 1 : bytes);
  SmallObjects& pool = Objects();
  void*& head = pool.free[size / kAlign];
  if (head) {
    void* block = head;
    UnpoisonBlock(block, size);
    head = *static_cast<void**>(block);
    return block;
  }
  return pool.arena.Take(size);
}

void SmallObjectFree(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes > kLargestSmallObject) {
    MemFree(block);
    return;
  }
  const size_t size = RoundUp(bytes == 0 ? 1 : bytes);
  void*& head = Objects().free[size / kAlign];
  *static_cast<void**>(block) = head;
  head = block;
  PoisonBlock(block, size);
}

void* LargeArrayAlloc(size_t bytes) {
  if (bytes < kLargeArray) return MemAlloc(bytes);
  if (bytes > kLargest || AllocationFaultDue()) throw MemExcept();
  void* p = MapLargeArea(bytes);
  if (!p) throw MemExcept();
  return p;
}

void LargeArrayFree(void* block, size_t bytes) noexcept {
  if (bytes < kLargeArray)
    MemFree(block);
  else
    UnmapLargeArea(block, bytes);
}

void CheckMemoryRequest(double bytes) {
  if (!(bytes <= static_cast<double>(kLargest))) throw MemExcept();
  // Smaller requests are left to the allocators: asking the system costs
  // more than most of them.
  if (bytes < static_cast<double>(kCheckedRequest)) return;
  if (bytes > static_cast<double>(AvailableMemoryBytes())) throw MemExcept();
}

void CheckModelMemoryRequest(double bytes) {
  CheckMemoryRequest(std::max(0.0, bytes - static_cast<double>(ModelMemoryRoom())));
}

void* MemAlloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > kLargest || AllocationFaultDue()) throw MemExcept();
  void* p = std::malloc(bytes);
  if (!p) throw MemExcept();
  return p;
}

void MemFree(void* block) { std::free(block); }

void* PoolAlloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes > kLargest || AllocationFaultDue()) throw MemExcept();
  size_t blockSize = kHeader + RoundUp(bytes);
  SmallPool& pool = Small();
  char* block = static_cast<char*>(pool.lists.Pop(blockSize));
  if (block) {
    UnpoisonBlock(block, blockSize);
    pool.freeBytes -= blockSize;
  } else {
    block = static_cast<char*>(AlignedSystemAlloc(blockSize));
  }
  BlockSize(block) = blockSize;
  return block + kHeader;
}

void PoolFree(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  size_t blockSize = static_cast<size_t>(BlockSize(block));
  SmallPool& pool = Small();
  PoisonBlock(block + kHeader, blockSize - kHeader);
  pool.lists.Push(block, blockSize);
  pool.freeBytes += blockSize;
}

uint64_t PoolFreeBytes() { return Small().freeBytes; }

uint64_t HeapUsage(uint64_t* freeBytes, uint64_t* usedBytes) {
  uint64_t f = 0, u = 0;
  HeapStatistics(f, u);
  if (freeBytes) *freeBytes = f;
  if (usedBytes) *usedBytes = u;
  return f + u;
}

namespace {
// A model block; `fresh` tells whether it still holds the zeros of the system.
void* AllocModelBlock(size_t bytes, bool& fresh) {
  if (bytes > kLargest || AllocationFaultDue()) throw MemExcept();
  size_t blockSize = kHeader + RoundUp(bytes == 0 ? 1 : bytes);
  ModelPool& pool = Model();
  char* block = static_cast<char*>(pool.lists.Pop(blockSize));
  fresh = false;
  if (block) {
    UnpoisonBlock(block, blockSize);
  } else {
    // Cut from the current chunk, else from a later one with room (chunks
    // emptied by NEW, or chunks added by SET MEMORY add), else grow.
    for (size_t i = pool.cursor; i < pool.chunks.size() && !block; ++i) {
      Chunk& ch = pool.chunks[i];
      if (ch.size - ch.used >= blockSize) {
        block = pool.Cut(ch, blockSize, fresh);
        if (i != pool.cursor && blockSize <= pool.chunkSize) pool.cursor = i;
      }
    }
    if (!block) {
      if (pool.locked) throw KWRExcept("Out of memory - model memory locked");
      size_t size = static_cast<size_t>(std::max<uint64_t>(pool.chunkSize, blockSize));
      Chunk& ch = pool.Append(size);
      block = pool.Cut(ch, blockSize, fresh);
      // A chunk made for one large block does not take over from the current one.
      if (pool.chunks.size() == 1 || blockSize <= pool.chunkSize) pool.cursor = pool.chunks.size() - 1;
    }
  }
  BlockSize(block) = blockSize;
  pool.inUse += blockSize;
  return block + kHeader;
}
}  // namespace

void* ModelAlloc(size_t bytes) {
  bool fresh;
  return AllocModelBlock(bytes, fresh);
}

void* ModelAllocZeroed(size_t bytes) {
  bool fresh;
  void* block = AllocModelBlock(bytes, fresh);
  // Memory the pool has never handed out is the system's zeros: writing
  // them again would cost a pass over every new model object.
  if (!fresh) std::memset(block, 0, bytes);
  return block;
}

void ModelFree(void* p) {
  ModelPool& pool = Model();
  if (pool.discarding || !p) return;
  Chunk* ch = pool.Owner(p);
  char* block = static_cast<char*>(p) - kHeader;
  if (!ch || block < ch->base || block + kHeader > ch->base + ch->used) throw MemExcept();
  size_t blockSize = static_cast<size_t>(BlockSize(block));
  PoisonBlock(block + kHeader, blockSize - kHeader);
  pool.lists.Push(block, blockSize);
  pool.inUse -= blockSize;
}

uint64_t ModelMemoryInUse() { return Model().inUse; }

uint64_t ModelMemorySize() {
  const ModelPool& pool = Model();
  if (pool.chunks.empty()) return pool.chunkSize;
  uint64_t total = 0;
  for (const Chunk& ch : pool.chunks) total += ch.size;
  return total;
}

uint64_t ModelMemoryRoom() {
  // Blocks are cut from the current chunk and the chunks after it.
  const ModelPool& pool = Model();
  uint64_t room = 0;
  for (size_t i = pool.cursor; i < pool.chunks.size(); ++i) room += pool.chunks[i].size - pool.chunks[i].used;
  return room;
}

uint64_t ModelChunkSize() { return Model().chunkSize; }

void SetModelChunkSize(uint64_t bytes) { Model().chunkSize = bytes ? RoundUp(bytes) : 0x100000; }

void AddModelChunk(uint64_t bytes) {
  ModelPool& pool = Model();
  if (bytes > kLargest) throw MemExcept();
  pool.Append(static_cast<size_t>(bytes ? bytes : pool.chunkSize));
}

void SetModelMemoryLock(bool locked) { Model().locked = locked; }
bool ModelMemoryLocked() { return Model().locked; }

void BeginModelDiscard() { Model().discarding = true; }
bool ModelDiscarding() { return Model().discarding; }

void EmptyModelMemory() {
  ModelPool& pool = Model();
  for (Chunk& ch : pool.chunks) {
    PoisonBlock(ch.base, ch.used);
    ch.used = 0;
  }
  pool.lists.Clear();
  pool.inUse = 0;
  pool.cursor = 0;
  pool.discarding = false;
}

void AddModelMemoryUser() { ++Model().users; }
void RemoveModelMemoryUser() { --Model().users; }
bool ModelMemoryShared() { return Model().users > 1; }

uint64_t SetAllocationFault(uint64_t n) {
  const uint64_t left = g_faultCountdown;
  g_faultCountdown = n;
  return left;
}

bool AllocationFaultDue() { return g_faultCountdown != 0 && --g_faultCountdown == 0; }

void ModelObject::operator delete(void* block) noexcept {
  try {
    ModelFree(block);
  } catch (...) {
    // Only pool blocks reach here; a foreign address is dropped, never freed twice.
  }
}
