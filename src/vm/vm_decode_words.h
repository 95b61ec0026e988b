// Decoding one instruction, and recognising a sequence that the plain loop
// runs at once, shared by the decoder of code words and the table of
// decoded records that calls it at each record's first run.
#pragma once

#include <cstdint>

#include "vm/vm_decode.h"

namespace vm_decode {

// The record of the instruction at pc (a generic one when the plain loop has
// no fast form of it).
void DecodeSingle(const uint8_t* base, int32_t end, int32_t pc, VMOp* op);
// The sequence that starts at pc, into op and its operands f (record: the
// index f will have among the table's sequences); false when none starts
// there.
bool DecodeSequence(const uint8_t* base, int32_t end, int32_t pc, VMOp* op, VMFused* f, uint32_t record);

}  // namespace vm_decode
