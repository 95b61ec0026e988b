#include "io/external_call.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/value.h"
#include "core/console.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "io/async_request.h"
#include "io/load_save.h"
#include "platform/files.h"
#include "platform/shared_library.h"
#include "core/startup_settings.h"
#include "io/program_paths.h"

namespace {

std::vector<std::unique_ptr<ExternalFunction>> g_external;

// True when path lies in folder (both with their links followed).
bool LiesIn(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::string root = Platform_ResolveLinks(folder);
  if (root.empty()) return false;
  if (root.back() != '/') root += '/';
  const std::string real = Platform_ResolveLinks(path);
  return real.empty() || real.compare(0, root.size(), root) == 0;
}

// Libraries may post from threads of their own: those events wait here until
// the main thread's asynchronous stage lists them.
std::thread::id g_mainThread;
std::mutex g_postedLock;
std::vector<std::pair<int32_t, int32_t>> g_posted;  // map, subtype

void PostEvent(int32_t map, int32_t subtype) {
  if (std::this_thread::get_id() == g_mainThread) {
    Async_PostEvent(map, subtype);
    return;
  }
  std::lock_guard<std::mutex> hold(g_postedLock);
  g_posted.emplace_back(map, subtype);
}

// What a library that asks for them gets: the run-time's ways to raise an
// asynchronous event and to fill its map. A map is created under the map
// table's lock; the two puts are for a map no one else uses yet.
using RegisterCallbacksFn = void (*)(void*, void*, void*, void*);

// The library's function is called as taking four pointers and giving back
// nothing, whatever it says it gives back (its answer is not read); clang's
// check of the callee's type against the pointer's would stop that call.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void HandCallbacks(void* procedure) {
  // Libraries are defined by the game's code, on the main thread.
  g_mainThread = std::this_thread::get_id();
  void (*postEvent)(int32_t, int32_t) = PostEvent;
  int32_t (*createMap)(int32_t, ...) = DsApi_ExtMapCreateFromEntries;
  bool (*putNumber)(int32_t, const char*, double) = DsApi_MapPutNumber;
  bool (*putString)(int32_t, const char*, const char*) = DsApi_MapPutString;
  reinterpret_cast<RegisterCallbacksFn>(procedure)(reinterpret_cast<void*>(postEvent),
                                                    reinterpret_cast<void*>(createMap),
                                                    reinterpret_cast<void*>(putNumber),
                                                    reinterpret_cast<void*>(putString));
}

// The number an argument passes as a real.
double AsDouble(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL: return v.real;
    case VALUE_BOOL: return static_cast<double>(v.v64 != 0);
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    default: return 0.0;
  }
}

// The pointer an argument passes as a text: a string's own text (valid for
// the call), the memory of a buffer that a pointer value names, any other
// pointer value's number as it is, else null.
const void* AsPointer(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_STRING: return v.str ? v.str->text : nullptr;
    case VALUE_PTR: {
      if (void* data = Buffer_ResolveAddressHandle(static_cast<uint64_t>(v.v64))) return data;
      return v.ptr;
    }
    default: return nullptr;
  }
}

}  // namespace

std::string External_DecoratedName(const std::string& name, int32_t count, const int32_t* types) {
  int bytes = 0;
  for (int32_t i = 0; i < count; ++i) bytes += types[i] == kExternalTypeString ? 4 : 8;
  char text[32];
  std::snprintf(text, sizeof text, "@%d", bytes);
  return "_" + name + text;
}

