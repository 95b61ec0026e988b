// The drag-and-drop actions for score, lives and health, drawing, the action
// particle set, CD audio, the cursor, web pages, the window and effects: the
// second half of the "Action.." block.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/cd_audio.h"
#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "draw/background.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "draw/text.h"
#include "gameplay/action_functions.h"
#include "gameplay/gameplay_startup.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "gfx/window.h"
#include "platform/process.h"
#include "vm/builtin_variables.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/game_options.h"
#include "world/instance.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/instance_self.h"

namespace {

// Implements the script handlers behind the score, lives, health, drawing, particle, CD, cursor,
// web page, window and effect actions. A handler typically wraps its arguments in HandlerArgs,
// reads them by position, shifts positions through At when the relative flag is on, and passes the
// result to a drawing, particle or platform call. Score, lives, health and captions live in
// g_runState, which the set, test and draw handlers share. The particle handlers share
// g_particles, where small slot numbers used by the game map to real ids that are made on first
// use. The table at the end binds script names to handlers, and Action_FreeParticles releases what
// the particle handlers made.
void ActionOtherSetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// Needs both the global flag and an instance. Without an instance there is no position to add, so
// coordinates are then taken as absolute and callers need no null check of their own.
bool Relative(const CInstance* self) { return g_argumentRelative && self; }

// A point moved by the instance's position when the relative flag is set.
struct Point {
  float x, y;
};

// With the relative flag set and the instance at (100, 50), the arguments (10, -5) become (110,
// 45); otherwise they come back unchanged. Sizes, scales and angles must not go through here,
// since the instance's position would be added to them.
Point At(float x, float y, const CInstance* self) {
  if (Relative(self)) return {x + self->x, y + self->y};
  return {x, y};
}

// Both size helpers answer 0 when no room is current, so callers can do arithmetic on the result
// without testing for a room.
int32_t RoomWidth() { return g_runState.currentRoom ? g_runState.currentRoom->width : 0; }
int32_t RoomHeight() { return g_runState.currentRoom ? g_runState.currentRoom->height : 0; }

// --- score, lives, health and captions ----------------------------------------

bool Compare(double current, double value, int32_t op) {
  // Operator 1 is less than and 2 is greater than; any other number, 0 and negatives included,
  // falls through to equality. The equality is exact, so a health of 49.5 does not equal 50.
  if (op == 1) return current < value;
  if (op == 2) return current > value;
  return current == value;
}

// In relative mode the argument is added to the present score, otherwise it replaces it: a score
// of 5 with argument -10 becomes -5 or -10.
QZ_HANDLER(F_ActionSetScore) {
  const HandlerArgs<1> a(argc, args);
  const int32_t value = Arg_GetInt32(a, 0);
  // The sum is made in unsigned arithmetic because signed overflow is undefined in C++; past the
  // largest int32 the score wraps round to negative values instead.
  g_runState.score = g_argumentRelative ? static_cast<int32_t>(static_cast<uint32_t>(g_runState.score) + value)
                                        : value;
}

// The score is compared as a double against an unrounded value, so 10.5 can be a useful bound for
// less or greater but does not equal any score.
QZ_HANDLER(F_ActionIfScore) {
  const HandlerArgs<2> a(argc, args);
  const double value = Arg_GetReal(a, 0);
  // The operator is read raw and then rounded, unlike in the life and health tests. A non-number
  // reads as 0 and so selects equality; with the default rounding mode 1.6 becomes 2, and halves
  // go to the even neighbour, so 0.5 becomes 0.
  const int32_t op = Arg_RealToInt32(std::nearbyint(Action_RawNumber(&a[1])));
  ActionOtherSetBool(result, Compare(g_runState.score, value, op));
}

// A caption followed by a whole number, in the current font and colour.
void DrawCaptionNumber(const RValue* caption, int32_t number, Point p) {
  // The longest int32, -2147483648, takes 11 characters plus the terminator, so 16 bytes hold
  // every value.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  // The caption is converted before the digits are added, so a '#' at its end puts the number on a
  // new line.
  const std::string text = Action_ValueText(caption) + digits;
  Text_Draw(p.x, p.y, text.c_str(), -1, -1);
}

// Position comes first and the caption third; F_ActionDrawLife uses the same layout and differs
// just in the number it shows.
QZ_HANDLER(F_ActionDrawScore) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  DrawCaptionNumber(&a[2], g_runState.score, At(x, y, self));
}

// Sets or adds to the lives, with the same wrapping sum as the score, and then performs an event
// for all instances if the lives have just run out.
QZ_HANDLER(F_ActionSetLife) {
  const HandlerArgs<1> a(argc, args);
  const int32_t value = Arg_GetInt32(a, 0);
  // The old count is kept so that the event fires on the crossing alone. Going from 1 to 0 fires
  // it; going on from 0 to -1 does not, and neither does setting 0 when the count was already 0.
  const int32_t old = g_runState.lives;
  g_runState.lives = g_argumentRelative ? static_cast<int32_t>(static_cast<uint32_t>(old) + value) : value;
  // The new count is stored before the event is performed, so code run by the event sees it and
  // may set the lives again.
  if (old >= 1 && g_runState.lives < 1) Event_PerformForAll(EVENT_OTHER, 6);
}

