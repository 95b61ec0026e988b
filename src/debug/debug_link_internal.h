// Inside the debugger link: the field readers and writers of its packets and
// the entries its parts share.
#pragma once

#include <cstdint>

#include "ds/buffer.h"

struct qzSocket;

// Little-endian fields at the buffer's position. A read that runs past the
// request's end gives 0 and leaves the position at the end.
inline void DebugLink_PutBytes(IBuffer* b, const void* bytes, int32_t n) { b->WriteBytes(bytes, 1, n); }
inline void DebugLink_PutU32(IBuffer* b, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  DebugLink_PutBytes(b, bytes, 4);
}
inline void DebugLink_PutU64(IBuffer* b, uint64_t v) {
  DebugLink_PutU32(b, static_cast<uint32_t>(v));
  DebugLink_PutU32(b, static_cast<uint32_t>(v >> 32));
}
inline void DebugLink_PutU8(IBuffer* b, uint8_t v) { DebugLink_PutBytes(b, &v, 1); }
// The bytes left to read in a request.
inline int32_t DebugLink_Left(const IBuffer* b) {
  const int32_t end = b->size;
  return b->position < end ? end - b->position : 0;
}
uint32_t DebugLink_GetU32(IBuffer* b);
uint64_t DebugLink_GetU64(IBuffer* b);
double DebugLink_GetF64(IBuffer* b);
uint8_t DebugLink_GetU8(IBuffer* b);

// Link control (debug_link.cpp).
void Debug_SetConnected(bool connected);
void Debug_Step(int32_t mode);
void Debug_ClearBreakpoints();
void Debug_PickInstance();
int32_t Debug_PickedInstanceId();
// The average of the frame rates counted since the last call (0 when none);
// the sum and count start again.
void Debug_TakeFrameRate(int32_t* average);
void Debug_Ping();
void DebuggerDestroyIPSocket();
// Bytes in use on the process heap; the reserved second value is always 0.
uint32_t Debug_GetHeapUsage(uint64_t* reserved);
// The heap figure less the link's own blocks.
uint32_t Debug_GameMemory();
// The connection's reply buffer (made on first use).
IBuffer* Debug_ReplyBuffer();
// Whether the caller is the main thread, which owns the window and the
// graphics device (not the poll thread of a modal dialog).
bool Debug_OnMainThread();
// The port the link listens on, or -1 without a server.
int32_t Debug_ListeningPort();

// The protocol (debug_protocol.cpp).
void DebugSocket_Send(qzSocket* connection, const void* bytes, int32_t length);
void Debug_ProcessCommandPacket(uint32_t command, qzSocket* connection, IBuffer* reply, const uint8_t* bytes,
                                int32_t length);
void Debug_ReadCommand(int32_t subCommand, IBuffer* reply, IBuffer* request);
void Debug_SendFrameInfo(IBuffer* request, IBuffer* reply);
void Debug_SendCallState(IBuffer* request, IBuffer* reply);

// Game structure and views (debug_views.cpp).
void Debug_SendGameStructure(qzSocket* connection, IBuffer* reply);
void Debug_EvaluateWatches(IBuffer* request, IBuffer* reply);
void Debug_SendArrays(IBuffer* request, IBuffer* reply);
void Debug_SendBuffers(IBuffer* request, IBuffer* reply);
void Debug_SendImages(IBuffer* request, IBuffer* reply);
