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

ConstantTable g_constants;

namespace {

constexpr const char* kSource = "Files/Code/Code_Constant";
constexpr size_t kConstantFirstRoom = 512;

// The names the table holds that it made itself (the definitions' trimmed
// copies), freed with it.
std::vector<char*> g_ownedNames;

// The table in runs of entries, in order: a group (its names and values) or
// entries added one by one (written as they are added; no text).
struct Segment {
  int32_t base;
  int32_t count;
  ConstantGroup group;
};
std::vector<Segment> g_segments;
bool g_allWritten = true;
// One bit an entry: whether it is written. A group's entries take their
// places unwritten, and their room in the blocks is not touched until then.
std::vector<uint64_t> g_written;

bool IsWritten(int32_t i) { return (g_written[static_cast<size_t>(i) / 64] >> (i % 64)) & 1; }
void MarkWritten(int32_t i) { g_written[static_cast<size_t>(i) / 64] |= uint64_t{1} << (i % 64); }

// Room for n entries; the room a block gains holds nothing yet.
void MakeRoom(size_t n) {
  ConstantTable& t = g_constants;
  if (n <= static_cast<size_t>(t.capacity)) return;
  // The built-in tables add some five hundred names at start: the first
  // room takes them all (rather than moving the entries at each step as
  // they come); then it doubles.
  size_t room = std::max<size_t>(kConstantFirstRoom, static_cast<size_t>(t.capacity) * 2);
  while (room < n) room *= 2;
  t.names = static_cast<const char**>(MemoryManager_Grow(t.names, room * sizeof(char*), kSource, __LINE__));
  t.values = static_cast<RValue*>(MemoryManager_Grow(t.values, room * sizeof(RValue), kSource, __LINE__));
  g_written.resize((room + 63) / 64, 0);
  t.capacity = static_cast<int32_t>(room);
}

RValue RealValue(double value) {
  RValue v;
  RValue_MarkEmpty(&v);
  v.real = value;
  v.kind = VALUE_REAL;
  return v;
}

// Writes entry j of a group's run if it was not yet.
void Write(const Segment& s, int32_t j) {
  ConstantTable& t = g_constants;
  const int32_t i = s.base + j;
  if (IsWritten(i)) return;
  MarkWritten(i);
  const ConstantGroup& g = s.group;
  t.names[i] = g.text + g.offsets[j];
  const RValue v = RealValue(g.values ? g.values[j] : g.first + j);
  RValue_MarkEmpty(&t.values[i]);
  RValue_Copy(&t.values[i], &v);
}

// The newest entry whose name matches, written; -1 when there is none.
template <typename Match>
int32_t FindNewest(Match&& match) {
  const ConstantTable& t = g_constants;
  for (auto s = g_segments.rbegin(); s != g_segments.rend(); ++s) {
    for (int32_t j = s->count - 1; j >= 0; --j) {
      const int32_t i = s->base + j;
      const char* name = s->group.text ? s->group.text + s->group.offsets[j] : t.names[i];
      if (!match(name)) continue;
      if (s->group.text) Write(*s, j);
      return i;
    }
  }
  return -1;
}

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
  MakeRoom(n);
  t.count = static_cast<int32_t>(n);
  t.names[n - 1] = name ? name : "";
  MarkWritten(t.count - 1);
  RValue* slot = &t.values[n - 1];
  RValue_MarkEmpty(slot);
  RValue_Copy(slot, value);
  if (g_segments.empty() || g_segments.back().group.text) {
    g_segments.push_back(Segment{t.count - 1, 1, ConstantGroup{}});
  } else {
    g_segments.back().count += 1;
  }
}

void Constant_AddGroup(const ConstantGroup& group) {
  if (group.count <= 0) return;
  ConstantTable& t = g_constants;
  MakeRoom(static_cast<size_t>(t.count) + static_cast<size_t>(group.count));
  g_segments.push_back(Segment{t.count, group.count, group});
  t.count += group.count;
  g_allWritten = false;
}

bool Constant_EntryWritten(int32_t i) { return i >= 0 && i < g_constants.count && IsWritten(i); }

const ConstantTable& Constant_Table() {
  if (!g_allWritten) {
    for (const Segment& s : g_segments) {
      if (!s.group.text) continue;
      for (int32_t j = 0; j < s.count; ++j) Write(s, j);
    }
    g_allWritten = true;
  }
  return g_constants;
}

void Constant_AddReal(const char* name, double value) {
  const RValue v = RealValue(value);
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
  const int32_t i = FindNewest([name](const char* entry) { return std::strcmp(entry, name) == 0; });
  if (i < 0) return false;
  RValue_Assign(result, &g_constants.values[i]);
  return true;
}

RValue* Constant_FindNoCase(const char* name) {
  if (!name) return nullptr;
  const int32_t i = FindNewest([name](const char* entry) { return EqualsNoCase(entry, name); });
  return i < 0 ? nullptr : &g_constants.values[i];
}

int32_t Constant_KeyNameValue(const char* name) {
  const RValue* v = Constant_FindNoCase(name);
  return v ? static_cast<int32_t>(static_cast<int64_t>(Value_ToReal(v))) : 0;
}

void Constant_FreeAll() {
  ConstantTable& t = g_constants;
  if (!t.names) return;
  for (int32_t i = 0; i < t.count; ++i) {
    if (IsWritten(i)) RValue_Clear(&t.values[i]);
  }
  for (char* name : g_ownedNames) MemoryManager_Free(name);
  g_ownedNames.clear();
  MemoryManager_Free(t.names);
  MemoryManager_Free(t.values);
  t = ConstantTable{};
  g_written.clear();
  g_segments.clear();
  g_allWritten = true;
}
