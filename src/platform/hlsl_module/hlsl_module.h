// The HLSL front end (glslang: HLSL to SPIR-V) is a module of its own, which
// the shader compiler (platform/shader_compiler.cpp) loads from beside the
// executable with the first shader compiled. Every game would otherwise pay at
// its start for glslang's static initialisers (its C++ streams build the whole
// locale), its tables that the loader relocates and its code.
//
// The module exports these two plain C functions and nothing else. It keeps
// its own C++ run-time, so no C++ object crosses between it and the
// executable, and what it hands out it also frees.
#pragma once

#include <cstddef>
#include <cstdint>

#define QZ_HLSL_MODULE_COMPILE "qz_hlsl_to_spirv"
#define QZ_HLSL_MODULE_FREE "qz_hlsl_free"

extern "C" {

// A compile's outcome: the SPIR-V words and an empty message, or no words and
// the compiler's message (its warnings fail a compile as errors do).
struct QzHlslSpirv {
  const uint32_t* words;
  size_t wordCount;
  const char* message;  // never null
};

enum { QZ_HLSL_VERTEX = 0, QZ_HLSL_PIXEL = 1 };

// Compiles a Direct3D 9 style program (entry "main") of the stage. Null only
// when the module ran out of memory. Safe from any thread.
typedef QzHlslSpirv* QzHlslToSpirv(int stage, const char* source, int length);
// Frees what QzHlslToSpirv returned (null is allowed).
typedef void QzHlslFree(QzHlslSpirv* result);

}  // extern "C"