// Both the value and the operator are read as int32 here, so the comparison is between whole
// numbers.
QZ_HANDLER(F_ActionIfLife) {
  const HandlerArgs<2> a(argc, args);
  const int32_t value = Arg_GetInt32(a, 0);
  const int32_t op = Arg_GetInt32(a, 1);
  ActionOtherSetBool(result, Compare(g_runState.lives, value, op));
}

QZ_HANDLER(F_ActionDrawLife) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  DrawCaptionNumber(&a[2], g_runState.lives, At(x, y, self));
}

// Draws frame 0 of the sprite once per life in a row to the right. A missing sprite is passed over
// silently, unlike in F_ActionDrawSprite, and zero or negative lives draw nothing.
QZ_HANDLER(F_ActionDrawLifeImages) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const int32_t id = Arg_GetInt32(a, 2);
  CSprite* sprite = Sprite_Get(id);
  if (!sprite) return;
  const Point p = At(x, y, self);
  for (int32_t i = 0; i < g_runState.lives; ++i) {
    // Each image is offset by the sprite's full width: with a start of 100, a width of 32 and 3
    // lives, the images are placed at 100, 132 and 164.
    SpriteDraw(sprite, 0, p.x + static_cast<float>(i) * static_cast<float>(sprite->width), p.y, 1, 1, 0, 0xFFFFFF, 1);
  }
}

// Health is a double and is not limited to any range here, so it may go below 0 or above 100.
QZ_HANDLER(F_ActionSetHealth) {
  const HandlerArgs<1> a(argc, args);
  const double value = Arg_GetReal(a, 0);
  const double old = g_runState.health;
  g_runState.health = g_argumentRelative ? value + old : value;
  // Fires when health passes from above 0 to 0 or less: 30 with a relative -50 gives -20 and
  // performs the event once. A further loss does not repeat it until health has been raised above
  // 0 again.
  if (old > 0 && g_runState.health <= 0) Event_PerformForAll(EVENT_OTHER, 9);
}

// Passes health and value to Compare as doubles, so with the equality operator a fraction left
// over from earlier relative changes makes the test fail.
QZ_HANDLER(F_ActionIfHealth) {
  const HandlerArgs<2> a(argc, args);
  const double value = Arg_GetReal(a, 0);
  const int32_t op = Arg_GetInt32(a, 1);
  ActionOtherSetBool(result, Compare(g_runState.health, value, op));
}

// The action colours, by number; 0 stands for no colour (black).
constexpr uint32_t kActionColours[17] = {0,        0,        0x808080, 0xC0C0C0, 0xFFFFFF, 128,
                                         32768,    32896,    0x800000, 0x800080, 0x808000, 255,
                                         65280,    65535,    0xFF0000, 0xFF00FF, 0xFFFF00};

// The range check keeps a script's number from indexing outside the 17 entries; anything beyond
// them gives 0, the same as entries 0 and 1.
uint32_t ActionColour(int32_t index) { return index >= 0 && index < 17 ? kActionColours[index] : 0; }

// Draws the health bar between two corners. The bar colour number picks a set of three colours for
// low, middle and high health, which are handed on with the current health.
QZ_HANDLER(F_ActionDrawHealth) {
  const HandlerArgs<6> a(argc, args);
  const float x1 = Arg_GetFloat(a, 0);
  const float y1 = Arg_GetFloat(a, 1);
  const float x2 = Arg_GetFloat(a, 2);
  const float y2 = Arg_GetFloat(a, 3);
  const int32_t backcol = Arg_GetInt32(a, 4);
  // Argument 4 is read twice, once as the colour number and once as a flag, so colour 0 means that
  // no background is drawn rather than a black one.
  const bool showBack = Arg_GetBool(a, 4);
  const int32_t barcol = Arg_GetInt32(a, 5);
  uint32_t low = 0, mid = 0, high = 0;
  // Bar colours 0 and 1 are the two blends with differing low, middle and high colours. A number
  // outside 0 to 17 matches no branch and leaves all three at 0.
  if (barcol == 0) {
    low = 255, mid = 65535, high = 65280;
  } else if (barcol == 1) {
    low = 0, mid = 0x808080, high = 0xFFFFFF;
  } else if (barcol >= 2 && barcol <= 17) {
    // Bar numbers are one ahead of the colour table because 0 and 1 are taken by the blends: 2
    // maps to entry 1 and 17 to entry 16, the last one.
    low = mid = high = ActionColour(barcol - 1);
  }
  // Both corners are moved by the same amount, so the bar keeps its size in relative mode.
  const Point p1 = At(x1, y1, self);
  const Point p2 = At(x2, y2, self);
  Graphics_DrawHealthbar(p1.x, p1.y, p2.x, p2.y, static_cast<float>(g_runState.health), ActionColour(backcol), low,
                         mid, high, 0, showBack, true);
}

