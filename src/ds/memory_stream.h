// CDataStream: a growable byte stream in memory with a position: 32-bit
// integers and doubles little-endian, texts as a 32-bit length and their
// bytes, raw ranges, an upper-case hex text form and zlib inflate. The block
// doubles as it grows; the size counts only the bytes written or loaded, so
// neither the hex form nor a reader ever sees the unused rest of the block.
#pragma once

#include <cstdint>

// Streams stay below 2 GiB: the memory manager records block sizes in 32 bits.
constexpr int64_t kDataStreamMaxSize = 0x7FFFFFFF;

class CDataStream {
 public:
  explicit CDataStream(int64_t size = 0);
  ~CDataStream();
  CDataStream(const CDataStream&) = delete;
  CDataStream& operator=(const CDataStream&) = delete;

  uint8_t* GetData() const { return m_data; }
  int64_t GetSize() const { return m_size; }
  int64_t GetPosition() const { return m_position; }
  void SetPosition(int64_t position) { m_position = position; }
  // Bytes from the position to the end (0 when the position is outside).
  int64_t Remaining() const;
  // origin 0: from the start, 1: from the position, 2: from the end.
  int64_t Seek(int64_t offset, int16_t origin);

  int64_t Read(void* destination, int64_t n);
  int64_t ReadBytes(void* destination, int64_t n) { return Read(destination, n); }
  int64_t Write(const void* source, int64_t n);
  void WriteInt(int32_t value);
  void WriteDouble(double value);
  void WriteString(const char* text);
  // 0 at the end of the data, or when fewer bytes than the value needs are
  // left (the position then moves to the end).
  int32_t ReadInt();
  double ReadDouble();
  // A new memory-manager block (the caller frees it), null for length 0.
  char* ReadString();

  // Every byte as two upper-case hex digits, in a memory-manager block that
  // the caller frees; null for an empty stream.
  char* ToHex() const;
  // Replaces the data by the bytes of a hex text; position 0.
  void FromHex(const char* text);
  void CopyFrom(CDataStream* source, int64_t n, bool borrow);
  // Replaces the data by a file's bytes (save area first, then the program
  // folder) after the first `skip` bytes.
  void LoadFile(const char* name, int64_t skip);
  // Frees the data unless borrowed; size 0.
  void Free();
  void Delete();

  static int Inflate(CDataStream* input, CDataStream* output);

 private:
  bool GrowTo(int64_t size);

  bool m_borrowed = false;
  int64_t m_size = 0;
  int64_t m_capacity = 0;
  int64_t m_position = 0;
  uint8_t* m_data = nullptr;
};

// A length-prefixed zlib block at the source's position, inflated into a new
// stream (position 0) that the caller owns; null when the data is damaged.
CDataStream* ZDecompressStream(CDataStream* source);

// The byte scrambler of stored script texts.
void Stream_BuildScrambleTable(uint32_t seed);
void Stream_Scramble(CDataStream* stream, uint32_t seed, int64_t start, int64_t length);
void Stream_Descramble(CDataStream* stream, uint32_t seed, int64_t start, int64_t length);
int32_t Stream_FilePosToInt(int64_t position);
