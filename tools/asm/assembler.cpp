/*
 * Turns instruction text into bytecode in two passes. The first splits the text, parses each line,
 * picks an opcode reading and adds up sizes, so that every label has an offset; the second encodes
 * the lines in order, and so a branch may name a label further down. Both passes take the size
 * from ComposeWord and OperandSize and must agree on it, or labels would point into the wrong
 * instruction. Names go through the Resolver, and those it does not know are recorded as
 * references with a zero id. Errors are thrown as Failure at any depth and become the error text
 * in Assemble.
 */
#include "asm/assembler.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace qzasm {

// These defaults let a resolver supply nothing but String: every function or variable name then
// ends up in the program's reference lists.
bool Resolver::Function(const std::string&, int32_t*) { return false; }
bool Resolver::Variable(const std::string&, int32_t, int32_t*) { return false; }
std::string Resolver::FunctionName(int32_t) { return {}; }
std::string Resolver::VariableName(int32_t, int32_t) { return {}; }
std::string Resolver::StringText(uint32_t) { return {}; }

namespace {

// These are bits of the opcode byte in its place at the top of the word: 0xC0 (push) has the
// operand bit, 0xB6 (b) the branch bit. 0xFF (break) has both, so the operand bit has to be tested
// first.
constexpr uint32_t kHasOperand = 0x40000000u;
constexpr uint32_t kIsBranch = 0x20000000u;
constexpr uint32_t kRefDefault = 0xA0000000u;  // no index; the scope is in the word

struct OpcodeName {
  uint8_t opcode;
  const char* name;
};

// The disassembler's names, in the order that settles ambiguous mnemonics.
constexpr OpcodeName kNames[] = {
    {0xC0, "push"}, {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"}, {0x84, "push.i"}, {0x80, "pushv"},
    {0x45, "pop"},  {0x05, "popv"},   {0x86, "dup"},    {0x07, "conv"},   {0x08, "mul"},    {0x09, "div"},
    {0x0A, "rem"},  {0x0B, "mod"},    {0x0C, "add"},    {0x0D, "sub"},    {0x0E, "and"},    {0x0F, "or"},
    {0x10, "xor"},  {0x11, "neg"},    {0x12, "not"},    {0x13, "shl"},    {0x14, "shr"},    {0x15, "set"},
    {0xB6, "b"},    {0xB7, "bt"},     {0xB8, "bf"},     {0xD9, "call"},   {0x99, "call"},   {0xBA, "pushenv"},
    {0xBB, "popenv"}, {0x9C, "ret"},  {0x9D, "exit"},   {0x9E, "popz"},   {0xFF, "break"},
};

// Indexed by type code. Codes 8 to 14 have no suffix, so several codes share one spelling; "pop.v"
// can be types 5 and 8, or 8 and 5, among others.
const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", "", "", "", "", "", "", "", ".e"};

// The first type code in bits 16 to 19 sets the size: 8 bytes for codes 0 and 3, none from 8 up,
// where code 15 keeps its value in the word itself.
int OperandSize(uint32_t word) {
  if (!(word & kHasOperand)) return 0;
  static const uint8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[(word >> 16) & 0xF];
}

struct Candidate {
  uint8_t opcode;
  uint8_t t1;
  uint8_t t2;
};

// Maps each spelling to all its readings, built once on first use. The order within a list
// matters, since Choose takes the first that fits: "push.i" lists 0xC0 with type 2 before 0x84
// with an unwritten type.
const std::map<std::string, std::vector<Candidate>>& Mnemonics() {
  static const std::map<std::string, std::vector<Candidate>> table = [] {
    std::map<std::string, std::vector<Candidate>> t;
    for (const OpcodeName& n : kNames) {
      // The class decides how many type suffixes a mnemonic shows: two for class 0 ("conv.i.v"),
      // one for 0x80 ("push.d"), none for the rest. A type that is not shown is entered once, as
      // 0.
      const int cls = n.opcode & 0xA0;
      for (int t1 = 0; t1 < 16; ++t1) {
        for (int t2 = 0; t2 < 16; ++t2) {
          if (cls != 0 && t2 != 0) continue;
          if (cls != 0 && cls != 0x80 && t1 != 0) continue;
          std::string m = n.name;
          if (cls == 0x80) m += kSuffixes[t1];
          if (cls == 0) m = m + kSuffixes[t1] + kSuffixes[t2];
          t[m].push_back(Candidate{n.opcode, static_cast<uint8_t>(t1), static_cast<uint8_t>(t2)});
        }
      }
    }
    return t;
  }();
  return table;
}

// Tells a field from an operand when the first word after the mnemonic is read. These words can
// therefore not serve as unquoted operands, for example as label names in a branch.
bool IsFlagWord(const std::string& s) {
  static const char* const kFlags[] = {"array", "stackscope", "relative", "nodelete", "unsigned", "leave", "object"};
  if (s.find('=') != std::string::npos) return true;
  for (const char* f : kFlags) {
    if (s == f) return true;
  }
  return false;
}

// Base 0 takes "0x10" as 16 and "010" as 8. The whole text must be used up, and errno is cleared
// first because strtoll reports overflow only there.
bool ParseInt64(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (*end || errno) return false;
  *out = v;
  return true;
}

bool IsNumber(const std::string& s) {
  int64_t v;
  return ParseInt64(s, &v);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// ParseLine fills the text parts; op and offset are set afterwards by Assemble, and ComposeWord
// and Encode rely on them.
struct Line {
  int number = 0;
  bool hasBytes = false;
  std::vector<uint8_t> bytes;
  std::string mnemonic;
  std::string operand;
  std::vector<std::string> fields;
  Candidate op{};
  uint32_t offset = 0;
};

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message) {
  throw Failure{"line " + std::to_string(line) + ": " + message};
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Eight hex digits and " : " make eleven characters. The offset's value is never read, since
// Assemble counts offsets itself; lines can be added or removed without renumbering the text.
bool IsHexOffsetPrefix(const std::string& s) {
  if (s.size() < 11) return false;
  for (int i = 0; i < 8; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return s.compare(8, 3, " : ") == 0;
}

// A label starts with a letter or underscore, so it cannot be mistaken for a numeric branch
// target.
bool IsLabel(const std::string& s) {
  if (s.size() < 2 || s.back() != ':') return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0])) && s[0] != '_') return false;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '_') return false;
  }
  return true;
}

