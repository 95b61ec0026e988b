// The eight lights, the ambient colour and the lighting switch of 3D drawing.
// They live twice: on the device, for drawing without a shader, and in
// LightState, from which an applied shader takes its light uniforms.
#pragma once

#include <cstdint>

constexpr int kLightCount = 8;

struct LightRecord {
  float enable = 0.0f;  // 1 when enabled, else 0
  float colour[4] = {};
  // Towards the light for a directional one (w 1); zero for a point light.
  float direction[4] = {};
  float positionRange[4] = {};
};

struct LightStateRecord {
  bool lighting = false;
  // A script colour 0x00BBGGRR with whatever its top byte holds.
  uint32_t ambient = 0xFFFFFFFF;
  LightRecord lights[kLightCount];
};

extern LightStateRecord LightState;

// Device operations. Indices wrap modulo 8; colours are script colours.
void D3D_LightSetAmbient(uint32_t colour);
void D3D_LightDefineDirection(int index, float x, float y, float z, uint32_t colour);
void D3D_LightDefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void D3D_LightEnable(int index, bool on);

// What the light script functions store, then send to the device. The index
// must be 0..7 (the callers check it).
void Light_SetAmbient(uint32_t colour);
void Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int index, bool on);
// The light uniforms an applied shader gets: the eight direction and the eight
// position-range vectors as stored, and the colours times each light's enable
// factor (so a light never enabled gives zero).
void Lights_GetShaderValues(float direction[32], float colour[32], float positionRange[32]);
// Sends the lights, material and ambient colour the game set to a device that
// was reset or made again.
void Lights_RestoreDevice();
// Back to the start state, device untouched (for tests).
void Lights_Reset();
