/*
 * Holds bytes in one block with a position that reads and writes advance. A stream either owns its
 * block or borrows a range of another stream's data; a borrowed block is neither grown nor freed,
 * and its source must outlive the view. Writes extend the size, and reads stop at it. On top of
 * this sit hex conversion, file loading, inflating of length-prefixed zlib blocks, and a byte
 * substitution whose two tables are globals rebuilt from the seed on each call.
 */
#include "ds/memory_stream.h"

#include <zlib.h>

#include <cstring>

#include "core/memory_manager.h"
#include "core/console.h"
#include "ds/ds_files.h"

namespace {

constexpr size_t kInflateChunk = 16384;

uint8_t g_scramble[256];
uint8_t g_unscramble[256];

}  // namespace

CDataStream::CDataStream(int64_t size) {
  // A sized stream starts as zero bytes that already count as data, with the position at 0; a size
  // out of range leaves it empty.
  if (size > 0 && size <= kDataStreamMaxSize) {
    m_data = static_cast<uint8_t*>(QZ_ALLOC_ZERO(static_cast<size_t>(size)));
    m_size = size;
    m_capacity = size;
  }
}

CDataStream::~CDataStream() { Free(); }

int64_t CDataStream::Remaining() const {
  if (m_position < 0 || m_position >= m_size) return 0;
  return m_size - m_position;
}

// The result is not clamped: outside the data, reads give nothing, and a write works past the end
// but not before the start.
int64_t CDataStream::Seek(int64_t offset, int16_t origin) {
  switch (origin) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    case 2: m_position = m_size + offset; break;
    default: break;
  }
  return m_position;
}

bool CDataStream::GrowTo(int64_t capacity) {
  if (capacity <= m_capacity) return true;
  if (m_borrowed || capacity > kDataStreamMaxSize) return false;
  MemoryManager_Resize(m_data, static_cast<size_t>(capacity), __FILE__, __LINE__);
  // Zeroed so that a write past the end leaves zeros in the gap: 2 bytes at position 10 of an
  // empty stream give size 12 with ten zeros first.
  std::memset(m_data + m_capacity, 0, static_cast<size_t>(capacity - m_capacity));
  m_capacity = capacity;
  return true;
}

int64_t CDataStream::Read(void* destination, int64_t n) {
  const int64_t count = n < Remaining() ? n : Remaining();
  if (!destination || count < 1) return 0;
  std::memcpy(destination, m_data + m_position, static_cast<size_t>(count));
  m_position += count;
  return count;
}

int64_t CDataStream::Write(const void* source, int64_t n) {
  // Writes are all or nothing. Comparing with the maximum minus n keeps the sum of position and n
  // from overflowing.
  if (n < 1 || !source || m_position < 0 || m_position > kDataStreamMaxSize - n) return 0;
  // The source may lie in this stream's own data, which growth moves.
  const auto* bytes = static_cast<const uint8_t*>(source);
  const bool inside = m_data && bytes >= m_data && bytes < m_data + m_capacity;
  const int64_t offset = inside ? bytes - m_data : 0;
  const int64_t end = m_position + n;
  if (end > m_capacity) {
    // A capacity of 100 becomes 200 for an end of 101, and 250 for an end of 250.
    const int64_t doubled = m_capacity * 2;
    if (!GrowTo(end > doubled ? end : (doubled < kDataStreamMaxSize ? doubled : end))) return 0;
    if (inside) bytes = m_data + offset;
  }
  std::memmove(m_data + m_position, bytes, static_cast<size_t>(n));
  m_position = end;
  if (end > m_size) m_size = end;
  return n;
}

void CDataStream::WriteInt(int32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  Write(bytes, 4);
}

void CDataStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  Write(bytes, 8);
}

void CDataStream::WriteString(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  if (length > static_cast<size_t>(kDataStreamMaxSize)) return;
  WriteInt(static_cast<int32_t>(length));
  if (length > 0) Write(text, static_cast<int64_t>(length));
}

