/*
 * Reads extension packages from the game data and makes their functions callable by id.
 * Extension_Load checks the chunk and fills g_packages; Extension_Prepare must follow, because it
 * builds g_idMap and defines the library functions that Extension_CallFunction finds through it.
 * Init and final functions are looked up by name, first as scripts through the installed machine,
 * then in their own package. Loading clears both tables first, so no id can be called between the
 * load and the prepare step.
 */
#include "io/extension.h"

#include <algorithm>
#include <string>

#include "core/value.h"
#include "core/console.h"
#include "io/external_call.h"
#include "io/io_startup.h"
#include "core/runtime_error.h"
#include "io/game_data.h"
#include "core/random.h"
#include "core/watch_guard.h"

namespace {

ExtensionMachine g_extensionMachine = {nullptr, nullptr};

// An entry left at these defaults still counts as an existing id: the call goes to External_Call
// with -1, which sets the result to 0.
struct IdEntry {
  int32_t externalIndex = -1;
  int32_t callKind = 0;  // 0 through the external table, 2 not callable here
};
constexpr int32_t kCallExternal = 0;
constexpr int32_t kCallNothing = 2;

std::vector<std::unique_ptr<CExtensionPackage>> g_packages;  // a slot may be empty
std::vector<IdEntry> g_idMap;

// The EXTN chunk as offsets into the container: every record must lie inside
// the chunk.
struct ExtensionChunk {
  const uint8_t* base;
  uint32_t start;
  uint32_t end;
  // Records read so far: in a sound chunk no two references share a record,
  // so each kind is bounded by the chunk's size; more means references that
  // repeat (which could multiply into millions of records).
  mutable uint64_t packagesRead = 0, filesRead = 0, functionsRead = 0;
  // The divisors are the fixed sizes of the three records. A chunk of 4800 bytes allows 300
  // packages, 240 files and 200 functions. The counters are mutable because the readers take the
  // chunk as const.
  bool TooMany() const {
    const uint64_t size = end - start;
    return packagesRead > size / 16 || filesRead > size / 20 || functionsRead > size / 24;
  }

  // offset <= end is tested before the subtraction, which would wrap otherwise. With a chunk from
  // 100 to 200, 10 bytes at 190 fit and 11 do not. The 64-bit byte count lets callers pass 4ull *
  // count without overflow.
  bool Fits(uint32_t offset, uint64_t bytes) const {
    return offset >= start && offset <= end && bytes <= end - offset;
  }
  // Does no check of its own: callers must have passed the range through Fits.
  uint32_t U32(uint32_t offset) const { return GameData_U32(base + offset); }
  int32_t I32(uint32_t offset) const { return static_cast<int32_t>(U32(offset)); }
  // A text reference: 0 for none; false when it names no whole string.
  bool Text(uint32_t offset, std::string* out) const {
    const uint32_t ref = U32(offset);
    out->clear();
    if (ref == 0) return true;
    const char* text = GameData_GetString(ref);
    if (!text) return false;
    *out = text;
    return true;
  }
};

// Gives back false so that a reader can report and fail in one return statement.
bool Damaged(const char* what) {
  DebugConsole->Output("The game data is damaged: %s in the EXTN chunk\n", what);
  return false;
}

// The record is name at 0, id at 4, kind at 8, return type at 12, external name at 16 and argument
// count at 20, followed by four bytes for each argument type.
bool ReadFunction(const ExtensionChunk& c, uint32_t at, CExtensionFunction* f) {
  if (!c.Fits(at, 24)) return Damaged("a function record runs past the end");
  if (++c.functionsRead, c.TooMany()) return Damaged("records are referred to more than once");
  if (!c.Text(at, &f->name) || !c.Text(at + 16, &f->externalName)) return Damaged("a function name is not a text");
  f->id = c.I32(at + 4);
  f->kind = c.I32(at + 8);
  f->returnType = c.I32(at + 12);
  f->argumentCount = c.I32(at + 20);
  // Only the upper bound is an error. A negative id loads, and Extension_Prepare and
  // Extension_FindFunction pass over it.
  if (f->id > kExtensionFunctionIdMax) {
    DebugConsole->Output("The game data is damaged: extension function id %d is above %d\n", f->id,
                         kExtensionFunctionIdMax);
    return false;
  }
  if (f->argumentCount < 0 || !c.Fits(at + 24, 4ull * static_cast<uint32_t>(f->argumentCount))) {
    return Damaged("an argument list runs past the end");
  }
  // The whole list has to fit in the chunk, but only the first 16 types are kept: 20 arguments
  // need 80 bytes, of which the last 16 are not read.
  for (int32_t i = 0; i < f->argumentCount && i < kExtensionArgumentSlots; ++i) {
    f->SetArgumentType(i, c.I32(at + 24 + 4 * static_cast<uint32_t>(i)));
  }
  return true;
}

bool ReadFile(const ExtensionChunk& c, uint32_t at, CExtensionFile* file) {
  if (!c.Fits(at, 20)) return Damaged("a file record runs past the end");
  if (++c.filesRead, c.TooMany()) return Damaged("records are referred to more than once");
  // The final function's name comes before the init function's in the record.
  if (!c.Text(at, &file->fileName) || !c.Text(at + 4, &file->finalFunction) || !c.Text(at + 8, &file->initFunction)) {
    return Damaged("a file's text is not a text");
  }
  file->kind = c.I32(at + 12);
  const uint32_t count = c.U32(at + 16);
  if (!c.Fits(at + 20, 4ull * count)) return Damaged("a function list runs past the end");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = c.U32(at + 20 + 4 * i);
    auto f = std::make_unique<CExtensionFunction>();
    // A reference of 0 is damage here, while ReadPackage accepts one for a file and keeps an empty
    // file in its place.
    if (record == 0) return Damaged("a function record is missing");
    if (!ReadFunction(c, record, f.get())) return false;
    file->functions.push_back(std::move(f));
  }
  return true;
}

