// Start-up, chunk readers, the frame's tick and shutdown of the two audio
// layers, as the boot sequence calls them.
#pragma once

#include <cstdint>

class IniFile;

void Sound_Startup();
void Sound_Shutdown();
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
// Opens OpenAL and starts the audio layer.
void Sound_InitSystem();
bool Sound_Prepare();
void Audio_Prepare();
// Index of the sound with exactly that name in the legacy layer (Sound_Find,
// the first) or the audio layer (Audio_Find, the last), -1 when there is none.
int Sound_Find(const char* name);
int Audio_Find(const char* name);
// The per-frame audio work.
void SoundTick();
void Audio_StopAll(bool immediate);
