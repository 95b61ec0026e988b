/*
 * Wraps the standard mutex and thread in objects that the run-time's workers share with their
 * owners. An owner starts a thread object, requests a stop under its mutex and then waits; the
 * entry polls for that request and returns by itself, as nothing here interrupts it.
 */
#include "io/thread.h"

#include <chrono>
#include <system_error>

#include "core/memory_manager.h"

CMutex::CMutex(const char* name) : name_(QZ_STRDUP(name ? name : "")) {}

CMutex::~CMutex() { MemoryManager_Free(name_); }

bool CMutex::Lock() {
  lock_.lock();
  return true;
}

void CMutex::Unlock() { lock_.unlock(); }

CMutex* Mutex_Init(const char* name) { return new CMutex(name); }
bool Mutex_Lock(CMutex* mutex) { return mutex->Lock(); }
void Mutex_Unlock(CMutex* mutex) { mutex->Unlock(); }
void Mutex_Free(CMutex* mutex) { delete mutex; }

namespace {

// The routine the new thread starts on: the entry, then running goes clear.
void Thread_Run(CThread* thread) {
  // The exit code is stored before running goes clear, so whoever sees running false can read this
  // run's result.
  thread->exitCode = thread->entry(thread);
  thread->running = false;
}

}  // namespace

CThread::CThread() : mutex(Mutex_Init("TermMutex")) {}

CThread::~CThread() {
  // The entry may still lock the mutex, so the wait comes first. It requests no stop: an entry
  // that loops until asked must have been asked already, or this blocks.
  Thread_Wait(this);
  Mutex_Free(mutex);
}

bool Thread_Start(CThread* thread, CThread::Entry entry, void* argument) {
  // A previous run has returned (the owner saw running clear): collect it.
  if (thread->handle.joinable()) thread->handle.join();
  thread->argument = argument;
  thread->entry = entry;
  thread->errorCode = 0;
  // Set before the thread exists: a short entry could otherwise finish and clear it first, and
  // this store would then leave it true for good.
  thread->running = true;
  try {
    thread->handle = std::thread(Thread_Run, thread);
  } catch (const std::system_error& e) {
    thread->errorCode = static_cast<uint32_t>(e.code().value());
    thread->running = false;
    return false;
  }
  return true;
}

void Thread_Wait(CThread* thread) {
  if (thread->handle.joinable()) thread->handle.join();
}

void Thread_Sleep(int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Thread_RequestStop(CThread* thread) {
  MutexHold hold(thread->mutex);
  thread->stop = true;
}

bool Thread_StopRequested(CThread* thread) {
  MutexHold hold(thread->mutex);
  return thread->stop;
}
