/*
 * Keeps the files that scripts hold open, in two tables of numbered slots, one for binary and one
 * for text files, plus a single unnumbered file for the older functions. An open call finds a free
 * slot, settles the path, opens the stream and only then marks the slot as taken, so a failed open
 * leaves it free. Later calls name the slot, whose number and state are checked before its stream
 * is used. Reading may fall back on files shipped with the game, while text and older files are
 * written under the save path.
 */
#include "io/file_slots.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/memory_manager.h"
#include "core/console.h"
#include "io/buffer_async.h"
#include "io/async_request.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "io/http.h"
#include "io/load_save.h"
#include "core/runtime_error.h"

namespace {

// The slot owns its stream, and assigning an empty BinarySlot does not release it: close the
// stream first. open is kept apart from stream because a failed FileBin_Rewrite leaves the slot
// taken with no stream. mode is 0 for reading, 1 for writing and 2 for both.
struct BinarySlot {
  std::string name;
  int mode = 0;
  FileStream* stream = nullptr;
  bool open = false;
};

// Free while state is 0. The stream is owned here too and has to be released before the pointer is
// dropped.
struct TextSlot {
  std::string name;
  FileStream* stream = nullptr;
  int state = 0;  // 0 closed, 1 reading, 2 writing
};

struct LegacyFile {
  FILE* file = nullptr;
  int state = 0;
};

// Element 0 of both arrays is never handed out, so slot numbers run from 1 to kFileSlotCount - 1
// and 0 can mean that no slot was found.
struct Slots {
  BinarySlot binary[kFileSlotCount];
  TextSlot text[kFileSlotCount];
};
// Made when a game first uses a file slot (most never do).
std::unique_ptr<Slots> g_slots;
// Binary() and Text() come through here, so even checking a slot creates the tables; the clean-up
// functions test g_slots itself to avoid that.
Slots& TheSlots() {
  if (!g_slots) g_slots = std::make_unique<Slots>();
  return *g_slots;
}
BinarySlot (&Binary())[kFileSlotCount] { return TheSlots().binary; }
TextSlot (&Text())[kFileSlotCount] { return TheSlots().text; }
LegacyFile g_legacy;

constexpr const char* kTooManyFiles = "Cannot open another file (maximum exceeded).";
constexpr const char* kNotOpenForReading = "File is not opened for reading.";
constexpr const char* kNotOpenForWriting = "File not opened for writing.";

bool InRange(int slot) { return slot >= 1 && slot < kFileSlotCount; }

BinarySlot* OpenBinary(int slot) {
  if (InRange(slot) && Binary()[slot].open && Binary()[slot].stream) return &Binary()[slot];
  Error_Report("File is not opened.", false);
  return nullptr;
}

// The state has to match exactly: a slot open for writing is refused for reading, and the reverse.
// Closed and out-of-range slots give the same message.
FileStream* TextFor(int slot, int state) {
  if (InRange(slot) && Text()[slot].state == state && Text()[slot].stream) return Text()[slot].stream;
  Error_Report(state == 1 ? kNotOpenForReading : kNotOpenForWriting, false);
  return nullptr;
}

// The lowest free text slot, its old name dropped; 0 after reporting when none is free.
int FreeTextSlot() {
  // Only finds the slot: its state stays 0 until TakeTextSlot, so a caller whose open fails can
  // simply return.
  for (int i = 1; i < kFileSlotCount; ++i) {
    if (Text()[i].state == 0) {
      Text()[i].name.clear();
      return i;
    }
  }
  Error_Report(kTooManyFiles, false);
  return 0;
}

int TakeTextSlot(int slot, FileStream* stream, const std::string& name, int state) {
  Text()[slot].stream = stream;
  Text()[slot].name = name;
  Text()[slot].state = state;
  return slot;
}

// --- the older functions' file: text mode as the files are CR LF on disk ---

void LegacyClose() {
  if (g_legacy.file) std::fclose(g_legacy.file);
  g_legacy = LegacyFile{};
}

// The next character with CR LF read as LF; EOF at the end.
int LegacyGet() {
  // CR LF gives one LF. With CR and then b, the b is pushed back and the CR is returned as it is;
  // one character of push-back is what the C library guarantees.
  const int c = std::getc(g_legacy.file);
  if (c != '\r') return c;
  const int next = std::getc(g_legacy.file);
  if (next == '\n') return '\n';
  if (next != EOF) std::ungetc(next, g_legacy.file);
  return c;
}

void LegacyPut(const char* text) {
  for (const char* p = text; *p; ++p) {
    // The file is opened in binary mode, so the CR is written here: a, LF, b becomes a, CR, LF, b
    // on every platform.
    if (*p == '\n') std::fputc('\r', g_legacy.file);
    std::fputc(*p, g_legacy.file);
  }
}

bool LegacyReading() {
  if (g_legacy.state == 1 && g_legacy.file) return true;
  Error_Report("File not opened for reading.", false);
  return false;
}

bool LegacyWriting() {
  if (g_legacy.state == 2 && g_legacy.file) return true;
  Error_Report(kNotOpenForWriting, false);
  return false;
}

constexpr size_t kLegacyLineMax = 1023;

}  // namespace

