// Script handlers of the audio layer (audio_*). With -noaudio every handler
// leaves the caller's result as it is (only audio_stop_recording runs); ids
// and indexes are read as 32-bit integers.
#include "audio/audio_functions.h"

#include "audio/audio_buffer_sound.h"
#include "audio/audio_data.h"
#include "audio/audio_emitter.h"
#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "audio/ogg_sync_group.h"
#include "core/debug_overlay_state.h"
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "core/console.h"
#include "world/game_options.h"

namespace {

// Lets int, unsigned and float answers widen to double at the call. A double holds any 32-bit
// integer or float exactly, so nothing is rounded on the way to the script.
void SetReal(RValue* result, double value) { RValue_SetReal(result, value); }

// ---------------------------------------------------------------------------
// Playback and control

QZ_HANDLER(F_AudioPlaySound) {
  // The test comes before the arguments are read, so with -noaudio no argument is converted and
  // the result is not written. The handlers below keep this order, apart from
  // F_AudioStopRecording.
  if (Audio_NoAudio()) return;
  const HandlerArgs<3> a(argc, args);
  // Index 1 is the real here and index 2 an integer, while in F_AudioPlaySoundOn the real comes
  // last. What Audio_PlaySoundSimple returns becomes the script's result.
  SetReal(result, Audio_PlaySoundSimple(Arg_GetInt32(a, 0), Arg_GetReal(a, 1), Arg_GetInt32(a, 2)));
}

// Hands on three integers and then the real in script order. All four come from the same argument
// array, so a wrong index would still compile and only show at run time.
QZ_HANDLER(F_AudioPlaySoundOn) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<4> a(argc, args);
  SetReal(result, Audio_PlaySound(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetReal(a, 3)));
}

QZ_HANDLER(F_AudioPlaySoundAt) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<9> a(argc, args);
  // One integer, six floats, one integer and one real, at indexes 0 to 8. C++ leaves open in which
  // order call arguments are evaluated; that does no harm here, since each getter names its index
  // instead of taking the next value.
  SetReal(result, Audio_PlaySoundAt(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3),
                                    Arg_GetFloat(a, 4), Arg_GetFloat(a, 5), Arg_GetFloat(a, 6), Arg_GetInt32(a, 7),
                                    Arg_GetReal(a, 8)));
}

// Writes no result: Audio_StopSound is called for its effect, and the script sees whatever the
// caller had put into the result before.
QZ_HANDLER(F_AudioStopSound) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Audio_StopSound(Arg_GetInt32(a, 0));
}

// Takes no script arguments, so argc and args go unread and the -noaudio test can wrap the single
// call.
QZ_HANDLER(F_AudioStopAll) {
  if (!Audio_NoAudio()) Audio_StopAll(false);
}

QZ_HANDLER(F_AudioPauseSound) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Audio_PauseSound(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_AudioResumeSound) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Audio_ResumeSound(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_AudioPauseAll) {
  if (!Audio_NoAudio()) Audio_PauseAll();
}

QZ_HANDLER(F_AudioResumeAll) {
  if (!Audio_NoAudio()) Audio_ResumeAll();
}

