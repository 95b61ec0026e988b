// The game's debug messages: a value's text and a newline on the output
// console (standard output unless headless, and the "-output" log).
#pragma once

struct RValue;

void Debug_ShowMessage(const RValue* value);
