// The text form of values: string(), string concatenation, text drawing and
// the debugger's views.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/args.h"
#include "core/memory_manager.h"
#include "core/object_routes.h"
#include "core/watch_guard.h"

namespace {

// Visit stamps of the conversion: the stamp is raised on every call at any
// depth; an array whose stamp lies in [base, current] was entered during the
// present top-level call. The window test keeps working when the counter
// wraps; 0 is never handed out, so fresh arrays never count as visited.
uint32_t g_stamp = 0;
uint32_t g_baseStamp = 0;
uint32_t g_depth = 0;
// Objects get their marks here rather than in the collector's generation field.
std::vector<const QZObjectBase*> g_visitedObjects;

bool StampVisited(uint32_t stamp) {
  return stamp != 0 && static_cast<uint32_t>(stamp - g_baseStamp) <= static_cast<uint32_t>(g_stamp - g_baseStamp);
}

size_t RealText(double r, char* text, size_t capacity) {
  if (std::isnan(r)) {
    std::memcpy(text, "NaN", 4);
    return 3;
  }
  std::to_chars_result result;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (r >= -kTwo63 && r < kTwo63 && r == std::trunc(r)) {
    result = std::to_chars(text, text + capacity - 1, static_cast<long long>(r));
  } else {
    result = std::to_chars(text, text + capacity - 1, r, std::chars_format::fixed, 2);
  }
  *result.ptr = '\0';
  return static_cast<size_t>(result.ptr - text);
}

void AppendArray(TextBuffer* buffer, RefArray* array) {
  // Each level of nesting is a level of native stack here: past the limit
  // the rest is left out, marked, rather than run out of stack.
  if (g_depth > static_cast<uint32_t>(kValueMaxNesting)) {
    TextBuffer_Append(buffer, "<nested too deep>");
    return;
  }
  TextBuffer_Append(buffer, "{ ");
  if (array && !StampVisited(array->visit)) {
    array->visit = g_stamp;
    // A watch past its budget stops here rather than walk the rest.
    for (int32_t row = 0; row < array->rowCount && !WatchGuard_Failed(); ++row) {
      TextBuffer_Append(buffer, "{ ");
      const RefArrayRow& r = array->rows[row];
      RValue scratch;
      for (int32_t i = 0; i < r.length && !WatchGuard_Failed(); ++i) {
        if (i > 0) TextBuffer_Append(buffer, ",");
        RValue_AppendText(buffer, RefArrayRow_At(r, i, &scratch));
      }
      TextBuffer_Append(buffer, " }, ");
    }
  }
  TextBuffer_Append(buffer, " }");
}

void AppendObject(TextBuffer* buffer, QZObjectBase* object) {
  if (!object) {
    TextBuffer_Append(buffer, "null");
    return;
  }
  for (const QZObjectBase* seen : g_visitedObjects) {
    if (seen == object) return;
  }
  g_visitedObjects.push_back(object);
  RValue result;
  RValue_MarkEmpty(&result);
  if (Value_ObjectRoutes().toText(object, &result) && result.Kind() == VALUE_STRING && result.str &&
      result.str->text) {
    TextBuffer_Append(buffer, result.str->text);
  }
  RValue_Clear(&result);
}

}  // namespace

void TextBuffer_Init(TextBuffer* buffer, uint32_t capacity) {
  if (capacity == 0) capacity = 1;
  buffer->base = static_cast<char*>(QZ_ALLOC(capacity));
  buffer->base[0] = '\0';
  buffer->cursor = buffer->base;
  buffer->capacity = capacity;
}

void TextBuffer_Free(TextBuffer* buffer) {
  MemoryManager_Free(buffer->base);
  *buffer = TextBuffer{};
}

void TextBuffer_Append(TextBuffer* buffer, const char* text) {
  // A watch past its budget makes no more text.
  if (!text || WatchGuard_Failed()) return;
  if (!buffer->base) TextBuffer_Init(buffer, 256);
  const size_t used = static_cast<size_t>(buffer->cursor - buffer->base);
  const size_t length = std::strlen(text);
  if (buffer->capacity < used + 1 + length) {
    const size_t doubled = 2 * static_cast<size_t>(buffer->capacity);
    const size_t needed = used + length + 2;
    const size_t capacity = doubled > needed ? doubled : needed;
    if (!WatchGuard_Affords(capacity - buffer->capacity)) return;
    buffer->base = static_cast<char*>(QZ_REALLOC(buffer->base, capacity));
    buffer->capacity = static_cast<uint32_t>(capacity);
    buffer->cursor = buffer->base + used;
  }
  std::memcpy(buffer->cursor, text, length + 1);
  buffer->cursor += length;
}

void RValue_AppendText(TextBuffer* buffer, const RValue* value) {
  if (++g_stamp == 0) ++g_stamp;
  if (g_depth == 0) {
    g_baseStamp = g_stamp;
    g_visitedObjects.clear();
  }
  ++g_depth;
  char text[kNumberTextSize];
  if (Value_NumberText(value, text) >= 0) {
    TextBuffer_Append(buffer, text);
    --g_depth;
    return;
  }
  switch (value->Kind()) {
    case VALUE_STRING:
      if (value->str && value->str->text) TextBuffer_Append(buffer, value->str->text);
      break;
    case VALUE_ARRAY:
      AppendArray(buffer, value->arr);
      break;
    case VALUE_PTR:
      std::snprintf(text, sizeof text, "%p", value->ptr);
      TextBuffer_Append(buffer, text);
      break;
    case VALUE_UNDEFINED:
      TextBuffer_Append(buffer, "undefined");
      break;
    case VALUE_OBJECT:
      AppendObject(buffer, value->obj);
      break;
    default:
      break;
  }
  --g_depth;
}

int Value_NumberText(const RValue* value, char (&text)[kNumberTextSize]) {
  switch (value->Kind()) {
    case VALUE_REAL:
      return static_cast<int>(RealText(value->real, text, sizeof text));
    case VALUE_INT32: {
      const auto r = std::to_chars(text, text + sizeof text - 1, value->v32);
      *r.ptr = '\0';
      return static_cast<int>(r.ptr - text);
    }
    case VALUE_INT64: {
      const auto r = std::to_chars(text, text + sizeof text - 1, static_cast<long long>(value->v64));
      *r.ptr = '\0';
      return static_cast<int>(r.ptr - text);
    }
    case VALUE_BOOL:
      text[0] = value->real == 0.0 ? '0' : '1';
      text[1] = '\0';
      return 1;
    default:
      return -1;
  }
}

char* Value_ToString(const RValue* value) {
  TextBuffer buffer;
  TextBuffer_Init(&buffer, 256);
  RValue_AppendText(&buffer, value);
  const size_t length = static_cast<size_t>(buffer.cursor - buffer.base);
  return static_cast<char*>(QZ_REALLOC(buffer.base, length + 1));
}
