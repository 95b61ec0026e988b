// Script handlers of the legacy sound layer (sound_*), MCI_command and the
// CD functions (cd_*), and the registration of the "Sound.." group.
#include <cstring>

#include "audio/audio_functions.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "audio/cd_audio.h"
#include "audio/sound_legacy.h"
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "platform/mci.h"
#include "world/error_report.h"
#include "world/game_options.h"

namespace {

// The legacy functions act only without the new-audio flag and -noaudio.
bool LegacyActive() { return !Audio_NoAudio() && !g_gameOptions.newAudio; }

// The sound of an index, loaded; a missing one is reported.
CSound* LookUp(int32_t index) {
  CSound* sound = Sound_Get(index);
  if (!sound) {
    Error_ShowAction("Sound does not exist.", false);
    return nullptr;
  }
  // Called for its effect, so the returned id is ignored. Callers read hardwareIndex only after
  // this call.
  sound->GetSoundId();
  return sound;
}

// Shared by sound_play and sound_loop, which differ only in the loop flag.
void Play(int argc, RValue* args, bool loop) {
  if (!LegacyActive()) return;
  const HandlerArgs<1> a(argc, args);
  CSound* sound = LookUp(Arg_GetInt32(a, 0));
  if (!sound) return;
  Sound_PlayFile(sound->fileName, sound->hardwareIndex, loop);
  // The play call carries no volume, so the stored one is sent right after it. The time of 1 asks
  // for an immediate change, where F_SoundFade passes the script's own time.
  Sound_SetVolume(sound->hardwareIndex, static_cast<float>(sound->volume), 1);
}

QZ_HANDLER(F_SoundPlay) { Play(argc, args, false); }
QZ_HANDLER(F_SoundLoop) { Play(argc, args, true); }

QZ_HANDLER(F_SoundStop) {
  if (!LegacyActive()) return;
  const HandlerArgs<1> a(argc, args);
  // Uses the same pair of file name and hardware index that Play started the sound with.
  if (CSound* sound = LookUp(Arg_GetInt32(a, 0))) Sound_StopFile(sound->fileName, sound->hardwareIndex);
}

QZ_HANDLER(F_SoundStopAll) {
  if (LegacyActive()) Sound_StopAllFiles();
}

QZ_HANDLER(F_SoundIsPlaying) {
  if (!LegacyActive()) return;
  const HandlerArgs<1> a(argc, args);
  // Uses Sound_Get and not LookUp, so asking about a missing sound answers 0 without an error
  // message. While the legacy layer is inactive the result is left untouched.
  CSound* sound = Sound_Get(Arg_GetInt32(a, 0));
  bool playing = false;
  if (sound) {
    sound->GetSoundId();
    playing = Sound_IsPlayingFile(sound->fileName, sound->hardwareIndex);
  }
  RValue_SetReal(result, playing ? 1.0 : 0.0);
}

QZ_HANDLER(F_SoundVolume) {
  if (!LegacyActive()) return;
  const HandlerArgs<2> a(argc, args);
  CSound* sound = LookUp(Arg_GetInt32(a, 0));
  // Read before the test for a missing sound, so the argument is converted in either case.
  const double volume = Arg_GetReal(a, 1);
  if (!sound) return;
  // Kept on the sound so that the next sound_play or sound_loop starts at this volume.
  sound->volume = volume;
  Sound_SetVolume(sound->hardwareIndex, static_cast<float>(volume), 1);
}

QZ_HANDLER(F_SoundFade) {
  if (!LegacyActive()) return;
  const HandlerArgs<3> a(argc, args);
  CSound* sound = LookUp(Arg_GetInt32(a, 0));
  const double volume = Arg_GetReal(a, 1);
  const int32_t time = Arg_GetInt32(a, 2);
  if (sound) Sound_SetVolume(sound->hardwareIndex, static_cast<float>(volume), time);
}

// Functions that look the sound up and change nothing.
QZ_HANDLER(F_SoundLookUpOnly) {
  if (!LegacyActive()) return;
  const HandlerArgs<1> a(argc, args);
  // The look-up is kept for its side effects: a missing sound is still reported and an existing
  // one still gets its GetSoundId call.
  LookUp(Arg_GetInt32(a, 0));
}

// The same, also with the new-audio flag (where the legacy list is empty).
QZ_HANDLER(F_Sound3dLookUpOnly) {
  if (Audio_NoAudio()) return;
  const HandlerArgs<1> a(argc, args);
  LookUp(Arg_GetInt32(a, 0));
}

// Accepts the call and ignores its arguments, so scripts that use these names keep running.
QZ_HANDLER(F_SoundNothing) {}

QZ_HANDLER(F_SoundGlobalVolume) {
  // The hardware object exists only between Sound_InitSystem and Sound_Quit, so the pointer is
  // tested as well as the flags.
  if (!LegacyActive() || !g_soundHardware) return;
  const HandlerArgs<1> a(argc, args);
  g_soundHardware->SetMasterVolume(static_cast<float>(Arg_GetReal(a, 0)));
}

// Not tied to LegacyActive: the command is passed on whatever the audio flags say.
QZ_HANDLER(F_MciCommand) {
  const HandlerArgs<1> a(argc, args);
  const char* command = Arg_GetString(a, 0);
  // Zeroed so that a command without an answer gives the script an empty string. The reply is
  // limited to this buffer's 256 bytes.
  char reply[256] = {};
  const uint32_t error = Mci_SendString(command ? command : "", reply, sizeof reply);
  // A command the layer refuses answers with the error's text.
  if (error != 0) Mci_GetErrorString(error, reply, sizeof reply);
  // Reply and error text come back through the same string, so a script has to tell them apart by
  // content.
  RValue_SetString(result, reply);
}

// ---------------------------------------------------------------------------
// CD audio

QZ_HANDLER(F_CdInit) { CD_Init(); }
// The CD handlers make no check of the audio flags here; each passes straight through to the CD
// layer, with yes or no answers turned into 1 and 0.
QZ_HANDLER(F_CdPresent) { RValue_SetReal(result, CD_IsPresent() ? 1.0 : 0.0); }
QZ_HANDLER(F_CdNumber) { RValue_SetReal(result, CD_GetTrackCount()); }
QZ_HANDLER(F_CdPlaying) { RValue_SetReal(result, CD_IsPlaying() ? 1.0 : 0.0); }
QZ_HANDLER(F_CdPaused) { RValue_SetReal(result, CD_IsPaused() ? 1.0 : 0.0); }
QZ_HANDLER(F_CdTrack) { RValue_SetReal(result, CD_GetTrack()); }
QZ_HANDLER(F_CdLength) { RValue_SetReal(result, CD_GetLength()); }

QZ_HANDLER(F_CdTrackLength) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, CD_GetTrackLength(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_CdPosition) { RValue_SetReal(result, CD_GetPosition()); }
QZ_HANDLER(F_CdTrackPosition) { RValue_SetReal(result, CD_GetTrackPosition()); }

QZ_HANDLER(F_CdPlay) {
  const HandlerArgs<2> a(argc, args);
  // Both arguments are passed on in script order, with no range check at this level.
  CD_Play(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}

QZ_HANDLER(F_CdStop) { CD_Stop(); }
QZ_HANDLER(F_CdPause) { CD_Pause(); }
QZ_HANDLER(F_CdResume) { CD_Resume(); }

QZ_HANDLER(F_CdSetPosition) {
  const HandlerArgs<1> a(argc, args);
  CD_SetPosition(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_CdSetTrackPosition) {
  const HandlerArgs<1> a(argc, args);
  CD_SetTrackPosition(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_CdOpenDoor) { CD_OpenDoor(); }
QZ_HANDLER(F_CdCloseDoor) { CD_CloseDoor(); }

}  // namespace

void Sound_RegisterFunctions() {
  // The Audio_ functions are registered first, then the legacy table below.
  Audio_RegisterFunctions();
  // Each row gives the script name, the handler and an argument count. For handlers that use all
  // their arguments the count equals their HandlerArgs size; the look-up-only rows declare 2 to 8
  // but read just the first. Changing a handler's arguments means changing both places.
  static constexpr FunctionRegistration kFunctions[] = {
      {"sound_play", F_SoundPlay, 1},
      {"sound_loop", F_SoundLoop, 1},
      {"sound_stop", F_SoundStop, 1},
      {"sound_stop_all", F_SoundStopAll, 0},
      {"sound_isplaying", F_SoundIsPlaying, 1},
      {"sound_volume", F_SoundVolume, 2},
      {"sound_fade", F_SoundFade, 3},
      {"sound_pan", F_SoundLookUpOnly, 2},
      {"sound_background_tempo", F_SoundNothing, 1},
      {"sound_global_volume", F_SoundGlobalVolume, 1},
      {"sound_set_search_directory", F_SoundNothing, 1},
      {"sound_effect_set", F_SoundLookUpOnly, 2},
      {"sound_effect_chorus", F_SoundLookUpOnly, 8},
      {"sound_effect_compressor", F_SoundLookUpOnly, 7},
      {"sound_effect_echo", F_SoundLookUpOnly, 6},
      {"sound_effect_flanger", F_SoundLookUpOnly, 8},
      {"sound_effect_gargle", F_SoundLookUpOnly, 3},
      {"sound_effect_equalizer", F_SoundLookUpOnly, 4},
      {"sound_effect_reverb", F_SoundLookUpOnly, 5},
      {"sound_3d_set_sound_position", F_SoundLookUpOnly, 4},
      {"sound_3d_set_sound_velocity", F_Sound3dLookUpOnly, 4},
      {"sound_3d_set_sound_distance", F_Sound3dLookUpOnly, 3},
      {"sound_3d_set_sound_cone", F_Sound3dLookUpOnly, 7},
      {"MCI_command", F_MciCommand, 1},
      {"cd_init", F_CdInit, 0},
      {"cd_present", F_CdPresent, 0},
      {"cd_number", F_CdNumber, 0},
      {"cd_playing", F_CdPlaying, 0},
      {"cd_paused", F_CdPaused, 0},
      {"cd_track", F_CdTrack, 0},
      {"cd_length", F_CdLength, 0},
      {"cd_track_length", F_CdTrackLength, 1},
      {"cd_position", F_CdPosition, 0},
      {"cd_track_position", F_CdTrackPosition, 0},
      {"cd_play", F_CdPlay, 2},
      {"cd_stop", F_CdStop, 0},
      {"cd_pause", F_CdPause, 0},
      {"cd_resume", F_CdResume, 0},
      {"cd_set_position", F_CdSetPosition, 1},
      {"cd_set_track_position", F_CdSetTrackPosition, 1},
      {"cd_open_door", F_CdOpenDoor, 0},
      {"cd_close_door", F_CdCloseDoor, 0},
  };
  // The table is a template argument, which is why it has to be static constexpr and not an
  // ordinary local array.
  Function_AddAll<kFunctions>();
}
