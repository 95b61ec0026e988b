// Start-up and shutdown entries of the data structures and buffers.
#pragma once

void CRC32_InitTable();
void InitDSFunctions();
void InitBufferFunctions();
