// Handlers of the keyboard functions of the "Interaction.." group.
#include "core/args.h"
#include "io/keyboard.h"

void F_KeyboardCheck(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Keyboard_Check(Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}
