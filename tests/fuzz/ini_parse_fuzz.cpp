// Feeds arbitrary bytes to the ini parser, then reads, changes and prints what
// it kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile ini;
  ini.Parse(reinterpret_cast<const char*>(data), size);
  for (const IniSection& s : ini.sections) {
    for (const IniKey& k : s.keys) IniFile_ReadString(&ini, s.name.c_str(), k.key.c_str(), "");
  }
  if (!ini.sections.empty()) {
    const std::string section = ini.sections.front().name;
    IniFile_SetValue(&ini, section.c_str(), "fuzz", "1");
    IniFile_DeleteSection(&ini, section.c_str());
  }
  const std::string text = IniFile_GetText(&ini);
  // What was printed parses again.
  IniFile again;
  again.Parse(text.data(), text.size());
  return 0;
}
