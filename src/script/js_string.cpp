// String objects: their making, their [[GetOwnProperty]] that shows each
// UTF-16 unit as an index property, and the shared one-unit strings.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/utf8.h"
#include "script/js_internal.h"
#include "script/js_text.h"

void JS_String_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name);

namespace {

// One string per UTF-16 unit, made on first use.
std::vector<RefString*> g_unitStrings;

int32_t Utf16Length(const char* text) {
  int32_t n = 0;
  for (const char* p = text; *p;) n += UTF8_DecodeChar(&p) >= 0x10000 ? 2 : 1;
  return n;
}

// The UTF-16 copy of a String object's text, made on first use and kept in
// "[[PrimitiveValue_UTF16]]" (deleted with the object).
const C_UTF16String* Units(QZObjectBase* object) {
  VariableNode* node = JS_FindName(object, kNamePrimitiveValueUTF16);
  if (node && JS_IsRuntimePointer(node->value) && node->value.ptr) {
    return static_cast<const C_UTF16String*>(node->value.ptr);
  }
  const VariableNode* text = JS_FindName(object, kNamePrimitiveValue);
  auto* units = new C_UTF16String(text ? JS_Text(&text->value) : "");
  RValue v;
  v.v64 = 0;
  v.ptr = static_cast<CPointerObject*>(units);
  v.flags = kValueFlagOwned;
  v.kind = VALUE_PTR;
  JS_SetName(object, kNamePrimitiveValueUTF16, &v, kValueFlagRuntimePointer);
  // A copy refers to its object without owning it: the stored value is made
  // the owner, so the units go with the property.
  JS_FindName(object, kNamePrimitiveValueUTF16)->value.flags |= kValueFlagOwned;
  return units;
}

// The decimal text of a whole number from 0 up without leading zeros.
bool CanonicalIndex(const char* name, int64_t* index) {
  if (!name || !*name || (name[0] == '0' && name[1])) return false;
  int64_t v = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9' || v > 900719925474099) return false;
    v = v * 10 + (*p - '0');
  }
  *index = v;
  return true;
}

}  // namespace

RefString* JS_UnitString(uint16_t unit) {
  if (g_unitStrings.empty()) g_unitStrings.assign(0x10000, nullptr);
  RefString*& s = g_unitStrings[unit];
  if (!s) {
    char text[4] = {0, 0, 0, 0};
    if (unit < 0x80) {
      text[0] = static_cast<char>(unit);
    } else if (unit < 0x800) {
      text[0] = static_cast<char>(0xC0 | (unit >> 6));
      text[1] = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      text[0] = static_cast<char>(0xE0 | (unit >> 12));
      text[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      text[2] = static_cast<char>(0x80 | (unit & 0x3F));
    }
    s = RefString_New(text);
  }
  return s;
}

void JS_FreeUnitStrings() {
  for (RefString*& s : g_unitStrings) {
    if (s) RefString_Release(s);
    s = nullptr;
  }
  g_unitStrings.clear();
}

void JS_NewStringObject(RValue* out, const RValue* text) {
  RValue s;
  RValue_MarkEmpty(&s);
  JS_ToString(&s, text);
  QZObjectBase* o = JS_NewWrapperObject(g_jsPrototypes.string, "String", &s);
  JS_SetNameBool(o, kNameExtensible, true, 0);
  JS_SetInternalPointer(o, JS_NameText(kNameGetOwnProperty), reinterpret_cast<const void*>(&JS_String_GetOwnProperty));
  o->scriptFlags |= kJSFlagString;
  JS_AddReal(o, "length", Utf16Length(JS_Text(&s)), 0);
  RValue_Clear(&s);
  JS_SetObject(out, o);
}

void JS_String_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name) {
  JS_Object_GetOwnProperty(object, out, name);
  if (out->Kind() != VALUE_UNSET && out->Kind() != VALUE_UNDEFINED) return;
  int64_t index;
  if (!CanonicalIndex(name, &index)) {
    JS_MarkUnset(out);
    return;
  }
  const C_UTF16String* units = Units(object);
  if (index >= units->length) {
    RValue_MarkEmpty(out);
    return;
  }
  // The shared one-unit string lives as long as the runtime: no reference
  // is handed out, as with every own lookup.
  out->v64 = 0;
  out->str = JS_UnitString(units->units[index]);
  out->flags = kJSEnumerable;
  out->kind = VALUE_STRING;
}
