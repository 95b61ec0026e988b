/*
 * Ties an action record in the game data to runnable code, runs that code for a pair of instances,
 * and turns event numbers into readable names. CEvent::Execute runs the code object that
 * CEvent::Load creates. Event_GetName picks the wording by event type and asks the key, mouse,
 * other and async functions for the part that depends on the subtype. Composed names live in two
 * static buffers, one for whole names and one for parts, so such a result lasts only until the
 * next call that writes the same buffer.
 */
#include "world/event.h"

#include <cstdio>

#include "vm/code_record.h"
#include "core/value.h"
#include "vm/builtin_variables.h"
#include "io/game_data.h"
#include "world/object.h"

// Only the first action's code is taken. On false, name and code are left as they were.
bool CEvent::Load(const uint8_t* actionList, uint32_t length) {
  // u32 action count, u32 offset of the first action; the code index is word 8
  // of that action record.
  if (!actionList || length < 8) return false;
  const uint32_t action = GameData_U32(actionList + 4);
  const GameDataState& g = g_gameData;
  // The offset counts from the start of the game data, not from actionList. It is compared with
  // the size before the subtraction, which would otherwise wrap round. The record needs nine
  // words, 36 bytes, to include word 8: with a size of 100, offset 64 passes and 65 fails.
  if (action < 8 || action > g.size || g.size - action < 9 * 4) return false;
  const int32_t codeIndex = static_cast<int32_t>(GameData_U32(g.bytes + action + 8 * 4));
  name = "";
  code = new CCode(codeIndex, 0);
  return true;
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
  // The flag is cleared for the run and put back afterwards. The saved value is a local, so an
  // event run from inside another restores the flag its caller had.
  const uint8_t relative = g_argumentRelative;
  g_argumentRelative = 0;
  RValue scratch;
  // Puts the result slot in a defined state before the run; whatever the code leaves there is
  // cleared below, and only success or failure goes back to the caller.
  RValue_MarkEmpty(&scratch);
  const bool ok = Code_ExecuteReport(self, other, code, &scratch, 1);
  RValue_Clear(&scratch);
  g_argumentRelative = relative;
  return ok;
}

namespace {

char g_eventName[512];
// Separate from g_eventName because Event_GetName formats a part into the whole name, and snprintf
// must not read from the buffer it writes.
char g_subName[64];

}  // namespace

// Fixed names are literals and stay valid; letters, digits, keypad digits and function keys are
// composed in g_subName and are overwritten by the next composed part.
const char* Event_GetKeyName(int key) {
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  // These codes equal the ASCII characters, so %c prints them directly: 65 gives "A-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(g_subName, sizeof g_subName, "%c-key", key);
  } else if (key >= 96 && key <= 105) {
    std::snprintf(g_subName, sizeof g_subName, "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // 112 gives F1 and 123 gives F12.
    std::snprintf(g_subName, sizeof g_subName, "F%d", key - 111);
  } else {
    return "<unknown>";
  }
  return g_subName;
}

