/*
 * Turns script values into json-c trees and trees into text, and parses text back into new maps.
 * Encoding looks up the structure behind a marked id, builds the tree while an EncodeWalk tracks
 * which structures are open, then prints it with this code's own spacing and number format.
 * Decoding parses the text and rebuilds the tree as newly registered maps and lists, nested ones
 * being stored in their parent as marked reals. The text calls release the trees they make; only
 * the tree from Json_FromRValue passes to the caller.
 */
#include "io/json.h"

#include <json-c/json.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/value.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "ds/ds_value.h"

namespace {

// Deeper nesting is refused by the parser (and cut to null by the encoder), so
// neither recursion can exhaust the stack.
constexpr int kJsonMaxDepth = 512;

// --- values to JSON ---

struct EncodeWalk {
  std::vector<const void*> path;  // the structures being encoded, outermost first

  bool OnPath(const void* p) const {
    for (const void* q : path) {
      if (q == p) return true;
    }
    return false;
  }
  // Opens a structure, or refuses it when it is already open or 512 others are. Only the enclosing
  // structures count, so a list held twice side by side is encoded twice, while one inside itself
  // is refused. Leave must follow each successful Enter and must not follow a refused one.
  bool Enter(const void* p) {
    if (OnPath(p) || path.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    path.push_back(p);
    return true;
  }
  void Leave() { path.pop_back(); }
};

json_object* FromValue(const RValue* v, EncodeWalk& walk);

// The id a marked value names (-1 when the number cannot be one).
int32_t MarkedId(const RValue* v) {
  const double number = v->real;
  // NaN fails both comparisons and gives -1. The range is tested before the cast because
  // converting a double outside int32_t is undefined. The fraction is dropped, so 7.9 names id 7.
  if (!(number > -1.0 && number < 2147483648.0)) return -1;
  return static_cast<int32_t>(number);
}

// A key as JSON text: a string as it is, a number as its whole-number decimal
// text; false for keys of other kinds, which are left out.
bool KeyText(const RValue* key, std::string* out) {
  double number = 0;
  switch (key->Kind()) {
    case VALUE_STRING:
      *out = key->str && key->str->text ? key->str->text : "";
      return true;
    case VALUE_REAL:
    case VALUE_BOOL:
      number = key->real;
      break;
    case VALUE_INT32:
      number = key->v32;
      break;
    case VALUE_INT64:
      *out = std::to_string(key->v64);
      return true;
    default:
      return false;
  }
  number = std::trunc(number);
  char text[400];
  // Within this range a long long holds the number, so 3.7 prints as 3 and -0.5 as 0, not -0.
  // Other numbers go through %.0f, where the largest double takes 309 digits and still fits the
  // buffer.
  if (number > -9.2e18 && number < 9.2e18) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number));
  } else {
    std::snprintf(text, sizeof text, "%.0f", number);
  }
  *out = text;
  return true;
}

json_object* FromMap(const CDS_Map* map, EncodeWalk& walk) {
  // Entered before the object is made, so a refusal leaves nothing to release.
  if (!walk.Enter(map)) return nullptr;
  json_object* object = json_object_new_object();
  std::string key;
  map->ForEach([&](const MapPair* pair) {
    if (!KeyText(&pair->key, &key)) return;
    // Keys with the same text share one member: the real 1 and the string "1" both become "1", and
    // the one visited later replaces the earlier. A null from FromValue is stored as JSON null, so
    // the key stays.
    json_object_object_add(object, key.c_str(), FromValue(&pair->value, walk));
  });
  walk.Leave();
  return object;
}

json_object* FromList(CDS_List* list, EncodeWalk& walk) {
  if (!walk.Enter(list)) return nullptr;
  json_object* array = json_object_new_array();
  // An element without a JSON form is added as null, so the later ones keep their index.
  for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(list->Get(i), walk));
  walk.Leave();
  return array;
}

json_object* FromArray(const RefArray* a, EncodeWalk& walk) {
  if (!a) return json_object_new_array();
  if (!walk.Enter(a)) return nullptr;
  json_object* array = json_object_new_array();
  // Rows are joined end to end into one flat array: rows of 2 and 3 elements give 5 elements, with
  // no nesting per row.
  for (int32_t r = 0; r < a->rowCount; ++r) {
    const RefArrayRow& row = a->rows[r];
    RValue scratch;
    for (int32_t i = 0; i < row.length; ++i) {
      json_object_array_add(array, FromValue(RefArrayRow_At(row, i, &scratch), walk));
    }
  }
  walk.Leave();
  return array;
}

