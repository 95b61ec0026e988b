// Start-up entries of the script object runtime.
#pragma once

// Makes the runtime's kept prototypes and sets up the global object and scope
// (JavaScript mode, once per load).
void JS_InitRuntime();
// Forgets them (a new game, shutdown).
void JS_ShutdownRuntime();
void JS_PublishResourceNames();