const char* Event_GetMouseName(int subtype) {
  static const char* const kNames[] = {
      "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
      "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave"};
  // The range test guards the array index. Numbers in the gaps between ranges, such as 12 to 15 or
  // 20, fall through to "<unknown>".
  if (subtype >= 0 && subtype <= 11) return kNames[subtype];
  static const char* const kStick[] = {"Left", "Right", "Up", "Down"};
  if (subtype >= 16 && subtype <= 19) {
    std::snprintf(g_subName, sizeof g_subName, "Joystick 1 %s", kStick[subtype - 16]);
    return g_subName;
  }
  if (subtype >= 21 && subtype <= 28) {
    // Buttons are numbered from 1: subtype 21 is button 1 and 28 is button 8.
    std::snprintf(g_subName, sizeof g_subName, "Joystick 1 Button %d", subtype - 20);
    return g_subName;
  }
  if (subtype >= 31 && subtype <= 34) {
    std::snprintf(g_subName, sizeof g_subName, "Joystick 2 %s", kStick[subtype - 31]);
    return g_subName;
  }
  if (subtype >= 36 && subtype <= 43) {
    std::snprintf(g_subName, sizeof g_subName, "Joystick 2 Button %d", subtype - 35);
    return g_subName;
  }
  static const char* const kGlobal[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                        "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                        "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
  if (subtype >= 50 && subtype <= 58) return kGlobal[subtype - 50];
  if (subtype == 60) return "Mouse Wheel Up";
  if (subtype == 61) return "Mouse Wheel Down";
  return "<unknown>";
}

const char* Event_GetOtherName(int subtype) {
  static const char* const kNames[] = {"Outside Room", "Intersect Boundary", "Game Start", "Game End",
                                       "Room Start",   "Room End",           "No More Lives", "Animation End",
                                       "End Of Path",  "No More Health"};
  if (subtype >= 0 && subtype <= 9) return kNames[subtype];
  // User events are numbered from 0, so subtype 10 is "User Defined 0" and 25 is "User Defined
  // 15".
  if (subtype >= 10 && subtype <= 25) {
    std::snprintf(g_subName, sizeof g_subName, "User Defined %d", subtype - 10);
    return g_subName;
  }
  if (subtype == 30) return "Close Button";
  if (subtype >= 40 && subtype <= 47) {
    std::snprintf(g_subName, sizeof g_subName, "Outside View %d", subtype - 40);
    return g_subName;
  }
  // Eight views, 0 to 7; 58 lies just past them and has a name of its own below.
  if (subtype >= 50 && subtype <= 57) {
    std::snprintf(g_subName, sizeof g_subName, "Boundary View %d", subtype - 50);
    return g_subName;
  }
  if (subtype == 58) return "Animation Update";
  return "<unknown>";
}

const char* Event_GetAsyncName(int subtype) {
  switch (subtype) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 66: return "IAP";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    default: return "<unknown>";
  }
}

// The result is always g_eventName, even for an unknown type. A caller that needs two names at
// once must copy the first.
const char* Event_GetName(int type, int subtype) {
  char* out = g_eventName;
  const size_t n = sizeof g_eventName;
  switch (type) {
    case EVENT_CREATE: std::snprintf(out, n, "Create Event"); break;
    case EVENT_DESTROY: std::snprintf(out, n, "Destroy Event"); break;
    case EVENT_ALARM: std::snprintf(out, n, "Alarm Event for alarm %d", subtype); break;
    case EVENT_STEP: std::snprintf(out, n, " Step Event%d", subtype); break;
    case EVENT_COLLISION: std::snprintf(out, n, " Step Event%s", Object_GetName(subtype)); break;
    case EVENT_KEYBOARD: std::snprintf(out, n, "%s%s%s", "Keyboard Event for ", Event_GetKeyName(subtype), " Key"); break;
    case EVENT_MOUSE: std::snprintf(out, n, "%s%s", "Mouse Event for ", Event_GetMouseName(subtype)); break;
    case EVENT_OTHER:
      // Subtypes from 60 up are asynchronous events sharing this type: 62 gives "Async Event:
      // HTTP", while 58 gives "Other Event: Animation Update".
      if (subtype >= 60) {
        std::snprintf(out, n, "Async Event: %s", Event_GetAsyncName(subtype));
      } else {
        std::snprintf(out, n, "%s%s", "Other Event: ", Event_GetOtherName(subtype));
      }
      break;
    case EVENT_DRAW: std::snprintf(out, n, "Draw Event"); break;
    // The key name goes between the two fixed pieces: subtype 32 gives "Key Press Event for
    // <Space> Key".
    case EVENT_KEYPRESS: std::snprintf(out, n, "%s%s%s", "Key Press Event for ", Event_GetKeyName(subtype), " Key"); break;
    case EVENT_KEYRELEASE:
      std::snprintf(out, n, "%s%s%s", "Key Release Event for ", Event_GetKeyName(subtype), " Key");
      break;
    default: std::snprintf(out, n, "<Unknown Event>"); break;
  }
  return out;
}
