// The drag-and-drop actions for motion, paths, instances, sounds, rooms,
// alarms, time lines, questions, scripts and the game: the first half of the
// "Action.." block. Each converts its arguments and calls the core that the
// matching script function calls; the actions marked relative add their
// numbers to the instance's values while the relative flag is set.
#include "gameplay/action_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/audio_main.h"
#include "audio/sound_legacy.h"
#include "core/args.h"
#include "core/function_table.h"
#include "core/math.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "draw/background.h"
#include "draw/sprite.h"
#include "gameplay/event_functions.h"
#include "gameplay/gameplay_startup.h"
#include "gfx/frame.h"
#include "draw/room_draw.h"
#include "io/file_system.h"
#include "io/input_query.h"
#include "io/input_state.h"
#include "io/load_save.h"
#include "vm/builtin_variables.h"
#include "vm/script.h"
#include "world/collision_commands.h"
#include "world/error_report.h"
#include "world/event.h"
#include "io/message_pump.h"
#include "world/game_commands.h"
#include "world/game_options.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/instance_life.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "core/random.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"
#include "world/instance_self.h"

namespace {

constexpr int kActionMoveRandomTries = 99;
// One call pauses for at most 3 seconds: a request of 5000 ms is cut to 3,000,000 microseconds.
constexpr int64_t kLongestActionSleep = 3000000;  // microseconds

// The test actions answer with a real 1.0 or 0.0, not with a value of the bool kind.
void SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// A relative number: the given value plus the current one when the flag is set.
float Rel(float value, float current) { return g_argumentRelative ? value + current : value; }

// --- motion ------------------------------------------------------------------

// Directions of the nine pad positions, read from the bottom row up; -1 is the
// centre, which stops the instance.
constexpr float kPadDirections[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};

// The flag is global and keeps its value until the next call, so it governs every later action
// that reads it through Rel or directly, whichever instance runs that action.
QZ_HANDLER(F_ActionSetRelative) {
  const HandlerArgs<1> a(argc, args);
  g_argumentRelative = Arg_GetBool(a, 0) ? 1 : 0;
}

// The pad text has nine characters, one for each entry of kPadDirections, and a '1' marks a
// direction that may be chosen. With "100000001" the instance leaves at 225 or 45 degrees; with
// "000000010" it goes at 90.
QZ_HANDLER(F_ActionMove) {
  const HandlerArgs<2> a(argc, args);
  const char* pad = a[0].Kind() == VALUE_STRING ? RValue_GetString(&a[0]) : nullptr;
  const float speed = Arg_GetFloat(a, 1);
  if (!pad || std::strlen(pad) != 9) {
    Error_ShowAction("Wrong argument to action_move().", false);
    return;
  }
  // At least one '1' must be present, or the random search below would never end. A pad without
  // one leaves speed and direction as they were.
  if (!std::strchr(pad, '1') || !self) return;
  // The speed is set before the direction is drawn; when the centre is drawn, the branch below
  // overrides it with 0, even if the flag is set.
  self->SetSpeed(Rel(speed, self->speed));
  int position;
  // Draws positions until one is marked, so the marked directions share the chance equally and
  // unmarked ones are passed over.
  do {
    position = static_cast<int>(Random_Int(9));
  } while (pad[position] != '1');
  // Only the centre, position 4, holds a negative entry. Its -1 is a marker and must not reach
  // SetDirection.
  if (kPadDirections[position] < 0) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kPadDirections[position]);
  }
}

QZ_HANDLER(F_ActionSetMotion) {
  const HandlerArgs<2> a(argc, args);
  const float dir = Arg_GetFloat(a, 0);
  const float speed = Arg_GetFloat(a, 1);
  if (!self) return;
  // A relative motion does not go through Rel: direction and speed go together to AddMotion.
  // Otherwise both replace the old motion.
  if (g_argumentRelative) {
    self->AddMotion(dir, speed);
  } else {
    self->SetDirection(dir);
    self->SetSpeed(speed);
  }
}

// Goes through the setter instead of writing the field. With hspeed 2 and an argument of 3, the
// new value is 5 when relative and 3 when not.
QZ_HANDLER(F_ActionSetHSpeed) {
  const HandlerArgs<1> a(argc, args);
  const float v = Arg_GetFloat(a, 0);
  if (self) self->SetHSpeed(Rel(v, self->hspeed));
}

QZ_HANDLER(F_ActionSetVSpeed) {
  const HandlerArgs<1> a(argc, args);
  const float v = Arg_GetFloat(a, 0);
  if (self) self->SetVSpeed(Rel(v, self->vspeed));
}

QZ_HANDLER(F_ActionSetGravity) {
  const HandlerArgs<2> a(argc, args);
  const float dir = Arg_GetFloat(a, 0);
  const float amount = Arg_GetFloat(a, 1);
  if (!self) return;
  // Direction and strength are both relative under the flag: gravity 0.5 at 270 with arguments 10
  // and 0.25 becomes 0.75 at 280.
  self->gravityDirection = Rel(dir, self->gravityDirection);
  self->gravity = Rel(amount, self->gravity);
}

