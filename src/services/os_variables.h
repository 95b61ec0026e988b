// The built-in variables that describe the platform.
#pragma once

constexpr int kOSVariableCount = 6;

// Registers os_type, os_device, os_version, os_browser, browser_width and
// browser_height, read-only, in that order; the start-up runs it right after
// BuiltinVariable_Init, so that they follow the machine's own catalogue.
void InitOSVariables();