// Takes three pairs, each a show flag followed by a caption, for score, lives and health in that
// order.
QZ_HANDLER(F_ActionSetCaption) {
  const HandlerArgs<6> a(argc, args);
  RunState& run = g_runState;
  run.showScore = Arg_GetBool(a, 0);
  const char* score = Arg_GetString(a, 1);
  run.showLives = Arg_GetBool(a, 2);
  const char* lives = Arg_GetString(a, 3);
  run.showHealth = Arg_GetBool(a, 4);
  const char* health = Arg_GetString(a, 5);
  // A null string is stored as an empty caption, so whatever reads the captions later gets text in
  // every case.
  run.captionScore = score ? score : "";
  run.captionLives = lives ? lives : "";
  run.captionHealth = health ? health : "";
  run.captionFlag = true;
}

// The value to show is argument 0 and the position follows it. The text comes straight from
// Value_ToString and not from Action_ValueText, so the '#' conversion of the text actions is not
// applied here.
QZ_HANDLER(F_ActionDrawVariable) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  char* text = Value_ToString(&a[0]);
  const Point p = At(x, y, self);
  Text_Draw(p.x, p.y, text ? text : "", -1, -1);
  // The string from Value_ToString belongs to this handler and has to be freed, but not before
  // Text_Draw has used it.
  MemoryManager_Free(text);
}

// Hands over to draw_highscore with a 200 by 200 box centred in the room; the action's own
// arguments play no part. A 640 by 480 room gives the corners (220, 140) and (420, 340). Without a
// current room the box is centred on (0, 0).
QZ_HANDLER(F_ActionHighscoreShow) {
  const int32_t w = RoomWidth() / 2;
  const int32_t h = RoomHeight() / 2;
  RValue box[4];
  for (RValue& v : box) RValue_MarkEmpty(&v);
  RValue_SetReal(&box[0], w - 100);
  RValue_SetReal(&box[1], h - 100);
  RValue_SetReal(&box[2], w + 100);
  RValue_SetReal(&box[3], h + 100);
  Action_CallBuiltin("draw_highscore", result, self, other, 4, box);
}

QZ_HANDLER(F_ActionHighscoreClear) { HighScore_Clear(); }

// --- drawing -------------------------------------------------------------------

QZ_HANDLER(F_ActionDrawSprite) {
  const HandlerArgs<4> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  const int32_t subimage = Arg_GetInt32(a, 3);
  CSprite* sprite = Sprite_Get(id);
  if (!sprite) {
    Error_ShowAction("Trying to draw a non-existing sprite.", false);
    return;
  }
  // A negative subimage means the instance's current frame, with the fraction cut off: an
  // imageIndex of 2.7 draws frame 2. Without an instance it falls back to frame 0.
  const int32_t frame = subimage >= 0 ? subimage : (self ? static_cast<int32_t>(self->imageIndex) : 0);
  const Point p = At(x, y, self);
  SpriteDraw(sprite, frame, p.x, p.y, 1, 1, 0, 0xFFFFFF, 1);
}

QZ_HANDLER(F_ActionDrawBackground) {
  const HandlerArgs<4> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  // Anything above 0 turns tiling on; 0 and negative numbers turn it off.
  const bool tiled = Arg_GetInt32(a, 3) > 0;
  CBackground* background = Background_Get(id);
  if (!background) {
    Error_ShowAction("Trying to draw a non-existing background.", false);
    return;
  }
  const Point p = At(x, y, self);
  // The one flag goes into both tiling arguments, so the action cannot tile along a single axis.
  // The room's size is passed with it, and is 0 by 0 when no room is current.
  background->DrawTiled(p.x, p.y, 1, 1, tiled, tiled, 0, 0, static_cast<float>(RoomWidth()),
                        static_cast<float>(RoomHeight()), 0xFFFFFF, 1);
}

QZ_HANDLER(F_ActionDrawText) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  const Point p = At(x, y, self);
  // The temporary string lives until the end of the full expression, so the pointer from c_str
  // stays valid during the call. Keeping that pointer in a variable for a later statement would
  // leave it dangling.
  Text_Draw(p.x, p.y, Action_ValueText(&a[0]).c_str(), -1, -1);
}

// Just the position is shifted in relative mode; both scales and the angle are used as given.
QZ_HANDLER(F_ActionDrawTextTransformed) {
  const HandlerArgs<6> a(argc, args);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  const float xscale = Arg_GetFloat(a, 3);
  const float yscale = Arg_GetFloat(a, 4);
  const float angle = Arg_GetFloat(a, 5);
  const Point p = At(x, y, self);
  Text_DrawTransformed(p.x, p.y, Action_ValueText(&a[0]).c_str(), -1, -1, xscale, yscale, angle);
}

