#include "core/value.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#ifdef QZ_SANITIZED
#include <sanitizer/asan_interface.h>
#endif

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/crc32.h"
#include "core/debug_handles.h"
#include "core/utf8.h"
#include "core/watch_guard.h"

ArrayIndexErrorRecord ArrayIndexError = {false, 0, 0, 0, -1};
double g_compareEpsilon = 1e-10;

namespace {

inline bool OwnsSomething(uint32_t kind) { return ((kind & kValueKindMask) & 0xFFFFFC) == 0; }

// The source's bits in dest plus one more reference to what it shares; who
// owns a shared array is settled by the caller once dest is in its final slot.
inline void CopyShared(RValue* dest, const RValue* source) {
  dest->v64 = 0;
  dest->flags = source->flags;
  dest->kind = source->kind;
  switch (source->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT64:
      dest->v64 = source->v64;
      break;
    case VALUE_STRING:
      dest->str = source->str;
      if (dest->str) dest->str->refCount++;
      break;
    case VALUE_ARRAY:
      dest->arr = source->arr;
      if (dest->arr) dest->arr->refCount++;
      break;
    case VALUE_PTR:
      dest->ptr = source->ptr;
      // One owner per object: a copy only refers to it.
      dest->flags &= ~kValueFlagOwned;
      break;
    case VALUE_OBJECT:
    case VALUE_ITERATOR:
      dest->ptr = source->ptr;
      break;
    case VALUE_INT32:
      dest->v32 = source->v32;
      break;
    default:
      break;
  }
}

inline void AdoptIfUnowned(RValue* v) {
  if (v->Kind() == VALUE_ARRAY && v->arr && !v->arr->owner) v->arr->owner = v;
}

inline void CopyInto(RValue* dest, const RValue* source) {
  CopyShared(dest, source);
  AdoptIfUnowned(dest);
}

// Release-then-copy that stays correct when the source lies inside what the
// release frees (an element of the array being overwritten, the slot itself).
void AssignInto(RValue* dest, const RValue* source) {
  RValue held;
  CopyShared(&held, source);
  if (OwnsSomething(dest->kind)) RValue_Free(dest);
  *dest = held;
  AdoptIfUnowned(dest);
}

inline void SplitIndex(int32_t index, int32_t* row, int32_t* column) {
  *row = index / kArrayRowStride;
  *column = index % kArrayRowStride;
}

void SetIndexError(const RefArray* arr, int32_t row, int32_t column) {
  ArrayIndexError.set = true;
  ArrayIndexError.row = row;
  ArrayIndexError.column = column;
  ArrayIndexError.rowCount = arr ? arr->rowCount : 0;
  ArrayIndexError.rowLength =
      (arr && row >= 0 && row < arr->rowCount) ? arr->rows[row].length : -1;
}

// Array records come from slabs that are never given back, each with a bit
// per record that is set while the record is in use: the collector can tell
// whether any word of a stack is the address of a live record without
// reading the word's target. Records go back to a free stack; the lock
// covers both, as arrays may be made on any thread.
constexpr size_t kArraySlabRecords = 1024;

struct ArraySlab {
  RefArray records[kArraySlabRecords];
  uint64_t live[kArraySlabRecords / 64];
};

struct ArraySlabs {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  std::vector<ArraySlab*> slabs;  // by address
  std::vector<RefArray*> free;
};

ArraySlabs& Slabs() {
  // Never destroyed: arrays may be released by the exit steps of other files.
  static auto* slabs = new ArraySlabs;
  return *slabs;
}

class SlabLock {
 public:
  explicit SlabLock(ArraySlabs& s) : s_(s) {
    while (s_.busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SlabLock() { s_.busy.clear(std::memory_order_release); }
  SlabLock(const SlabLock&) = delete;
  SlabLock& operator=(const SlabLock&) = delete;

 private:
  ArraySlabs& s_;
};

// The slab holding the address, or null.
ArraySlab* SlabOf(const std::vector<ArraySlab*>& slabs, uintptr_t p) {
  auto it = std::upper_bound(slabs.begin(), slabs.end(), p,
                             [](uintptr_t a, const ArraySlab* s) { return a < reinterpret_cast<uintptr_t>(s); });
  if (it == slabs.begin()) return nullptr;
  ArraySlab* s = *(it - 1);
  const uintptr_t base = reinterpret_cast<uintptr_t>(s->records);
  return p < base + sizeof s->records ? s : nullptr;
}

void SetLive(ArraySlab* s, size_t i, bool live) {
  const uint64_t bit = uint64_t{1} << (i % 64);
  if (live) {
    s->live[i / 64] |= bit;
  } else {
    s->live[i / 64] &= ~bit;
  }
}

RefArray* TakeArrayRecord() {
  ArraySlabs& a = Slabs();
  SlabLock lock(a);
  if (a.free.empty()) {
    auto* slab = new ArraySlab;
    std::memset(slab->live, 0, sizeof slab->live);
    a.slabs.insert(std::upper_bound(a.slabs.begin(), a.slabs.end(), slab), slab);
    a.free.reserve(a.free.size() + kArraySlabRecords);
    for (size_t i = kArraySlabRecords; i-- > 0;) {
#ifdef QZ_SANITIZED
      ASAN_POISON_MEMORY_REGION(&slab->records[i], sizeof(RefArray));
#endif
      a.free.push_back(&slab->records[i]);
    }
  }
  RefArray* arr = a.free.back();
  a.free.pop_back();
  ArraySlab* slab = SlabOf(a.slabs, reinterpret_cast<uintptr_t>(arr));
  SetLive(slab, static_cast<size_t>(arr - slab->records), true);
#ifdef QZ_SANITIZED
  ASAN_UNPOISON_MEMORY_REGION(arr, sizeof(RefArray));
#endif
  return arr;
}

void GiveBackArrayRecord(RefArray* arr) {
  ArraySlabs& a = Slabs();
  SlabLock lock(a);
  ArraySlab* slab = SlabOf(a.slabs, reinterpret_cast<uintptr_t>(arr));
  SetLive(slab, static_cast<size_t>(arr - slab->records), false);
#ifdef QZ_SANITIZED
  ASAN_POISON_MEMORY_REGION(arr, sizeof(RefArray));
#endif
  a.free.push_back(arr);
}

// Arrays whose last reference went while another array was being freed:
// they wait for the outer free's loop, so that freeing an array nested a
// million deep takes no more native stack than freeing a flat one.
thread_local bool t_freeingArrays = false;
thread_local std::vector<RefArray*> t_dyingArrays;

void FreeArrayRecord(RefArray* arr) {
  DebugHandles_Forget(arr);
  for (int32_t r = 0; r < arr->rowCount; ++r) {
    // A row of numbers holds nothing to release.
    if (RefArrayRow_HoldsNumbers(arr->rows[r])) {
      MemoryManager_Free(RefArrayRow_Block(arr->rows[r]));
      continue;
    }
    RValue* const items = reinterpret_cast<RValue*>(arr->rows[r].block);
    const int32_t length = arr->rows[r].length;
    // The block goes with the row: only what the elements hold is released.
    // The scan reads every element's kind, a cache line per four elements,
    // mostly from memory (the rows of a large array are no longer cached):
    // the element a kilobyte ahead is asked for as each is read, as the
    // processor's own streaming does not cross the pages of a long row. Only
    // elements of the block are asked for: a short row asks for none.
    constexpr int32_t kAhead = 1024 / sizeof(RValue);
    for (int32_t i = 0; i < length; ++i) {
      if (i + kAhead < length) __builtin_prefetch(&items[i + kAhead]);
      if (RValue_KindOwns(items[i].kind)) RValue_Free(&items[i]);
    }
    MemoryManager_Free(items);
  }
  MemoryManager_Free(arr->rows);
  GiveBackArrayRecord(arr);
}

void ReleaseArrayRecord(RefArray* arr) {
  if (t_freeingArrays) {
    t_dyingArrays.push_back(arr);
    return;
  }
  t_freeingArrays = true;
  FreeArrayRecord(arr);
  while (!t_dyingArrays.empty()) {
    RefArray* next = t_dyingArrays.back();
    t_dyingArrays.pop_back();
    FreeArrayRecord(next);
  }
  t_freeingArrays = false;
}

// Makes the target the sole writer of its array: a new record when it has
// none, a private clone when the record is shared with other holders.
RefArray* PrepareForWrite(RValue* target) {
  if (target->Kind() != VALUE_ARRAY) {
    if (OwnsSomething(target->kind)) RValue_Free(target);
    target->v64 = 0;
    target->flags = 0;
    target->kind = VALUE_ARRAY;
  }
  RefArray* arr = target->arr;
  if (!arr) {
    arr = RefArray_Create(target);
  } else if (arr->owner != target) {
    if (arr->refCount != 1) {
      arr->refCount--;
      arr = RefArray_Clone(arr, target);
    } else {
      // The only holder: whoever owned it before is gone or was moved.
      arr->owner = target;
    }
  }
  target->arr = arr;
  return arr;
}

inline bool IsPlainReal(const RValue& v) { return v.kind == VALUE_REAL && v.flags == 0; }

// The bytes of one element of the row.
inline size_t ElementBytes(const RefArrayRow& r) {
  return RefArrayRow_HoldsNumbers(r) ? sizeof(double) : sizeof(RValue);
}

// Widens a row of numbers to values in a block of its own, keeping its room.
void WidenRow(RefArrayRow* r) {
  double* numbers = RefArrayRow_Numbers(*r);
  const int32_t length = r->length < 0 ? 0 : r->length;
  const int32_t room = r->capacity > length ? r->capacity : length;
  RValue* values = nullptr;
  if (room > 0) {
    values = static_cast<RValue*>(QZ_ALLOC(sizeof(RValue) * static_cast<size_t>(room)));
    for (int32_t i = 0; i < length; ++i) {
      values[i].real = numbers[i];
      values[i].flags = 0;
      values[i].kind = VALUE_REAL;
    }
  }
  MemoryManager_Free(numbers);
  RefArrayRow_SetValues(r, values);
  r->capacity = values ? static_cast<int32_t>(MemoryManager_GetSize(values) / sizeof(RValue)) : 0;
}

// Grows the row table and the row to hold (row, column), both non-negative,
// and returns the row. A row that has no block yet begins as a row of
// numbers when the store that grows it writes a plain real (real).
RefArrayRow* GrowTo(RefArray* arr, int32_t row, int32_t column, bool real) {
  if (row >= arr->rowCount) {
    const int32_t oldCount = arr->rowCount < 0 ? 0 : arr->rowCount;
    const size_t need = sizeof(RefArrayRow) * (static_cast<size_t>(row) + 1);
    // A table filled one row at a time grows by half again, as a row does
    // (grown by one row at a time it would move, and be copied, once a row).
    if (MemoryManager_GetSize(arr->rows) < need) {
      const size_t grown = sizeof(RefArrayRow) * static_cast<size_t>(oldCount) * 3 / 2;
      // Rows past the count are never read: each is cleared as it is reached.
      arr->rows = static_cast<RefArrayRow*>(
          MemoryManager_Grow(arr->rows, grown > need ? grown : need, __FILE__, __LINE__));
    }
    std::memset(arr->rows + oldCount, 0, sizeof(RefArrayRow) * (row + 1 - oldCount));
    arr->rowCount = row + 1;
  }
  RefArrayRow& r = arr->rows[row];
  if (column >= r.length) {
    const int32_t oldLength = r.length < 0 ? 0 : r.length;
    if (r.block == 0 && real) r.block = kRowOfNumbers;
    const size_t size = ElementBytes(r);
    void* block = RefArrayRow_Block(r);
    if (column >= r.capacity) {
      const size_t need = size * (static_cast<size_t>(column) + 1);
      // A row filled one element at a time grows by half again, so that the
      // fill copies each element a few times rather than once per element.
      if (MemoryManager_GetSize(block) < need) {
        size_t grown = size * static_cast<size_t>(oldLength) * 3 / 2;
        // A row begun after another takes that row's length at once: the
        // rows of a two-index array are mostly filled to the same length,
        // and a long array filled in order past the stride begins each row
        // after a full one. Its block then never moves on the way (a full
        // row's would move, a few hundred kilobytes each time, some twenty
        // times). A row that stays shorter than the one before holds at most
        // that row's room unused, so the array takes at most twice what its
        // elements fill.
        if (oldLength == 0 && row > 0) {
          const size_t before = size * static_cast<size_t>(arr->rows[row - 1].length);
          if (before > grown) grown = before;
        }
        // Elements past the length are never read: each is cleared here or
        // written whole by the store that appends it.
        block = MemoryManager_Grow(block, grown > need ? grown : need, __FILE__, __LINE__);
        r.block = reinterpret_cast<uintptr_t>(block) | (r.block & kRowOfNumbers);
        // The new room is mostly written next, in order: its pages are
        // backed at once (on a virtual machine a page fault each costs more
        // than the fill of the page).
        MemoryManager_Prefault(static_cast<char*>(block) + size * oldLength,
                               MemoryManager_GetSize(block) - size * oldLength);
      }
      r.capacity = static_cast<int32_t>(MemoryManager_GetSize(block) / size);
    }
    std::memset(static_cast<char*>(block) + size * oldLength, 0, size * (column + 1 - oldLength));
    r.length = column + 1;
  }
  return &r;
}

}  // namespace

// --- release and copy ---

void RValue_Free(RValue* v) {
  switch (v->Kind()) {
    case VALUE_STRING:
      v->str = RefString_ReleaseNullable(v->str);
      break;
    case VALUE_ARRAY: {
      RefArray* arr = v->arr;
      if (!arr) break;
      arr->refCount--;
      if (arr->owner == v) arr->owner = nullptr;
      if (arr->refCount <= 0) ReleaseArrayRecord(arr);
      v->arr = nullptr;
      break;
    }
    case VALUE_PTR:
      if ((v->flags & kValueFlagOwned) && v->ptr) {
        delete static_cast<CPointerObject*>(v->ptr);
        v->ptr = nullptr;
      }
      break;
    default:
      break;
  }
}

void RValue_ReleaseThenSetReal(RValue* v, double real) {
  RValue_Free(v);
  v->real = real;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

void RValue_Copy(RValue* dest, const RValue* source) { CopyInto(dest, source); }

void RValue_Assign(RValue* dest, const RValue* source) { AssignInto(dest, source); }


// --- strings ---

namespace {

// New strings come and go by the million in a loop that builds text, most of
// them short: their blocks are kept for reuse on lists by size (one list of
// each size per thread, the freeing thread's) instead of going back to the
// heap each time. The sanitizer build hands every block back, so that it
// still sees each use of a freed string.
constexpr size_t kPoolStep = 16;
constexpr size_t kPoolSizes = 4;  // blocks of 32, 48, 64 and 80 bytes
constexpr size_t kPoolLargest = kPoolStep * (kPoolSizes + 1);
constexpr uint32_t kPoolKeep = 256;  // blocks kept of each size

struct FreeBlock {
  FreeBlock* next;
};

enum PoolState : uint8_t { kPoolUnused, kPoolOpen, kPoolClosed };

// Plain data, so that reaching it is one thread-relative load.
struct BlockPool {
  FreeBlock* head[kPoolSizes];
  uint32_t count[kPoolSizes];
  PoolState state;
};
thread_local BlockPool t_pool;

// The list of blocks of the given size (1 for the smallest), or 0 for a
// block too large to keep.
inline uint8_t PoolSize(size_t bytes) {
  return bytes <= kPoolLargest ? static_cast<uint8_t>((bytes + kPoolStep - 1) / kPoolStep - 1) : 0;
}

void DrainPool() {
  for (size_t i = 0; i < kPoolSizes; ++i) {
    while (FreeBlock* b = t_pool.head[i]) {
      t_pool.head[i] = b->next;
      std::free(b);
    }
    t_pool.count[i] = 0;
  }
}

// Gives the thread's kept blocks back when the thread ends; blocks freed
// after that go straight back to the heap.
struct PoolCloser {
  ~PoolCloser() {
    DrainPool();
    t_pool.state = kPoolClosed;
  }
};

void OpenPool() {
  thread_local PoolCloser closer;
  (void)closer;
  t_pool.state = kPoolOpen;
}

#ifdef QZ_SANITIZED
constexpr bool kPoolBlocks = false;
#else
constexpr bool kPoolBlocks = true;
#endif

void* TakeBlock(size_t bytes, uint8_t pool) {
  if (kPoolBlocks && pool) {
    if (FreeBlock* b = t_pool.head[pool - 1]) {
      t_pool.head[pool - 1] = b->next;
      t_pool.count[pool - 1]--;
      return b;
    }
    bytes = kPoolStep * (pool + 1);
  }
  void* block = std::malloc(bytes);
  if (!block) Memory_OutOfMemory(bytes);
  return block;
}

void GiveBlock(void* block, uint8_t pool) {
  if (kPoolBlocks && pool && t_pool.count[pool - 1] < kPoolKeep && t_pool.state != kPoolClosed) {
    if (t_pool.state == kPoolUnused) OpenPool();
    auto* b = static_cast<FreeBlock*>(block);
    b->next = t_pool.head[pool - 1];
    t_pool.head[pool - 1] = b;
    t_pool.count[pool - 1]++;
    return;
  }
  std::free(block);
}

}  // namespace

void RefString_Release(RefString* s) {
  if (!s) return;
  if (--s->refCount > 0) return;
  if (s->textInline) {
    // The record and its text are one block.
    GiveBlock(s, s->pool);
    return;
  }
  MemoryManager_Free(s->text);
  s->text = nullptr;
  s->size = 0;
  delete s;
}

RefString* RefString_ReleaseNullable(RefString* s) {
  RefString_Release(s);
  return nullptr;
}

void RefString_Destroy(RefString* s) {
  if (s && s->textInline) {
    GiveBlock(s, s->pool);
  } else {
    delete s;
  }
}

void RefString_Init(RefString* s, const char* text) {
  s->text = String_DupWithLength(text, &s->size);
  s->refCount = 1;
  s->chars = -1;
}

void RefString_InitEmpty(RefString* s, uint32_t length) {
  s->text = static_cast<char*>(Code_Alloc(static_cast<size_t>(length) + 1));
  s->text[length] = '\0';
  s->size = length;
  s->refCount = 1;
  s->chars = -1;
}

RefString* RefString_NewSized(size_t length) {
  // The size is kept in 32 bits, as a memory-manager block's is.
  if (length > UINT32_MAX - sizeof(RefString) - kMemoryHeaderSize) Memory_OutOfMemory(length);
  const size_t bytes = sizeof(RefString) + length + 1;
  WatchGuard_ChargeBytes(bytes);
  const uint8_t pool = PoolSize(bytes);
  auto* s = new (TakeBlock(bytes, pool)) RefString;
  s->text = reinterpret_cast<char*>(s + 1);
  s->text[length] = '\0';
  s->refCount = 1;
  s->size = static_cast<uint32_t>(length);
  s->textInline = true;
  s->pool = pool;
  return s;
}

int32_t RefString_Chars(RefString* s) {
  if (!s) return 0;
  if (s->chars >= 0) return s->chars;
  const auto* p = reinterpret_cast<const unsigned char*>(s->text ? s->text : "");
  // Bytes below 0x80 are one character each; the first other byte hands the
  // rest of the text to the decoder.
  const unsigned char* q = p;
  while (*q && *q < 0x80) ++q;
  int32_t chars = static_cast<int32_t>(q - p);
  bool oneByte = true;
  s->ascii = *q == 0;
  if (*q) {
    const char* cursor = reinterpret_cast<const char*>(q);
    while (*cursor) {
      const char* before = cursor;
      UTF8_DecodeChar(&cursor);
      if (cursor - before != 1) oneByte = false;
      ++chars;
    }
  }
  s->oneByte = oneByte;
  s->chars = chars;
  return chars;
}

RefString* g_byteStrings[256];

RefString* RefString_MakeByte(unsigned char c) {
  const char text[2] = {static_cast<char>(c), 0};
  RefString* s = RefString_New(text);
  RefString_Chars(s);
  g_byteStrings[c] = s;
  s->refCount++;
  return s;
}

void RValue_SetStringBytes(RValue* v, const char* text, size_t n) {
  RefString* s;
  if (n < 2) {
    s = RefString_Byte(n == 0 ? 0 : static_cast<unsigned char>(text[0]));
  } else {
    s = RefString_NewSized(n);
    std::memcpy(s->text, text, n);
  }
  RValue_Clear(v);
  v->kind = VALUE_STRING;
  v->str = s;
}

RefString* RefString_New(const char* text) {
  if (!text) return new RefString{nullptr, 1, 0};
  const size_t n = std::strlen(text);
  RefString* s = RefString_NewSized(n);
  std::memcpy(s->text, text, n);
  return s;
}

int RValue_SetString(RValue* v, const char* text) {
  // The text may be the value's own: copy it before the release.
  RefString* s = RefString_New(text);
  RValue_Clear(v);
  v->kind = VALUE_STRING;
  v->str = s;
  return 1;
}

RValue* RValue_CreateString(RValue* v, const char* text) {
  v->kind = VALUE_STRING;
  v->str = RefString_New(text);
  return v;
}

void RValue_SetRefString(RValue* v, const RefString* s) {
  RefString* copy = RefString_New(s ? s->text : nullptr);
  RValue_Clear(v);
  v->kind = VALUE_STRING;
  v->str = copy;
}

const char* RValue_GetString(const RValue* v) {
  return (v->Kind() == VALUE_STRING && v->str) ? v->str->text : nullptr;
}

char* String_Dup(const char* text) {
  uint32_t length = 0;
  return String_DupWithLength(text, &length);
}

char* String_DupWithLength(const char* text, uint32_t* length) {
  if (!text) {
    *length = 0;
    return nullptr;
  }
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(QZ_ALLOC_ZERO(n + 1));
  std::memcpy(copy, text, n);
  *length = static_cast<uint32_t>(n);
  return copy;
}

char* String_Concat(const char* a, const char* b) {
  if (!a && !b) return nullptr;
  if (!a) return String_Dup(b);
  if (!b) return String_Dup(a);
  const size_t na = std::strlen(a);
  const size_t nb = std::strlen(b);
  auto* text = static_cast<char*>(QZ_ALLOC_ZERO(na + nb + 1));
  std::memcpy(text, a, na);
  std::memcpy(text + na, b, nb);
  return text;
}

size_t String_BoundedLength(const char* bytes, size_t max) {
  if (!bytes) return 0;
  const void* nul = std::memchr(bytes, 0, max);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : max;
}

// --- arrays ---

RefArray* RefArray_Create(RValue* owner) {
  RefArray* arr = TakeArrayRecord();
  std::memset(static_cast<void*>(arr), 0, sizeof(RefArray));
  arr->refCount = 1;
  arr->owner = owner;
  return arr;
}

size_t RefArray_FindLive(const uintptr_t* words, size_t count, RefArray** out) {
  size_t found = 0;
  ArraySlabs& a = Slabs();
  SlabLock lock(a);
  for (size_t i = 0; i < count; ++i) {
    const uintptr_t p = words[i];
    ArraySlab* slab = SlabOf(a.slabs, p);
    if (!slab) continue;
    const uintptr_t offset = p - reinterpret_cast<uintptr_t>(slab->records);
    if (offset % sizeof(RefArray) != 0) continue;
    const size_t index = offset / sizeof(RefArray);
    if (slab->live[index / 64] & (uint64_t{1} << (index % 64))) out[found++] = &slab->records[index];
  }
  return found;
}

RefArray* RefArray_Clone(const RefArray* source, RValue* newOwner) {
  if (!source) return nullptr;
  RefArray* arr = RefArray_Create(newOwner);
  const int32_t rowCount = source->rowCount > 0 ? source->rowCount : 0;
  arr->rowCount = rowCount;
  arr->rows = static_cast<RefArrayRow*>(QZ_ALLOC_ZERO(sizeof(RefArrayRow) * rowCount));
  for (int32_t r = 0; r < rowCount; ++r) {
    const RefArrayRow& from = source->rows[r];
    RefArrayRow& to = arr->rows[r];
    to.length = from.length > 0 ? from.length : 0;
    to.capacity = to.length;
    if (RefArrayRow_HoldsNumbers(from)) {
      auto* numbers = static_cast<double*>(QZ_ALLOC(sizeof(double) * to.length));
      if (to.length > 0) std::memcpy(numbers, RefArrayRow_Numbers(from), sizeof(double) * to.length);
      to.block = reinterpret_cast<uintptr_t>(numbers) | kRowOfNumbers;
      continue;
    }
    auto* items = static_cast<RValue*>(QZ_ALLOC_ZERO(sizeof(RValue) * to.length));
    const auto* fromItems = reinterpret_cast<const RValue*>(from.block);
    for (int32_t i = 0; i < to.length; ++i) CopyInto(&items[i], &fromItems[i]);
    RefArrayRow_SetValues(&to, items);
  }
  return arr;
}

bool Array_GetElement(RValue* out, RValue* source, int32_t index) {
  RValue result;
  bool found = true;
  if (source->Kind() != VALUE_ARRAY) {
    if (index != kArrayNoIndex) Runtime_Error("trying to index a variable which is not an array");
    CopyShared(&result, source);
  } else {
    RefArray* arr = source->arr;
    if (arr && !arr->owner) arr->owner = source;
    if (index == kArrayNoIndex) {
      CopyShared(&result, source);
    } else {
      int32_t row, column;
      SplitIndex(index, &row, &column);
      if (row < 0 || !arr || row >= arr->rowCount || column < 0 ||
          column >= arr->rows[row].length) {
        SetIndexError(arr, row, column);
        RValue_MarkEmpty(&result);
        result.kind = VALUE_REAL;
        found = false;
      } else {
        RValue scratch;
        CopyShared(&result, RefArrayRow_At(arr->rows[row], column, &scratch));
      }
    }
  }
  if (OwnsSomething(out->kind)) RValue_Free(out);
  *out = result;
  AdoptIfUnowned(out);
  return found;
}

void Array_SetElementAt(RValue* target, const RValue* value, int32_t index) {
  if (target->Kind() != VALUE_ARRAY || !target->arr) {
    PrepareForWrite(target);
  }
  RefArray* arr = target->arr;
  int32_t row, column;
  SplitIndex(index, &row, &column);
  if (row < 0 || column < 0) {
    SetIndexError(arr, row, column);
    return;
  }
  // Growing may move the row that the value lies in: hold a reference first.
  RValue held;
  CopyShared(&held, value);
  RefArrayRow* r = GrowTo(arr, row, column, IsPlainReal(held));
  if (RefArrayRow_HoldsNumbers(*r)) {
    if (IsPlainReal(held)) {
      RefArrayRow_Numbers(*r)[column] = held.real;
      return;
    }
    WidenRow(r);
  }
  RValue* slot = reinterpret_cast<RValue*>(r->block) + column;
  if (OwnsSomething(slot->kind)) RValue_Free(slot);
  *slot = held;
  AdoptIfUnowned(slot);
}

void Array_SetElement(RValue* target, const RValue* value, int32_t index) {
  if (index == kArrayNoIndex) {
    if (target->Kind() == VALUE_ARRAY && value->Kind() == VALUE_ARRAY && value->arr &&
        !value->arr->owner) {
      value->arr->owner = const_cast<RValue*>(value);
    }
    AssignInto(target, value);
    return;
  }
  // The value may be the target itself or lie in what the target releases.
  RValue held;
  CopyShared(&held, value);
  PrepareForWrite(target);
  Array_SetElementAt(target, &held, index);
  RValue_Clear(&held);
}

RValue* Array_GetElementRef(RValue* target, int32_t index) {
  RefArray* arr = PrepareForWrite(target);
  int32_t row, column;
  SplitIndex(index, &row, &column);
  if (row < 0 || column < 0) return nullptr;
  return RefArrayRow_Values(GrowTo(arr, row, column, false)) + column;
}

RValue* RefArrayRow_Values(RefArrayRow* r) {
  if (RefArrayRow_HoldsNumbers(*r)) WidenRow(r);
  return reinterpret_cast<RValue*>(r->block);
}

// --- comparison and hashing ---

bool RValue_Equals(const RValue* a, const RValue* b) {
  const uint32_t kind = a->Kind();
  if (kind != b->Kind() || kind > VALUE_INT64) return false;
  switch (kind) {
    case VALUE_REAL:
      return std::fabs(a->real - b->real) <= g_compareEpsilon;
    case VALUE_STRING: {
      if (a->str == b->str) return true;
      if (!a->str || !b->str) return false;
      const char* ta = a->str->text ? a->str->text : "";
      const char* tb = b->str->text ? b->str->text : "";
      return std::strcmp(ta, tb) == 0;
    }
    case VALUE_ARRAY:
      if (a->arr == b->arr) return true;
      return a->arr && b->arr && a->arr->rows == b->arr->rows;
    case VALUE_PTR:
    case VALUE_OBJECT:
      return a->ptr == b->ptr;
    case VALUE_INT32:
      return a->v32 == b->v32;
    case VALUE_INT64:
      return a->v64 == b->v64;
    case VALUE_UNDEFINED:
      return true;
    default:  // vec3, vec4, matrix
      return false;
  }
}

uint32_t RValue_Hash(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL: {
      // Out of range and NaN give the integer-indefinite value, as the
      // processor's truncation does, rather than undefined behaviour.
      const double r = v->real;
      if (!(r > -2147483649.0 && r < 2147483648.0)) return 0x80000000u;
      return static_cast<uint32_t>(static_cast<int32_t>(r));
    }
    case VALUE_STRING:
      return v->str ? CRC32_HashString(v->str->text) : 0;
    case VALUE_ARRAY:
      return v->arr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->arr->rows)) : 0;
    case VALUE_UNDEFINED:
      return 0;
    default:
      return static_cast<uint32_t>(v->v32);
  }
}

void Array_CreateReals(RValue* result, int n, const double* values) {
  RValue_Clear(result);
  if (n < 0) n = 0;
  RefArray* arr = RefArray_Create(result);
  arr->rowCount = 1;
  arr->rows = static_cast<RefArrayRow*>(QZ_ALLOC_ZERO(sizeof(RefArrayRow)));
  arr->rows[0].length = n;
  if (n > 0) {
    auto* numbers = static_cast<double*>(QZ_ALLOC(sizeof(double) * static_cast<size_t>(n)));
    std::memcpy(numbers, values, sizeof(double) * static_cast<size_t>(n));
    arr->rows[0].block = reinterpret_cast<uintptr_t>(numbers) | kRowOfNumbers;
    arr->rows[0].capacity = n;
  }
  result->arr = arr;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
}