std::string External_ResolveLibrary(const char* name) {
  if (!name || !*name) return {};
  const std::string relative = Path_Normalise(name);
  if (relative[0] == '/' || (relative.size() >= 2 && relative[1] == ':')) return {};
  size_t start = 0;
  for (;;) {
    const size_t end = relative.find('/', start);
    if (relative.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return {};
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string& folder = Program_GetDirectory();
  if (folder.empty() || folder[0] != '/') return {};
  std::string path = folder + relative;
  if (path.size() > kExternalPathMax) return {};
  if (!Platform_FileExists(path)) return {};
  // Nor through a link that leads out of the folder.
  if (!LoadSave_StaysInside(path, folder)) return {};
  // What the game writes must never become code it runs.
  if (LiesIn(path, SavePrePend_Get()) || LiesIn(path, File_MadeTempDirectory())) return {};
  return path;
}

int32_t External_Define(const char* dll, const char* name, int32_t /*callType*/, int32_t argumentCount,
                        const int32_t* argumentTypes, bool resultIsString) {
  if (argumentCount < 0 || argumentCount > kExternalArgumentMax || !name || !*name) return -1;
  int32_t types[kExternalArgumentMax] = {};
  for (int32_t i = 0; i < argumentCount; ++i) {
    types[i] = argumentTypes && argumentTypes[i] == kExternalTypeString ? kExternalTypeString : kExternalTypeReal;
    if (types[i] == kExternalTypeString && argumentCount > kExternalTextArgumentMax) return -1;
  }
  const std::string path = External_ResolveLibrary(dll);
  if (path.empty()) return -1;

  void* module = nullptr;
  for (auto e = g_external.rbegin(); e != g_external.rend(); ++e) {
    if ((*e)->dllPath == path) {
      module = (*e)->module;
      break;
    }
  }
  if (!module) {
    int code = 0;
    std::string text;
    module = Platform_LoadLibrary(path, &code, &text);
    if (!module) {
      DebugConsole->Output("LoadLibraryA failed with error code %d\n", code);
      if (!text.empty()) DebugConsole->OutputLine(text.c_str());
      return -1;
    }
  }

  auto entry = std::make_unique<ExternalFunction>();
  entry->dllPath = path;
  entry->module = module;
  entry->functionName = name;
  entry->procedure = Platform_FindSymbol(module, name);
  if (!entry->procedure) {
    entry->procedure = Platform_FindSymbol(module, External_DecoratedName(name, argumentCount, types).c_str());
    entry->stdcall = entry->procedure != nullptr;
  }
  // Not found: nothing is added and the library stays loaded.
  if (!entry->procedure) return -1;
  entry->argumentCount = argumentCount;
  std::memcpy(entry->argumentTypes, types, sizeof types);
  entry->resultIsString = resultIsString;
  bool pointers[kExternalArgumentMax] = {};
  for (int32_t i = 0; i < argumentCount; ++i) pointers[i] = types[i] == kExternalTypeString;
  entry->call = ForeignCall::Create(entry->procedure, argumentCount, pointers, resultIsString, entry->stdcall);
  if (!entry->call) return -1;
  void* const procedure = entry->procedure;
  g_external.push_back(std::move(entry));
  if (std::strstr(name, "RegisterCallbacks")) HandCallbacks(procedure);
  return static_cast<int32_t>(g_external.size() - 1);
}

void External_Call(int32_t index, int32_t argumentCount, const RValue* arguments, RValue* result) {
  RValue_SetReal(result, 0.0);
  if (index < 0 || static_cast<size_t>(index) >= g_external.size()) return;
  const ExternalFunction& f = *g_external[static_cast<size_t>(index)];
  if (argumentCount != f.argumentCount || !f.module || !f.call) return;
  if (argumentCount > 0 && !arguments) return;
  ForeignValue values[kExternalArgumentMax];
  for (int32_t i = 0; i < argumentCount; ++i) {
    if (f.argumentTypes[i] == kExternalTypeString) {
      values[i].pointer = AsPointer(arguments[i]);
    } else {
      values[i].number = AsDouble(arguments[i]);
    }
  }
  if (g_startupSettings.extension) return;
  const ForeignValue answer = f.call->Call(values);
  if (f.resultIsString) {
    // The text is copied: the library keeps its own buffer.
    RValue_SetString(result, static_cast<const char*>(answer.pointer));
  } else {
    RValue_SetReal(result, answer.number);
  }
}

void External_Free(const char* dll) {
  if (!dll || !*dll) return;
  // Only compared with the paths loaded: the file need not be there any more.
  const std::string path = Program_GetDirectory() + Path_Normalise(dll);
  void* freed = nullptr;
  for (auto& e : g_external) {
    if (e->dllPath != path || !e->module) continue;
    if (!freed) {
      freed = e->module;
      Platform_FreeLibrary(freed);
    }
    e->module = nullptr;
  }
}

void External_TakePostedEvents() {
  std::vector<std::pair<int32_t, int32_t>> posted;
  {
    std::lock_guard<std::mutex> hold(g_postedLock);
    posted.swap(g_posted);
  }
  for (const auto& [map, subtype] : posted) Async_PostEvent(map, subtype);
}

int32_t External_Count() { return static_cast<int32_t>(g_external.size()); }

const ExternalFunction* External_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_external.size()) return nullptr;
  return g_external[static_cast<size_t>(index)].get();
}

void External_DeleteAll() { g_external.clear(); }