// A query of one sound or voice id.
template <typename Query>
void IdQuery(RValue* result, int argc, RValue* args, Query query) {
  // The query runs past this test, so the lambdas passed in need no -noaudio check of their own.
  // The integer is not always a sound or voice: group, listener, emitter and recorder handlers
  // come through here as well, and some of their queries do work, such as AudioGroup_StartLoad.
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // The query has to yield a value that converts to double. The lambdas turn a bool into 1.0 or
  // 0.0 and wrap other numbers in double().
  SetReal(result, query(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_AudioIsPlaying) { IdQuery(result, argc, args, [](int32_t id) { return Audio_IsPlaying(id) ? 1.0 : 0.0; }); }
QZ_HANDLER(F_AudioIsPaused) { IdQuery(result, argc, args, [](int32_t id) { return Audio_IsPaused(id) ? 1.0 : 0.0; }); }
QZ_HANDLER(F_AudioExists) { IdQuery(result, argc, args, [](int32_t id) { return Audio_Exists(id) ? 1.0 : 0.0; }); }
QZ_HANDLER(F_AudioGetType) { IdQuery(result, argc, args, [](int32_t id) { return double(Audio_GetType(id)); }); }

// Stands apart from IdQuery because the answer is a string. With -noaudio the result is not even
// set to an empty string.
QZ_HANDLER(F_AudioGetName) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  RValue_SetString(result, Audio_GetName(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_AudioChannelNum) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Audio_SetChannelCount(Arg_GetInt32(a, 0));
}

// Answers from the game option alone and does not ask whether the device is open. With -noaudio
// the result stays untouched, which is not the same as an answer of 0.
QZ_HANDLER(F_AudioSystem) {
  if (!Audio_NoAudio()) SetReal(result, g_gameOptions.newAudio ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------
// Gain, pitch, length and position

QZ_HANDLER(F_AudioSoundGain) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<3> a(argc, args);
  // Audio_SetGroupGain passes its timeMs in this third place, so the integer at index 2 is a time
  // in milliseconds.
  Audio_SetGain(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), Arg_GetInt32(a, 2));
}

// Widening to double keeps the rounding of the float: a gain held as 0.1f reads back as about
// 0.1000000015, so a script that compares it with 0.1 for equality gets false.
QZ_HANDLER(F_AudioSoundGetGain) { IdQuery(result, argc, args, [](int32_t id) { return double(Audio_GetGain(id)); }); }

QZ_HANDLER(F_AudioSoundPitch) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  // There is no time argument as there is for the gain, hence two values and not three.
  Audio_SetPitch(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1));
}

QZ_HANDLER(F_AudioSoundGetPitch) { IdQuery(result, argc, args, [](int32_t id) { return double(Audio_GetPitch(id)); }); }
QZ_HANDLER(F_AudioSoundLength) { IdQuery(result, argc, args, [](int32_t id) { return double(Audio_GetLength(id)); }); }

QZ_HANDLER(F_AudioSoundSetTrackPosition) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  // The position is narrowed to float, so its steps grow with its size: from 4096 up to 8192
  // neighbouring values lie about 0.0005 apart.
  Audio_SetTrackPos(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1));
}

QZ_HANDLER(F_AudioSoundGetTrackPosition) {
  IdQuery(result, argc, args, [](int32_t id) { return double(Audio_GetTrackPos(id)); });
}

QZ_HANDLER(F_AudioMasterGain) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // Listener 0 is fixed here, while F_AudioSetMasterGain takes the listener first and the gain
  // from index 1. Both read the gain as a double and narrow it to float.
  Audio_SetMasterGain(0, static_cast<float>(Arg_GetReal(a, 0)));
}

QZ_HANDLER(F_AudioSetMasterGain) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  Audio_SetMasterGain(Arg_GetInt32(a, 0), static_cast<float>(Arg_GetReal(a, 1)));
}

QZ_HANDLER(F_AudioGetMasterGain) {
  // The integer handed to the query is a listener index, the same number that F_AudioSetMasterGain
  // takes first.
  IdQuery(result, argc, args, [](int32_t listener) { return double(Audio_GetMasterGain(listener)); });
}

// ---------------------------------------------------------------------------
// Listener, falloff and masks

QZ_HANDLER(F_AudioListenerPosition) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<3> a(argc, args);
  // The audio_listener_position, _velocity and _orientation calls have no index argument and act
  // on listener 0. Their audio_listener_set_ counterparts take the index first, which moves each
  // value up by one place: the three floats sit at 0 to 2 here and at 1 to 3 there.
  Audio_SetListenerPosition(0, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2));
}

QZ_HANDLER(F_AudioListenerVelocity) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<3> a(argc, args);
  Audio_SetListenerVelocity(0, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2));
}

QZ_HANDLER(F_AudioListenerOrientation) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<6> a(argc, args);
  // Six floats in script order for listener 0. They are passed on as given; no length or direction
  // is checked here.
  Audio_SetListenerOrientation(0, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3),
                               Arg_GetFloat(a, 4), Arg_GetFloat(a, 5));
}

QZ_HANDLER(F_AudioListenerSetPosition) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<4> a(argc, args);
  Audio_SetListenerPosition(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
}

