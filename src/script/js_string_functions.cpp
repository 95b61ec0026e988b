// The String built-ins: String called and constructed, String.fromCharCode,
// and String.prototype's methods, on UTF-16 units, on bytes or on code
// points as each needs; step 5 of the built-ins.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "core/utf8.h"
#include "script/js_functions.h"
#include "script/js_internal.h"
#include "script/js_text.h"

namespace {

// The cast checks nothing, and null stays null. A handler that needs a String object tests the
// class itself, as JS_StringProto_ToString does; the others go through JS_ThisText.
QZObjectBase* JsStringThis(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

// Code points as UTF-8; larger than 21 bits are skipped.
void AppendCodePoint(std::string& out, uint32_t c) {
  // A surrogate falls into the three-byte branch like other values below 0x10000: 0xD83D becomes
  // ED A0 BD. JS_String_FromCharCode relies on this to keep an unpaired unit.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x200000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text of a result ends at a code point 0.
void ResultCodeText(RValue* result, const std::string& text) { JS_ResultText(result, text.c_str()); }

// ToString of an argument (undefined past the count); false when the
// handler is to stop: a TypeError with the message, or an exception on its
// way.
bool TextOf(int argc, RValue* args, int index, RValue* out, const char* message = "NoMessage") {
  // On true the caller owns out and must clear it or hand it on; on false it is already cleared.
  // The TypeError is thrown only when no exception is under way, so one raised by the argument's
  // own conversion is not replaced.
  RValue_MarkEmpty(out);
  const RValue arg = JS_Arg(argc, args, index);
  const int status = JS_ToString(out, &arg);
  if (status == kJSOk && !JS_Unwinding()) return true;
  RValue_Clear(out);
  if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError(message);
  return false;
}

// A position: ToInteger as a 32-bit integer, an infinite one counting as 0.
int64_t Position(const RValue* v) {
  // The conversion can run script, so callers test JS_Unwinding() before they use the position.
  // Clamping comes before the cast because a double outside the integer's range has no defined
  // conversion, and it lets callers narrow the result to int32_t: 1e10 becomes 2147483647.
  const double d = JS_ToInteger(v);
  if (std::isinf(d) || std::isnan(d)) return 0;
  return static_cast<int64_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// An explicit undefined counts as absent, so slice(1, undefined) runs to the end of the text. The
// count is tested first, which keeps args from being read past argc.
bool Present(int argc, RValue* args, int index) {
  return index < argc && args[index].Kind() != VALUE_UNDEFINED && args[index].Kind() != VALUE_UNSET;
}

bool IsTrimmed(uint32_t c) {
  return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 160 || c == 0x2028 || c == 0x2029;
}

// The units of an argument's text between two unit positions, as UTF-8.
void UnitsResult(RValue* result, const C_UTF16String& units, int64_t start, int64_t count) {
  // A negative count, as slice gives when its end lies before its start, becomes 0 and so an empty
  // string. JS_ResultTake gets the new string, so made is not cleared here.
  RValue made;
  units.SubstringToUTF8(&made, static_cast<int32_t>(start), static_cast<int32_t>(std::max<int64_t>(count, 0)));
  JS_ResultTake(result, &made);
}

// Shared body of toLowerCase and toUpperCase. Each code point maps to exactly one other, so a
// character whose other case needs several characters is not expanded, though the byte length may
// still change.
void MapCase(RValue* result, CInstance* self, bool upper) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  std::string out;
  const char* p = JS_Text(&text);
  while (*p) {
    const uint32_t c = UTF8_DecodeChar(&p);
    uint32_t mapped = c;
    // Values above the Unicode range are not passed to utf8proc and keep their value.
    if (c <= 0x10FFFF) {
      mapped = static_cast<uint32_t>(upper ? utf8proc_toupper(static_cast<utf8proc_int32_t>(c))
                                           : utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    }
    AppendCodePoint(out, mapped);
  }
  RValue_Clear(&text);
  ResultCodeText(result, out);
}

}  // namespace

void JS_String_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // A missing or unset argument gives the empty text, whereas an explicit undefined goes on to
  // TextOf and is converted like other values.
  if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
    JS_ResultText(result, "");
    return;
  }
  RValue text;
  if (!TextOf(argc, args, 0, &text)) return;
  JS_ResultTake(result, &text);
}

void JS_String_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue text;
  // Only a call without arguments takes the empty text here. Otherwise the conversion comes first,
  // so a failure leaves before an object is made.
  if (argc < 1) {
    JS_MakeString(&text, "");
  } else if (!TextOf(argc, args, 0, &text, "Could not convert argument to a string in new String")) {
    return;
  }
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewStringObject(&made, &text);
  // The local text is released once the object has been built from it; the object itself passes to
  // the result.
  RValue_Clear(&text);
  JS_ResultTake(result, &made);
}

