// The process-wide table of named constants: the built-ins, the platform
// constants, and the names that extension packages and the options chunk
// define. Lookups walk from the newest entry, so a later name shadows an
// earlier one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/name_block.h"
#include "core/value.h"

struct ConstantTable {
  // count texts (see Constant_Add); an entry of a group holds nothing until
  // a look finds it (see Constant_AddGroup): Constant_Table writes them all
  const char** names = nullptr;
  RValue* values = nullptr;      // count values; values[i] belongs to names[i]
  int32_t count = 0;
  int32_t capacity = 0;  // entries the two blocks have room for
};

extern ConstantTable g_constants;
// The table with every entry written, for a reader that walks it.
const ConstantTable& Constant_Table();
// Whether entry i holds its name and value yet.
bool Constant_EntryWritten(int32_t i);

// Adds an entry holding the name itself, not a copy (null stands for ""):
// it must outlive the table, as the built-in tables' string constants do.
void Constant_Add(const char* name, const RValue* value);
void Constant_AddReal(const char* name, double value);

// Real constants added whole: they take their places at once, and each
// entry is written when a look finds it (or a reader walks the table). The
// names are a NameBlock; the values are values[i], or first + i when there
// are none.
struct ConstantGroup {
  const char* text;
  const uint16_t* offsets;
  const double* values;
  double first;
  int count;
};
void Constant_AddGroup(const ConstantGroup& group);

// A fixed table of real constants, added in its order.
struct NamedConstant {
  const char* name;
  double value;
};
template <const auto& kTable>
void Constant_AddAll() {
  constexpr std::size_t kCount = std::size(kTable);
  using Names = NameBlock<kCount, [](std::size_t i) { return kTable[i].name; }>;
  static constexpr auto kValues = [] {
    std::array<double, kCount> values{};
    for (std::size_t i = 0; i < kCount; ++i) values[i] = kTable[i].value;
    return values;
  }();
  Constant_AddGroup(ConstantGroup{Names::kText.data(), Names::kOffsets.data(), kValues.data(), 0.0,
                                  static_cast<int>(kCount)});
}
// A constexpr list of names whose values run kFirst, kFirst + 1 ... in order.
template <const auto& kNames, int kFirst = 0>
void Constant_AddCounting() {
  constexpr std::size_t kCount = std::size(kNames);
  using Names = NameBlock<kCount, [](std::size_t i) { return kNames[i]; }>;
  Constant_AddGroup(ConstantGroup{Names::kText.data(), Names::kOffsets.data(), nullptr, static_cast<double>(kFirst),
                                  static_cast<int>(kCount)});
}
// Whether the text is an identifier: an ASCII letter or '_', then letters,
// digits or '_'.
bool Constant_IsValidName(const char* text);
// Frees the text *destination holds and stores a copy of source without its
// leading and trailing blanks (bytes that are 32 or less as signed chars, so
// control bytes, the space and every byte of 128 or more). Null stays null.
void String_TrimCopy(char** destination, const char* source);
// Adds the trimmed definition with the value real 0; false (and a message
// box) when it is not a valid name.
bool Constant_AddDefinition(const char* definition);
// A constant's value for name; real -1 and false when no constant has that
// name. (asset_get_index asks the resources first.)
bool Constant_FindValue(const char* name, RValue* result);
// The value record of the newest entry whose name equals name under ASCII
// case folding; null when there is none.
RValue* Constant_FindNoCase(const char* name);
// The value of a constant named so, whatever its case, as a whole number; 0
// for a name that is none. The virtual keys of the options section name their
// keys and buttons by these (the key-name route, io/virtual_keys.h).
int32_t Constant_KeyNameValue(const char* name);

// Declared with the machine's start-up entries (vm_startup.h):
// Constant_InitBuiltIns, Code_Constant_Prepare, Constant_FreeAll.
