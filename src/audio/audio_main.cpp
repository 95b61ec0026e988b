// The audio layer's core: the source pool, voices with priority stealing,
// plain playback, stop, pause, gain and pitch with fades, and the tick.
#include "audio/audio_main.h"

#include <algorithm>
#include <string>

#include "audio/audio_buffer_sound.h"
#include "audio/audio_emitter.h"
#include "audio/audio_group.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync_group.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "io/load_save.h"
#include "platform/openal.h"
#include "core/startup_settings.h"
#include "world/game_options.h"
#include "world/room.h"
#include "world/run_state.h"

// Plays sounds on a pool of OpenAL sources: an id selects a sound record, a voice is claimed for
// it, and that voice's place in g_audio.voices is also its source's place in g_audio.sources.
// Plain sounds play from an OpenAL buffer, while streamed ones go to g_oggAudio under the same
// source index. Stop, pause, gain and pitch calls act on one voice when given a voice id,
// otherwise on the voices playing that sound. Fades and deferred stops only advance in Audio_Tick,
// so it has to run every frame. Audio_Init comes first; the sources follow once the device is
// open.
AudioState g_audio;

namespace {

// Queue ids run from 200000 to 299999; voices that last played one need extra care, as buffers may
// still be queued on their source.
bool AudioMainIsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }
bool IsVoiceId(int32_t id) { return id >= kAudioVoiceBase; }

int SourceState(uint32_t source) {
  // Without a source the state stays AL_INITIAL, so the callers treat the voice as neither playing
  // nor paused.
  ALint state = AL_INITIAL;
  if (source) alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// Null stands both for a slot outside the table and for an empty slot inside it, so callers need
// only one test.
AudioSound* TableAt(std::vector<AudioSound*>& table, int64_t slot) {
  return slot >= 0 && slot < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(slot)] : nullptr;
}

float EmitterGain(const AudioVoice* voice) { return voice->emitter ? voice->emitter->gain : 1.0f; }

void PauseVoice(AudioVoice* voice) {
  if (!voice->inUse) return;
  if (voice->streamed) {
    g_oggAudio.PauseSound(voice->sourceIndex);
    return;
  }
  const uint32_t source = Audio_VoiceSource(voice);
  // Only a playing source is paused, so a finished one is not touched and a later resume will not
  // find it paused.
  if (SourceState(source) != AL_PLAYING) return;
  alSourcePause(source);
  if (const ALenum error = alGetError()) {
    DebugConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
  }
}

void ResumeVoice(AudioVoice* voice) {
  if (!voice->inUse) return;
  if (voice->streamed) {
    g_oggAudio.ResumeSound(voice->sourceIndex);
    return;
  }
  const uint32_t source = Audio_VoiceSource(voice);
  // alSourcePlay on a source that is already playing starts it again from the beginning, so
  // anything but a paused source is left alone.
  if (SourceState(source) != AL_PAUSED) return;
  alSourcePlay(source);
  if (const ALenum error = alGetError()) {
    DebugConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
  }
}

// One fade step on a gain: clamped to 0..1 after each step.
void FadeStep(float& gain, float delta, int32_t& steps) {
  // The step count ends the fade, not the target: a change from 1.0 to 0.0 in 4 steps adds -0.25
  // each time and gives 0.75, 0.5, 0.25, 0.0. The clamp also keeps a target above 1 from raising
  // the gain past 1 during a fade.
  gain = std::clamp(gain + delta, 0.0f, 1.0f);
  --steps;
}

void FreeTable(std::vector<AudioSound*>& table) {
  for (AudioSound* sound : table) Audio_FreeSound(sound);
  table.clear();
}

}  // namespace

bool Audio_NoAudio() { return g_startupSettings.noAudio; }
bool Audio_Active() { return !g_startupSettings.noAudio && g_gameOptions.newAudio; }

int32_t Audio_CheckError(const char* context) {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return 0;
  if (context) {
    DebugConsole->Output("OpenAL error: %d (%s)\n", error, context);
  } else {
    DebugConsole->Output("OpenAL error: %d\n", error);
  }
  return error;
}

uint32_t Audio_SourceAt(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_audio.sources.size()) ? g_audio.sources[index] : 0;
}

