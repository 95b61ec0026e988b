// The reader's view of a ROOM chunk: every offset an entry names must lie in
// the chunk with the whole record it points at, and the entries together may
// not make the reader copy more than the chunk holds, so that lists shared
// between entries cannot multiply into a huge allocation.
#pragma once

#include <cstdint>
#include <string>

struct RoomChunkReader {
  // base: the loaded container (strings are looked up in it); data, length:
  // the chunk body.
  RoomChunkReader(const uint8_t* base, const uint8_t* data, uint32_t length, int bytecodeVersion);

  // True when [offset, offset + size) (container offsets) lies in the chunk.
  bool Fits(uint32_t offset, uint64_t size) const;
  uint32_t U32(uint32_t offset) const;
  int32_t I32(uint32_t offset) const { return static_cast<int32_t>(U32(offset)); }
  float F32(uint32_t offset) const;
  // Takes size bytes off what the entries may still copy; false (with the
  // error set) when the chunk does not hold that much.
  bool Spend(uint64_t size);
  // The count of a list (u32 count, then count u32 offsets) at offset, its
  // table wholly in the chunk; false with the error set otherwise.
  bool ListCount(uint32_t offset, const char* what, uint32_t* count);
  // Offset of item i of the list at offset, with itemSize bytes checked.
  bool ListItem(uint32_t list, uint32_t i, uint64_t itemSize, const char* what, uint32_t* item);
  // The text at a string reference: null for offset 0; false with the error
  // set when a non-zero offset names no whole string.
  bool Text(uint32_t offset, const char* what, const char** text);
  bool Fail(const std::string& message);

  const uint8_t* base;
  uint32_t chunkStart;   // container offset of the chunk body
  uint32_t chunkLength;
  int bytecodeVersion;
  uint64_t budget;       // bytes of entries and items still to be read
  uint64_t textBudget;   // bytes of names and captions still to be copied
  std::string error;
};
