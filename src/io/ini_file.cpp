/*
 * Reads INI text into a list of sections with their keys, looks values up, changes them and turns
 * the list back into text. The parser appends entries in file order, and lookups search from the
 * end, so the last of several equal names is found. Changes stay in memory with the dirty flag set
 * until the text is asked for, which also saves an object that has a file name. Names are compared
 * with case.
 */
#include "io/ini_file.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/memory_manager.h"
#include "core/console.h"
#include "io/load_save.h"

namespace {

// One pass over the text with p_ as the cursor. Each read is checked against n_, so the text needs
// no terminator.
class Parser {
 public:
  Parser(IniFile& ini, const char* text, size_t length) : ini_(ini), t_(text), n_(length) {}

  void Run() {
    ini_.lineCount = 0;
    // Skips the three bytes of a UTF-8 byte order mark.
    if (n_ >= 3 && static_cast<unsigned char>(t_[0]) == 0xEF &&
        static_cast<unsigned char>(t_[1]) == 0xBB && static_cast<unsigned char>(t_[2]) == 0xBF) {
      p_ = 3;
    }
    SkipSpace();
    while (p_ < n_ && t_[p_] != '[') ++p_;
    // Text ahead of the first '[' is ignored, and without a section there is nothing to read. From
    // here on ini_.sections is not empty, which ReadEntry relies on.
    if (!ReadSection()) return;
    while (p_ < n_) {
      int r = ReadEntry();
      if (r < 0) return;   // malformed: stop
      if (r > 0) continue; // an entry was read (or dropped)
      if (p_ < n_ && t_[p_] == '[') {
        if (!ReadSection()) return;
      } else {
        return;
      }
    }
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Raises lineCount at a line end and also at a comment. ReadEntry compares the count before and
  // after to learn whether a value was found on the key's own line.
  void SkipSpace() {
    while (p_ < n_) {
      char c = t_[p_];
      if (IsSpace(c)) {
        if (c == '\n') ++ini_.lineCount;
        ++p_;
      } else if (c == '#' || c == ';') {
        while (p_ < n_ && t_[p_] != '\n') ++p_;
        ++ini_.lineCount;
      } else {
        break;
      }
    }
  }

  bool ReadSection() {
    if (p_ >= n_ || t_[p_] != '[') return false;
    size_t start = ++p_;
    while (p_ < n_ && t_[p_] != ']') ++p_;
    // A name without its ']' ends the parse, and no section is added.
    if (p_ >= n_) return false;
    IniSection section;
    section.name.assign(t_ + start, p_ - start);
    ++p_;
    // A repeated name makes a second section and is not merged with the first.
    ini_.sections.push_back(std::move(section));
    return true;
  }

  // 1 an entry was read or dropped, 0 none here, -1 the parse ends.
  int ReadEntry() {
    SkipSpace();
    if (p_ >= n_ || t_[p_] == '[') return 0;
    size_t start = p_;
    while (p_ < n_ && t_[p_] != '=') ++p_;
    // No '=' in the rest of the text: the parse stops and keeps the entries read so far.
    if (p_ >= n_) return -1;
    size_t end = p_;
    while (end > start && (t_[end - 1] == ' ' || t_[end - 1] == '\t' || t_[end - 1] == '#' ||
                           t_[end - 1] == ';' || t_[end - 1] == '\r' || t_[end - 1] == '\n')) {
      --end;
    }
    std::string key(t_ + start, end - start);
    ++p_;  // '='
    const int linesBefore = ini_.lineCount;
    SkipSpace();
    // In "a=" followed by a line "b=2", the cursor already stands on b, so the next call reads b
    // normally. The same happens to "a= ; note", where the comment raised the count.
    if (ini_.lineCount != linesBefore || p_ >= n_) return 1;  // empty value: dropped
    std::string value;
    const char c = t_[p_];
    if (c == '"' || c == '\'') {
      size_t vs = ++p_;
      while (p_ < n_ && t_[p_] != c && t_[p_] != '\r' && t_[p_] != '\n') ++p_;
      value.assign(t_ + vs, p_ - vs);
      while (p_ < n_ && t_[p_] != '\n') ++p_;
    } else {
      size_t vs = p_;
      while (p_ < n_ && t_[p_] != '#' && t_[p_] != ';' && t_[p_] != '\r' && t_[p_] != '\n') ++p_;
      value.assign(t_ + vs, p_ - vs);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    ini_.sections.back().keys.push_back({std::move(key), std::move(value)});
    return 1;
  }

  IniFile& ini_;
  const char* t_;
  size_t n_;
  size_t p_ = 0;
};

}  // namespace

// Adds to the sections already present. True means that there was a text, not that it was well
// formed.
bool IniFile::Parse(const char* text, size_t length) {
  if (!text) return false;
  Parser(*this, text, length).Run();
  return true;
}

IniSection* IniFile::FindSection(const char* section) {
  if (!section) return nullptr;
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    if (it->name == section) return &*it;
  }
  return nullptr;
}

const IniSection* IniFile::FindSection(const char* section) const {
  return const_cast<IniFile*>(this)->FindSection(section);
}

// Searches just the section that FindSection returns; a key in an earlier section of the same name
// is not found.
IniKey* IniFile::FindKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return nullptr;
  for (auto it = s->keys.rbegin(); it != s->keys.rend(); ++it) {
    if (it->key == key) return &*it;
  }
  return nullptr;
}

