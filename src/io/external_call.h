// Functions of the game's native libraries: the table of defined functions,
// loading the libraries (from the program folder only), calls by index with
// real and text arguments, and freeing a library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foreign_call.h"

struct RValue;

constexpr int32_t kExternalArgumentMax = 16;
// Above this many arguments, every argument must be a real.
constexpr int32_t kExternalTextArgumentMax = 4;
constexpr int32_t kExternalTypeString = 1;
constexpr int32_t kExternalTypeReal = 0;
// The paths libraries are loaded under are cut to this many bytes (longer ones
// are refused rather than cut into another name).
constexpr size_t kExternalPathMax = 1023;

struct ExternalFunction {
  std::string dllPath;        // the resolved path the library was loaded under
  void* module = nullptr;     // null once external_free released the library
  std::string functionName;   // the plain name asked for
  void* procedure = nullptr;
  bool stdcall = false;       // found only under its decorated name
  int32_t argumentCount = 0;
  int32_t argumentTypes[kExternalArgumentMax] = {};
  bool resultIsString = false;
  std::unique_ptr<ForeignCall> call;
};

// The absolute path of a library the game names: the program folder followed
// by the name ('\' taken as '/'). Empty for a name that is empty, absolute or
// has a ".." step, for a path too long, for a file that is not there, and for
// one that lies in the save area or the run's temporary folder.
std::string External_ResolveLibrary(const char* name);

// The name a function is looked for under when its plain name is missing:
// '_', the name, '@' and the bytes its arguments take on a 32-bit stack (8 for
// a real, 4 for a text). Such a function is stdcall.
std::string External_DecoratedName(const std::string& name, int32_t count, const int32_t* types);

// The new entry's index, or -1. The call type (0 cdecl, 1 stdcall) is taken
// and has no effect: the name a function is found under decides. Argument
// types: 1 a string, anything else a real.
int32_t External_Define(const char* dll, const char* name, int32_t callType, int32_t argumentCount,
                        const int32_t* argumentTypes, bool resultIsString);
// Calls entry index with the values; *result becomes real 0 when the index,
// the count or the library does not answer, or when "-ext" is given.
void External_Call(int32_t index, int32_t argumentCount, const RValue* arguments, RValue* result);
// Releases the library of that name; its entries give 0 from then on.
void External_Free(const char* dll);

// Lists the events that libraries posted from threads of their own (main
// thread, once a frame before the asynchronous events run).
void External_TakePostedEvents();

int32_t External_Count();
const ExternalFunction* External_Get(int32_t index);
// Deletes every entry (libraries are left loaded).
void External_DeleteAll();