// The actions that write one field of the instance as it is, relative or not.
template <float CInstance::*Field>
void SetFieldRelative(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float v = Arg_GetFloat(a, 0);
  // The table picks the field at compile time through the member pointer: friction,
  // timelinePosition or timelineSpeed. The value is written straight to the field, with no setter
  // and no range check.
  if (self) self->*Field = Rel(v, self->*Field);
}

// Only the target point follows the relative flag; the speed is used as given.
QZ_HANDLER(F_ActionMovePoint) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const float speed = Arg_GetFloat(a, 2);
  if (!self) return;
  Instance_MoveTowardsPoint(self, Rel(x, self->x), Rel(y, self->y), speed);
}

QZ_HANDLER(F_ActionMoveTo) {
  const HandlerArgs<2> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  if (self) self->SetPosition(Rel(x, self->x), Rel(y, self->y));
}

// Returns to xstart and ystart whether or not the relative flag is set.
QZ_HANDLER(F_ActionMoveStart) {
  if (self) self->SetPosition(self->xstart, self->ystart);
}

QZ_HANDLER(F_ActionMoveRandom) {
  const HandlerArgs<2> a(argc, args);
  Instance_MoveRandom(self, Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), kActionMoveRandomTries);
}

QZ_HANDLER(F_ActionSnap) {
  const HandlerArgs<2> a(argc, args);
  Instance_MoveSnap(self, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1));
}

// The two flags passed on are derived from one number: 0 gives true and false, 1 gives false and
// true, 2 gives true for both. Other numbers do nothing.
QZ_HANDLER(F_ActionWrap) {
  const HandlerArgs<1> a(argc, args);
  const int32_t which = Arg_GetInt32(a, 0);
  if (which < 0 || which > 2) return;
  Instance_MoveWrap(self, which != 1, which != 0);
}

// Negates the current speed and ignores the relative flag, so two calls in a row restore the old
// value.
QZ_HANDLER(F_ActionReverseXDir) {
  if (self) self->SetHSpeed(-self->hspeed);
}

QZ_HANDLER(F_ActionReverseYDir) {
  if (self) self->SetVSpeed(-self->vspeed);
}

QZ_HANDLER(F_ActionMoveContact) {
  const HandlerArgs<3> a(argc, args);
  const float dir = Arg_GetFloat(a, 0);
  const float maxdist = Arg_GetFloat(a, 1);
  const bool all = Arg_GetBool(a, 2);
  if (self) Command_MoveContact(self, dir, maxdist, all);
}

QZ_HANDLER(F_ActionBounce) {
  const HandlerArgs<2> a(argc, args);
  const bool advanced = Arg_GetBool(a, 0);
  const bool all = Arg_GetBool(a, 1);
  if (self) Command_MoveBounce(self, advanced, all);
}

// --- paths and steps -----------------------------------------------------------

QZ_HANDLER(F_ActionPath) { Action_CallBuiltin("path_start", result, self, other, argc, args); }
// Passes no arguments on, whatever the caller gave; the builtin is called with a count of 0 and a
// null array, so it must not read any.
QZ_HANDLER(F_ActionPathEnd) { Action_CallBuiltin("path_end", result, self, other, 0, nullptr); }

QZ_HANDLER(F_ActionPathPosition) {
  const HandlerArgs<1> a(argc, args);
  const float v = Arg_GetFloat(a, 0);
  if (self) self->SetPathPosition(std::clamp(Rel(v, self->pathPosition), 0.0f, 1.0f));
}

// Unlike the path position, the speed is not clamped, so a negative value is passed on as it is.
QZ_HANDLER(F_ActionPathSpeed) {
  const HandlerArgs<1> a(argc, args);
  const float v = Arg_GetFloat(a, 0);
  if (self) self->SetPathSpeed(Rel(v, self->pathSpeed));
}

// The step actions hand their goal, moved when relative, to the planner's
// step functions; their answer is not kept.
void StepTowards(const char* planner, CInstance* self, CInstance* other, int argc, RValue* args, bool allAboveZero) {
  const HandlerArgs<4> a(argc, args);
  float x = Arg_GetFloat(a, 0);
  float y = Arg_GetFloat(a, 1);
  const float step = Arg_GetFloat(a, 2);
  // The two planners read the last argument differently. The potential step converts it to an
  // integer and takes only values above 0 as true, so -1 is false; the linear step leaves the
  // decision to Arg_GetBool.
  const bool all = allAboveZero ? Arg_GetInt32(a, 3) > 0 : Arg_GetBool(a, 3);
  if (!self) return;
  // The builtin is given absolute coordinates, so the relative flag must be applied here. With the
  // instance at x 100, an argument of 20 becomes 120.
  x = Rel(x, self->x);
  y = Rel(y, self->y);
  // The builtin gets a fresh set of four arguments, because the goal may have been moved and the
  // last argument reduced to 1.0 or 0.0. Each slot is marked empty before a setter writes to it.
  RValue call[4];
  for (RValue& v : call) RValue_MarkEmpty(&v);
  RValue_SetReal(&call[0], x);
  RValue_SetReal(&call[1], y);
  RValue_SetReal(&call[2], step);
  RValue_SetReal(&call[3], all ? 1.0 : 0.0);
  // The builtin needs somewhere to put its answer. It starts as 0, so it is valid even if the
  // builtin stores nothing, and it is cleared afterwards because the builtin may have stored a
  // value that owns memory.
  RValue answer;
  RValue_MarkEmpty(&answer);
  RValue_SetReal(&answer, 0.0);
  Action_CallBuiltin(planner, &answer, self, other, 4, call);
  RValue_Clear(&answer);
}