QZ_HANDLER(F_AudioListenerSetVelocity) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<4> a(argc, args);
  Audio_SetListenerVelocity(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
}

QZ_HANDLER(F_AudioListenerSetOrientation) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<7> a(argc, args);
  // Same call as in F_AudioListenerOrientation, with the listener at index 0 and the six floats at
  // 1 to 6, hence seven arguments.
  Audio_SetListenerOrientation(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3),
                               Arg_GetFloat(a, 4), Arg_GetFloat(a, 5), Arg_GetFloat(a, 6));
}

QZ_HANDLER(F_AudioListenerGetData) {
  IdQuery(result, argc, args, [](int32_t listener) { return double(Audio_GetListenerData(listener)); });
}

QZ_HANDLER(F_AudioGetListenerInfo) {
  IdQuery(result, argc, args, [](int32_t listener) { return double(Audio_GetListenerInfo(listener)); });
}

QZ_HANDLER(F_AudioGetListenerCount) {
  // The count is the constant 1 and does not depend on which indexes a script has used with the
  // audio_listener_set_ calls.
  if (!Audio_NoAudio()) SetReal(result, 1.0);
}

QZ_HANDLER(F_AudioFalloffSetModel) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Audio_SetFalloffModel(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_AudioGetListenerMask) {
  if (!Audio_NoAudio()) SetReal(result, g_audio.listenerMask);
}

QZ_HANDLER(F_AudioSetListenerMask) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // Masks are read unsigned, so all 32 bits can be used: 4294967295 sets every bit, while a signed
  // read would end at 2147483647. Only the global word changes here; the masks kept in voices and
  // emitters are fields of their own.
  g_audio.listenerMask = Arg_GetUInt32(a, 0);
}

QZ_HANDLER(F_AudioSoundGetListenerMask) {
  IdQuery(result, argc, args, [](int32_t id) {
    // Ids from kAudioVoiceBase up are looked up as voices. A lower id is not looked up at all and
    // gets the same answer as a voice that is not found, a mask of 1, which is bit 0 alone.
    const AudioVoice* voice = id >= kAudioVoiceBase ? Audio_FindVoice(id) : nullptr;
    return double(voice ? voice->listenerMask : 1u);
  });
}

QZ_HANDLER(F_AudioSoundSetListenerMask) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const uint32_t mask = Arg_GetUInt32(a, 1);
  // An id below kAudioVoiceBase or one without a voice ends here without a message. The mask goes
  // to that one voice, so other voices of the same sound keep theirs.
  if (AudioVoice* voice = id >= kAudioVoiceBase ? Audio_FindVoice(id) : nullptr) voice->listenerMask = mask;
}

QZ_HANDLER(F_AudioEmitterGetListenerMask) {
  IdQuery(result, argc, args, [](int32_t index) {
    // An index without an emitter answers 1, as a missing voice does in
    // F_AudioSoundGetListenerMask, so a script cannot tell that case from an emitter whose mask is
    // 1.
    const AudioEmitter* emitter = Audio_GetEmitter(index);
    return double(emitter ? emitter->listenerMask : 1u);
  });
}

QZ_HANDLER(F_AudioEmitterSetListenerMask) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  const uint32_t mask = Arg_GetUInt32(a, 1);
  // The emitter pointer is looked up again at each call and not kept, so the write depends on the
  // index being valid now. An invalid index is ignored without a message.
  if (AudioEmitter* emitter = Audio_GetEmitter(Arg_GetInt32(a, 0))) emitter->listenerMask = mask;
}

// ---------------------------------------------------------------------------
// Emitters

QZ_HANDLER(F_AudioEmitterCreate) {
  // The number returned is what the script must keep: the other emitter handlers find the emitter
  // by that index.
  if (!Audio_NoAudio()) SetReal(result, Audio_CreateEmitter());
}

QZ_HANDLER(F_AudioEmitterFree) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Audio_FreeEmitter(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_AudioEmitterExists) {
  IdQuery(result, argc, args, [](int32_t index) { return Audio_EmitterExists(index) ? 1.0 : 0.0; });
}

