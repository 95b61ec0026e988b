// The CRC-32 register (reflected polynomial 0xEDB88320, no final inversion)
// that hashes map keys and variable names and checks reliable datagrams.
#pragma once

#include <cstddef>
#include <cstdint>

// The register after the text's bytes up to its NUL; 0xFFFFFFFF for null or "".
uint32_t CRC32_HashString(const char* text);
// The register after count bytes; 0xFFFFFFFF when count is below 1.
uint32_t CRC32_HashBytes(const void* bytes, int64_t count);
