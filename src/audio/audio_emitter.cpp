/*
 * Places sound in space: it holds one listener and a table of emitters, and starts voices either
 * on an emitter or at a fixed position. Most setters store values in these objects;
 * AudioListener_Apply and Audio_TickEmitters later hand positions and velocities to OpenAL, while
 * master gain, falloff and emitter pitch go out at once. A voice and its emitter point at each
 * other, the link being made by AudioEmitter_AddVoice and undone by the tick once the voice has
 * ended. An emitter's index in g_audioEmitters is its id, so slots are reused and not erased.
 */
#include "audio/audio_emitter.h"

#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "core/console.h"
#include "ds/ds_api.h"
#include "platform/openal.h"

AudioListener* g_audioListener = nullptr;
// A slot may be null (not yet made) or hold an inactive emitter that waits for reuse, so loops
// must check for both.
std::vector<AudioEmitter*> g_audioEmitters;

namespace {

AudioEmitter* ActiveEmitter(int32_t index) {
  AudioEmitter* emitter = Audio_GetEmitter(index);
  return emitter && emitter->active ? emitter : nullptr;
}

bool PlayingState(uint32_t source) {
  // Source 0 stays at AL_INITIAL and counts as not playing. A paused source counts as playing, or
  // the tick would release a voice that is merely paused.
  ALint state = AL_INITIAL;
  if (source) alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING || state == AL_PAUSED;
}

// The voice fields every positional play starts with.
void StartFields(AudioVoice* voice, int32_t soundId, int32_t loop, double priority) {
  // Each play takes a new number from the counter, and this is the id both play calls return.
  voice->voiceId = g_audio.nextVoiceId++;
  voice->soundId = soundId;
  voice->loop = loop > 0 ? 1 : 0;
  voice->priority = static_cast<float>(priority);
  voice->gain = 1.0f;
  voice->fadeSteps = 0;
  voice->fadeDelta = 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// The listener

void AudioListener_Create() {
  // A second call keeps the existing listener and its settings.
  if (!g_audioListener) g_audioListener = new AudioListener;
}

void AudioListener_Free() {
  delete g_audioListener;
  g_audioListener = nullptr;
}

void AudioListener_Apply() {
  const AudioListener* l = g_audioListener;
  // OpenAL calls need a current context, so without one the values just stay stored for a later
  // call.
  if (!l || !alcGetCurrentContext()) return;
  // Clears an error left by earlier calls. Each check below also resets the error state, so a
  // message belongs to the one call before it.
  alGetError();
  alListener3f(AL_POSITION, l->x, l->y, l->z);
  if (const ALenum error = alGetError()) DebugConsole->Output("Error setting listener position %d\n", error);
  alListener3f(AL_VELOCITY, l->vx, l->vy, l->vz);
  if (const ALenum error = alGetError()) DebugConsole->Output("Error setting listener velocity %d\n", error);
  // OpenAL expects the look-at vector first and the up vector second in one array of six floats.
  const ALfloat orientation[6] = {l->lookAtX, l->lookAtY, l->lookAtZ, l->upX, l->upY, l->upZ};
  alListenerfv(AL_ORIENTATION, orientation);
  if (const ALenum error = alGetError()) DebugConsole->Output("Error setting listener orientation %d\n", error);
}

void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
  // Index 0 is the sole listener; other indices are ignored. The values are just stored here and
  // reach OpenAL through AudioListener_Apply.
  if (!Audio_Active() || index != 0 || !g_audioListener) return;
  g_audioListener->x = x;
  g_audioListener->y = y;
  g_audioListener->z = z;
}

void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz) {
  if (!Audio_Active() || index != 0 || !g_audioListener) return;
  g_audioListener->vx = vx;
  g_audioListener->vy = vy;
  g_audioListener->vz = vz;
}

void Audio_SetListenerOrientation(int32_t index, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY,
                                  float upZ) {
  if (!Audio_Active() || index != 0 || !g_audioListener) return;
  AudioListener& l = *g_audioListener;
  l.lookAtX = lookAtX;
  l.lookAtY = lookAtY;
  l.lookAtZ = lookAtZ;
  l.upX = upX;
  l.upY = upY;
  l.upZ = upZ;
}

