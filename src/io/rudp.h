// Reliable datagrams over a UDP socket: numbered, CRC-checked, acknowledged
// once a second and resent every 3 seconds until acknowledged, at most
// kRudpMaxResends times. Acknowledgements are sent once: never remembered,
// acknowledged or resent themselves.
//
// Datagram: u32 CRC-32 of bytes 4..end, u8 type (0 plain, 1 data, 2
// acknowledgements), 3 zero bytes, then u32 sequence number (types 1 and 2;
// type 0's payload starts at 8), then the payload or the acknowledged
// numbers (u32 each).
#pragma once

#include <cstdint>

constexpr int32_t kRudpHeaderSize = 12;
// The peers whose numbers are remembered, at most: anyone who knows the CRC
// can send from many ports, and a new one beyond it takes the place of the
// one heard from least recently.
constexpr int32_t kRudpMaxPeers = 1024;
// Resends of a datagram at most (30 seconds of trying): then it, and
// everything else waiting for its peer, is dropped.
constexpr int32_t kRudpMaxResends = 10;

// Sends the bytes as a data datagram from the slot's socket and keeps it for
// resending; the payload bytes sent, or -4.
int32_t RUDP_SendReliable(int32_t slot, const char* host, int32_t port, const uint8_t* bytes, int32_t size);
// The payload's offset in the datagram, or -1 when it carries none for the
// game.
int32_t RUDP_Receive(int32_t slot, const uint8_t* datagram, int32_t size, const char* sender, int32_t port);
void RUDP_Tick();
// Forgets the peers and resend entries of a slot (the slot was freed).
void RUDP_ForgetSlot(int32_t slot);
// Forgets everything and starts the sequence at 1 (game end, tests).
void RUDP_Reset();
int32_t RUDP_PendingCount();
int32_t RUDP_PeerCount();
