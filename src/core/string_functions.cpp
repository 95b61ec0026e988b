// Script handlers of the string functions: argument reading and results over
// the text operations of string_ops.h. A text argument that is not a string
// is reported by its reader and then counts as the empty text.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/math_handlers.h"
#include "core/memory_manager.h"
#include "core/string_ops.h"
#include "core/string_values.h"
#include "core/utf8.h"
#include "core/value.h"
#include "core/runtime_error.h"
#include "core/watch_guard.h"

namespace {

// A text result: up to its first zero byte, as a text value keeps it.
void Text(RValue* result, const std::string& text) {
  RValue_SetStringBytes(result, text.data(), std::strlen(text.c_str()));
}
void StringReal(RValue* result, double v) { RValue_SetReal(result, v); }

const char* T(const RValue* args, int i) { return Arg_GetString(args, i); }
int32_t I(const RValue* args, int i) { return Arg_GetInt32(args, i); }

// The string value of a text argument, or null when it is not one (read it
// with T first, which reports the wrong kind). Its character count is known
// once measured, and a text of one byte per character is indexed directly.
RefString* StringS(const RValue* args, int i) { return args[i].Kind() == VALUE_STRING ? args[i].str : nullptr; }
// The same when it holds a text (the string values' functions take it).
RefString* TextS(const RValue* args, int i) {
  RefString* s = StringS(args, i);
  return s && s->text ? s : nullptr;
}
RefString* OneByte(const RValue* args, int i) {
  RefString* s = TextS(args, i);
  return s && RefString_OneByte(s) ? s : nullptr;
}

// A text result made only of bytes of an ASCII text (none of them 0): its
// character count is its byte count, known without measuring it again.
void MeasuredAscii(RValue* result) {
  RefString* s = result->Kind() == VALUE_STRING ? result->str : nullptr;
  if (!s || !s->text || s->chars >= 0) return;
  s->chars = static_cast<int32_t>(s->size);
  s->oneByte = true;
  s->ascii = true;
}

// A new string of n bytes (n at least 2, none of them 0) for the caller to
// fill before it hands it to Put.
RefString* NewText(size_t n) { return RefString_NewSized(n); }
void Put(RValue* result, RefString* s) {
  RValue_Clear(result);
  result->kind = VALUE_STRING;
  result->str = s;
}

// Characters before a position (from 1; below 1 counts as 1).
int64_t Before(int32_t index) { return index < 1 ? 0 : static_cast<int64_t>(index) - 1; }

// The argument itself as the result (its text unchanged).
void Same(RValue* result, const RValue* args, int i) {
  RValue held;
  RValue_Copy(&held, &args[i]);
  held.flags = 0;
  RValue_Clear(result);
  *result = held;
}

// string_lower/upper of an ASCII text, byte by byte: false when the text is
// not ASCII or the locale maps some ASCII character outside ASCII.
bool MappedAscii(RValue* result, RefString* s, bool upper) {
  if (!RefString_Ascii(s)) return false;
  const unsigned char* table = String_AsciiCaseTable(upper);
  if (!table) return false;
  const size_t n = static_cast<size_t>(s->chars);
  if (n < 2) {
    const char mapped = n == 0 ? '\0' : static_cast<char>(table[static_cast<unsigned char>(s->text[0])]);
    RValue_SetStringBytes(result, &mapped, n);
  } else {
    RefString* out = NewText(n);
    for (size_t i = 0; i < n; ++i) out->text[i] = static_cast<char>(table[static_cast<unsigned char>(s->text[i])]);
    Put(result, out);
  }
  MeasuredAscii(result);
  return true;
}

// The one-byte text of a character below 128 (the empty text for 0), as a
// text value keeps it.
void Byte(RValue* result, unsigned char c) {
  RefString* s = RefString_Byte(c);
  RValue_Clear(result);
  result->kind = VALUE_STRING;
  result->str = s;
}

}  // namespace

void StringValue_Copy(RValue* result, RefString* s, int32_t index, int32_t count) {
  if (RefString_OneByte(s)) {
    const int64_t length = s->chars;
    const int64_t start = std::min(Before(index), length);
    const int64_t n = count <= 0 ? 0 : std::min<int64_t>(count, length - start);
    RValue_SetStringBytes(result, s->text + start, static_cast<size_t>(n));
    if (s->ascii) MeasuredAscii(result);
    return;
  }
  Text(result, String_CopyChars(s->text, index, count));
}

