// Start-up entries of the script object runtime.
#pragma once

void JS_InitRuntime();
void JS_PublishResourceNames();