QZ_HANDLER(F_ActionLinearStep) { StepTowards("mp_linear_step", self, other, argc, args, false); }
QZ_HANDLER(F_ActionPotentialStep) { StepTowards("mp_potential_step", self, other, argc, args, true); }

// --- instances and their sprites -------------------------------------------

// The new instance's create event runs after the caller has set it up.
CInstance* CreateAt(int32_t objectIndex, float x, float y, CInstance* self) {
  // The offset is applied only when there is an instance to measure from; without one the position
  // is taken as absolute.
  if (g_argumentRelative && self) {
    x += self->x;
    y += self->y;
  }
  // Without a current room nothing is created and the callers get null, which they must check
  // before calling FinishCreate.
  CRoom* room = g_runState.currentRoom;
  return room ? room->CreateInstance(x, y, objectIndex) : nullptr;
}

// Runs the create event with the new instance as both self and other, and marks it created only
// once the event has returned. The instance must not be null.
void FinishCreate(CInstance* inst) {
  Event_PerformForInstance(inst, inst, EVENT_CREATE, 0);
  inst->created = 1;
}

// Returns true when the object is missing, after showing the error, so callers leave on true.
bool ReportMissingObject(int32_t objectIndex) {
  if (Object_Exists(objectIndex)) return false;
  Error_ShowAction(Common_TextWithNumber("Creating instance for non-existing object: ", objectIndex), false);
  return true;
}

// The object is checked before anything is created, so a bad index shows one error and leaves the
// room unchanged.
QZ_HANDLER(F_ActionCreateObject) {
  const HandlerArgs<3> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  if (ReportMissingObject(obj)) return;
  if (CInstance* inst = CreateAt(obj, x, y, self)) FinishCreate(inst);
}

QZ_HANDLER(F_ActionCreateObjectMotion) {
  const HandlerArgs<5> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  const float speed = Arg_GetFloat(a, 3);
  const float dir = Arg_GetFloat(a, 4);
  if (ReportMissingObject(obj)) return;
  CInstance* inst = CreateAt(obj, x, y, self);
  if (!inst) return;
  // Speed and direction are set before FinishCreate, so the create event already sees them and may
  // replace them. The relative flag moves the position only, not these two.
  inst->SetSpeed(speed);
  inst->SetDirection(dir);
  FinishCreate(inst);
}

// Picks one of up to four objects, and indices that do not exist serve as empty slots. If 5 and 8
// exist, the list 5, -1, 5, 8 yields 5 two times out of three. When none exists it returns without
// an error, unlike the other create actions.
QZ_HANDLER(F_ActionCreateObjectRandom) {
  const HandlerArgs<6> a(argc, args);
  int32_t objects[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    objects[i] = Arg_GetInt32(a, i);
    any = any || Object_Exists(objects[i]);
  }
  const float x = Arg_GetFloat(a, 4);
  const float y = Arg_GetFloat(a, 5);
  if (!any) return;
  int32_t chosen;
  // Ends because at least one of the four was found to exist above; without that check four bad
  // indices would loop forever.
  do {
    chosen = objects[Random_Int(4)];
  } while (!Object_Exists(chosen));
  if (CInstance* inst = CreateAt(chosen, x, y, self)) FinishCreate(inst);
}

QZ_HANDLER(F_ActionChangeObject) { Action_CallBuiltin("instance_change", result, self, other, argc, args); }
QZ_HANDLER(F_ActionKillObject) { Action_CallBuiltin("instance_destroy", result, self, other, 0, nullptr); }

QZ_HANDLER(F_ActionKillPosition) {
  const HandlerArgs<2> a(argc, args);
  float x = Arg_GetFloat(a, 0);
  float y = Arg_GetFloat(a, 1);
  // Needs no instance: without one, the position is used as absolute even when the flag is set.
  if (g_argumentRelative && self) {
    x += self->x;
    y += self->y;
  }
  Command_PositionDestroy(x, y);
}

QZ_HANDLER(F_ActionSetSprite) {
  const HandlerArgs<2> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0);
  const float scale = Arg_GetFloat(a, 1);
  if (!self) return;
  Instance_SetSprite(self, sprite);
  // A scale of 0 or below means "leave the scale alone". A positive one goes to both axes, so an
  // uneven scale becomes even.
  if (scale > 0.0f) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

QZ_HANDLER(F_ActionSpriteSet) {
  const HandlerArgs<3> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0);
  const float subimage = Arg_GetFloat(a, 1);
  const float speed = Arg_GetFloat(a, 2);
  if (!self) return;
  Instance_SetSprite(self, sprite);
  // A negative subimage keeps the current image index, while the speed below is always written,
  // negative or not.
  if (subimage >= 0.0f) self->imageIndex = subimage;
  self->imageSpeed = speed;
}