uint32_t Audio_VoiceSource(const AudioVoice* voice) { return voice ? Audio_SourceAt(voice->sourceIndex) : 0; }

// Turns the room speed into whole milliseconds: 60 gives 16, no room gives 1000 / 30 = 33, and a
// speed of 0 or less gives 1000. Speeds above 1000 would divide to 0, so the lower bound of 1
// keeps Audio_SetGain from dividing by zero.
int32_t Audio_MillisecondsPerStep() {
  const CRoom* room = g_runState.currentRoom;
  const int fps = room ? room->speed : 30;
  return std::max(1, fps > 0 ? 1000 / fps : 1000);
}

// The tests go upwards through the id bases, so each needs only its upper limit. Id 200003 passes
// the first two and becomes slot 3 of the queues. Negative ids and voice ids name no record and
// give null.
AudioSound* Audio_GetSound(int32_t id) {
  if (id < 0) return nullptr;
  if (id < kAudioBufferSoundBase) return TableAt(g_audio.sounds, id);
  if (id < kAudioQueueBase) return TableAt(g_audio.bufferSounds, id - kAudioBufferSoundBase);
  if (id < kAudioStreamBase) return TableAt(g_audio.queues, id - kAudioQueueBase);
  if (id < kAudioVoiceBase) return TableAt(g_audio.streams, id - kAudioStreamBase);
  return nullptr;
}

bool Audio_IsStreamed(const AudioSound* sound) {
  return sound && (sound->streamedFromFile || sound->compressedInMemory);
}

void Audio_FreeSound(AudioSound* sound) {
  if (!sound) return;
  // OpenAL refuses to delete a buffer that is still attached to a source, so the voices playing
  // this sound have to be released first. The data and compressedData pointers are not freed here.
  if (sound->alBuffer) {
    ALuint buffer = sound->alBuffer;
    alDeleteBuffers(1, &buffer);
    alGetError();
  }
  MemoryManager_Free(sound->fileName);
  MemoryManager_Free(sound->streamPath);
  delete sound;
}

float Audio_VoiceGain(const AudioVoice* voice) {
  const AudioSound* sound = Audio_GetSound(voice->soundId);
  // The three gains multiply: a voice at 0.5, a sound at 0.8 and an emitter at 0.5 give 0.2. A
  // missing sound or emitter counts as 1.
  return voice->gain * (sound ? sound->gain : 1.0f) * EmitterGain(voice);
}

// ---------------------------------------------------------------------------
// Start-up and the pool

void Audio_Init() {
  if (Audio_NoAudio()) {
    // Clearing the option as well makes later tests of the flag alone agree with the command line.
    g_gameOptions.newAudio = false;
    return;
  }
  if (!g_gameOptions.newAudio) return;
  AudioListener_Create();
  // Has to be set before Audio_OpenLayer, which returns at once without it.
  g_audio.initialised = true;
  // Else the opening of the device does the rest.
  if (OpenAl_IsOpen()) Audio_OpenLayer();
}

void Audio_OpenLayer() {
  if (!g_audio.initialised) return;
  // Started again without a shutdown between (the game data read anew): the
  // pool stays.
  if (g_audio.sources.empty()) Audio_CreateSources(kAudioDefaultSources);
  alDistanceModel(AL_INVERSE_DISTANCE);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  // The first three numbers are the direction faced and the last three the up vector: the listener
  // looks along +z, where OpenAL's default is -z.
  const ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  // Drops an error left by earlier calls, which the first pass of the loop would otherwise take
  // for a failed source.
  alGetError();
  // One at a time, so that the pool is exactly what the device gave.
  for (int32_t i = 0; i < count; ++i) {
    ALuint source = 0;
    alGenSources(1, &source);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR || source == 0) {
      DebugConsole->Output("Error creating audio sources %d\n", error);
      break;
    }
    g_audio.sources.push_back(source);
  }
  // If the device stops after 100 of 128 sources, both the stream player and the voice limit get
  // 100, so a new voice always has a source at its index.
  const int32_t made = static_cast<int32_t>(g_audio.sources.size());
  g_oggAudio.Init(4, made);
  g_audio.maxVoices = made;
  Audio_CheckError("Audio_CreateSources");
}

