// A file held whole in memory: reads and writes work on the buffer, and a
// stream opened for writing is written back to the save area when it closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ds/buffer.h"

struct FileStream {
  // Grow type, alignment 1. Its used size is the file's length; the block may
  // be larger, so that writing byte by byte does not copy the file each time.
  Buffer_Standard data;
  bool textMode = false;
  bool writeBack = false;
  std::string writeBackName;
};

// Mode letters: 't' text, 'r' read, 'w' and '+' write, 'a' read, write and
// append; others are ignored. Reading takes the file from the program folder,
// else from the save area; in text mode a UTF-8 byte-order mark is skipped.
// Null when the file cannot be read and no writing was asked, or the name is
// refused.
FileStream* FileStream_Open(const char* name, const char* mode);
// A read-only stream over a copy of the bytes.
FileStream* FileStream_OpenMemory(const void* bytes, size_t length);
// Writes back when asked; false when that write failed. Frees the stream.
bool FileStream_Close(FileStream* stream);
int32_t FileStream_GetPosition(const FileStream* stream);
int32_t FileStream_GetSize(const FileStream* stream);
// Origin 0 the start, 1 the position, 2 back from the end; the new position.
int32_t FileStream_Seek(FileStream* stream, int32_t offset, int origin);
bool FileStream_Eof(const FileStream* stream);
bool FileStream_Eoln(const FileStream* stream);
// 255 past the end (the position still moves on).
int FileStream_ReadByte(FileStream* stream);
// Skips white space, reads a decimal number; the count of its characters (0
// and no move when none starts there).
int FileStream_ReadReal(FileStream* stream, double* out);
size_t FileStream_Read(void* dest, size_t size, size_t count, FileStream* stream);
size_t FileStream_Write(const void* source, size_t size, size_t count, FileStream* stream);
// Writes the text with each lone LF made CR LF; the bytes written.
size_t FileStream_WriteText(FileStream* stream, const char* text);