void StringValue_Delete(RValue* result, RefString* s, int32_t index, int32_t count) {
  if (!RefString_OneByte(s)) {
    Text(result, String_DeleteChars(s->text, index, count));
    return;
  }
  const int64_t at = static_cast<int64_t>(index) - 1;
  const int64_t length = s->chars;
  if (at < 0 || at >= length || count <= 0) {
    if (s->size != static_cast<uint32_t>(length)) {
      // Bytes after a zero byte: the text up to it is a new value.
      Text(result, s->text);
      return;
    }
    // The argument itself.
    s->refCount++;
    Put(result, s);
    return;
  }
  // The bytes before the deleted ones and those after them, none of them 0.
  const int64_t end = at + std::min<int64_t>(count, length - at);
  const size_t n = static_cast<size_t>(length - (end - at));
  if (n < 2) {
    RValue_SetStringBytes(result, at > 0 ? s->text : s->text + end, n);
    return;
  }
  RefString* out = NewText(n);
  std::memcpy(out->text, s->text, static_cast<size_t>(at));
  std::memcpy(out->text + at, s->text + end, static_cast<size_t>(length - end));
  Put(result, out);
  if (s->ascii) MeasuredAscii(result);
}

void StringValue_Insert(RValue* result, const char* substr, RefString* s, int32_t index) {
  if (!RefString_OneByte(s)) {
    Text(result, String_Insert(substr, s->text, index));
    return;
  }
  const size_t at = static_cast<size_t>(std::min<int64_t>(Before(index), s->chars));
  const char* middle = substr ? substr : "";
  const size_t nm = std::strlen(middle);
  const size_t nr = std::strlen(s->text + at);
  const size_t n = at + nm + nr;
  if (n < 2) {
    RValue_SetStringBytes(result, at ? s->text : nm ? middle : s->text + at, n);
    return;
  }
  RefString* out = NewText(n);
  std::memcpy(out->text, s->text, at);
  std::memcpy(out->text + at, middle, nm);
  std::memcpy(out->text + at + nm, s->text + at, nr);
  Put(result, out);
}

void StringValue_Case(RValue* result, RefString* s, bool upper) {
  if (MappedAscii(result, s, upper)) return;
  Text(result, upper ? String_Upper(s->text) : String_Lower(s->text));
}

bool StringValue_CaseInPlace(RefString* s, bool upper) {
  if (s->refCount != 1 || !s->text || !RefString_Ascii(s) || s->size < 2 || s->size != static_cast<uint32_t>(s->chars)) {
    return false;
  }
  const unsigned char* table = String_AsciiCaseTable(upper);
  if (!table) return false;
  // ASCII stays ASCII: the measured count and kind still hold.
  for (uint32_t i = 0; i < s->size; ++i) s->text[i] = static_cast<char>(table[static_cast<unsigned char>(s->text[i])]);
  return true;
}

int32_t StringValue_Pos(RefString* substr, RefString* s) {
  if (*substr->text && RefString_Ascii(substr) && RefString_Ascii(s)) {
    // Byte positions are character positions.
    const char* at = substr->text[1] == 0 ? std::strchr(s->text, substr->text[0]) : std::strstr(s->text, substr->text);
    return at ? static_cast<int32_t>(at - s->text + 1) : 0;
  }
  return String_Pos(substr->text, s->text);
}

uint32_t StringValue_Ord(RefString* s) {
  const auto first = static_cast<unsigned char>(s->text[0]);
  return first < 0x80 ? first : String_Ord(s->text);
}

void StringValue_Chr(RValue* result, int32_t code) {
  if (code < 128) {
    // The low seven bits (none: the empty text).
    Byte(result, static_cast<unsigned char>(code & 127));
    return;
  }
  Text(result, String_Chr(code));
}

void F_String(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const RValue& v = a[0];
  // A string's text is its own text form: the same value.
  if (v.Kind() == VALUE_STRING && v.str && v.str->text && std::strlen(v.str->text) == v.str->size) {
    Same(result, a, 0);
    return;
  }
  // A number's text is made in place, ASCII throughout.
  char number[kNumberTextSize];
  const int digits = Value_NumberText(&v, number);
  if (digits >= 0) {
    RValue_SetStringBytes(result, number, static_cast<size_t>(digits));
    MeasuredAscii(result);
    return;
  }
  char* text = Value_ToString(a);
  const size_t n = text ? std::strlen(text) : 0;
  if (!text || n > kStringMaxBytes) {
    RValue_SetString(result, text);
    MemoryManager_Free(text);
    return;
  }
  if (n < 2) {
    RValue_SetStringBytes(result, text, n);
    MemoryManager_Free(text);
    return;
  }
  // The text form's block becomes the value's text.
  auto* s = new RefString{text, 1, static_cast<uint32_t>(n)};
  RValue_Clear(result);
  result->kind = VALUE_STRING;
  result->str = s;
}

void F_StringFormat(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  if (a[0].kind == VALUE_STRING) {
    RValue_Assign(result, &a[0]);
    return;
  }
  const double x = Arg_GetReal(a, 0);
  const int32_t total = I(a, 1);
  std::string text;
  // A watch past its budget only fails.
  if (!String_Format(x, total, I(a, 2), &text) && !WatchGuard_Failed()) {
    Error_Report("string_format : the formatted text would be too long", false);
  }
  Text(result, text);
}

