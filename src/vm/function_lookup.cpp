/*
 * Turns a name into a function id by trying one source after another and stopping at the first
 * match, so a script hides a built-in of the same name.
 */
#include "vm/function_lookup.h"

#include <cstring>

#include "core/function_table.h"
#include "io/extension.h"
#include "vm/code.h"
#include "vm/script.h"

bool Function_Find(const char* name, int* id) {
  *id = -1;
  if (!name || !*name) return false;
  int n = Script_Find(name);
  if (n >= 0) {
    *id = kScriptFunctionIdBase + n;
    return true;
  }
  n = Extension_FindFunction(name);
  if (n >= 0) {
    *id = kExtensionFunctionIdBase + n;
    return true;
  }
  if (!g_nativeCodeMode && std::strcmp(name, "script_execute") == 0) {
    *id = kScriptExecuteFunctionId;
    return true;
  }
  return Function_FindBuiltin(name, id);
}
