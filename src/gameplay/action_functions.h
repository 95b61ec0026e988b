// The drag-and-drop actions of the "Action.." block (InitActionFunctions,
// gameplay_startup.h): action_functions.cpp holds motion, instances and
// control, action_other_functions.cpp score, drawing, particles and the rest.
#pragma once

#include <string>

struct RValue;
class CInstance;

// The second half of the block, registered after the first.
void Action_RegisterOtherFunctions();

// Destroys the action particle system and the types the actions made, and
// empties the slots.
void Action_FreeParticles();

// Runs a registered script function by name for an action that does exactly
// what it does; nothing when the name is not registered.
void Action_CallBuiltin(const char* name, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The number a value holds, read without conversion (0 for a non-number).
double Action_RawNumber(const RValue* value);
// The text form of a value with '#' as a line break.
std::string Action_ValueText(const RValue* value);
