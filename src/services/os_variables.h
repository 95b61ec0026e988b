// The built-in variables that describe the platform.
#pragma once

constexpr int kOSVariableCount = 6;

// Registers os_type, os_device, os_version, os_browser, browser_width and
// browser_height, read-only, in that order.
void InitOSVariables();
