/*
 * Takes HLSL source to GLSL 330 text plus a table of constants and their registers. Hlsl_Compile
 * drives it: the loaded module makes SPIR-V, SPIRV-Cross parses that, Reflect hands out registers
 * and renames the variables inside the compiler object, and the GLSL is emitted after that, so the
 * names in the table match the text. Code for the pixel bias or the alpha test is then spliced
 * into the finished text. The two stages are compiled apart and meet through names built from
 * semantics. The shared state is the module's function pointers and its load error, written during
 * one guarded load.
 */
#include "platform/shader_compiler.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include <dlfcn.h>
#include <spirv_cross_c.h>

#include "platform/files.h"
#include "platform/hlsl_module/hlsl_module.h"

namespace {

// The HLSL front end is a module of ours (platform/hlsl_module/), loaded from
// beside the executable with the first shader compiled, not when every game
// starts.
struct HlslModule {
  // Both pointers are set or both are null: a load that finds one function without the other
  // resets the pair.
  QzHlslToSpirv* toSpirv = nullptr;
  QzHlslFree* free = nullptr;
};

HlslModule g_hlsl;
// Empty means the module is usable. Otherwise it holds the reason, which every later compile
// reports again, since the load is tried once per process.
std::string g_hlslMissing;

// Builds the path from the executable's own folder, keeping the slash: "/opt/game/run" gives
// "/opt/game/" plus the module's file name. The handle is not stored and nothing closes it, so the
// function pointers stay valid until the process ends.
void LoadHlslModule() {
  const std::string executable = Platform_GetExecutablePath();
  const size_t slash = executable.rfind('/');
  if (slash == std::string::npos) {
    g_hlslMissing = "The HLSL compiler could not be loaded: the executable's folder is unknown";
    return;
  }
  const std::string path = executable.substr(0, slash + 1) + QZ_HLSL_MODULE_FILE;
  // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
  // compile. RTLD_LOCAL keeps the module's symbols out of the lookup of libraries loaded later.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror forgets its text once read, so it is called once and the pointer kept.
    const char* why = dlerror();
    g_hlslMissing = "The HLSL compiler could not be loaded: " + (why ? std::string(why) : path + ": not found");
    return;
  }
  g_hlsl.toSpirv = reinterpret_cast<QzHlslToSpirv*>(dlsym(library, QZ_HLSL_MODULE_COMPILE));
  g_hlsl.free = reinterpret_cast<QzHlslFree*>(dlsym(library, QZ_HLSL_MODULE_FREE));
  if (!g_hlsl.toSpirv || !g_hlsl.free) {
    g_hlslMissing = "The HLSL compiler could not be loaded: " + path + " is not the run-time's HLSL module";
    g_hlsl = {};
  }
}

// True when the module's functions are there; safe from any thread.
bool HlslModuleLoaded() {
  static std::once_flag once;
  // Threads that arrive during the load wait for it to end. Afterwards both globals are only read,
  // so they need no lock.
  std::call_once(once, LoadHlslModule);
  return g_hlslMissing.empty();
}

std::string Upper(const std::string& text) {
  std::string out = text;
  // toupper is undefined for a negative char, hence the cast to unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "COLOR" and "COLOR0" name one register: the index is written out.
std::string NormalSemantic(const std::string& semantic) {
  std::string s = Upper(semantic);
  // "SV_Target1" goes to "SV_TARGET1", "TARGET1" and then "COLOR1"; "SV_Position" ends as
  // "POSITION0".
  if (s.rfind("SV_", 0) == 0) s = s.substr(3);
  if (s == "TARGET") s = "COLOR";
  if (s.rfind("TARGET", 0) == 0) s = "COLOR" + s.substr(6);
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.back()))) s += "0";
  return s;
}

// Splits "TEXCOORD12" into "TEXCOORD" and 12.
void SplitSemantic(const std::string& semantic, std::string* base, int* index) {
  // Walks back over the trailing digits; for "TEXCOORD12" it stops at 8, where the digits begin.
  size_t digits = semantic.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
  *base = semantic.substr(0, digits);
  *index = 0;
  // Three digits at most are converted, so stoi cannot overflow and throw; a longer run leaves the
  // index 0.
  if (digits < semantic.size() && semantic.size() - digits <= 3) *index = std::stoi(semantic.substr(digits));
}

