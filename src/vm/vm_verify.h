// A check of code that did not come with the game (a debugger's watch) before
// the machine runs it. The machine trusts the type codes of an instruction to
// say what the stack items under it are: a text or a whole value read from
// the bytes of a number would be a pointer made up by the sender. The check
// walks every path of the code with the kinds of the items each instruction
// leaves (a number, a text, a whole value), and takes only code whose every
// instruction finds the kinds its type codes name, whose branches land on
// instructions further on (a watch is an expression: it has no loops and
// always ends), whose stack stays within a limit, and which ends with nothing
// left on the stack but what it returns.
#pragma once

#include <cstdint>

// Whether the code may run; why holds a short reason when it may not.
bool VM_VerifyUntrustedCode(const uint8_t* words, int32_t length, int32_t stackBytes, const char** why = nullptr);

// The words of the untrusted code that is running (null when none): a
// variable whose scope comes from the stack is refused there when the scope
// would take further values off the stack, which the check could not see.
extern const uint8_t* g_vmUntrustedWords;
