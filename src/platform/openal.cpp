#include "platform/openal.h"

#include <mutex>

std::atomic<int> g_openAlState{static_cast<int>(OpenAlState::kDirect)};

namespace {

std::mutex g_openMutex;
void (*g_opener)() = nullptr;

void SetState(OpenAlState state) { g_openAlState.store(static_cast<int>(state), std::memory_order_release); }

OpenAlState State() { return static_cast<OpenAlState>(g_openAlState.load(std::memory_order_acquire)); }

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
    if (State() != OpenAlState::kDeferred) return State() == OpenAlState::kOpen;
    opener = g_opener;
    // The opener's own calls go straight through.
    SetState(OpenAlState::kOpen);
  }
  opener();
  return true;
}

bool OpenAl_IsOpen() { return State() == OpenAlState::kOpen; }

bool OpenAl_IsDeferred() { return State() == OpenAlState::kDeferred; }

void OpenAl_BeginClose() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  if (State() == OpenAlState::kDeferred) SetState(OpenAlState::kClosing);
}

void OpenAl_Closed() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  g_opener = nullptr;
  SetState(OpenAlState::kDirect);
}