json_object* FromValue(const RValue* v, EncodeWalk& walk) {
  switch (v->Kind()) {
    case VALUE_REAL:
      // The mark tells an id from a plain number: a real 3 with the map mark encodes the map of id
      // 3, and without a mark it is just 3. An id that names no structure gives null.
      if (DsValue_IsMarked(v)) {
        const int32_t id = MarkedId(v);
        if (v->kind & kValueMarkMap) {
          const CDS_Map* map = DsMap_Lookup(id);
          return map ? FromMap(map, walk) : nullptr;
        }
        CDS_List* list = DsList_Lookup(id);
        return list ? FromList(list, walk) : nullptr;
      }
      return json_object_new_double(v->real);
    // Numbers of the other kinds are numbers too: leaving them out as null
    // would lose them.
    case VALUE_BOOL:
      return json_object_new_double(v->real);
    case VALUE_INT32:
      return json_object_new_double(v->v32);
    case VALUE_INT64:
      return json_object_new_double(static_cast<double>(v->v64));
    case VALUE_STRING:
      return json_object_new_string(v->str && v->str->text ? v->str->text : "");
    case VALUE_ARRAY:
      return FromArray(v->arr, walk);
    case VALUE_PTR: {
      char text[32];
      std::snprintf(text, sizeof text, "%p", v->ptr);
      return json_object_new_string(text);
    }
    case VALUE_UNDEFINED:
      return json_object_new_object();
    default:
      return nullptr;
  }
}

// --- JSON to values ---

void SetMarked(RValue* out, int32_t id, uint32_t mark) {
  RValue_SetReal(out, id);
  // The mark is added to the kind of a finished real, since FromValue looks for marks only on
  // reals.
  out->kind |= mark;
}

int32_t NewMapFrom(json_object* object);

int32_t NewListFrom(json_object* array) {
  CDS_List* list = new CDS_List;
  const int32_t id = DsList_AllocId(list);
  const size_t n = json_object_array_length(array);
  RValue item;
  // The setters in the loop expect an empty or held value, so the item must be one before its
  // first use.
  RValue_MarkEmpty(&item);
  for (size_t i = 0; i < n; ++i) {
    json_object* element = json_object_array_get_idx(array, i);
    RValue_SetReal(&item, 0);  // null elements keep their place as 0
    switch (json_object_get_type(element)) {
      case json_type_object:
        SetMarked(&item, NewMapFrom(element), kValueMarkMap);
        break;
      case json_type_array:
        SetMarked(&item, NewListFrom(element), kValueMarkList);
        break;
      case json_type_null:
        break;
      default:
        // Only booleans, numbers and strings get here, and Json_ToRValue accepts all three, so its
        // result needs no check.
        Json_ToRValue(element, &item);
        break;
    }
    list->Add(&item);
  }
  RValue_Clear(&item);
  return id;
}

int32_t NewMapFrom(json_object* object) {
  CDS_Map* map = new CDS_Map;
  const int32_t id = DsMap_AllocId(map);
  RValue key, value;
  RValue_MarkEmpty(&key);
  RValue_MarkEmpty(&value);
  json_object_object_foreach(object, name, member) {
    switch (json_object_get_type(member)) {
      case json_type_null:
        continue;  // a null member is left out
      case json_type_object:
        // The nested map is complete before its id is stored. This recursion goes no deeper than
        // the parser's limit allowed.
        SetMarked(&value, NewMapFrom(member), kValueMarkMap);
        break;
      case json_type_array:
        SetMarked(&value, NewListFrom(member), kValueMarkList);
        break;
      default:
        Json_ToRValue(member, &value);
        break;
    }
    RValue_SetString(&key, name);
    map->Set(&key, &value);
  }
  RValue_Clear(&key);
  RValue_Clear(&value);
  return id;
}

json_object* Parse(const std::string& text) {
  // The length plus one must fit an int below, so 2147483646 bytes is the longest text accepted.
  if (text.size() >= static_cast<size_t>(INT32_MAX)) return nullptr;
  json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
  if (!tokener) return nullptr;
  // The terminating zero is passed as well: it tells the tokener that the input ends here. Without
  // it a bare number such as 12 would be left waiting for more digits.
  json_object* parsed = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
  if (json_tokener_get_error(tokener) != json_tokener_success) {
    json_object_put(parsed);
    parsed = nullptr;
  }
  json_tokener_free(tokener);
  return parsed;
}

// A new map from parsed text; -1 when it did not parse or is no object.
int32_t MapFromParsed(json_object* parsed) {
  if (!parsed) return -1;
  int32_t id = -1;
  // Takes over the parsed tree: an array or a bare value gives -1, but it is released below all
  // the same.
  if (json_object_get_type(parsed) == json_type_object) id = NewMapFrom(parsed);
  json_object_put(parsed);
  return id;
}

// --- printing ---

