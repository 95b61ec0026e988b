// Stepping through NUL-terminated UTF-8 texts one character at a time. The
// helpers work in place, allocate nothing and never step past the terminator.
#pragma once

#include <cstdint>

// Decodes the character at the cursor and moves the cursor past it. A
// sequence that ends early (at the terminator or at a byte that cannot
// continue it) is decoded from the bytes present; a byte that cannot start a
// character decodes as U+FFFD and takes one byte.
uint32_t UTF8_DecodeChar(const char** cursor);
// Writes the character (one to four bytes) and moves the cursor past it; no
// terminator. Codes above U+10FFFF are written as U+FFFD.
void UTF8_EncodeChar(char** cursor, uint32_t character);
// Bytes that UTF8_EncodeChar writes for the character.
int UTF8_EncodedSize(uint32_t character);
// Characters before the terminator.
int32_t UTF8_Length(const char* text);
// Compares with A-Z folded to a-z; the difference of the first differing
// characters (unfolded), 0 when equal.
int32_t UTF8_Compare(const char* a, const char* b);
// Case-sensitive comparison of at most n characters.
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// The first place in text where pattern starts; null when none or text is empty.
const char* UTF8_Find(const char* text, const char* pattern);
// The character position of at inside text, counted from 1 (the position that
// string functions report); 0 when at is null.
int32_t UTF8_Position(const char* text, const char* at);
