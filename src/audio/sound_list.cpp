// The legacy sound list: CSound records from the SOND and AUDO chunks or
// added from files, and playing them (or the music) by file name.
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "audio/sound_legacy.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "ds/memory_stream.h"
#include "io/file_system.h"
#include "io/load_save.h"
#include "io/game_data.h"

namespace {

// Runs in step with g_soundNames: both have the same length and one index means one sound in both.
// A null record marks an empty slot, from a zero table offset, a delete or a failed add. Slots are
// not closed up, so the indexes of the other sounds stay valid.
std::vector<CSound*> g_sounds;
std::vector<char*> g_soundNames;

constexpr uint32_t kSoundListSoundEntrySize = 36;

// Copies the bytes rather than casting the pointer, because a field in the chunk need not be
// aligned for a 32-bit read.
uint32_t SoundListU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

float SoundListF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

bool EndsWith(const char* text, const char* end) {
  const size_t n = std::strlen(text), m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

char* Copy(const char* text) { return text ? QZ_STRDUP(text) : nullptr; }

// Empties the slot but leaves it in both lists. Nulling both pointers lets Sound_ClearList pass
// over the slot later without freeing anything twice.
void SoundListFreeAt(size_t index) {
  delete g_sounds[index];
  g_sounds[index] = nullptr;
  MemoryManager_Free(g_soundNames[index]);
  g_soundNames[index] = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSound

CSound::CSound() = default;

// Frees what the record owns. waveData is not among it, since it points into the AUDO chunk, and
// the hardware entry made by Load stays in the hardware table.
CSound::~CSound() {
  MemoryManager_Free(extension);
  MemoryManager_Free(fileName);
  delete stream;
}

// Drops the old contents before the file is looked for, so a failed load leaves the record without
// names, data or hardware index. The file text must therefore not be this record's own fileName or
// extension, which are freed first.
bool CSound::LoadFromFile(const char* file, int32_t newKind, bool newPreload) {
  MemoryManager_Free(extension);
  MemoryManager_Free(fileName);
  extension = fileName = nullptr;
  delete stream;
  stream = nullptr;
  hardwareIndex = -1;
  // Load prefers waveData to the stream, so leaving it set would play the old chunk bytes instead
  // of the new file.
  waveData = nullptr;
  waveLength = 0;
  if (!file || (!LoadSave_SaveFileExists(file) && !LoadSave_BundleFileExists(file))) return false;
  extension = QZ_STRDUP(File_GetExtension(file).c_str());
  fileName = QZ_STRDUP(File_GetName(file).c_str());
  stream = new CDataStream();
  stream->LoadFile(file, 0);
  kind = newKind;
  preload = newPreload;
  if (preload) Load();
  return true;
}

// Each successful call makes a new hardware entry and points hardwareIndex at it, even when the
// sound already had one. Without hardware, without data or when the data is refused, it returns
// early and hardwareIndex keeps its value.
void CSound::Load() {
  if (!g_soundHardware) return;
  int32_t index = -1;
  // MP3 sounds get an entry with no HardwareSound, because Sound_PlayFile plays them by name as
  // music. A sound of kind 0 is excluded, so its bytes go to the WAV loader whatever its
  // extension.
  if (kind != 0 && extension && std::strncmp(extension, ".mp3", 4) == 0) {
    index = SoundHardware_NewEntry(kind, nullptr);
  } else if (kind >= 0 && kind <= 2) {
    const uint8_t* data = waveData;
    uint32_t size = waveLength;
    // The size is tested before the cast to 32 bits, which would otherwise cut a larger stream to
    // a wrong length.
    if (!data && stream && stream->GetSize() > 0 && stream->GetSize() <= UINT32_MAX) {
      data = stream->GetData();
      size = static_cast<uint32_t>(stream->GetSize());
    }
    if (!data) return;
    HardwareSound* sound = g_soundHardware->Load(data, size, -1);
    if (!sound) return;
    index = SoundHardware_NewEntry(kind, sound);
  } else if (kind == 3) {
    // Multimedia sounds are entered as kind 1, also with no HardwareSound.
    index = SoundHardware_NewEntry(1, nullptr);
  }
  // A kind outside 0 to 3 that is not an MP3 arrives here with -1, so GetSoundId tries again on
  // its next call.
  hardwareIndex = index;
  if (index >= 0) Sound_SetVolume(index, static_cast<float>(volume), 0);
}

int32_t CSound::GetSoundId() {
  if (hardwareIndex < 0) Load();
  return hardwareIndex;
}

// ---------------------------------------------------------------------------
// The list and its chunk readers

bool Sound_Init(const uint8_t* data, uint32_t length, const uint8_t* base) {
  DebugConsole->Output("Sound_Init()\n");
  Sound_ClearList();
  // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass. The list is already cleared here, so refused data leaves it empty.
  if (!data || !base || data < base || length < 4 || 4 + static_cast<uint64_t>(SoundListU32(data)) * 4 > length) {
    DebugConsole->Output("The game data is damaged: the sound table does not fit the SOND chunk\n");
    return false;
  }
  const uint32_t count = SoundListU32(data);
  const uint64_t chunkStart = static_cast<uint64_t>(data - base);
  const uint64_t chunkEnd = chunkStart + length;
  g_sounds.assign(count, nullptr);
  g_soundNames.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = SoundListU32(data + 4 + 4 * i);
    // A zero offset is a gap in the table. The slot stays null so that later sounds keep their
    // index.
    if (offset == 0) continue;
    // Offsets count from base, not from the chunk, so they are compared with the chunk's own span.
    // The whole 36-byte entry must fit, as its last field is read at 32.
    if (offset < chunkStart || offset + kSoundListSoundEntrySize > chunkEnd) {
      DebugConsole->Output("The game data is damaged: sound entry %u does not lie in the SOND chunk\n", i);
      Sound_ClearList();
      return false;
    }
    const uint8_t* entry = base + offset;
    auto* sound = new CSound;
    sound->kind = static_cast<int32_t>(SoundListU32(entry + 4));
    sound->extension = Copy(GameData_GetString(SoundListU32(entry + 8)));
    sound->fileName = Copy(GameData_GetString(SoundListU32(entry + 12)));
    sound->effects = static_cast<int32_t>(SoundListU32(entry + 16));
    sound->volume = SoundListF32(entry + 20);
    sound->pan = SoundListF32(entry + 24);
    sound->preload = SoundListU32(entry + 28) != 0;
    sound->audioId = static_cast<int32_t>(SoundListU32(entry + 32));
    g_sounds[i] = sound;
    g_soundNames[i] = Copy(GameData_GetString(SoundListU32(entry)));
  }
  return true;
}

// Gives each listed sound its bytes, so it must run after Sound_Init has filled the list and
// before Sound_Prepare loads from it. The chunk must stay in memory as long as the sounds may
// load, because only pointers into it are kept.
bool Wave_Init(const uint8_t* data, uint32_t length, const uint8_t* base) {
  DebugConsole->Output("Wave_Init()\n");
  if (!data || !base || data < base || length < 4 || 4 + static_cast<uint64_t>(SoundListU32(data)) * 4 > length) {
    DebugConsole->Output("The audio data is damaged: its table does not fit the AUDO chunk\n");
    return false;
  }
  const uint32_t count = SoundListU32(data);
  const uint64_t chunkStart = static_cast<uint64_t>(data - base);
  const uint64_t chunkEnd = chunkStart + length;
  for (CSound* sound : g_sounds) {
    if (!sound) continue;
    sound->waveData = nullptr;
    sound->waveLength = 0;
    const int32_t id = sound->audioId;
    if (id < 0 || static_cast<uint32_t>(id) >= count) continue;
    const uint64_t offset = SoundListU32(data + 4 + 4 * static_cast<uint32_t>(id));
    if (offset == 0) continue;
    // The order matters: the 4-byte length is read only once it is known to lie in the chunk. With
    // a chunk end of 1100 and an offset of 1080, at most 1100 - 1080 - 4 = 16 bytes may follow. A
    // bad entry costs only its own sound.
    if (offset < chunkStart || offset + 4 > chunkEnd || SoundListU32(base + offset) > chunkEnd - offset - 4) {
      DebugConsole->Output("The audio data is damaged: entry %d does not lie in the AUDO chunk\n", id);
      continue;
    }
    sound->waveLength = SoundListU32(base + offset);
    sound->waveData = base + offset + 4;
  }
  return true;
}

void Sound_ClearList() {
  for (size_t i = 0; i < g_sounds.size(); ++i) SoundListFreeAt(i);
  g_sounds.clear();
  g_soundNames.clear();
}

bool Sound_Prepare() {
  for (CSound* sound : g_sounds) {
    if (sound && sound->preload) sound->Load();
  }
  return true;
}

void Sound_FreeAll() { Sound_ClearList(); }

// Counts slots, empty ones included, so it is the upper bound for an index and not the number of
// sounds that exist.
int32_t Sound_Count() { return static_cast<int32_t>(g_sounds.size()); }

bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }

CSound* Sound_Get(int32_t index) {
  return index >= 0 && index < Sound_Count() ? g_sounds[static_cast<size_t>(index)] : nullptr;
}

const char* Sound_GetName(int32_t index) {
  if (!Sound_Exists(index) || !g_soundNames[static_cast<size_t>(index)]) return "<undefined>";
  return g_soundNames[static_cast<size_t>(index)];
}

int Sound_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_soundNames.size(); ++i) {
    // The record is tested too, because a failed Sound_Add leaves its name behind in an empty
    // slot. Of equal names, the lowest index wins.
    if (g_sounds[i] && g_soundNames[i] && std::strcmp(g_soundNames[i], name) == 0) return static_cast<int>(i);
  }
  return -1;
}

