/*
 * Stores and fetches typed values, texts and raw bytes in a block of memory that has a fixed size,
 * grows, or wraps round to its start. A typed write aligns the position, turns the value into
 * little-endian bytes with Encode, grows the block or prepares the wrap, and lays the bytes down
 * with PutAt; a typed read goes back through GetAt and Decode. These calls share position and
 * wrapPhase, which have to move together when a wrap buffer passes its end. Loading a file,
 * decoding base64 and copying between buffers end in Buffer_CopyMemory, which settles both ranges
 * before it copies.
 */
#include "ds/buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory_manager.h"
#include "ds/base64.h"
#include "ds/ds_files.h"
#include "ds/md5.h"
#include "ds/sha1.h"

namespace {

// Rounds up to a power of two, which the mask in AlignUp depends on: 5 gives 8, while zero and
// negative requests give 1. Doubling stops once kBufferMaxAlignment is reached.
int32_t AlignmentFor(int32_t requested) {
  int32_t a = 1;
  while (a < requested && a < kBufferMaxAlignment) a <<= 1;
  return a;
}

uint8_t* AlignUp(uint8_t* p, int32_t alignment) {
  const auto address = reinterpret_cast<uintptr_t>(p);
  const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
  return reinterpret_cast<uint8_t*>((address + mask) & ~mask);
}

// Non-negative remainder.
int64_t Mod(int64_t value, int64_t modulus) {
  // The remainder of a negative value is negative in C++: -3 % 10 is -3, which becomes 7 here. The
  // modulus has to be positive.
  const int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// Truncation toward zero; NaN and values out of range give the smallest
// integer, as the processor's conversion does.
int32_t TruncInt32(double d) {
  // The lower bound lies one below INT32_MIN because -2147483648.5 still truncates to a valid
  // integer. The test is negated so that NaN, which fails both comparisons, takes the early return
  // instead of an undefined cast.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

int64_t TruncInt64(double d) {
  // Both bounds are exact powers of two as doubles. INT64_MAX itself has no double, hence the
  // strict comparison with 2^63.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

bool NumberOf(const RValue* v, double* out) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      *out = v->real;
      return true;
    case VALUE_INT32:
      *out = v->v32;
      return true;
    case VALUE_INT64:
      *out = static_cast<double>(v->v64);
      return true;
    default:
      return false;
  }
}

// Shifts make the stored order little-endian whatever the byte order of the processor; bits above
// the n bytes are dropped.
void PutLE(uint8_t* out, uint64_t bits, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int n) {
  uint64_t bits = 0;
  for (int i = 0; i < n; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return bits;
}

// One element of a data type, ready to copy: numbers into the scratch bytes,
// texts pointing at the string's own bytes.
struct Encoded {
  // source starts out pointing at this object's own bytes, so a copied Encoded would still point
  // into the one it was copied from. For texts it borrows the string's memory, and the RValue has
  // to stay alive and unchanged until the bytes are laid down.
  uint8_t bytes[8];
  const uint8_t* source = bytes;
  int64_t length = 0;
};

// kBufferOk, or kBufferBadType for a code without encoding or a value of the
// wrong kind.
int Encode(int type, const RValue* value, Encoded* e) {
  if (type == kBufferString || type == kBufferText) {
    if (value->Kind() != VALUE_STRING) return kBufferBadType;
    const char* text = (value->str && value->str->text) ? value->str->text : "";
    e->source = reinterpret_cast<const uint8_t*>(text);
    // kBufferString counts the terminating NUL and kBufferText does not, so "abc" takes 4 bytes or
    // 3. An empty kBufferText has length 0, a case Fill has to handle.
    e->length = static_cast<int64_t>(std::strlen(text)) + (type == kBufferString ? 1 : 0);
    return kBufferOk;
  }
  double d = 0;
  if (!NumberOf(value, &d)) return kBufferBadType;
  switch (type) {
    case kBufferU8:
    case kBufferS8:
      // Keeping the low byte makes numbers out of range wrap round: 300 is stored as 44 and -1 as
      // 255. Signed and unsigned types share the same bits and differ only in Decode.
      PutLE(e->bytes, static_cast<uint32_t>(TruncInt32(d)), 1);
      break;
    case kBufferU16:
    case kBufferS16:
      PutLE(e->bytes, static_cast<uint32_t>(TruncInt32(d)), 2);
      break;
    case kBufferU32:
      // Goes through 64 bits because the upper half of the unsigned range does not fit an int32:
      // 4294967295 would come out of TruncInt32 as INT32_MIN and lose its value.
      PutLE(e->bytes, static_cast<uint64_t>(TruncInt64(d)), 4);
      break;
    case kBufferS32:
      PutLE(e->bytes, static_cast<uint32_t>(TruncInt32(d)), 4);
      break;
    case kBufferF32: {
      const float f = static_cast<float>(d);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutLE(e->bytes, bits, 4);
      break;
    }
    case kBufferF64: {
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      PutLE(e->bytes, bits, 8);
      break;
    }
    case kBufferBool:
      e->bytes[0] = d > 0.5 ? 1 : 0;
      break;
    case kBufferU64:
      PutLE(e->bytes, static_cast<uint64_t>(value->v64), 8);
      break;
    default:
      return kBufferBadType;
  }
  e->length = Buffer_SizeOfType(type);
  return kBufferOk;
}

// The number that n little-endian bytes of a data type stand for.
bool Decode(int type, const uint8_t* bytes, double* out) {
  // The casts to narrower signed types restore the sign, so the byte 200 reads as 200 for
  // kBufferU8 and as -56 for kBufferS8. A type without a case here, such as kBufferF16, gives
  // false and leaves *out alone.
  switch (type) {
    case kBufferU8:
    case kBufferBool:
      *out = bytes[0];
      return true;
    case kBufferS8:
      *out = static_cast<int8_t>(bytes[0]);
      return true;
    case kBufferU16:
      *out = static_cast<uint16_t>(GetLE(bytes, 2));
      return true;
    case kBufferS16:
      *out = static_cast<int16_t>(GetLE(bytes, 2));
      return true;
    case kBufferU32:
      *out = static_cast<uint32_t>(GetLE(bytes, 4));
      return true;
    case kBufferS32:
      *out = static_cast<int32_t>(GetLE(bytes, 4));
      return true;
    case kBufferF32: {
      const uint32_t bits = static_cast<uint32_t>(GetLE(bytes, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      *out = f;
      return true;
    }
    case kBufferF64:
    case kBufferU64: {
      const uint64_t bits = GetLE(bytes, 8);
      std::memcpy(out, &bits, 8);
      return true;
    }
    default:
      return false;
  }
}

// A string value of len bytes that need not be NUL-terminated.
void SetStringBytes(RValue* out, const uint8_t* bytes, size_t len) {
  // The extra zeroed byte is the terminator. The text is copied before out is cleared, and the new
  // RefString starts with a count of 1, held by out.
  auto* text = static_cast<char*>(QZ_ALLOC_ZERO(len + 1));
  std::memcpy(text, bytes, len);
  auto* s = new RefString{text, 1, static_cast<uint32_t>(len)};
  RValue_Clear(out);
  out->kind = VALUE_STRING;
  out->str = s;
}

// Copies n bytes between the wrapped range of a block (from offset, going on
// at the start past the end) and flat memory.
void WrappedWrite(uint8_t* block, int64_t size, int64_t offset, const uint8_t* bytes, int64_t n) {
  // The offset has to be inside the block, or take would not be positive. A first piece runs to
  // the block's end and later ones start at 0: with size 8, offset 6 and n 5, two bytes go to 6
  // and three to 0.
  while (n > 0) {
    const int64_t take = std::min(n, size - offset);
    std::memcpy(block + offset, bytes, take);
    bytes += take;
    n -= take;
    offset = 0;
  }
}

void WrappedRead(const uint8_t* block, int64_t size, int64_t offset, uint8_t* bytes, int64_t n) {
  // n may exceed the size, in which case bytes repeat: four bytes from offset 2 of a 3-byte block
  // are those at 2, 0, 1 and 2.
  while (n > 0) {
    const int64_t take = std::min(n, size - offset);
    std::memcpy(bytes, block + offset, take);
    bytes += take;
    n -= take;
    offset = 0;
  }
}

// The range that Save and Base64Encode use (and the hashes on buffers that do
// not wrap): the offset inside the buffer, the length cut to its end.
void ClampRange(int32_t size, int32_t offset, int32_t length, int32_t* outOffset,
                int32_t* outLength) {
  if (size <= 0) {
    *outOffset = 0;
    *outLength = 0;
    return;
  }
  // An offset past the end is pulled back to the last byte instead of giving an empty range: with
  // size 10, offset 20 and length 5 become offset 9 and length 1. A negative length asks for
  // everything from the offset on.
  const int32_t off = std::clamp(offset, 0, size - 1);
  const int32_t len = length < 0 ? size : length;
  *outOffset = off;
  *outLength = std::min(len, size - off);
}

bool IsUrl(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The copy both Buffer_CopyMemory and Buffer_CopyRawMemory make once their
// ranges are settled: in pieces where a side wraps. *maxEnd is the furthest
// destination byte written.
int32_t CopyPieces(uint8_t* dst, int64_t dstSize, const uint8_t* src, int64_t srcSize,
                   int64_t srcOff, int64_t length, int64_t dstOff, bool wrapDest, bool wrapSource,
                   int64_t* maxEnd) {
  *maxEnd = 0;
  // A side that may wrap but whose range fits needs no splitting, so the plain move below serves
  // it too.
  const bool srcWraps = wrapSource && srcOff + length > srcSize;
  const bool dstWraps = wrapDest && dstOff + length > dstSize;
  if (!srcWraps && !dstWraps) {
    // memmove, because source and destination may be ranges of the same buffer and overlap.
    if (length > 0) std::memmove(dst + dstOff, src + srcOff, length);
    *maxEnd = dstOff + length;
    return static_cast<int32_t>(dstOff + length);
  }
  while (length > 0) {
    // A piece ends where the first of the two blocks ends. A side that does not wrap was already
    // cut to fit by the caller, so its remaining room runs out only together with length and no
    // piece is empty. With an 8-byte wrapping destination at offset 6 and 5 bytes to copy, the
    // pieces are 2 and 3, *maxEnd is 8 and the result is 3.
    const int64_t piece = std::min({length, dstSize - dstOff, srcSize - srcOff});
    std::memmove(dst + dstOff, src + srcOff, piece);
    *maxEnd = std::max(*maxEnd, dstOff + piece);
    length -= piece;
    srcOff += piece;
    dstOff += piece;
    if (wrapSource && srcOff >= srcSize) srcOff = 0;
    if (wrapDest && dstOff >= dstSize) dstOff = 0;
  }
  return static_cast<int32_t>(dstOff);
}

// Settles the source side of a copy: false when there is nothing to copy from.
bool SettleSource(int32_t sourceSize, int64_t* srcOff, int64_t* length, bool wrapSource) {
  if (sourceSize < 1) return false;
  // A negative length means the whole source. When the source wraps, the length is not cut to its
  // size, so a longer copy repeats the source.
  if (*length < 0) *length = sourceSize;
  if (wrapSource) {
    *srcOff = Mod(*srcOff, sourceSize);
  } else {
    *srcOff = std::clamp<int64_t>(*srcOff, 0, sourceSize - 1);
    *length = std::min<int64_t>(*length, sourceSize - *srcOff);
  }
  return true;
}

// Settles the destination side of a copy that does not grow.
bool SettleDest(int32_t destSize, int64_t* dstOff, int64_t* length, bool wrapDest) {
  if (destSize < 1) return false;
  if (wrapDest) {
    *dstOff = Mod(*dstOff, destSize);
  } else {
    *dstOff = std::max<int64_t>(*dstOff, 0);
    // Unlike the source offset, a destination offset past the end is not pulled back: the copy is
    // refused. A negative one becomes 0 without shortening the length.
    if (*dstOff >= destSize) return false;
    *length = std::min<int64_t>(*length, destSize - *dstOff);
  }
  return true;
}

}  // namespace

// Texts have no fixed size and give 0, which Read and Peek use to turn away types they cannot
// fetch this way. kBufferF16 has a size although Encode and Decode have no case for it.
int Buffer_SizeOfType(int type) {
  switch (type) {
    case kBufferU8:
    case kBufferS8:
    case kBufferBool:
      return 1;
    case kBufferU16:
    case kBufferS16:
    case kBufferF16:
      return 2;
    case kBufferU32:
    case kBufferS32:
    case kBufferF32:
      return 4;
    case kBufferF64:
    case kBufferU64:
      return 8;
    default:
      return 0;
  }
}

// --- construction ---

IBuffer::IBuffer() { RValue_MarkEmpty(&scratch); }

// Allocates alignment extra bytes so that data can move up to an aligned address and still have
// size bytes behind it. rawBlock keeps the address to free. A new buffer counts as used to its
// full size.
IBuffer::IBuffer(int32_t size_, int32_t type_, int32_t alignment_) {
  RValue_MarkEmpty(&scratch);
  size = std::clamp(size_, 0, kBufferMaxSize);
  type = type_;
  alignment = AlignmentFor(alignment_);
  allocSize = size + alignment;
  rawBlock = static_cast<uint8_t*>(QZ_ALLOC_ZERO(allocSize));
  data = AlignUp(rawBlock, alignment);
  usedSize = size;
}

// Wraps a block handed in by the caller without moving its start, so alignment here applies to
// positions counted from that start and not to addresses. A null block gives size 0, and owns
// decides whether the destructor frees it.
IBuffer::IBuffer(void* data_, int32_t size_, int32_t type_, int32_t alignment_, bool owns) {
  RValue_MarkEmpty(&scratch);
  rawBlock = static_cast<uint8_t*>(data_);
  data = rawBlock;
  size = data_ ? std::max(size_, 0) : 0;
  allocSize = size;
  type = type_;
  alignment = AlignmentFor(alignment_);
  usedSize = size;
  ownsMemory = owns;
}

IBuffer::~IBuffer() {
  RValue_Clear(&scratch);
  if (ownsMemory) MemoryManager_Free(rawBlock);
}

// --- position bookkeeping ---

bool IBuffer::AlignPosition() {
  // Rounds the position up to the alignment as counted along the endless stream of a wrap buffer,
  // not within the block. wrapPhase is what earlier laps added to the stream position, modulo the
  // alignment. With size 10, alignment 4 and phase 0, position 9 rounds to 12, which becomes
  // position 2 with phase 2, and 2 + 2 is a multiple of 4.
  int64_t p = position;
  if (alignment > 1) {
    const int64_t a = alignment;
    p = ((p + wrapPhase + a - 1) / a) * a - wrapPhase;
  }
  if (type == kBufferWrap && size > 0 && p >= size) {
    const int64_t laps = p / size;
    wrapPhase = static_cast<int32_t>((wrapPhase + Mod(laps, alignment) * (size % alignment)) % alignment);
    p -= laps * size;
  }
  // Position is left as it was when the aligned value does not fit.
  if (p > INT32_MAX) return false;
  position = static_cast<int32_t>(p);
  return true;
}

// Lifts the used size to end but not beyond the block, so callers may pass an end past it. It does
// not lower the used size.
void IBuffer::RaiseUsedSize(int64_t end) {
  usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(usedSize, end), size));
}

// Expects the room to be settled beforehand: unless the buffer wraps, position + n has to fit the
// block, and for a wrap buffer position has to be below a size above 0.
void IBuffer::PutAt(const uint8_t* bytes, int32_t n) {
  if (type != kBufferWrap) {
    std::memcpy(data + position, bytes, n);
    position += n;
    RaiseUsedSize(position);
    return;
  }
  while (n > 0) {
    const int32_t take = std::min(n, size - position);
    std::memcpy(data + position, bytes, take);
    bytes += take;
    n -= take;
    position += take;
    if (position >= size) {
      RaiseUsedSize(size);
      position = 0;
      // Each pass over the end adds size to the stream position, and only its remainder by the
      // alignment is kept. Leaving this out would misplace later aligned accesses whenever size is
      // not a multiple of the alignment.
      wrapPhase = (wrapPhase + size) % alignment;
    }
  }
  RaiseUsedSize(position);
}

// Mirrors PutAt with the same needs on position and room, but leaves usedSize alone.
void IBuffer::GetAt(uint8_t* bytes, int32_t n) {
  if (type != kBufferWrap) {
    std::memcpy(bytes, data + position, n);
    position += n;
    return;
  }
  while (n > 0) {
    const int32_t take = std::min(n, size - position);
    std::memcpy(bytes, data + position, take);
    bytes += take;
    n -= take;
    position += take;
    if (position >= size) {
      position = 0;
      wrapPhase = (wrapPhase + size) % alignment;
    }
  }
}

// --- typed access ---

int IBuffer::Write(int dataType, const RValue* value) {
  // The alignment step stays in position even if the write then fails for its type or for lack of
  // room.
  if (!AlignPosition()) return kBufferNoRoom;
  if (position >= size && type != kBufferGrow && type != kBufferWrap) return kBufferNoRoom;
  Encoded e;
  if (Encode(dataType, value, &e) != kBufferOk) return kBufferBadType;
  const int64_t end = static_cast<int64_t>(position) + e.length;
  if (end > size) {
    if (type == kBufferGrow) {
      if (!GrowFor(end)) return kBufferNoRoom;
    } else if (type != kBufferWrap || size <= 0) {
      return kBufferNoRoom;
    }
  }
  if (type == kBufferWrap && e.length > size) {
    // Only the last lap of an element longer than the buffer stays.
    const int64_t skip = e.length - size;
    // Skips ahead as if the dropped bytes had been written, so position and phase end where a full
    // write would leave them. With size 4, position 1 and 10 bytes, skip is 6 and the last 4 bytes
    // start at 7 % 4 = 3; PutAt then ends at 3 again, which is 11 % 4.
    const int64_t laps = (position + skip) / size;
    wrapPhase = static_cast<int32_t>((wrapPhase + Mod(laps, alignment) * (size % alignment)) % alignment);
    position = static_cast<int32_t>((position + skip) % size);
    e.source += skip;
    e.length = size;
    RaiseUsedSize(size);
  }
  PutAt(e.source, static_cast<int32_t>(e.length));
  return kBufferOk;
}

int IBuffer::Read(int dataType, RValue* out) {
  // out becomes a real 0 first, so a failed read still leaves a number: 0, or kBufferReadPastEnd
  // when the data has run out.
  RValue_SetReal(out, 0);
  if (!AlignPosition() || position >= size) {
    out->real = kBufferReadPastEnd;
    return -1;
  }
  if (dataType == kBufferString || dataType == kBufferText) {
    // Strings stop at the used size and never wrap.
    size_t len = 0;
    // Between the used size and the size there is no text, so the result is empty. Without a NUL
    // the text ends at the used size.
    if (position < usedSize) {
      const size_t room = static_cast<size_t>(usedSize - position);
      const void* nul = std::memchr(data + position, 0, room);
      len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data + position)) : room;
    }
    SetStringBytes(out, data + position, len);
    // Steps over the terminator too, which may leave position past the end; the next access checks
    // for that.
    position += static_cast<int32_t>(len) + 1;
    return 0;
  }
  const int n = Buffer_SizeOfType(dataType);
  if (n == 0) return -1;
  // A wrap buffer passes this test because GetAt carries an element on at the start.
  if (type != kBufferWrap && static_cast<int64_t>(position) + n > size) {
    out->real = kBufferReadPastEnd;
    return -1;
  }
  uint8_t bytes[8];
  GetAt(bytes, n);
  double d = 0;
  if (!Decode(dataType, bytes, &d)) return -1;  // the 16-bit float: skipped, never read
  out->real = d;
  return 0;
}

int32_t IBuffer::Seek(int base, int32_t offset) {
  // Bases 0 and 2 count from the start and back from the end and restart the phase. Base 1 moves
  // relative to position and keeps the phase in step with the laps crossed. Another base changes
  // nothing.
  switch (base) {
    case 0:
      position = std::max(offset, 0);
      wrapPhase = 0;
      break;
    case 1: {
      int64_t p = static_cast<int64_t>(position) + offset;
      if (type == kBufferWrap && size > 0) {
        if (p < 0) {
          // Rounds up to the laps needed to reach 0 or more: with size 10, position 2 and offset
          // -5, p is -3, one lap is added and p becomes 7.
          const int64_t laps = (-p + size - 1) / size;
          p += laps * size;
          // Going back a lap takes size off the phase; adding its complement does the same without
          // a negative remainder. With size 10 and alignment 4 the phase rises by 2 per lap
          // forwards and by 2 per lap back, which returns it to where it was.
          const int64_t back = (alignment - size % alignment) % alignment;
          wrapPhase = static_cast<int32_t>((wrapPhase + Mod(laps, alignment) * back) % alignment);
        }
        if (p >= size) {
          const int64_t laps = p / size;
          p -= laps * size;
          wrapPhase =
              static_cast<int32_t>((wrapPhase + Mod(laps, alignment) * (size % alignment)) % alignment);
        }
      }
      position = static_cast<int32_t>(std::clamp<int64_t>(p, 0, INT32_MAX));
      break;
    }
    case 2:
      position = size - std::clamp(offset, 0, size);
      wrapPhase = 0;
      break;
    default:
      break;
  }
  return position;
}

// Looks at an offset without aligning it or moving position. Whatever cannot be fetched, such as a
// text type or an offset out of range, leaves the 0 set at the start.
void IBuffer::Peek(int32_t offset, int dataType, RValue* out) {
  RValue_SetReal(out, 0);
  const int n = Buffer_SizeOfType(dataType);
  if (offset < 0 || n == 0 || dataType == kBufferF16 || dataType == kBufferU64) return;
  uint8_t bytes[8];
  if (type == kBufferWrap) {
    if (size <= 0) return;
    WrappedRead(data, size, offset % size, bytes, n);
  } else {
    // Subtracting in 64 bits lets the limit go negative when the buffer is smaller than the
    // element, which then rejects every offset.
    if (offset > static_cast<int64_t>(size) - n) return;
    std::memcpy(bytes, data + offset, n);
  }
  double d = 0;
  if (Decode(dataType, bytes, &d)) out->real = d;
}

// The counterpart of Peek, which also takes texts. It does not grow the buffer: an element that
// does not fit a buffer without wrapping is dropped whole, not cut.
void IBuffer::Poke(int32_t offset, int dataType, const RValue* value) {
  if (offset < 0 || dataType == kBufferU64) return;
  Encoded e;
  if (Encode(dataType, value, &e) != kBufferOk) return;
  int64_t off = offset;
  if (type == kBufferWrap) {
    if (size <= 0) return;
    off %= size;
    if (e.length > size) {
      // Only the last lap of a text longer than the buffer stays.
      const int64_t skip = e.length - size;
      // Moves the start by the skipped bytes before wrapping it, so the kept tail lands where a
      // full write would have left it.
      off = (off + skip) % size;
      e.source += skip;
      e.length = size;
    }
    WrappedWrite(data, size, off, e.source, e.length);
  } else {
    if (off > static_cast<int64_t>(size) - e.length) return;
    std::memcpy(data + off, e.source, e.length);
  }
  RaiseUsedSize(off + e.length);
}

// --- files ---

bool IBuffer::Save(const char* name, int32_t offset, int32_t length) {
  if (!name) return false;
  int32_t off, len;
  ClampRange(size, offset, length, &off, &len);
  // An empty range passes a null pointer, as an empty buffer need not have a block to point into.
  return Ds_WriteSaveFile(name, len > 0 ? data + off : nullptr, static_cast<size_t>(len));
}

bool IBuffer::Load(const char* name, int32_t sourceOffset, int32_t length, int32_t destOffset) {
  if (!name || IsUrl(name)) return false;
  size_t fileSize = 0;
  void* bytes = Ds_ReadSaveOrBundleFile(name, &fileSize);
  if (!bytes) return false;
  // Checked before the cast to int32_t in the copy below, which a larger file would overflow.
  if (fileSize > static_cast<size_t>(kBufferMaxSize)) {
    MemoryManager_Free(bytes);
    return false;
  }
  // Grow buffers and buffers of size 0 are resized to take the bytes; others take what fits, or
  // wrap.
  Buffer_CopyMemory(this, bytes, static_cast<int32_t>(fileSize), sourceOffset, length, destOffset,
                    type == kBufferGrow || size == 0, type == kBufferWrap, false);
  MemoryManager_Free(bytes);
  return true;
}

// --- text forms and digests ---

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t length) {
  if (!out) return;
  int32_t off, len;
  ClampRange(size, offset, length, &off, &len);
  // Room for the characters and a NUL: one byte gives 1 + 4 = 5, which is exactly four characters
  // and the terminator. The zero fill matters because Base64_Encode writes no NUL when length is a
  // multiple of 3.
  auto* text = static_cast<char*>(QZ_ALLOC_ZERO(static_cast<size_t>(len) * 4 / 3 + 4));
  if (len > 0) Base64_Encode(data + off, static_cast<size_t>(len), text);
  RValue_SetString(out, text);
  MemoryManager_Free(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t length) {
  if (!text) return false;
  const size_t n = std::strlen(text);
  // Four characters give at most three bytes, so 8 characters decode to 6 at most and get a
  // capacity of 10. The spare bytes also cover the one that Base64_Decode holds back.
  const size_t capacity = 3 * n / 4 + 4;
  if (capacity > static_cast<size_t>(kBufferMaxSize)) return false;
  auto* block = static_cast<uint8_t*>(QZ_ALLOC_ZERO(capacity));
  Base64_Decode(text, capacity, block, false);
  Buffer_CopyMemory(this, block, static_cast<int32_t>(capacity), 0, length, destOffset,
                    type == kBufferGrow || size == 0, type == kBufferWrap, false);
  MemoryManager_Free(block);
  return true;
}

namespace {

// Calls hash(bytes, n) over the range a digest covers: the clamped range, or
// on a wrap buffer a range that goes on at the start (and around again).
template <typename HashPiece>
void ForDigestRange(const IBuffer& b, int32_t offset, int32_t length, HashPiece hash) {
  if (b.type != kBufferWrap) {
    int32_t off, len;
    ClampRange(b.size, offset, length, &off, &len);
    if (len > 0) hash(b.data + off, static_cast<size_t>(len));
    return;
  }
  // Needs a size above 0, which MD5 and SHA1 check before calling. With size 8, offset 6 and
  // length 5, the hash gets two bytes from 6 and then three from 0, the same as one flat run of
  // five.
  int64_t off = Mod(offset, b.size);
  int64_t left = length < 0 ? b.size : length;
  while (left > 0) {
    const int64_t take = std::min<int64_t>(left, b.size - off);
    hash(b.data + off, static_cast<size_t>(take));
    left -= take;
    off = 0;
  }
}

}  // namespace

// On an empty buffer out keeps its old value. The digest is fed piece by piece between MD5_Init
// and MD5_Final, so a wrapped range needs no flat copy; the text is 32 hex digits and a NUL.
void IBuffer::MD5(RValue* out, int32_t offset, int32_t length) {
  if (!out || size <= 0) return;
  MD5Context context;
  MD5_Init(&context);
  ForDigestRange(*this, offset, length,
                 [&](const uint8_t* p, size_t n) { MD5_Update(&context, p, n); });
  MD5_Final(&context);
  char text[33];
  MD5_DigestText(&context, text);
  RValue_SetString(out, text);
}

// Follows the same steps as MD5, with room for 40 hex digits and a NUL.
void IBuffer::SHA1(RValue* out, int32_t offset, int32_t length) {
  if (!out || size <= 0) return;
  SHA1Context context;
  SHA1_Reset(&context);
  ForDigestRange(*this, offset, length,
                 [&](const uint8_t* p, size_t n) { SHA1_Input(&context, p, n); });
  SHA1_Result(&context);
  char text[41];
  SHA1_DigestText(&context, text);
  RValue_SetString(out, text);
}

// --- size and copies ---

bool IBuffer::GrowFor(int64_t end) {
  if (end > kBufferMaxSize) return false;
  // Doubling keeps a run of small writes amortised constant: growing to each
  // new end would copy the whole buffer on every write.
  int64_t grown = std::max(size, 1);
  while (grown < end) grown *= 2;
  // The cap still covers end, which was checked against it above. From size 0 an end of 5 grows
  // through 1, 2 and 4 to 8; starting at 1 is what lets the doubling leave zero.
  return Resize(static_cast<int32_t>(std::min<int64_t>(grown, kBufferMaxSize)));
}

// Moves the contents to a new block, so pointers into the old one go stale when it was owned;
// Buffer_CopyMemory allows for this. Bytes gained by growing are zero.
bool IBuffer::Resize(int32_t newSize) {
  newSize = std::max(newSize, 0);
  if (newSize > kBufferMaxSize) return false;
  const int32_t newAlloc = newSize + alignment;
  auto* raw = static_cast<uint8_t*>(QZ_ALLOC_ZERO(newAlloc));
  uint8_t* start = AlignUp(raw, alignment);
  const int32_t keep = std::min(size, newSize);
  if (keep > 0) std::memcpy(start, data, keep);
  // The old block is freed only after its bytes are copied, and a borrowed one is left to its
  // owner. From here on the buffer owns its memory.
  if (ownsMemory) MemoryManager_Free(rawBlock);
  rawBlock = raw;
  allocSize = newAlloc;
  data = start;
  size = newSize;
  ownsMemory = true;
  // A position outside the shrunken block goes back to the start, phase included.
  if (position >= newSize) {
    position = 0;
    wrapPhase = 0;
  }
  usedSize = std::min(std::max(usedSize, position), newSize);
  return true;
}

// Each buffer's own type settles how its side behaves, and dest may be this same buffer.
int32_t IBuffer::Copy(int32_t sourceOffset, int32_t length, IBuffer* dest, int32_t destOffset) {
  if (!dest) return -1;
  return Buffer_CopyMemory(dest, data, size, sourceOffset, length, destOffset,
                           dest->type == kBufferGrow || dest->size == 0,
                           dest->type == kBufferWrap, type == kBufferWrap);
}

void IBuffer::Fill(int32_t offset, int32_t length, int dataType, const RValue* value,
                   int32_t stride, bool zeroGaps) {
  if (size <= 0 || dataType == kBufferU64) return;
  Encoded e;
  if (Encode(dataType, value, &e) != kBufferOk) return;
  int64_t len = length < 0 ? size : length;
  int64_t off = offset;
  const bool wrap = type == kBufferWrap;
  if (wrap) {
    off = Mod(off, size);
  } else {
    if (off < 0 || off >= size) return;
    len = std::min<int64_t>(len, size - off);
  }
  int64_t element = e.length;
  if (element <= 0) return;  // an empty text: nothing to lay down
  // An element longer than the stride is cut to its first stride bytes, so elements do not overlap
  // and p cannot pass nextStart. On a wrap buffer an element is also held to one lap.
  if (stride > 0) element = std::min<int64_t>(element, stride);
  if (wrap) element = std::min<int64_t>(element, size);
  static const uint8_t kZeros[256] = {};

  auto put = [&](int64_t at, const uint8_t* bytes, int64_t n) {
    if (wrap) {
      WrappedWrite(data, size, at % size, bytes, n);
    } else {
      std::memcpy(data + at, bytes, n);
    }
  };
  auto zero = [&](int64_t at, int64_t n) {
    while (n > 0) {
      const int64_t take = std::min<int64_t>(n, sizeof kZeros);
      put(at, kZeros, take);
      at += take;
      n -= take;
    }
  };

  // Walks in stream coordinates: off .. off + len, wrapped into the block.
  const int64_t end = off + len;
  int64_t p = off;
  int64_t nextStart = off;
  if (stride <= 0) {
    // Without a stride, elements start at multiples of the alignment, so the first may lie after
    // the offset. With alignment 4, offset 1, length 8 and one-byte elements, they land at 4 and
    // 8, and 1 to 3 and 5 to 7 are gaps.
    const int64_t a = alignment;
    nextStart = ((off + a - 1) / a) * a;
  }
  while (p < end) {
    if (p == nextStart) {
      if (end - p < element) break;  // no room for a whole element: the fill ends here
      put(p, e.source, element);
      p += element;
      if (stride > 0) {
        nextStart += stride;
      } else {
        const int64_t a = alignment;
        nextStart = ((p + a - 1) / a) * a;
      }
    }
    // Gaps advance p whether or not they are zeroed; otherwise their old bytes stay. The last gap
    // is cut at the end of the range.
    const int64_t gapEnd = std::min(nextStart, end);
    if (gapEnd > p) {
      if (zeroGaps) zero(p, gapEnd - p);
      p = gapEnd;
    }
  }
  // Stream positions past the block's end have wrapped over all of it.
  RaiseUsedSize(std::min<int64_t>(p, size));
}

// --- raw transfers and texts ---

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
  // Multiplied in 64 bits so that the product can be checked before it is narrowed. The result
  // counts bytes, not elements, and this path does not align the position.
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (!source || n <= 0 || n > INT32_MAX) return 0;
  const auto* bytes = static_cast<const uint8_t*>(source);
  if (type == kBufferWrap) {
    if (size <= 0) return 0;
    // PutAt needs a position inside the block, but Seek from the start can leave it beyond. The
    // laps removed go into the phase, as in AlignPosition.
    if (position >= size) {
      wrapPhase = static_cast<int32_t>(
          (wrapPhase + Mod(position / size, alignment) * (size % alignment)) % alignment);
      position %= size;
    }
    PutAt(bytes, static_cast<int32_t>(n));
    return static_cast<int32_t>(n);
  }
  position = std::max(position, 0);
  if (type == kBufferGrow) {
    // A grow buffer takes all the bytes or none, while a buffer of fixed size takes as many as
    // still fit.
    const int64_t end = position + n;
    if (end > size && !GrowFor(end)) return 0;
  } else {
    if (position >= size) return 0;
    n = std::min<int64_t>(n, size - position);
  }
  PutAt(bytes, static_cast<int32_t>(n));
  return static_cast<int32_t>(n);
}

