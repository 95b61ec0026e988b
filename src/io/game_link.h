// The record that binds a game's native code to the run-time: the container
// linked into the executable (if any), the value-slot counts, the names of the
// variables and built-in functions the code uses (ids filled at load), and
// the native function of each code entry.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

using NativeEventFunction = void (*)(CInstance* self, CInstance* other);
using NativeScriptFunction = void (*)(CInstance* self, CInstance* other, RValue* result, int argc,
                                      RValue** args);

struct LinkVariableEntry {
  const char* name;
  int32_t id;
};

struct LinkFunctionEntry {
  const char* name;
  int32_t index;
};

struct LinkCodeEntry {
  const char* name;
  // An event's or room's code takes (self, other); a script's the full form.
  union {
    NativeEventFunction event;
    NativeScriptFunction script;
    void* any;
  };
};

struct GameLinkRecord {
  const uint8_t* data = nullptr;  // null: the game comes from a file
  uint32_t dataLength = 0;
  int32_t globalSlotCount = 0;
  int32_t instanceSlotCount = 0;
  int32_t codeEntryCount = 0;
  LinkVariableEntry** variables = nullptr;  // null-ended
  LinkFunctionEntry** functions = nullptr;  // null-ended
  LinkCodeEntry* code = nullptr;            // codeEntryCount entries
};

// Fills the record; each executable supplies its own (the generic runner's is
// empty).
using GameLinkProvider = void (*)(GameLinkRecord* record);
void Game_SetLinkProvider(GameLinkProvider provider);
void Game_GetLinkRecord(GameLinkRecord* record);
