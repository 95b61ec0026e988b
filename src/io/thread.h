// The run-time's own worker threads and the named locks they share with the
// main thread. A thread object is started, asked to stop under its own
// "TermMutex" and waited for; an owner may also start it again once its entry
// has returned (the audio-group loader does). Each CMutex is a lock of its
// own: the name is only a label.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class CMutex {
 public:
  explicit CMutex(const char* name);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  const char* Name() const { return name_; }
  // Waits until the calling thread holds the lock; always true.
  bool Lock();
  void Unlock();

 private:
  char* name_ = nullptr;
  std::mutex lock_;
};

CMutex* Mutex_Init(const char* name);
bool Mutex_Lock(CMutex* mutex);
void Mutex_Unlock(CMutex* mutex);
// Destroys the mutex, which must not be held.
void Mutex_Free(CMutex* mutex);

// Holds a mutex for a scope: every way out of the scope releases it.
class MutexHold {
 public:
  explicit MutexHold(CMutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexHold() { mutex_->Unlock(); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  CMutex* mutex_;
};

class CThread {
 public:
  using Entry = int32_t (*)(CThread* thread);

  // Creates the thread's "TermMutex"; nothing runs yet.
  CThread();
  // Waits for a thread that still runs, then frees the mutex.
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  std::thread handle;      // not joinable until started; stays so after a failed start
  uint32_t errorCode = 0;  // the system's code of a failed start
  bool stop = false;       // guarded by mutex
  std::atomic<bool> running{false};
  void* argument = nullptr;
  Entry entry = nullptr;
  CMutex* mutex = nullptr;
  std::atomic<int32_t> exitCode{0};  // the entry's result once it has returned
};

// Stores entry and argument, sets running and starts the thread on them. False
// (error code set, running clear) when the system cannot make the thread. The
// stop flag is left as it is. A thread object whose previous run has ended is
// started again.
bool Thread_Start(CThread* thread, CThread::Entry entry, void* argument);
// Blocks until the thread has ended; at once when it never started.
void Thread_Wait(CThread* thread);
void Thread_Sleep(int32_t milliseconds);
// The owner's stop request and the entry's check of it, both under the
// thread's mutex.
void Thread_RequestStop(CThread* thread);
bool Thread_StopRequested(CThread* thread);
