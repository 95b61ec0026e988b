/*
 * Passes the address of the first script argument to Debug_ShowMessage and leaves the result
 * unset.
 */
#include "gameplay/debug_functions.h"

#include "core/args.h"
#include "gameplay/debug_message.h"

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Debug_ShowMessage(&a[0]);
}
