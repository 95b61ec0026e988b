// Events: the numbering of event types and subtypes, the event record of an
// object, and the texts that name an event in reports.
#pragma once

#include <cstdint>

class CCode;
class CInstance;

enum EventType {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_TRIGGER = 11,
  EVENT_TYPE_COUNT = 12,
};

enum StepSubtype { STEP_NORMAL = 0, STEP_BEGIN = 1, STEP_END = 2 };
enum DrawSubtype {
  DRAW_NORMAL = 0,
  DRAW_GUI = 64,
  DRAW_BEGIN = 72,
  DRAW_END = 73,
  DRAW_GUI_BEGIN = 74,
  DRAW_GUI_END = 75,
  DRAW_PRE = 76,
  DRAW_POST = 77,
};

enum OtherSubtype {
  OTHER_OUTSIDE_ROOM = 0,
  OTHER_INTERSECT_BOUNDARY = 1,
  OTHER_GAME_START = 2,
  OTHER_GAME_END = 3,
  OTHER_ROOM_START = 4,
  OTHER_ROOM_END = 5,
  OTHER_NO_MORE_LIVES = 6,
  OTHER_ANIMATION_END = 7,
  OTHER_END_OF_PATH = 8,
  OTHER_NO_MORE_HEALTH = 9,
  OTHER_USER0 = 10,
  OTHER_CLOSE_BUTTON = 30,
  OTHER_OUTSIDE_VIEW0 = 40,
  OTHER_BOUNDARY_VIEW0 = 50,
  OTHER_ANIMATION_UPDATE = 58,
  OTHER_ASYNC_FIRST = 60,
  OTHER_SYSTEM_EVENT = 75,
};

class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent() = default;
  // Reads the event's action list (the first action names its code index).
  bool Load(const uint8_t* actionList, uint32_t length);
  bool Prepare() { return true; }
  bool Execute(CInstance* self, CInstance* other);

  CCode* code = nullptr;      // not owned: code records live as long as the game
  const char* name = nullptr; // set once the event has code
};

// Texts naming an event; each result is valid until the next call.
const char* Event_GetName(int type, int subtype);
const char* Event_GetKeyName(int key);
const char* Event_GetMouseName(int subtype);
const char* Event_GetOtherName(int subtype);
const char* Event_GetAsyncName(int subtype);
