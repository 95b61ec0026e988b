// The movement stage's work for one instance, for the step of a frame. The
// stage walks the room's active list (next link read first, instances marked
// for destruction moved too) and calls Instance_ApplyMovement for each; the
// alarm stage calls CInstance::CountDownAlarm and raises the alarm event when
// it answers true; the collision stage calls Collision_HandlePair
// (instance_collision.h).
#pragma once

class CInstance;

// Friction and gravity, the path step, then the move by hspeed and vspeed
// (each sum in double precision, stored in single). End of Path (other 8) is
// raised between the path step and the move when the path's end was reached
// and raisePathEnd is set: the dispatcher clears it for instances created
// during the current pass.
void Instance_ApplyMovement(CInstance* inst, bool raisePathEnd);