void JS_String_FromCharCode(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  std::vector<uint16_t> units;
  units.reserve(static_cast<size_t>(std::max(argc, 0)));
  // All arguments are converted to units before any text is built, because a surrogate pair spans
  // two arguments. The first failed conversion ends the call without setting a result.
  for (int i = 0; i < argc; ++i) {
    RValue n;
    RValue_MarkEmpty(&n);
    const int status = JS_ToNumber(&n, &args[i]);
    if (status != kJSOk || JS_Unwinding()) {
      if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("NoMessage");
      return;
    }
    const double d = n.real;
    uint16_t unit = 0;
    if (std::isfinite(d) && d != 0) {
      // Reduces the number modulo 65536. fmod keeps the sign, hence the correction below: 65601.7
      // gives 65, and -1 gives 65535. Infinities and NaN stay at 0.
      double m = std::fmod(std::trunc(d), 65536.0);
      if (m < 0) m += 65536.0;
      unit = static_cast<uint16_t>(m);
    }
    units.push_back(unit);
  }
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate as the very last unit has no partner to wait for and is written alone, as
      // three bytes.
      if (i + 1 == units.size()) {
        AppendCodePoint(out, u);
      } else if (units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        // Joins a pair into one code point and skips its second half: 0xD83D and 0xDE00 give
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
        ++i;
      }
      // A high surrogate before anything else is dropped.
      continue;
    }
    // Ordinary units arrive here, and also a low surrogate with no high one before it, which is
    // written alone.
    AppendCodePoint(out, u);
  }
  ResultCodeText(result, out);
}

void JS_StringProto_ToString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* o = JsStringThis(self);
  // Also serves as valueOf. Only an object of class "String" is accepted; unlike the other
  // methods, this one does not convert its receiver to text.
  if (!o || std::strcmp(JS_ClassOf(o), "String") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue_Clear(result);
  if (const VariableNode* node = JS_FindName(o, kNamePrimitiveValue)) {
    RValue_Copy(result, &node->value);
    // The value was copied from a property, and the result must not carry property flags.
    result->flags = 0;
  }
}

void JS_StringProto_CharAt(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  const RValue pos = JS_Arg(argc, args, 0);
  const int64_t p = Position(&pos);
  // A negative position or one past the end gives unit 0, for which JS_UnitString holds the empty
  // string, so charAt(99) on a short text returns "".
  const uint16_t unit = p >= 0 ? UTF8_CodeUnitAt(JS_Text(&text), static_cast<int32_t>(p)) : 0;
  // Cleared before the exception test so that the text is released on both ways out.
  RValue_Clear(&text);
  if (JS_Unwinding()) return;
  RValue_Clear(result);
  result->str = JS_UnitString(unit);
  // The table behind JS_UnitString keeps its own reference. The result needs one more, or clearing
  // the result would release the shared string.
  result->str->refCount++;
  result->kind = VALUE_STRING;
}

void JS_StringProto_CharCodeAt(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  const RValue pos = JS_Arg(argc, args, 0);
  // Positions count UTF-16 units, not bytes or code points: with U+1F600 at the start of the text,
  // position 0 gives 55357 (0xD83D) and position 1 gives 56832 (0xDE00).
  const int64_t p = Position(&pos);
  const uint16_t unit = p >= 0 ? UTF8_CodeUnitAt(JS_Text(&text), static_cast<int32_t>(p)) : 0;
  RValue_Clear(&text);
  if (JS_Unwinding()) return;
  JS_ResultReal(result, unit);
}

void JS_StringProto_Concat(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  std::string out = JS_Text(&text);
  RValue_Clear(&text);
  // Arguments are converted from left to right and each piece is released once appended. The first
  // failure ends the call with the result not set, and without arguments the text comes back
  // unchanged.
  for (int i = 0; i < argc; ++i) {
    RValue piece;
    if (!TextOf(argc, args, i, &piece)) return;
    out += JS_Text(&piece);
    RValue_Clear(&piece);
  }
  JS_ResultText(result, out.c_str());
}

