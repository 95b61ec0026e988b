/*
 * Holds a first-in, first-out message queue behind a mutex and turns SIGINT and SIGTERM into a
 * lasting quit. The signal handler sets an atomic flag, which peeking and waiting look at before
 * the queue. When the queue is empty, a peek runs the installed event pump and then looks again. A
 * wait uses the installed event wait, or sleeps to the deadline without one.
 */
#include "platform/messages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <deque>
#include <mutex>

#include "platform/clock.h"

namespace {

std::atomic<bool> g_quitSignalled{false};
std::mutex g_queueLock;
std::deque<PlatformMessage> g_queue;
PlatformWindowProc g_windowProc = nullptr;
std::atomic<PlatformEventPump> g_eventPump{nullptr};
std::atomic<PlatformEventWait> g_eventWait{nullptr};
std::atomic<PlatformQuitSignalHook> g_quitSignalHook{nullptr};

void OnQuitSignal(int) {
  // The handler may interrupt code that is about to read errno. The hook runs inside the handler
  // too, so it must keep to async-signal-safe calls.
  const int savedErrno = errno;
  g_quitSignalled.store(true);
  if (PlatformQuitSignalHook hook = g_quitSignalHook.load()) hook();
  errno = savedErrno;
}

bool QueueWaiting() {
  if (g_quitSignalled.load()) return true;
  std::lock_guard<std::mutex> lock(g_queueLock);
  return !g_queue.empty();
}

}  // namespace

void Platform_InstallQuitSignals() {
  struct sigaction sa{};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool Platform_QuitSignalled() { return g_quitSignalled.load(); }

void Platform_SetQuitSignalHook(PlatformQuitSignalHook hook) { g_quitSignalHook.store(hook); }

void Platform_PostMessage(const PlatformMessage& message) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  g_queue.push_back(message);
}

void Platform_PostQuit() { Platform_PostMessage(PlatformMessage{WM_QUIT, 0, 0}); }

bool Platform_PeekMessage(PlatformMessage& message) {
  // A quit signal stays in force: one that arrives while the game is still
  // starting must still end it once it runs.
  if (g_quitSignalled.load()) {
    message = PlatformMessage{WM_QUIT, 0, 0};
    return true;
  }
  if (PlatformEventPump pump = g_eventPump.load()) {
    bool empty;
    {
      std::lock_guard<std::mutex> lock(g_queueLock);
      empty = g_queue.empty();
    }
    // The lock is released by now: a pump that posts messages would otherwise block on the mutex
    // its own thread holds.
    if (empty) pump();
  }
  std::lock_guard<std::mutex> lock(g_queueLock);
  if (g_queue.empty()) return false;
  message = g_queue.front();
  g_queue.pop_front();
  return true;
}

void Platform_DispatchMessage(const PlatformMessage& message) {
  if (g_windowProc) g_windowProc(message);
}

void Platform_ClearMessages() {
  std::lock_guard<std::mutex> lock(g_queueLock);
  g_queue.clear();
  // The one place that lifts a quit signal.
  g_quitSignalled.store(false);
}

bool Platform_WaitMessage(int64_t deadlineMicros) {
  if (QueueWaiting()) return true;
  if (PlatformEventWait wait = g_eventWait.load()) {
    if (wait(deadlineMicros)) return true;
  } else {
    Platform_SleepUntilMicros(deadlineMicros);
  }
  // Looks again, since a message or signal may have come during the wait.
  return QueueWaiting();
}

bool Platform_MessageMayWait() {
  if (QueueWaiting()) return true;
  if (PlatformEventWait wait = g_eventWait.load()) return wait(0);
  // With a pump alone the events cannot be checked without running it, so the answer is a cautious
  // yes.
  return g_eventPump.load() != nullptr;
}

void Platform_SetEventWait(PlatformEventWait wait) { g_eventWait.store(wait); }

void Platform_SetWindowProc(PlatformWindowProc proc) { g_windowProc = proc; }

void Platform_SetEventPump(PlatformEventPump pump) { g_eventPump.store(pump); }
