// Lets a test run code that reports game-code errors: the report is composed
// and logged as in a game, but the error routines return (as they do for a
// game launched by another one) instead of ending the process. Everything the
// consoles print meanwhile is collected; the error state is put back after.
#pragma once

#include <string>

class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  // The console text since the last call. Also clears the abort flag, so the
  // next error is reported again.
  std::string Take();

 private:
  bool showErrors_;
  bool everyErrorFatal_;
};