// An emitter setter of three values after the index.
template <void (*Set)(int32_t, float, float, float)>
void EmitterTriple(int argc, RValue* args) {
  // The setter is a template argument, so each handler below gets its own instance. No result
  // pointer is passed in, which means that these handlers cannot answer anything.
  if (Audio_NoAudio()) return;
  const HandlerArgs<4> a(argc, args);
  Set(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
}

// Position, velocity and falloff share one shape, an index and three floats. Gain and pitch carry
// a single float and are written out further down.
QZ_HANDLER(F_AudioEmitterPosition) { EmitterTriple<Audio_SetEmitterPosition>(argc, args); }
QZ_HANDLER(F_AudioEmitterVelocity) { EmitterTriple<Audio_SetEmitterVelocity>(argc, args); }
QZ_HANDLER(F_AudioEmitterFalloff) { EmitterTriple<Audio_SetEmitterFalloff>(argc, args); }

QZ_HANDLER(F_AudioEmitterGain) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  Audio_SetEmitterGain(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1));
}

QZ_HANDLER(F_AudioEmitterPitch) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  Audio_SetEmitterPitch(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1));
}

// A field of an emitter, or the answer for an invalid index.
template <float AudioEmitter::*Field>
void EmitterField(RValue* result, int argc, RValue* args, double none) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // Two tests with different outcomes: -noaudio leaves the result alone above, while an inactive
  // audio layer skips the lookup and answers with none, just as an invalid index does.
  const AudioEmitter* emitter = Audio_Active() ? Audio_GetEmitter(Arg_GetInt32(a, 0)) : nullptr;
  SetReal(result, emitter ? emitter->*Field : none);
}

QZ_HANDLER(F_AudioEmitterGetGain) { EmitterField<&AudioEmitter::gain>(result, argc, args, 0.0); }
// Pitch falls back to 1.0, the factor that changes nothing, where the other fields fall back to
// 0.0. For an index without an emitter audio_emitter_get_pitch therefore gives 1 and
// audio_emitter_get_gain gives 0.
QZ_HANDLER(F_AudioEmitterGetPitch) { EmitterField<&AudioEmitter::pitch>(result, argc, args, 1.0); }
QZ_HANDLER(F_AudioEmitterGetX) { EmitterField<&AudioEmitter::x>(result, argc, args, 0.0); }
QZ_HANDLER(F_AudioEmitterGetY) { EmitterField<&AudioEmitter::y>(result, argc, args, 0.0); }
QZ_HANDLER(F_AudioEmitterGetZ) { EmitterField<&AudioEmitter::z>(result, argc, args, 0.0); }
QZ_HANDLER(F_AudioEmitterGetVx) { EmitterField<&AudioEmitter::vx>(result, argc, args, 0.0); }
QZ_HANDLER(F_AudioEmitterGetVy) { EmitterField<&AudioEmitter::vy>(result, argc, args, 0.0); }
QZ_HANDLER(F_AudioEmitterGetVz) { EmitterField<&AudioEmitter::vz>(result, argc, args, 0.0); }

// ---------------------------------------------------------------------------
// Audio groups

QZ_HANDLER(F_AudioGroupLoad) {
  // An answer of 1 means that the load was started. The group counts as loaded once
  // AudioGroup_Tick has seen the work done, so a script has to wait for that or for the event
  // posted there. Group 0 answers 0 here, although audio_group_is_loaded gives 1 for it.
  IdQuery(result, argc, args, [](int32_t group) { return AudioGroup_StartLoad(group) ? 1.0 : 0.0; });
}

QZ_HANDLER(F_AudioGroupUnload) {
  // An answer of 1 means that the voices were told to stop. The group's memory is released later,
  // in AudioGroup_Tick.
  IdQuery(result, argc, args, [](int32_t group) { return AudioGroup_Unload(group) ? 1.0 : 0.0; });
}

QZ_HANDLER(F_AudioGroupIsLoaded) {
  IdQuery(result, argc, args, [](int32_t group) { return AudioGroup_IsLoaded(group) ? 1.0 : 0.0; });
}

QZ_HANDLER(F_AudioGroupLoadProgress) {
  // Can reach 100 while audio_group_is_loaded still answers 0, because the loader writes the
  // percentage and the state changes only at the next AudioGroup_Tick.
  IdQuery(result, argc, args, [](int32_t group) { return double(AudioGroup_GetProgress(group)); });
}