int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
  // The slot is taken before the load, so a failed add returns -1 but still uses up an index. If
  // three slots exist and the add fails, the next success returns 4.
  g_sounds.push_back(nullptr);
  g_soundNames.push_back(Copy(file));
  auto* sound = new CSound;
  if (!sound->LoadFromFile(file, kind, preload)) {
    delete sound;
    return -1;
  }
  g_sounds.back() = sound;
  return Sound_Count() - 1;
}

// Works on an empty slot as well. The new record is stored even when loading fails, so the index
// then exists with kind -1 and no data. The name in g_soundNames is unchanged.
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
  if (index < 0 || index >= Sound_Count()) return false;
  delete g_sounds[static_cast<size_t>(index)];
  auto* sound = new CSound;
  const bool loaded = sound->LoadFromFile(file, kind, preload);
  g_sounds[static_cast<size_t>(index)] = sound;
  return loaded;
}

bool Sound_Delete(int32_t index) {
  if (!Sound_Exists(index)) return false;
  SoundListFreeAt(static_cast<size_t>(index));
  return true;
}

// ---------------------------------------------------------------------------
// Playing by file name

void Sound_PlayFile(const char* fileName, int32_t hardwareIndex, bool loop) {
  if (!g_soundHardware) return;
  const char* name = fileName ? fileName : "";
  if (EndsWith(name, ".mp3")) {
    g_soundHardware->PlayMP3(name, loop);
  } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
    g_soundHardware->PlayMIDI(name, loop);
  } else if (HardwareEntry* entry = SoundHardware_GetEntry(hardwareIndex)) {
    g_soundHardware->Play(entry->sound, loop);
  }
}