void JS_StringProto_IndexOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text, search;
  if (!JS_ThisText(self, &text)) return;
  if (!TextOf(argc, args, 0, &search)) {
    RValue_Clear(&text);
    return;
  }
  // Both texts become UTF-16 so that the position found is a unit index, as charAt and substring
  // expect. The copies are independent, so the values can be cleared before the position's
  // conversion runs script.
  const C_UTF16String units(JS_Text(&text));
  const C_UTF16String wanted(JS_Text(&search));
  RValue_Clear(&text);
  RValue_Clear(&search);
  int64_t pos = argc >= 2 ? Position(&args[1]) : 0;
  if (JS_Unwinding()) return;
  // A negative position searches from 0, one past the end from the length. An empty search text is
  // found at that clamped position: "abc".indexOf("", 9) gives 3.
  pos = std::clamp<int64_t>(pos, 0, units.length);
  JS_ResultReal(result, units.IndexOf(wanted, static_cast<int32_t>(pos)));
}

void JS_StringProto_LastIndexOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text, search;
  if (!JS_ThisText(self, &text)) return;
  if (!TextOf(argc, args, 0, &search)) {
    RValue_Clear(&text);
    return;
  }
  const C_UTF16String units(JS_Text(&text));
  const C_UTF16String wanted(JS_Text(&search));
  RValue_Clear(&text);
  RValue_Clear(&search);
  int64_t pos = argc >= 2 ? Position(&args[1]) : units.length;
  if (JS_Unwinding()) return;
  // The last start at which the search text still fits; it keeps memcmp within the units. For "bc"
  // in "abcabc" it is min(6, 4) = 4, which matches at once. A search text longer than the whole
  // makes it negative, so the loop does not run and -1 stands.
  pos = std::min<int64_t>(pos, static_cast<int64_t>(units.length) - wanted.length);
  int64_t found = -1;
  for (int64_t p = pos; p >= 0; --p) {
    // For an empty search text zero bytes are compared, which counts as equal, so the starting
    // position itself is returned.
    if (std::memcmp(units.units + p, wanted.units, sizeof(uint16_t) * static_cast<size_t>(wanted.length)) == 0) {
      found = p;
      break;
    }
  }
  JS_ResultReal(result, static_cast<double>(found));
}