std::vector<std::string> Tokens(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// Picks the reading of a mnemonic: the one the bytes show, else the first
// that agrees with whether an operand is written.
Candidate Choose(const Line& line) {
  const auto& table = Mnemonics();
  const auto it = table.find(line.mnemonic);
  if (it == table.end()) Fail(line.number, "unknown instruction \"" + line.mnemonic + "\"");
  const std::vector<Candidate>& all = it->second;
  if (line.hasBytes) {
    if (line.bytes.size() < 4) Fail(line.number, "an instruction has at least four bytes");
    // The word is stored low byte first, so the opcode is the fourth byte. The cast on that byte
    // avoids shifting a set bit into the sign of an int.
    const uint32_t word = line.bytes[0] | line.bytes[1] << 8 | line.bytes[2] << 16 | static_cast<uint32_t>(line.bytes[3]) << 24;
    const int cls = (word >> 24) & 0xA0;
    for (const Candidate& c : all) {
      if (c.opcode != (word >> 24)) continue;
      // Types are compared only where the mnemonic shows them. For other classes these bits may
      // hold anything, such as part of a branch distance.
      if ((cls == 0x80 || cls == 0) && c.t1 != ((word >> 16) & 0xF)) continue;
      if (cls == 0 && c.t2 != ((word >> 20) & 0xF)) continue;
      return c;
    }
    // The text names another instruction than the bytes: the text decides.
  }
  const bool written = !line.operand.empty();
  // The first pass skips readings with an unwritten type code, the second accepts them. "push.i"
  // without an operand finds nothing in the first pass and becomes 0x84 with type 8 in the second.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Candidate& c : all) {
      const bool takesText = (c.opcode & 0x40) || (c.opcode & 0x20);
      // Whether text is written must agree with whether the opcode takes some. So "call.v $f$"
      // picks 0xD9, while "call.v argc=2" has no operand and picks 0x99. A bare number is also let
      // through for opcodes that take no text, as in "push.i.e 5".
      if (takesText != written && !(!takesText && written && IsNumber(line.operand))) continue;
      // Prefer readings whose suffixes are written out.
      if (pass == 0 && (c.opcode & 0xA0) == 0x80 && c.t1 >= 8 && c.t1 < 15) continue;
      return c;
    }
  }
  // Nothing fits, as with a branch that has no target or "add.i.i x". The first reading is good
  // enough, because Encode then reports the precise error.
  return all.front();
}

