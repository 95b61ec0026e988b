// The check of code before the machine runs it. The machine trusts the type
// codes of an instruction to say what the stack items under it are: a text,
// a whole value or a with-block's record read from the bytes of a number
// would be a pointer made up by whoever wrote the code. So every code record
// of a game is checked once, when the game is loaded, and a debugger's watch
// before it runs: every path of the code is walked with the kind of each
// stack item (a real, an int32, a text, a whole value, a with-block's record
// ...), loops until the kinds at every instruction settle, and the code is
// taken only when every instruction finds the kinds its type codes name,
// every branch lands on the start of an instruction, the ways into an
// instruction bring the same kinds, popenv takes the record of its own
// pushenv, calls take no more arguments than the stack holds, and returns
// leave nothing that would be lost. The kinds the check finds also say what
// a run that ends on an error leaves on its stack, so that it is released.
#pragma once

#include <cstdint>
#include <vector>

// What an item of the value stack holds.
enum class VMItemKind : uint8_t { kReal, kFloat, kInt32, kInt64, kBool, kText, kValue, kWith };

// Bytes an item of the kind takes on the stack.
int VM_ItemKindBytes(VMItemKind kind);

// The most bytes the items of one call may take on the stack.
constexpr int32_t kVMVerifyStackBytes = 1 << 20;

// What the checked code may do.
struct VMVerifyRules {
  // The object (JavaScript) forms of the instructions.
  bool objectMode = false;
  // A debugger's watch: an expression that ends, stores nothing, has no
  // with-blocks and leaves nothing on the stack but its value; its numbers
  // may be read as numbers of another width.
  bool watch = false;
  int32_t stackBytes = kVMVerifyStackBytes;
  // The function ids of "@@try_hook@@" (whose arguments name where an
  // exception goes on) and "@@throw@@" (which does not return); -1 when none.
  int32_t tryHook = -1;
  int32_t throwFunction = -1;
};

// The rules for the code of the loaded game.
VMVerifyRules VM_GameVerifyRules();

struct VMVerifyFailure {
  int32_t offset = 0;     // of the instruction, from the first word
  char reason[160] = {};  // such as "pops a text where an int32 lies"
};

// Where checked code sets an exception handler: the call of "@@try_hook@@"
// at callPc, and the addresses its constant arguments name (-1 for none),
// which the check has walked as the handler's start.
struct VMTryHandlerSite {
  int32_t callPc;
  int32_t catchAddress;
  int32_t finallyAddress;
};

// Whether the code (length bytes of words; it runs from start) may run; the
// places it sets exception handlers go to handlers when given.
bool VM_VerifyCode(const uint8_t* words, int32_t length, int32_t start, const VMVerifyRules& rules,
                   VMVerifyFailure* failure = nullptr, std::vector<VMTryHandlerSite>* handlers = nullptr);

// The items on the stack when the instruction at pc starts, the first pushed
// first, and how many of the top ones the instruction takes. False when the
// code does not verify or no path reaches pc.
bool VM_VerifiedItemsAt(const uint8_t* words, int32_t length, int32_t start, const VMVerifyRules& rules, int32_t pc,
                        std::vector<VMItemKind>* items, int32_t* taken);

// A debugger's watch (the watch rules, objects off); why holds a short reason
// when it may not run.
bool VM_VerifyUntrustedCode(const uint8_t* words, int32_t length, int32_t stackBytes, const char** why = nullptr);

// The words of the untrusted code that is running (null when none).
extern const uint8_t* g_vmUntrustedWords;

// Whether every code record of the loaded game was checked: set when the
// load's check passes, cleared when a game's code is loaded. The decoded
// form of a record's code made while it is set (of words in the game's
// container, not a buffer of the debugger's own) is marked checked, and
// native code made from it leaves out what the check proves (that a record
// finds the items it takes on the stack).
extern bool g_vmCodeVerified;
