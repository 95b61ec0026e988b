// Entries of the core whose subjects are not built yet do nothing here; each
// moves to its own file as its subject lands.
#include "core/core_startup.h"

#include "core/code.h"
#include "core/game_options.h"
#include "core/script.h"
#include "core/vm_exec.h"
#include "core/vm.h"

bool g_nativeCodeMode = false;
bool g_javaScriptMode = false;
VMExec* VM_CurrentContext = nullptr;

void Code_Shutdown() {}
bool Script_Prepare() { return true; }
void Script_Init() {}
void Script_Shutdown() {}
void VM_Init() {}
void VM_Shutdown() {}
bool VM_Execute(VMBuffer*, CInstance*, CInstance*, RValue*, RValue*, RValue*, int, RValue*) { return true; }
int Script_Find(const char*) { return -1; }
