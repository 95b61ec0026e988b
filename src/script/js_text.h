// Texts of the script object runtime: the UTF-16 copy of a String object's
// text, code-unit access and a code-point cursor on UTF-8 text, literal
// matching, and two text builders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/value.h"

// The base of objects held by owned pointer values (deleted with the value).
class COwnedObject : public CPointerObject {};

class C_UTF16String : public COwnedObject {
 public:
  explicit C_UTF16String(const char* utf8);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  // The UTF-8 text of units start .. start + count - 1 as a new string value.
  void SubstringToUTF8(RValue* out, int32_t start, int32_t count) const;
  int32_t IndexOf(const C_UTF16String& other, int32_t from) const;

  uint16_t* units = nullptr;
  int32_t length = 0;
};

// The UTF-16 unit at a unit index of a UTF-8 text; 0 past the end.
uint16_t UTF8_CodeUnitAt(const char* text, int32_t index);

struct UTF8Cursor {
  const char* start;
  const char* position;
  size_t length;
  void Init(const char* text);
  // The next code point; 0 at the end.
  uint32_t Next();
};

// {end position, 0} when b occurs in a at byte i (a memory-manager block the
// caller frees), else null.
int32_t* JS_MatchLiteralAt(const char* a, int32_t i, const char* b);

class CStringBuilder {
 public:
  ~CStringBuilder() { Free(); }
  void Free();
  char* Reserve(size_t n);
  void Append(const char* text);
  const char* Text() const { return data ? data : ""; }

  char* data = nullptr;
  size_t capacity = 0;
  size_t length = 0;
};

class CFixedTextBuffer {
 public:
  static constexpr size_t kSize = 32768;
  CFixedTextBuffer();
  ~CFixedTextBuffer();
  CFixedTextBuffer(const CFixedTextBuffer&) = delete;
  CFixedTextBuffer& operator=(const CFixedTextBuffer&) = delete;
  void Append(const char* text);
  void Append(char c);
  const char* Text() const { return block; }

  char* block = nullptr;
};