QZ_HANDLER(F_AudioGroupName) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // An index without a group, or a group without a name, gives an empty string.
  RValue_SetString(result, AudioGroup_GetName(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_AudioGroupStopAll) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Audio_StopGroup(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_AudioGroupSetGain) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<3> a(argc, args);
  // Takes the arguments in the same order as F_AudioSoundGain, with a group index in place of the
  // id.
  Audio_SetGroupGain(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), Arg_GetInt32(a, 2));
}

// ---------------------------------------------------------------------------
// Buffer sounds, queues, streams and recording

QZ_HANDLER(F_AudioCreateBufferSound) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<6> a(argc, args);
  // All six values are read as 32-bit integers, so a fraction in a script value does not reach
  // Audio_CreateBufferSound.
  SetReal(result, Audio_CreateBufferSound(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2),
                                          Arg_GetInt32(a, 3), Arg_GetInt32(a, 4), Arg_GetInt32(a, 5)));
}

QZ_HANDLER(F_AudioFreeBufferSound) {
  // The answer is the number Audio_FreeBufferSound returns, not a 1 or 0 made here; the calls that
  // free a queue or destroy a stream do the same.
  IdQuery(result, argc, args, [](int32_t id) { return double(Audio_FreeBufferSound(id)); });
}

QZ_HANDLER(F_AudioCreatePlayQueue) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<3> a(argc, args);
  // The id answered here is the one a script gives to audio_queue_sound and audio_free_play_queue.
  SetReal(result, Audio_CreatePlayQueue(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)));
}

QZ_HANDLER(F_AudioQueueSound) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<4> a(argc, args);
  SetReal(result, Audio_QueueSound(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3)));
}

QZ_HANDLER(F_AudioFreePlayQueue) {
  IdQuery(result, argc, args, [](int32_t id) { return double(Audio_FreePlayQueue(id)); });
}

QZ_HANDLER(F_AudioCreateStream) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // The only handler here that reads a string argument. Its answer is the id that
  // audio_destroy_stream takes.
  SetReal(result, Audio_CreateStream(Arg_GetString(a, 0)));
}

QZ_HANDLER(F_AudioDestroyStream) {
  IdQuery(result, argc, args, [](int32_t id) { return double(Audio_DestroyStream(id)); });
}

QZ_HANDLER(F_AudioGetRecorderCount) {
  // Calls Audio_EnumerateRecorders each time instead of reading a stored count, so a script that
  // loops over the recorders does better to ask once.
  if (!Audio_NoAudio()) SetReal(result, Audio_EnumerateRecorders());
}

QZ_HANDLER(F_AudioGetRecorderInfo) {
  IdQuery(result, argc, args, [](int32_t index) { return double(Audio_GetRecorderInfo(index)); });
}

QZ_HANDLER(F_AudioStartRecording) {
  // Starting and stopping both take the recorder index, but this one goes through IdQuery and so
  // does nothing with -noaudio.
  IdQuery(result, argc, args, [](int32_t index) { return double(Audio_StartRecording(index)); });
}

QZ_HANDLER(F_AudioStopRecording) {
  // Runs with -noaudio too.
  const HandlerArgs<1> a(argc, args);
  SetReal(result, Audio_StopRecording(Arg_GetInt32(a, 0)));
}

// ---------------------------------------------------------------------------
// The deprecated music functions only say so.

template <const char* const& Message>
void Deprecated() {
  // The message is an argument to a fixed "%s" and never the format itself, so a percent sign in
  // it would be printed as it stands.
  DebugConsole->Output("%s", Message);
}

// A string literal cannot be a template argument, but a reference to a named object with static
// storage can. That is why the texts are constants here and Deprecated takes a reference to the
// pointer.
constexpr const char* kPlayMusic = "audio_play_music :: deprecated function\n";
constexpr const char* kStopMusic = "audio_stop_music :: deprecated function\n";
constexpr const char* kPauseMusic = "audio_pause_music :: deprecated function\n";
constexpr const char* kResumeMusic = "audio_resume_music :: deprecated function\n";
constexpr const char* kMusicIsPlaying = "audio_music_is_playing :: deprecated function\n";
constexpr const char* kMusicGain = "audio_music_gain :: deprecated function\n";