void JS_StringProto_LocaleCompare(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text, that;
  if (!JS_ThisText(self, &text)) return;
  if (!TextOf(argc, args, 0, &that)) {
    RValue_Clear(&text);
    return;
  }
  // The order is that of the UTF-8 bytes, which for well-formed text is code-point order, and no
  // locale takes part: "B" sorts before "a". strcmp promises only a sign, so the result is reduced
  // to -1, 0 or 1.
  const int c = std::strcmp(JS_Text(&text), JS_Text(&that));
  RValue_Clear(&text);
  RValue_Clear(&that);
  JS_ResultReal(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void JS_StringProto_Slice(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  const C_UTF16String units(JS_Text(&text));
  RValue_Clear(&text);
  const int64_t len = units.length;
  const RValue first = JS_Arg(argc, args, 0);
  int64_t start = Position(&first);
  int64_t end = Present(argc, args, 1) ? Position(&args[1]) : len;
  if (JS_Unwinding()) return;
  // A negative position counts from the end and stops at 0. For "hello", slice(-3, -1) gives start
  // 2 and end 4, so "ll".
  start = start < 0 ? std::max<int64_t>(len + start, 0) : std::min(start, len);
  end = end < 0 ? std::max<int64_t>(len + end, 0) : std::min(end, len);
  UnitsResult(result, units, start, end - start);
}

void JS_StringProto_Substring(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  const C_UTF16String units(JS_Text(&text));
  RValue_Clear(&text);
  const int64_t len = units.length;
  const RValue first = JS_Arg(argc, args, 0);
  // Unlike slice, a negative position counts as 0 here and not from the end.
  const int64_t start = std::clamp<int64_t>(Position(&first), 0, len);
  const int64_t end = std::clamp<int64_t>(Present(argc, args, 1) ? Position(&args[1]) : len, 0, len);
  if (JS_Unwinding()) return;
  // Positions in the wrong order are swapped: "hello".substring(4, 1) takes 3 units from 1, "ell".
  UnitsResult(result, units, std::min(start, end), std::max(start, end) - std::min(start, end));
}

void JS_StringProto_ToLowerCase(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  MapCase(result, self, false);
}

void JS_StringProto_ToUpperCase(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  MapCase(result, self, true);
}

void JS_StringProto_Trim(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  const char* s = JS_Text(&text);
  const char* p = s;
  const char* begin = nullptr;
  const char* end = s;
  // One pass finds both ends: begin is set at the first character kept, and end moves past each
  // later one, so inner blanks stay. For "  a b " they are bytes 2 and 5. A text of blanks alone
  // leaves begin null and gives "".
  while (*p) {
    const char* at = p;
    const uint32_t c = UTF8_DecodeChar(&p);
    if (IsTrimmed(c)) continue;
    if (!begin) begin = at;
    end = p;
  }
  // Copied before the text is cleared, since begin and end point into it.
  const std::string out = begin ? std::string(begin, end) : std::string();
  RValue_Clear(&text);
  JS_ResultText(result, out.c_str());
}

void JS_StringProto_Replace(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text, search;
  if (!JS_ThisText(self, &text)) return;
  if (!TextOf(argc, args, 0, &search)) {
    RValue_Clear(&text);
    return;
  }
  const std::string s = JS_Text(&text);
  const std::string wanted = JS_Text(&search);
  RValue_Clear(&search);
  // Only the first occurrence is replaced. An empty search text is found at 0, so the replacement
  // goes in front. Without a match the text itself is the result, and the second argument is
  // neither converted nor called.
  const size_t at = s.find(wanted);
  if (at == std::string::npos) {
    JS_ResultTake(result, &text);
    return;
  }
  const std::string before = s.substr(0, at);
  const std::string after = s.substr(at + wanted.size());
  std::string replacement;
  const RValue replaceValue = JS_Arg(argc, args, 1);
  if (JS_IsCallable(&replaceValue)) {
    RValue callArgs[3];
    JS_MakeString(&callArgs[0], wanted.c_str());
    callArgs[1].v64 = 0;
    callArgs[1].real = static_cast<double>(at);
    callArgs[1].flags = 0;
    callArgs[1].kind = VALUE_REAL;
    // The third argument shares the value in text without a copy of its own, so after the call
    // callArgs[0] and text are cleared but callArgs[2] is not.
    callArgs[2] = text;
    RValue r;
    RValue_MarkEmpty(&r);
    const int status = JS_Call(JsStringThis(self), &r, replaceValue.obj, 3, callArgs);
    RValue_Clear(&callArgs[0]);
    RValue_Clear(&text);
    if (status != kJSOk) {
      RValue_Clear(&r);
      return;
    }
    RValue shown;
    // What the function returns is converted to text and inserted as it stands; the $ patterns
    // below apply only to a replacement given as text.
    const bool converted = TextOf(1, &r, 0, &shown);
    RValue_Clear(&r);
    if (!converted) return;
    replacement = JS_Text(&shown);
    RValue_Clear(&shown);
  } else {
    RValue_Clear(&text);
    RValue pattern;
    if (!TextOf(argc, args, 1, &pattern)) return;
    const char* p = JS_Text(&pattern);
    for (size_t i = 0; p[i]; ++i) {
      // A $ at the very end has nothing to pair with and is copied like an ordinary character.
      if (p[i] != '$' || !p[i + 1]) {
        replacement += p[i];
        continue;
      }
      // For "abc" with "b" sought, "[$&]" gives "a[b]c" and "$'" gives "acc". An unknown pair such
      // as "$1" is copied whole. The ++i below skips the second character in every case.
      switch (p[i + 1]) {
        case '$': replacement += '$'; break;
        case '&': replacement += wanted; break;
        case '\'': replacement += after; break;
        case '`': replacement += before; break;
        default:
          replacement += p[i];
          replacement += p[i + 1];
          break;
      }
      ++i;
    }
    RValue_Clear(&pattern);
  }
  JS_ResultText(result, (before + replacement + after).c_str());
}

void JS_StringProto_Split(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue text;
  if (!JS_ThisText(self, &text)) return;
  const std::string s = JS_Text(&text);
  RValue_Clear(&text);
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewArray(&made, 0);
  uint32_t limit = 0xFFFFFFFFu;
  if (Present(argc, args, 1)) {
    RValue n;
    RValue_MarkEmpty(&n);
    const int status = JS_ToUint32(&n, &args[1]);
    if (status != kJSOk || JS_Unwinding()) {
      if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("NoMessage");
      return;
    }
    limit = static_cast<uint32_t>(n.real);
  }
  // A missing or undefined separator is not the same as an empty one: the first leaves the text
  // whole, the second splits between characters.
  const bool separated = Present(argc, args, 0);
  RValue separator;
  RValue_MarkEmpty(&separator);
  if (separated && !TextOf(argc, args, 0, &separator)) return;
  const std::string r = JS_Text(&separator);
  RValue_Clear(&separator);
  auto append = [&made](const std::string& piece) {
    RValue v;
    JS_MakeString(&v, piece.c_str());
    const bool ok = JS_ArrayAppend(made.obj, &v);
    RValue_Clear(&v);
    return ok;
  };
  auto count = [&made]() { return static_cast<uint32_t>(JS_ElementStore(made.obj)->slotCount); };
  if (limit == 0) {
    JS_ResultTake(result, &made);
    return;
  }
  // An empty text gives one empty piece, or an empty array if the separator is empty too. Without
  // a separator the whole text is the only piece.
  if (!separated || s.empty()) {
    if ((!separated || !r.empty()) && !append(s)) return;
    JS_ResultTake(result, &made);
    return;
  }
  // p is the start of the current piece and q the place tried for the separator. "a,b," gives "a",
  // "b" and, from the code after the loop, a last "".
  size_t p = 0, q = 0;
  while (q != s.size()) {
    const bool here = q + r.size() <= s.size() && s.compare(q, r.size(), r) == 0;
    if (!here) {
      ++q;
      continue;
    }
    const size_t e = q + r.size();
    // Only an empty separator can end where the piece begins. Moving on by one prevents an empty
    // piece and an endless loop: "abc" split by "" gives "a", "b", "c".
    if (e == p) {
      ++q;
      continue;
    }
    if (!append(s.substr(p, q - p))) return;
    // Tested after each piece, so "a,b,c" with limit 2 stops at "a", "b" and the rest is not
    // appended.
    if (count() >= limit) {
      JS_ResultTake(result, &made);
      return;
    }
    p = q = e;
  }
  if (!append(s.substr(p))) return;
  JS_ResultTake(result, &made);
}

// Step 5: String.prototype and the String constructor.
void JS_InitString() {
  // g_jsPrototypes.object must be set before this runs, and g_jsPrototypes.string is set here
  // because JS_NewStringObject builds each String object on it.
  QZObjectBase* proto = JS_NewPrototypeObject("[[String]]", g_jsPrototypes.object);
  g_jsPrototypes.string = proto;
  JS_AddReal(proto, "length", 0, 0);
  RValue empty;
  JS_MakeString(&empty, "");
  JS_SetName(proto, kNamePrimitiveValue, &empty, 0);
  RValue_Clear(&empty);
  // Static because the table is passed as a template argument, which needs an address known at
  // compile time.
  static constexpr JSMethod kMethods[] = {
      {"toString", JS_StringProto_ToString, 0},
      {"valueOf", JS_StringProto_ToString, 0},
      {"charAt", JS_StringProto_CharAt, 1},
      {"charCodeAt", JS_StringProto_CharCodeAt, 1},
      {"concat", JS_StringProto_Concat, 1},
      {"indexOf", JS_StringProto_IndexOf, 1},
      {"lastIndexOf", JS_StringProto_LastIndexOf, 1},
      {"localeCompare", JS_StringProto_LocaleCompare, 1},
      {"match", JS_Unimplemented, 1},
      {"replace", JS_StringProto_Replace, 1},
      {"search", JS_Unimplemented, 1},
      {"slice", JS_StringProto_Slice, 2},
      {"split", JS_StringProto_Split, 2},
      {"substring", JS_StringProto_Substring, 2},
      {"toLowerCase", JS_StringProto_ToLowerCase, 0},
      {"toLocaleLowerCase", JS_Unimplemented, 0},
      {"toUpperCase", JS_StringProto_ToUpperCase, 0},
      {"toLocaleUpperCase", JS_Unimplemented, 0},
      {"trim", JS_StringProto_Trim, 0},
  };
  JS_AddMethods<kMethods>(proto, kJSConfigurable | kJSWritable);
  QZObjectBase* constructor = JS_NewConstructor(JS_String_Call, JS_String_Construct, 1);
  static constexpr JSMethod kFunctions[] = {{"fromCharCode", JS_String_FromCharCode, 1}};
  JS_AddMethods<kFunctions>(constructor, 0);
  JS_LinkConstructor("String", constructor, proto, 0, 0);
}