// Owns the SPIRV-Cross context, and with it the compiler, the resource lists and the strings made
// from it. Whatever must outlive the compile has to be copied out first. Its address is the error
// callback's user pointer, so it must not move.
struct SpvcContext {
  spvc_context context = nullptr;
  std::string error;
  ~SpvcContext() {
    if (context) spvc_context_destroy(context);
  }
};

// Keeps the latest error, replacing an earlier one, for Hlsl_Compile to put in its message.
void OnSpvcError(void* user, const char* text) { static_cast<SpvcContext*>(user)->error = text ? text : ""; }

// Must run before the GLSL is emitted, because the names and decorations it sets shape that text.
// On false, out may be partly filled and the caller clears it. *alphaTested is only ever raised to
// true here, so the caller starts it at false.
bool Reflect(spvc_compiler compiler, HlslStage stage, HlslStageResult* out, std::string* message,
             bool* alphaTested) {
  const bool vertex = stage == HlslStage::Vertex;
  // Uniforms of one name are shared between the stages of a linked GL program, so each stage gets
  // its own prefix.
  const std::string prefix = vertex ? "qz_vs" : "qz_ps";
  spvc_resources resources = nullptr;
  if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
    *message = "shader reflection failed\n";
    return false;
  }
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  // The next free register of each set, carried on from block to block. The set's number indexes
  // both arrays, so DEVREG_FLOAT, DEVREG_INT and DEVREG_BOOL have to be 0, 1 and 2.
  int next[3] = {0, 0, 0};
  const int limits[3] = {kDeviceFloatRegisters, kDeviceIntRegisters, kDeviceBoolRegisters};

  // Constants of the global block (and of any cbuffer), in declaration order.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  // Copied because SPIRV-Cross's list is read-only and has to be sorted.
  std::vector<spvc_reflected_resource> blocks(list, list + count);
  std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  int blockNumber = 0;
  for (const spvc_reflected_resource& block : blocks) {
    // The first vertex block is "qz_vs", the second "qz_vs1". The type gets a suffix so that it
    // does not clash with the instance's name.
    const std::string blockName = prefix + (blockNumber == 0 ? "" : std::to_string(blockNumber));
    ++blockNumber;
    spvc_compiler_set_name(compiler, block.id, blockName.c_str());
    spvc_compiler_set_name(compiler, block.base_type_id, (blockName + "_block").c_str());
    spvc_type type = spvc_compiler_get_type_handle(compiler, block.base_type_id);
    const unsigned members = spvc_type_get_num_member_types(type);
    for (unsigned m = 0; m < members; ++m) {
      HlslConstant c;
      // The source's name is read and copied before the member becomes "m0", "m1" and so on; after
      // the rename it could not be recovered.
      const char* name = spvc_compiler_get_member_name(compiler, block.base_type_id, m);
      c.name = name ? name : "";
      const std::string glMember = "m" + std::to_string(m);
      spvc_compiler_set_member_name(compiler, block.base_type_id, m, glMember.c_str());
      spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, m));
      const unsigned dims = spvc_type_get_num_array_dimensions(member);
      // An array of arrays is flattened: float a[2][3] counts 6 elements. Each literal dimension
      // counts at least 1, so the count can be divided by below.
      int elements = 1;
      for (unsigned d = 0; d < dims; ++d) {
        if (!spvc_type_array_dimension_is_literal(member, d)) continue;
        elements *= static_cast<int>(std::max<SpvId>(1, spvc_type_get_array_dimension(member, d)));
      }
      const spvc_basetype base = spvc_type_get_basetype(member);
      const int vecsize = static_cast<int>(spvc_type_get_vector_size(member));
      const int spvColumns = static_cast<int>(spvc_type_get_columns(member));
      c.elements = elements;
      DeviceShaderConstant& d = c.device;
      d.glName = blockName + "." + glMember;
      d.elements = elements;
      d.glColumns = spvColumns;
      d.glRows = vecsize;
      int perElement = 1;
      if (base == SPVC_BASETYPE_STRUCT) {
        size_t size = 0;
        spvc_compiler_get_declared_struct_member_size(compiler, type, m, &size);
        c.cls = HLSL_CLASS_STRUCT;
        c.type = HLSL_TYPE_VOID;
        c.registerSet = DEVREG_FLOAT;
        // Rounds one element up to whole 16-byte registers: 20 bytes give (20 + 15) / 16 = 2. The
        // registers are reserved even though the device does not fill them, so the constants after
        // it are numbered past it.
        perElement = std::max(1, static_cast<int>((size / static_cast<size_t>(elements) + 15) / 16));
        d.glName.clear();  // not fed from registers
      } else {
        if (base == SPVC_BASETYPE_FP32) {
          c.type = HLSL_TYPE_FLOAT;
          c.registerSet = DEVREG_FLOAT;
        } else if (base == SPVC_BASETYPE_INT32) {
          c.type = HLSL_TYPE_INT;
          c.registerSet = DEVREG_INT;
        } else {
          // Bools live in blocks as unsigned words.
          c.type = HLSL_TYPE_BOOL;
          c.registerSet = DEVREG_BOOL;
          d.unsignedValue = base != SPVC_BASETYPE_BOOLEAN;
        }
        if (spvColumns > 1) {
          // A matrix's SPIR-V columns are the source's rows.
          c.rows = spvColumns;
          c.columns = vecsize;
          // The transposed view swaps the layouts too: RowMajor here is column-major in the
          // source. A column-major float4x3 arrives as 4 columns of 3, giving rows 4, columns 3
          // and one register per source column, so 3. Declared row_major it takes 4.
          if (spvc_compiler_has_member_decoration(compiler, block.base_type_id, m, SpvDecorationRowMajor)) {
            c.cls = HLSL_CLASS_MATRIX_COLUMNS;
            perElement = vecsize;
            d.registersAreRows = true;
          } else {
            c.cls = HLSL_CLASS_MATRIX_ROWS;
            perElement = spvColumns;
          }
        } else {
          c.rows = 1;
          c.columns = vecsize;
          c.cls = vecsize > 1 ? HLSL_CLASS_VECTOR : HLSL_CLASS_SCALAR;
          // A bool register holds a single value, so a bool3 takes three registers where a float3
          // or int3 takes one.
          perElement = c.registerSet == DEVREG_BOOL ? vecsize : 1;
        }
        // The packed size, without register padding: float3 v[2] gives 1 * 3 * 4 * 2 = 24 bytes,
        // though it fills two registers.
        c.bytes = c.rows * c.columns * 4 * elements;
      }
      d.registersPerElement = perElement;
      c.registerCount = perElement * elements;
      c.registerIndex = next[c.registerSet];
      next[c.registerSet] += c.registerCount;
      // Checked after the addition, so a constant that ends exactly at the limit still fits.
      if (next[c.registerSet] > limits[c.registerSet]) {
        *message = "too many constants: " + c.name + " does not fit in the registers\n";
        return false;
      }
      d.registerSet = static_cast<uint8_t>(c.registerSet);
      d.registerIndex = c.registerIndex;
      out->constants.push_back(c);
    }
  }

  // Samplers take stages in declaration order.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
  std::vector<spvc_reflected_resource> samplers(list, list + count);
  std::sort(samplers.begin(), samplers.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  // The sampler's place in the sorted list is both its register and the number in its GLSL name,
  // "qz_ps_s0" for the first of a pixel program. No binding is read from the SPIR-V.
  int stageNumber = 0;
  for (const spvc_reflected_resource& s : samplers) {
    HlslConstant c;
    c.name = spvc_compiler_get_name(compiler, s.id);
    const std::string glName = prefix + "_s" + std::to_string(stageNumber);
    spvc_compiler_set_name(compiler, s.id, glName.c_str());
    spvc_type type = spvc_compiler_get_type_handle(compiler, s.base_type_id);
    switch (spvc_type_get_image_dimension(type)) {
      case SpvDim1D: c.type = HLSL_TYPE_SAMPLER1D; break;
      case SpvDim3D: c.type = HLSL_TYPE_SAMPLER3D; break;
      case SpvDimCube: c.type = HLSL_TYPE_SAMPLERCUBE; break;
      default: c.type = HLSL_TYPE_SAMPLER2D; break;
    }
    c.cls = HLSL_CLASS_OBJECT;
    c.registerSet = DEVREG_SAMPLER;
    c.registerIndex = stageNumber++;
    c.registerCount = 1;
    c.bytes = 4;
    c.device.glName = glName;
    c.device.registerSet = DEVREG_SAMPLER;
    c.device.registerIndex = c.registerIndex;
    out->constants.push_back(c);
  }

  // Inputs and outputs meet by semantic; the Direct3D 9 outputs become GL's.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    const char* raw = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
    // Variables without a semantic string are left as they are.
    if (!raw || !*raw) continue;
    const std::string semantic = NormalSemantic(raw);
    if (vertex) {
      DeviceShaderInput input;
      if (!Hlsl_ParseSemantic(semantic, &input.usage, &input.usageIndex)) {
        *message = std::string("unknown input semantic ") + raw + "\n";
        return false;
      }
      // The location stays in the GLSL, and the table pairs it with the usage, so vertex data can
      // be matched to the attribute without its name.
      input.location = static_cast<int>(spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation));
      out->inputs.push_back(input);
    } else {
      // Locations are numbered within each stage and need not agree, so they are dropped and GL
      // links by name: a vertex output "TEXCOORD" and a pixel input "TEXCOORD0" both become
      // "qz_v_TEXCOORD0".
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
      spvc_compiler_set_name(compiler, list[i].id, ("qz_v_" + semantic).c_str());
    }
  }
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    const char* raw = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
    if (!raw || !*raw) continue;
    const std::string semantic = NormalSemantic(raw);
    std::string base;
    int index = 0;
    SplitSemantic(semantic, &base, &index);
    if (vertex) {
      // Only index 0 becomes gl_Position, which AddPixelBias relies on; POSITION1 travels as an
      // ordinary varying.
      if (base == "POSITION" && index == 0) {
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBuiltIn, SpvBuiltInPosition);
      } else if (base == "PSIZE" && index == 0) {
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBuiltIn, SpvBuiltInPointSize);
      } else {
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        spvc_compiler_set_name(compiler, list[i].id, ("qz_v_" + semantic).c_str());
      }
    } else if (base == "COLOR") {
      // The index picks the colour output: COLOR1 writes location 1. AddAlphaTest refers to the
      // name "qz_o_COLOR0", so the two must change together.
      spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, static_cast<unsigned>(index));
      spvc_compiler_set_name(compiler, list[i].id, ("qz_o_" + semantic).c_str());
      spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].type_id);
      // The alpha test reads .a, which would not compile on an array or on a colour with fewer
      // than four components.
      if (index == 0 && spvc_type_get_vector_size(type) == 4 && spvc_type_get_num_array_dimensions(type) == 0) {
        *alphaTested = true;
      }
    } else if (base == "DEPTH" && index == 0) {
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
      spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBuiltIn, SpvBuiltInFragDepth);
    }
  }
  return true;
}

