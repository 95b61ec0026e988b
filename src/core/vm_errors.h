// Execution errors of game code that happen outside the virtual machine's
// knowledge of the running instruction (argument readers, value conversions,
// built-in functions).
#pragma once

void Runtime_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
