// Process-wide modes of the code that the run-time executes, fixed at load.
#pragma once

// The game's code is native functions bound through the link record rather
// than bytecode in the container.
extern bool g_nativeCodeMode;
// Script-object semantics for the virtual machine and the loaders.
extern bool g_javaScriptMode;
