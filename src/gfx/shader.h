// The game's shaders: the table read from the SHDR chunk, each entry's HLSL
// pair compiled for the device with its uniform table, the shader in force
// with the built-in uniforms it is given, and uploads of uniform values into
// the constant registers of its programs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cstddef>
#include <cstdint>

#include "platform/gl_device.h"

struct ShaderUniform {
  std::string name;
  int32_t constant = 0;  // index of the constant in its program's table
  uint8_t vertex = 0;    // 1: the vertex program's, 0: the pixel program's
  int32_t registerIndex = 0;
  int32_t registerCount = 0;
  int32_t cls = 0;
  int32_t type = 0;
  int32_t bytes = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t elementsPerItem = 0;  // columns x rows
  int32_t elements = 0;
};

struct ShaderProgram {
  DeviceProgram device = 0;  // 0 when the device could not make it
  std::vector<ShaderUniform> uniforms;
  int32_t UniformCount() const { return static_cast<int32_t>(uniforms.size()); }
};

struct ShaderRecord {
  int32_t index = -1;
  const char* name = nullptr;
  uint32_t kind = 0;
  const char* texts[8] = {};  // vertex source is texts[4], pixel source texts[5]
  const uint8_t* blobs[6] = {};
  uint32_t blobLengths[4] = {};
  std::string errorText;  // empty while the shader is sound
  bool hasError = false;
  uint8_t errorStage = 0;  // 0 vertex, 1 pixel
  std::vector<const char*> attributes;
  std::unique_ptr<ShaderProgram> program;
  int32_t baseTextureSampler = -1;
  int32_t matrices = -1;
  int32_t lightsDirection = -1;
  int32_t lightsPosRange = -1;
  int32_t lightsColour = -1;
  int32_t ambientColour = -1;
  int32_t lightingEnabled = -1;
};

// Reads the SHDR chunk (offsets count from base, the container of baseSize
// bytes) into a new table and compiles every shader. False, with a message
// naming the chunk, when the chunk's bytes do not hold what they claim.
bool Shader_LoadChunk(const uint8_t* data, uint32_t length, const uint8_t* base, uint32_t baseSize);
// Empties the table (and forgets the shader in force).
void Shader_DeleteAll();
int32_t Shader_Count();
ShaderRecord* Shader_Get(int32_t id);
bool Shader_Exists(int32_t id);
bool Shader_Compile(ShaderRecord* record);
int32_t Shader_GetUniform(const ShaderRecord* record, const char* name);
int32_t Shader_GetSamplerIndex(const ShaderRecord* record, const char* name);

// The light state the built-in uniforms carry to a shader, as the lighting
// code provides it.
struct ShaderLightState {
  float direction[32] = {};
  float colour[32] = {};  // already multiplied by each light's enable factor
  float posRange[32] = {};
  uint32_t ambient = 0;   // 0x00BBGGRR
  bool lighting = false;
};
using ShaderLightSource = void (*)(ShaderLightState* out);
// Sets where Shader_Apply reads the lights; null reads them from the device
// (its eight lights, ambient colour and the lighting render state).
void Shader_SetLightSource(ShaderLightSource source);

// Binding.
void Shader_SetCurrent(ShaderRecord* record);
void Shader_Apply();
void Shader_Select(ShaderRecord* record);
bool Shader_IsDirty();
ShaderRecord* Shader_GetPending();
ShaderRecord* Shader_GetApplied();
// The matrix table changed: a shader in force gets tw_Matrices again.
void Shader_MatricesChanged();

// Uploads into the applied shader's registers.
bool Shader_SetUniformBool(int32_t handle, int n, double a, double b, double c, double d);
bool Shader_SetUniformInt(int32_t handle, int n, double a, double b, double c, double d);
bool Shader_SetUniformFloat(int32_t handle, int n, double a, double b, double c, double d);
bool Shader_SetUniformIntArray(int32_t handle, int n, const int32_t* values);
bool Shader_SetUniformFloatArray(int32_t handle, int n, const float* values);
bool Shader_SetUniformMatrixArray(int32_t handle, int m, const float* values);

// Start-up entries: the "Shaders.." script functions, and the chunk reader the
// game-data pass calls (the container is the game data's).
void InitShaderFunctions();
bool Shader_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Whether loading compiles each shader (on; the reader's fuzz target reads
// only, as the HLSL compiler is a library's and not ours to fuzz).
extern bool g_shaderCompileOnLoad;
// Index of the first shader with exactly that name, -1 when there is none.
int Shader_Find(const char* name);
