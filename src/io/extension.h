// Extension packages: the game data's "EXTN" chunk read into packages of
// files and functions, the functions of library files defined through the
// external-function table, dispatch by extension function id (the global
// function id less 500000), and each file's init and final functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;

// Ids above this in the chunk are a load error: the id map has one entry per
// id up to the highest.
constexpr int32_t kExtensionFunctionIdMax = 65535;
constexpr int32_t kExtensionArgumentSlots = 16;
// What the kind of a file means.
constexpr int32_t kExtensionFileLibrary = 1;
constexpr int32_t kExtensionFileNotCallable = 4;
// A function of this kind is called cdecl; any other kind stdcall.
constexpr int32_t kExtensionKindCdecl = 12;

class CExtensionConstant {
 public:
  virtual ~CExtensionConstant() = default;
  std::string name;
  std::string value;
};

class CExtensionFunction {
 public:
  virtual ~CExtensionFunction() = default;
  // Past the 16th argument a type reads as 2 (a real); writes there are
  // dropped.
  int32_t GetArgumentType(int32_t index) const;
  void SetArgumentType(int32_t index, int32_t type);

  std::string name;
  std::string externalName;
  int32_t kind = 0;
  int32_t id = 0;
  int32_t argumentCount = -1;
  int32_t argumentTypes[kExtensionArgumentSlots] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t returnType = 2;
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile() = default;
  std::string fileName;
  int32_t kind = 0;
  std::string initFunction;
  std::string finalFunction;
  std::vector<std::unique_ptr<CExtensionFunction>> functions;
  std::vector<std::unique_ptr<CExtensionConstant>> constants;
};

class CExtensionPackage {
 public:
  // Named "temp" and a draw of the game's generator below 999 until the chunk
  // names it.
  CExtensionPackage();
  virtual ~CExtensionPackage() = default;
  std::string name;
  std::string secondText;
  std::string thirdText;
  std::vector<std::unique_ptr<CExtensionFile>> files;
};

// Reads the chunk body (offsets count from base, the container's first byte)
// into the package table. False, with a message and no packages, for a chunk
// whose counts, offsets or texts do not hold or whose ids pass the bound.
bool Extension_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Extension_Prepare();
// What the extensions ask of the machine above them: the game loading's
// (app/game_loading.h), installed by App_Wire (app/wiring.cpp). declareConstant declares a package's
// constant; runScript runs the script of that name for a file's init or
// final function: -1 when there is no such script, 0 when it failed (its
// error reported), 1 when it ran. Until installed there are no scripts and
// constants are not declared.
struct ExtensionMachine {
  void (*declareConstant)(const char* name);
  int (*runScript)(const char* name);
};
void Extension_SetMachine(ExtensionMachine machine);
// The id of the first function of that exact name (packages in order), -1
// when no package has one of id 0 or more.
int Extension_FindFunction(const char* name);
// Calls extension function id; false (result left as it is) when there is no
// such id.
bool Extension_CallFunction(int index, int argumentCount, RValue* arguments, RValue* result);

// Each file's init (final) function in order: a script of that name, else a
// function of the file's package; false after the fatal report of a name that
// is neither, or of a script that failed.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

int32_t Extension_PackageCount();
const CExtensionPackage* Extension_GetPackage(int32_t index);
// The highest id of the id map (0 for a game without functions).
int32_t Extension_HighestId();
// Deletes the packages and the id map.
void Extension_FreeAll();
