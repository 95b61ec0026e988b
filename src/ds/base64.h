// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) over memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes 4 * ceil(length / 3) characters; a NUL follows only a padded group, so
// callers pass a zero-filled output of at least (4 * length) / 3 + 4 bytes.
void Base64_Encode(const void* source, size_t length, char* out);
// Decodes up to the NUL, the first "=" or the first character outside the
// alphabet; never writes more than capacity - 1 bytes, and a NUL after them
// when addTerminator is set and there is room. Returns the bytes decoded.
size_t Base64_Decode(const char* text, size_t capacity, uint8_t* out, bool addTerminator);