int32_t IBuffer::ReadBytes(void* dest, int32_t elementSize, int32_t count) {
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (!dest || n <= 0 || n > INT32_MAX) return 0;
  auto* bytes = static_cast<uint8_t*>(dest);
  if (type == kBufferWrap) {
    if (size <= 0) return 0;
    if (position >= size) {
      wrapPhase = static_cast<int32_t>(
          (wrapPhase + Mod(position / size, alignment) * (size % alignment)) % alignment);
      position %= size;
    }
  } else {
    position = std::max(position, 0);
    if (position >= size) return 0;
    // Stops at the block's end, not at the used size, so a short result means the end was reached.
    // A wrap buffer instead delivers the full count and may repeat bytes.
    n = std::min<int64_t>(n, size - position);
  }
  GetAt(bytes, static_cast<int32_t>(n));
  return static_cast<int32_t>(n);
}

int IBuffer::WriteString(const char* text) {
  // A null text is written as a string of one character. The value passes through scratch, which
  // is cleared afterwards so the buffer does not hold on to it.
  RValue_SetString(&scratch, text ? text : "\x04");
  const int result = Write(kBufferString, &scratch);
  RValue_Clear(&scratch);
  return result;
}

char* IBuffer::ReadString() {
  char* copy = nullptr;
  // Duplicated because clearing scratch gives up the string just read. A failed read returns null,
  // while an empty string returns a copy of it.
  if (Read(kBufferString, &scratch) == 0) copy = String_Dup(RValue_GetString(&scratch));
  RValue_Clear(&scratch);
  return copy;
}

