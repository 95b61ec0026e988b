// Start-up, chunk readers, the frame's tick and shutdown of the two audio
// layers, as the boot sequence calls them.
#pragma once

#include <cstdint>

class IniFile;

// Program end: the audio layer, the music and the OpenAL device go.
void Sound_Quit();
void Sound_FreeAll();
void Sound_RegisterFunctions();
void Sound_ReadOptions(IniFile& ini);
void Sound_ClearList();
// The chunk readers, by the new-audio flag (offsets count from base). False
// when the chunk's table does not fit it (the game data is damaged).
bool Sound_Init(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Audio_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool AudioGroup_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Wave_Init(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Audio_WAVs(const uint8_t* data, uint32_t length, const uint8_t* base);
// Starts the audio layer; OpenAL's device and context open now, or with the
// first call that needs them when openDevice is false.
void Sound_InitSystem(bool openDevice = true);
// Opens the device and context now if they are not open.
void Sound_OpenDevice();
// The game data holds sounds (of either layer).
bool Sound_AnyInGame();
bool Sound_Prepare();
void Audio_Prepare();
// Index of the sound with exactly that name in the legacy layer (Sound_Find,
// the first) or the audio layer (Audio_Find, the last), -1 when there is none.
int Sound_Find(const char* name);
int Audio_Find(const char* name);
// The per-frame audio work.
void SoundTick();
void Audio_StopAll(bool immediate);