int32_t ScopeValue(int number, const std::string& v) {
  static const std::pair<const char*, int32_t> kNamed[] = {
      {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"builtin", -6}, {"local", -7}};
  for (const auto& n : kNamed) {
    if (v == n.first) return n.second;
  }
  int64_t x;
  if (!ParseInt64(v, &x)) Fail(number, "\"" + v + "\" is no scope");
  return static_cast<int32_t>(x);
}

// The index in the table is the code, lt = 1 to gt = 6, so the empty first entry keeps the
// numbering and is never matched. Numbers must fit the four bits of the field.
int32_t RelationValue(int number, const std::string& v) {
  static const char* const kNamed[] = {"", "lt", "le", "eq", "ne", "ge", "gt"};
  for (int i = 1; i < 7; ++i) {
    if (v == kNamed[i]) return i;
  }
  int64_t x;
  if (!ParseInt64(v, &x) || x < 0 || x > 15) Fail(number, "\"" + v + "\" is no comparison");
  return static_cast<int32_t>(x);
}

// Needs at least four bytes: Choose checks this for instruction lines and Get32 for operands.
uint32_t BytesWord(const std::vector<uint8_t>& b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The instruction word from the bytes (when given) with the fields that the
// mnemonic shows put in.
uint32_t ComposeWord(const Line& line) {
  const Candidate c = line.op;
  uint32_t word = line.hasBytes ? BytesWord(line.bytes) : 0;
  word = (word & 0x00FFFFFFu) | static_cast<uint32_t>(c.opcode) << 24;
  const int cls = c.opcode & 0xA0;
  // Only the types that the mnemonic shows replace those in the bytes. Without bytes, "conv.i.v"
  // gives 0x07520000: opcode 0x07, first type 2, second type 5.
  if (cls == 0x80 || cls == 0) word = (word & ~0x000F0000u) | static_cast<uint32_t>(c.t1) << 16;
  if (cls == 0) word = (word & ~0x00F00000u) | static_cast<uint32_t>(c.t2) << 20;
  return word;
}

// Keeps references to the resolver, labels and output, which must outlive it. The labels must be
// complete before the first Encode, and lines must come in text order, since each one is appended
// to the output.
class Encoder {
 public:
  Encoder(Resolver& resolver, Program* out, const std::map<std::string, uint32_t>& labels)
      : resolver_(resolver), out_(out), labels_(labels) {}

  void Encode(const Line& line) {
    const Candidate c = line.op;
    const bool hex = line.hasBytes;
    uint32_t word = ComposeWord(line);
    const int size = OperandSize(word);
    // The bytes must cover the instruction exactly: a push.d line needs 12, four for the word and
    // eight for the real.
    if (hex && line.bytes.size() != static_cast<size_t>(4 + size)) {
      Fail(line.number, "the bytes do not match the instruction's size");
    }
    std::vector<uint8_t> operand(size, 0);
    // Starting from the given operand keeps what the text does not show, such as the flag bits of
    // a variable reference.
    if (hex) std::copy(line.bytes.begin() + 4, line.bytes.end(), operand.begin());

    const bool variable = line.operand.size() >= 2 && line.operand.front() == '$' && line.operand.back() == '$';
    if (!hex) {
      // Defaults apply only without bytes, so they never overwrite a given scope. The scope is a
      // signed 16-bit number in the low half: 0xC1 gets -7, stored as 0xFFF9, and a plain push
      // gets -1, stored as 0xFFFF.
      if (variable || (c.opcode & 0x40 && c.t1 == 5)) {
        int32_t scope = -1;
        if (c.opcode == 0xC1) scope = -7;
        if (c.opcode == 0xC2) scope = -5;
        if (c.opcode == 0xC3) scope = -6;
        word = (word & 0xFFFF0000u) | (static_cast<uint32_t>(scope) & 0xFFFF);
        if (size == 4) Put32(operand, kRefDefault);
      }
    }
    // Fields go in before the operand is encoded, because a variable is looked up by the scope and
    // relative flag they may set.
    for (const std::string& f : line.fields) ApplyField(line.number, f, &word, &operand);

    const uint32_t offset = static_cast<uint32_t>(out_->bytes.size());
    if (word & kHasOperand) {
      EncodeOperand(line, offset, hex, variable, &word, &operand);
    } else if (word & kIsBranch) {
      if (line.operand.empty()) Fail(line.number, "a branch needs a target");
      const int64_t target = Target(line);
      // The distance counts from the start of the branch itself, not from the next instruction,
      // and is stored in units of four bytes. A branch at 0x10 to 0x04 has distance -12, which is
      // -3 units or 0x7FFFFD in 23 bits.
      const int64_t distance = target - static_cast<int64_t>(line.offset);
      if (distance % 4 != 0 || distance / 4 < -(1 << 22) || distance / 4 >= (1 << 22)) {
        Fail(line.number, "the branch target is out of reach");
      }
      const uint32_t bits = static_cast<uint32_t>(distance / 4) & 0x7FFFFFu;
      // Bit 23 is left alone here, as the "object" field has set it by now.
      word = (word & ~0x7FFFFFu) | bits;
      for (const std::string& f : line.fields) {
        // Leave replaces bits 16 to 23, which the target has just written, so it must come after
        // it. The target is still required and checked.
        if (f == "leave") word = (word & 0xFF00FFFFu) | 0x00F00000u;
      }
    } else if (!line.operand.empty()) {
      int64_t v;
      if (!ParseInt64(line.operand, &v)) Fail(line.number, "\"" + line.operand + "\" is no number");
      // The value lands in the word's low half after the fields, so it wins over low= or argc=.
      // "push.i.e 5" becomes 0x840F0005.
      word = (word & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFF);
    }
    for (int i = 0; i < 4; ++i) out_->bytes.push_back((word >> (8 * i)) & 0xFF);
    out_->bytes.insert(out_->bytes.end(), operand.begin(), operand.end());
  }

 private:
  // A missing operand reads as 0 and the Put functions stop at the vector's end, so reference
  // flags on an instruction without an operand have no effect.
  static uint32_t Get32(const std::vector<uint8_t>& b) { return b.size() >= 4 ? BytesWord(b) : 0; }
  static void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4 && i < static_cast<int>(b.size()); ++i) b[i] = (v >> (8 * i)) & 0xFF;
  }
  static void Put64(std::vector<uint8_t>& b, uint64_t v) {
    for (int i = 0; i < 8 && i < static_cast<int>(b.size()); ++i) b[i] = (v >> (8 * i)) & 0xFF;
  }

  // Fields apply from left to right and a later one can overwrite an earlier one. The default
  // reference 0xA0000000 becomes 0x20000000 with "array", 0x80000000 with "stackscope" and
  // 0xE0000000 with "relative".
  void ApplyField(int number, const std::string& f, uint32_t* word, std::vector<uint8_t>* operand) {
    const size_t eq = f.find('=');
    const std::string key = f.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : f.substr(eq + 1);
    int64_t v = 0;
    // Replaces the whole low half, which also holds the cmp, mode and unsigned bits. These must
    // therefore be written after scope, argc or low on the same line.
    auto low = [&](int32_t x) { *word = (*word & 0xFFFF0000u) | (static_cast<uint32_t>(x) & 0xFFFF); };
    auto ref = [&](uint32_t set, uint32_t clear) { Put32(*operand, (Get32(*operand) | set) & ~clear); };
    if (key == "scope") {
      low(ScopeValue(number, value));
    } else if (key == "argc" || key == "low") {
      if (!ParseInt64(value, &v)) Fail(number, "\"" + value + "\" is no number");
      low(static_cast<int32_t>(v));
    } else if (key == "cmp" || key == "mode") {
      // Four bits are kept at bit 8: cmp=ge gives 0x0500, and mode=self, being -1, gives 0x0F00.
      const int32_t r = key == "cmp" ? RelationValue(number, value) : ScopeValue(number, value);
      *word = (*word & ~0x0F00u) | (static_cast<uint32_t>(r & 0xF) << 8);
    } else if (key == "unsigned") {
      *word |= 0x8000u;
    } else if (key == "object") {
      *word |= 0x00800000u;
    } else if (key == "second") {
      if (!ParseInt64(value, &v) || v < 0 || v > 15) Fail(number, "\"" + value + "\" is no type code");
      *word = (*word & ~0x00F00000u) | (static_cast<uint32_t>(v) << 20);
    } else if (key == "leave") {
      // Applied after the branch target.
    } else if (key == "array") {
      ref(0, 0x80000000u);
    } else if (key == "stackscope") {
      ref(0, 0x20000000u);
    } else if (key == "relative") {
      ref(0x40000000u, 0);
    } else if (key == "nodelete") {
      ref(0x10000000u, 0);
    } else {
      Fail(number, "unknown field \"" + f + "\"");
    }
  }

  // Labels are tried first, then a number taken as an absolute offset. "0xFFFFFFFC" becomes -4,
  // four bytes before the code.
  int64_t Target(const Line& line) {
    const auto it = labels_.find(line.operand);
    if (it != labels_.end()) return it->second;
    int64_t v;
    if (!ParseInt64(line.operand, &v)) Fail(line.number, "unknown label \"" + line.operand + "\"");
    // Targets print as 32-bit words: one before the code wraps around.
    if (v > INT32_MAX && v <= UINT32_MAX) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    return v;
  }

  void EncodeOperand(const Line& line, uint32_t offset, bool hex, bool variable, uint32_t* word,
                     std::vector<uint8_t>* operand) {
    const int t1 = (*word >> 16) & 0xF;
    const std::string& text = line.operand;
    // No operand written: the bytes (or zeros) stand.
    if (text.empty()) return;
    if (variable) {
      const std::string name = text.substr(1, text.size() - 2);
      uint32_t ref = Get32(*operand);
      // This name is never looked up or recorded. Without bytes it clears bit 29 of the reference;
      // with bytes the operand stays as given.
      if (name == "unknown") {
        if (!hex) Put32(*operand, ref & ~0x20000000u);
        return;
      }
      // The cast restores the sign of the scope, so 0xFFF9 becomes -7. Relative accesses are moved
      // up by 100000, which lets the resolver tell scope 3 from a relative 3, passed as 100003.
      int32_t kind = static_cast<int16_t>(*word & 0xFFFF);
      if (ref & 0x40000000u) kind += 100000;
      const int32_t hexId = static_cast<int32_t>(ref & 0x0FFFFFFFu);
      // If the id in the bytes already has this name, it is kept and Variable is not asked, since
      // it might return another id for the same name.
      if (hex && (ref & 0x20000000u) && resolver_.VariableName(kind, hexId) == name) return;
      int32_t id = 0;
      if (resolver_.Variable(name, kind, &id)) {
        ref = (ref & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
      } else {
        // The flags in the top four bits stay while the id becomes 0, for the loader to fill in at
        // the recorded offset.
        ref &= 0xF0000000u;
        out_->variables.push_back(Reference{offset, name, kind});
      }
      Put32(*operand, ref);
      return;
    }
    switch (t1) {
      case 0: {
        double d;
        std::memcpy(&d, operand->data(), 8);
        // Six decimals do not show a real in full: 0.30000000000000004 prints as 0.300000. If the
        // text still matches the bytes it was not edited, and the exact bits are kept.
        if (hex && Printf("%f", d) == text) return;
        char* end = nullptr;
        d = std::strtod(text.c_str(), &end);
        if (text.empty() || *end) Fail(line.number, "\"" + text + "\" is no real");
        uint64_t u;
        std::memcpy(&u, &d, 8);
        Put64(*operand, u);
        return;
      }
      case 1: {
        float f;
        std::memcpy(&f, operand->data(), 4);
        if (hex && Printf("%f", static_cast<double>(f)) == text) return;
        char* end = nullptr;
        f = std::strtof(text.c_str(), &end);
        if (text.empty() || *end) Fail(line.number, "\"" + text + "\" is no real");
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Put32(*operand, u);
        return;
      }
      case 2: {
        int64_t v;
        // A number is taken first for any opcode, so a call can give its function id directly.
        // Labels come next, except for 0xD9, whose text is a function name.
        if (ParseInt64(text, &v)) {
          Put32(*operand, static_cast<uint32_t>(v));
          return;
        }
        // A label pushed as a code address (the handlers of "@@try_hook@@").
        if (const auto label = labels_.find(text); label != labels_.end() && (*word >> 24) != 0xD9) {
          Put32(*operand, label->second);
          return;
        }
        if ((*word >> 24) != 0xD9) Fail(line.number, "\"" + text + "\" is no number");
        const int32_t hexId = static_cast<int32_t>(Get32(*operand));
        if (hex && resolver_.FunctionName(hexId) == text) return;
        int32_t id = 0;
        if (resolver_.Function(text, &id)) {
          Put32(*operand, static_cast<uint32_t>(id));
        } else {
          Put32(*operand, 0);
          // The offset is that of the instruction word, not of the operand four bytes later.
          out_->functions.push_back(Reference{offset, text, 0});
        }
        return;
      }
      case 3: {
        int64_t v;
        if (!ParseInt64(text, &v)) Fail(line.number, "\"" + text + "\" is no number");
        Put64(*operand, static_cast<uint64_t>(v));
        return;
      }
      case 4:
        if (text == "true") {
          Put32(*operand, 1);
        } else if (text == "false") {
          // With bytes, "false" changes only a stored 1; any other value stays as it was.
          if (!hex || Get32(*operand) == 1) Put32(*operand, 0);
        } else {
          Fail(line.number, "a boolean is true or false");
        }
        return;
      case 5: {
        // A variable reference given by its id.
        int64_t v;
        if (!ParseInt64(text, &v)) Fail(line.number, "\"" + text + "\" is no variable");
        // The id takes the low 28 bits, and the flags from the bytes, defaults or fields are kept.
        Put32(*operand, (Get32(*operand) & 0xF0000000u) | (static_cast<uint32_t>(v) & 0x0FFFFFFFu));
        return;
      }
      case 6:
      case 7: {
        if (text.size() < 2 || text.front() != '"' || text.back() != '"') Fail(line.number, "a string is quoted");
        const std::string s = text.substr(1, text.size() - 2);
        // For type 7 the quotes are checked but the text is not encoded; the operand keeps its
        // bytes or zeros.
        if (t1 == 7) return;
        // Keeping a matching index avoids moving the instruction to another entry when several
        // strings have the same text.
        if (hex && resolver_.StringText(Get32(*operand)) == s) return;
        Put32(*operand, resolver_.String(s));
        return;
      }
      case 15: {
        int64_t v;
        if (!ParseInt64(text, &v)) Fail(line.number, "\"" + text + "\" is no number");
        *word = (*word & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFF);
        return;
      }
      default:
        return;
    }
  }

  Resolver& resolver_;
  Program* out_;
  const std::map<std::string, uint32_t>& labels_;
};