// The vertex program moves its position by the device's half-pixel bias, as
// the device's own pair does.
void AddPixelBias(std::string* glsl) {
  // The first line is the #version line, which must stay first, and the last brace is the end of
  // main.
  const size_t line = glsl->find('\n');
  const size_t close = glsl->rfind('}');
  if (line == std::string::npos || close == std::string::npos || close < line) return;
  // Scaled by w so that the shift survives the perspective divide unchanged: with w = 2 and a bias
  // of 0.01, x moves by 0.02 and lands 0.01 further. The later position is filled first, since
  // inserting near the top would move close.
  glsl->insert(close, "    gl_Position.xy += qz_pixelBias * gl_Position.w;\n");
  glsl->insert(line + 1, "uniform vec2 qz_pixelBias;\n");
}

// The device's alpha test runs after the pixel program, as a Direct3D 9
// device's does: qz_alphaFunc holds its comparison (8, always, while off).
void AddAlphaTest(std::string* glsl) {
  const size_t line = glsl->find('\n');
  const size_t close = glsl->rfind('}');
  if (line == std::string::npos || close == std::string::npos || close < line) return;
  // Alpha is compared in steps of 0 to 255, so qz_alphaRef uses that scale: 0.5 becomes
  // floor(127.5 + 0.5) = 128, which passes 7 against 128 but fails 5. Comparison 1 matches no
  // clause, so every pixel is discarded.
  glsl->insert(close,
               "    {\n"
               "        float qz_a = floor(clamp(qz_o_COLOR0.a, 0.0, 1.0) * 255.0 + 0.5);\n"
               "        int qz_f = qz_alphaFunc;\n"
               "        bool qz_pass = qz_f < 1 || qz_f >= 8 || (qz_f == 2 && qz_a < qz_alphaRef) ||\n"
               "            (qz_f == 3 && qz_a == qz_alphaRef) || (qz_f == 4 && qz_a <= qz_alphaRef) ||\n"
               "            (qz_f == 5 && qz_a > qz_alphaRef) || (qz_f == 6 && qz_a != qz_alphaRef) ||\n"
               "            (qz_f == 7 && qz_a >= qz_alphaRef);\n"
               "        if (!qz_pass) discard;\n"
               "    }\n");
  glsl->insert(line + 1, "uniform int qz_alphaFunc;\nuniform float qz_alphaRef;\n");
}

}  // namespace

