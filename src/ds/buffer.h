// Binary buffers: a block of bytes with a read/write position through which
// numbers and texts are written and read in fixed little-endian encodings.
// Script buffers, file streams, packets, save games and the debugger link all
// use this one class.
#pragma once

#include <cstdint>

#include "core/value.h"

// What happens at the end of the buffer.
enum BufferType : int32_t {
  kBufferFixed = 0,    // writes that do not fit fail; reads past the end fail
  kBufferGrow = 1,     // writes that do not fit enlarge the buffer
  kBufferWrap = 2,     // past the last byte comes the first
  kBufferFast = 3,     // one-byte elements only, no alignment
  kBufferVBuffer = 4,  // as fixed
};

// Element encodings of the typed operations.
enum BufferDataType : int32_t {
  kBufferU8 = 1,
  kBufferS8 = 2,
  kBufferU16 = 3,
  kBufferS16 = 4,
  kBufferU32 = 5,
  kBufferS32 = 6,
  kBufferF16 = 7,  // has a size but is never written or read
  kBufferF32 = 8,
  kBufferF64 = 9,
  kBufferBool = 10,
  kBufferString = 11,  // bytes and a NUL
  kBufferU64 = 12,     // the value's 8 payload bytes
  kBufferText = 13,    // bytes without a NUL
};

constexpr int32_t kBufferMaxAlignment = 1024;
// The largest size a buffer can take: its block (size + alignment) is an int32.
constexpr int32_t kBufferMaxSize = INT32_MAX - kBufferMaxAlignment;

// Results of Write and Read.
constexpr int kBufferOk = 0;
constexpr int kBufferBadType = -1;
constexpr int kBufferNoRoom = -2;
constexpr int kBufferFastBadType = -4;
// Value that Read leaves after running into the end of the buffer.
constexpr double kBufferReadPastEnd = -3.0;

// Bytes of one element of a data type; 0 for the strings and unknown codes.
int Buffer_SizeOfType(int type);

class IBuffer {
 public:
  // An empty buffer: size 0, grow, alignment 1, no block, used size 0.
  IBuffer();
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  // Over memory that already exists (taken as it is, not aligned); the block
  // must come from the memory manager or malloc when the buffer owns it.
  IBuffer(void* data, int32_t size, int32_t type, int32_t alignment, bool owns);
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;
  virtual ~IBuffer();

  // 0 written, -1 bad data type (or a string type without a string value, or a
  // number type without a number), -2 no room.
  virtual int Write(int type, const RValue* value);
  // 0 read, -1 failure; at the end of the buffer the value is -3.0.
  virtual int Read(int type, RValue* out);
  // Base 0 from the start, 1 from the position, 2 back from the end; the new position.
  virtual int32_t Seek(int base, int32_t offset);
  // Typed access at a byte offset: no alignment, the position stays.
  virtual void Peek(int32_t offset, int type, RValue* out);
  virtual void Poke(int32_t offset, int type, const RValue* value);
  // The range as a file in the save area: raw bytes, no header.
  virtual bool Save(const char* name, int32_t offset, int32_t length);
  // A file of the save area (else of the program folder) copied in at destOffset.
  virtual bool Load(const char* name, int32_t sourceOffset, int32_t length, int32_t destOffset);
  virtual void Base64Encode(RValue* out, int32_t offset, int32_t length);
  virtual bool Base64Decode(const char* text, int32_t destOffset, int32_t length);
  virtual void MD5(RValue* out, int32_t offset, int32_t length);
  virtual void SHA1(RValue* out, int32_t offset, int32_t length);
  // false (and nothing changed) when the size cannot be held; a negative size is 0.
  virtual bool Resize(int32_t newSize);
  // Copies from this buffer into dest; dest's offset after the copy, or -1.
  virtual int32_t Copy(int32_t sourceOffset, int32_t length, IBuffer* dest, int32_t destOffset);
  virtual void Fill(int32_t offset, int32_t length, int type, const RValue* value, int32_t stride,
                    bool zeroGaps);

  // Raw, unaligned transfers at the position; the bytes moved.
  int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
  int32_t ReadBytes(void* dest, int32_t elementSize, int32_t count);
  // A null text is written as the one-character text 0x04.
  int WriteString(const char* text);
  // A new memory-manager copy of the next text, or null; the caller frees it.
  char* ReadString();
  int32_t GetUsedSize() const { return usedSize; }
  void IncUseCount() { ++useCount; }
  void DecUseCount() { --useCount; }
  // Counts the bytes up to end as written (held to the size): for the
  // writers that fill the block directly, such as the copies from surfaces.
  void RaiseUsedSize(int64_t end);

  uint8_t* rawBlock = nullptr;  // the allocation as made
  int32_t allocSize = 0;        // size + alignment
  uint8_t* data = nullptr;      // first byte: the raw block rounded up to the alignment
  int32_t size = 0;
  int32_t alignment = 1;  // a power of two, 1 to 1024
  int32_t type = kBufferGrow;
  int32_t position = 0;
  int32_t usedSize = 0;   // high-water mark of writes, never above the size
  int32_t wrapPhase = 0;  // (times run past the end x size) mod alignment
  int32_t useCount = 0;   // users (buffer sounds) that keep it from deletion
  RValue scratch;         // carries the texts of WriteString and ReadString
  bool ownsMemory = true;

 protected:
  // Aligns the position on the continuous stream; on a wrap buffer brings it
  // back inside. false when the aligned position cannot be held.
  bool AlignPosition();
  // A grow buffer made to hold end bytes: its size doubled until it does.
  // false (and nothing changed) past the largest size.
  bool GrowFor(int64_t end);
  // n bytes at the position, byte by byte with wrapping on a wrap buffer.
  void PutAt(const uint8_t* bytes, int32_t n);
  void GetAt(uint8_t* bytes, int32_t n);
};

// Every buffer type but the fast one.
class Buffer_Standard : public IBuffer {
 public:
  Buffer_Standard() = default;
  Buffer_Standard(int32_t size, int32_t type, int32_t alignment) : IBuffer(size, type, alignment) {}
  Buffer_Standard(void* data, int32_t size, int32_t type, int32_t alignment, bool owns)
      : IBuffer(data, size, type, alignment, owns) {}
  ~Buffer_Standard() override = default;
};

// One-byte elements only; no alignment and no used-size bookkeeping.
class Buffer_Fast : public IBuffer {
 public:
  Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, kBufferFast, alignment) {}
  ~Buffer_Fast() override = default;
  int Write(int type, const RValue* value) override;
  int Read(int type, RValue* out) override;
  void Peek(int32_t offset, int type, RValue* out) override;
  void Poke(int32_t offset, int type, const RValue* value) override;
};

// Copies length bytes (negative: all) from source + sourceOffset into dest at
// destOffset, cutting both ranges to what exists (or wrapping them); grows dest
// when grow is set. dest's offset after the copy, or -1.
int32_t Buffer_CopyMemory(IBuffer* dest, const void* source, int32_t sourceSize,
                          int32_t sourceOffset, int32_t length, int32_t destOffset, bool grow,
                          bool wrapDest, bool wrapSource);
// The same copy between two plain memory ranges.
int32_t Buffer_CopyRawMemory(void* dest, int32_t destSize, const void* source, int32_t sourceSize,
                             int32_t sourceOffset, int32_t length, int32_t destOffset,
                             bool wrapDest, bool wrapSource);