QZ_HANDLER(F_AudioPlayMusic) {
  // The script's arguments are not read, and with -noaudio the message is left out as well.
  if (!Audio_NoAudio()) Deprecated<kPlayMusic>();
}
QZ_HANDLER(F_AudioStopMusic) {
  if (!Audio_NoAudio()) Deprecated<kStopMusic>();
}
QZ_HANDLER(F_AudioPauseMusic) {
  if (!Audio_NoAudio()) Deprecated<kPauseMusic>();
}
QZ_HANDLER(F_AudioResumeMusic) {
  if (!Audio_NoAudio()) Deprecated<kResumeMusic>();
}
QZ_HANDLER(F_AudioMusicIsPlaying) {
  if (Audio_NoAudio()) return;
  Deprecated<kMusicIsPlaying>();
  // The one music function that answers: a script asking whether music plays gets a plain 0, while
  // the other five leave the result alone.
  SetReal(result, 0.0);
}
QZ_HANDLER(F_AudioMusicGain) {
  if (!Audio_NoAudio()) Deprecated<kMusicGain>();
}

// ---------------------------------------------------------------------------
// Sync groups

QZ_HANDLER(F_AudioCreateSyncGroup) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // Truth is a value of at least 1.0 here, not just any non-zero value: 1 gives true, while 0.5
  // and -1 give false.
  SetReal(result, SyncGroup_Create(Arg_GetReal(a, 0) >= 1.0));
}

// The handlers that take only a group.
template <void (*Operation)(int32_t)>
void GroupCall(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  // Written with the full handler signature instead of the macro, so that an instance such as
  // GroupCall<SyncGroup_Destroy> can go straight into the table below. The result parameter has no
  // name because these calls answer nothing.
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  Operation(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_AudioPlayInSyncGroup) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<2> a(argc, args);
  // The group comes first and the other id second, the reverse of calls that start with the sound.
  SetReal(result, SyncGroup_Play(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1)));
}

QZ_HANDLER(F_AudioSyncGroupIsPlaying) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  SetReal(result, SyncGroup_IsPlaying(Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}

QZ_HANDLER(F_AudioSyncGroupGetTrackPos) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  SetReal(result, SyncGroup_GetTrackPos(Arg_GetInt32(a, 0)));
}

// The two views replace the whole overlay word: the timing bars and the
// menu go while one shows.
QZ_HANDLER(F_AudioSyncGroupDebug) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  const int32_t group = Arg_GetInt32(a, 0);
  // Group -1 switches the view off. As the word is replaced, audio_debug(1) followed by
  // audio_sync_group_debug(3) shows the sync view alone, and audio_sync_group_debug(-1) hides the
  // audio view too.
  DebugOverlay_SetFlags(group != -1 ? kDebugOverlayAudioSync : 0);
  // Called for -1 as well, so the sync code learns that no group is selected and does not keep the
  // last one.
  SyncGroup_SetDebug(group);
}

QZ_HANDLER(F_AudioDebug) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  // Any value below 1 clears the word, the sync view included. SyncGroup_SetDebug is not called
  // here, so the group chosen there is not changed.
  DebugOverlay_SetFlags(Arg_GetReal(a, 0) >= 1.0 ? kDebugOverlayAudio : 0);
}

// The device opens with the first audio_* call: the source pool, the stream
// channels and what the names answer come with it.
template <TRoutine F>
void Opening(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // Runs ahead of the handler at each call, with -noaudio too, since that test sits inside the
  // handlers. It must come first: code such as EmitterField and AudioGroup_StartLoad asks
  // Audio_Active() and would turn the first call down if the device opened later.
  Sound_OpenDevice();
  F(result, self, other, argc, args);
}

}  // namespace

