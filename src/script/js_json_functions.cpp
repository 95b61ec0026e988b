// The JSON object (step 12 of the built-ins). parse reads plain JSON text
// straight into script objects and stringify writes an object's members into
// one buffer; both give exactly what the bridge over json-c gives (a shallow
// one: arrays read as 0, nulls are left out of objects, members holding
// objects write as null). A text the direct reader is not sure of (anything
// beyond plain JSON, a repeated key, an integer json-c would clamp, an error)
// is read by json-c instead, and member values the writer has no form of its
// own for are printed by json-c.
#include <json-c/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ds/ds_value.h"
#include "io/json.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

bool g_jsJsonDirect = true;

namespace {

void JsJsonSetReal(RValue* v, double d) {
  v->v64 = 0;
  v->real = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// A member value (or a top-level value) as a script value; false for JSON
// null, which is left out of objects.
void ConvertObject(json_object* json, RValue* out);

bool ConvertValue(json_object* json, RValue* out) {
  RValue_MarkEmpty(out);
  switch (json_object_get_type(json)) {
    case json_type_null:
      return false;
    case json_type_object:
      ConvertObject(json, out);
      return true;
    case json_type_array:
      JsJsonSetReal(out, 0.0);
      return true;
    default:
      Json_ToRValue(json, out);
      return true;
  }
}

void ConvertObject(json_object* json, RValue* out) {
  JS_CreateObject(out);
  QZObjectBase* o = out->obj;
  // json-c keeps one member per key, so every name is new to the object.
  json_object_object_foreach(json, key, member) {
    RValue value;
    if (!ConvertValue(member, &value)) continue;
    JS_AddNewProperty(o, key, &value, kJSAttributeMask);
    RValue_Clear(&value);
  }
}

// --- the direct reader ---

// json-c refuses texts nested deeper than this (its default depth); the
// reader hands them to it, so the error is its own.
constexpr int kJsonDirectMaxDepth = 31;

// Bytes a JSON string holds as they are: not the quote, the backslash, a
// control byte or the text's terminating zero.
struct JsonByteTables {
  bool plainIn[256];
  bool plainOut[256];  // printed as they are: the slash is escaped too
  constexpr JsonByteTables() : plainIn(), plainOut() {
    for (int c = 0; c < 256; ++c) {
      plainIn[c] = c >= 0x20 && c != '"' && c != '\\';
      plainOut[c] = plainIn[c] && c != '/';
    }
  }
};
constexpr JsonByteTables kJsonBytes;

int JsonHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at p (stopping at the text's end), or -1.
int32_t JsonHex4(const char* p) {
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = JsonHexDigit(p[i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

void JsonAppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One key of a parse: its shared name, the quick hash it is found by, and
// the last object given it (so a key repeated in one object is seen).
struct JsonKey {
  JSSharedKey name;
  size_t quick;
  uint32_t stamp;
  uint32_t tableIndex;
};

// A member read but not yet given to its object.
struct JsonMember {
  int32_t key;
  bool null;
  RValue value;
};

// What the reader keeps from one parse to the next (parse runs no script
// code, so it is never entered twice): the members waiting for their
// objects, the keys and their table, the bytes of escaped strings.
struct JsonReaderStore {
  std::vector<JsonMember> members;
  std::vector<JsonKey> keys;
  std::vector<int32_t> table = std::vector<int32_t>(64, -1);
  std::string scratch;
};

// Reads a NUL-terminated text that is one object or array between blanks.
// The terminator stops every scan, so no step checks the length.
class JsonReader {
 public:
  JsonReader(JsonReaderStore& store, const char* text) : p_(text), store_(store) {}
  ~JsonReader() {
    for (JsonMember& m : store_.members) RValue_Clear(&m.value);
    store_.members.clear();
    for (const JsonKey& k : store_.keys) {
      store_.table[k.tableIndex] = -1;
      RefString_Release(k.name.text);
    }
    store_.keys.clear();
  }
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // True with out set to the value; false when the text is for json-c.
  bool ReadDocument(RValue* out) {
    RValue_MarkEmpty(out);
    SkipBlanks();
    if (*p_ != '{' && *p_ != '[') return false;
    bool null = false;
    if (!Value(out, true, 0, &null)) return false;
    SkipBlanks();
    if (*p_ == '\0') return true;
    RValue_Clear(out);
    return false;
  }

 private:
  void SkipBlanks() {
    while (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t') ++p_;
  }

  // A value into out (when keep; out is left empty on failure).
  bool Value(RValue* out, bool keep, int depth, bool* null) {
    switch (*p_) {
      case '{':
        return Object(out, keep, depth + 1);
      case '[':
        if (!Array(depth + 1)) return false;
        if (keep) JsJsonSetReal(out, 0.0);
        return true;
      case '"': {
        const char* bytes;
        size_t length;
        if (!String(&bytes, &length)) return false;
        if (keep) RValue_SetStringBytes(out, bytes, length);
        return true;
      }
      case 't':
        if (p_[1] != 'r' || p_[2] != 'u' || p_[3] != 'e') return false;
        p_ += 4;
        if (keep) JsJsonSetReal(out, 1.0);
        return true;
      case 'f':
        if (p_[1] != 'a' || p_[2] != 'l' || p_[3] != 's' || p_[4] != 'e') return false;
        p_ += 5;
        if (keep) JsJsonSetReal(out, 0.0);
        return true;
      case 'n':
        if (p_[1] != 'u' || p_[2] != 'l' || p_[3] != 'l') return false;
        p_ += 4;
        *null = true;
        return true;
      default:
        return Number(out, keep);
    }
  }

  bool Object(RValue* out, bool keep, int depth) {
    if (depth > kJsonDirectMaxDepth) return false;
    ++p_;
    SkipBlanks();
    const size_t base = store_.members.size();
    if (*p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        if (*p_ != '"') return false;
        const char* bytes;
        size_t length;
        if (!String(&bytes, &length)) return false;
        const int32_t key = keep ? Intern(bytes, length) : -1;
        SkipBlanks();
        if (*p_ != ':') return false;
        ++p_;
        SkipBlanks();
        JsonMember m;
        m.key = key;
        m.null = false;
        RValue_MarkEmpty(&m.value);
        if (!Value(&m.value, keep, depth, &m.null)) return false;
        if (keep) store_.members.push_back(m);
        SkipBlanks();
        if (*p_ == ',') {
          ++p_;
          SkipBlanks();
          continue;
        }
        if (*p_ != '}') return false;
        ++p_;
        break;
      }
    }
    if (!keep) return true;
    // json-c keeps the first place and the last value of a repeated key.
    const uint32_t stamp = ++objects_;
    for (size_t i = base; i < store_.members.size(); ++i) {
      JsonKey& k = store_.keys[store_.members[i].key];
      if (k.stamp == stamp) return false;
      k.stamp = stamp;
    }
    JS_CreateObject(out);
    for (size_t i = base; i < store_.members.size(); ++i) {
      JsonMember& m = store_.members[i];
      if (!m.null) JS_AddNewPropertyShared(out->obj, store_.keys[m.key].name, &m.value, kJSAttributeMask);
    }
    store_.members.resize(base);
    return true;
  }

  // Arrays read as 0: their elements are only checked.
  bool Array(int depth) {
    if (depth > kJsonDirectMaxDepth) return false;
    ++p_;
    SkipBlanks();
    if (*p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      bool null = false;
      if (!Value(nullptr, false, depth, &null)) return false;
      SkipBlanks();
      if (*p_ == ',') {
        ++p_;
        SkipBlanks();
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      return true;
    }
  }

  // A string at the quote: its bytes, in the text itself when it has no
  // escapes, else decoded into the scratch (valid until the next string).
  bool String(const char** bytes, size_t* length) {
    ++p_;
    const char* start = p_;
    while (kJsonBytes.plainIn[static_cast<uint8_t>(*p_)]) ++p_;
    if (*p_ == '"') {
      *bytes = start;
      *length = static_cast<size_t>(p_ - start);
      ++p_;
      return true;
    }
    std::string& out = store_.scratch;
    out.assign(start, p_);
    for (;;) {
      const char c = *p_;
      if (c == '"') {
        ++p_;
        break;
      }
      if (c != '\\') {
        // A control byte (json-c's own rules) or the end of the text.
        if (static_cast<uint8_t>(c) < 0x20) return false;
        const char* run = p_;
        while (kJsonBytes.plainIn[static_cast<uint8_t>(*p_)]) ++p_;
        out.append(run, p_);
        continue;
      }
      switch (p_[1]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          int32_t cp = JsonHex4(p_ + 2);
          // A zero would end the text; lone surrogates json-c replaces.
          if (cp <= 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (p_[6] != '\\' || p_[7] != 'u') return false;
            const int32_t low = JsonHex4(p_ + 8);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            p_ += 6;
          }
          JsonAppendUtf8(out, static_cast<uint32_t>(cp));
          p_ += 4;
          break;
        }
        default:
          return false;
      }
      p_ += 2;
    }
    *bytes = out.data();
    *length = out.size();
    return true;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool Number(RValue* out, bool keep) {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    const char* digits = p_;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (IsDigit(*p_)) ++p_;
    } else {
      return false;
    }
    const char* digitsEnd = p_;
    bool fraction = false;
    if (*p_ == '.') {
      ++p_;
      if (!IsDigit(*p_)) return false;
      while (IsDigit(*p_)) ++p_;
      fraction = true;
    }
    if (*p_ == 'e' || *p_ == 'E') {
      ++p_;
      if (*p_ == '+' || *p_ == '-') ++p_;
      if (!IsDigit(*p_)) return false;
      while (IsDigit(*p_)) ++p_;
      fraction = true;
    }
    double d;
    if (!fraction) {
      // json-c reads integers as 64-bit ones (clamping longer ones, which it
      // is left to read): -0 is 0.
      if (digitsEnd - digits > 18) return false;
      int64_t whole = 0;
      for (const char* q = digits; q < digitsEnd; ++q) whole = whole * 10 + (*q - '0');
      d = static_cast<double>(*start == '-' ? -whole : whole);
    } else {
      // Out of range (json-c's strtod gives infinity or zero) it reads itself.
      const std::from_chars_result r = std::from_chars(start, p_, d);
      if (r.ec != std::errc() || r.ptr != p_) return false;
    }
    if (keep) JsJsonSetReal(out, d);
    return true;
  }

  int32_t Intern(const char* bytes, size_t length) {
    std::vector<int32_t>& table = store_.table;
    std::vector<JsonKey>& keys = store_.keys;
    if (keys.size() * 2 >= table.size()) {
      table.assign(table.size() * 2, -1);
      const size_t mask = table.size() - 1;
      for (size_t k = 0; k < keys.size(); ++k) {
        size_t i = keys[k].quick & mask;
        while (table[i] >= 0) i = (i + 1) & mask;
        table[i] = static_cast<int32_t>(k);
        keys[k].tableIndex = static_cast<uint32_t>(i);
      }
    }
    const size_t quick = std::hash<std::string_view>{}(std::string_view(bytes, length));
    const size_t mask = table.size() - 1;
    size_t i = quick & mask;
    for (;; i = (i + 1) & mask) {
      const int32_t k = table[i];
      if (k < 0) break;
      const JsonKey& key = keys[k];
      if (key.quick == quick && key.name.text->size == length && std::memcmp(key.name.text->text, bytes, length) == 0) {
        return k;
      }
    }
    JsonKey key;
    key.name = JS_MakeSharedKey(bytes, length);
    key.quick = quick;
    key.stamp = 0;
    key.tableIndex = static_cast<uint32_t>(i);
    table[i] = static_cast<int32_t>(keys.size());
    keys.push_back(key);
    return table[i];
  }

  const char* p_;
  JsonReaderStore& store_;
  uint32_t objects_ = 0;
};

// --- the writer ---

// The text being written: one buffer, grown ahead of each piece so that the
// pieces are copied in without checks.
class JsonOut {
 public:
  explicit JsonOut(std::string& buffer) : buffer_(buffer) {}
  void Reserve(size_t more) {
    if (size_ + more > buffer_.size()) buffer_.resize(std::max(buffer_.size() * 2, size_ + more + 256));
  }
  // Writes that the caller has reserved room for.
  void Put(char c) { buffer_[size_++] = c; }
  void Put(const char* bytes, size_t n) {
    std::memcpy(&buffer_[size_], bytes, n);
    size_ += n;
  }
  template <size_t N>
  void PutLiteral(const char (&text)[N]) {
    Put(text, N - 1);
  }
  // Unreserved writes.
  void Append(const char* bytes, size_t n) {
    Reserve(n);
    Put(bytes, n);
  }
  const char* Data() const { return buffer_.data(); }
  size_t Size() const { return size_; }

 private:
  std::string& buffer_;
  size_t size_ = 0;
};

// The text of s (its record's size bytes at most) as a JSON string.
void JsonAppendEscaped(JsonOut& out, const char* s, size_t size) {
  out.Reserve(size * 6 + 2);
  out.Put('"');
  for (;;) {
    const char* run = s;
    while (kJsonBytes.plainOut[static_cast<uint8_t>(*s)]) ++s;
    out.Put(run, static_cast<size_t>(s - run));
    const uint8_t c = static_cast<uint8_t>(*s);
    if (c == 0) break;
    switch (c) {
      case '\b': out.PutLiteral("\\b"); break;
      case '\n': out.PutLiteral("\\n"); break;
      case '\r': out.PutLiteral("\\r"); break;
      case '\t': out.PutLiteral("\\t"); break;
      case '\f': out.PutLiteral("\\f"); break;
      case '"': out.PutLiteral("\\\""); break;
      case '\\': out.PutLiteral("\\\\"); break;
      case '/': out.PutLiteral("\\/"); break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.Put(escaped, sizeof escaped);
      }
    }
    ++s;
  }
  out.Put('"');
}

void JsonAppendText(JsonOut& out, const RValue& v) {
  if (v.Kind() == VALUE_STRING && v.str && v.str->text) {
    JsonAppendEscaped(out, v.str->text, v.str->size);
  } else {
    JsonAppendEscaped(out, "", 0);
  }
}

// json-c's form of a double: "%.17g", with ".0" after a whole number.
void JsonAppendNumber(JsonOut& out, double d) {
  if (std::isnan(d)) {
    out.Append("NaN", 3);
    return;
  }
  if (std::isinf(d)) {
    if (d > 0) {
      out.Append("Infinity", 8);
    } else {
      out.Append("-Infinity", 9);
    }
    return;
  }
  out.Reserve(40);
  char text[40];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 17);
  const size_t n = static_cast<size_t>(r.ptr - text);
  out.Put(text, n);
  if (!std::memchr(text, '.', n) && !std::memchr(text, 'e', n)) out.PutLiteral(".0");
}

// A member value as json-c prints it (Json_FromRValue's JSON of it).
void JsonAppendValue(JsonOut& out, const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
      if (DsValue_IsMarked(&v)) break;
      JsonAppendNumber(out, v.real);
      return;
    case VALUE_BOOL:
      JsonAppendNumber(out, v.real);
      return;
    case VALUE_INT32:
      JsonAppendNumber(out, v.v32);
      return;
    case VALUE_INT64:
      JsonAppendNumber(out, static_cast<double>(v.v64));
      return;
    case VALUE_STRING:
      JsonAppendText(out, v);
      return;
    case VALUE_UNDEFINED:
      out.Append("{ }", 3);
      return;
    case VALUE_ARRAY:
    case VALUE_PTR:
      break;
    default:
      out.Append("null", 4);
      return;
  }
  json_object* json = Json_FromRValue(&v);
  const char* text = json_object_to_json_string(json);
  out.Append(text, std::strlen(text));
  json_object_put(json);
}

struct JsonEntry {
  RValue key;
  RValue value;
  size_t quick;
  int32_t last;  // the entry whose value this place prints (a repeated key's last); -1 for a repeat
};

// What the writer keeps from one stringify to the next, while no stringify
// is running (a key's conversion may run script code that stringifies).
struct JsonWriterStore {
  std::vector<JsonEntry> entries;
  std::vector<int32_t> table;
  std::string text;
  bool busy = false;
};

// Larger buffers go back to the heap after the call that needed them.
constexpr size_t kJsonKeptBytes = size_t{4} << 20;

struct JsonPlainWalk {
  JsonOut* out;
  bool first;
};

void JsonWriteMember(JsonOut& out, bool* first, const RefString* name, const RValue& value) {
  out.Reserve(4);
  if (!*first) out.Put(',');
  *first = false;
  out.Put(' ');
  if (name && name->text) {
    JsonAppendEscaped(out, name->text, name->size);
  } else {
    JsonAppendEscaped(out, "", 0);
  }
  out.Reserve(2);
  out.PutLiteral(": ");
  JsonAppendValue(out, value);
}

void JsonResultText(RValue* result, const JsonOut& out) {
  RValue made;
  RValue_MarkEmpty(&made);
  RValue_SetStringBytes(&made, out.Data(), out.Size());
  JS_ResultTake(result, &made);
}

// An object's enumerable members as json-c prints an object made of them:
// a repeated name keeps its first place and takes its last value.
void JsonWriteObject(RValue* result, QZObjectBase* o, JsonWriterStore& store) {
  {
    // Most objects are walked in place: their names are distinct.
    JsonOut out(store.text);
    out.Append("{", 1);
    JsonPlainWalk walk{&out, true};
    const JSPropertyVisitor visit = [](void* context, const RefString* name, const RValue& value) {
      auto* w = static_cast<JsonPlainWalk*>(context);
      JsonWriteMember(*w->out, &w->first, name, value);
    };
    if (JS_VisitOwnEnumerable(o, visit, &walk)) {
      out.Append(" }", 2);
      JsonResultText(result, out);
      if (store.text.size() > kJsonKeptBytes) std::string().swap(store.text);
      return;
    }
  }
  std::vector<JsonEntry>& entries = store.entries;
  entries.clear();
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, o, 1);
  JsonEntry e;
  while (JS_PropertyIterator_Next(&it, &e.key, &e.value)) {
    if (o->scriptFlags & kJSFlagShadow) {
      // A named property and a slot share the name: the lookup decides.
      RValue found;
      JS_LookupRaw(o, &found, JS_Text(&e.key));
      RValue_Clear(&e.value);
      RValue_Copy(&e.value, &found);
    }
    e.last = static_cast<int32_t>(entries.size());
    entries.push_back(e);
  }
  JS_PropertyIterator_Release(&it);

  size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  std::vector<int32_t>& table = store.table;
  table.assign(size, -1);
  const size_t mask = size - 1;
  for (size_t n = 0; n < entries.size(); ++n) {
    const std::string_view name(JS_Text(&entries[n].key));
    entries[n].quick = std::hash<std::string_view>{}(name);
    for (size_t i = entries[n].quick & mask;; i = (i + 1) & mask) {
      const int32_t k = table[i];
      if (k < 0) {
        table[i] = static_cast<int32_t>(n);
        break;
      }
      if (entries[k].quick == entries[n].quick && name == JS_Text(&entries[k].key)) {
        entries[k].last = static_cast<int32_t>(n);
        entries[n].last = -1;
        break;
      }
    }
  }

  JsonOut out(store.text);
  out.Reserve(entries.size() * 24 + 4);
  out.Put('{');
  bool first = true;
  for (const JsonEntry& entry : entries) {
    if (entry.last < 0) continue;
    JsonWriteMember(out, &first, entry.key.Kind() == VALUE_STRING ? entry.key.str : nullptr,
                    entries[entry.last].value);
  }
  out.Append(" }", 2);
  for (JsonEntry& entry : entries) {
    RValue_Clear(&entry.key);
    RValue_Clear(&entry.value);
  }
  entries.clear();
  JsonResultText(result, out);
  if (store.text.size() > kJsonKeptBytes) std::string().swap(store.text);
  if (entries.capacity() * sizeof(JsonEntry) > kJsonKeptBytes) std::vector<JsonEntry>().swap(entries);
  if (table.size() * sizeof(int32_t) > kJsonKeptBytes) std::vector<int32_t>().swap(table);
}

void JsonWriteObject(RValue* result, QZObjectBase* o) {
  static JsonWriterStore kept;
  if (kept.busy) {
    JsonWriterStore own;
    JsonWriteObject(result, o, own);
    return;
  }
  kept.busy = true;
  JsonWriteObject(result, o, kept);
  kept.busy = false;
}

}  // namespace

void JS_JSON_Parse(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue text;
  RValue_MarkEmpty(&text);
  const RValue arg = JS_Arg(argc, args, 0);
  const int status = JS_ToString(&text, &arg);
  if (status != kJSOk || JS_Unwinding()) {
    RValue_Clear(&text);
    if (status == kJSFailed && !JS_Unwinding()) {
      JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    }
    return;
  }
  const char* s = JS_Text(&text);
  // json-c reads no more than INT32_MAX bytes of a text: a longer one is its.
  const bool countable = !(text.Kind() == VALUE_STRING && text.str && text.str->size > static_cast<uint32_t>(INT32_MAX));
  if (g_jsJsonDirect && countable) {
    static JsonReaderStore store;
    RValue made;
    bool read;
    {
      JsonReader reader(store, s);
      read = reader.ReadDocument(&made);
    }
    if (read) {
      RValue_Clear(&text);
      JS_ResultTake(result, &made);
      return;
    }
  }
  const size_t length = std::strlen(s);
  json_tokener* tokener = json_tokener_new();
  if (!tokener) {
    RValue_Clear(&text);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  // A text longer than the tokener can count is no JSON it could read.
  const int counted = length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(length);
  json_object* parsed = json_tokener_parse_ex(tokener, s, counted);
  const json_tokener_error error = json_tokener_get_error(tokener);
  const size_t end = json_tokener_get_parse_end(tokener);
  json_tokener_free(tokener);
  RValue_Clear(&text);
  // The tokener and what it made go before either error is thrown.
  if (end < length) {
    json_object_put(parsed);
    char message[96];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                  static_cast<int>(end));
    JS_ThrowSyntaxError(message);
    return;
  }
  if (error != json_tokener_success) {
    json_object_put(parsed);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  RValue made;
  if (!ConvertValue(parsed, &made)) RValue_MarkEmpty(&made);
  json_object_put(parsed);
  JS_ResultTake(result, &made);
}

void JS_JSON_Stringify(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) {
    JS_ResultUndefined(result);
    return;
  }
  if (g_jsJsonDirect && JS_IsObjectValue(&args[0])) {
    JsonWriteObject(result, args[0].obj);
    return;
  }
  json_object* json = nullptr;
  if (JS_IsObjectValue(&args[0])) {
    QZObjectBase* o = args[0].obj;
    json = json_object_new_object();
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, 1);
    RValue key, value;
    while (JS_PropertyIterator_Next(&it, &key, &value)) {
      if (o->scriptFlags & kJSFlagShadow) {
        // A named property and a slot share the name: the lookup decides.
        RValue found;
        JS_LookupRaw(o, &found, JS_Text(&key));
        RValue_Clear(&value);
        RValue_Copy(&value, &found);
      }
      json_object_object_add(json, JS_Text(&key), Json_FromRValue(&value));
      RValue_Clear(&key);
      RValue_Clear(&value);
    }
    JS_PropertyIterator_Release(&it);
  } else {
    json = Json_FromRValue(&args[0]);
  }
  JS_ResultText(result, json_object_to_json_string(json));
  json_object_put(json);
}

// Step 12: the JSON object.
void JS_InitJSON() {
  QZObjectBase* json = JS_NewPlainObject();
  static constexpr JSMethod kFunctions[] = {
      {"parse", JS_JSON_Parse, 0},
      {"stringify", JS_JSON_Stringify, 0},
  };
  JS_AddMethods<kFunctions>(json, kJSConfigurable | kJSWritable);
  JS_AddObject(g_jsGlobalObject, "JSON", json, 0);
}