// The two corners of a shape, both moved when relative.
struct Box {
  Point p1, p2;
};

// Reads arguments 0 to 3 as x1, y1, x2, y2, so the caller must hold at least four. With the
// instance at (100, 50), a relative box of 0, 0, 32, 16 becomes (100, 50) to (132, 66), the same
// size as before.
Box ReadBox(const RValue* a, const CInstance* self) {
  return {At(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), self), At(Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), self)};
}

QZ_HANDLER(F_ActionDrawRectangle) {
  const HandlerArgs<5> a(argc, args);
  const Box b = ReadBox(a, self);
  // This flag needs a value above 0, so -1 counts as off; the ellipse action reads its flag with
  // Arg_GetBool instead.
  Graphics_DrawRectangle(b.p1.x, b.p1.y, b.p2.x, b.p2.y, Arg_GetInt32(a, 4) > 0);
}

QZ_HANDLER(F_ActionDrawGradientHor) {
  const HandlerArgs<6> a(argc, args);
  const Box b = ReadBox(a, self);
  const auto c1 = static_cast<uint32_t>(Arg_GetInt32(a, 4));
  const auto c2 = static_cast<uint32_t>(Arg_GetInt32(a, 5));
  // The four colours go to the corners in order. Here the first and fourth share c1 while the
  // second and third share c2; the vertical version pairs the first with the second and the third
  // with the fourth. That pairing is the whole difference between the two actions.
  Graphics_DrawRectangleColour(b.p1.x, b.p1.y, b.p2.x, b.p2.y, c1, c2, c2, c1, false);
}

QZ_HANDLER(F_ActionDrawGradientVert) {
  const HandlerArgs<6> a(argc, args);
  const Box b = ReadBox(a, self);
  const auto c1 = static_cast<uint32_t>(Arg_GetInt32(a, 4));
  const auto c2 = static_cast<uint32_t>(Arg_GetInt32(a, 5));
  Graphics_DrawRectangleColour(b.p1.x, b.p1.y, b.p2.x, b.p2.y, c1, c1, c2, c2, false);
}

QZ_HANDLER(F_ActionDrawEllipse) {
  const HandlerArgs<5> a(argc, args);
  const Box b = ReadBox(a, self);
  Graphics_DrawEllipse(b.p1.x, b.p1.y, b.p2.x, b.p2.y, Arg_GetBool(a, 4));
}

QZ_HANDLER(F_ActionDrawEllipseGradient) {
  const HandlerArgs<6> a(argc, args);
  const Box b = ReadBox(a, self);
  const auto c1 = static_cast<uint32_t>(Arg_GetInt32(a, 4));
  const auto c2 = static_cast<uint32_t>(Arg_GetInt32(a, 5));
  Graphics_DrawEllipseColour(b.p1.x, b.p1.y, b.p2.x, b.p2.y, c1, c2, false);
}

QZ_HANDLER(F_ActionDrawLine) {
  const HandlerArgs<4> a(argc, args);
  const Box b = ReadBox(a, self);
  Graphics_DrawLine(b.p1.x, b.p1.y, b.p2.x, b.p2.y);
}

QZ_HANDLER(F_ActionDrawArrow) {
  const HandlerArgs<5> a(argc, args);
  const Box b = ReadBox(a, self);
  // The fifth argument is no coordinate, so it is passed on without the relative shift.
  Graphics_DrawArrow(b.p1.x, b.p1.y, b.p2.x, b.p2.y, Arg_GetFloat(a, 4));
}