namespace {

void DeleteSources() {
  // Each source is stopped and loses its buffer before it is deleted, so no source keeps a sound's
  // buffer in use afterwards.
  for (ALuint source : g_audio.sources) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
  }
  alGetError();
  g_audio.sources.clear();
  g_audio.maxVoices = 0;
}

void DiscardVoices() {
  // Queues and emitters hold pointers to voices; both are cleared before the voices are deleted so
  // that none is left dangling. The emitters must therefore still exist when this runs.
  for (AudioSound* queue : g_audio.queues) {
    if (queue) queue->queueVoice = nullptr;
  }
  for (AudioVoice* voice : g_audio.voices) {
    if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
    delete voice;
  }
  g_audio.voices.clear();
}

}  // namespace

void Audio_SetChannelCount(int32_t count) {
  if (!Audio_Active()) return;
  // The pool being replaced is the device's.
  OpenAl_Open();
  // The size is compared only after the device is open, because opening it may itself fill the
  // pool. A request for 0 or 1 becomes 2, and an unchanged count leaves the playing voices alone.
  if (count < 2) count = 2;
  if (count == static_cast<int32_t>(g_audio.sources.size())) return;
  DebugConsole->Output("Audio setting channel count to %d\n", count);
  for (AudioVoice* voice : g_audio.voices) {
    Audio_StopVoice(voice, true);
    // Audio_StopVoice returns early for a streamed voice and leaves its emitter set, so the link
    // is cut here for those as well.
    if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
    voice->emitter = nullptr;
  }
  // The stream player goes before the sources it plays on; Audio_CreateSources initialises it
  // again with the new count. The voices go too, since their indices belong to the old pool.
  g_oggAudio.Shutdown();
  DeleteSources();
  DiscardVoices();
  Audio_CreateSources(count);
}

// ---------------------------------------------------------------------------
// Voices

AudioVoice* Audio_FindVoice(int32_t voiceId) {
  for (AudioVoice* voice : g_audio.voices) {
    // A voice waiting for its deferred stop is no longer found, so its id stops answering as soon
    // as the stop is asked for, though the source ends only at the next tick.
    if (voice->inUse && voice->stopCountdown == 0 && voice->voiceId == voiceId) return voice;
  }
  return nullptr;
}

AudioVoice* Audio_FindQueueVoice(int32_t queueId) {
  for (AudioVoice* voice : g_audio.voices) {
    // The inUse flag is not tested here: a queue keeps its voice while it is not playing, and
    // buffers may already be waiting on that source.
    if (voice->stopCountdown == 0 && voice->soundId == queueId) return voice;
  }
  return nullptr;
}

bool Audio_IsVoicePlaying(const AudioVoice* voice) {
  if (!voice || !voice->inUse) return false;
  // A streamed voice counts as playing for as long as it is in use, whatever its source's state.
  // For the others a paused source counts as playing too.
  if (voice->streamed) return true;
  const int state = SourceState(Audio_VoiceSource(voice));
  return state == AL_PLAYING || state == AL_PAUSED;
}

// Finds a voice in order of cost: the queue's own voice, then a free or finished one, then a new
// one while the pool has room, and last the voice of lowest priority. Null means that nothing
// could be displaced. The caller fills in the voice and starts it.
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
  if (Audio_NoAudio()) return nullptr;
  // The pool comes with the device.
  OpenAl_Open();
  const AudioSound* sound = Audio_GetSound(soundId);
  const bool newStreamed = Audio_IsStreamed(sound);
  if (sound && sound->isQueue) {
    if (AudioVoice* voice = Audio_FindQueueVoice(soundId)) return voice;
  }
  std::vector<AudioVoice*>& voices = g_audio.voices;
  for (size_t k = 0; k < voices.size(); ++k) {
    AudioVoice* voice = voices[k];
    const uint32_t source = Audio_SourceAt(static_cast<int32_t>(k));
    if (AudioMainIsQueueId(voice->soundId)) {
      ALint queued = 0;
      if (source) alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
      // Buffers still queued here belong to that queue, so the voice is passed over even when it
      // is not in use.
      if (queued > 0) continue;
    }
    if (!voice->inUse) return voice;
    if (!voice->streamed) {
      const int state = SourceState(source);
      // Plain voices are not marked free when their sound ends; that is noticed here, and the
      // release detaches the old buffer and the emitter before the voice is used again.
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(voice);
        return voice;
      }
    } else if (voice->stopping && voice->stopCountdown == 0 && newStreamed) {
      // A stopped stream's voice can be reused once its countdown is over, but only for another
      // streamed sound.
      if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
      voice->emitter = nullptr;
      return voice;
    }
  }
  if (static_cast<int32_t>(voices.size()) < g_audio.maxVoices) {
    auto* voice = new AudioVoice;
    // Voices are added in step with the sources, so the new voice's index equals its place in the
    // vector. Removing or reordering entries would break the lookup by k above.
    voice->sourceIndex = static_cast<int32_t>(voices.size());
    voice->listenerMask = g_audio.listenerMask;
    voices.push_back(voice);
    return voice;
  }
  AudioVoice* victim = nullptr;
  for (AudioVoice* voice : voices) {
    if (voice->streamed && !newStreamed) continue;
    // Only a strictly lower priority gives way, and the first of equals is taken: with voices at
    // 3, 1 and 1, a request at 2 takes the second voice, while a request at 1 gets none. Voices
    // waiting for a deferred stop have -1e9 and so go first.
    if (voice->priority < priority && (!victim || voice->priority < victim->priority)) victim = voice;
  }
  if (!victim) return nullptr;
  Audio_StopVoice(victim, true);
  return victim;
}

bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice) {
  if (Audio_NoAudio() || !sound || !voice) return false;
  const uint32_t source = Audio_VoiceSource(voice);
  bool started = false;
  if (sound->isQueue) {
    alSourcePlay(source);
    started = true;
  } else if (Audio_IsStreamed(sound)) {
    // The path in the bundle is looked up once and kept in the record, which owns it until
    // Audio_FreeSound.
    if (sound->streamedFromFile && !sound->streamPath && sound->fileName &&
        LoadSave_BundleFileExists(sound->fileName)) {
      sound->streamPath = QZ_STRDUP(LoadSave_GetBundlePath(sound->fileName).c_str());
    }
    started = g_oggAudio.PlaySound(voice->sourceIndex, sound, voice->loop != 0, sound->startOffset,
                                   voice->listenerMask, -1) != -1;
  } else if (sound->alBuffer >= 1) {
    alGetError();
    // OpenAL accepts a new buffer only on a source that is not playing or paused, so the voice
    // must come from Audio_AllocVoice. The buffer also has to be set before the start offset,
    // which refers to it.
    alSourcei(source, AL_BUFFER, static_cast<ALint>(sound->alBuffer));
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, voice->loop ? AL_TRUE : AL_FALSE);
    if (sound->startOffset > 0.0f) {
      alSourcef(source, AL_SEC_OFFSET, sound->startOffset);
      Audio_CheckError("set track position offset failed");
    }
    alSourcePlay(source);
    started = true;
  }
  if (started) {
    // The flags change only after a successful start; a sound with neither stream nor buffer
    // leaves the voice as it was.
    voice->stopping = 0;
    voice->streamed = Audio_IsStreamed(sound) ? 1 : 0;
    voice->inUse = 1;
  }
  return started;
}

void Audio_ReleaseVoice(AudioVoice* voice) {
  voice->inUse = 0;
  voice->stopCountdown = 0;
  voice->stopping = 0;
  if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
  voice->emitter = nullptr;
  if (AudioMainIsQueueId(voice->soundId)) {
    // The queue is drained while the source still holds its buffers, before the detaching further
    // down.
    Audio_DrainQueue(voice, voice->soundId, true);
    // The queue gets a voice of its own again with its next buffer; this one
    // may now play anything.
    if (AudioSound* queue = Audio_GetSound(voice->soundId); queue && queue->queueVoice == voice) {
      queue->queueVoice = nullptr;
    }
  }
  if (const uint32_t source = Audio_VoiceSource(voice)) {
    // Detaching the buffer lets the sound be freed later. OpenAL rejects this on a playing source,
    // which is why Audio_StopVoice stops the source first. The voice's soundId is left as it was.
    alSourcei(source, AL_BUFFER, 0);
    alGetError();
  }
}

