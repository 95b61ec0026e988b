// Handlers of the sound names of the "Resource.." group. The queries answer
// for the layer that serves the game (the audio layer with the new-audio
// flag, else the legacy layer); the functions that add and change sounds act
// on the legacy layer only and do nothing, setting no result, under the
// audio layer.
#include "audio/sound_resource_functions.h"

#include "audio/audio_main.h"
#include "audio/sound_legacy.h"
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "world/error_report.h"
#include "world/game_options.h"

namespace {

bool AudioLayer() { return g_gameOptions.newAudio; }

void SoundResourceSetReal(RValue* result, double v) { RValue_SetReal(result, v); }

// The id is an index into whichever layer is active, so the same number can mean different sounds
// in the two layers.
void F_SoundExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  SoundResourceSetReal(result, (AudioLayer() ? Audio_Exists(id) : Sound_Exists(id)) ? 1 : 0);
}

void F_SoundGetName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  RValue_SetString(result, AudioLayer() ? Audio_GetName(id) : Sound_GetName(id));
}

// Reads the legacy list whichever layer is active. The answer -1 means no such sound, but also
// comes from a record whose replacement failed to load, for which sound_exists still gives 1.
void F_SoundGetKind(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CSound* sound = Sound_Get(Arg_GetInt32(a, 0));
  SoundResourceSetReal(result, sound ? sound->kind : -1);
}

// Also reads the legacy list only; a missing sound and one without preload both give 0.
void F_SoundGetPreload(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CSound* sound = Sound_Get(Arg_GetInt32(a, 0));
  SoundResourceSetReal(result, sound && sound->preload ? 1 : 0);
}

// Only forgets the hardware index. The record and its data stay, so the next GetSoundId loads the
// sound again.
void F_SoundDiscard(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (AudioLayer()) return;
  const HandlerArgs<1> a(argc, args);
  if (CSound* sound = Sound_Get(Arg_GetInt32(a, 0))) sound->Release();
}

// Loads at once instead of waiting for first use. A sound that was not discarded gets a new
// hardware entry all the same.
void F_SoundRestore(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (AudioLayer()) return;
  const HandlerArgs<1> a(argc, args);
  if (CSound* sound = Sound_Get(Arg_GetInt32(a, 0))) sound->Load();
}

// Returns the new index, or -1 when the file is not found.
void F_SoundAdd(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (AudioLayer()) return;
  const HandlerArgs<3> a(argc, args);
  const char* file = Arg_GetString(a, 0);
  const int32_t kind = Arg_GetInt32(a, 1);
  const bool preload = Arg_GetBool(a, 2);
  SoundResourceSetReal(result, Sound_Add(file, kind, preload));
}

void F_SoundReplace(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (AudioLayer()) return;
  const HandlerArgs<4> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  const char* file = Arg_GetString(a, 1);
  const int32_t kind = Arg_GetInt32(a, 2);
  const bool preload = Arg_GetBool(a, 3);
  // Sound_Replace accepts any index in range, empty slots included. The test before it keeps
  // scripts from filling a deleted slot; such a call gives 0.
  SoundResourceSetReal(result, Sound_Exists(index) && Sound_Replace(index, file, kind, preload) ? 1 : 0);
}

void F_SoundDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (AudioLayer()) return;
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  // Tested here because Sound_Delete only returns false for a missing sound, without telling the
  // user.
  if (!Sound_Exists(index)) {
    Error_ShowAction("Trying to delete non-existing sound.", false);
    SoundResourceSetReal(result, 0);
    return;
  }
  SoundResourceSetReal(result, Sound_Delete(index) ? 1 : 0);
}

// The last number is the argument count and equals the HandlerArgs size in the handler, so change
// the two together. sound_name and sound_get_name share one handler.
constexpr FunctionRegistration kSoundFunctions[] = {
    {"sound_exists", F_SoundExists, 1},
    {"sound_name", F_SoundGetName, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
};

}  // namespace

void InitSoundResourceFunctions() { Function_AddAll<kSoundFunctions>(); }
