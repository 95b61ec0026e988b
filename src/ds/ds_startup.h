// Start-up and shutdown entries of the data structures and buffers.
#pragma once

void InitDSFunctions();
void InitBufferFunctions();