QZ_HANDLER(F_ActionSpriteTransform) {
  const HandlerArgs<4> a(argc, args);
  const float xscale = Arg_GetFloat(a, 0);
  const float yscale = Arg_GetFloat(a, 1);
  const float angle = Arg_GetFloat(a, 2);
  const int32_t mirror = Arg_GetInt32(a, 3);
  if (!self) return;
  self->SetImageXScale(xscale);
  self->SetImageYScale(yscale);
  self->SetImageAngle(angle);
  // Mirroring overwrites the scales set above with their negatives: 1 flips x, 2 flips y and 3
  // flips both. Scales 2 and 3 with mirror 3 end as -2 and -3; other mirror values change nothing.
  if (mirror == 1 || mirror == 3) self->SetImageXScale(-xscale);
  if (mirror == 2 || mirror == 3) self->SetImageYScale(-yscale);
}

QZ_HANDLER(F_ActionSpriteColour) {
  const HandlerArgs<2> a(argc, args);
  const int32_t colour = Arg_GetInt32(a, 0);
  const float alpha = Arg_GetFloat(a, 1);
  if (!self) return;
  // The cast keeps the bits, so a colour of -1 is stored as 0xFFFFFFFF.
  self->imageBlend = static_cast<uint32_t>(colour);
  self->imageAlpha = alpha;
}

// --- sounds ----------------------------------------------------------------------

QZ_HANDLER(F_ActionSound) {
  const HandlerArgs<2> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const bool loop = Arg_GetBool(a, 1);
  // The option chooses between two sound systems. The new one takes the id directly; the old one
  // needs the sound's record, since it plays by file name and sound id.
  if (g_gameOptions.newAudio) {
    Audio_PlaySoundSimple(id, 1.0, loop ? 1 : 0);
    return;
  }
  CSound* sound = Sound_Get(id);
  if (!sound) {
    Error_ShowAction("Trying to play non-existing sound.", false);
    return;
  }
  Sound_PlayFile(sound->fileName, sound->GetSoundId(), loop);
}

// Must choose the system the same way as F_ActionSound, or it would try to stop the sound in a
// system that is not playing it.
QZ_HANDLER(F_ActionEndSound) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  if (g_gameOptions.newAudio) {
    Audio_StopSound(id);
    return;
  }
  CSound* sound = Sound_Get(id);
  if (!sound) {
    Error_ShowAction("Trying to stop non-existing sound.", false);
    return;
  }
  Sound_StopFile(sound->fileName, sound->GetSoundId());
}

QZ_HANDLER(F_ActionIfSound) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  if (g_gameOptions.newAudio) {
    SetBool(result, Audio_IsPlaying(id));
    return;
  }
  CSound* sound = Sound_Get(id);
  // A sound that does not exist answers false without an error, unlike playing or stopping it. The
  // check comes first, so the null record is not read.
  SetBool(result, sound && Sound_IsPlayingFile(sound->fileName, sound->GetSoundId()));
}

// --- rooms -------------------------------------------------------------------------

QZ_HANDLER(F_ActionPreviousRoom) { Room_GotoPrevious(); }
QZ_HANDLER(F_ActionNextRoom) { Room_GotoNext(); }
QZ_HANDLER(F_ActionCurrentRoom) { Room_Restart(); }

QZ_HANDLER(F_ActionAnotherRoom) {
  const HandlerArgs<1> a(argc, args);
  Room_Goto(Arg_GetInt32(a, 0));
}

// Compares with what Room_First returns, not with index 0, since the first room need not have that
// index.
QZ_HANDLER(F_ActionIfPreviousRoom) { SetBool(result, g_runState.currentRoomIndex != Room_First()); }
QZ_HANDLER(F_ActionIfNextRoom) { SetBool(result, g_runState.currentRoomIndex != Room_Last()); }

// --- alarms, sleep and time lines ------------------------------------------------

QZ_HANDLER(F_ActionSetAlarm) {
  const HandlerArgs<2> a(argc, args);
  const int32_t steps = Arg_GetInt32(a, 0);
  const int32_t alarm = Arg_GetInt32(a, 1);
  // Rejects alarm numbers outside 0 to kInstanceAlarmCount - 1 before the alarm is read or
  // written.
  if (!self || alarm < 0 || alarm >= kInstanceAlarmCount) return;
  const int32_t current = self->GetAlarm(alarm);
  // A negative alarm has no count to add to, so the steps then replace it even when relative. With
  // 5 steps, an alarm at 10 becomes 15, but one at -1 becomes 5 and not 4.
  self->SetAlarm(alarm, g_argumentRelative && current >= 0 ? current + steps : steps);
}

