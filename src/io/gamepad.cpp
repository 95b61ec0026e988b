/*
 * Keeps the list of pads and copies the platform's controller states into them. A scan decides
 * which pads are connected, and each poll moves a pad's current values to its previous ones before
 * storing new ones, so presses and releases show as differences between two polls. XInput_Init
 * makes the pads and either loads the controller layer or leaves the load waiting; XInput_Use then
 * does the waiting load and makes up for the polls missed. Script codes pass through the two
 * mapping functions before they reach the Gamepad readers.
 */
#include "io/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "ds/ds_api.h"
#include "io/async_request.h"
#include "platform/gamepad_sdl.h"
#include "io/game_data.h"

namespace {

constexpr int32_t kSystemEvent = 75;
constexpr uint64_t kGamepadFeature = 4;

std::vector<std::unique_ptr<Gamepad>> g_pads;
bool g_loaded = false;
bool g_warned = false;
// The layer was asked for (Init's load) but, loading on first use, is not
// loaded yet.
bool g_onFirstUse = false;
// Set only by XInput_Init and cleared by the first XInput_Use; g_loaded is false while it is set.
bool g_pending = false;
// The polls that a loaded layer would have made while the load waited.
int g_missedPolls = 0;

// The controllers are read only when the game's options ask for them.
bool Polling() { return g_loaded && (g_gameHeader.featureMask & kGamepadFeature) != 0; }

int32_t IndexOf(const Gamepad* pad) {
  for (size_t i = 0; i < g_pads.size(); ++i) {
    if (g_pads[i].get() == pad) return static_cast<int32_t>(i);
  }
  return -1;
}

void PostPadEvent(const char* what, int32_t index) {
  Async_PostEvent(DsApi_MapCreateFromEntries({{"event_type", 0.0, what}, {"pad_index", static_cast<double>(index), nullptr}}),
                  kSystemEvent);
}

void UpdatePad(int32_t i, const PlatformPadState& s) {
  float buttons[kGamepadButtons];
  for (int32_t k = 0; k < kGamepadButtons; ++k) buttons[k] = (s.buttons & (1u << k)) ? 1.0f : 0.0f;
  // The triggers replace whatever the button bits gave slots 10 and 11, so these two hold analogue
  // values. A reading of 128 gives 0.5, which just meets the default threshold.
  buttons[10] = s.leftTrigger / 256.0f;
  buttons[11] = s.rightTrigger / 256.0f;
  const float axes[kGamepadAxes] = {s.thumbLX / 32768.0f, s.thumbLY / 32768.0f, s.thumbRX / 32768.0f,
                                    s.thumbRY / 32768.0f};
  Gamepad* pad = g_pads[static_cast<size_t>(i)].get();
  pad->Update(buttons, axes);
  // Speeds are already clamped to 0..1, so the product fits 16 bits: 0.5 becomes 32767. They are
  // sent with each update, which is when a SetVibration call takes effect.
  const auto motor = [](float speed) { return static_cast<uint16_t>(static_cast<uint32_t>(speed * 65535.0f)); };
  PlatformPad_SetVibration(i, motor(pad->VibrationLeft()), motor(pad->VibrationRight()));
}

void DescribePad(int32_t i) {
  const std::string name = PlatformPad_Name(i);
  // An empty name leaves the present description alone.
  if (!name.empty()) g_pads[static_cast<size_t>(i)]->SetDescription(name.c_str());
}

}  // namespace

Gamepad::Gamepad(int32_t buttons, int32_t axes)
    : buttonCount_(buttons),
      axisCount_(axes),
      previousButtons_(static_cast<size_t>(buttons)),
      buttons_(static_cast<size_t>(buttons)),
      axes_(static_cast<size_t>(axes)),
      previousAxes_(static_cast<size_t>(axes)) {
  DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(previousAxes_.data())));
}

// Current and previous values go together; clearing only the current ones would make a held button
// read as released.
void Gamepad::ClearValues() {
  for (std::vector<float>* v : {&previousButtons_, &buttons_, &axes_, &previousAxes_}) {
    std::fill(v->begin(), v->end(), 0.0f);
  }
}

void Gamepad::SetConnected(bool connected) {
  if (connected == connected_) {
    if (!connected) ClearValues();
    return;
  }
  connected_ = connected;
  // Only a change of the flag posts an event, so repeated scans stay silent. The index is looked
  // up in the list and is -1 for a pad that is not in it.
  PostPadEvent(connected ? "gamepad discovered" : "gamepad lost", IndexOf(this));
  if (!connected) ClearValues();
}

void Gamepad::SetDescription(const char* text) {
  std::string t = text ? text : "";
  if (t.size() > 511) t.resize(511);
  if (t != description_) description_ = t;
}

int32_t Gamepad::GetButtonCount() const { return connected_ ? buttonCount_ : 0; }
int32_t Gamepad::GetAxisCount() const { return connected_ ? axisCount_ : 0; }

