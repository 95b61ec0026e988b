// The debugger link's packets: reading one request, dispatching its command
// or its batch of sub-commands, and the control, frame-information,
// call-state and inspection replies. Every request is outside input: counts
// stop at the packet's end, texts are cut to the bytes it holds, and a field
// read past its end is 0.
#include <cstring>
#include <memory>

#include "core/debug_handles.h"
#include "core/value.h"
#include "core/console.h"
#include "debug/debug_link.h"
#include "debug/debug_link_internal.h"
#include "debug/profiler.h"
#include "io/net_socket.h"
#include "io/net_wire.h"
#include "platform/sockets.h"
#include "vm/breakpoints.h"
#include "debug/debug_state.h"
#include "debug/debug_values.h"
#include "vm/vm_exec.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/run_state.h"

namespace {

// The one command whose body is a count and a run of sub-commands, all answered in a single reply.
constexpr uint32_t kBatchCommand = 19;
// How long a reply waits for a debugger that does not read it before the
// rest is given up; the game stands still meanwhile.
constexpr int32_t kDebugSendWaitMs = 5000;

// Patches the u32 at offset with value, leaving the position where it was.
void PatchU32(IBuffer* buffer, int32_t offset, uint32_t value) {
  const int32_t end = buffer->position;
  buffer->Seek(0, offset);
  DebugLink_PutU32(buffer, value);
  buffer->Seek(0, end);
}

// Sends the reply written so far with its length word set.
void SendReply(qzSocket* connection, IBuffer* reply) {
  const int32_t length = reply->position;
  // The length covers the header too: the reply to command 15, a header and one u32, carries 16.
  PatchU32(reply, 4, static_cast<uint32_t>(length));
  DebugSocket_Send(connection, reply->data, length);
}

// Twelve bytes: the magic, a length word at offset 4 that stays 0 until SendReply patches it, and
// the command at offset 8. The body follows at offset 12.
void WriteReplyHeader(IBuffer* reply, uint32_t command) {
  DebugLink_PutU32(reply, kNetDebuggerMagic);
  DebugLink_PutU32(reply, 0);
  DebugLink_PutU32(reply, command);
}

// A request's count: the number of entries of at least entrySize bytes that
// the rest of the request can hold, at most the count sent.
int32_t BoundedCount(IBuffer* request, uint32_t sent, int32_t entrySize) {
  const int32_t sentCount = static_cast<int32_t>(sent);
  // A count of 0x80000000 or more turns negative in the cast and is treated as no entries.
  if (sentCount <= 0) return 0;
  // Callers read the count in the argument list, so by now the position is past it and only entry
  // bytes are measured. With 30 bytes left and entries of 12, a sent count of 1000 comes down to
  // 2.
  const int32_t fits = DebugLink_Left(request) / entrySize;
  return sentCount < fits ? sentCount : fits;
}

}  // namespace

uint32_t DebugLink_GetU32(IBuffer* b) {
  uint8_t bytes[4] = {};
  if (DebugLink_Left(b) < 4) {
    // The odd bytes are dropped, so every later field of the request reads as 0 too instead of
    // starting in the middle of a word.
    b->position = b->size;
    return 0;
  }
  b->ReadBytes(bytes, 1, 4);
  return NetWire_GetU32(bytes);
}

uint64_t DebugLink_GetU64(IBuffer* b) {
  // All eight bytes are asked for at once; with six left, reading word by word would return a low
  // half as if it were the whole value.
  if (DebugLink_Left(b) < 8) {
    b->position = b->size;
    return 0;
  }
  // Two statements fix the order of the reads; inside one expression the compiler could take the
  // high word first.
  const uint64_t low = DebugLink_GetU32(b);
  const uint64_t high = DebugLink_GetU32(b);
  return low | (high << 32);
}

double DebugLink_GetF64(IBuffer* b) {
  const uint64_t bits = DebugLink_GetU64(b);
  double value = 0.0;
  // Copying the bits reinterprets them as a double without breaking the aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint8_t DebugLink_GetU8(IBuffer* b) {
  if (DebugLink_Left(b) < 1) return 0;
  uint8_t v = 0;
  b->ReadBytes(&v, 1, 1);
  return v;
}

