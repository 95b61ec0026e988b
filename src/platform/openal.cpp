/*
 * Loads OpenAL and ALUT at run time and keeps the state that decides whether a wrapped call runs
 * or is skipped. A call that finds the state other than kOpen lands in OpenAl_ReadySlow, which
 * loads the libraries, runs the stored opener or answers false. The expected order is
 * OpenAl_Defer, the first call, OpenAl_BeginClose, then OpenAl_Closed. The state changes only
 * under g_openMutex but is read without it.
 */
#include "platform/openal.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

// The pointers start null and are written inside the call_once of Loaded(), before kOpen is
// stored.
OpenAlLibrary g_openAl;
std::atomic<int> g_openAlState{static_cast<int>(OpenAlState::kDirect)};

namespace {

std::mutex g_openMutex;
void (*g_opener)() = nullptr;
bool g_openalLoaded = false;

// The release store pairs with the acquire loads in State() and OpenAl_Ready(), so a thread that
// sees kOpen also sees the filled function table.
void SetState(OpenAlState state) { g_openAlState.store(static_cast<int>(state), std::memory_order_release); }

OpenAlState State() { return static_cast<OpenAlState>(g_openAlState.load(std::memory_order_acquire)); }

// ALUT's own dependency on OpenAL finds the library already loaded.
bool LoadLibraries(std::string* reason) {
  void* openal = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
  // ALUT is tried only once OpenAL is in, so dlerror() below speaks of the first library that
  // failed. The handles are never closed, which keeps the looked-up pointers valid.
  void* alut = openal ? dlopen("libalut.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!alut) {
    const char* why = dlerror();
    *reason = why ? why : "not found";
    return false;
  }
// The wrapper macros of openal.h expand only before an opening parenthesis, so a bare name here
// still means the table member and the library's symbol.
#define QZ_OPENAL_LOOKUP(library, name)                                                \
  g_openAl.name = reinterpret_cast<decltype(g_openAl.name)>(dlsym(library, #name)); \
  if (!g_openAl.name) {                                                                \
    *reason = "no " #name;                                                             \
    return false;                                                                      \
  }
#define QZ_OPENAL_LOOKUP_AL(name) QZ_OPENAL_LOOKUP(openal, name)
#define QZ_OPENAL_LOOKUP_ALUT(name) QZ_OPENAL_LOOKUP(alut, name)
  QZ_OPENAL_FUNCTIONS(QZ_OPENAL_LOOKUP_AL)
  QZ_ALUT_FUNCTIONS(QZ_OPENAL_LOOKUP_ALUT)
#undef QZ_OPENAL_LOOKUP_ALUT
#undef QZ_OPENAL_LOOKUP_AL
#undef QZ_OPENAL_LOOKUP
  return true;
}

// Loads the libraries once; false (the reason printed once) when they are missing.
bool Loaded() {
  // A thread that comes during the load waits for it, and a failed load is not tried again.
  static std::once_flag once;
  std::call_once(once, [] {
    std::string reason;
    g_openalLoaded = LoadLibraries(&reason);
    if (!g_openalLoaded) std::fprintf(stderr, "OpenAL could not be loaded (%s): the game runs without sound\n", reason.c_str());
  });
  return g_openalLoaded;
}

}  // namespace

void OpenAl_Defer(void (*opener)()) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  g_opener = opener;
  SetState(opener ? OpenAlState::kDeferred : OpenAlState::kDirect);
}

bool OpenAl_Open() {
  if (State() != OpenAlState::kDeferred) return State() == OpenAlState::kOpen;
  void (*opener)() = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    // Another thread may have opened or closed while this one waited for the lock, so the state is
    // asked again.
    if (State() != OpenAlState::kDeferred) return State() == OpenAlState::kOpen;
    if (!Loaded()) {
      SetState(OpenAlState::kClosing);
      return false;
    }
    opener = g_opener;
    // The opener's own calls go straight through.
    SetState(OpenAlState::kOpen);
  }
  // Runs after the lock is released, because an opener that finds no device calls
  // OpenAl_OpenFailed, which takes the same non-recursive mutex. That call also explains why the
  // state is read again below.
  opener();
  return State() == OpenAlState::kOpen;
}

bool OpenAl_ReadySlow() {
  switch (State()) {
    case OpenAlState::kOpen:
      return true;
    case OpenAlState::kDirect:
      return Loaded();
    case OpenAlState::kDeferred:
      return OpenAl_Open();
    case OpenAlState::kClosing:
      return false;
  }
  return false;
}

void OpenAl_OpenFailed() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  SetState(OpenAlState::kClosing);
}

bool OpenAl_IsOpen() { return State() == OpenAlState::kOpen; }

bool OpenAl_IsDeferred() { return State() == OpenAlState::kDeferred; }

void OpenAl_BeginClose() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  // An open context keeps kOpen, so the calls that tear it down still go through.
  if (State() == OpenAlState::kDeferred) SetState(OpenAlState::kClosing);
}

void OpenAl_Closed() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  g_opener = nullptr;
  SetState(OpenAlState::kDirect);
}
