// Start-up and shutdown entries of the audio layers.
#pragma once

#include <cstdint>

class IniFile;

void Sound_Startup();
void Sound_Shutdown();
void Sound_Quit();
void Sound_FreeAll();
void Sound_RegisterFunctions();
void Sound_ReadOptions(IniFile& ini);
void Sound_ClearList();
void Sound_Init(const uint8_t* data, uint32_t length, const uint8_t* base);
void Audio_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void AudioGroup_Load(const uint8_t* data, uint32_t length);
void Wave_Init(const uint8_t* data, uint32_t length);
void Audio_WAVs(const uint8_t* data, uint32_t length, const uint8_t* base);
void Sound_InitSystem();
bool Sound_Prepare();
void Audio_Prepare();
// Index of the sound with exactly that name in the legacy layer (Sound_Find)
// or the audio layer (Audio_Find), -1 when there is none.
int Sound_Find(const char* name);
int Audio_Find(const char* name);
// The per-frame audio work.
void SoundTick();
void Audio_StopAll(bool flag);
