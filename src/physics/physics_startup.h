// Start-up entries of the physics wrapper.
#pragma once

void Physics_RegisterFunctions();
void Physics_InstallAssertHandler();