// The pointer belongs to the stored value and holds only until that entry is changed or removed,
// or its list is rearranged.
const char* IniFile::Find(const char* section, const char* key) const {
  const IniKey* k = const_cast<IniFile*>(this)->FindKey(section, key);
  return k ? k->value.c_str() : nullptr;
}

// Returns an object in any case, which the caller releases with IniFile_Destroy. When the file
// cannot be read the object is empty but keeps the name, so a later save can create the file.
IniFile* IniFile_Create(const char* fileName, bool echo) {
  auto* ini = new IniFile;
  if (!fileName) return ini;
  ini->fileName = fileName;
  size_t size = 0;
  char* data = static_cast<char*>(LoadSave_ReadSaveOrBundleFile(fileName, &size));
  if (data) {
    if (echo) {
      std::string text(data, size);
      DebugConsole->Output("%s file contents: %s\n", fileName, text.c_str());
    }
    ini->Parse(data, size);
    MemoryManager_Free(data);
  }
  return ini;
}

bool IniFile_CreateFromText(IniFile* ini, const char* text) {
  if (!ini || !text) return false;
  return ini->Parse(text, std::strlen(text));
}

void IniFile_Destroy(IniFile* ini) { delete ini; }

const char* IniFile_ReadString(const IniFile* ini, const char* section, const char* key, const char* def) {
  const char* v = ini ? ini->Find(section, key) : nullptr;
  return v ? v : def;
}

// The default applies to a missing key alone: "12px" reads as 12, and a value without leading
// digits as 0.
int IniFile_ReadInt(const IniFile* ini, const char* section, const char* key, int def) {
  const char* v = ini ? ini->Find(section, key) : nullptr;
  return v ? std::atoi(v) : def;
}

bool IniFile_SetValue(IniFile* ini, const char* section, const char* key, const char* value) {
  if (!ini) return false;
  // Set ahead of the flush command below, since IniFile_GetText writes the file only when the
  // object is dirty.
  ini->dirty = true;
  if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) {
      IniFile_GetText(ini);
    }
    return true;
  }
  if (!section || !key) return false;
  IniKey* k = ini->FindKey(section, key);
  if (!k) {
    IniSection* s = ini->FindSection(section);
    if (!s) {
      ini->sections.push_back(IniSection{section, {}});
      // Taken after the push, because adding to the vector may move its elements.
      s = &ini->sections.back();
    }
    s->keys.push_back(IniKey{key, std::string()});
    k = &s->keys.back();
  }
  k->value = value ? value : "";
  return true;
}

bool IniFile_DeleteKey(IniFile* ini, const char* section, const char* key) {
  IniSection* s = ini ? ini->FindSection(section) : nullptr;
  if (!s || !key) return false;
  for (auto it = s->keys.rbegin(); it != s->keys.rend(); ++it) {
    if (it->key == key) {
      // A reverse iterator's base is one past its element: for the key at index 2, it.base() is
      // index 3 and std::next(it).base() is index 2, the one to erase.
      s->keys.erase(std::next(it).base());
      ini->dirty = true;
      return true;
    }
  }
  return false;
}

// Removes the last section of that name with its keys; an earlier one of the same name then
// becomes the one found.
bool IniFile_DeleteSection(IniFile* ini, const char* section) {
  if (!ini || !section) return false;
  for (auto it = ini->sections.rbegin(); it != ini->sections.rend(); ++it) {
    if (it->name == section) {
      ini->sections.erase(std::next(it).base());
      ini->dirty = true;
      return true;
    }
  }
  return false;
}

std::string IniFile_GetText(IniFile* ini) {
  std::string text;
  if (!ini) return text;
  // Sections, and the keys in each, come out last first, with every value in double quotes:
  // sections A and B are written as B, then A.
  for (auto s = ini->sections.rbegin(); s != ini->sections.rend(); ++s) {
    text.append("[").append(s->name).append("]\r\n");
    for (auto k = s->keys.rbegin(); k != s->keys.rend(); ++k) {
      text.append(k->key).append("=\"").append(k->value).append("\"\r\n");
    }
  }
  // An object without a file name is not saved and stays dirty; the text is returned either way.
  if (ini->dirty && !ini->fileName.empty()) {
    LoadSave_WriteSaveFile(ini->fileName.c_str(), text.data(), text.size());
    ini->dirty = false;
  }
  return text;
}
