// Positional sound: the one listener, emitters that carry position, velocity,
// falloff, gain and pitch for the voices played on them, playback at a fixed
// position, the distance model and the listener masks.
#pragma once

#include <cstdint>
#include <vector>

struct AudioVoice;

struct AudioListener {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  float lookAtX = 0.0f, lookAtY = 0.0f, lookAtZ = 1.0f;
  float upX = 0.0f, upY = 1.0f, upZ = 0.0f;
  float gain = 1.0f;
};

struct AudioEmitter {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  uint8_t active = 0;
  float falloffReference = 100.0f;
  float falloffMaximum = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<AudioVoice*> voices;  // entries may be null
};

// The listener (made by Audio_Init) and the emitter table.
extern AudioListener* g_audioListener;
extern std::vector<AudioEmitter*> g_audioEmitters;

void AudioListener_Create();
void AudioListener_Free();
// Pushes position, velocity and orientation to OpenAL when a context exists.
void AudioListener_Apply();
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t index, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY,
                                  float upZ);
// New maps the game owns, or -1.
int32_t Audio_GetListenerData(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
void Audio_SetFalloffModel(int32_t model);

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
// The emitter of a valid index, active or not; null otherwise.
AudioEmitter* Audio_GetEmitter(int32_t index);
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetEmitterFalloff(int32_t index, float reference, float maximum, float factor);
void Audio_SetEmitterGain(int32_t index, float gain);
void Audio_SetEmitterPitch(int32_t index, float pitch);
void AudioEmitter_Reset(AudioEmitter* emitter);
void AudioEmitter_AddVoice(AudioEmitter* emitter, AudioVoice* voice);
void AudioEmitter_RemoveVoice(AudioEmitter* emitter, AudioVoice* voice);
// Empties every entry of every voice list (the lists keep their length).
void AudioEmitter_ClearVoiceLists();
void AudioEmitter_FreeAll();

int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, double priority);

// The tick's step for the voices of active emitters.
void Audio_TickEmitters();
