// The process-wide tables that exist before the entry runs: set up once in a
// fixed order, torn down in the reverse order when the process exits.
#pragma once

using GlobalTableStep = void (*)();

// Runs the static set-up (once) and arranges for the exit steps to run in
// reverse order at process exit, followed by Memory_Shutdown.
void GlobalTables_Startup();
// Runs the exit steps now (for tests); a later call does nothing.
void GlobalTables_Shutdown();
