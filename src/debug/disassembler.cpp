/*
 * Turns bytecode into readable console text, one line per instruction. Bytecode_Disassemble walks
 * from offset 0, and the single-instruction function prints a line and returns the offset where
 * the next one starts. Sizes, names and suffixes come from small lookups on fields of the 32-bit
 * instruction word. Nothing is kept between calls, so one instruction can be printed on its own if
 * its offset is the start of an instruction.
 */
#include "debug/disassembler.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "vm/code_record.h"
#include "core/function_table.h"
#include "vm/variables.h"
#include "core/console.h"
#include "debug/debug_startup.h"
#include "io/game_data.h"

namespace {

constexpr int kBytesColumn = 11;
constexpr int kNameColumn = 36;
constexpr int kOperandColumn = 46;

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The names are characters, not pointers: a table of pointers is relocated at
// start.
struct OpcodeName {
  uint8_t opcode;
  // The longest name, "pushenv", takes seven characters and the terminator, which fills the array
  // exactly. A longer name needs a larger array.
  char name[8];
};

constexpr OpcodeName kNames[] = {
    {0x05, "popv"}, {0x07, "conv"},    {0x08, "mul"},    {0x09, "div"},     {0x0A, "rem"},    {0x0B, "mod"},
    {0x0C, "add"},  {0x0D, "sub"},     {0x0E, "and"},    {0x0F, "or"},      {0x10, "xor"},    {0x11, "neg"},
    {0x12, "not"},  {0x13, "shl"},     {0x14, "shr"},    {0x15, "set"},     {0x45, "pop"},    {0x80, "pushv"},
    {0x84, "push.i"}, {0x86, "dup"},   {0x99, "call"},   {0x9C, "ret"},     {0x9D, "exit"},   {0x9E, "popz"},
    {0xB6, "b"},    {0xB7, "bt"},      {0xB8, "bf"},     {0xBA, "pushenv"}, {0xBB, "popenv"}, {0xC0, "push"},
    {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"}, {0xD9, "call"},   {0xFF, "break"},
};

void Pad(std::string& line, int column) {
  // The test also keeps the unsigned subtraction from wrapping when the line is already past the
  // column.
  if (static_cast<int>(line.size()) < column) line.append(column - line.size(), ' ');
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Results over 511 characters are cut. Names and game strings are therefore appended to the line
// directly; even the longest double printed with %f fits.
std::string Printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A copy of the last "#line " directive's name, valid until the next call.


}  // namespace

// Only the low four bits count, so 0x52 is sized as type 2 and gives 4.
int Bytecode_OperandSize(uint32_t typeByte) {
  switch (typeByte & 0xF) {
    case 0:
    case 3:
      return 8;
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
      return 4;
    default:
      return 0;
  }
}

int Bytecode_InstructionOperandSize(uint32_t word) {
  // Bit 30 says that operand data follows the word. Opcode 0xC0 has it set, opcode 0x84 does not.
  if (!(word & 0x40000000u)) return 0;
  // Watch strings carry a 4-byte index like game strings.
  const uint32_t type = (word >> 16) & 0xF;
  return type == 7 ? 4 : Bytecode_OperandSize(type);
}

const char* Bytecode_OpcodeName(uint32_t opcode) {
  for (const OpcodeName& n : kNames) {
    if (n.opcode == (opcode & 0xFF)) return n.name;
  }
  return "unknown";
}

const char* Bytecode_TypeSuffix(uint32_t type) {
  static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                            "",   "",   "",   "",   "",   "",   "",   ".e"};
  return kSuffixes[type & 0xF];
}

int32_t Bytecode_DisassembleInstruction(const CCode* code, const VMBuffer* bytecode, int32_t offset,
                                        tagIConsole* console) {
  // A negative offset or a tail shorter than one word returns the length, which ends the caller's
  // walk. Subtracting the offset from the length avoids the overflow that adding to a large offset
  // could cause.
  if (!bytecode || !bytecode->words || offset < 0 || bytecode->length - offset < 4) return bytecode ? bytecode->length : 0;
  const uint8_t* at = bytecode->words + offset;
  const uint32_t word = U32(at);
  int32_t next = offset + 4 + Bytecode_InstructionOperandSize(word);
  const bool whole = next <= bytecode->length;
  // An operand cut off by the end of the buffer still has its present bytes dumped, but it is not
  // decoded, since that would read past the end.
  if (!whole) next = bytecode->length;

  std::string line = Printf("%08x : ", static_cast<uint32_t>(offset));
  for (int32_t i = offset; i < next; ++i) line += Printf("%02x", bytecode->words[i]);
  // Eleven characters of offset and at most twelve bytes in hex make 35, so a blank always
  // precedes the name.
  Pad(line, kNameColumn);

  const uint32_t opcode = word >> 24;
  const uint32_t type1 = (word >> 16) & 0xF;
  const uint32_t type2 = (word >> 20) & 0xF;
  line += Bytecode_OpcodeName(opcode);
  int column = static_cast<int>(line.size());
  // Bits 7 and 5 of the opcode choose the suffixes: 0xC0 gets one, 0x0C gets two, 0xB6 gets none.
  // Opcode 0x0C with types 2 and 5 prints "add.i.v".
  if ((opcode & 0xA0) == 0x80) {
    line += Bytecode_TypeSuffix(type1);
    column += 2;
  } else if ((opcode & 0xA0) == 0) {
    line += Bytecode_TypeSuffix(type1);
    line += Bytecode_TypeSuffix(type2);
    column += 4;
  }
  if (column < kOperandColumn) line.append(kOperandColumn - column, ' ');

  if ((word & 0x40000000u) && whole) {
    const uint8_t* operand = at + 4;
    const uint32_t value = U32(operand);
    switch (type1) {
      case 0: {
        double d;
        std::memcpy(&d, operand, 8);
        line += Printf("%f", d);
        break;
      }
      case 1: {
        float f;
        std::memcpy(&f, operand, 4);
        line += Printf("%f", static_cast<double>(f));
        break;
      }
      case 2: {
        const auto v = static_cast<int32_t>(value);
        // For this call opcode the operand is an index into the function table; an index outside
        // it prints as a plain number.
        if (opcode == 0xD9 && v >= 0 && v < Function_Count()) {
          line += Function_Entry(v)->name;
        } else {
          line += Printf("%d", v);
        }
        break;
      }
      case 3: {
        int64_t l;
        std::memcpy(&l, operand, 8);
        line += Printf("%" PRId64, l);
        break;
      }
      case 4:
        line += value == 1 ? "true" : "false";
        break;
      case 5:
        if (!(value & 0x20000000u)) {
          line += "$unknown$";
        } else {
          // The low half of the word is signed, so 0xFFFF becomes -1. Bit 30 of the operand moves
          // the value up into the instance id range before the lookup.
          int32_t kind = static_cast<int16_t>(word & 0xFFFF);
          if (value & 0x40000000u) kind += kInstanceIdBase;
          const char* name = Variable_GetNameById(code ? code->name : nullptr, kind,
                                                  static_cast<int32_t>(value & 0x0FFFFFFFu));
          line += "$";
          line += name ? name : "";
          line += "$";
        }
        break;
      case 6: {
        const char* text = GameData_GetStringByIndex(value);
        line += "\"";
        line += text ? text : "";
        line += "\"";
        break;
      }
      case 7:
        // Watch strings exist only while the debugger evaluates one.
        line += "\"\"";
        break;
      case 15:
        // This type has no operand bytes; its value sits in the low half of the word, where 0xFFFE
        // means -2.
        line += Printf("%d", static_cast<int16_t>(word & 0xFFFF));
        break;
      default:
        break;
    }
  } else if (word & 0x20000000u) {
    // The low 23 bits are a signed distance in words from this instruction. Shifting up and back
    // by 9 spreads bit 22 as the sign: 0x7FFFFF gives -1, so at offset 0x20 the target is 0x1c.
    const int32_t target = (static_cast<int32_t>((word & 0x7FFFFFu) << 9) >> 9) * 4 + offset;
    line += Printf("0x%08x", static_cast<uint32_t>(target));
  }
  line += "\n";
  // Passing the line as an argument keeps percent signs in names or strings from being read as
  // conversions.
  console->Output("%s", line.c_str());
  return next;
}

void Bytecode_Disassemble(const CCode* code, const VMBuffer* bytecode, tagIConsole* console) {
  if (!bytecode) return;
  for (int32_t offset = 0; offset < bytecode->length;) {
    offset = Bytecode_DisassembleInstruction(code, bytecode, offset, console);
  }
}