int32_t Audio_GetListenerData(int32_t index) {
  if (!Audio_Active() || index != 0 || !g_audioListener) return -1;
  const AudioListener& l = *g_audioListener;
  return DsApi_MapCreateFromEntries({{"x", l.x, nullptr},
                                     {"y", l.y, nullptr},
                                     {"z", l.z, nullptr},
                                     {"vx", l.vx, nullptr},
                                     {"vy", l.vy, nullptr},
                                     {"vz", l.vz, nullptr},
                                     {"lookat_x", l.lookAtX, nullptr},
                                     {"lookat_y", l.lookAtY, nullptr},
                                     {"lookat_z", l.lookAtZ, nullptr},
                                     {"up_x", l.upX, nullptr},
                                     {"up_y", l.upY, nullptr},
                                     {"up_z", l.upZ, nullptr}});
}

int32_t Audio_GetListenerInfo(int32_t index) {
  // The answer is built from constants, so unlike Audio_GetListenerData this needs no listener
  // object.
  if (!Audio_Active() || index != 0) return -1;
  return DsApi_MapCreateFromEntries({{"name", 0.0, "default"}, {"mask", 1.0, nullptr}, {"index", 0.0, nullptr}});
}

void Audio_SetMasterGain(int32_t index, float gain) {
  if (!Audio_Active() || index != 0 || !g_audioListener) return;
  if (gain < 0.0f) gain = 0.0f;
  g_audioListener->gain = gain;
  // Sent at once, because AudioListener_Apply does not push the gain.
  alListenerf(AL_GAIN, gain);
}

float Audio_GetMasterGain(int32_t index) {
  // 0 is returned on failure too, so a caller cannot tell that from a gain of 0.
  if (!Audio_Active() || index != 0 || !g_audioListener) return 0.0f;
  return g_audioListener->gain;
}

void Audio_SetFalloffModel(int32_t model) {
  if (!Audio_Active()) return;
  // The position in this table is the model number callers pass, so the order must not change: 0
  // turns distance attenuation off and 3 selects AL_LINEAR_DISTANCE.
  static const ALenum kModels[7] = {AL_NONE,
                                    AL_INVERSE_DISTANCE,
                                    AL_INVERSE_DISTANCE_CLAMPED,
                                    AL_LINEAR_DISTANCE,
                                    AL_LINEAR_DISTANCE_CLAMPED,
                                    AL_EXPONENT_DISTANCE,
                                    AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model > 6) {
    DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  alDistanceModel(kModels[model]);
}

// ---------------------------------------------------------------------------
// Emitters

AudioEmitter* Audio_GetEmitter(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_audioEmitters.size()) ? g_audioEmitters[index] : nullptr;
}

void AudioEmitter_Reset(AudioEmitter* emitter) {
  // The voice list is moved out before the emitter is overwritten with defaults, then put back
  // with its entries nulled, so its length survives. The defaults leave the emitter inactive; the
  // caller has to activate it.
  std::vector<AudioVoice*> voices = std::move(emitter->voices);
  *emitter = AudioEmitter{};
  emitter->voices = std::move(voices);
  for (AudioVoice*& voice : emitter->voices) voice = nullptr;
  emitter->listenerMask = g_audio.listenerMask;
}

int32_t Audio_CreateEmitter() {
  if (!Audio_Active()) return -1;
  std::vector<AudioEmitter*>& table = g_audioEmitters;
  // Takes the first slot that is null or inactive. A null slot gets a new emitter, which the reset
  // leaves inactive, so the next test accepts it at once.
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = new AudioEmitter;
      AudioEmitter_Reset(table[i]);
    }
    if (!table[i]->active) {
      table[i]->active = 1;
      return static_cast<int32_t>(i);
    }
  }
  const size_t index = table.size();
  // Growing by 8 leaves spare null slots: with 8 active emitters the new one gets index 8, the
  // table becomes 16 long, and the next seven calls find room without growing it.
  table.resize(index + 8, nullptr);
  table[index] = new AudioEmitter;
  AudioEmitter_Reset(table[index]);
  table[index]->active = 1;
  return static_cast<int32_t>(index);
}