// Takes a full colour value, not a number in the kActionColours table as the health bar does.
QZ_HANDLER(F_ActionColour) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetColour(static_cast<uint32_t>(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_ActionFont) {
  const HandlerArgs<2> a(argc, args);
  const int32_t font = Arg_GetInt32(a, 0);
  const int32_t align = Arg_GetInt32(a, 1);
  Text_SetFont(font);
  Text_SetHAlign(align);
}

// --- the action particle set -------------------------------------------------

constexpr int kActionSlots = 16;

// The real ids behind the game's slot numbers, with -1 for anything not made yet. The constructor
// is needed because the arrays have no initial values of their own, and the code treats an id of 0
// or more as a live object.
struct ActionParticles {
  int32_t system = -1;
  int32_t types[kActionSlots];
  int32_t emitters[kActionSlots];
  ActionParticles() { ClearSlots(); }
  // Forgets the ids without destroying what they refer to, which is why Action_FreeParticles
  // destroys the types before calling it.
  void ClearSlots() {
    for (int i = 0; i < kActionSlots; ++i) types[i] = emitters[i] = -1;
  }
};

// One set for the whole program: all instances that use the particle actions share the same system
// and the same 16 type and emitter slots.
ActionParticles g_particles;

// Valid slots are 0 to 15. This has to be tested before types or emitters is indexed, as slot
// numbers come straight from the game.
bool InSlots(int32_t slot) { return slot >= 0 && slot < kActionSlots; }

// Makes the system on first need and does nothing after that, so a game may set up types or
// emitters without running action_partsyst_create first.
void EnsureSystem() {
  if (g_particles.system < 0) g_particles.system = ParticleSystem_Create();
}

// The type in a slot, made when the slot is empty; -1 for a slot outside the set.
int32_t TypeSlot(int32_t slot) {
  EnsureSystem();
  if (!InSlots(slot)) return -1;
  // The first use of a slot creates its type and later uses return the same id, so several actions
  // can each set part of one type, such as its colour, life and speed, in any order.
  if (g_particles.types[slot] < 0) g_particles.types[slot] = ParticleType_Create();
  return g_particles.types[slot];
}

// Works like TypeSlot, but an emitter is created inside a system, so EnsureSystem has to run
// before ParticleEmitter_Create is given the id.
int32_t EmitterSlot(int32_t slot) {
  EnsureSystem();
  if (!InSlots(slot)) return -1;
  if (g_particles.emitters[slot] < 0) g_particles.emitters[slot] = ParticleEmitter_Create(g_particles.system);
  return g_particles.emitters[slot];
}

// A slot's type as it is: -1 when not made or outside the set.
int32_t ReadTypeSlot(int32_t slot) { return InSlots(slot) ? g_particles.types[slot] : -1; }

// Starts the set afresh: an existing system is reused and cleared rather than replaced, then given
// the depth. With the slots emptied, later actions make new types and emitters.
QZ_HANDLER(F_ActionPartsystCreate) {
  const HandlerArgs<1> a(argc, args);
  const float depth = Arg_GetFloat(a, 0);
  EnsureSystem();
  ParticleSystem_Clear(g_particles.system);
  ParticleSystem_SetDepth(g_particles.system, depth);
  g_particles.ClearSlots();
}

QZ_HANDLER(F_ActionPartsystDestroy) {
  if (g_particles.system < 0) return;
  ParticleSystem_Destroy(g_particles.system);
  // Going back to -1 lets the next EnsureSystem make a new system and keeps the destroyed id from
  // being used again.
  g_particles.system = -1;
}

// Removes the particles but leaves the slots as they are, and does not create a system just to
// clear it.
QZ_HANDLER(F_ActionPartsystClear) {
  if (g_particles.system >= 0) ParticleSystem_ClearParticles(g_particles.system);
}

QZ_HANDLER(F_ActionParttypeCreateOld) {
  const HandlerArgs<6> a(argc, args);
  const int32_t type = TypeSlot(Arg_GetInt32(a, 0));
  const int32_t shape = Arg_GetInt32(a, 1);
  const float sizeMin = Arg_GetFloat(a, 2);
  const float sizeMax = Arg_GetFloat(a, 3);
  const auto c1 = static_cast<uint32_t>(Arg_GetInt32(a, 4));
  const auto c2 = static_cast<uint32_t>(Arg_GetInt32(a, 5));
  // TypeSlot gives -1 for a slot outside 0 to 15, and the action then does nothing. The other type
  // actions make the same test.
  if (type < 0) return;
  ParticleType_SetShape(type, shape);
  ParticleType_SetSize(type, sizeMin, sizeMax, 0, 0);
  ParticleType_SetColour2(type, c1, c2);
}

// Extends the old form with a sprite and a size increment, where the old form passes 0 for the
// increment and takes two colours instead.
QZ_HANDLER(F_ActionParttypeCreate) {
  const HandlerArgs<6> a(argc, args);
  const int32_t type = TypeSlot(Arg_GetInt32(a, 0));
  const int32_t shape = Arg_GetInt32(a, 1);
  const int32_t sprite = Arg_GetInt32(a, 2);
  const float sizeMin = Arg_GetFloat(a, 3);
  const float sizeMax = Arg_GetFloat(a, 4);
  const float sizeIncr = Arg_GetFloat(a, 5);
  if (type < 0) return;
  ParticleType_SetShape(type, shape);
  ParticleType_SetSprite(type, sprite, true, false, false);
  ParticleType_SetSize(type, sizeMin, sizeMax, sizeIncr, 0);
}

QZ_HANDLER(F_ActionParttypeColour) {
  const HandlerArgs<6> a(argc, args);
  const int32_t type = TypeSlot(Arg_GetInt32(a, 0));
  const int32_t kind = Arg_GetInt32(a, 1);
  const auto c1 = static_cast<uint32_t>(Arg_GetInt32(a, 2));
  const auto c2 = static_cast<uint32_t>(Arg_GetInt32(a, 3));
  const float alpha1 = Arg_GetFloat(a, 4);
  const float alpha2 = Arg_GetFloat(a, 5);
  if (type < 0) return;
  // Kind 0 uses the colour mix and any other kind the two-colour form; the two alpha values are
  // set in both cases.
  if (kind == 0) {
    ParticleType_SetColourMix(type, c1, c2);
  } else {
    ParticleType_SetColour2(type, c1, c2);
  }
  ParticleType_SetAlpha2(type, alpha1, alpha2);
}

QZ_HANDLER(F_ActionParttypeLife) {
  const HandlerArgs<3> a(argc, args);
  const int32_t type = TypeSlot(Arg_GetInt32(a, 0));
  const int32_t lifeMin = Arg_GetInt32(a, 1);
  const int32_t lifeMax = Arg_GetInt32(a, 2);
  if (type >= 0) ParticleType_SetLife(type, lifeMin, lifeMax);
}

QZ_HANDLER(F_ActionParttypeSpeed) {
  const HandlerArgs<6> a(argc, args);
  const int32_t type = TypeSlot(Arg_GetInt32(a, 0));
  const float speedMin = Arg_GetFloat(a, 1);
  const float speedMax = Arg_GetFloat(a, 2);
  const float dirMin = Arg_GetFloat(a, 3);
  const float dirMax = Arg_GetFloat(a, 4);
  const float friction = Arg_GetFloat(a, 5);
  if (type < 0) return;
  // Friction is passed as a negative speed increment, so a friction of 0.5 becomes -0.5 and slows
  // the particles, while a negative friction speeds them up.
  ParticleType_SetSpeed(type, speedMin, speedMax, -friction, 0);
  ParticleType_SetDirection(type, dirMin, dirMax, 0, 0);
}

QZ_HANDLER(F_ActionParttypeGravity) {
  const HandlerArgs<3> a(argc, args);
  const int32_t type = TypeSlot(Arg_GetInt32(a, 0));
  const float amount = Arg_GetFloat(a, 1);
  const float direction = Arg_GetFloat(a, 2);
  if (type >= 0) ParticleType_SetGravity(type, amount, direction);
}

QZ_HANDLER(F_ActionParttypeSecondary) {
  const HandlerArgs<5> a(argc, args);
  const int32_t type = TypeSlot(Arg_GetInt32(a, 0));
  // The secondary types are looked up but not made, unlike the main one. Their ids are taken at
  // this moment, so a type made later in that slot is not picked up until this action runs again.
  // A type may name its own slot, since TypeSlot has already filled it.
  const int32_t stepType = ReadTypeSlot(Arg_GetInt32(a, 1));
  const int32_t stepNumber = Arg_GetInt32(a, 2);
  const int32_t deathType = ReadTypeSlot(Arg_GetInt32(a, 3));
  const int32_t deathNumber = Arg_GetInt32(a, 4);
  if (type < 0) return;
  // The setters take the number before the type, the reverse of the order in the action's
  // arguments.
  ParticleType_SetStep(type, stepNumber, stepType);
  ParticleType_SetDeath(type, deathNumber, deathType);
}

QZ_HANDLER(F_ActionPartemitCreate) {
  const HandlerArgs<6> a(argc, args);
  const int32_t emitter = EmitterSlot(Arg_GetInt32(a, 0));
  const int32_t shape = Arg_GetInt32(a, 1);
  const float xmin = Arg_GetFloat(a, 2);
  const float xmax = Arg_GetFloat(a, 3);
  const float ymin = Arg_GetFloat(a, 4);
  const float ymax = Arg_GetFloat(a, 5);
  // Running the action again for a slot keeps its emitter and gives it a new region and shape. The
  // region is not shifted by the relative flag.
  if (emitter >= 0) ParticleEmitter_SetRegion(g_particles.system, emitter, xmin, xmax, ymin, ymax, shape, 0);
}

// Empties the slot after destroying the emitter, so a later burst or stream reports it as missing
// until it is created again. An empty or out-of-range slot is ignored.
QZ_HANDLER(F_ActionPartemitDestroy) {
  const HandlerArgs<1> a(argc, args);
  const int32_t slot = Arg_GetInt32(a, 0);
  EnsureSystem();
  if (!InSlots(slot) || g_particles.emitters[slot] < 0) return;
  ParticleEmitter_Destroy(g_particles.system, g_particles.emitters[slot]);
  g_particles.emitters[slot] = -1;
}

// The emitter of a slot for a burst or a stream; an empty slot is reported.
int32_t MadeEmitter(int32_t slot) {
  // Unlike EmitterSlot this does not create the emitter, as one without a region set by the create
  // action is of no use to a burst. A slot outside the set returns -1 with no message, while an
  // empty one inside it is reported.
  EnsureSystem();
  if (!InSlots(slot)) return -1;
  if (g_particles.emitters[slot] < 0) {
    Error_ShowAction("The particle emitter must first be created.", false);
    return -1;
  }
  return g_particles.emitters[slot];
}

QZ_HANDLER(F_ActionPartemitBurst) {
  const HandlerArgs<3> a(argc, args);
  const int32_t emitter = MadeEmitter(Arg_GetInt32(a, 0));
  const int32_t type = Arg_GetInt32(a, 1);
  const int32_t number = Arg_GetInt32(a, 2);
  // The type is looked up without being made, so an empty type slot sends -1 on to the particle
  // code.
  if (emitter >= 0) ParticleEmitter_Burst(g_particles.system, emitter, ReadTypeSlot(type), number);
}

// Takes the same arguments and does the same lookups as the burst, but sets the emitter's stream
// instead of emitting once.
QZ_HANDLER(F_ActionPartemitStream) {
  const HandlerArgs<3> a(argc, args);
  const int32_t emitter = MadeEmitter(Arg_GetInt32(a, 0));
  const int32_t type = Arg_GetInt32(a, 1);
  const int32_t number = Arg_GetInt32(a, 2);
  if (emitter >= 0) ParticleEmitter_SetStream(g_particles.system, emitter, ReadTypeSlot(type), number);
}

// --- CD audio and the rest ----------------------------------------------------

QZ_HANDLER(F_ActionCdPlay) {
  const HandlerArgs<2> a(argc, args);
  CD_Play(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}

QZ_HANDLER(F_ActionCdStop) { CD_Stop(); }
QZ_HANDLER(F_ActionCdPause) { CD_Pause(); }
QZ_HANDLER(F_ActionCdResume) { CD_Resume(); }
QZ_HANDLER(F_ActionCdPresent) { ActionOtherSetBool(result, CD_IsPresent()); }
QZ_HANDLER(F_ActionCdPlaying) { ActionOtherSetBool(result, CD_IsPlaying()); }

QZ_HANDLER(F_ActionSetCursor) {
  const HandlerArgs<2> a(argc, args);
  g_runState.cursorSprite = Arg_GetInt32(a, 0);
  g_gameOptions.showCursor = Arg_GetInt32(a, 1) > 0;
  // The window cursor is switched by the flag alone; the sprite number is just stored in the run
  // state and does not affect this choice.
  Window_SetCursor(g_gameOptions.showCursor ? 0 : -1);
}

// Compares the first 7 or 8 characters, the lengths of the two prefixes, without regard to case.
// Null and an address written without a scheme give false.
bool IsWebAddress(const char* url) {
  return url && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

// Only web addresses are opened, by the desktop's own opener; a game's text
// never names a program or a file to run.
QZ_HANDLER(F_ActionWebpage) {
  const HandlerArgs<1> a(argc, args);
  const char* url = Arg_GetString(a, 0);
  // The prefix is tested first, and the short circuit keeps Platform_OpenWithDesktop from being
  // called when it does not match. A refused address and a failed opening give the same message.
  if (!IsWebAddress(url) || !Platform_OpenWithDesktop(url)) {
    Error_ShowAction("Failed to open the webpage.", false);
  }
}

QZ_HANDLER(F_ActionFullscreen) {
  const HandlerArgs<1> a(argc, args);
  const int32_t kind = Arg_GetInt32(a, 0);
  // Kind 1 asks for a window and 2 for full screen; any other number, 0 included, switches to the
  // opposite of the present state.
  if (kind == 1) {
    Window_SetFullscreen(false);
  } else if (kind == 2) {
    Window_SetFullscreen(true);
  } else {
    Window_SetFullscreen(!Window_GetFullscreen());
  }
}

QZ_HANDLER(F_ActionSnapshot) {
  const HandlerArgs<1> a(argc, args);
  Screen_Save(Arg_GetString(a, 0));
}

QZ_HANDLER(F_ActionEffect) {
  const HandlerArgs<6> a(argc, args);
  const int32_t kind = Arg_GetInt32(a, 0);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  const int32_t size = Arg_GetInt32(a, 3);
  const auto colour = static_cast<uint32_t>(Arg_GetInt32(a, 4));
  const bool where = Arg_GetBool(a, 5);
  const Point p = At(x, y, self);
  // The flag is the last argument of the action but the first of Effect_Create. The position
  // follows the relative rule, while size and colour are passed on as given.
  Effect_Create(where, kind, p.x, p.y, size, colour);
}

// Actions kept only so that old games load; they do nothing.
QZ_HANDLER(F_ActionObsolete) {}

// Each row holds the script name, the handler and the argument count. Where a handler uses
// HandlerArgs, its size equals the count, so the two must be changed together. IfInstance wraps
// the handlers that place something through At. The two spellings of colour share one handler.
constexpr FunctionRegistration kActionOtherFunctions[] = {
    {"action_set_score", F_ActionSetScore, 1},
    {"action_if_score", F_ActionIfScore, 2},
    {"action_draw_score", IfInstance<F_ActionDrawScore>, 3},
    {"action_set_life", F_ActionSetLife, 1},
    {"action_if_life", F_ActionIfLife, 2},
    {"action_draw_life", IfInstance<F_ActionDrawLife>, 3},
    {"action_draw_life_images", IfInstance<F_ActionDrawLifeImages>, 3},
    {"action_set_health", F_ActionSetHealth, 1},
    {"action_if_health", F_ActionIfHealth, 2},
    {"action_draw_health", IfInstance<F_ActionDrawHealth>, 6},
    {"action_set_caption", F_ActionSetCaption, 6},
    {"action_draw_variable", IfInstance<F_ActionDrawVariable>, 3},
    {"action_highscore_show", F_ActionHighscoreShow, 11},
    {"action_highscore_clear", F_ActionHighscoreClear, 0},
    {"action_draw_sprite", IfInstance<F_ActionDrawSprite>, 4},
    {"action_draw_background", IfInstance<F_ActionDrawBackground>, 4},
    {"action_draw_text", IfInstance<F_ActionDrawText>, 3},
    {"action_draw_text_transformed", IfInstance<F_ActionDrawTextTransformed>, 6},
    {"action_draw_rectangle", IfInstance<F_ActionDrawRectangle>, 5},
    {"action_draw_gradient_hor", IfInstance<F_ActionDrawGradientHor>, 6},
    {"action_draw_gradient_vert", IfInstance<F_ActionDrawGradientVert>, 6},
    {"action_draw_ellipse", IfInstance<F_ActionDrawEllipse>, 5},
    {"action_draw_ellipse_gradient", IfInstance<F_ActionDrawEllipseGradient>, 6},
    {"action_draw_line", IfInstance<F_ActionDrawLine>, 4},
    {"action_draw_arrow", IfInstance<F_ActionDrawArrow>, 5},
    {"action_color", F_ActionColour, 1},
    {"action_colour", F_ActionColour, 1},
    {"action_font", F_ActionFont, 2},
    {"action_partsyst_create", F_ActionPartsystCreate, 1},
    {"action_partsyst_destroy", F_ActionPartsystDestroy, 0},
    {"action_partsyst_clear", F_ActionPartsystClear, 0},
    {"action_parttype_create_old", F_ActionParttypeCreateOld, 6},
    {"action_parttype_create", F_ActionParttypeCreate, 6},
    {"action_parttype_color", F_ActionParttypeColour, 6},
    {"action_parttype_colour", F_ActionParttypeColour, 6},
    {"action_parttype_life", F_ActionParttypeLife, 3},
    {"action_parttype_speed", F_ActionParttypeSpeed, 6},
    {"action_parttype_gravity", F_ActionParttypeGravity, 3},
    {"action_parttype_secondary", F_ActionParttypeSecondary, 5},
    {"action_partemit_create", F_ActionPartemitCreate, 6},
    {"action_partemit_destroy", F_ActionPartemitDestroy, 1},
    {"action_partemit_burst", F_ActionPartemitBurst, 3},
    {"action_partemit_stream", F_ActionPartemitStream, 3},
    {"action_cd_play", F_ActionCdPlay, 2},
    {"action_cd_stop", F_ActionCdStop, 0},
    {"action_cd_pause", F_ActionCdPause, 0},
    {"action_cd_resume", F_ActionCdResume, 0},
    {"action_cd_present", F_ActionCdPresent, 0},
    {"action_cd_playing", F_ActionCdPlaying, 0},
    {"action_set_cursor", F_ActionSetCursor, 2},
    {"action_webpage", F_ActionWebpage, 1},
    {"action_fullscreen", F_ActionFullscreen, 1},
    {"action_snapshot", F_ActionSnapshot, 1},
    {"action_effect", IfInstance<F_ActionEffect>, 6},
    {"action_path_old", F_ActionObsolete, 3},
    {"action_draw_font", F_ActionObsolete, 1},
    {"action_draw_font_old", F_ActionObsolete, 6},
    {"action_fill_color", F_ActionObsolete, 1},
    {"action_fill_colour", F_ActionObsolete, 1},
    {"action_line_color", F_ActionObsolete, 1},
    {"action_line_colour", F_ActionObsolete, 1},
    {"action_highscore", F_ActionObsolete, 0},
};

}  // namespace

// The table is a template argument, so it has to stay a compile-time constant with static storage.
void Action_RegisterOtherFunctions() { Function_AddAll<kActionOtherFunctions>(); }

// Types are made without reference to a system, so they are destroyed one by one here, while
// emitters were created inside the system and are simply forgotten. Ids of -1 are skipped, so
// calling this twice, or when no particles were used, does nothing.
void Action_FreeParticles() {
  if (g_particles.system >= 0) ParticleSystem_Destroy(g_particles.system);
  for (const int32_t type : g_particles.types) {
    if (type >= 0) ParticleType_Destroy(type);
  }
  g_particles.system = -1;
  g_particles.ClearSlots();
}
