// An in-memory ini file: "[section]" headers and key=value lines, read and
// changed in memory, written back whole to the save area when it has changed.
#pragma once

#include <string>
#include <vector>

struct IniKey {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::vector<IniKey> keys;  // oldest first; lookups take the newest
};

class IniFile {
 public:
  IniFile() = default;
  // Section and key names compare byte for byte. Null when missing.
  const char* Find(const char* section, const char* key) const;
  IniSection* FindSection(const char* section);
  const IniSection* FindSection(const char* section) const;
  IniKey* FindKey(const char* section, const char* key);
  bool Parse(const char* text, size_t length);

  std::string fileName;  // empty for an ini made from a text
  std::vector<IniSection> sections;  // oldest first
  int lineCount = 0;
  bool dirty = false;
};

// Reads the named file (save area first, then the program folder); a file found
// nowhere gives an ini without sections. With echo, the text goes to the console.
IniFile* IniFile_Create(const char* fileName, bool echo);
bool IniFile_CreateFromText(IniFile* ini, const char* text);
void IniFile_Destroy(IniFile* ini);

// The value, or the default.
const char* IniFile_ReadString(const IniFile* ini, const char* section, const char* key, const char* def);
int IniFile_ReadInt(const IniFile* ini, const char* section, const char* key, int def);
// Section "SYSTEM_COMMAND" is not stored: key "INI_FILE_FLUSH" with value "NOW"
// writes the file at once. false for a missing section or key name.
bool IniFile_SetValue(IniFile* ini, const char* section, const char* key, const char* value);
// true when it existed.
bool IniFile_DeleteKey(IniFile* ini, const char* section, const char* key);
bool IniFile_DeleteSection(IniFile* ini, const char* section);
// The whole ini as text: newest sections and keys first, values in double
// quotes, lines ending in CR LF. A changed ini with a file name is first
// written to the save area.
std::string IniFile_GetText(IniFile* ini);