// Splits the text into lines; a quoted operand may run over several lines.
std::vector<std::pair<int, std::string>> SplitLines(const std::string& text) {
  // Each entry carries the number of its first raw line, so an error in a string over several
  // lines points to where it starts.
  std::vector<std::pair<int, std::string>> lines;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // getline strips line ends, so a '\n' at the end of an entry can only be the mark that its
    // string is still open. The next line with a quote closes it.
    if (!lines.empty() && lines.back().second.back() == '\n') {
      lines.back().second += raw;
      if (raw.find('"') == std::string::npos) lines.back().second += '\n';
      continue;
    }
    const size_t first = raw.find('"');
    if (first != std::string::npos && raw.find('"', first + 1) == std::string::npos) raw += '\n';
    lines.emplace_back(number, raw);
  }
  // The text ended inside a string. Without the mark, ParseLine sees a single quote and reports
  // the string as not closed.
  if (!lines.empty() && !lines.back().second.empty() && lines.back().second.back() == '\n') {
    lines.back().second.pop_back();
  }
  return lines;
}

// Returns either an instruction or, through label, a label name; in the latter case the line has
// no mnemonic and must not be encoded.
Line ParseLine(int number, const std::string& raw, std::string* label) {
  Line line;
  line.number = number;
  std::string s = raw;
  size_t a = 0;
  while (a < s.size() && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  s = s.substr(a);
  if (IsHexOffsetPrefix(s)) {
    size_t i = 11;
    std::string digits;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) digits += s[i++];
    // Two digits make one byte, so an odd count means a damaged column. Having fewer than four
    // bytes is left for Choose to report.
    if (digits.size() % 2) Fail(number, "the bytes column has an odd number of digits");
    for (size_t k = 0; k < digits.size(); k += 2) {
      line.bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(k, 2).c_str(), nullptr, 16)));
    }
    line.hasBytes = true;
    s = s.substr(i);
  }
  const std::string trimmed = Trim(s);
  if (!line.hasBytes && IsLabel(trimmed)) {
    *label = trimmed.substr(0, trimmed.size() - 1);
    return line;
  }
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  size_t j = i;
  while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
  line.mnemonic = s.substr(i, j - i);
  std::string rest = s.substr(j);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.erase(rest.begin());
  if (!rest.empty() && rest.front() == '"') {
    // The operand runs to the last quote, so quotes inside the string need no escape, and fields
    // after it must not contain any.
    const size_t close = rest.rfind('"');
    if (close == 0) Fail(number, "a string is not closed");
    line.operand = rest.substr(0, close + 1);
    line.fields = Tokens(rest.substr(close + 1));
  } else {
    std::vector<std::string> tokens = Tokens(rest);
    size_t k = 0;
    // In "call.v argc=2" the first word is already a field, so the operand stays empty and Choose
    // can tell this from a call with a name.
    if (!tokens.empty() && !IsFlagWord(tokens[0])) line.operand = tokens[k++];
    line.fields.assign(tokens.begin() + static_cast<long>(k), tokens.end());
  }
  return line;
}

}  // namespace

