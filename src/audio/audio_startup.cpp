// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "audio/audio_startup.h"

void Sound_Startup() {}
void Sound_Shutdown() {}
void Sound_Quit() {}
void Sound_FreeAll() {}
void Sound_RegisterFunctions() {}
void Sound_ReadOptions(IniFile&) {}
void Sound_ClearList() {}
void Sound_Init(const uint8_t*, uint32_t, const uint8_t*) {}
void Audio_Load(const uint8_t*, uint32_t, const uint8_t*) {}
void AudioGroup_Load(const uint8_t*, uint32_t) {}
void Wave_Init(const uint8_t*, uint32_t) {}
void Audio_WAVs(const uint8_t*, uint32_t, const uint8_t*) {}
void Sound_InitSystem() {}
bool Sound_Prepare() { return true; }
void Audio_Prepare() {}
int Sound_Find(const char*) { return -1; }
int Audio_Find(const char*) { return -1; }
void SoundTick() {}
void Audio_StopAll(bool) {}
