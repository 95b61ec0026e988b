/*
 * Keeps a table of on-screen rectangles and turns touches on them into the step's key and
 * mouse-button flags. Records come from an ini file or a saved game; each update gathers the hits
 * in a bit mask and compares it with the mask of the previous update to tell a press from a hold
 * and a release. Loading fills a separate vector, so the live table changes only when that vector
 * is handed to IO_SetVirtualKeys.
 */
#include "io/virtual_keys.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "io/gui_size.h"
#include "io/input_events.h"
#include "io/input_state.h"
#include "io/ini_file.h"
#include "io/save_stream.h"

namespace {

constexpr int32_t kVirtualKeySaveVersion = 851;
// flags and index (s16), then ten s32 fields.
constexpr int64_t kVirtualKeyRecordBytes = 2 * 2 + 10 * 4;

std::vector<VirtualKey> MakeTable() {
  std::vector<VirtualKey> keys(kVirtualKeyCount);
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) keys[i].index = static_cast<int16_t>(i);
  return keys;
}

std::vector<VirtualKey>& Table() {
  static std::vector<VirtualKey> keys = MakeTable();
  return keys;
}

// Keys hit in the previous step, one bit per record 0..31.
uint32_t g_previousMask = 0;
// The ini section's texture name; kept, not used.
std::string g_texture;

// Until the machine's constants' lookup is installed, no name is a key.
int32_t NoKeyName(const char*) { return 0; }

constinit VirtualKeyNameRoute g_keyNameRoute = NoKeyName;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Gives 0 for no key, which makes the update use the record's button instead. Names starting with
// VK_ go through the route and keep their low byte; other text counts by its first character
// alone, so "A" gives 65 and "Apple" does too.
int32_t KeyCodeOf(const char* text) {
  if (!text || !*text) return 0;
  if (StartsWith(text, "VK_")) return g_keyNameRoute(text) & 0xFF;
  if (StartsWith(text, "MB_") || std::isspace(static_cast<unsigned char>(*text))) return 0;
  return static_cast<unsigned char>(*text);
}

// The step tables' flags of one hit result.
void Apply(uint8_t* pressed, uint8_t* down, uint8_t* released, bool now, bool changed) {
  // The flags are only ever added, so those set by other input in the same step survive. No change
  // and no hit leaves all three alone.
  if (now && changed) *pressed |= 1;
  if (now && !changed) *down |= 1;
  if (!now && changed) *released |= 1;
}

}  // namespace

void IO_SetKeyNameRoute(VirtualKeyNameRoute route) { g_keyNameRoute = route ? route : NoKeyName; }

VirtualKey* IO_NewVirtualKey() {
  for (VirtualKey& k : Table()) {
    // The record stays free until the caller sets its flags; a second call before that returns the
    // same one.
    if (k.flags == 0) return &k;
  }
  return nullptr;
}

void IO_DeleteVirtualKey(int32_t index) {
  std::vector<VirtualKey>& keys = Table();
  // Only the flags are cleared: the other fields keep their old values until the record is filled
  // again.
  if (index >= 0 && index < static_cast<int32_t>(keys.size())) keys[static_cast<size_t>(index)].flags = 0;
}

void IO_DeleteAllVirtualKeys() {
  for (VirtualKey& k : Table()) k.flags = 0;
}

