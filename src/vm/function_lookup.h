// The function id that code calls a name by: a script (100000 + its index),
// an extension function (500000 + its index), script_execute outside native
// code, or a built-in function (its table index), in that order.
#pragma once

bool Function_Find(const char* name, int* id);
