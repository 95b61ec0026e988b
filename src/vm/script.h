// The script table: the game's named, callable code (user functions), read
// from the container's SCPT chunk, bound to a code record (bytecode) or to a
// native function of the game, and run by index for the parts of the run-time
// that call scripts directly.
#pragma once

#include <cstdint>

#include "io/game_link.h"

struct RValue;
struct RefString;
class CCode;
class CInstance;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Fills the record from its SCPT entry (8 bytes: name offset, code word).
  bool Load(const uint8_t* entry, const uint8_t* base);
  // Binds the record to its code; false in bytecode mode without CODE entries.
  bool Compile();
  CCode* GetCode() const { return code; }
  // The source text; empty when the record has none.
  const char* GetText() const;
  static void Delete(CScript* script);

  CCode* code = nullptr;                     // owned; bytecode mode
  const LinkCodeEntry* nativeEntry = nullptr;  // native-code mode
  uint32_t codeIndex = 0;
  char* sourceText = nullptr;                // owned
  const char* name = nullptr;                // in the game data, not owned
};

// The argument list of Script_Run: count values.
struct ScriptArguments {
  int32_t count;
  RValue* values;
};

void Script_Init();
void Script_FreeAll();
void Script_Shutdown();
int Script_Count();
bool Script_Exists(int index);
// "<undefined>" for an empty slot or an index out of range.
const char* Script_GetName(int index);
// Index of the script with exactly that name (the lowest), -1 when none.
int Script_Find(const char* name);
CScript* Script_Get(int index);
// Script_Get inline, for the machine's calls.
extern int32_t g_scriptCount;
extern CScript** g_scriptRecords;
inline CScript* Script_At(int index) {
  return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_scriptCount) && g_scriptRecords
             ? g_scriptRecords[index]
             : nullptr;
}
void Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Script_Prepare();
// Runs script index for a caller; the n argument values are consumed.
bool Script_Run(int index, CInstance* self, CInstance* other, int argumentCount, RValue* result,
                const ScriptArguments* arguments);

// script_execute of a function object of the script object mode: calls it
// with self as this and the count argument values; false, and nothing done,
// when the value is no callable object.
bool Script_CallFunctionObject(CInstance* self, RValue* result, const RValue* function, int argumentCount,
                               RValue* arguments);

// The last compilation error text, quoted by Script_Prepare's report.
extern RefString* g_scriptLastError;
