// The sound records of the game data: the SOND and AUDO readers, preparing
// each sound by its kind, the sound-name list, lengths and track positions.
#pragma once

#include <cstdint>

struct AudioSound;

// Gives the sounds of a group their data from an AUDO chunk body (the
// container's for group 0, a group file's otherwise); offsets count from base.
// False when the chunk's table does not fit it; an entry outside the chunk
// leaves its sound without data (and says so).
bool Audio_AttachGroupData(const uint8_t* data, uint32_t length, const uint8_t* base, int32_t group);
void Audio_PrepareSound(AudioSound* sound, int32_t group);
int32_t Audio_GetSoundCount();
const char* Audio_GetSoundNameAt(int32_t index);
float Audio_GetLength(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