void Debug_WriteString(IBuffer* buffer, const char* text) {
  if (!text) text = "<null>";
  const size_t length = std::strlen(text) + 1;
  // The text "ab" goes as the length 3 and three bytes, a null one as 7 and "<null>" with its NUL.
  DebugLink_PutU32(buffer, static_cast<uint32_t>(length));
  DebugLink_PutBytes(buffer, text, static_cast<int32_t>(length));
}

char* Debug_ReadString(IBuffer* buffer) {
  const uint32_t sent = DebugLink_GetU32(buffer);
  const uint32_t left = static_cast<uint32_t>(DebugLink_Left(buffer));
  const uint32_t n = sent < left ? sent : left;
  // The extra zeroed byte ends the text even when the sender left out its NUL or the length was
  // cut to what is left. The caller owns the block.
  char* text = new char[n + 1]();
  if (n > 0) buffer->ReadBytes(text, 1, static_cast<int32_t>(n));
  return text;
}

void DebugSocket_Send(qzSocket* connection, const void* bytes, int32_t length) {
  if (!connection || !bytes) return;
  // A large reply (the game structure, thousands of buffer pages) does not
  // fit the connection's send buffer at once: the rest goes as the debugger
  // reads. A debugger that reads nothing for the whole wait loses the rest.
  const auto* at = static_cast<const uint8_t*>(bytes);
  int32_t sent = 0;
  while (sent < length) {
    // May take only part of the bytes; the loop goes on from what was accepted.
    const int32_t n = Socket_SendRaw(connection, at + sent, length - sent);
    if (n > 0) {
      sent += n;
      continue;
    }
    // Only a full send buffer is worth waiting for; a result of 0, another error or a wait that
    // runs out ends the send. Each wait starts its time anew, so a slow but steady reader can hold
    // the game longer than one wait in total.
    if (n == 0 || Socket_LastError() != kSockErrWouldBlock ||
        Sock_WaitWritable(connection->handle, kDebugSendWaitMs) != 1) {
      break;
    }
  }
  // Static, so only the first cut reply of the run is reported and a stalled debugger does not
  // flood the console.
  static bool reportedCut = false;
  if (sent < length && !reportedCut) {
    reportedCut = true;
    DebugConsole->Output("Debugger: a reply of %d bytes was cut after %d: the debugger did not read it\n", length,
                         sent);
  }
}

void ProcessDebugPacket(qzSocket* connection, IBuffer* reply, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < static_cast<int32_t>(kNetDebuggerMinSize)) return;
  // A request keeps its command at offset 12 and its arguments from offset 16, four bytes later
  // than a reply does.
  const uint32_t command = NetWire_GetU32(bytes + 12);
  switch (command) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case kBatchCommand:
      // These commands answer with one reply built by Debug_ReadCommand. Pause, resume, step,
      // breakpoints and restart below only change state and send nothing back.
      Debug_ProcessCommandPacket(command, connection, reply, bytes, length);
      return;
    case 2:
      Debug_SendGameStructure(connection, reply);
      return;
    case 3:
      Profiler_SetPaused(true);
      DebugStepRequest.code = nullptr;
      DebugStepRequest.line = -1;
      Debug_SetPaused(true);
      // Polled from inside running code (a long run or a dialog it opened):
      // the code stops at its next instruction. Between frames the next
      // frame's step is skipped instead.
      if (VM_CurrentContext) DebugPauseRequest = 1;
      return;
    case 4:
      // Reset before the pause lifts, so the resumed code does not meet the kind of an earlier
      // step.
      DebugStepRequest.kind = -1;
      Debug_SetPaused(false);
      return;
    case 6: {
      // The mode is optional: a request shorter than 20 bytes does not hold it and steps with mode
      // 0.
      const uint32_t mode = length >= 20 ? NetWire_GetU32(bytes + 16) : 0;
      Debug_Step(static_cast<int32_t>(mode));
      return;
    }
    case 9: {
      Buffer_Standard request(const_cast<uint8_t*>(bytes), length, kBufferFixed, 1, false);
      request.Seek(0, 16);
      // Each entry is a u64 address and a u32 flag, 12 bytes; a nonzero flag sets the breakpoint
      // and 0 removes it.
      const int32_t count = BoundedCount(&request, DebugLink_GetU32(&request), 12);
      for (int32_t i = 0; i < count; ++i) {
        const uint64_t address = DebugLink_GetU64(&request);
        const uint32_t flag = DebugLink_GetU32(&request);
        // The machine takes only addresses of instruction starts in live code.
        if (flag != 0) {
          VM_AddBreakpoint(address);
        } else {
          VM_RemoveBreakpoint(address);
        }
      }
      return;
    }
    case 14:
      // Only records the wish; the room code is acted on elsewhere, not while the packet is being
      // handled.
      g_runState.pendingRoomCode = kRoomCodeRestartGame;
      return;
    case 15:
      // The reply buffer is reused, so it is rewound first. What an earlier reply left beyond the
      // new end is not sent, as the length comes from the position.
      reply->Seek(0, 0);
      WriteReplyHeader(reply, 15);
      DebugLink_PutU32(reply, static_cast<uint32_t>(Debug_PickedInstanceId()));
      SendReply(connection, reply);
      return;
    default:
      OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
      return;
  }
}