// Both arrays must hold at least as many values as the counts given to the constructor.
void Gamepad::Update(const float* buttons, const float* axes) {
  previousButtons_ = buttons_;
  previousAxes_ = axes_;
  buttons_.assign(buttons, buttons + buttonCount_);
  axes_.assign(axes, axes + axisCount_);
}

float Gamepad::AxisButtonValue(int32_t code, const std::vector<float>& axes) const {
  // With the flags removed the axis number is left: 0x3001 is axis 1 in its negative direction. At
  // -0.7 with a dead zone of 0.2 it gives 0.7; unlike AxisValue, nothing is rescaled.
  const int32_t index = code & ~(kGamepadCrossOver | kGamepadIgnored | kGamepadNegative);
  // Only an axis the pad has is read.
  if (index < 0 || index >= static_cast<int32_t>(axes.size())) return 0.0f;
  const float v = axes[static_cast<size_t>(index)];
  if (code & kGamepadNegative) return v < -deadZone ? -v : 0.0f;
  return v > deadZone ? v : 0.0f;
}

// A cross-over code counts as readable even when its axis does not exist, and then reads 0. A
// plain code must be a button slot, so the other flags without kGamepadCrossOver are refused as
// too large.
bool Gamepad::Read(int32_t code, bool previous, float* value) const {
  if (code < 0) return false;
  if (code & kGamepadCrossOver) {
    *value = AxisButtonValue(code, previous ? previousAxes_ : axes_);
    return true;
  }
  if (code >= buttonCount_) return false;
  *value = (previous ? previousButtons_ : buttons_)[static_cast<size_t>(code)];
  return true;
}

bool Gamepad::ButtonDown(int32_t code) const {
  float v = 0.0f;
  return Read(code, false, &v) && v >= threshold;
}

bool Gamepad::ButtonPressed(int32_t code) const {
  float now = 0.0f, before = 0.0f;
  // Both polls are judged by the present threshold. Going from 0.3 to 0.6 over a threshold of 0.5
  // is a press; staying at 0.6 is not.
  return Read(code, false, &now) && Read(code, true, &before) && now >= threshold && before < threshold;
}

bool Gamepad::ButtonReleased(int32_t code) const {
  float now = 0.0f, before = 0.0f;
  return Read(code, false, &now) && Read(code, true, &before) && now < threshold && before >= threshold;
}

float Gamepad::ButtonValue(int32_t code) const {
  float v = 0.0f;
  return Read(code, false, &v) ? v : 0.0f;
}

float Gamepad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  if (code & kGamepadCrossOver) {
    // Only a button the pad has is read.
    const int32_t slot = code & ~kGamepadCrossOver;
    return slot < buttonCount_ ? buttons_[static_cast<size_t>(slot)] : 0.0f;
  }
  float sign = 1.0f;
  // The flag must come off before the range check below, which would otherwise reject the code:
  // 0x8001 becomes axis 1 with its sign turned.
  if (code & kGamepadNegate) {
    sign = -1.0f;
    code &= ~kGamepadNegate;
  }
  if (code >= axisCount_) return 0.0f;
  const float v = axes_[static_cast<size_t>(code)];
  const float d = deadZone;
  float result = v;
  if (d > 0.0f) {
    // What lies beyond the dead zone is stretched so that the value starts from 0 at its edge
    // instead of jumping. With a dead zone of 0.2, a reading of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5,
    // and -0.6 gives -0.5.
    result = std::fabs(v) < d ? 0.0f : std::copysign((std::fabs(v) - d) / (1.0f - d), v);
  }
  return result * sign;
}

void Gamepad::SetVibration(float left, float right) {
  vibrationLeft_ = left < 0.0f ? 0.0f : left > 1.0f ? 1.0f : left;
  vibrationRight_ = right < 0.0f ? 0.0f : right > 1.0f ? 1.0f : right;
}

// Null also for a slot that has been added but not made. Shrinking the list, XInput_Free and
// XInput_Init destroy pads, so the pointer must not be kept across them.
Gamepad* Gamepad_Get(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_pads.size()) ? g_pads[static_cast<size_t>(index)].get() : nullptr;
}

int32_t Gamepad_Count() { return static_cast<int32_t>(g_pads.size()); }

void Gamepad_SetCount(int32_t count) { g_pads.resize(count < 0 ? 0 : static_cast<size_t>(count)); }

void Gamepad_ReportConnected() {
  for (size_t i = 0; i < g_pads.size(); ++i) {
    if (g_pads[i] && g_pads[i]->Connected()) PostPadEvent("gamepad discovered", static_cast<int32_t>(i));
  }
}