QZ_HANDLER(F_ActionSleep) {
  const HandlerArgs<2> a(argc, args);
  const double ms = Arg_GetReal(a, 0);
  // Draws the room and finishes the frame before the pause, so that the screen shows the current
  // state while the game sleeps. Start_Frame then opens a new frame for whatever is drawn next. A
  // second argument that is not a number counts as 0 and skips this.
  if (Action_RawNumber(&a[1]) >= 0.5) {
    DrawRoom();
    End_Frame(true);
    Start_Frame();
  }
  // The limit is applied while the value is still a double, because converting one too large for
  // int64_t is undefined. A delay of 20 ms gives 20,000 microseconds; negative delays, and those
  // that round to 0, do not sleep.
  const double micros = std::nearbyint(ms * 1000.0);
  if (micros > 0) Timing_Sleep(static_cast<int64_t>(std::min(micros, static_cast<double>(kLongestActionSleep))));
}

// Starts the time line at once, at an absolute position even when the relative flag is set.
// Looping and speed keep their earlier values.
QZ_HANDLER(F_ActionSetTimeline) {
  const HandlerArgs<2> a(argc, args);
  const int32_t timeline = Arg_GetInt32(a, 0);
  const float position = Arg_GetFloat(a, 1);
  if (!self) return;
  self->timelineIndex = timeline;
  self->timelinePosition = position;
  self->timelineRunning = 1;
}

QZ_HANDLER(F_ActionTimelineSet) {
  const HandlerArgs<4> a(argc, args);
  const int32_t timeline = Arg_GetInt32(a, 0);
  const float position = Arg_GetFloat(a, 1);
  const int32_t start = Arg_GetInt32(a, 2);
  const int32_t loop = Arg_GetInt32(a, 3);
  if (!self) return;
  self->timelineIndex = timeline;
  self->timelinePosition = position;
  // The start argument is inverted: 0 runs the time line and anything else leaves it stopped.
  // Looping, by contrast, needs exactly 1.
  self->timelineRunning = start == 0 ? 1 : 0;
  self->timelineLoop = loop == 1 ? 1 : 0;
}

QZ_HANDLER(F_ActionTimelineStart) {
  if (self) self->timelineRunning = 1;
}

// Keeps the position, so F_ActionTimelineStart resumes from the same point; F_ActionTimelineStop
// goes back to 0 instead.
QZ_HANDLER(F_ActionTimelinePause) {
  if (self) self->timelineRunning = 0;
}

QZ_HANDLER(F_ActionTimelineStop) {
  if (!self) return;
  self->timelineRunning = 0;
  self->timelinePosition = 0;
}

// --- questions and tests ------------------------------------------------------

QZ_HANDLER(F_ActionIfEmpty) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const int32_t which = Arg_GetInt32(a, 2);
  // Without an instance the result is left as the caller prepared it.
  if (!self) return;
  const float px = Rel(x, self->x), py = Rel(y, self->y);
  // A third argument of 0 asks Command_PlaceFree; any other value asks Command_PlaceEmpty.
  SetBool(result, which == 0 ? Command_PlaceFree(self, px, py) : Command_PlaceEmpty(self, px, py));
}

QZ_HANDLER(F_ActionIfCollision) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const int32_t which = Arg_GetInt32(a, 2);
  if (!self) return;
  const float px = Rel(x, self->x), py = Rel(y, self->y);
  SetBool(result, which == 0 ? !Command_PlaceEmpty(self, px, py) : !Command_PlaceFree(self, px, py));
}

QZ_HANDLER(F_ActionIfObject) {
  const HandlerArgs<3> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  if (!self) return;
  // The object index is passed on unchanged; only the position follows the relative flag.
  SetBool(result, Command_PlaceMeeting(self, obj, Rel(x, self->x), Rel(y, self->y)));
}

QZ_HANDLER(F_ActionIfNumber) {
  const HandlerArgs<3> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  const double number = Arg_GetReal(a, 1);
  const int32_t op = Arg_GetInt32(a, 2);
  const double count = Command_InstanceNumber(obj);
  // 1 asks for fewer, 2 for more, and any other code for an equal count. With three instances and
  // the number 2, code 2 answers true. The number stays a double, so 2.5 can be above or below a
  // count but never equal to it.
  SetBool(result, op == 1 ? count < number : op == 2 ? count > number : count == number);
}

// Hands the argument back as the answer without reducing it to 1 or 0, so its kind is kept. With
// no argument the result is left untouched.
QZ_HANDLER(F_ActionIf) {
  if (argc < 1) return;
  RValue_Assign(result, &args[0]);
}

QZ_HANDLER(F_ActionIfQuestion) {
  const HandlerArgs<1> a(argc, args);
  // The text is kept in a local because the dialog gets a pointer into it.
  const std::string text = Action_ValueText(&a[0]);
  const bool yes = Dialog_Question("", text.c_str());
  // Clears the input after the dialog, so that the key or click that answered it is not also taken
  // as input to the game.
  IO_Clear();
  SetBool(result, yes);
}

