// Start-up entries of the script object runtime that the game loader calls:
// the "resource" object of JavaScript mode (every resource's name mapped to
// its index, published once the game data is read), and what the core's
// object routes answer with: objects' numbers and texts.
#include "script/script_startup.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/audio_data.h"
#include "audio/sound_legacy.h"
#include "core/object_routes.h"
#include "core/watch_guard.h"
#include "draw/background.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "world/path.h"
#include "world/timeline.h"
#include "gfx/shader.h"
#include "script/js_internal.h"
#include "script/js_runtime.h"
#include "vm/script.h"
#include "world/object.h"
#include "world/room_table.h"

namespace {

struct ResourceTable {
  int32_t (*count)();
  bool (*exists)(int32_t index);
  const char* (*name)(int32_t index);
};

int32_t ObjectCount() { return g_objectCount; }
int32_t ScriptCount() { return Script_Count(); }
bool ScriptExists(int32_t i) { return Script_Exists(i); }
const char* ScriptName(int32_t i) { return Script_GetName(i); }
int32_t TimeLineCount() { return TimeLine_Count(); }
bool TimeLineExists(int32_t i) { return TimeLine_Exists(i); }
const char* TimeLineName(int32_t i) { return TimeLine_GetName(i); }
bool AudioSoundExists(int32_t i) { return Audio_GetSoundNameAt(i) != nullptr; }
const char* ShaderName(int32_t i) {
  const ShaderRecord* record = Shader_Get(i);
  return record ? record->name : nullptr;
}

}  // namespace

void JS_PublishResourceNames() {
  if (!g_jsGlobalObject) return;
  QZObjectBase* names = JS_NewPlainObject();
  // In this order, so that a name two kinds share keeps the later kind's
  // index (an audio-layer sound over a legacy one).
  const ResourceTable tables[] = {
      {ObjectCount, Object_Exists, Object_GetName},
      {Sprite_Count, Sprite_Exists, Sprite_GetName},
      {Sound_Count, Sound_Exists, Sound_GetName},
      {Audio_GetSoundCount, AudioSoundExists, Audio_GetSoundNameAt},
      {Background_Count, Background_Exists, Background_GetName},
      {Path_Count, Path_Exists, Path_GetName},
      {Font_Count, Font_Exists, Font_GetName},
      {TimeLineCount, TimeLineExists, TimeLineName},
      {ScriptCount, ScriptExists, ScriptName},
      {Room_Count, Room_Exists, Room_GetName},
      {Shader_Count, Shader_Exists, ShaderName},
  };
  for (const ResourceTable& table : tables) {
    const int32_t count = table.count();
    for (int32_t i = 0; i < count; ++i) {
      if (!table.exists(i)) continue;
      const char* name = table.name(i);
      if (!name) continue;
      JS_AddReal(names, name, i, kJSEnumerable);
    }
  }
  JS_AddObject(g_jsGlobalObject, "resource", names, kJSEnumerable);
}


namespace {

double ObjectNumber(const RValue* object) {
  RValue number;
  RValue_MarkEmpty(&number);
  if (JS_ToNumber(&number, object) != kJSOk || number.Kind() != VALUE_REAL) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return number.real;
}

bool ObjectText(QZObjectBase* object, RValue* result) {
  if (!object) return false;
  // A watch shows an object in the run-time's own form, never through its
  // toString.
  if (WatchGuard_Active()) {
    RValue primitive;
    RValue_MarkEmpty(&primitive);
    JS_OwnPrimitive(object, &primitive, VALUE_STRING);
    const int status = JS_ToString(result, &primitive);
    RValue_Clear(&primitive);
    return status == kJSOk;
  }
  RValue function;
  RValue_MarkEmpty(&function);
  if (JS_Get(object, &function, "toString") != kJSOk) return false;
  bool shown = false;
  if (JS_IsCallable(&function)) shown = JS_Call(object, result, function.obj, 0, nullptr) == kJSOk;
  if (function.Kind() != VALUE_UNSET) RValue_Clear(&function);
  return shown;
}

}  // namespace

ObjectRoutes JS_ObjectRoutes() { return {ObjectNumber, ObjectText}; }