void Sound_StopFile(const char* fileName, int32_t hardwareIndex) {
  if (!g_soundHardware) return;
  // The name decides first, and the hardware index counts only when the name is not the current
  // music. Without the empty test, an empty file name would match while no music is set, and the
  // entry would never be stopped.
  if (fileName && !g_soundHardware->CurrentMusic().empty() && g_soundHardware->CurrentMusic() == fileName) {
    g_soundHardware->StopMusic();
  } else if (HardwareEntry* entry = SoundHardware_GetEntry(hardwareIndex)) {
    g_soundHardware->Stop(entry->sound);
  }
}

bool Sound_IsPlayingFile(const char* fileName, int32_t hardwareIndex) {
  if (!g_soundHardware) return false;
  // Uses the same choice as Sound_StopFile, so both act on the same player for the same arguments.
  if (fileName && !g_soundHardware->CurrentMusic().empty() && g_soundHardware->CurrentMusic() == fileName) {
    return g_soundHardware->PlayingMP3();
  }
  HardwareEntry* entry = SoundHardware_GetEntry(hardwareIndex);
  return entry && g_soundHardware->Playing(entry->sound);
}

void Sound_StopAllFiles() {
  if (!g_soundHardware) return;
  for (int32_t i = 0; i < SoundHardware_EntryCount(); ++i) {
    // Covers every used entry, including those whose sound was since deleted or discarded from the
    // list.
    if (HardwareEntry* entry = SoundHardware_GetEntry(i)) g_soundHardware->Stop(entry->sound);
  }
  g_soundHardware->StopMusic();
}

void Sound_SetVolume(int32_t hardwareIndex, float volume, int32_t timeMs) {
  if (g_soundHardware) g_soundHardware->SetVolume(hardwareIndex, volume, timeMs);
}