void Audio_FreeEmitter(int32_t index) {
  if (!Audio_Active()) return;
  AudioEmitter* emitter = ActiveEmitter(index);
  if (!emitter) return;
  for (AudioVoice* voice : emitter->voices) {
    // Voices already counting down to a stop are left to finish, and so are those without a
    // source.
    if (voice && voice->inUse && voice->stopCountdown == 0 && Audio_VoiceSource(voice)) {
      Audio_StopVoice(voice, false);
    }
  }
  // The object stays in the table for Audio_CreateEmitter to hand out again; AudioEmitter_FreeAll
  // is what deletes it.
  emitter->active = 0;
}

bool Audio_EmitterExists(int32_t index) { return Audio_Active() && ActiveEmitter(index) != nullptr; }

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z) {
  if (!Audio_Active()) return;
  // Accepts inactive emitters as well. The new position reaches playing sources in the next
  // Audio_TickEmitters, and new ones when Audio_PlaySound sets them up.
  if (AudioEmitter* emitter = Audio_GetEmitter(index)) {
    emitter->x = x;
    emitter->y = y;
    emitter->z = z;
  }
}

void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz) {
  if (!Audio_Active()) return;
  if (AudioEmitter* emitter = Audio_GetEmitter(index)) {
    emitter->vx = vx;
    emitter->vy = vy;
    emitter->vz = vz;
  }
}

void Audio_SetEmitterFalloff(int32_t index, float reference, float maximum, float factor) {
  if (!Audio_Active()) return;
  AudioEmitter* emitter = Audio_GetEmitter(index);
  if (!emitter) return;
  emitter->falloffReference = reference;
  emitter->falloffMaximum = maximum;
  emitter->falloffFactor = factor;
  // The tick refreshes just position and velocity, so voices that are already playing must get the
  // new falloff here.
  for (AudioVoice* voice : emitter->voices) {
    if (!voice || !Audio_IsVoicePlaying(voice)) continue;
    const uint32_t source = Audio_VoiceSource(voice);
    if (!source) continue;
    alGetError();
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
  }
}

void Audio_SetEmitterGain(int32_t index, float gain) {
  if (!Audio_Active()) return;
  AudioEmitter* emitter = Audio_GetEmitter(index);
  // A negative gain or a NaN fails the comparison and leaves the old value. Audio_PlaySound
  // multiplies the stored gain into the source when it starts a voice.
  if (emitter && gain >= 0.0f) emitter->gain = gain;
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
  if (!Audio_Active()) return;
  AudioEmitter* emitter = Audio_GetEmitter(index);
  // Written as a negated comparison so that a NaN is rejected along with negative values.
  if (!emitter || !(pitch >= 0.0f)) return;
  emitter->pitch = pitch;
  for (AudioVoice* voice : emitter->voices) {
    if (!voice || !voice->inUse || voice->stopCountdown != 0) continue;
    const uint32_t source = Audio_VoiceSource(voice);
    const AudioSound* sound = Audio_GetSound(voice->soundId);
    // The source gets the product of both pitches: an emitter pitch of 2 and a sound pitch of 1.5
    // give 3. Sending the emitter's pitch alone would lose the sound's own setting.
    if (source && sound) alSourcef(source, AL_PITCH, pitch * sound->pitch);
  }
}

void AudioEmitter_AddVoice(AudioEmitter* emitter, AudioVoice* voice) {
  voice->emitter = emitter;
  voice->listenerMask = emitter->listenerMask;
  // Reuses an entry that is null or whose voice has ended before growing the list: in a list of A,
  // null, C the new voice takes the middle entry.
  for (AudioVoice*& entry : emitter->voices) {
    if (!entry || !entry->inUse) {
      entry = voice;
      return;
    }
  }
  emitter->voices.push_back(voice);
}

