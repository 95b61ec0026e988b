// No extension package is read yet: the game data's EXTN chunk is accepted and
// no function is found by name.
#include "io/extension.h"

void Extension_Load(const uint8_t*, uint32_t) {}
bool Extension_Prepare() { return true; }
int Extension_FindFunction(const char*) { return -1; }
bool Extension_CallFunction(int, int, RValue*, RValue*) { return false; }
