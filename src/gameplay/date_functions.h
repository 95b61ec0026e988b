// The date_* script functions of the "Misc.." block.
#pragma once

// Registers the date_* functions in their order.
void InitDateFunctions();
