// Handlers of the script names of the "Resource.." group (script_exists,
// script_get_name, script_get_text), of script_execute as the game's native
// code calls it, and of the asset lookups by name (asset_get_index,
// asset_get_type).
#include <algorithm>

#include "audio/audio_startup.h"
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "draw/draw_startup.h"
#include "world/path.h"
#include "gameplay/resource_functions.h"
#include "world/timeline.h"
#include "gfx/shader.h"
#include "vm/code.h"
#include "vm/constants.h"
#include "vm/script.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room_table.h"

namespace {

// Answers questions about scripts, finds resources of many kinds by name, and runs a script chosen
// by index. Name lookups walk a fixed list of finder functions and take the first that answers
// zero or more, so the order of the list settles which kind wins a shared name. Running a script
// copies the caller's arguments, hands the copies over and clears them afterwards. Two tables are
// registered separately because the script names and the asset lookups hold different places in
// the group's order.
void F_ScriptExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Script_Exists(Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetString(result, Script_GetName(Arg_GetInt32(a, 0)));
}

void F_ScriptGetText(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CScript* script = Script_Get(Arg_GetInt32(a, 0));
  // A missing script and a script without text both end as the empty string, so the caller cannot
  // tell them apart by this call.
  const char* text = script ? script->GetText() : nullptr;
  RValue_SetString(result, text ? text : "");
}

constexpr FunctionRegistration kScriptFunctions[] = {
    {"script_exists", F_ScriptExists, 1},
    {"script_name", F_ScriptGetName, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
};

// Resource names come before constants: a room named like a constant wins.
void F_AssetGetIndex(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  if (name) {
    using Finder = int (*)(const char*);
    // Zero is a valid index, so only negative answers mean "not found". If an object and a sprite
    // share a name, the object's index is returned. Shaders are found here, though they have no
    // entry in kAssetKinds.
    static const Finder kFinders[] = {Object_Find, Sprite_Find, Sound_Find, Audio_Find,
                                      Background_Find, Path_Find, Font_Find, TimeLine_Find,
                                      Script_Find, Room_Find, Shader_Find};
    for (Finder find : kFinders) {
      const int index = find(name);
      if (index >= 0) {
        RValue_SetReal(result, index);
        return;
      }
    }
  }
  Constant_FindValue(name, result);
}

// The kinds in the order they are asked, with their type codes.
struct AssetKind {
  int (*find)(const char*);
  // Two finders may carry the same code: Sound_Find and Audio_Find both report kAssetSound.
  int code;
};
// The order is part of the behaviour, since Asset_GetType stops at the first match.
constexpr AssetKind kAssetKinds[] = {
    {Object_Find, kAssetObject},     {Sprite_Find, kAssetSprite},     {Sound_Find, kAssetSound},
    {Audio_Find, kAssetSound},       {Background_Find, kAssetBackground}, {Path_Find, kAssetPath},
    {Font_Find, kAssetFont},         {TimeLine_Find, kAssetTimeLine}, {Script_Find, kAssetScript},
    {Room_Find, kAssetRoom},
};

void F_AssetGetType(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Asset_GetType(Arg_GetString(a, 0)));
}

void F_ScriptExecute(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The arguments left for the script, without its index in argument 0.
  const int32_t rest = argc > 1 ? argc - 1 : 0;
  // A function object of the script object mode is called as itself.
  if (g_javaScriptMode && Script_CallFunctionObject(self, result, &a[0], rest, rest > 0 ? args + 1 : nullptr)) {
    return;
  }
  const int32_t index = Arg_GetInt32(a, 0);
  if (!Script_Exists(index)) {
    Error_ShowAction("Trying to execute non-existing script.", false);
    return;
  }
  // The script consumes its arguments: it is given copies of at most 15.
  const int32_t count = std::min(rest, kScriptExecuteMaxArguments);
  RValue copies[kScriptExecuteMaxArguments];
  for (int32_t i = 0; i < count; ++i) {
    // Slot i takes argument i + 1, since argument 0 is the script index. The slot is marked empty
    // before the copy is written into it.
    RValue_MarkEmpty(&copies[i]);
    RValue_Copy(&copies[i], &args[i + 1]);
  }
  const ScriptArguments arguments{count, count > 0 ? copies : nullptr};
  Script_Run(index, self, other, count, result, &arguments);
  // Only the first count slots were filled, so only those are cleared, and only after the run, as
  // the script reads them through the pointer in arguments.
  for (int32_t i = 0; i < count; ++i) RValue_Clear(&copies[i]);
}

// script_execute carries -1 where the others give a fixed count, because the number of arguments
// it takes varies.
constexpr FunctionRegistration kAssetFunctions[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    {"script_execute", F_ScriptExecute, -1},
};

}  // namespace

int Asset_GetType(const char* name) {
  if (!name) return kAssetUnknown;
  for (const AssetKind& kind : kAssetKinds) {
    // The index found is thrown away; only its sign matters here.
    if (kind.find(name) >= 0) return kind.code;
  }
  return kAssetUnknown;
}

void InitScriptResourceFunctions() { Function_AddAll<kScriptFunctions>(); }
void InitAssetResourceFunctions() { Function_AddAll<kAssetFunctions>(); }