// --- the fast buffer ---

int Buffer_Fast::Write(int dataType, const RValue* value) {
  // Takes one data type and neither aligns, grows, wraps nor touches usedSize. The type is checked
  // first, then the room, then the value, and position moves only on success.
  if (dataType != kBufferU8) return kBufferFastBadType;
  if (position >= size) return kBufferNoRoom;
  double d = 0;
  if (!NumberOf(value, &d)) return kBufferBadType;
  data[position++] = static_cast<uint8_t>(TruncInt32(d));
  return kBufferOk;
}

int Buffer_Fast::Read(int dataType, RValue* out) {
  RValue_SetReal(out, 0);
  if (dataType != kBufferU8) return kBufferFastBadType;
  // The end is reported through the return code, with out left at 0.
  if (position >= size) return kBufferNoRoom;
  out->real = data[position++];
  return kBufferOk;
}

void Buffer_Fast::Peek(int32_t offset, int dataType, RValue* out) {
  RValue_SetReal(out, 0);
  if (dataType == kBufferU8 && offset >= 0 && offset < size) out->real = data[offset];
}

// A wrong type, an offset out of range or a value that is no number leaves the buffer unchanged.
void Buffer_Fast::Poke(int32_t offset, int dataType, const RValue* value) {
  double d = 0;
  if (dataType == kBufferU8 && offset >= 0 && offset < size && NumberOf(value, &d)) {
    data[offset] = static_cast<uint8_t>(TruncInt32(d));
  }
}

