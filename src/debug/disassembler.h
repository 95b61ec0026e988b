// Text lines for bytecode instructions, and the names and sizes behind them.
// The source line tables of code records (Code_FindLineEntry and the others)
// are declared with the debugger's start-up entries in debug_startup.h.
#pragma once

#include <cstdint>

struct tagIConsole;
class CCode;
class VMBuffer;

// Operand bytes by type code: 8 for 0 and 3, 4 for 1, 2, 4, 5, 6, else 0 (the
// loader's renumbering of old code steps by these).
int Bytecode_OperandSize(uint32_t typeByte);
// Operand bytes that follow an instruction word as the machine steps.
int Bytecode_InstructionOperandSize(uint32_t word);
const char* Bytecode_OpcodeName(uint32_t opcode);
const char* Bytecode_TypeSuffix(uint32_t type);

// Prints one line ("%08x : " offset, the instruction's bytes, its name with
// type suffixes, its operand) and returns the offset of the next instruction.
int32_t Bytecode_DisassembleInstruction(const CCode* code, const VMBuffer* bytecode, int32_t offset,
                                        tagIConsole* console);
// Every instruction from offset 0 to the end.
void Bytecode_Disassemble(const CCode* code, const VMBuffer* bytecode, tagIConsole* console);
