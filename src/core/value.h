// The value record that every variable, argument, result, array element, data
// structure cell and property holds, and the shared string and array records
// it refers to.
#pragma once

#include <cstddef>
#include <cstdint>

class QZObjectBase;

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_MATRIX = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t kValueKindMask = 0x00FFFFFF;
// The payload of a pointer value is owned (deleted with the value).
constexpr uint32_t kValueFlagOwned = 8;
// A pointer value the run-time itself made for an internal property of a
// script object (a native method, a script, a text copy). A value a game
// makes (ptr(), a number) never carries it, and a copy read by game code
// loses it, so a native pointer is only ever taken from a value with it.
constexpr uint32_t kValueFlagRuntimePointer = 1u << 20;
// Marks that a data structure may set in the high byte of the kind word: the
// real is the id of a list (bit 30) or of a map (bit 31) that it owns.
constexpr uint32_t kValueMarkList = 0x40000000;
constexpr uint32_t kValueMarkMap = 0x80000000;
// Element index meaning "no index: the whole value".
constexpr int32_t kArrayNoIndex = INT32_MIN;
constexpr int32_t kArrayRowStride = 32000;

// A deletable object held by an owned pointer value.
class CPointerObject {
 public:
  virtual ~CPointerObject() = default;
};

struct RefString {
  // NUL-terminated; may be null. Either right after the record in one block
  // with it (textInline, see RefString_NewSized) or a memory-manager block of
  // its own that the record frees with itself.
  char* text;
  int32_t refCount;
  uint32_t size;     // bytes without the terminator
  // Characters before the first zero byte (UTF8_Length of the text), or -1
  // until first measured; texts are never changed once a value holds them.
  int32_t chars = -1;
  // Set with chars: every character before the first zero byte is one byte,
  // and every such byte is below 0x80.
  bool oneByte = false;
  bool ascii = false;
  bool textInline = false;
  uint8_t pool = 0;  // of a record with its text: the size of kept blocks it goes back to, 0 for none
};

struct RValue;

// A row holds its elements either as values or, while every element is a
// real with no flags, as numbers: one double each, half the memory. The
// first store of anything else widens the row to values for good. Element
// 0.0 reads the same either way, so rows of both forms grow with zeros.
struct RefArrayRow {
  int32_t length;
  // Elements the block has room for, as the stores that grew the row left it
  // (never more than the block holds; 0 for a row made whole elsewhere): a
  // store just past the end appends in place below it.
  int32_t capacity;
  // Memory-manager block of at least length elements (null when length is
  // 0): values, or doubles when the low bit is set (RefArrayRow_Numbers).
  uintptr_t block;
};
constexpr uintptr_t kRowOfNumbers = 1;
inline bool RefArrayRow_HoldsNumbers(const RefArrayRow& r) { return (r.block & kRowOfNumbers) != 0; }
// The doubles of a row of numbers.
inline double* RefArrayRow_Numbers(const RefArrayRow& r) {
  return reinterpret_cast<double*>(r.block & ~kRowOfNumbers);
}
// The memory-manager block of a row of either form (null for none).
inline void* RefArrayRow_Block(const RefArrayRow& r) { return reinterpret_cast<void*>(r.block & ~kRowOfNumbers); }
// Makes values (a memory-manager block, or null) the row's elements.
inline void RefArrayRow_SetValues(RefArrayRow* r, RValue* values) { r->block = reinterpret_cast<uintptr_t>(values); }

struct RefArray {
  int32_t refCount;
  RefArrayRow* rows; // memory-manager block of rowCount rows
  RValue* owner;     // the value that may write in place; null for none
  uint32_t visit;    // stamp of the text conversion
  int32_t rowCount;
  uint32_t gcGeneration;  // the collection that last marked it; 0 for none
};

struct RValue {
  union {
    double real;
    int64_t v64;
    int32_t v32;
    void* ptr;
    RefString* str;
    RefArray* arr;
    QZObjectBase* obj;
  };
  uint32_t flags;
  uint32_t kind;

