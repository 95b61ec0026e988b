#include "core/vm_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debug/console.h"

// Until the fatal-error report exists the message only reaches the output log,
// and the caller carries on with its fallback result.
void Runtime_Error(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  const size_t n = std::strlen(message);
  const bool endsLine = n > 0 && message[n - 1] == '\n';
  OutputConsole->Output("ERROR!!! :: %s%s", message, endsLine ? "" : "\n");
}
