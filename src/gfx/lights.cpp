/*
 * Turns script light settings into two records: LightState, read back by Lights_GetShaderValues,
 * and the device's own lights, mirrored in g_sent. The Light_ functions store into LightState
 * first and then call their D3D_ counterparts, so a direct D3D_ call leaves LightState unchanged.
 * The D3D_ functions flush the vertex batch before they touch the device, so batched geometry is
 * not drawn with settings made after it. Lights_RestoreDevice replays g_sent and needs no help
 * from LightState.
 */
#include "gfx/lights.h"

#include <cmath>

#include "gfx/vertex_batch.h"
#include "platform/gl_device.h"

LightStateRecord LightState;

namespace {

// What the game sent to the device, so that a reset device gets it again.
struct DeviceLights {
  bool ambientSet = false;
  uint32_t ambientArgb = 0;
  // Set by the first definition of a slot; until then a restore sends only the slot's on/off flag.
  bool defined[kLightCount] = {};
  DeviceLight lights[kLightCount];
  bool on[kLightCount] = {};
};

DeviceLights g_sent;

constexpr float kByteToUnit = 1.0f / 255.0f;

// The remainder of a negative number is negative in C++, hence the second step: -1 gives -1, then
// 7; 9 gives 1.
int Slot(int index) { return ((index % kLightCount) + kLightCount) % kLightCount; }

// Red sits in the low byte, so 0x000000FF becomes (1, 0, 0). The colour's top byte is ignored;
// alpha comes from the caller.
void SetColour(float out[4], uint32_t colour, float alpha) {
  out[0] = static_cast<float>(colour & 0xFF) * kByteToUnit;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) * kByteToUnit;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) * kByteToUnit;
  out[3] = alpha;
}

// The slot must already be wrapped, as it indexes the arrays directly.
void SendLight(int slot, const DeviceLight& light) {
  g_sent.defined[slot] = true;
  g_sent.lights[slot] = light;
  Device_SetLight(slot, light);
}

// Callers pass type 3 for a directional light and 1 for a point light, then fill in the fields
// that belong to that type.
DeviceLight DeviceLightOf(int type, uint32_t colour) {
  DeviceLight light;
  light.type = type;
  light.colour[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  light.colour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  light.colour[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  light.colour[3] = 0.0f;
  light.direction[0] = light.direction[1] = light.direction[2] = 0.0f;
  return light;
}

}  // namespace

// The device's material is white; the ambient colour arrives in the device's
// order (red and blue bytes swapped).
void D3D_LightSetAmbient(uint32_t colour) {
  GraphicsFlush();
  // Green and the top byte stay in place while the outer two swap: 0x00112233 becomes 0x00332211.
  const uint32_t argb = (colour & 0xFF00FF00u) | (colour & 0xFF) << 16 | ((colour >> 16) & 0xFF);
  g_sent.ambientSet = true;
  g_sent.ambientArgb = argb;
  Device_SetRenderState(DEVRS_AMBIENT, argb);
}

void D3D_LightDefineDirection(int index, float x, float y, float z, uint32_t colour) {
  GraphicsFlush();
  DeviceLight light = DeviceLightOf(3, colour);
  light.direction[0] = x;
  light.direction[1] = y;
  light.direction[2] = z;
  SendLight(Slot(index), light);
}

void D3D_LightDefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
  GraphicsFlush();
  DeviceLight light = DeviceLightOf(1, colour);
  light.position[0] = x;
  light.position[1] = y;
  light.position[2] = z;
  light.range = range;
  light.attenuation[0] = 1.0f;
  // Brightness falls as 1 / (1 + distance / range): with range 100 the factor is 0.01, which
  // halves the light at distance 100. A range of zero or less gets no falloff instead of a
  // division by zero.
  light.attenuation[1] = range > 0.0f ? 1.0f / range : 0.0f;
  light.attenuation[2] = 0.0f;
  SendLight(Slot(index), light);
}

void D3D_LightEnable(int index, bool on) {
  GraphicsFlush();
  const int slot = Slot(index);
  g_sent.on[slot] = on;
  Device_EnableLight(slot, on);
}

void Light_SetAmbient(uint32_t colour) {
  LightState.ambient = colour;
  D3D_LightSetAmbient(colour);
}

// A zero direction has no length to divide by: it stays zero and lights
// nothing, where a division would spread NaN into every lit colour.
void Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour) {
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  float n[3] = {0.0f, 0.0f, 0.0f};
  // The finite test also catches NaN input and components so large that their squares overflow a
  // float.
  if (length > 0.0f && std::isfinite(length)) {
    n[0] = dx / length;
    n[1] = dy / length;
    n[2] = dz / length;
  }
  LightRecord& light = LightState.lights[index];
  // The device wants the way the light travels, the shader the way back to it: (0, 0, -2) is sent
  // as (0, 0, -1) and stored as (0, 0, 1).
  light.direction[0] = -n[0];
  light.direction[1] = -n[1];
  light.direction[2] = -n[2];
  light.direction[3] = 1.0f;
  for (float& v : light.positionRange) v = 0.0f;
  SetColour(light.colour, colour, 1.0f);
  D3D_LightDefineDirection(index, n[0], n[1], n[2], colour);
}

void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
  LightRecord& light = LightState.lights[index];
  // Clears what an earlier directional definition of this index left, including the w of 1 that
  // marks that kind.
  for (float& v : light.direction) v = 0.0f;
  light.positionRange[0] = x;
  light.positionRange[1] = y;
  light.positionRange[2] = z;
  light.positionRange[3] = range;
  SetColour(light.colour, colour, 1.0f);
  D3D_LightDefinePoint(index, x, y, z, range, colour);
}

void Light_Enable(int index, bool on) {
  LightState.lights[index].enable = on ? 1.0f : 0.0f;
  D3D_LightEnable(index, on);
}

void Lights_GetShaderValues(float direction[32], float colour[32], float positionRange[32]) {
  for (int i = 0; i < kLightCount; ++i) {
    const LightRecord& light = LightState.lights[i];
    for (int k = 0; k < 4; ++k) {
      direction[i * 4 + k] = light.direction[k];
      // Alpha is scaled too, so a disabled light gives four zeros. Light 2 fills elements 8 to 11.
      colour[i * 4 + k] = light.colour[k] * light.enable;
      positionRange[i * 4 + k] = light.positionRange[k];
    }
  }
}

void Lights_RestoreDevice() {
  if (!Device_Exists()) return;
  if (g_sent.ambientSet) Device_SetRenderState(DEVRS_AMBIENT, g_sent.ambientArgb);
  for (int i = 0; i < kLightCount; ++i) {
    if (g_sent.defined[i]) Device_SetLight(i, g_sent.lights[i]);
    Device_EnableLight(i, g_sent.on[i]);
  }
}

void Lights_Reset() {
  LightState = LightStateRecord{};
  g_sent = DeviceLights{};
}
