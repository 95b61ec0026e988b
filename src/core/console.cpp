/*
 * Sends a console line to up to three places: the standard output, a mirror held in memory and a
 * log file. OutputV and OutputLine print first, then ask Recorded whether a log or the mirror
 * wants the line; only then is it built in a stack buffer and passed to Send. The mirror is one
 * string shared by both consoles under g_mirrorLock. Cutting to the buffer's size affects the
 * mirror and the log alone.
 */
#include "core/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/startup_settings.h"

namespace {

TConsole g_debugConsole(TConsole::kDiagnostic);
TConsole g_outputConsole(TConsole::kOutput);

std::mutex g_mirrorLock;
std::string g_mirror;
bool g_mirrorOn = false;
bool g_mirrorAllocated = false;

}  // namespace

TConsole* DebugConsole = &g_debugConsole;
TConsole* OutputConsole = &g_outputConsole;

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
  if (!format) return;
  if (!g_startupSettings.headless) {
    va_list copy;
    // Printing uses up the argument list, and the buffer below needs it again, so the print works
    // on a copy.
    va_copy(copy, args);
    std::vfprintf(stdout, format, copy);
    va_end(copy);
  }
  // A line that goes nowhere (a headless run without a log) is not formatted.
  if (!Recorded()) return;
  char line[kConsoleLineMax];
  std::vsnprintf(line, sizeof line, format, args);
  Send(line);
}

void TConsole::OutputLine(const char* text) {
  // Null prints as an empty line here, while OutputV writes nothing for a null format.
  if (!text) text = "";
  if (!g_startupSettings.headless) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
  }
  if (!Recorded()) return;
  // The line as formatting it would cut it: at most the line's room, less its
  // closing zero, the new line included.
  char line[kConsoleLineMax];
  const size_t length = strnlen(text, sizeof line - 1);
  std::memcpy(line, text, length);
  size_t end = length;
  // A text of 4094 bytes still gets its new line at index 4094 and the zero at 4095; from 4095
  // bytes on there is room for the zero only.
  if (end < sizeof line - 1) line[end++] = '\n';
  line[end] = '\0';
  Send(line);
}

const std::string* TConsole::LogName() const {
  const StartupSettings& settings = g_startupSettings;
  const bool set = kind_ == kDiagnostic ? settings.debugOutputFileSet : settings.outputFileSet;
  const std::string& name = kind_ == kDiagnostic ? settings.debugOutputFile : settings.outputFile;
  return set && !name.empty() ? &name : nullptr;
}

bool TConsole::Recorded() const {
  if (LogName() || Debug_IsConsoleMirrored()) return true;
  if (!g_startupSettings.headless) std::fflush(stdout);
  return false;
}

void TConsole::Send(const char* line) const {
  Debug_AppendConsoleText(line);  // (when mirrored)
  if (const std::string* logName = LogName()) {
    // Opened per line so that a log removed while the game runs comes back;
    // the line is one write at the end of the file.
    const int fd = open(logName->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
      ReportUnopenedLog(*logName, errno);
    } else {
      const size_t length = std::strlen(line);
      for (size_t done = 0; done < length;) {
        const ssize_t n = write(fd, line + done, length - done);
        // A write may take only part of the line, so done moves on by what was taken; an
        // interrupted call is repeated, and another failure gives up the rest of the line.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    }
  }
  if (!g_startupSettings.headless) std::fflush(stdout);
}

void TConsole::ReportUnopenedLog(const std::string& name, int error) const {
  std::lock_guard<std::mutex> lock(reportLock_);
  if (reportedLog_ == name) return;
  reportedLog_ = name;
  std::fprintf(stderr, "%s %s: cannot open the file (%s); its lines are not kept\n",
               kind_ == kDiagnostic ? "-debugoutput" : "-output", name.c_str(), std::strerror(error));
  std::fflush(stderr);
}

void Debug_SetConsoleMirror(bool on) {
  std::lock_guard<std::mutex> lock(g_mirrorLock);
  g_mirrorOn = on;
  if (!on) g_mirror.clear();
}

bool Debug_IsConsoleMirrored() {
  std::lock_guard<std::mutex> lock(g_mirrorLock);
  return g_mirrorOn;
}

void Debug_AppendConsoleText(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(g_mirrorLock);
  if (!g_mirrorOn) return;
  if (!g_mirrorAllocated) {
    g_mirror.reserve(kConsoleMirrorSize);
    g_mirrorAllocated = true;
  }
  // A line that would not fit is dropped whole, never cut.
  const size_t length = std::strlen(text);
  // With 32760 bytes held, a line of 6 fits (32766 < 32767) and one of 7 does not.
  if (g_mirror.size() + length < kConsoleMirrorSize - 1) g_mirror += text;
}

bool Debug_ConsoleMirrorExists() {
  std::lock_guard<std::mutex> lock(g_mirrorLock);
  return g_mirrorAllocated;
}

std::string Debug_TakeConsoleText() {
  std::lock_guard<std::mutex> lock(g_mirrorLock);
  std::string out;
  // Taking and emptying are one step under the lock, so a line added by another thread is neither
  // lost nor handed out twice.
  out.swap(g_mirror);
  return out;
}