QZ_HANDLER(F_ActionIfDice) {
  const HandlerArgs<1> a(argc, args);
  const double sides = Arg_GetReal(a, 0);
  // One side or fewer always answers true, which also keeps zero and negative ranges away from the
  // draw below.
  if (sides <= 1.0) {
    SetBool(result, true);
    return;
  }
  // (A text argument may read as not a number.)
  const double range = std::min(std::nearbyint(sides * 1000.0), 2147483647.0);
  // Working in thousandths lets the number of sides be a fraction. Six sides give a range of 6000,
  // of which 1001 values answer true, about one in six; 1.5 sides give 1500, about two in three.
  // The limit above keeps the range within int32_t: 3,000,000 sides would otherwise need
  // 3,000,000,000.
  SetBool(result, Random_Int(Arg_RealToInt32(range)) < 1001);
}

QZ_HANDLER(F_ActionIfMouse) {
  const HandlerArgs<1> a(argc, args);
  const int32_t button = Arg_GetInt32(a, 0);
  // Buttons 1 to 3 count as pressed while down and also when just released, so the release is
  // still seen. Any other number asks whether no button is held.
  if (button >= 1 && button <= 3) {
    SetBool(result, IO_MouseDown(button, 0) || IO_MouseReleased(button, 0));
  } else {
    SetBool(result, IO_GetMouseButton(0) == 0);
  }
}

QZ_HANDLER(F_ActionIfAligned) {
  const HandlerArgs<2> a(argc, args);
  const double hsnap = Arg_GetReal(a, 0);
  const double vsnap = Arg_GetReal(a, 1);
  SetBool(result, Instance_PlaceSnapped(self, hsnap, vsnap));
}

// The sign of a - b: texts by their bytes, numbers by value. Values of other
// kinds are equal only when they hold the same thing.
double Difference(const RValue* a, const RValue* b) {
  // Only the kind of a is looked at, so both values must be of the same kind; F_ActionIfVariable
  // checks this before calling.
  if (a->Kind() == VALUE_STRING) {
    const char* ta = RValue_GetString(a);
    const char* tb = RValue_GetString(b);
    // The same pointer, or null on both sides, counts as equal. The next line handles a single
    // null, which strcmp must not receive, and makes it unequal.
    if (ta == tb) return 0;
    if (!ta || !tb) return 1;
    const int c = std::strcmp(ta, tb);  // compares as unsigned bytes
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      // Returns the full difference and not just -1, 0 or 1, so callers may test only how it
      // compares with 0.
      return Action_RawNumber(a) - Action_RawNumber(b);
    default:
      return a->v64 == b->v64 ? 0 : (static_cast<uint64_t>(a->v64) < static_cast<uint64_t>(b->v64) ? -1 : 1);
  }
}

QZ_HANDLER(F_ActionIfVariable) {
  const HandlerArgs<3> a(argc, args);
  const int32_t op = Arg_GetInt32(a, 2);
  // The kinds must match exactly, since Difference relies on it. A text against a number shows the
  // error and answers false, and so does an int32 3 against a real 3.
  if (a[0].Kind() != a[1].Kind()) {
    Error_ShowAction("Cannot compare arguments.", false);
    SetBool(result, false);
    return;
  }
  const double d = Difference(&a[0], &a[1]);
  bool answer;
  // The codes 1 to 4 mean less, greater, at most and at least; any other code tests for equality.
  // Comparing 2 with 5 gives -3, so code 3 answers true and code 4 false.
  switch (op) {
    case 1: answer = d < 0; break;
    case 2: answer = d > 0; break;
    case 3: answer = d <= 0; break;
    case 4: answer = d >= 0; break;
    default: answer = d == 0; break;
  }
  SetBool(result, answer);
}

QZ_HANDLER(F_ActionExecuteScript) {
  const HandlerArgs<6> a(argc, args);
  const int32_t script = Arg_GetInt32(a, 0);
  if (!Script_Exists(script)) {
    Error_ShowAction("Trying to execute non-existing script.", false);
    return;
  }
  // The script runs on its own copies of the five values after the script index. It gets a count
  // of 5 however many arguments the caller passed. Each slot is marked empty before the copy is
  // written to it.
  RValue copies[5];
  for (int i = 0; i < 5; ++i) {
    RValue_MarkEmpty(&copies[i]);
    RValue_Copy(&copies[i], &a[i + 1]);
  }
  // This holds only a pointer to the copies, so they must stay alive until Script_Run returns and
  // are cleared after it.
  const ScriptArguments arguments{5, copies};
  Script_Run(script, self, other, 5, result, &arguments);
  for (RValue& c : copies) RValue_Clear(&c);
}

QZ_HANDLER(F_ActionInherited) { F_EventInherited(result, self, other, argc, args); }

// --- game and resources -------------------------------------------------------

QZ_HANDLER(F_ActionMessage) {
  const HandlerArgs<1> a(argc, args);
  Common_ShowMessage(Action_ValueText(&a[0]).c_str());
  // As after a question, input made while the message was up is dropped.
  IO_Clear();
}

QZ_HANDLER(F_ActionShowInfo) { IO_Clear(); }

// Videos are not played: the flags are kept and the call succeeds.
bool g_videoFullscreen = false;
// F_ActionShowVideo keeps this the opposite of g_videoFullscreen, so the two must be changed
// together.
bool g_videoWindowed = true;

