// The thread object and the named lock: runs, stops, restarts and real
// mutual exclusion.
#include "io/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

int32_t ReturnArgument(CThread* self) { return *static_cast<int32_t*>(self->argument); }

// Polls every 16 ms until asked to stop; counts its polls.
int32_t Poll(CThread* self) {
  auto* polls = static_cast<std::atomic<int>*>(self->argument);
  while (!Thread_StopRequested(self)) {
    ++*polls;
    Thread_Sleep(16);
  }
  return 7;
}

TEST(Thread, AnEntryThatReturnsAtOnceLeavesItsResultAndRunningClear) {
  CThread thread;
  EXPECT_STREQ(thread.mutex->Name(), "TermMutex");
  int32_t value = 42;
  ASSERT_TRUE(Thread_Start(&thread, ReturnArgument, &value));
  Thread_Wait(&thread);
  EXPECT_FALSE(thread.running);
  EXPECT_EQ(thread.exitCode, 42);
  EXPECT_EQ(thread.errorCode, 0u);
  // Started again after its entry returned, it runs again.
  value = 5;
  ASSERT_TRUE(Thread_Start(&thread, ReturnArgument, &value));
  Thread_Wait(&thread);
  EXPECT_EQ(thread.exitCode, 5);
}

TEST(Thread, AStopRequestEndsAPollingEntryWithinAPoll) {
  CThread thread;
  std::atomic<int> polls{0};
  ASSERT_TRUE(Thread_Start(&thread, Poll, &polls));
  EXPECT_TRUE(thread.running);
  while (polls < 2) Thread_Sleep(1);
  const auto asked = std::chrono::steady_clock::now();
  Thread_RequestStop(&thread);
  Thread_Wait(&thread);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
  EXPECT_FALSE(thread.running);
  EXPECT_EQ(thread.exitCode, 7);
}

TEST(Thread, WaitingOnAThreadNeverStartedReturnsAtOnce) {
  CThread thread;
  Thread_Wait(&thread);
  EXPECT_FALSE(thread.running);
}

// Two threads adding to one counter under one lock lose no update.
int32_t AddUnderLock(CThread* self) {
  auto* shared = static_cast<std::pair<CMutex*, int64_t*>*>(self->argument);
  for (int i = 0; i < 200000; ++i) {
    MutexHold hold(shared->first);
    const int64_t v = *shared->second;
    *shared->second = v + 1;
  }
  return 0;
}

TEST(Mutex, ALockExcludesAndTwoOfOneNameAreIndependent) {
  CMutex* lock = Mutex_Init("OggMutex");
  int64_t counter = 0;
  std::pair<CMutex*, int64_t*> shared{lock, &counter};
  CThread a, b;
  ASSERT_TRUE(Thread_Start(&a, AddUnderLock, &shared));
  ASSERT_TRUE(Thread_Start(&b, AddUnderLock, &shared));
  Thread_Wait(&a);
  Thread_Wait(&b);
  EXPECT_EQ(counter, 400000);

  // Another lock of the same name can be held at the same time from another
  // thread.
  CMutex* other = Mutex_Init("OggMutex");
  ASSERT_TRUE(Mutex_Lock(lock));
  std::atomic<bool> took{false};
  CThread c;
  std::pair<CMutex*, std::atomic<bool>*> arg{other, &took};
  ASSERT_TRUE(Thread_Start(&c, [](CThread* self) -> int32_t {
    auto* p = static_cast<std::pair<CMutex*, std::atomic<bool>*>*>(self->argument);
    Mutex_Lock(p->first);
    *p->second = true;
    Mutex_Unlock(p->first);
    return 0;
  }, &arg));
  Thread_Wait(&c);
  EXPECT_TRUE(took);
  Mutex_Unlock(lock);
  Mutex_Free(other);
  Mutex_Free(lock);
}

}  // namespace
