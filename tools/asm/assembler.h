// The bytecode assembler. Its input is the disassembler's text: lines of
//   OFFSET : BYTES   MNEMONIC   OPERAND
// where the offset and bytes columns may be left out. The bytes, when given,
// supply every field that the text does not show (scopes, argument counts,
// comparison codes, the full precision of reals); where the text shows a
// field, the text decides. Without bytes, such fields have defaults and may be
// set after the operand:
//   scope=N|self|other|all|noone|global|builtin|local   (variable operands)
//   argc=N  cmp=lt|le|eq|ne|ge|gt|N  mode=N  unsigned  low=N  leave
//   array (an index is popped)  stackscope (the scope is popped)  relative  nodelete
//   object (pushenv: with over an object value)  second=N (the second type code)
// JavaScript-mode scopes are numbers: scope=-9 (a property of the object
// value below), -10 (keyed by the value under the object), -11, -12, -13.
// "pop.v" alone is the delete form (second type 8); "call.v argc=N" is callv.
// "push.i LABEL" pushes the label's code address.
// A bare number after an instruction without an operand sets its low 16 bits
// (push.i.e 5). Branch targets are offsets ("0x00000010") or labels ("loop:"
// on a line of its own). Lines starting with ';' are comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzasm {

// Names and texts of the code's world. A resolver that answers false leaves a
// name to the loader: the assembler records the reference instead.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual bool Function(const std::string& name, int32_t* id);
  // kind: the scope of the access (-7 local, -5 global, -6 built-in, ...).
  virtual bool Variable(const std::string& name, int32_t kind, int32_t* id);
  virtual uint32_t String(const std::string& text) = 0;
  // How the disassembler prints an id or index; empty when unknown.
  virtual std::string FunctionName(int32_t id);
  virtual std::string VariableName(int32_t kind, int32_t id);
  virtual std::string StringText(uint32_t index);
};

// A name left to the loader, at the instruction word at offset.
struct Reference {
  uint32_t offset;
  std::string name;
  int32_t kind;  // variables: the scope of the access
};

struct Program {
  std::vector<uint8_t> bytes;
  std::vector<Reference> variables;
  std::vector<Reference> functions;
};

// false with "line N: ..." in error on bad text.
bool Assemble(const std::string& text, Resolver& resolver, Program* out, std::string* error);

// Scope numbers of variable accesses.
constexpr int32_t kScopeSelf = -1;
constexpr int32_t kScopeGlobal = -5;
constexpr int32_t kScopeBuiltin = -6;
constexpr int32_t kScopeLocal = -7;

}  // namespace qzasm