bool ReadPackage(const ExtensionChunk& c, uint32_t at, CExtensionPackage* package) {
  if (!c.Fits(at, 16)) return Damaged("a package record runs past the end");
  if (++c.packagesRead, c.TooMany()) return Damaged("records are referred to more than once");
  if (!c.Text(at, &package->name) || !c.Text(at + 4, &package->secondText) || !c.Text(at + 8, &package->thirdText)) {
    return Damaged("a package's text is not a text");
  }
  const uint32_t count = c.U32(at + 12);
  if (!c.Fits(at + 16, 4ull * count)) return Damaged("a file list runs past the end");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = c.U32(at + 16 + 4 * i);
    auto file = std::make_unique<CExtensionFile>();
    if (record != 0 && !ReadFile(c, record, file.get())) return false;
    package->files.push_back(std::move(file));
  }
  return true;
}

// The function of that exact name in one package (its files in order).
const CExtensionFunction* FindInPackage(const CExtensionPackage& package, const char* name) {
  for (const auto& file : package.files) {
    for (const auto& f : file->functions) {
      if (f->name == name) return f.get();
    }
  }
  return nullptr;
}

// Runs each file's init (or final) function: a script of that name, else a
// function of the file's package.
bool RunFileFunctions(bool init) {
  RValue result;
  RValue_MarkEmpty(&result);
  for (const auto& package : g_packages) {
    if (!package) continue;
    for (const auto& file : package->files) {
      const std::string& name = init ? file->initFunction : file->finalFunction;
      if (name.empty()) continue;
      RValue_Clear(&result);
      // Without an installed hook the answer is -1, the same as for a script that does not exist,
      // so the package's own functions are tried.
      const int ran = g_extensionMachine.runScript ? g_extensionMachine.runScript(name.c_str()) : -1;
      if (ran == 0) {
        RValue_Clear(&result);
        return false;
      }
      if (ran > 0) continue;
      if (const CExtensionFunction* f = FindInPackage(*package, name.c_str())) {
        // Passes no arguments, so External_Call runs only a function defined with an argument
        // count of 0.
        Extension_CallFunction(f->id, 0, nullptr, &result);
      } else {
        const std::string text =
            (init ? "Could not locate initialization function " : "Could not locate finalization function ") + name;
        Error_ReportText(text.c_str(), true);
        RValue_Clear(&result);
        return false;
      }
    }
  }
  RValue_Clear(&result);
  return true;
}

}  // namespace

int32_t CExtensionFunction::GetArgumentType(int32_t index) const {
  return index >= 0 && index < kExtensionArgumentSlots ? argumentTypes[index] : 2;
}

void CExtensionFunction::SetArgumentType(int32_t index, int32_t type) {
  if (index >= 0 && index < kExtensionArgumentSlots) argumentTypes[index] = type;
}

// The name is only a placeholder: ReadPackage overwrites it, with an empty text if the chunk's
// reference is 0.
CExtensionPackage::CExtensionPackage() : name("temp" + std::to_string(Random_Int(999))) {}