  uint32_t Kind() const { return kind & kValueKindMask; }
};
static_assert(sizeof(RValue) == 16, "the value record is 16 bytes");

// Where an array read or write went outside the array.
struct ArrayIndexErrorRecord {
  bool set;
  int32_t row;
  int32_t column;
  int32_t rowCount;   // 0 when there was no array record
  int32_t rowLength;  // -1 when there was no such row
};
extern ArrayIndexErrorRecord ArrayIndexError;

// Process-wide tolerance of value equality and comparisons (math_set_epsilon).
extern double g_compareEpsilon;

// --- release and copy ---
// Releases what the payload owns; the kind is left as it is.
void RValue_Free(RValue* v);
// Marks a value empty: flags 0, kind undefined, payload 0.
inline void RValue_MarkEmpty(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}
// Whether a value of this kind word may hold something to release: strings,
// arrays and pointers (kinds 1 to 3). One bit test of the low five bits: the
// marks lie above them and the unset kind's are 31, so no other kind tests
// true (a kind word of no known kind may; RValue_Free ignores it).
inline bool RValue_KindOwns(uint32_t kind) { return (0xEu >> (kind & 31u)) & 1u; }
// Whether a value holds a number of any kind: a real, a 32- or 64-bit integer
// or a boolean (bytecode pushes small constants as 32-bit integers).
inline bool RValue_IsNumber(const RValue& v) {
  const uint32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}
// Release, then mark empty.
inline void RValue_Clear(RValue* v) {
  if (RValue_KindOwns(v->kind)) RValue_Free(v);
  RValue_MarkEmpty(v);
}
// The record's bits moved as they stand, field by field: a record written
// field by field just before (a result, an argument) is read back the same
// way at once, where one 16-byte read of it would wait for the writes to
// reach the cache. Nothing is shared or released.
inline void RValue_MoveBits(RValue* dest, const RValue* source) {
  const int64_t payload = source->v64;
  uint32_t flags = source->flags;
  uint32_t kind = source->kind;
  // Keeps the compiler from joining the two 4-byte reads into one.
  asm("" : "+r"(flags), "+r"(kind));
  dest->v64 = payload;
  dest->flags = flags;
  dest->kind = kind;
}
// Copies source into an empty destination (strings and arrays shared).
void RValue_Copy(RValue* dest, const RValue* source);
// Release the slot, mark it empty, copy.
void RValue_Assign(RValue* dest, const RValue* source);

// --- constructors of common values (the destination is released first) ---
// The release of a value that owns something, then the real: out of line, so
// that the number is handed on rather than kept across a call.
void RValue_ReleaseThenSetReal(RValue* v, double real);
// Inline: made in every loop that fills a structure with numbers.
inline void RValue_SetReal(RValue* v, double real) {
  if (RValue_KindOwns(v->kind)) [[unlikely]] {
    RValue_ReleaseThenSetReal(v, real);
    return;
  }
  v->real = real;
  v->flags = 0;
  v->kind = VALUE_REAL;
}
inline void RValue_SetBool(RValue* v, bool b) {
  RValue_Clear(v);
  v->kind = VALUE_BOOL;
  v->real = b ? 1.0 : 0.0;
}
inline void RValue_SetInt32(RValue* v, int32_t i) {
  RValue_Clear(v);
  v->kind = VALUE_INT32;
  v->v32 = i;
}
inline void RValue_SetInt64(RValue* v, int64_t i) {
  RValue_Clear(v);
  v->kind = VALUE_INT64;
  v->v64 = i;
}
inline void RValue_SetUndefined(RValue* v) { RValue_Clear(v); }

