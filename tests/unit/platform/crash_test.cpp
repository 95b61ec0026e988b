/*
 * Provokes crashes, uncaught exceptions and a termination signal, and checks what the process
 * prints, returns or queues. The fatal cases run in child processes, by fork or death test, so the
 * test runner survives them. The signal case runs in the runner itself, so it has to clean up the
 * message queue and signal handlers.
 */
#include "platform/crash.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "platform/messages.h"

namespace {

#ifndef QZ_SANITIZED
TEST(HeadlessCrash, PrintsOneLineAndExitsOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    Platform_InstallHeadlessCrashHandlers();
    raise(SIGSEGV);
    // Reached only if raise returns; 42 then fails the check for exit status 1.
    _exit(42);
  }
  // While the parent holds a write end, read would never see end of file from a silent child.
  close(fds[1]);
  char buf[256] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "Exception detected during the unit tests!\n");
}
#endif

void BurstTheBoiler() { throw std::runtime_error("the boiler burst"); }
// An exception leaving a noexcept function calls std::terminate, so no outer catch can take it
// first.
void CallWithoutExceptions(void (*routine)()) noexcept { routine(); }

// An exception nobody catches ends the process with its type and message on
// standard error, and without one, with a line that says so.
TEST(UncaughtException, PrintsItsTypeAndMessageThenAborts) {
  EXPECT_DEATH(CallWithoutExceptions(BurstTheBoiler),
               "terminate called after throwing an instance of '[^']*runtime_error'\n  what\\(\\):  the boiler burst");
  EXPECT_DEATH(std::terminate(), "terminate called without an active exception");
}

TEST(QuitSignal, BecomesTheQuitMessage) {
  Platform_ClearMessages();
  Platform_InstallQuitSignals();
  raise(SIGTERM);
  PlatformMessage m;
  ASSERT_TRUE(Platform_PeekMessage(m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_QUIT));
  // It stays in force for every later pump.
  ASSERT_TRUE(Platform_PeekMessage(m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_QUIT));
  Platform_ClearMessages();
  EXPECT_FALSE(Platform_PeekMessage(m));
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

}  // namespace