void FileSlots_Clear() {
  if (!g_slots) return;
  for (BinarySlot& s : g_slots->binary) {
    delete s.stream;
    s = BinarySlot{};
  }
  for (TextSlot& s : g_slots->text) {
    delete s.stream;
    s = TextSlot{};
  }
}

void File_CloseAllBinary() {
  if (g_slots) {
    for (BinarySlot& s : g_slots->binary) {
      if (s.stream) FileStream_Close(s.stream);
      s = BinarySlot{};
    }
  }
  // The request list ends with the game: transfers still running are stopped
  // first, and nothing on the list is delivered.
  HTTP_Shutdown();
  Async_FreeAll();
  BufferAsync_Reset();
}

// --- binary slots ---

int FileBin_Open(const char* name, int mode) {
  int slot = 0;
  for (int i = 1; i < kFileSlotCount && slot == 0; ++i) {
    if (!Binary()[i].open) slot = i;
  }
  if (slot == 0) {
    Error_Report(kTooManyFiles, false);
    return -1;
  }
  BinarySlot& s = Binary()[slot];
  if (s.stream) FileStream_Close(s.stream);
  s = BinarySlot{};
  std::string path;
  if (name) {
    const std::string save = LoadSave_GetSavePath(name);
    // A saved copy wins over the shipped file of the same name. With neither present the save path
    // is used, which is where a new file has to go.
    if (LoadSave_FileExists(save) || !LoadSave_BundleFileExists(name)) {
      path = save;
    } else {
      path = LoadSave_GetBundlePath(name);
    }
  }
  FileStream* stream = nullptr;
  if (!path.empty()) {
    if (mode != 0) File_CreateParentDirectories(LoadSave_GetSavePath(path.c_str()));
    stream = FileStream_Open(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
  }
  if (!stream) {
    DebugConsole->Output("Error opening binary file %s\n", name ? name : "");
    return -1;
  }
  s.name = path;
  // Any mode but 0 and 1 is kept as 2, since the later checks compare with 0 and 1: a script's 7
  // acts as 2.
  s.mode = mode == 0 || mode == 1 ? mode : 2;
  s.stream = stream;
  s.open = true;
  return slot;
}

void FileBin_Rewrite(int slot) {
  if (!InRange(slot) || !Binary()[slot].open) {
    Error_Report("Trying to rewrite unopened file.", false);
    return;
  }
  BinarySlot& s = Binary()[slot];
  if (s.stream) FileStream_Close(s.stream);
  // Closed before it is opened again under the same name, as wb+ empties the file. Mode 1 then
  // makes FileBin_ReadByte refuse the slot, whatever mode it had before.
  s.stream = FileStream_Open(s.name.c_str(), "wb+");
  if (s.stream) FileStream_Seek(s.stream, 0, 0);
  s.mode = 1;
}

void FileBin_Close(int slot) {
  if (!InRange(slot) || !Binary()[slot].open) {
    Error_Report("Trying to close unopened file.", false);
    return;
  }
  BinarySlot& s = Binary()[slot];
  if (s.stream) FileStream_Close(s.stream);
  s = BinarySlot{};
}

bool FileBin_Position(int slot, int32_t* position) {
  BinarySlot* s = OpenBinary(slot);
  if (s) *position = FileStream_GetPosition(s->stream);
  return s != nullptr;
}

bool FileBin_Size(int slot, int32_t* size) {
  BinarySlot* s = OpenBinary(slot);
  if (s) *size = FileStream_GetSize(s->stream);
  return s != nullptr;
}

void FileBin_Seek(int slot, int32_t position) {
  if (BinarySlot* s = OpenBinary(slot)) FileStream_Seek(s->stream, position, 0);
}

int FileBin_ReadByte(int slot) {
  BinarySlot* s = OpenBinary(slot);
  if (!s) return 0;
  uint8_t byte = 0;
  if (s->mode == 1 || FileStream_Read(&byte, 1, 1, s->stream) != 1) {
    Error_Report("Error reading byte.", false);
    return 0;
  }
  return byte;
}

void FileBin_WriteByte(int slot, int value) {
  BinarySlot* s = OpenBinary(slot);
  // A slot opened for reading ignores the write without a report.
  if (!s || s->mode == 0) return;
  // Keeps the low 8 bits: 300 writes 44 and -1 writes 255.
  const auto byte = static_cast<uint8_t>(value);
  FileStream_Write(&byte, 1, 1, s->stream);
}

// --- text slots ---

int FileText_OpenFromString(const char* text) {
  if (!text) {
    DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
    return -1;
  }
  const int slot = FreeTextSlot();
  if (slot == 0) return -1;
  // The content ends at the first zero byte. The name is only a label, not a path that could be
  // opened again.
  return TakeTextSlot(slot, FileStream_OpenMemory(text, std::strlen(text)), "FileFromString", 1);
}

int FileText_OpenRead(const char* name) {
  // Asked for first, so a full table is reported even when the file does not exist.
  const int slot = FreeTextSlot();
  if (slot == 0) return -1;
  const std::string path = name ? File_FindReadable(name) : std::string();
  if (path.empty()) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
    return -1;
  }
  FileStream* stream = FileStream_Open(path.c_str(), "rt");
  if (!stream) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return -1;
  }
  return TakeTextSlot(slot, stream, path, 1);
}

