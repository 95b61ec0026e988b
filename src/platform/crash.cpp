#include "platform/crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <initializer_list>
#include <typeinfo>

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

// What the C++ library calls when an exception is not caught: the
// exception's type and message on standard error, then abort (which the
// crash handlers report). It takes the place of the library's own handler of
// this name, which prints the type's name demangled: that one brings the
// library's demangler and its tables of addresses into the program, which
// the loader relocates at every start. The type's name is printed as the
// compiler encodes it.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  static bool entered = false;
  if (entered) {
    std::fputs("terminate called recursively\n", stderr);
    std::abort();
  }
  entered = true;
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    const char* name = type->name();
    std::fprintf(stderr, "terminate called after throwing an instance of '%s'\n", name + (name[0] == '*'));
    try {
      throw;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "  what():  %s\n", e.what());
    } catch (...) {
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}
}  // namespace __gnu_cxx
