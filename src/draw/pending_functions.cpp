// Handlers of the graphics names whose families are not built yet: each
// reports nothing and answers what its function answers when there is nothing
// to act on (no display, window, texture, tile, surface or skeleton state).
#include "core/value.h"
#include "draw/graphic_functions.h"

void Pending_None(RValue*, CInstance*, CInstance*, int, RValue*) {}
void Pending_Zero(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 0.0); }
void Pending_One(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 1.0); }
void Pending_MinusOne(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, -1.0); }
void Pending_EmptyText(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(result, nullptr); }
void Pending_EmptyArray(RValue* result, CInstance*, CInstance*, int, RValue*) {
  Array_CreateReals(result, 0, nullptr);
}