// The output is cleared at the start, but after a failure in the second pass it holds the
// instructions encoded so far; use it only when the result is true.
bool Assemble(const std::string& text, Resolver& resolver, Program* out, std::string* error) {
  *out = Program{};
  try {
    std::vector<Line> lines;
    std::map<std::string, uint32_t> labels;
    uint32_t offset = 0;
    for (const auto& [number, raw] : SplitLines(text)) {
      const std::string t = Trim(raw);
      if (t.empty() || t[0] == ';') continue;
      std::string label;
      Line line = ParseLine(number, raw, &label);
      if (!label.empty()) {
        if (labels.count(label)) Fail(number, "label \"" + label + "\" is defined twice");
        // A label stands for the next instruction, or for the end of the code if none follows.
        // Several labels may share an offset.
        labels[label] = offset;
        continue;
      }
      line.op = Choose(line);
      line.offset = offset;
      // Choose must have set op by now. A push.d adds 12 and a conv 4; no field changes the first
      // type code, so the size still holds in Encode.
      offset += 4 + OperandSize(ComposeWord(line));
      lines.push_back(std::move(line));
    }
    Encoder encoder(resolver, out, labels);
    for (const Line& line : lines) encoder.Encode(line);
  } catch (const Failure& f) {
    *error = f.message;
    return false;
  }
  return true;
}

}  // namespace qzasm
