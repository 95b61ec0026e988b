// The fixed words of this run-time's network protocol, shared by every peer
// (game sockets, servers and the debugger link). All words travel as u32
// little-endian.
//
// Framed packet:   {kNetPacketMagic, 12, payload length} then the payload.
// Debugger message:{kNetDebuggerMagic, 44, total size incl. the header,
//                   command} then the command's fields (16 bytes at least)
// Handshake of a client connecting to a (non-raw) server:
//   server -> client  greeting: the 17 characters of kNetGreeting and a zero
//                     byte (18 bytes);
//   client -> server  login record: {kNetLoginWord1, kNetLoginWord2, 16, 0};
//   server -> client  acceptance: {kNetAcceptWord1, kNetAcceptWord2, 12};
//   a full server sends the 6 characters of kNetFarewell (no zero) and closes.
#pragma once

#include <cstdint>

constexpr uint32_t kNetPacketMagic = 0x4B50515Au;    // "ZQPK"
constexpr uint32_t kNetDebuggerMagic = 0xBE11C0DEu;
constexpr uint32_t kNetPacketHeaderSize = 12;
constexpr uint32_t kNetDebuggerHeaderSize = 44;
// The smallest debugger message: its four header words.
constexpr uint32_t kNetDebuggerMinSize = 16;

constexpr char kNetGreeting[] = "qzrt net greeting";  // 17 characters
constexpr int32_t kNetGreetingSize = 18;             // with its zero byte
static_assert(sizeof kNetGreeting == kNetGreetingSize, "the greeting is 17 characters and a zero byte");

constexpr uint32_t kNetLoginWord1 = 0x314E4C51u;  // "QLN1"
constexpr uint32_t kNetLoginWord2 = 0x324E4C51u;  // "QLN2"
constexpr int32_t kNetLoginSize = 16;
constexpr uint32_t kNetAcceptWord1 = 0x31434151u;  // "QAC1"
constexpr uint32_t kNetAcceptWord2 = 0x32434151u;  // "QAC2"
constexpr int32_t kNetAcceptSize = 12;

constexpr char kNetFarewell[] = "qzbye!";  // sent without its zero byte
constexpr int32_t kNetFarewellSize = 6;
static_assert(sizeof kNetFarewell == kNetFarewellSize + 1, "the farewell is 6 characters");

// The largest message a TCP peer may announce (packet payload + header, or a
// debugger message's total size): a header beyond it closes the connection,
// and nothing is allocated from it.
constexpr int32_t kNetMaxMessageSize = 16 * 1024 * 1024;

inline void NetWire_PutU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t NetWire_GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}