QZ_HANDLER(F_ActionShowVideo) {
  const HandlerArgs<3> a(argc, args);
  (void)Arg_GetString(a, 0);
  g_videoFullscreen = Arg_GetBool(a, 1);
  g_videoWindowed = !g_videoFullscreen;
  (void)Arg_GetBool(a, 2);
  IO_Clear();
}

QZ_HANDLER(F_ActionEndGame) { Game_End(); }
QZ_HANDLER(F_ActionRestartGame) { Game_Restart(); }
QZ_HANDLER(F_ActionSaveGame) { Action_CallBuiltin("game_save", result, self, other, argc, args); }
QZ_HANDLER(F_ActionLoadGame) { Action_CallBuiltin("game_load", result, self, other, argc, args); }

// A replacement needs its resource and its file.
bool CanReplace(bool exists, const char* file) {
  // The resource is checked first, so a call with both a bad id and a bad file shows only one
  // error.
  if (!exists) {
    Error_ShowAction("Trying to replace non-existing resource.", false);
    return false;
  }
  // The file counts as present if either lookup finds it; the error needs both to fail.
  if (!File_ExistsForGame(file) && !File_Exists(file)) {
    Error_ShowAction("File does not exist.", false);
    return false;
  }
  return true;
}

QZ_HANDLER(F_ActionReplaceSprite) {
  const HandlerArgs<3> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const char* file = Arg_GetString(a, 1);
  const int32_t frames = Arg_GetInt32(a, 2);
  if (!CanReplace(Sprite_Exists(id), file)) return;
  // Sprite_Get is used without a null check because CanReplace has already confirmed that the
  // sprite exists. The old sprite's settings and origin are passed on, so the caller supplies only
  // a new file and frame count.
  const CSprite* sprite = Sprite_Get(id);
  Sprite_Replace(id, file, frames, sprite->precise != 0, sprite->transparent != 0, sprite->smooth != 0,
                 sprite->preload != 0, sprite->originX, sprite->originY);
}

QZ_HANDLER(F_ActionReplaceSound) {
  const HandlerArgs<2> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const char* file = Arg_GetString(a, 1);
  if (!CanReplace(Sound_Exists(id), file)) return;
  // Read after CanReplace for the same reason; the sound's kind and preload setting carry over to
  // the new file.
  const CSound* sound = Sound_Get(id);
  Sound_Replace(id, file, sound->kind, sound->preload);
}

QZ_HANDLER(F_ActionReplaceBackground) {
  const HandlerArgs<2> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const char* file = Arg_GetString(a, 1);
  if (!CanReplace(Background_Exists(id), file)) return;
  // The background's transparency, smoothing and preload settings carry over, and the existence
  // check above must stay before this read.
  const CBackground* background = Background_Get(id);
  Background_Replace(id, file, background->transparent != 0, background->smooth != 0, background->preload != 0);
}

