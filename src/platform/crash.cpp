#include "platform/crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr char kCrashText[] = "Exception detected during the unit tests!\n";
alignas(16) char g_altStack[64 * 1024];

void OnCrash(int) {
  // Only async-signal-safe calls here.
  ssize_t ignored = write(STDOUT_FILENO, kCrashText, sizeof kCrashText - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

void Platform_InstallHeadlessCrashHandlers() {
#ifdef QZ_SANITIZED
  return;  // the sanitizers report crashes themselves
#endif
  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void Headless_ErrorHandler(int type, const char* file, int line, const char* function) {
  std::printf("Error type %d at %s line %d in %s", type, file ? file : "", line,
              function ? function : "");
  std::fflush(stdout);
  std::exit(1);
}