// --- copies between memory and buffers ---

int32_t Buffer_CopyMemory(IBuffer* dest, const void* source, int32_t sourceSize,
                          int32_t sourceOffset, int32_t length, int32_t destOffset, bool grow,
                          bool wrapDest, bool wrapSource) {
  // Returns the position after the last byte written, or -1 when nothing could be copied. The
  // source is settled first because growing needs the final length.
  if (!dest || !source) return -1;
  int64_t srcOff = sourceOffset, len = length, dstOff = destOffset;
  if (!SettleSource(sourceSize, &srcOff, &len, wrapSource)) return -1;
  const auto* src = static_cast<const uint8_t*>(source);
  if (grow) {
    dstOff = std::max<int64_t>(dstOff, 0);
    if (dstOff + len > dest->size) {
      if (dstOff + len > kBufferMaxSize) return -1;
      // The source may be this very buffer, which the resize moves.
      const bool inside = dest->data && src >= dest->data && src < dest->data + dest->size;
      // Holds the source as an offset across the resize, since its old address no longer counts
      // afterwards.
      const ptrdiff_t at = inside ? src - dest->data : 0;
      if (!dest->Resize(static_cast<int32_t>(dstOff + len))) return -1;
      if (inside) src = dest->data + at;
    }
    // The destination now holds the whole range, so it has no reason to wrap.
    wrapDest = false;
  } else if (!SettleDest(dest->size, &dstOff, &len, wrapDest)) {
    return -1;
  }
  int64_t maxEnd = 0;
  const int32_t result = CopyPieces(dest->data, dest->size, src, sourceSize, srcOff, len, dstOff,
                                    wrapDest, wrapSource, &maxEnd);
  // The furthest byte written counts, not the end position, which is small again after a wrap.
  dest->usedSize = static_cast<int32_t>(
      std::min<int64_t>(std::max<int64_t>(dest->usedSize, maxEnd), dest->size));
  return result;
}

int32_t Buffer_CopyRawMemory(void* dest, int32_t destSize, const void* source, int32_t sourceSize,
                             int32_t sourceOffset, int32_t length, int32_t destOffset,
                             bool wrapDest, bool wrapSource) {
  // Same ranges and result as Buffer_CopyMemory, but a bare block cannot grow and has no used
  // size, so maxEnd is not used further.
  if (!dest || !source) return -1;
  int64_t srcOff = sourceOffset, len = length, dstOff = destOffset;
  if (!SettleSource(sourceSize, &srcOff, &len, wrapSource)) return -1;
  if (!SettleDest(destSize, &dstOff, &len, wrapDest)) return -1;
  int64_t maxEnd = 0;
  return CopyPieces(static_cast<uint8_t*>(dest), destSize, static_cast<const uint8_t*>(source),
                    sourceSize, srcOff, len, dstOff, wrapDest, wrapSource, &maxEnd);
}
