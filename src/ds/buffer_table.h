// The buffer table: the game names a buffer by its index here. The run-time's
// own users (sockets, the debugger link, save games) take ids the same way.
#pragma once

#include <cstdint>

class IBuffer;

// The buffer of an id, or null for an id outside the table or an empty slot.
IBuffer* Buffer_Get(int32_t id);
// The lowest free id; the table grows (32 slots, then doubling) when full.
// The slot is left empty for the caller to fill.
int32_t Buffer_AllocId();
// A new buffer of a buffer type (0..4) in a new slot; its id. Any other type is
// a fatal error; should the game go on, the id comes back with an empty slot.
int32_t Buffer_New(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer of alignment 1 over memory that already exists.
int32_t Buffer_NewFromMemory(void* data, int32_t size, bool owns);
// Stores a buffer made elsewhere in the lowest free slot; its id.
int32_t Buffer_Adopt(IBuffer* buffer);
// The payload of the pointer value that buffer_get_address gives: the id with
// the slot's serial, so that one kept past buffer_delete names nothing.
uint64_t Buffer_AddressHandle(int32_t id);
// The buffer a handle names now, or null for a stale or forged one.
IBuffer* Buffer_FromHandle(uint64_t handle);
// Its data, or null.
void* Buffer_ResolveAddressHandle(uint64_t handle);
// Deletes the buffer of the slot and empties it.
void Buffer_Free(int32_t id);
// Deletes every buffer and the table (process end and tests).
void Buffer_FreeAll();
int32_t Buffer_TableCount();
