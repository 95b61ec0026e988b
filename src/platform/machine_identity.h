// The identity of the machine the run-time runs on.
#pragma once

#include <string>

// The machine's identity text (/etc/machine-id), or "NOT SUPPORTED" when the
// machine has none.
void Platform_GetMachineGuid(std::string& out);
