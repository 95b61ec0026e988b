// qzasm: assembles bytecode text (the disassembler's text) into the bytes of
// one code entry. Names of variables and functions are left to the loader:
// they are listed with the offsets of the instructions that use them, as are
// the strings with the string-table indexes given to them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"

namespace {

class ListedStrings : public qzasm::Resolver {
 public:
  uint32_t String(const std::string& text) override {
    for (size_t i = 0; i < strings.size(); ++i) {
      if (strings[i] == text) return static_cast<uint32_t>(i);
    }
    strings.push_back(text);
    return static_cast<uint32_t>(strings.size() - 1);
  }
  std::vector<std::string> strings;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: qzasm <input.asm> [<output.bin>]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qzasm: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  ListedStrings resolver;
  qzasm::Program program;
  std::string error;
  if (!qzasm::Assemble(text.str(), resolver, &program, &error)) {
    std::fprintf(stderr, "qzasm: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (argc == 3) {
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(program.bytes.data()), static_cast<std::streamsize>(program.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "qzasm: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  std::printf("%zu bytes\n", program.bytes.size());
  for (const qzasm::Reference& r : program.variables) {
    std::printf("variable %s (scope %d) at %08x\n", r.name.c_str(), r.kind, r.offset);
  }
  for (const qzasm::Reference& r : program.functions) std::printf("function %s at %08x\n", r.name.c_str(), r.offset);
  for (size_t i = 0; i < resolver.strings.size(); ++i) std::printf("string %zu \"%s\"\n", i, resolver.strings[i].c_str());
  return 0;
}