// --- strings ---
void RefString_Release(RefString* s);
RefString* RefString_ReleaseNullable(RefString* s);
void RefString_Destroy(RefString* s);
void RefString_Init(RefString* s, const char* text);
void RefString_InitEmpty(RefString* s, uint32_t length);
RefString* RefString_New(const char* text);
// A new record (one reference) of a text of length bytes in one heap block
// with it: the text's terminator is written, its bytes are the caller's to
// fill. Short ones reuse the blocks of released ones.
RefString* RefString_NewSized(size_t length);
int RValue_SetString(RValue* v, const char* text);
RValue* RValue_CreateString(RValue* v, const char* text);
// The characters of the text, measured on first use; 0 for null.
int32_t RefString_Chars(RefString* s);
// Whether the text is one byte per character (so character positions are
// byte positions), measured on first use; true for null.
inline bool RefString_OneByte(RefString* s) {
  if (!s) return true;
  if (s->chars < 0) RefString_Chars(s);
  return s->oneByte;
}
inline bool RefString_Ascii(RefString* s) {
  if (!s) return true;
  if (s->chars < 0) RefString_Chars(s);
  return s->ascii;
}
// The shared values of the one-byte texts (and of the empty text at 0), null
// until first asked for. The table keeps one reference to each, so they are
// never freed.
extern RefString* g_byteStrings[256];
RefString* RefString_MakeByte(unsigned char c);
// A shared value of the one-byte text c (c not 0), or of the empty text for
// 0: made once, each call hands out one more reference.
inline RefString* RefString_Byte(unsigned char c) {
  RefString* s = g_byteStrings[c];
  if (!s) [[unlikely]] return RefString_MakeByte(c);
  s->refCount++;
  return s;
}
// A string value of the first n bytes at text (none of them 0): the shared
// one for n < 2, else a new one.
void RValue_SetStringBytes(RValue* v, const char* text, size_t n);
void RValue_SetRefString(RValue* v, const RefString* s);
const char* RValue_GetString(const RValue* v);
char* String_Dup(const char* text);
char* String_DupWithLength(const char* text, uint32_t* length);
char* String_Concat(const char* a, const char* b);
size_t String_BoundedLength(const char* bytes, size_t max);

// --- arrays ---
RefArray* RefArray_Create(RValue* owner);
// Writes to out (room for count) every word that is the address of an array
// record in use, and returns how many: the words may be anything (a stack's),
// nothing is read at them.
size_t RefArray_FindLive(const uintptr_t* words, size_t count, RefArray** out);
RefArray* RefArray_Clone(const RefArray* source, RValue* newOwner);
// Makes the result an array value of one row holding the n reals in order.
void Array_CreateReals(RValue* result, int n, const double* values);
// The values of a row, a row of numbers widened to values first (for good):
// for those who write elements in place or keep pointers to them.
RValue* RefArrayRow_Values(RefArrayRow* r);
// The element i (below the length) of a row to read: in the row itself when
// it holds values, else the number as a real in scratch.
inline const RValue* RefArrayRow_At(const RefArrayRow& r, int32_t i, RValue* scratch) {
  if (!RefArrayRow_HoldsNumbers(r)) return reinterpret_cast<const RValue*>(r.block) + i;
  scratch->real = RefArrayRow_Numbers(r)[i];
  scratch->flags = 0;
  scratch->kind = VALUE_REAL;
  return scratch;
}
bool Array_GetElement(RValue* out, RValue* source, int32_t index);
void Array_SetElementAt(RValue* target, const RValue* value, int32_t index);
void Array_SetElement(RValue* target, const RValue* value, int32_t index);
RValue* Array_GetElementRef(RValue* target, int32_t index);

// --- objects ---
// Defined with the object base (world/), which owns QZObjectBase::Alloc.
void RValue_CreateObject(RValue* v);

// --- comparison and hashing ---
bool RValue_Equals(const RValue* a, const RValue* b);
// The three-way comparison of the data structures and native code: -1 when a
// sorts before b, 0 when they count as equal within precision, 1 otherwise.
int32_t Value_Compare(const RValue* a, const RValue* b, double precision);
uint32_t RValue_Hash(const RValue* v);
// The binary form of a value is ds/value_buffer.h's.
// Arrays nested deeper than this are neither written nor read.
constexpr int kValueMaxNesting = 1024;
