// Script handlers of the string functions: argument reading and results over
// the text operations of string_ops.h. A text argument that is not a string
// is reported by its reader and then counts as the empty text.
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/math_handlers.h"
#include "core/memory_manager.h"
#include "core/string_ops.h"
#include "core/utf8.h"
#include "core/value.h"
#include "core/runtime_error.h"

namespace {

void Text(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }
void Real(RValue* result, double v) { RValue_SetReal(result, v); }

const char* T(const RValue* args, int i) { return Arg_GetString(args, i); }
int32_t I(const RValue* args, int i) { return Arg_GetInt32(args, i); }

}  // namespace

void F_String(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  char* text = Value_ToString(a);
  RValue_SetString(result, text);
  MemoryManager_Free(text);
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
  if (!String_Format(x, total, I(a, 2), &text)) {
    Error_Report("string_format : the formatted text would be too long", false);
  }
  Text(result, text);
}

void F_Chr(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_Chr(I(a, 0)));
}

void F_AnsiChar(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_AnsiChar(I(a, 0)));
}

void F_Ord(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, String_Ord(T(a, 0)));
}

void F_StringLength(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, UTF8_Length(T(a, 0)));
}

void F_StringByteLength(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* text = T(a, 0);
  Real(result, static_cast<double>(text ? std::strlen(text) : 0));
}

void F_StringPos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* substr = T(a, 0);
  Real(result, String_Pos(substr, T(a, 1)));
}

void F_StringCopy(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* str = T(a, 0);
  const int32_t index = I(a, 1);
  Text(result, String_CopyChars(str, index, I(a, 2)));
}

void F_StringCharAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* str = T(a, 0);
  Text(result, String_CharAt(str, I(a, 1)));
}

void F_StringOrdAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* str = T(a, 0);
  Real(result, String_OrdAt(str, I(a, 1)));
}

void F_StringByteAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* str = T(a, 0);
  Real(result, String_ByteAt(str, I(a, 1)));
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
  Text(result, String_DeleteChars(str, index, I(a, 2)));
}

void F_StringInsert(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* substr = T(a, 0);
  const char* str = T(a, 1);
  Text(result, String_Insert(substr, str, I(a, 2)));
}

void F_StringLower(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_Lower(T(a, 0)));
}

void F_StringUpper(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text(result, String_Upper(T(a, 0)));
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
  Real(result, String_Count(substr, T(a, 1)));
}