void PrintString(std::string& out, const char* s, size_t length) {
  out += '"';
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so that bytes from 128 up, as in UTF-8 text, are copied as they are. As negative
    // chars they would pass the c < 32 test and be escaped.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 32) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u00%02x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void PrintNumber(std::string& out, double d) {
  // "%lf" would print inf and nan, which no parser reads back; these forms
  // json-c does read.
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // The first call only measures, as a large double can need over 300 characters. The string then
  // grows by one extra byte for the terminator snprintf writes, and the last resize drops it
  // again.
  const int n = std::snprintf(nullptr, 0, "%lf", d);
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(&out[at], static_cast<size_t>(n) + 1, "%lf", d);
  out.resize(at + static_cast<size_t>(n));
}

void Print(std::string& out, json_object* json) {
  // json-c represents JSON null as a null pointer and reports its type as null, so null members
  // and a null root need no separate test.
  switch (json_object_get_type(json)) {
    case json_type_null:
      out += "null";
      break;
    case json_type_boolean:
      out += json_object_get_boolean(json) ? "true" : "false";
      break;
    case json_type_double:
    case json_type_int:
      // Integers are printed through double too, so 3 comes out as 3.000000.
      PrintNumber(out, json_object_get_double(json));
      break;
    case json_type_string:
      PrintString(out, json_object_get_string(json), static_cast<size_t>(json_object_get_string_len(json)));
      break;
    case json_type_object: {
      out += '{';
      bool first = true;
      json_object_object_foreach(json, key, member) {
        if (!first) out += ',';
        first = false;
        out += ' ';
        PrintString(out, key, std::strlen(key));
        out += ": ";
        Print(out, member);
      }
      out += " }";
      break;
    }
    case json_type_array: {
      out += '[';
      const size_t n = json_object_array_length(json);
      for (size_t i = 0; i < n; ++i) {
        out += i == 0 ? " " : ", ";
        Print(out, json_object_array_get_idx(json, i));
      }
      out += " ]";
      break;
    }
  }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Wrapped(const std::string& text) { return "{ \"default\" : \"" + text + "\" }"; }

}  // namespace

json_object* Json_FromRValue(const RValue* value) {
  if (!value) return nullptr;
  EncodeWalk walk;
  return FromValue(value, walk);
}

bool Json_ToRValue(json_object* json, RValue* out) {
  switch (json_object_get_type(json)) {
    case json_type_null:
      RValue_SetUndefined(out);
      return true;
    case json_type_boolean:
      RValue_SetReal(out, json_object_get_boolean(json) ? 1.0 : 0.0);
      return true;
    case json_type_double:
    case json_type_int:
      RValue_SetReal(out, json_object_get_double(json));
      return true;
    case json_type_string:
      RValue_SetString(out, json_object_get_string(json));
      return true;
    default:
      return false;
  }
}

std::string Json_Print(json_object* json) {
  std::string out;
  Print(out, json);
  return out;
}

bool Json_EncodeMap(int32_t mapId, std::string* text) {
  const CDS_Map* map = DsMap_Lookup(mapId);
  if (!map) return false;
  EncodeWalk walk;
  // The walk is new and nothing is open yet, so the outermost map cannot be refused.
  json_object* object = FromMap(map, walk);
  *text = Json_Print(object);
  json_object_put(object);
  return true;
}

int32_t Json_DecodeToMap(const char* text) { return text ? MapFromParsed(Parse(text)) : -1; }

int32_t Json_DecodeText(const char* text) {
  std::string wrapped = text ? text : "";
  size_t first = 0;
  size_t last = wrapped.size();
  while (first < last && IsSpace(wrapped[first])) ++first;
  while (last > first && IsSpace(wrapped[last - 1])) --last;
  // The trimmed ends only choose the form; the text itself keeps its spaces. Blank text has
  // neither end and is wrapped as a string.
  const char open = first < last ? wrapped[first] : '\0';
  const char close = first < last ? wrapped[last - 1] : '\0';
  // An array becomes the member itself, so [1,2] turns into { "default" : [1,2] }, while plain
  // text such as hello is put between quotes.
  if (open == '[' && close == ']') {
    wrapped = "{ \"default\" : " + wrapped + " }";
  } else if (!(open == '{' && close == '}')) {
    wrapped = Wrapped(wrapped);
  }
  json_object* parsed = Parse(wrapped);
  // Text that has braces but does not parse gets a second try as a string: {oops} becomes the
  // value of "default".
  if (!parsed) parsed = Parse(Wrapped(wrapped));
  return MapFromParsed(parsed);
}

int32_t Json_DecodeNumber(double number) {
  char text[400];
  // 3.14159 becomes the string "3.14", not a number. The finished text already has its braces, so
  // Json_DecodeText does not wrap it again.
  std::snprintf(text, sizeof text, "%.2f", number);
  return Json_DecodeText((std::string("{ \"default\" : \"") + text + "\" }").c_str());
}