void XInput_Init(bool load) {
  g_warned = false;
  // The load waits only if it was wanted, deferral is on and the layer is not loaded already; a
  // later Init with the layer in place takes the direct way.
  g_pending = load && g_onFirstUse && !PlatformPad_Loaded();
  g_missedPolls = 0;
  g_loaded = load && !g_pending && PlatformPad_Load();
  Gamepad_SetCount(kPlatformPadSlots);
  // Replaces pads from an earlier Init as well. New pads start disconnected, so the scan below
  // reports each controller it finds.
  for (auto& pad : g_pads) pad = std::make_unique<Gamepad>(kGamepadButtons, kGamepadAxes);
  if (g_loaded) PlatformPad_DevicesChanged();
  XInput_ScanDevices();
}

void XInput_Free() { g_pads.clear(); }

void XInput_LoadOnFirstUse(bool deferred) { g_onFirstUse = deferred; }

void XInput_Use() {
  if (!g_pending) return;
  // Cleared before the attempt, so a failed load is not tried again until the next Init.
  g_pending = false;
  g_loaded = PlatformPad_Load();
  if (!g_loaded) return;
  PlatformPad_DevicesChanged();
  XInput_ScanDevices();
  if (!Polling() || g_missedPolls == 0) return;
  // The pads read as a layer loaded at the start would have them now: after
  // one poll the previous values are still the cleared ones, after more the
  // state was (as far as anyone can tell) what it is now.
  for (int32_t i = 0; i < kPlatformPadSlots && i < Gamepad_Count(); ++i) {
    if (!g_pads[static_cast<size_t>(i)]->Connected()) continue;
    PlatformPadState state;
    if (!PlatformPad_GetState(i, &state)) continue;
    // With one missed poll a held button has 0 before and 1 now, and reads as pressed. From two on
    // both are 1, so it is merely down and further repeats would change nothing.
    for (int n = 0; n < std::min(g_missedPolls, 2); ++n) UpdatePad(i, state);
  }
}

void XInput_GameLoaded(bool receivesPadEvents) {
  if (receivesPadEvents && (g_gameHeader.featureMask & kGamepadFeature) != 0) XInput_Use();
}

void XInput_ScanDevices() {
  if (!Polling()) return;
  for (int32_t i = 0; i < kPlatformPadSlots && i < Gamepad_Count(); ++i) {
    Gamepad* pad = g_pads[static_cast<size_t>(i)].get();
    PlatformPadState state;
    if (!PlatformPad_GetState(i, &state)) {
      // A pad that was not connected goes through SetConnected(false) too, which clears its values
      // without an event.
      if (pad->Connected()) pad->SetDescription("");
      pad->SetConnected(false);
    } else if (!pad->Connected()) {
      pad->SetConnected(true);
      DescribePad(i);
    }
  }
}

void XInput_PollDevices() {
  // Counted only when the feature bit is set, since without it a loaded layer would not have
  // polled either.
  if (g_pending && (g_gameHeader.featureMask & kGamepadFeature) != 0) ++g_missedPolls;
  if (!Polling()) return;
  // Without a window there is no device-change message: an attach or detach
  // seen here counts as one.
  if (PlatformPad_DevicesChanged()) XInput_ScanDevices();
  for (int32_t i = 0; i < kPlatformPadSlots && i < Gamepad_Count(); ++i) {
    Gamepad* pad = g_pads[static_cast<size_t>(i)].get();
    if (!pad->Connected()) continue;
    PlatformPadState state;
    if (!PlatformPad_GetState(i, &state)) {
      pad->SetDescription("");
      pad->SetConnected(false);
      continue;
    }
    UpdatePad(i, state);
  }
}

bool XInput_IsAvailable() {
  // A waiting load must be tried first, or a layer that is merely deferred would be reported as
  // absent.
  XInput_Use();
  return g_loaded;
}

void XInput_WarnMissing() {
  XInput_Use();
  if (g_loaded || g_warned) return;
  DebugConsole->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
  g_warned = true;
}

int32_t XInput_MapButtonCode(int32_t code) {
  // Lower codes pass unchanged, which lets them carry the cross-over and negative flags.
  if (code < 0x8000) return code;
  static const int32_t kSlots[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  // Codes 0x8001 to 0x8010 index the table: 0x8001 gives slot 12, 0x8007 slot 10 (a trigger) and
  // 0x800D slot 0. Codes outside that range fall back to slot 0.
  const int32_t n = code - 0x8001;
  return n >= 0 && n < 16 ? kSlots[n] : 0;
}

int32_t XInput_MapAxisCode(int32_t code) {
  if (code < 0x8000) return code;
  switch (code) {
    case 32785: return 0;
    // AxisValue takes the flag off again and turns the sign, so a stored 0.5 on axis 1 is returned
    // as -0.5.
    case 32786: return 1 | kGamepadNegate;
    case 32787: return 2;
    case 32788: return 3 | kGamepadNegate;
    default: return 0;
  }
}