void F_Chr(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  StringValue_Chr(result, I(a, 0));
}

void F_AnsiChar(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_AnsiChar(I(a, 0)));
}

void F_Ord(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* text = T(a, 0);
  RefString* s = TextS(a, 0);
  StringReal(result, s ? StringValue_Ord(s) : String_Ord(text));
}

void F_StringLength(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* text = T(a, 0);
  RefString* s = StringS(a, 0);
  StringReal(result, s ? RefString_Chars(s) : UTF8_Length(text));
}

void F_StringByteLength(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* text = T(a, 0);
  StringReal(result, static_cast<double>(text ? std::strlen(text) : 0));
}

void F_StringPos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* substr = T(a, 0);
  const char* str = T(a, 1);
  RefString* p = TextS(a, 0);
  RefString* s = TextS(a, 1);
  StringReal(result, p && s ? StringValue_Pos(p, s) : String_Pos(substr, str));
}

void F_StringCopy(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* str = T(a, 0);
  const int32_t index = I(a, 1);
  const int32_t count = I(a, 2);
  if (RefString* s = TextS(a, 0)) {
    StringValue_Copy(result, s, index, count);
    return;
  }
  Text(result, String_CopyChars(str, index, count));
}

void F_StringCharAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* str = T(a, 0);
  const int32_t index = I(a, 1);
  if (RefString* s = OneByte(a, 0)) {
    const int64_t at = Before(index);
    if (at < s->chars) {
      RValue_SetStringBytes(result, s->text + at, 1);
    } else {
      RValue_SetStringBytes(result, "", 0);
    }
    return;
  }
  Text(result, String_CharAt(str, index));
}

void F_StringOrdAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* str = T(a, 0);
  const int32_t index = I(a, 1);
  if (RefString* s = OneByte(a, 0)) {
    const int64_t at = Before(index);
    if (at >= s->chars) {
      StringReal(result, -1);
      return;
    }
    const char* cursor = s->text + at;
    StringReal(result, UTF8_DecodeChar(&cursor));
    return;
  }
  StringReal(result, String_OrdAt(str, index));
}

void F_StringByteAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* str = T(a, 0);
  StringReal(result, String_ByteAt(str, I(a, 1)));
}

void F_StringSetByteAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* str = T(a, 0);
  const int32_t index = I(a, 1);
  const int32_t byte = I(a, 2);
  std::string text = str ? str : "";
  if (!String_SetByteAt(&text, index, byte)) {
    Error_Report("string_set_byte_at : index beyond end of string", false);
  }
  Text(result, text);
}

void F_StringDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* str = T(a, 0);
  const int32_t index = I(a, 1);
  const int32_t count = I(a, 2);
  if (RefString* s = TextS(a, 0)) {
    StringValue_Delete(result, s, index, count);
    return;
  }
  Text(result, String_DeleteChars(str, index, count));
}

void F_StringInsert(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* substr = T(a, 0);
  const char* str = T(a, 1);
  const int32_t index = I(a, 2);
  if (RefString* s = TextS(a, 1)) {
    StringValue_Insert(result, substr, s, index);
    return;
  }
  Text(result, String_Insert(substr, str, index));
}

void F_StringLower(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* text = T(a, 0);
  if (RefString* s = TextS(a, 0)) {
    StringValue_Case(result, s, false);
    return;
  }
  Text(result, String_Lower(text));
}

void F_StringUpper(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* text = T(a, 0);
  if (RefString* s = TextS(a, 0)) {
    StringValue_Case(result, s, true);
    return;
  }
  Text(result, String_Upper(text));
}

void F_StringRepeat(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* str = T(a, 0);
  const int32_t count = I(a, 1);
  const uint64_t length = str ? std::strlen(str) : 0;
  if (count > 0 && length * static_cast<uint64_t>(count) > kStringMaxBytes) {
    Error_Report("string_repeat : the repeated string would be too long", false);
    Text(result, std::string());
    return;
  }
  Text(result, String_Repeat(str, count));
}

void F_StringLetters(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_Filter(T(a, 0), true, false));
}

void F_StringDigits(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_Filter(T(a, 0), false, true));
}

void F_StringLettersDigits(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_Filter(T(a, 0), true, true));
}

void F_StringReplace(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* str = T(a, 0);
  const char* substr = T(a, 1);
  Text(result, String_Replace(str, substr, T(a, 2), false));
}

void F_StringReplaceAll(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* str = T(a, 0);
  const char* substr = T(a, 1);
  Text(result, String_Replace(str, substr, T(a, 2), true));
}

void F_StringCount(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* substr = T(a, 0);
  StringReal(result, String_Count(substr, T(a, 1)));
}