int32_t CDataStream::ReadInt() {
  if (Remaining() < 4) {
    // Too few bytes for a value use up the rest, so a read loop that tests Remaining ends.
    if (Remaining() > 0) m_position = m_size;
    return 0;
  }
  const uint8_t* p = m_data + m_position;
  m_position += 4;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

double CDataStream::ReadDouble() {
  if (Remaining() < 8) {
    if (Remaining() > 0) m_position = m_size;
    return 0.0;
  }
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | m_data[m_position + i];
  m_position += 8;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

char* CDataStream::ReadString() {
  const int32_t length = ReadInt();
  if (length <= 0) return nullptr;
  // A length beyond the data gets what the data holds, not a block of that size.
  const int64_t available = Remaining();
  const int64_t kept = length < available ? length : available;
  // The extra zeroed byte ends the text. A length of 100 with 5 bytes left gives those 5; with
  // none left, an empty text, not null.
  auto* text = static_cast<char*>(QZ_ALLOC_ZERO(static_cast<size_t>(kept) + 1));
  Read(text, kept);
  return text;
}

char* CDataStream::ToHex() const {
  if (m_size <= 0) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  auto* text = static_cast<char*>(QZ_ALLOC(static_cast<size_t>(m_size) * 2 + 1));
  for (int64_t i = 0; i < m_size; ++i) {
    text[2 * i] = kDigits[m_data[i] >> 4];
    text[2 * i + 1] = kDigits[m_data[i] & 15];
  }
  text[2 * m_size] = '\0';
  return text;
}

void CDataStream::FromHex(const char* text) {
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  const size_t length = text ? std::strlen(text) : 0;
  int64_t pairs = 0;
  for (size_t i = 0; i + 1 < length; i += 2) {
    if (isHex(text[i]) && isHex(text[i + 1])) ++pairs;
  }
  // Free looks at the borrowed flag, so the flag is cleared only afterwards; earlier, the other
  // stream's bytes would be freed.
  Free();
  m_borrowed = false;
  m_position = 0;
  if (pairs == 0) return;
  m_data = static_cast<uint8_t*>(QZ_ALLOC(static_cast<size_t>(pairs)));
  m_size = pairs;
  m_capacity = pairs;
  // Bytes come from the leading pairs, whether they were counted or not.
  for (int64_t i = 0; i < pairs; ++i) {
    const auto c1 = static_cast<uint8_t>(text[2 * i]);
    const auto c2 = static_cast<uint8_t>(text[2 * i + 1]);
    // Letters have bit 0x40 set. For A the high part is 1 - 7 = -6, and -6 * 16 = -96 masks to
    // 0xA0; adding 9 would give the same byte, since only the value modulo 16 counts.
    const int high = (c1 & 0x40) ? (c1 & 0x0F) - 7 : (c1 & 0x0F);
    const int low = (c2 & 0x40) ? (c2 & 0x0F) + 9 : (c2 & 0x0F);
    m_data[i] = static_cast<uint8_t>((high * 16 + low) & 0xFF);
  }
}

void CDataStream::CopyFrom(CDataStream* source, int64_t n, bool borrow) {
  // Copying into a stream that borrowed its data: the borrowed bytes stay
  // with their owner and this stream starts a block of its own.
  if (m_borrowed && (n == 0 || !borrow)) {
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_borrowed = false;
  }
  // A count of 0 means the whole source from its start, copied even when borrow is asked for; a
  // negative count takes nothing.
  if (n == 0) {
    source->m_position = 0;
    Write(source->m_data, source->m_size);
    source->m_position = source->m_size;
    return;
  }
  const int64_t available = source->Remaining();
  if (n > available) n = available;
  if (n < 0) n = 0;
  if (!borrow) {
    if (n > 0) Write(source->m_data + source->m_position, n);
  } else {
    Free();
    m_borrowed = true;
    m_data = n > 0 ? source->m_data + source->m_position : nullptr;
    m_size = n;
    m_capacity = n;
    // A borrowed view starts at its end; the reader must set the position to 0 first.
    m_position = n;
  }
  source->m_position += n;
}

void CDataStream::LoadFile(const char* name, int64_t skip) {
  size_t length = 0;
  void* bytes = Ds_ReadSaveOrBundleFile(name, &length);
  if (!bytes) {
    // When the file cannot be read, owned data is dropped but a borrowed view stays as it was.
    if (!m_borrowed) Free();
    return;
  }
  if (m_borrowed) {
    // The flag must be cleared before the new block is stored, or Free would not release that
    // block.
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_borrowed = false;
  }
  Free();
  const int64_t total = static_cast<int64_t>(length);
  if (skip < 0) skip = 0;
  const int64_t size = skip < total ? total - skip : 0;
  if (size > 0 && size <= kDataStreamMaxSize) {
    m_data = static_cast<uint8_t*>(QZ_ALLOC(static_cast<size_t>(size)));
    std::memcpy(m_data, static_cast<uint8_t*>(bytes) + skip, static_cast<size_t>(size));
    m_size = size;
    m_capacity = size;
  }
  MemoryManager_Free(bytes);
}

void CDataStream::Free() {
  if (!m_borrowed) MemoryManager_Free(m_data);
  m_data = nullptr;
  m_size = 0;
  m_capacity = 0;
}

void CDataStream::Delete() { delete this; }

namespace {

voidpf ZAlloc(voidpf, uInt items, uInt size) {
  return QZ_ALLOC_ZERO(static_cast<size_t>(items) * static_cast<size_t>(size));
}
void ZFree(voidpf, voidpf block) { MemoryManager_Free(block); }

}  // namespace

int CDataStream::Inflate(CDataStream* input, CDataStream* output) {
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  if (inflateInit(&z) != Z_OK) return Z_DATA_ERROR;
  unsigned char in[kInflateChunk];
  unsigned char out[kInflateChunk];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    const int64_t got = input->Read(in, static_cast<int64_t>(kInflateChunk));
    if (got <= 0) break;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got);
    // A full output chunk may mean that more is waiting, so the same input is continued until a
    // chunk comes back partly empty.
    do {
      z.next_out = out;
      z.avail_out = static_cast<uInt>(kInflateChunk);
      status = inflate(&z, Z_NO_FLUSH);
      // No preset dictionary is supplied, so a stream that asks for one counts as damaged.
      if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
      if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
        inflateEnd(&z);
        return status;
      }
      const auto produced = static_cast<int64_t>(kInflateChunk - z.avail_out);
      if (produced > 0 && output->Write(out, produced) != produced) {
        inflateEnd(&z);
        return Z_ERRNO;
      }
    } while (z.avail_out == 0 && status != Z_STREAM_END);
  }
  inflateEnd(&z);
  // Input that runs out before the zlib end mark is an error, though output already holds what was
  // inflated.
  return status == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