int FileText_OpenWrite(const char* name) {
  const int slot = FreeTextSlot();
  if (slot == 0) return -1;
  const std::string path = name ? LoadSave_GetSavePath(name) : std::string();
  // A refused name opens nothing, rather than a file that is never written.
  if (path.empty()) return -1;
  File_CreateParentDirectories(path);
  FileStream* stream = FileStream_Open(path.c_str(), "w");
  return stream ? TakeTextSlot(slot, stream, path, 2) : -1;
}

int FileText_OpenAppend(const char* name) {
  const int slot = FreeTextSlot();
  if (slot == 0) return -1;
  const std::string path = name ? LoadSave_GetSavePath(name) : std::string();
  if (path.empty()) return -1;
  // A file shipped with the game is appended to in a copy of its own.
  if (!LoadSave_FileExists(path) && LoadSave_BundleFileExists(name)) {
    // Needed on the first append only: afterwards the save path exists and keeps what was added.
    // The copy has to come before the open, since a+ creates the file. If the shipped file cannot
    // be read, the append goes on without its content.
    size_t size = 0;
    if (void* bytes = LoadSave_ReadBundleFile(name, &size)) {
      LoadSave_WriteSaveFile(path.c_str(), bytes, size);
      MemoryManager_Free(bytes);
    }
  }
  File_CreateParentDirectories(path);
  FileStream* stream = FileStream_Open(path.c_str(), "a+");
  return stream ? TakeTextSlot(slot, stream, path, 2) : -1;
}

void FileText_Close(int slot) {
  if (!InRange(slot)) {
    Error_Report("Trying to close text file that has not been opened.", false);
    return;
  }
  TextSlot& s = Text()[slot];
  // Closing a closed slot is quietly accepted; only a number out of range is reported.
  if (s.state == 0) return;
  s.name.clear();
  if (s.stream) FileStream_Close(s.stream);
  s.stream = nullptr;
  s.state = 0;
}

bool FileText_Eof(int slot, bool* eof) {
  FileStream* f = TextFor(slot, 1);
  if (f) *eof = FileStream_Eof(f);
  return f != nullptr;
}

bool FileText_Eoln(int slot, bool* eoln) {
  FileStream* f = TextFor(slot, 1);
  if (f) *eoln = FileStream_Eoln(f);
  return f != nullptr;
}

bool FileText_ReadString(int slot, std::string* text) {
  FileStream* f = TextFor(slot, 1);
  if (!f) return false;
  text->clear();
  // With ab, CR, LF ahead, the first call gives ab and stops at the CR. A second call gives an
  // empty text, and so does each further one until FileText_ReadLn steps over the line end.
  while (!FileStream_Eof(f)) {
    const int c = FileStream_ReadByte(f);
    if (c == 13 || c == 10) {
      FileStream_Seek(f, -1, 1);  // the line end stays for readln
      break;
    }
    if (c != 255) *text += static_cast<char>(c);
  }
  return true;
}

bool FileText_ReadLn(int slot, std::string* text) {
  FileStream* f = TextFor(slot, 1);
  if (!f) return false;
  text->clear();
  // The line end is part of the text: ab and LF give three characters. Only LF ends the line, so a
  // lone CR is read as an ordinary character.
  while (!FileStream_Eof(f)) {
    const int c = FileStream_ReadByte(f);
    *text += static_cast<char>(c);
    if (c == 10) break;
  }
  return true;
}

