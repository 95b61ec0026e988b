// Handlers of the font and alignment functions of the "Graphic.." group.
#include "core/args.h"
#include "draw/graphic_functions.h"
#include "draw/text.h"

void F_DrawSetFont(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text_SetFont(Arg_GetInt32(a, 0));
}

void F_DrawSetHAlign(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text_SetHAlign(Arg_GetInt32(a, 0));
}

void F_DrawSetVAlign(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Text_SetVAlign(Arg_GetInt32(a, 0));
}
