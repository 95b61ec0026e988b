// Code records: every piece of game code the run-time runs by itself (an
// object's event, a script, a room's or an instance's creation code), bound to
// a native function of the game or to bytecode of the container.
#pragma once

#include <cstdint>

#include "io/game_link.h"

struct RValue;
class CInstance;
struct VMDecoded;

class VMBuffer {
 public:
  virtual ~VMBuffer();
  int32_t length = 0;     // bytes of code
  int32_t locals = 0;
  int32_t arguments = 0;
  uint8_t* words = nullptr;
  bool ownsWords = false;  // only the debugger's own buffers own their words
  VMDecoded* decoded = nullptr;  // the machine's decoded form, made on first run
};

class CCode {
 public:
  CCode(int codeIndex, int flag);
  virtual ~CCode();

  CCode* next = nullptr;
  int32_t kind = 1;
  VMBuffer* code = nullptr;
  VMBuffer* lineTable = nullptr;
  const char* source = nullptr;
  const char* name = nullptr;
  int32_t codeIndex = -1;
  const LinkCodeEntry* nativeEntry = nullptr;
  uint32_t start = 0;
  uint32_t localCount = 0;
  uint32_t argumentCount = 0;

 private:
  bool listed_ = false;
};

// The words of CODE entry index as a record runs them (words null when they
// would lie outside the container); false when there is no such entry.
struct CodeEntryWords {
  const char* name = nullptr;
  const uint8_t* words = nullptr;
  int32_t length = 0;
  uint32_t start = 0;
  uint32_t locals = 0;
  uint32_t arguments = 0;
};
bool Code_EntryWords(uint32_t index, CodeEntryWords* out);

// Deletes a code record with the buffers it was made with (the record itself
// leaves them to whoever holds it).
void Code_Delete(CCode* code);

// The list of every code record, newest first.
CCode* Code_ListHead();
int Code_ListCount();

// Room and instance creation code.
int Code_Create(int codeIndex, int flag);
CCode* Code_Get(int slot);
void Code_FreeRoomTable();

// The one entry through which events, scripts and creation code run.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
