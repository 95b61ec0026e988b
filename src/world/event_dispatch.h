// The event handlers of the stages of a frame: which events are due, in which
// order and for which instance. Each walks the per-event object lists
// (gameplay/object_event_lists.h) and each object's own instances, so that a
// stage costs nothing for events no object has. A walk advances the event-pass
// stamp first and passes over instances created during it, marked for
// destruction, or deactivated.
#pragma once

#include <cstdint>

class CInstance;
struct HTTP_REQ_CONTEXT;

// Collision events between the instances of every collision pair.
void HandleCollision();
// Counts the alarms down; an alarm that reaches 0 fires.
void HandleAlarm();
// Step events: 0 step, 1 begin step, 2 end step.
void HandleStep(int subtype);
// Advances every running time line and runs the moments it passed.
void HandleTimeLine();

// Keyboard, key press and key release, per key and then no key / any key.
void HandleKeyboard();
void Event_PerformKeyboard(int key);
void Event_PerformKeyPress(int key);
void Event_PerformKeyRelease(int key);

// Joysticks 1 and 2: directions and buttons 1..8 (mouse events 16..43).
void HandleJoystick();
void Joystick_PollConnected();
void Event_PerformJoystick(int subtype);
// Bit 0 joystick 1, bit 1 joystick 2; kJoystickPollRequest asks for a new
// presence poll at the next joystick stage (set at start).
constexpr uint32_t kJoystickPollRequest = 0x10000;
extern uint32_t g_joystickPresent;

// Mouse buttons on instances and globally, enter and leave, the wheel, at the
// mouse's place in the room that the step sets first (from the views).
void Mouse_SetStagePosition(float x, float y);
void HandleMouse();
// For the instances whose shape holds the mouse position.
void Event_PerformMouseOnInstance(int subtype);
void Event_PerformMouseGlobal(int subtype);
void HandleMouseEnterLeave();

// Outside room, intersect boundary, outside view and boundary view.
void HandleOther();

// The asynchronous request list: progress of running requests, results of
// finished ones, each as its asynchronous event with async_load naming the
// map handed over.
void HandleAsync();
// Subtypes 60..64, 67 and 69..75; these run even while a room change is
// pending.
void Event_PerformAsync(int subtype);
// What the network's event raiser answers with (io/network.h): the network
// event with the map as async_load.
void Event_RaiseNetwork(int32_t type, int32_t map);
// A map of the request's progress in outMap; returns the HTTP subtype.
int HTTP_MakeProgressMap(HTTP_REQ_CONTEXT* request, void* value, int32_t* outMap);