bool Hlsl_ParseSemantic(const std::string& semantic, uint8_t* usage, uint8_t* index) {
  // The position in this table is the usage number, in the order of Direct3D 9's D3DDECLUSAGE, so
  // entries must not be moved. "texcoord3" gives usage 5, index 3. An "SV_" prefix is not stripped
  // here; NormalSemantic does that.
  static const char* const kUsages[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",   "PSIZE",
                                        "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                        "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
  std::string base;
  int number = 0;
  SplitSemantic(Upper(semantic), &base, &number);
  // Three digits can reach 999, but the index is returned in one byte.
  if (number > 255) return false;
  for (uint8_t u = 0; u < sizeof kUsages / sizeof kUsages[0]; ++u) {
    if (base == kUsages[u]) {
      *usage = u;
      *index = static_cast<uint8_t>(number);
      return true;
    }
  }
  return false;
}

bool Hlsl_Compile(HlslStage stage, const char* source, size_t length, HlslStageResult* out, std::string* message) {
  message->clear();
  *out = HlslStageResult{};
  // The module takes the length as an int, which sets the upper bound.
  if (!source || length == 0 || length > 0x7FFFFFFF) {
    *message = "empty source\n";
    return false;
  }
  if (!HlslModuleLoaded()) {
    *message = g_hlslMissing + "\n";
    return false;
  }
  // HLSL to SPIR-V in the module, which frees what it made.
  const std::unique_ptr<QzHlslSpirv, QzHlslFree*> spirv(
      g_hlsl.toSpirv(stage == HlslStage::Vertex ? QZ_HLSL_VERTEX : QZ_HLSL_PIXEL, source, static_cast<int>(length)),
      g_hlsl.free);
  // Null means the module had no result object at all; a failed compile returns one with no words
  // and its message.
  if (!spirv) {
    *message = "out of memory\n";
    return false;
  }
  if (spirv->wordCount == 0) {
    *message = *spirv->message ? spirv->message : "no code generated\n";
    return false;
  }

  // Declared after spirv, so it is destroyed first, while the SPIR-V words still exist.
  SpvcContext cross;
  if (spvc_context_create(&cross.context) != SPVC_SUCCESS) {
    *message = "shader translation failed\n";
    return false;
  }
  // Set before parsing, so that parse errors already reach cross.error.
  spvc_context_set_error_callback(cross.context, OnSpvcError, &cross);
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  spvc_compiler_options options = nullptr;
  // The compiler takes ownership of ir, which must not be used after this.
  if (spvc_context_parse_spirv(cross.context, spirv->words, spirv->wordCount, &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                   &compiler) != SPVC_SUCCESS ||
      spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS) {
    *message = cross.error.empty() ? "shader translation failed\n" : cross.error + "\n";
    return false;
  }
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  // Binding layouts are not core in GLSL 330, so samplers are left to be found by name.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
  // Turns each block into a plain struct uniform, which is what makes names such as "qz_vs.m0"
  // settable one at a time.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  spvc_compiler_install_compiler_options(compiler, options);
  bool alphaTested = false;
  if (!Reflect(compiler, stage, out, message, &alphaTested)) {
    out->constants.clear();
    out->inputs.clear();
    return false;
  }
  const char* glsl = nullptr;
  if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl) {
    *message = cross.error.empty() ? "shader translation failed\n" : cross.error + "\n";
    out->constants.clear();
    out->inputs.clear();
    return false;
  }
  // Copied, as the text belongs to the context and goes with it on return.
  out->glsl = glsl;
  if (stage == HlslStage::Vertex) AddPixelBias(&out->glsl);
  // Reflect raises the flag for pixel programs alone, so a program gets one of the two additions
  // at most.
  if (alphaTested) AddAlphaTest(&out->glsl);
  return true;
}
