// Text operations behind the string script functions. Texts are UTF-8 and
// NUL-terminated; a null text is the empty text. Positions count characters
// from 1, except where a name says bytes.
#pragma once

#include <cstdint>
#include <string>

// code < 128 (negative included): one byte, code & 127; up to 2047 two bytes;
// else three bytes of the low 16 bits. Code 0 (and codes whose byte is 0)
// give the empty text.
std::string String_Chr(int32_t code);
// One byte, code & 255; 0 gives the empty text.
std::string String_AnsiChar(int32_t code);
// The code of the first character; 0 for the empty text.
uint32_t String_Ord(const char* text);

// Position of the first occurrence of substr in str; 0 when none or either
// text is empty.
int32_t String_Pos(const char* substr, const char* str);
// At most count characters from position index (below 1 counts as 1).
std::string String_CopyChars(const char* str, int32_t index, int32_t count);
// The character at position index (below 1 counts as 1); empty past the end.
std::string String_CharAt(const char* str, int32_t index);
// The code at position index (below 1 counts as 1); -1 past the end.
int32_t String_OrdAt(const char* str, int32_t index);
// The byte at byte position index as a signed number; below 1 counts as 1,
// past the end as the last byte; 0 for the empty text.
int32_t String_ByteAt(const char* str, int32_t index);
// Sets the byte at byte position index to byte & 255 (a zero byte ends the
// text there); false, text unchanged, when the position is not in the text.
bool String_SetByteAt(std::string* text, int32_t index, int32_t byte);
// Without count characters from position index; unchanged when index is
// below 1 or past the end, or count is 0 or less.
std::string String_DeleteChars(const char* str, int32_t index, int32_t count);
// substr inserted before position index, clamped to 1 .. length + 1.
std::string String_Insert(const char* substr, const char* str, int32_t index);

// Case mapping by the user's locale (a UTF-8 one; A-Z only when there is none).
std::string String_Lower(const char* text);
std::string String_Upper(const char* text);
// What String_Lower (upper false) or String_Upper does to each ASCII byte,
// as a table of 128 bytes; null when the locale maps some ASCII character
// outside ASCII.
const unsigned char* String_AsciiCaseTable(bool upper);

// str repeated count times; empty for a count of 0 or less.
std::string String_Repeat(const char* str, int32_t count);
// Texts longer than this are refused by the functions that multiply a text.
constexpr uint64_t kStringMaxBytes = 0x7FFFFFFFu;

// Only the ASCII letters and/or digits of the text, in order.
std::string String_Filter(const char* text, bool letters, bool digits);

// The first (or every) occurrence of substr replaced by newstr; the
// replacement is not searched again; an empty substr is never found.
std::string String_Replace(const char* str, const char* substr, const char* newstr, bool all);
// Occurrences of substr in str, overlapping ones included; an empty substr
// counts the bytes of str.
int32_t String_Count(const char* substr, const char* str);

// x printed with width total + decimals and decimals places ("%*.*f") into
// out: a negative width pads on the right, a negative decimals counts as 0.
// False, out empty, when the text would be longer than kStringMaxBytes.
bool String_Format(double x, int32_t total, int32_t decimals, std::string* out);
