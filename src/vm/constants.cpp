#include "vm/constants.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/vm_startup.h"
#include "world/game_options.h"
#include "core/args.h"
#include "core/memory_manager.h"
#include "world/game_commands.h"
#include "io/virtual_keys.h"

ConstantTable g_constants;

namespace {

constexpr const char* kSource = "Files/Code/Code_Constant";
constexpr size_t kConstantFirstRoom = 512;

// The names the table holds that it made itself (the definitions' trimmed
// copies), freed with it.
std::vector<char*> g_ownedNames;

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

unsigned char FoldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool EqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldCase(*a) != FoldCase(*b)) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace

void Constant_Add(const char* name, const RValue* value) {
  ConstantTable& t = g_constants;
  const size_t n = static_cast<size_t>(t.count) + 1;
  if (n > static_cast<size_t>(t.capacity)) {
    // The built-in tables add some five hundred names at start: the first
    // room takes them all (rather than moving the entries at each step as
    // they come); then it doubles.
    const size_t room = std::max<size_t>(kConstantFirstRoom, static_cast<size_t>(t.capacity) * 2);
    MemoryManager_Resize(t.names, room * sizeof(char*), kSource, __LINE__);
    MemoryManager_Resize(t.values, room * sizeof(RValue), kSource, __LINE__);
    t.capacity = static_cast<int32_t>(room);
  }
  t.count = static_cast<int32_t>(n);
  t.names[n - 1] = name ? name : "";
  RValue* slot = &t.values[n - 1];
  RValue_MarkEmpty(slot);
  RValue_Copy(slot, value);
}

void Constant_AddReal(const char* name, double value) {
  RValue v;
  RValue_MarkEmpty(&v);
  v.real = value;
  v.kind = VALUE_REAL;
  Constant_Add(name, &v);
}

bool Constant_IsValidName(const char* text) {
  if (!text || *text == '\0') return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  if (!IsAsciiLetter(*p) && *p != '_') return false;
  for (++p; *p; ++p) {
    if (!IsAsciiLetter(*p) && !(*p >= '0' && *p <= '9') && *p != '_') return false;
  }
  return true;
}

void String_TrimCopy(char** destination, const char* source) {
  MemoryManager_Free(*destination);
  *destination = nullptr;
  if (!source) return;
  const char* begin = source;
  while (*begin && IsBlank(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && IsBlank(end[-1])) --end;
  const size_t length = static_cast<size_t>(end - begin);
  auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, kSource, __LINE__, false));
  std::memcpy(copy, begin, length);
  copy[length] = '\0';
  *destination = copy;
}

bool Constant_AddDefinition(const char* definition) {
  char* name = nullptr;
  String_TrimCopy(&name, definition);
  if (Constant_IsValidName(name)) {
    // The table keeps the copy.
    g_ownedNames.push_back(name);
    Constant_AddReal(name, 0.0);
    return true;
  }
  char text[1024];
  // A definition without any text is reported with an empty name.
  std::snprintf(text, sizeof text, "Constant name %s  is not valid.", name ? name : "");
  Common_ShowMessage(text);
  MemoryManager_Free(name);
  return false;
}

bool Code_Constant_Prepare() {
  const GameOptions& o = g_gameOptions;
  for (int32_t i = 0; i < o.constantCount; ++i) {
    if (!Constant_AddDefinition(o.constantNames[i])) return false;
  }
  return true;
}

bool Constant_FindValue(const char* name, RValue* result) {
  RValue_SetReal(result, -1.0);
  if (!name) return false;
  const ConstantTable& t = g_constants;
  for (int32_t i = t.count - 1; i >= 0; --i) {
    if (std::strcmp(t.names[i], name) == 0) {
      RValue_Assign(result, &t.values[i]);
      return true;
    }
  }
  return false;
}

RValue* Constant_FindNoCase(const char* name) {
  if (!name) return nullptr;
  ConstantTable& t = g_constants;
  for (int32_t i = t.count - 1; i >= 0; --i) {
    if (EqualsNoCase(t.names[i], name)) return &t.values[i];
  }
  return nullptr;
}

namespace {

// The virtual keys of the options section name their keys and buttons by
// these constants.
int32_t KeyNameValue(const char* name) {
  const RValue* v = Constant_FindNoCase(name);
  return v ? static_cast<int32_t>(static_cast<int64_t>(Value_ToReal(v))) : 0;
}

[[maybe_unused]] const bool kKeyNameRouteInstalled = (IO_SetKeyNameRoute(&KeyNameValue), true);

}  // namespace

void Constant_FreeAll() {
  ConstantTable& t = g_constants;
  if (!t.names) return;
  for (int32_t i = 0; i < t.count; ++i) RValue_Clear(&t.values[i]);
  for (char* name : g_ownedNames) MemoryManager_Free(name);
  g_ownedNames.clear();
  MemoryManager_Free(t.names);
  MemoryManager_Free(t.values);
  t = ConstantTable{};
}
