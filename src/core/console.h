// Diagnostic consoles: every line of the run-time's own text and of the game's
// debug messages goes through one of the two global consoles, which print to
// the standard output (unless headless), mirror to the debugger link and append
// to their log file.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>

struct tagIConsole {
  virtual ~tagIConsole() = default;
  virtual bool Slot1(void*, void*) { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
 public:
  enum Kind { kOutput = 0, kDiagnostic = 1 };
  explicit TConsole(Kind kind) : kind_(kind) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  // One line of text as it stands, and a new line: what Output("%s\n", text)
  // writes, without formatting.
  void OutputLine(const char* text);
  Kind kind() const { return kind_; }

 private:
  // Whether a line goes anywhere but the standard output (a log, the
  // debugger's mirror); flushes the standard output when it does not.
  bool Recorded() const;
  void Send(const char* line) const;
  // This console's log file; null without one.
  const std::string* LogName() const;
  // Says on the standard error, once for each name, that the log cannot be
  // opened and why (errno's text): the run goes on without it.
  void ReportUnopenedLog(const std::string& name, int error) const;
  Kind kind_;
  mutable std::mutex reportLock_;
  mutable std::string reportedLog_;  // the last log reported as unopened
};

// The run-time's messages ("-debugoutput" log) and the game's ("-output" log).
extern TConsole* DebugConsole;
extern TConsole* OutputConsole;

constexpr size_t kConsoleLineMax = 4096;

// Mirror of console text for the debugger link: while enabled, each formatted
// line is appended here; the link takes and empties it. The mirror holds at
// most kConsoleMirrorSize - 2 bytes of text: a line that would reach beyond
// is dropped whole.
constexpr size_t kConsoleMirrorSize = 32768;
void Debug_SetConsoleMirror(bool on);
bool Debug_IsConsoleMirrored();
void Debug_AppendConsoleText(const char* text);
std::string Debug_TakeConsoleText();
// Whether the mirror's block was ever made (its first line).
bool Debug_ConsoleMirrorExists();