CDataStream* ZDecompressStream(CDataStream* source) {
  const int32_t length = source->ReadInt();
  auto* input = new CDataStream;
  input->CopyFrom(source, length, true);
  input->SetPosition(0);
  DebugConsole->Output("ZDecompressStream %d\n", length);
  auto* output = new CDataStream;
  if (CDataStream::Inflate(input, output) != Z_OK) {
    delete input;
    delete output;
    return nullptr;
  }
  DebugConsole->Output("Done ZDecompressStream\n");
  // The source keeps its bytes: deleting a borrowing stream does not free them.
  delete input;
  output->SetPosition(0);
  return output;
}

// A permutation of the byte values shuffled by a linear congruential
// sequence from the seed, and its inverse.
void Stream_BuildScrambleTable(uint32_t seed) {
  for (int i = 0; i < 256; ++i) g_scramble[i] = static_cast<uint8_t>(i);
  uint32_t state = seed;
  for (int i = 255; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    // The upper bits are used because the low bits of such a sequence repeat after short periods.
    // The swap partner j lies between 0 and i.
    const int j = static_cast<int>((state >> 16) % static_cast<uint32_t>(i + 1));
    const uint8_t t = g_scramble[i];
    g_scramble[i] = g_scramble[j];
    g_scramble[j] = t;
  }
  // If byte 3 maps to 200, entry 200 here is 3.
  for (int i = 0; i < 256; ++i) g_unscramble[g_scramble[i]] = static_cast<uint8_t>(i);
}

namespace {

void Substitute(CDataStream* stream, const uint8_t* table, int64_t start, int64_t length) {
  const int64_t size = stream->GetSize();
  if (start < 0) start = 0;
  // A length below 1 means up to the end. For size 10 and start 4, length 3 covers bytes 4 to 6
  // and length 20 stops at the end; a start past the end changes nothing.
  const int64_t end = (length < 1 || length > size - start) ? size : start + length;
  uint8_t* data = stream->GetData();
  for (int64_t i = start; i < end; ++i) data[i] = table[data[i]];
}

}  // namespace

void Stream_Scramble(CDataStream* stream, uint32_t seed, int64_t start, int64_t length) {
  Stream_BuildScrambleTable(seed);
  Substitute(stream, g_scramble, start, length);
}

// Undoes Stream_Scramble only with the same seed and range.
void Stream_Descramble(CDataStream* stream, uint32_t seed, int64_t start, int64_t length) {
  Stream_BuildScrambleTable(seed);
  Substitute(stream, g_unscramble, start, length);
}

// Keeps the low 32 bits, so positions from 0 to 0x7FFFFFFF come through unchanged.
int32_t Stream_FilePosToInt(int64_t position) { return static_cast<int32_t>(static_cast<uint32_t>(position)); }