void AudioEmitter_RemoveVoice(AudioEmitter* emitter, AudioVoice* voice) {
  for (AudioVoice*& entry : emitter->voices) {
    // The entry is nulled and not erased, so a loop that is walking the list stays valid. The
    // voice's own emitter pointer is left alone.
    if (entry == voice) entry = nullptr;
  }
}

void AudioEmitter_ClearVoiceLists() {
  for (AudioEmitter* emitter : g_audioEmitters) {
    if (!emitter) continue;
    for (AudioVoice*& entry : emitter->voices) entry = nullptr;
  }
}

void AudioEmitter_FreeAll() {
  // Voices may still hold pointers to these emitters, and must not follow them after this.
  for (AudioEmitter* emitter : g_audioEmitters) delete emitter;
  g_audioEmitters.clear();
}

// ---------------------------------------------------------------------------
// Positional playback

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority) {
  // Returns -1 when audio is off, the emitter is inactive or no voice can be had, and 0 when the
  // sound is unknown or its group is not loaded. Otherwise the result is the voice id.
  if (!Audio_Active()) return -1;
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error prior to playing sample 2 %d\n", soundId);
  AudioEmitter* emitter = ActiveEmitter(emitterIndex);
  if (!emitter) {
    DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
    return -1;
  }
  AudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return 0;
  }
  // A voice is taken after the checks above, so a refused request does not use one up.
  AudioVoice* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
  if (!voice) return -1;
  StartFields(voice, soundId, loop, priority);
  AudioEmitter_AddVoice(emitter, voice);

  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error prior to playing sample %d\n", soundId);
  if (const uint32_t source = Audio_VoiceSource(voice)) {
    // Sources keep their settings between plays, so everything positional is set again.
    // Non-relative means the position is in world coordinates and not an offset from the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
    // The gains multiply: a sound at 0.5 on an emitter at 0.8 starts at 0.4.
    alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
    alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
    alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
  }
  // Started after the source is set up, so the first samples already have the right place, gain
  // and pitch.
  Audio_StartVoice(sound, voice);
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error playing sample %d\n", soundId);
  return voice->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, double priority) {
  // Works without an emitter: the voice joins no voice list, so Audio_TickEmitters does not move
  // it and the position given here stands. The return values follow the same scheme as
  // Audio_PlaySound.
  if (!Audio_Active()) return -1;
  AudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return 0;
  }
  AudioVoice* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
  if (!voice) return -1;
  StartFields(voice, soundId, loop, priority);

  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error prior to playing sample\n");
  if (const uint32_t source = Audio_VoiceSource(voice)) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error setting sample buffer\n");
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error playing sample\n");
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    alSource3f(source, AL_POSITION, x, y, z);
    // Zero is set explicitly because the source may still carry the velocity of a moving emitter
    // from an earlier play.
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating sample position\n");
  }
  Audio_StartVoice(sound, voice);
  return voice->voiceId;
}

// ---------------------------------------------------------------------------
// The tick

void Audio_TickEmitters() {
  for (AudioEmitter* emitter : g_audioEmitters) {
    if (!emitter || !emitter->active) continue;
    // The entry is taken by reference so that an ended voice can be removed from the list in
    // place.
    for (AudioVoice*& entry : emitter->voices) {
      AudioVoice* voice = entry;
      if (!voice) continue;
      const uint32_t source = Audio_VoiceSource(voice);
      // A voice is released when it is no longer in use or its source has stopped. Streamed voices
      // are exempt from the source test and leave the list when inUse is cleared.
      if (!voice->inUse || (!voice->streamed && !PlayingState(source))) {
        voice->inUse = 0;
        voice->stopCountdown = 0;
        voice->stopping = 0;
        // Both sides of the link are cut together, so neither the voice nor the emitter keeps a
        // pointer to the other.
        voice->emitter = nullptr;
        entry = nullptr;
        continue;
      }
      if (!source) continue;
      alGetError();
      alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
      alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
      if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
    }
  }
}