// Builds the reply to one command or to a batch. A batch has no length per entry: each sub-command
// is read from where the handler before it stopped, so a handler must consume exactly its own
// fields. In the reply each sub-command's number precedes its answer, while a single command's
// number stands only in the header.
void Debug_ProcessCommandPacket(uint32_t command, qzSocket* connection, IBuffer* reply, const uint8_t* bytes,
                                int32_t length) {
  Buffer_Standard request(const_cast<uint8_t*>(bytes), length, kBufferFixed, 1, false);
  reply->Seek(0, 0);
  WriteReplyHeader(reply, command);
  request.Seek(0, 16);
  if (command == kBatchCommand) {
    const int32_t countAt = reply->position;
    const int32_t count = BoundedCount(&request, DebugLink_GetU32(&request), 4);
    // Holds the count's place until the loop shows how many sub-commands were really answered.
    DebugLink_PutU32(reply, 0);
    int32_t done = 0;
    // The count was bounded by 4 bytes each, the least a sub-command takes, but handlers also
    // consume arguments; hence the second test for bytes left before each one.
    for (; done < count && DebugLink_Left(&request) >= 4; ++done) {
      const int32_t sub = static_cast<int32_t>(DebugLink_GetU32(&request));
      DebugLink_PutU32(reply, static_cast<uint32_t>(sub));
      Debug_ReadCommand(sub, reply, &request);
    }
    PatchU32(reply, countAt, static_cast<uint32_t>(done));
  } else {
    Debug_ReadCommand(static_cast<int32_t>(command), reply, &request);
  }
  SendReply(connection, reply);
}

void Debug_ReadCommand(int32_t subCommand, IBuffer* reply, IBuffer* request) {
  switch (subCommand) {
    case 1: Debug_SendFrameInfo(request, reply); return;
    case 7: Debug_HandleInstanceView(request, reply); return;
    case 8: Debug_HandleObjectView(request, reply); return;
    case 10: Debug_EvaluateWatches(request, reply); return;
    case 11: Debug_HandleStateRequest(request, reply); return;
    case 12: Debug_SendArrays(request, reply); return;
    case 13: Debug_HandleDSView(request, reply); return;
    case 16: Debug_SendBuffers(request, reply); return;
    case 17: Debug_HandleDSEdit(request, reply); return;
    case 18: Debug_SendImages(request, reply); return;
    // Batches do not nest and control commands cannot ride in one: 19, 3 and 4, for instance, end
    // up here and add nothing after their number.
    default:
      DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", subCommand);
      return;
  }
}

void Debug_SendFrameInfo(IBuffer* request, IBuffer* reply) {
  const uint32_t echo = DebugLink_GetU32(request);
  const int32_t flags = static_cast<int32_t>(DebugLink_GetU32(request));
  DebugLink_PutU32(reply, Debug_IsPaused() ? 1 : 0);
  DebugLink_PutU32(reply, echo);
  int32_t average = 0;
  // Taking the average starts the count again, so each reply covers only the frames since the one
  // before.
  Debug_TakeFrameRate(&average);
  DebugLink_PutU32(reply, static_cast<uint32_t>(average));
  DebugLink_PutU32(reply, Debug_GameMemory());
  DebugLink_PutU64(reply, 0);
  Debug_WriteConsoleText(reply);
  // Bit 0 turns profiling on and bit 1 turns frame pacing off: flags 3 profile an unpaced game,
  // while 0, also what a request without the field gives, stops profiling and restores pacing.
  // Both are set before the profiler writes its section.
  Profiler_SetDebuggerEnabled((flags & 1) != 0);
  DebugWaitFlags.frameSync = (flags & 2) == 0;
  Profiler_WriteToPacket(reply);
}

