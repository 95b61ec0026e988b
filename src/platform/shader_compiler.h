// The HLSL compiler behind the game's shaders: Direct3D 9 style vertex and
// pixel programs (entry "main") go through glslang to SPIR-V and through
// SPIRV-Cross to GLSL 330 for the graphics device. glslang is in our HLSL
// module (platform/hlsl_module/), loaded from beside the executable with the
// first shader compiled; where it is missing, every compile fails with a
// message that says so. The constant table that
// comes back counts registers as the Direct3D 9 compiler does: in
// declaration order, one register per vector, one per column of a
// (column-major) matrix, samplers numbered by stage.
#pragma once

#include <string>
#include <vector>

#include <cstddef>
#include <cstdint>

#include "platform/gl_device.h"

// Classes and types of a constant, in the Direct3D 9 compiler's numbering.
enum : int {
  HLSL_CLASS_SCALAR = 0, HLSL_CLASS_VECTOR, HLSL_CLASS_MATRIX_ROWS, HLSL_CLASS_MATRIX_COLUMNS, HLSL_CLASS_OBJECT,
  HLSL_CLASS_STRUCT,
};
enum : int {
  HLSL_TYPE_VOID = 0, HLSL_TYPE_BOOL, HLSL_TYPE_INT, HLSL_TYPE_FLOAT, HLSL_TYPE_SAMPLER = 10, HLSL_TYPE_SAMPLER1D,
  HLSL_TYPE_SAMPLER2D, HLSL_TYPE_SAMPLER3D, HLSL_TYPE_SAMPLERCUBE,
};

struct HlslConstant {
  std::string name;
  int registerSet = DEVREG_FLOAT;
  int registerIndex = 0;
  int registerCount = 0;
  int cls = HLSL_CLASS_SCALAR;
  int type = HLSL_TYPE_FLOAT;
  int rows = 1;
  int columns = 1;
  int elements = 1;
  int bytes = 0;
  // How the device feeds the GLSL uniform from the registers.
  DeviceShaderConstant device;
};

struct HlslStageResult {
  std::string glsl;
  std::vector<HlslConstant> constants;
  std::vector<DeviceShaderInput> inputs;  // vertex programs only
};

enum class HlslStage { Vertex, Pixel };

// False with the compiler's message when the source does not compile or
// compiles with warnings; *message stays empty on success.
bool Hlsl_Compile(HlslStage stage, const char* source, size_t length, HlslStageResult* out, std::string* message);

// Usage and index of a Direct3D 9 semantic ("TEXCOORD1" -> texture
// coordinate 1); false for an unknown name.
bool Hlsl_ParseSemantic(const std::string& semantic, uint8_t* usage, uint8_t* index);
