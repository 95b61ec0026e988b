/*
 * Serves file reads and writes from one memory buffer per stream, with the buffer's used size as
 * the file length and its position as the cursor that reads, writes and seeks share. Opening loads
 * the bytes in one go or starts empty. Writes go through Reserve, which grows the block before
 * anything is copied in. The save area is touched only on closing, which writes the whole buffer
 * back for a stream opened for writing and then frees it.
 */
#include "io/file_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "io/load_save.h"

namespace {

int32_t Length(const FileStream* s) { return s->data.usedSize; }

// Room for end bytes, the block doubling so that small writes stay cheap.
bool Reserve(FileStream* s, int64_t end) {
  // The end is 64-bit, so a position plus a length cannot wrap before this limit is checked.
  if (end > kBufferMaxSize) return false;
  if (end <= s->data.size) return true;
  // At least doubles, never below 256 nor above the limit: an empty block asked for 10 bytes gets
  // 256, and a block of 256 asked for 257 gets 512.
  const int64_t grown = std::min<int64_t>(std::max<int64_t>({end, 2 * int64_t{s->data.size}, 256}), kBufferMaxSize);
  // Length and cursor are put back after Resize, so growing the block changes neither for the
  // caller.
  const int32_t used = s->data.usedSize;
  const int32_t position = s->data.position;
  if (!s->data.Resize(static_cast<int32_t>(grown))) return false;
  s->data.usedSize = used;
  s->data.position = position;
  return true;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at text (sign, digits, point, exponent), 0 when none.
size_t NumberLength(const uint8_t* t, size_t n) {
  size_t i = 0;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(t[i])) ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && IsDigit(t[i])) ++i, ++digits;
  }
  // A digit is needed on at least one side of the point: ".5" and "5." are numbers, "-" and "."
  // are not.
  if (digits == 0) return 0;
  // The exponent counts only when a digit follows it: "-1.5e3x" gives 6, while "1e+" gives 1 and
  // leaves "e+" unread.
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < n && IsDigit(t[j])) {
      while (j < n && IsDigit(t[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

FileStream* FileStream_Open(const char* name, const char* mode) {
  if (!name || !*name || !mode) return nullptr;
  bool text = false, read = false, write = false, append = false;
  for (const char* m = mode; *m; ++m) {
    switch (*m) {
      case 't': text = true; break;
      case 'r': read = true; break;
      case 'w':
      case '+': write = true; break;
      case 'a': read = write = append = true; break;
      default: break;
    }
  }
  FileStream* stream = nullptr;
  if (read) {
    size_t size = 0;
    void* bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes) bytes = LoadSave_ReadSaveFile(name, &size);
    if (bytes) {
      if (size <= static_cast<size_t>(kBufferMaxSize)) {
        stream = FileStream_OpenMemory(bytes, size);
        // Only the cursor passes the mark. The three bytes still count in the size and are written
        // back with the rest.
        if (text && size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) stream->data.position = 3;
      }
      MemoryManager_Free(bytes);
    }
  }
  if (write) {
    // With "w" alone nothing was loaded, so the stream starts empty and closing replaces the old
    // contents. "r+" keeps the loaded bytes with the cursor at the start, and "a" moves it to the
    // end.
    if (!stream) {
      stream = new FileStream;
    } else if (append) {
      stream->data.position = Length(stream);
    }
    stream->writeBackName = name;
    stream->writeBack = true;
  }
  if (stream) stream->textMode = text;
  return stream;
}

FileStream* FileStream_OpenMemory(const void* bytes, size_t length) {
  if (length > static_cast<size_t>(kBufferMaxSize)) return nullptr;
  auto* stream = new FileStream;
  const auto n = static_cast<int32_t>(length);
  // A length of 0 skips the copy and still gives a valid, empty stream.
  if (n > 0 && Reserve(stream, n)) {
    std::memcpy(stream->data.data, bytes, length);
    stream->data.usedSize = n;
  }
  return stream;
}

bool FileStream_Close(FileStream* stream) {
  if (!stream) return false;
  bool ok = true;
  if (stream->writeBack && !stream->writeBackName.empty()) {
    ok = LoadSave_WriteSaveFile(stream->writeBackName.c_str(), stream->data.data,
                                static_cast<size_t>(Length(stream)));
  }
  // The stream is freed even when the write back failed, so the pointer must not be used after
  // this call whatever it returns.
  delete stream;
  return ok;
}

int32_t FileStream_GetPosition(const FileStream* stream) { return stream->data.position; }
int32_t FileStream_GetSize(const FileStream* stream) { return Length(stream); }

int32_t FileStream_Seek(FileStream* stream, int32_t offset, int origin) {
  int32_t& position = stream->data.position;
  switch (origin) {
    case 0:
      position = std::max(offset, 0);
      break;
    case 1:
      // Added in 64 bits and then clamped, so a large offset cannot overflow. The result may lie
      // past the end of the data.
      position = static_cast<int32_t>(std::clamp<int64_t>(int64_t{position} + offset, 0, INT32_MAX));
      break;
    case 2:
      // The offset counts backwards and stays inside the file: with 10 bytes, 3 gives position 7,
      // 20 gives 0 and -3 gives 10.
      position = Length(stream) - std::clamp(offset, 0, Length(stream));
      break;
    default:
      break;
  }
  return position;
}

bool FileStream_Eof(const FileStream* stream) { return stream->data.position >= Length(stream); }

bool FileStream_Eoln(const FileStream* stream) {
  // The end of the file also ends a line, and testing it first keeps the index below inside the
  // data.
  if (FileStream_Eof(stream)) return true;
  const uint8_t c = stream->data.data[stream->data.position];
  return c == 13 || c == 10;
}

int FileStream_ReadByte(FileStream* stream) {
  int32_t& position = stream->data.position;
  // A stored byte can be 255 too, so only FileStream_Eof, asked before the read, tells the two
  // apart.
  const int c = position < Length(stream) ? stream->data.data[position] : 255;
  if (position < INT32_MAX) ++position;
  return c;
}

int FileStream_ReadReal(FileStream* stream, double* out) {
  *out = 0;
  int32_t& position = stream->data.position;
  const int32_t end = Length(stream);
  while (position < end && IsBlank(stream->data.data[position])) ++position;
  if (position >= end) return 0;
  const uint8_t* start = stream->data.data + position;
  const size_t n = NumberLength(start, static_cast<size_t>(end - position));
  // The blanks before this point stay skipped; only the text that is no number is left unread.
  if (n == 0) return 0;
  // The number's own characters only, so the parse cannot run past the data.
  const std::string number(reinterpret_cast<const char*>(start), n);
  *out = std::strtod(number.c_str(), nullptr);
  position += static_cast<int32_t>(n);
  return static_cast<int>(n);
}

size_t FileStream_Read(void* dest, size_t size, size_t count, FileStream* stream) {
  if (!dest || size == 0 || count == 0) return 0;
  int32_t& position = stream->data.position;
  const int32_t end = Length(stream);
  if (position >= end) return 0;
  const size_t available = static_cast<size_t>(end - position);
  // Dividing avoids overflow in size * count. The result is in bytes and may end inside an item:
  // with 10 bytes left and items of 4, asking for 3 copies all 10, asking for 2 copies 8.
  const size_t want = count > available / size ? available : std::min(available, size * count);
  std::memcpy(dest, stream->data.data + position, want);
  position += static_cast<int32_t>(want);
  return want;
}

size_t FileStream_Write(const void* source, size_t size, size_t count, FileStream* stream) {
  if (!source || size == 0 || count == 0) return 0;
  // Checked by division, so the product below cannot overflow. A write is all or nothing: when it
  // does not fit, 0 is returned and the cursor stays.
  if (count > static_cast<size_t>(kBufferMaxSize) / size) return 0;
  const size_t n = size * count;
  int32_t& position = stream->data.position;
  if (!Reserve(stream, int64_t{position} + static_cast<int64_t>(n))) return 0;
  std::memcpy(stream->data.data + position, source, n);
  position += static_cast<int32_t>(n);
  // Overwriting inside the file must not shorten it: writing 3 bytes at position 2 of 10 leaves
  // the length at 10.
  stream->data.usedSize = std::max(stream->data.usedSize, position);
  return n;
}

size_t FileStream_WriteText(FileStream* stream, const char* text) {
  if (!text || !*text) return 0;
  const size_t length = std::strlen(text);
  bool loneLf = false;
  // Looks for a lone LF first, so that text without one is written straight from the caller's
  // memory.
  for (size_t i = 0; i < length && !loneLf; ++i) loneLf = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
  if (!loneLf) return FileStream_Write(text, 1, length, stream);
  std::string converted;
  converted.reserve(length + length / 8 + 2);
  for (size_t i = 0; i < length; ++i) {
    // An LF that already follows a CR is left alone: "a\nb\r\n" becomes "a\r\nb\r\n", and the
    // result is 6 although 5 characters were given.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
    converted += text[i];
  }
  return FileStream_Write(converted.data(), 1, converted.size(), stream);
}
