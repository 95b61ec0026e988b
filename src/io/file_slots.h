// The game's numbered files: 31 binary slots and 31 text slots (1 to 31) over
// file streams, and the one file of the older file_ functions. Errors go
// through the error report and leave the caller's result as it was.
#pragma once

#include <cstdint>
#include <string>

constexpr int kFileSlotCount = 32;

// Empties every slot without writing anything back (start-up).
void FileSlots_Clear();

// Binary slots: 0 read, 1 write, other modes read and write. The slot, or -1.
int FileBin_Open(const char* name, int mode);
void FileBin_Rewrite(int slot);
void FileBin_Close(int slot);
bool FileBin_Position(int slot, int32_t* position);
bool FileBin_Size(int slot, int32_t* size);
void FileBin_Seek(int slot, int32_t position);
// The byte, or 0 after reporting that none could be read.
int FileBin_ReadByte(int slot);
void FileBin_WriteByte(int slot, int value);

// Text slots. The slot, or -1.
int FileText_OpenFromString(const char* text);
int FileText_OpenRead(const char* name);
int FileText_OpenWrite(const char* name);
int FileText_OpenAppend(const char* name);
void FileText_Close(int slot);
// false (after reporting) when the slot is not open for reading.
bool FileText_Eof(int slot, bool* eof);
bool FileText_Eoln(int slot, bool* eoln);
bool FileText_ReadString(int slot, std::string* text);
bool FileText_ReadLn(int slot, std::string* text);
bool FileText_ReadReal(int slot, double* value);
// false (after reporting) when the slot is not open for writing.
bool FileText_WriteString(int slot, const char* text);
bool FileText_WriteReal(int slot, double value);
bool FileText_WriteLn(int slot);

// The older functions' single file, named as the game gives it but resolved
// like every other name. Its line ends are CR LF on disk and LF in the game.
void FileLegacy_OpenRead(const char* name);
void FileLegacy_OpenWrite(const char* name, bool append);
void FileLegacy_Close();
bool FileLegacy_Eof(bool* eof);
bool FileLegacy_ReadString(std::string* text);
bool FileLegacy_ReadLn(std::string* text);
// false (after reporting) when the file is not open for reading; *got is
// false when no number could be read.
bool FileLegacy_ReadReal(double* value, bool* got);
bool FileLegacy_WriteString(const char* text);
bool FileLegacy_WriteReal(double value);
bool FileLegacy_WriteLn();