// Each row gives the script name, the handler and its argument count. For handlers that use
// HandlerArgs, the count must agree with its size: action_bounce has 2 in both places. Both
// spellings of the sprite colour action share one handler. Rows such as action_path are registered
// without a wrapper and hand self on to the builtin as they received it.
constexpr FunctionRegistration kActionFunctions[] = {
    {"action_set_relative", F_ActionSetRelative, 1},
    {"action_move", OnInstance<F_ActionMove>, 2},
    {"action_set_motion", OnInstance<F_ActionSetMotion>, 2},
    {"action_set_hspeed", OnInstance<F_ActionSetHSpeed>, 1},
    {"action_set_vspeed", OnInstance<F_ActionSetVSpeed>, 1},
    {"action_set_gravity", OnInstance<F_ActionSetGravity>, 2},
    {"action_set_friction", OnInstance<SetFieldRelative<&CInstance::friction>>, 1},
    {"action_move_point", OnInstance<F_ActionMovePoint>, 3},
    {"action_move_to", OnInstance<F_ActionMoveTo>, 2},
    {"action_move_start", OnInstance<F_ActionMoveStart>, 0},
    {"action_move_random", OnInstance<F_ActionMoveRandom>, 2},
    {"action_snap", OnInstance<F_ActionSnap>, 2},
    {"action_wrap", OnInstance<F_ActionWrap>, 1},
    {"action_reverse_xdir", OnInstance<F_ActionReverseXDir>, 0},
    {"action_reverse_ydir", OnInstance<F_ActionReverseYDir>, 0},
    {"action_move_contact", OnInstance<F_ActionMoveContact>, 3},
    {"action_bounce", OnInstance<F_ActionBounce>, 2},
    {"action_path", F_ActionPath, 4},
    {"action_path_end", F_ActionPathEnd, 0},
    {"action_path_position", OnInstance<F_ActionPathPosition>, 1},
    {"action_path_speed", OnInstance<F_ActionPathSpeed>, 1},
    {"action_linear_step", OnInstance<F_ActionLinearStep>, 4},
    {"action_potential_step", OnInstance<F_ActionPotentialStep>, 4},
    {"action_create_object", IfInstance<F_ActionCreateObject>, 3},
    {"action_create_object_motion", IfInstance<F_ActionCreateObjectMotion>, 5},
    {"action_create_object_random", IfInstance<F_ActionCreateObjectRandom>, 6},
    {"action_change_object", F_ActionChangeObject, 2},
    {"action_kill_object", F_ActionKillObject, 0},
    {"action_kill_position", IfInstance<F_ActionKillPosition>, 2},
    {"action_set_sprite", OnInstance<F_ActionSetSprite>, 2},
    {"action_sprite_set", OnInstance<F_ActionSpriteSet>, 3},
    {"action_sprite_transform", OnInstance<F_ActionSpriteTransform>, 4},
    {"action_sprite_color", OnInstance<F_ActionSpriteColour>, 2},
    {"action_sprite_colour", OnInstance<F_ActionSpriteColour>, 2},
    {"action_sound", F_ActionSound, 2},
    {"action_end_sound", F_ActionEndSound, 1},
    {"action_if_sound", F_ActionIfSound, 1},
    {"action_previous_room", F_ActionPreviousRoom, 0},
    {"action_next_room", F_ActionNextRoom, 0},
    {"action_current_room", F_ActionCurrentRoom, 0},
    {"action_another_room", F_ActionAnotherRoom, 1},
    {"action_if_previous_room", F_ActionIfPreviousRoom, 0},
    {"action_if_next_room", F_ActionIfNextRoom, 0},
    {"action_set_alarm", OnInstance<F_ActionSetAlarm>, 2},
    {"action_sleep", F_ActionSleep, 2},
    {"action_set_timeline", OnInstance<F_ActionSetTimeline>, 2},
    {"action_set_timeline_position", OnInstance<SetFieldRelative<&CInstance::timelinePosition>>, 1},
    {"action_set_timeline_speed", OnInstance<SetFieldRelative<&CInstance::timelineSpeed>>, 1},
    {"action_timeline_set", OnInstance<F_ActionTimelineSet>, 4},
    {"action_timeline_start", OnInstance<F_ActionTimelineStart>, 0},
    {"action_timeline_pause", OnInstance<F_ActionTimelinePause>, 0},
    {"action_timeline_stop", OnInstance<F_ActionTimelineStop>, 0},
    {"action_if_empty", OnInstance<F_ActionIfEmpty>, 3},
    {"action_if_collision", OnInstance<F_ActionIfCollision>, 3},
    {"action_if_object", OnInstance<F_ActionIfObject>, 3},
    {"action_if_number", F_ActionIfNumber, 3},
    {"action_if", F_ActionIf, 1},
    {"action_if_question", F_ActionIfQuestion, 1},
    {"action_if_dice", F_ActionIfDice, 1},
    {"action_if_mouse", F_ActionIfMouse, 1},
    {"action_if_aligned", OnInstance<F_ActionIfAligned>, 2},
    {"action_if_variable", F_ActionIfVariable, 3},
    {"action_execute_script", F_ActionExecuteScript, 6},
    {"action_inherited", OnInstance<F_ActionInherited>, 0},
    {"action_message", F_ActionMessage, 1},
    {"action_show_info", F_ActionShowInfo, 0},
    {"action_show_video", F_ActionShowVideo, 3},
    {"action_end_game", F_ActionEndGame, 0},
    {"action_restart_game", F_ActionRestartGame, 0},
    {"action_save_game", F_ActionSaveGame, 1},
    {"action_load_game", F_ActionLoadGame, 1},
    {"action_replace_sprite", F_ActionReplaceSprite, 3},
    {"action_replace_sound", F_ActionReplaceSound, 2},
    {"action_replace_background", F_ActionReplaceBackground, 2},
};

}  // namespace

// Looks the function up by name on every call and runs its handler directly, without comparing
// argc with the registered count, so callers must pass what the handler expects. An unknown name
// or an empty handler returns silently and leaves the result as it was, so callers that read it
// should fill it first.
void Action_CallBuiltin(const char* name, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  int index = -1;
  if (!Function_FindBuiltin(name, &index)) return;
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  Function_GetEntry(index, &entry, &handler, &count);
  if (handler) handler(result, self, other, argc, args);
}

// Reads a number without reporting anything: texts, arrays and other kinds give 0. A bool gives
// exactly 1 or 0, whatever nonzero value it stores. F_ActionSleep and Difference rely on this.
double Action_RawNumber(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: return value->real;
    case VALUE_INT32: return value->v32;
    case VALUE_INT64: return static_cast<double>(value->v64);
    case VALUE_BOOL: return value->v64 != 0 ? 1.0 : 0.0;
    default: return 0.0;
  }
}

std::string Action_ValueText(const RValue* value) {
  char* text = Value_ToString(value);
  std::string out = text ? text : "";
  // The text from Value_ToString belongs to this function and must be freed here, but only after
  // it has been copied into the string above.
  MemoryManager_Free(text);
  String_HashToNewline(out.data());
  // The conversion works in place and may leave a shorter text, so the string's length is set
  // again from its terminator; otherwise leftover bytes would still count as part of it.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Adds the table above first, then lets Action_RegisterOtherFunctions add the remaining actions.
void InitActionFunctions() {
  Function_AddAll<kActionFunctions>();
  Action_RegisterOtherFunctions();
}