void Debug_SendCallState(IBuffer* request, IBuffer* reply) {
  const uint32_t flags = DebugLink_GetU32(request);
  const bool paused = Debug_IsPaused();
  // This first word tells the debugger which layout follows: the full state with memory figures
  // when paused, the short one otherwise.
  DebugLink_PutU32(reply, paused ? 1 : 0);
  if (paused) {
    DebugLink_PutU32(reply, Debug_GameMemory());
    DebugLink_PutU64(reply, 0);
    Debug_WriteState(reply, flags);
  } else {
    Debug_WriteStateShort(reply, flags);
  }
}

void Debug_HandleStateRequest(IBuffer* request, IBuffer* reply) { Debug_SendCallState(request, reply); }

void Debug_HandleInstanceView(IBuffer* request, IBuffer* reply) {
  const int32_t count = BoundedCount(request, DebugLink_GetU32(request), 4);
  DebugLink_PutU32(reply, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = static_cast<int32_t>(DebugLink_GetU32(request));
    DebugLink_PutU32(reply, static_cast<uint32_t>(id));
    CInstance* instance = Instance_FindById(id);
    // The record follows only after a 1; an id that no longer exists takes just two words.
    DebugLink_PutU32(reply, instance ? 1 : 0);
    if (instance) Debug_WriteInstance(reply, instance);
  }
}

void Debug_HandleObjectView(IBuffer* request, IBuffer* reply) {
  const int32_t count = BoundedCount(request, DebugLink_GetU32(request), 8);
  DebugLink_PutU32(reply, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t reference = DebugLink_GetU64(request);
    DebugLink_PutU64(reply, reference);
    // The reference is looked up afresh for each request, and one that yields no object is
    // answered with 0 instead of properties.
    QZObjectBase* object = DebugHandle_Object(reference);
    DebugLink_PutU32(reply, object ? 1 : 0);
    if (object) Debug_WriteObjectProperties(reply, object, true);
  }
}

void Debug_HandleDSView(IBuffer* request, IBuffer* reply) {
  const int32_t count = BoundedCount(request, DebugLink_GetU32(request), 12);
  DebugLink_PutU32(reply, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = static_cast<int32_t>(DebugLink_GetU32(request));
    const int32_t id = static_cast<int32_t>(DebugLink_GetU32(request));
    const int32_t start = static_cast<int32_t>(DebugLink_GetU32(request));
    DebugLink_PutU32(reply, static_cast<uint32_t>(kind));
    DebugLink_PutU32(reply, static_cast<uint32_t>(id));
    // The echoed start is never negative: a request for -5 is reported as 0.
    DebugLink_PutU32(reply, static_cast<uint32_t>(start < 0 ? 0 : start));
    Debug_WriteDsView(reply, kind, id, start);
  }
}

void Debug_HandleDSEdit(IBuffer* request, IBuffer* reply) {
  const int32_t kind = static_cast<int32_t>(DebugLink_GetU32(request));
  const int32_t id = static_cast<int32_t>(DebugLink_GetU32(request));
  const int32_t index = static_cast<int32_t>(DebugLink_GetU32(request));
  const int32_t y = static_cast<int32_t>(DebugLink_GetU32(request));
  const uint32_t valueKind = DebugLink_GetU32(request);
  RValue value{};
  if (valueKind == 1) {
    // The array form of unique_ptr frees with delete[], as the block from Debug_ReadString
    // requires. Any value kind other than 1 is read as a double.
    std::unique_ptr<char[]> text(Debug_ReadString(request));
    RValue_SetString(&value, text.get());
  } else {
    RValue_SetReal(&value, DebugLink_GetF64(request));
  }
  const bool stored = Debug_SetDsValue(kind, id, index, y, &value);
  // The value is released here whether or not it was stored; the reply carries only the outcome.
  RValue_Free(&value);
  DebugLink_PutU32(reply, stored ? 1 : 0);
}