void IO_ReadVirtualButtons(IniFile& ini) {
  const int count = IniFile_ReadInt(&ini, "IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  const char* texture = IniFile_ReadString(&ini, "IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
  g_texture = texture ? texture : "";
  for (int i = 0; i < count; ++i) {
    VirtualKey* k = IO_NewVirtualKey();
    if (!k) continue;  // every record is in use: the button is skipped
    const std::string section = "IO_BUTTON_" + std::to_string(i);
    const char* s = section.c_str();
    k->x = IniFile_ReadInt(&ini, s, "X", 0);
    k->y = IniFile_ReadInt(&ini, s, "Y", 0);
    k->width = IniFile_ReadInt(&ini, s, "W", 0);
    k->height = IniFile_ReadInt(&ini, s, "H", 0);
    k->u = IniFile_ReadInt(&ini, s, "U", 0);
    k->v = IniFile_ReadInt(&ini, s, "V", 0);
    // The sum is taken in 64 bits because a signed 32-bit overflow would be undefined. Right and
    // bottom lie just outside the key: x 10 and width 50 give 60.
    k->right = static_cast<int32_t>(static_cast<int64_t>(k->x) + k->width);
    k->bottom = static_cast<int32_t>(static_cast<int64_t>(k->y) + k->height);
    k->key = KeyCodeOf(IniFile_ReadString(&ini, s, "KEY", nullptr));
    const char* button = IniFile_ReadString(&ini, s, "BUTTON", nullptr);
    k->button = button && StartsWith(button, "MB_") ? (g_keyNameRoute(button) & 0xFF) : 0;
    // Marking the record in use is what makes the next round of the loop get a different one.
    k->flags = kVirtualKeyInUse;
  }
}

void IO_UpdateVirtualKeys() {
  std::vector<VirtualKey>& keys = Table();
  if (keys.empty()) return;
  // The mask has 32 bits and a shift by 32 or more would be undefined, so records from 32 on are
  // not tested. A table set from a saved game can also be shorter than that.
  const size_t hitCount = keys.size() < 32 ? keys.size() : 32;
  const float* m = GUI_InverseMatrix();
  uint32_t mask = 0;
  for (TouchPoint& t : g_touchPoints) {
    if (!(t.flags & kTouchPointDown)) continue;
    const double x = t.x, y = t.y;
    // Takes the touch into GUI coordinates, with the offsets in elements 12 and 13. Truncation
    // goes towards zero, so -0.5 becomes 0 and hits a key that starts at 0.
    const double gx = std::trunc(x * m[0] + y * m[4] + m[12]);
    const double gy = std::trunc(x * m[1] + y * m[5] + m[13]);
    for (size_t k = 0; k < hitCount; ++k) {
      const VirtualKey& key = keys[k];
      if (!(key.flags & kVirtualKeyInUse)) continue;
      // Left and top edges belong to the key, right and bottom do not, so two keys side by side
      // never share a hit on their common edge. Overlapping keys are all hit.
      if (key.x <= gx && gx < key.right && key.y <= gy && gy < key.bottom) mask |= 1u << k;
    }
    // The touch is used up even when it hit nothing. A key counts as held only if a touch on it is
    // marked down again before the next update.
    t.flags = 0;
  }
  // With records 0 and 1 hit before and 1 and 2 hit now, the masks 011 and 110 differ in 101:
  // record 0 is released, 1 is held and 2 is newly pressed.
  const uint32_t changes = g_previousMask ^ mask;
  StepInput& s = g_stepInput;
  for (size_t k = 0; k < hitCount; ++k) {
    const VirtualKey& key = keys[k];
    if (!(key.flags & kVirtualKeyInUse)) continue;
    const uint32_t bit = 1u << k;
    const bool now = (mask & bit) != 0, changed = (changes & bit) != 0;
    // A key code takes precedence, and the button is looked at only when there is none. Both are
    // range-checked before they index the step tables, since a loaded record can hold any number.
    if (key.key != 0) {
      if (key.key < 1 || key.key >= kKeyCodeCount) continue;
      const size_t c = static_cast<size_t>(key.key);
      Apply(&s.keyPressed[c], &s.keyDown[c], &s.keyReleased[c], now, changed);
    } else {
      if (key.button < 1 || key.button > kMouseButtonCount) continue;
      const size_t b = static_cast<size_t>(key.button - 1);  // device 0
      Apply(&s.buttonPressed[b], &s.buttonDown[b], &s.buttonReleased[b], now, changed);
    }
  }
  g_previousMask = mask;
}

const std::vector<VirtualKey>& IO_GetVirtualKeys() { return Table(); }

void IO_SaveVirtualKeys(SaveWriter& out) {
  const std::vector<VirtualKey>& keys = Table();
  out.S32(kVirtualKeySaveVersion);
  out.S32(static_cast<int32_t>(keys.size()));
  for (const VirtualKey& k : keys) {
    out.S16(k.flags);
    out.S16(k.index);
    // IO_ReadVirtualKeys lists the same fields in the same order, and kVirtualKeyRecordBytes
    // counts them; the three must change together.
    for (int32_t field : {k.x, k.y, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button}) {
      out.S32(field);
    }
  }
}

bool IO_ReadVirtualKeys(SaveReader& in, std::vector<VirtualKey>* keys) {
  if (in.S32() != kVirtualKeySaveVersion) {
    // When the version could not be read at all, the reader already has a reason and this one is
    // ignored.
    in.Fail("its virtual keys are not of version 851");
    return false;
  }
  const int32_t count = in.Count(kVirtualKeyRecordBytes);
  // A failed count is -1 and passes this test, but the check of ok below catches it before it is
  // used as a size.
  if (count > kVirtualKeyCount) in.Fail("it holds more virtual keys than there are");
  if (!in.ok()) return false;
  keys->assign(count, VirtualKey{});
  for (VirtualKey& k : *keys) {
    k.flags = static_cast<uint16_t>(in.S16());
    k.index = static_cast<int16_t>(in.S16());
    for (int32_t* field : {&k.x, &k.y, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button}) {
      *field = in.S32();
    }
  }
  return in.ok();
}

// The old records are released here, so pointers obtained from IO_NewVirtualKey must not be used
// afterwards.
void IO_SetVirtualKeys(std::vector<VirtualKey> keys) { Table() = std::move(keys); }