bool FileText_ReadReal(int slot, double* value) {
  FileStream* f = TextFor(slot, 1);
  // True says the slot could be read, not that a number stood there.
  if (f) FileStream_ReadReal(f, value);
  return f != nullptr;
}

bool FileText_WriteString(int slot, const char* text) {
  FileStream* f = TextFor(slot, 2);
  if (f && text) FileStream_WriteText(f, text);
  return f != nullptr;
}

bool FileText_WriteReal(int slot, double value) {
  FileStream* f = TextFor(slot, 2);
  if (!f) return false;
  char text[64];
  // Six significant digits and a space that parts the number from the next: 3.14159265 becomes
  // "3.14159 " and 1234567 becomes "1.23457e+06 ".
  std::snprintf(text, sizeof text, "%g ", value);
  FileStream_WriteText(f, text);
  return true;
}

bool FileText_WriteLn(int slot) {
  FileStream* f = TextFor(slot, 2);
  if (f) FileStream_WriteText(f, "\n");
  return f != nullptr;
}

// --- the older functions' file ---

void FileLegacy_OpenRead(const char* name) {
  // The former file is closed even if the new one cannot be opened; the state is then 0 and later
  // reads report it.
  LegacyClose();
  const std::string path = name ? File_FindReadable(name) : std::string();
  if (path.empty() || !File_Exists(path.c_str())) return;
  g_legacy.file = std::fopen(path.c_str(), "rb");
  if (g_legacy.file) g_legacy.state = 1;
}

void FileLegacy_OpenWrite(const char* name, bool append) {
  LegacyClose();
  const std::string path = name ? LoadSave_GetSavePath(name) : std::string();
  if (path.empty()) return;
  File_CreateParentDirectories(path);
  // Binary mode leaves the line ends to LegacyPut. ab+ keeps the content and writes behind it, wb+
  // empties the file.
  g_legacy.file = std::fopen(path.c_str(), append ? "ab+" : "wb+");
  if (g_legacy.file) g_legacy.state = 2;
}

void FileLegacy_Close() { LegacyClose(); }

bool FileLegacy_Eof(bool* eof) {
  if (g_legacy.state != 1 || !g_legacy.file) {
    Error_Report(kNotOpenForReading, false);
    return false;
  }
  // True once nothing is left to read, not only after a read has failed.
  const int c = std::getc(g_legacy.file);
  // Put back, so the test does not move the file. Plain getc is used so that a CR LF stays whole
  // for the next LegacyGet.
  if (c != EOF) std::ungetc(c, g_legacy.file);
  *eof = c == EOF;
  return true;
}

bool FileLegacy_ReadString(std::string* text) {
  if (!LegacyReading()) return false;
  text->clear();
  while (text->size() < kLegacyLineMax) {
    // The line end is consumed with the line, other than in FileText_ReadString. After
    // kLegacyLineMax characters the read stops, and the rest of the line stays for the next one.
    const int c = LegacyGet();
    if (c == EOF || c == '\n' || c == '\r') break;
    *text += static_cast<char>(c);
  }
  return true;
}

bool FileLegacy_ReadLn(std::string* text) {
  if (!LegacyReading()) return false;
  text->clear();
  while (text->size() < kLegacyLineMax) {
    const int c = LegacyGet();
    if (c == EOF) break;
    *text += static_cast<char>(c);
    // The LF is stored before the loop ends, so a line comes with its end; a last line without one
    // comes bare.
    if (c == '\n') break;
  }
  return true;
}

// fscanf skips spaces and line ends before the number and leaves what follows: from 12.5abc it
// takes 12.5, and abc stays. Without a number, got is false and value is unchanged.
bool FileLegacy_ReadReal(double* value, bool* got) {
  if (!LegacyReading()) return false;
  *got = std::fscanf(g_legacy.file, "%lf", value) == 1;
  return true;
}

bool FileLegacy_WriteString(const char* text) {
  if (!LegacyWriting()) return false;
  if (text) LegacyPut(text);
  return true;
}

bool FileLegacy_WriteReal(double value) {
  if (!LegacyWriting()) return false;
  char text[400];
  // Four decimals, padded on the left to at least ten characters: -1.5 becomes "   -1.5000". The
  // largest double has 309 digits before the point, so 400 bytes hold any value.
  std::snprintf(text, sizeof text, "%10.4f", value);
  LegacyPut(text);
  return true;
}

bool FileLegacy_WriteLn() {
  if (!LegacyWriting()) return false;
  LegacyPut("\n");
  return true;
}