bool Extension_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  Extension_FreeAll();
  const GameDataState& g = g_gameData;
  // data < base is tested before the subtraction, and the sum is made in 64 bits so that a large
  // length cannot wrap past the check.
  if (!base || !data || data < base || static_cast<uint64_t>(data - base) + length > g.size) {
    return Damaged("the chunk does not lie in the game data");
  }
  ExtensionChunk c{base, static_cast<uint32_t>(data - base), static_cast<uint32_t>(data - base) + length};
  // The count itself must fit before it is read to size the table. A chunk of 12 bytes has room
  // for at most two package references.
  if (!c.Fits(c.start, 4) || !c.Fits(c.start + 4, 4ull * c.U32(c.start))) {
    return Damaged("the package table runs past the end");
  }
  const uint32_t count = c.U32(c.start);
  g_packages.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = c.U32(c.start + 4 + 4 * i);
    if (record == 0) continue;
    g_packages[i] = std::make_unique<CExtensionPackage>();
    if (!ReadPackage(c, record, g_packages[i].get())) {
      // Drops the packages read so far, so a failed load never leaves half a table.
      Extension_FreeAll();
      return false;
    }
  }
  return true;
}

void Extension_SetMachine(ExtensionMachine machine) { g_extensionMachine = machine; }

bool Extension_Prepare() {
  for (auto& package : g_packages) {
    // Empties the slot without removing it, so the indices of the other packages stay the same.
    // This comes before the id map is built, so the package's functions get no entries.
    if (package && package->name == "OmbuGames") package.reset();
  }
  // Starting at 0 gives the map at least one entry and keeps negative ids from shrinking it. A
  // highest id of 7 makes 8 entries; the bound checked in ReadFunction limits the map to 65536.
  int32_t highest = 0;
  for (const auto& package : g_packages) {
    if (!package) continue;
    for (const auto& file : package->files) {
      if (g_extensionMachine.declareConstant) {
        for (const auto& constant : file->constants) g_extensionMachine.declareConstant(constant->name.c_str());
      }
      for (const auto& f : file->functions) highest = std::max(highest, f->id);
    }
  }
  g_idMap.assign(static_cast<size_t>(highest) + 1, IdEntry{});
  for (const auto& package : g_packages) {
    if (!package) continue;
    for (const auto& file : package->files) {
      for (const auto& f : file->functions) {
        if (f->id < 0) continue;
        // Functions that share an id share this entry, and the last library function defined
        // replaces the index of the earlier ones.
        IdEntry& entry = g_idMap[static_cast<size_t>(f->id)];
        if (file->kind == kExtensionFileLibrary) {
          int32_t types[kExternalArgumentMax] = {};
          for (int32_t i = 0; i < kExternalArgumentMax; ++i) {
            types[i] = f->GetArgumentType(i) == 1 ? kExternalTypeString : kExternalTypeReal;
          }
          // A failed definition stores -1 and does not stop the loop, so a missing library shows
          // up only as calls that give 0.
          entry.externalIndex = External_Define(file->fileName.c_str(), f->externalName.c_str(),
                                                f->kind == kExtensionKindCdecl ? 0 : 1, f->argumentCount, types,
                                                f->returnType == 1);
        } else if (file->kind == kExtensionFileNotCallable) {
          entry.callKind = kCallNothing;
        }
      }
    }
  }
  return true;
}

int Extension_FindFunction(const char* name) {
  if (!name) return -1;
  for (const auto& package : g_packages) {
    if (!package) continue;
    const CExtensionFunction* f = FindInPackage(*package, name);
    // A match with a negative id cannot be called, so the search goes on in the next package.
    if (f && f->id >= 0) return f->id;
  }
  return -1;
}

bool Extension_CallFunction(int index, int argumentCount, RValue* arguments, RValue* result) {
  if (index < 0 || static_cast<size_t>(index) >= g_idMap.size()) return false;
  const IdEntry& entry = g_idMap[static_cast<size_t>(index)];
  // Answers true because the id exists, but leaves the result as the caller set it. Tested before
  // the watch guard, so such a call is not refused.
  if (entry.callKind == kCallNothing) return true;
  // An extension's function is the game's code, which a watch never runs.
  if (WatchGuard_Active()) {
    WatchGuard_Refuse();
    return true;
  }
  External_Call(entry.externalIndex, argumentCount, arguments, result);
  return true;
}

bool Extension_RunInitFunctions() { return RunFileFunctions(true); }
bool Extension_RunFinalFunctions() { return RunFileFunctions(false); }

int32_t Extension_PackageCount() { return static_cast<int32_t>(g_packages.size()); }

// Null also stands for an empty slot, so callers need the check even for an index below
// Extension_PackageCount.
const CExtensionPackage* Extension_GetPackage(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_packages.size()) return nullptr;
  return g_packages[static_cast<size_t>(index)].get();
}

// The map has one entry more than its highest id, so 8 entries give 7. An answer of 0 can mean an
// empty map or one that holds only id 0.
int32_t Extension_HighestId() { return g_idMap.empty() ? 0 : static_cast<int32_t>(g_idMap.size()) - 1; }

// Pointers from Extension_GetPackage are invalid after this. Functions already defined in the
// external table stay there.
void Extension_FreeAll() {
  g_packages.clear();
  g_idMap.clear();
}