// An immediate stop ends the source now. A deferred one silences it and lets Audio_Tick end it at
// the next tick, and repeating it changes nothing. Voices of queues are handled even when not in
// use, because their sources may still hold buffers.
void Audio_StopVoice(AudioVoice* voice, bool immediate) {
  if (Audio_NoAudio() || !voice) return;
  if (!voice->inUse && !AudioMainIsQueueId(voice->soundId)) return;
  const uint32_t source = Audio_VoiceSource(voice);
  if (immediate) {
    voice->stopping = 1;
    if (voice->streamed) {
      g_oggAudio.StopSound(voice->sourceIndex);
      // A streamed voice is not released here: it stays in use with stopping set, and the stream
      // player gets the request by source index.
      return;
    }
    alGetError();
    alSourceStop(source);
    if (const ALenum error = alGetError()) {
      DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
    }
    Audio_ReleaseVoice(voice);
    return;
  }
  if (voice->stopCountdown != 0) return;
  voice->stopCountdown = 1;
  voice->gain = 0.0f;
  // Puts the silenced voice below any ordinary priority, so Audio_AllocVoice picks it first when
  // it has to displace one.
  voice->priority = -1e9f;
  if (source) alSourcef(source, AL_GAIN, 0.0f);
}

void Audio_StopSound(int32_t id) {
  if (!Audio_Active()) return;
  if (IsVoiceId(id)) {
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  for (AudioVoice* voice : g_audio.voices) {
    // Voices already told to stop are skipped, so a stream that is winding down does not begin a
    // second countdown.
    if (voice->soundId == id && !voice->stopping) Audio_StopVoice(voice, false);
  }
}

void Audio_StopAll(bool immediate) {
  if (!Audio_Active()) return;
  // Stopping resets voices but does not take them out of the vector, so the loop stays valid.
  for (AudioVoice* voice : g_audio.voices) Audio_StopVoice(voice, immediate);
}

void Audio_PauseSound(int32_t id) {
  if (!Audio_Active()) return;
  if (IsVoiceId(id)) {
    if (AudioVoice* voice = Audio_FindVoice(id)) PauseVoice(voice);
    return;
  }
  for (AudioVoice* voice : g_audio.voices) {
    if (voice->soundId == id) PauseVoice(voice);
  }
}

void Audio_ResumeSound(int32_t id) {
  if (!Audio_Active()) return;
  if (IsVoiceId(id)) {
    if (AudioVoice* voice = Audio_FindVoice(id)) ResumeVoice(voice);
    return;
  }
  for (AudioVoice* voice : g_audio.voices) {
    if (voice->soundId == id) ResumeVoice(voice);
  }
}

void Audio_PauseAll() {
  if (!Audio_Active()) return;
  for (AudioVoice* voice : g_audio.voices) PauseVoice(voice);
}

void Audio_ResumeAll() {
  if (!Audio_Active()) return;
  for (AudioVoice* voice : g_audio.voices) ResumeVoice(voice);
}

// ---------------------------------------------------------------------------
// Playback

int32_t Audio_PlaySoundSimple(int32_t soundId, double priority, int32_t loop) {
  if (!Audio_Active()) return -1;
  AudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return -1;
  }
  AudioVoice* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
  if (!voice) return -1;
  const uint32_t source = Audio_VoiceSource(voice);
  // A queue gets its existing voice back from Audio_AllocVoice, so a source that is already
  // playing must not be set up and started again.
  if (sound->isQueue && SourceState(source) == AL_PLAYING) return -1;
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error before playing sample %d\n", soundId);

  voice->voiceId = g_audio.nextVoiceId++;
  voice->soundId = soundId;
  voice->gain = 1.0f;
  voice->fadeSteps = 0;
  voice->fadeDelta = 0.0f;
  voice->listenerMask = g_audio.listenerMask;
  voice->loop = loop > 0 ? 1 : 0;
  voice->priority = static_cast<float>(priority);

  if (source) {
    alSourcef(source, AL_MAX_DISTANCE, kAudioDefaultMaxDistance);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    // Position zero relative to the listener puts the sound at the listener itself, so distance
    // does not weaken it wherever the listener moves.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  }
  Audio_StartVoice(sound, voice);
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error playing simple sound %d\n", soundId);
  return voice->voiceId;
}

// ---------------------------------------------------------------------------
// Gain and pitch

void Audio_SetGain(int32_t id, float gain, int32_t timeMs) {
  if (!Audio_Active()) return;
  // A fade of 1000 ms at room speed 30 takes 1000 / 33 = 30 steps. Times shorter than one step
  // still get one, which keeps the divisions below valid.
  const int32_t steps = std::max(1, timeMs / Audio_MillisecondsPerStep());
  if (IsVoiceId(id)) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    if (timeMs > 0) {
      // The fade starts from the present gain, so a new one replaces a running one without a jump.
      // Nothing is sent to OpenAL here; Audio_Tick does that step by step.
      voice->fadeDelta = (gain - voice->gain) / static_cast<float>(steps);
      voice->fadeSteps = steps;
      return;
    }
    // An equal gain is ignored only when no fade is running; otherwise the call must go on, to
    // cancel the fade at this value.
    if (gain == voice->gain && voice->fadeSteps == 0) return;
    voice->gain = gain;
    voice->fadeSteps = 0;
    if (const uint32_t source = Audio_VoiceSource(voice)) alSourcef(source, AL_GAIN, Audio_VoiceGain(voice));
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (!sound) return;
  if (timeMs > 0) {
    sound->fadeDelta = (gain - sound->gain) / static_cast<float>(steps);
    sound->fadeSteps = steps;
    return;
  }
  if (gain == sound->gain && sound->fadeSteps == 0) return;
  sound->gain = gain;
  sound->fadeSteps = 0;
  for (AudioVoice* voice : g_audio.voices) {
    if (voice->soundId != id || !voice->inUse || voice->stopCountdown != 0) continue;
    if (const uint32_t source = Audio_VoiceSource(voice)) alSourcef(source, AL_GAIN, Audio_VoiceGain(voice));
  }
}

float Audio_GetGain(int32_t id) {
  if (!Audio_Active()) return 0.0f;
  if (IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    // This is the voice's own gain, at its present point during a fade, without the sound's or
    // emitter's share.
    return voice ? voice->gain : 0.0f;
  }
  const AudioSound* sound = Audio_GetSound(id);
  return sound ? sound->gain : 0.0f;
}

void Audio_SetPitch(int32_t id, float pitch) {
  if (!Audio_Active()) return;
  // OpenAL takes only positive pitches, so zero and negative values are raised to 0.0039.
  pitch = std::clamp(pitch, 0.0039f, 256.0f);
  if (IsVoiceId(id)) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    voice->pitch = pitch;
    if (const uint32_t source = Audio_VoiceSource(voice)) alSourcef(source, AL_PITCH, pitch);
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (!sound) return;
  sound->pitch = pitch;
  for (AudioVoice* voice : g_audio.voices) {
    if (voice->soundId != id || !voice->inUse || voice->stopCountdown != 0) continue;
    const float emitterPitch = voice->emitter ? voice->emitter->pitch : 1.0f;
    // The sound's pitch is multiplied by the emitter's: 2.0 with an emitter at 0.5 plays at 1.0.
    if (const uint32_t source = Audio_VoiceSource(voice)) alSourcef(source, AL_PITCH, pitch * emitterPitch);
  }
}

float Audio_GetPitch(int32_t id) {
  if (!Audio_Active()) return 1.0f;
  if (IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    return voice ? voice->pitch : 1.0f;
  }
  const AudioSound* sound = Audio_GetSound(id);
  return sound ? sound->pitch : 1.0f;
}

// ---------------------------------------------------------------------------
// Queries

bool Audio_IsPlaying(int32_t id) {
  if (!Audio_Active()) return false;
  if (IsVoiceId(id)) return Audio_IsVoicePlaying(Audio_FindVoice(id));
  for (const AudioVoice* voice : g_audio.voices) {
    if (voice->soundId == id && Audio_IsVoicePlaying(voice)) return true;
  }
  return false;
}

bool Audio_IsPaused(int32_t id) {
  if (!Audio_Active()) return false;
  auto paused = [](const AudioVoice* voice) {
    // Asks the source itself, so unlike Audio_IsVoicePlaying it looks at the real state for
    // streamed voices too.
    return voice && voice->inUse && SourceState(Audio_VoiceSource(voice)) == AL_PAUSED;
  };
  if (IsVoiceId(id)) return paused(Audio_FindVoice(id));
  for (const AudioVoice* voice : g_audio.voices) {
    if (voice->soundId == id && paused(voice)) return true;
  }
  return false;
}

bool Audio_Exists(int32_t id) {
  if (!Audio_Active()) return false;
  if (IsVoiceId(id)) return Audio_IsVoicePlaying(Audio_FindVoice(id));
  // Only the sounds of the game data are looked up here, not buffer sounds, queues or streams.
  return id >= 0 && id < static_cast<int32_t>(g_audio.sounds.size()) && g_audio.sounds[id];
}

int32_t Audio_GetType(int32_t id) {
  if (Audio_NoAudio() || IsVoiceId(id)) return -1;
  const AudioSound* sound = Audio_GetSound(id);
  if (!sound) return -1;
  // Sounds held compressed in memory give 0, although Audio_IsStreamed counts them as streamed.
  return sound->streamedFromFile ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
  static const char* const kUndefined = "<undefined>";
  if (!Audio_Active()) return kUndefined;
  if (IsVoiceId(id)) {
    const AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return kUndefined;
    // A voice id is turned into the id of its sound, and the name is then found by that. The
    // returned text belongs to g_audio.soundNames and is freed in Audio_Shutdown, so callers must
    // not free or keep it.
    id = voice->soundId;
  }
  if (id < 0 || id >= static_cast<int32_t>(g_audio.soundNames.size()) || !g_audio.soundNames[id]) return kUndefined;
  return g_audio.soundNames[id];
}

// ---------------------------------------------------------------------------
// The tick and shutdown

void Audio_Tick() {
  if (!Audio_Active()) return;
  AudioGroup_Tick();
  AudioListener_Apply();
  Audio_CheckError("Audio_Tick Start");
  g_oggAudio.Tick(g_audio.voices);
  SyncGroups_Tick();

  // Sound fades advance before the voice loop, so the voices get the new gain within the same
  // tick.
  for (std::vector<AudioSound*>* table : {&g_audio.sounds, &g_audio.bufferSounds, &g_audio.queues}) {
    for (AudioSound* sound : *table) {
      if (sound && sound->fadeSteps > 0) FadeStep(sound->gain, sound->fadeDelta, sound->fadeSteps);
    }
  }

  for (AudioVoice* voice : g_audio.voices) {
    if (!voice->inUse) continue;
    if (voice->stopCountdown == 0) {
      if (voice->fadeSteps > 0) FadeStep(voice->gain, voice->fadeDelta, voice->fadeSteps);
      // The gain is sent every frame, fading or not, so changes of the sound's or emitter's gain
      // also reach the source.
      if (const uint32_t source = Audio_VoiceSource(voice)) alSourcef(source, AL_GAIN, Audio_VoiceGain(voice));
      continue;
    }
    // A deferred stop set the count to 1, so this tick makes it 2 and ends the voice. A plain
    // voice is released there, with its count back at 0. A streamed one that is still in use
    // reaches 3 at the next tick and is set to 0, which lets Audio_AllocVoice reuse it for a
    // stream.
    ++voice->stopCountdown;
    if (voice->stopCountdown == 2) {
      Audio_StopVoice(voice, true);
    } else if (voice->stopCountdown > 2) {
      voice->stopCountdown = 0;
    }
  }

  Audio_TickEmitters();
  Audio_TickRecorders();
  Audio_TickQueues();
  Audio_CheckError("Audio_Tick End");
}

void Audio_Shutdown() {
  // The order matters: voices stop while their sources exist, the stream player ends before the
  // sources go, and the sources go before the sounds, whose buffers could not be deleted while
  // attached. The emitters are freed after DiscardVoices, which still reaches them through the
  // voices.
  for (AudioVoice* voice : g_audio.voices) Audio_StopVoice(voice, true);
  SyncGroups_Shutdown();
  g_oggAudio.Shutdown();
  AudioGroup_FreeAll();
  Audio_FreeRecorders();
  AudioEmitter_ClearVoiceLists();
  DeleteSources();
  DiscardVoices();
  FreeTable(g_audio.sounds);
  for (char* name : g_audio.soundNames) MemoryManager_Free(name);
  g_audio.soundNames.clear();
  Audio_FreeRuntimeSounds();
  AudioEmitter_FreeAll();
  AudioListener_Free();
  // Puts the defaults back, so initialised is false, the voice ids start again at 400001 and a
  // later Audio_Init finds an empty pool.
  g_audio = AudioState{};
}