// Ties each script name to its handler and argument count. The count has to agree with the
// HandlerArgs size in the handler, as 9 does for audio_play_sound_at; the music functions read no
// arguments, so theirs matter to the caller alone. A new entry needs the Opening wrapper, or a
// script that begins with it would find the device closed.
void Audio_RegisterFunctions() {
  // The table is a template argument of Function_AddAll, which calls for a constant with static
  // storage; a plain local array would not compile there.
  static constexpr FunctionRegistration kFunctions[] = {
      {"audio_listener_position", Opening<F_AudioListenerPosition>, 3},
      {"audio_listener_velocity", Opening<F_AudioListenerVelocity>, 3},
      {"audio_listener_orientation", Opening<F_AudioListenerOrientation>, 6},
      {"audio_emitter_position", Opening<F_AudioEmitterPosition>, 4},
      {"audio_emitter_create", Opening<F_AudioEmitterCreate>, 0},
      {"audio_emitter_free", Opening<F_AudioEmitterFree>, 1},
      {"audio_emitter_exists", Opening<F_AudioEmitterExists>, 1},
      {"audio_emitter_pitch", Opening<F_AudioEmitterPitch>, 2},
      {"audio_emitter_velocity", Opening<F_AudioEmitterVelocity>, 4},
      {"audio_emitter_falloff", Opening<F_AudioEmitterFalloff>, 4},
      {"audio_emitter_gain", Opening<F_AudioEmitterGain>, 2},
      {"audio_play_sound", Opening<F_AudioPlaySound>, 3},
      {"audio_play_sound_on", Opening<F_AudioPlaySoundOn>, 4},
      {"audio_play_sound_at", Opening<F_AudioPlaySoundAt>, 9},
      {"audio_stop_sound", Opening<F_AudioStopSound>, 1},
      {"audio_resume_sound", Opening<F_AudioResumeSound>, 1},
      {"audio_pause_sound", Opening<F_AudioPauseSound>, 1},
      {"audio_channel_num", Opening<F_AudioChannelNum>, 1},
      {"audio_sound_length", Opening<F_AudioSoundLength>, 1},
      {"audio_get_type", Opening<F_AudioGetType>, 1},
      {"audio_falloff_set_model", Opening<F_AudioFalloffSetModel>, 1},
      {"audio_play_music", Opening<F_AudioPlayMusic>, 2},
      {"audio_stop_music", Opening<F_AudioStopMusic>, 0},
      {"audio_master_gain", Opening<F_AudioMasterGain>, 1},
      {"audio_music_gain", Opening<F_AudioMusicGain>, 2},
      {"audio_sound_gain", Opening<F_AudioSoundGain>, 3},
      {"audio_sound_pitch", Opening<F_AudioSoundPitch>, 2},
      {"audio_stop_all", Opening<F_AudioStopAll>, 0},
      {"audio_resume_all", Opening<F_AudioResumeAll>, 0},
      {"audio_pause_all", Opening<F_AudioPauseAll>, 0},
      {"audio_is_playing", Opening<F_AudioIsPlaying>, 1},
      {"audio_is_paused", Opening<F_AudioIsPaused>, 1},
      {"audio_exists", Opening<F_AudioExists>, 1},
      {"audio_system", Opening<F_AudioSystem>, 0},
      {"audio_emitter_get_gain", Opening<F_AudioEmitterGetGain>, 1},
      {"audio_emitter_get_pitch", Opening<F_AudioEmitterGetPitch>, 1},
      {"audio_emitter_get_x", Opening<F_AudioEmitterGetX>, 1},
      {"audio_emitter_get_y", Opening<F_AudioEmitterGetY>, 1},
      {"audio_emitter_get_z", Opening<F_AudioEmitterGetZ>, 1},
      {"audio_emitter_get_vx", Opening<F_AudioEmitterGetVx>, 1},
      {"audio_emitter_get_vy", Opening<F_AudioEmitterGetVy>, 1},
      {"audio_emitter_get_vz", Opening<F_AudioEmitterGetVz>, 1},
      {"audio_listener_set_position", Opening<F_AudioListenerSetPosition>, 4},
      {"audio_listener_set_velocity", Opening<F_AudioListenerSetVelocity>, 4},
      {"audio_listener_set_orientation", Opening<F_AudioListenerSetOrientation>, 7},
      {"audio_listener_get_data", Opening<F_AudioListenerGetData>, 1},
      {"audio_set_master_gain", Opening<F_AudioSetMasterGain>, 2},
      {"audio_get_master_gain", Opening<F_AudioGetMasterGain>, 1},
      {"audio_sound_get_gain", Opening<F_AudioSoundGetGain>, 1},
      {"audio_sound_get_pitch", Opening<F_AudioSoundGetPitch>, 1},
      {"audio_get_name", Opening<F_AudioGetName>, 1},
      {"audio_sound_set_track_position", Opening<F_AudioSoundSetTrackPosition>, 2},
      {"audio_sound_get_track_position", Opening<F_AudioSoundGetTrackPosition>, 1},
      {"audio_get_listener_count", Opening<F_AudioGetListenerCount>, 0},
      {"audio_get_listener_info", Opening<F_AudioGetListenerInfo>, 1},
      {"audio_get_listener_mask", Opening<F_AudioGetListenerMask>, 0},
      {"audio_set_listener_mask", Opening<F_AudioSetListenerMask>, 1},
      {"audio_sound_get_listener_mask", Opening<F_AudioSoundGetListenerMask>, 1},
      {"audio_sound_set_listener_mask", Opening<F_AudioSoundSetListenerMask>, 2},
      {"audio_emitter_get_listener_mask", Opening<F_AudioEmitterGetListenerMask>, 1},
      {"audio_emitter_set_listener_mask", Opening<F_AudioEmitterSetListenerMask>, 2},
      {"audio_pause_music", Opening<F_AudioPauseMusic>, 0},
      {"audio_resume_music", Opening<F_AudioResumeMusic>, 0},
      {"audio_music_is_playing", Opening<F_AudioMusicIsPlaying>, 0},
      {"audio_debug", Opening<F_AudioDebug>, 1},
      {"audio_group_load", Opening<F_AudioGroupLoad>, 1},
      {"audio_group_unload", Opening<F_AudioGroupUnload>, 1},
      {"audio_group_is_loaded", Opening<F_AudioGroupIsLoaded>, 1},
      {"audio_group_load_progress", Opening<F_AudioGroupLoadProgress>, 1},
      {"audio_group_name", Opening<F_AudioGroupName>, 1},
      {"audio_group_stop_all", Opening<F_AudioGroupStopAll>, 1},
      {"audio_group_set_gain", Opening<F_AudioGroupSetGain>, 3},
      {"audio_create_buffer_sound", Opening<F_AudioCreateBufferSound>, 6},
      {"audio_free_buffer_sound", Opening<F_AudioFreeBufferSound>, 1},
      {"audio_create_play_queue", Opening<F_AudioCreatePlayQueue>, 3},
      {"audio_free_play_queue", Opening<F_AudioFreePlayQueue>, 1},
      {"audio_queue_sound", Opening<F_AudioQueueSound>, 4},
      {"audio_get_recorder_count", Opening<F_AudioGetRecorderCount>, 0},
      {"audio_get_recorder_info", Opening<F_AudioGetRecorderInfo>, 1},
      {"audio_start_recording", Opening<F_AudioStartRecording>, 1},
      {"audio_stop_recording", Opening<F_AudioStopRecording>, 1},
      {"audio_create_stream", Opening<F_AudioCreateStream>, 1},
      {"audio_destroy_stream", Opening<F_AudioDestroyStream>, 1},
      {"audio_create_sync_group", Opening<F_AudioCreateSyncGroup>, 1},
      {"audio_destroy_sync_group", Opening<GroupCall<SyncGroup_Destroy>>, 1},
      {"audio_play_in_sync_group", Opening<F_AudioPlayInSyncGroup>, 2},
      {"audio_start_sync_group", Opening<GroupCall<SyncGroup_Start>>, 1},
      {"audio_stop_sync_group", Opening<GroupCall<SyncGroup_Stop>>, 1},
      {"audio_pause_sync_group", Opening<GroupCall<SyncGroup_Pause>>, 1},
      {"audio_resume_sync_group", Opening<GroupCall<SyncGroup_Resume>>, 1},
      {"audio_sync_group_is_playing", Opening<F_AudioSyncGroupIsPlaying>, 1},
      {"audio_sync_group_get_track_pos", Opening<F_AudioSyncGroupGetTrackPos>, 1},
      {"audio_sync_group_debug", Opening<F_AudioSyncGroupDebug>, 1},
  };
  Function_AddAll<kFunctions>();
}
