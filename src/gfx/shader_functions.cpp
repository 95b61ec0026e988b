// Handlers of the "Shaders.." group: choosing the shader in force, finding
// uniforms and samplers, uploading uniform values, and the texture stages
// and texel sizes shaders sample with.
#include <cmath>
#include <vector>

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "gfx/display.h"
#include "gfx/matrix.h"
#include "gfx/shader.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "world/error_report.h"

namespace {

// Stricter than IsHandleKind: a pointer or an integer value fails here even when it holds a whole
// number.
bool IsReal(const RValue& v) { return v.Kind() == VALUE_REAL; }

// Returns nothing, so a void handler can report and leave with one `return CountError(...)`; the
// script then gets whatever result the handler had already set.
void CountError(const char* function) {
  const std::string text = std::string(function) + ": Illegal argument count";
  Error_ShowAction(text.c_str(), false);
}

void TypeError() { Error_ShowAction("Illegal argument type", false); }

// Reals become ids by truncation toward zero; out-of-range ones name nothing.
int32_t ToId(double value) {
  // The range is tested before the cast because converting a double that does not fit an int32 is
  // undefined. NaN and the infinities fail isfinite. 2147483647.9 passes and becomes 2147483647,
  // -1.9 becomes -1, and 2147483648.0 is refused. INT32_MIN is the answer for a refused value.
  if (!std::isfinite(value) || value < -2147483648.0 || value >= 2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::trunc(value));
}

// The shader record of a real argument, reporting a bad handle.
ShaderRecord* ShaderArgument(const RValue& v) {
  // Reads v.real without looking at the kind, so callers must have passed the value through IsReal
  // first.
  ShaderRecord* record = Shader_Get(ToId(v.real));
  if (!record) Error_ShowAction("Illegal shader handle", false);
  return record;
}

// Uploads go to the registers of the applied shader, not the pending one. The uniform handlers
// therefore call this first, or a value set right after shader_set would not reach the newly
// chosen shader.
void ApplyIfDirty() {
  if (Shader_IsDirty()) Shader_Apply();
}

// The elements of an array's first row, as reals.
bool FirstRow(const RValue& v, std::vector<double>* out) {
  // Cleared before any test, so a false return leaves the vector empty;
  // F_ShaderSetUniformMatrixArray ignores the return value and relies on that.
  out->clear();
  const RefArray* array = v.arr;
  if (!array || array->rowCount <= 0 || !array->rows) return false;
  const RefArrayRow& row = array->rows[0];
  RValue scratch;
  // The block test sits in the loop condition, so a row with a length but no storage adds nothing
  // and the array counts as empty.
  for (int32_t i = 0; i < row.length && row.block; ++i) out->push_back(Value_ToReal(RefArrayRow_At(row, i, &scratch)));
  return !out->empty();
}

// A texture handle's device texture: a live texture id gives its texture, a
// live page-entry handle its page's; anything else gives none.
TextureM* ResolveTexture(const RValue* args, int index, int* id) {
  *id = Texture_HandleToId(static_cast<int32_t>(Arg_GetPtrOrInt(args, index)));
  // The sign test comes first, so a negative id never reaches the table. The id is written out
  // even when the answer is null, so callers should use it only with a texture in hand.
  return *id >= 0 && Texture_Exists(*id) ? Texture_GetTexture(*id) : nullptr;
}

void F_ShaderSet(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Set before the checks so that each early return leaves a defined result; a successful call
  // answers -1 as well.
  RValue_SetReal(result, -1.0);
  if (argc != 1) return CountError("shader_set");
  if (!IsReal(args[0])) return TypeError();
  const int32_t id = ToId(args[0].real);
  // -1 asks for no shader and is picked out before the handle lookup, so it raises no handle
  // error. The test follows truncation, so -1.5 also counts as -1.
  if (id == -1) {
    Shader_SetCurrent(nullptr);
  } else {
    ShaderRecord* record = ShaderArgument(args[0]);
    // A bad handle leaves before Shader_SetCurrent, so the current choice of shader stays as it
    // was.
    if (!record) return;
    Shader_SetCurrent(record);
  }
  ApplyIfDirty();
}

void F_ShaderReset(RValue* result, CInstance*, CInstance*, int argc, RValue*) {
  RValue_SetReal(result, -1.0);
  if (argc != 0) return CountError("shader_reset");
  // Batched vertices must go out while the old shader is still in force; flushed after the change,
  // they would be drawn without it.
  GraphicsFlush();
  Shader_SetCurrent(nullptr);
  ApplyIfDirty();
}

void Lookup(RValue* result, int argc, RValue* args, const char* function, bool sampler) {
  RValue_SetReal(result, -1.0);
  if (argc != 2) return CountError(function);
  // Both kinds are settled before anything is read, since ShaderArgument takes the real unchecked
  // and the name is fetched as a string.
  if (!IsReal(args[0]) || args[1].Kind() != VALUE_STRING) return TypeError();
  ShaderRecord* record = ShaderArgument(args[0]);
  if (!record) return;
  const char* name = RValue_GetString(&args[1]);
  const int32_t answer = sampler ? Shader_GetSamplerIndex(record, name) : Shader_GetUniform(record, name);
  RValue_SetReal(result, answer);
}

void F_ShaderGetUniform(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Lookup(result, argc, args, "shader_get_uniform", false);
}

void F_ShaderGetSamplerIndex(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Lookup(result, argc, args, "shader_get_sampler_index", true);
}

void SetUniform(RValue* result, int argc, RValue* args, const char* function, bool integer) {
  RValue_SetReal(result, -1.0);
  // The first argument is the uniform handle, so two to five arguments mean one to four
  // components. The table registers these handlers with -1, which leaves the range check to this
  // line.
  if (argc < 2 || argc > 5) return CountError(function);
  double values[4] = {0, 0, 0, 0};
  for (int i = 0; i < argc; ++i) {
    // Starts at 0 so that the handle is checked too. With a handle, 0.5 and 1, argc is 3, values
    // becomes {0.5, 1, 0, 0} and the upload is told n = 2.
    if (!IsReal(args[i])) return TypeError();
    if (i > 0) values[i - 1] = args[i].real;
  }
  // Order matters: vertices already batched are flushed with the old uniform value, then a pending
  // shader is applied, and only then is the new value uploaded. This starts after every argument
  // has passed, so a rejected call disturbs nothing.
  GraphicsFlush();
  ApplyIfDirty();
  const int32_t handle = ToId(args[0].real);
  // The upload's success flag is dropped, so a script sees -1 whether or not the handle named a
  // uniform.
  if (integer) {
    Shader_SetUniformInt(handle, argc - 1, values[0], values[1], values[2], values[3]);
  } else {
    Shader_SetUniformFloat(handle, argc - 1, values[0], values[1], values[2], values[3]);
  }
}

void F_ShaderSetUniformI(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  SetUniform(result, argc, args, "shader_set_uniform_i", true);
}

void F_ShaderSetUniformF(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  SetUniform(result, argc, args, "shader_set_uniform_f", false);
}

void SetUniformArray(RValue* result, int argc, RValue* args, bool integer) {
  RValue_SetReal(result, -1.0);
  const HandlerArgs<2> a(argc, args);
  if (!IsReal(a[0]) || a[1].Kind() != VALUE_ARRAY) return TypeError();
  GraphicsFlush();
  ApplyIfDirty();
  std::vector<double> values;
  // An empty or missing first row is reported only here, after the flush and the apply have taken
  // place.
  if (!FirstRow(a[1], &values)) return Error_ShowAction("Illegal array count", false);
  const int32_t handle = ToId(a[0].real);
  // Counts single elements, not vectors or matrices: a row of eight numbers is sent as n = 8.
  const int n = static_cast<int>(values.size());
  if (integer) {
    std::vector<int32_t> ints;
    ints.reserve(values.size());
    // Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. Values ToId refuses, such as NaN or
    // 3e9, are sent as 0 instead of its INT32_MIN marker.
    for (double v : values) ints.push_back(ToId(v) == INT32_MIN ? 0 : ToId(v));
    Shader_SetUniformIntArray(handle, n, ints.data());
  } else {
    // Script reals are doubles and narrow to float here, so whole numbers above 16777216 may be
    // rounded: 16777217 arrives as 16777216.
    std::vector<float> floats(values.begin(), values.end());
    Shader_SetUniformFloatArray(handle, n, floats.data());
  }
}

void F_ShaderSetUniformIArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  SetUniformArray(result, argc, args, true);
}

void F_ShaderSetUniformFArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  SetUniformArray(result, argc, args, false);
}

void F_ShaderSetUniformMatrix(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(result, -1.0);
  const HandlerArgs<1> a(argc, args);
  if (!IsReal(a[0])) return TypeError();
  GraphicsFlush();
  ApplyIfDirty();
  // The script passes only the handle; the matrix is whatever the world slot holds at the moment
  // of the call, sent as a single matrix.
  Shader_SetUniformMatrixArray(ToId(a[0].real), 1, Graphics_MatrixTable(MATRIX_WORLD));
}

void F_ShaderSetUniformMatrixArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(result, -1.0);
  if (argc != 2) return CountError("shader_set_uniform_matrix_array");
  if (!IsReal(args[0]) || args[1].Kind() != VALUE_ARRAY) return TypeError();
  GraphicsFlush();
  ApplyIfDirty();
  std::vector<double> values;
  FirstRow(args[1], &values);
  // Integer division keeps whole matrices only: 40 numbers give 32, uploaded as two matrices with
  // the last 8 ignored, while 15 give 0 and are reported. An empty row also ends as 0, which is
  // why FirstRow's answer is not tested.
  const size_t whole = values.size() / 16 * 16;
  if (whole == 0) return Error_ShowAction("Illegal array count", false);
  std::vector<float> floats(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(whole));
  Shader_SetUniformMatrixArray(ToId(args[0].real), static_cast<int>(whole / 16), floats.data());
}

void F_ShaderIsCompiled(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Starts at 0, not -1, so a wrong argument or a bad handle reads as "not compiled" to a script
  // that tests the result.
  RValue_SetReal(result, 0.0);
  if (argc != 1) return CountError("shader_is_compiled");
  if (!IsReal(args[0])) return TypeError();
  const ShaderRecord* record = ShaderArgument(args[0]);
  if (!record) return;
  RValue_SetReal(result, record->hasError ? 0.0 : 1.0);
}

void F_ShadersAreSupported(RValue* result, CInstance*, CInstance*, int argc, RValue*) {
  RValue_SetReal(result, 0.0);
  if (argc != 0) return CountError("shaders_are_supported");
  RValue_SetReal(result, Display_ShadersSupported() ? 1.0 : 0.0);
}

// Texture handles may arrive as pointers or integers as well as reals, so texture_set_stage
// accepts more kinds for its second argument than for its stage.
bool IsHandleKind(const RValue& v) {
  const uint32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_PTR || k == VALUE_INT32 || k == VALUE_INT64;
}

void F_TextureSetStage(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(result, -1.0);
  if (argc != 2) return CountError("texture_set_stage");
  if (!IsReal(args[0]) || !IsHandleKind(args[1])) return TypeError();
  const int32_t stage = ToId(args[0].real);
  // An out-of-range stage is ignored without a message and before the flush. Stages that ToId
  // refuses land here too, as INT32_MIN is negative.
  if (stage < 0 || stage > 8) return;
  GraphicsFlush();
  int id = -1;
  // A handle that resolves to nothing still reaches the call, as a null texture. The id is
  // required by ResolveTexture but not used here.
  TexturesM_SetTexture(stage, ResolveTexture(args, 1, &id));
}

void TexelSize(RValue* result, int argc, RValue* args, bool width) {
  // The fallback when no texture is found or no usable size is known.
  RValue_SetReal(result, 1.0);
  const HandlerArgs<1> a(argc, args);
  int id = -1;
  const TextureM* texture = ResolveTexture(a, 0, &id);
  if (!texture) return;
  const TextureSlot* slot = Texture_GetSlot(id);
  const int size = width ? TextureM_Width(texture) : TextureM_Height(texture);
  // The table slot's size wins over the device texture's, which serves only when the slot has
  // none. A slot 100 wide on a texture 128 wide gives 0.01, not 0.0078125. Both branches test for
  // a positive size, which keeps the division away from zero.
  if (slot && (width ? slot->width : slot->height) > 0) {
    RValue_SetReal(result, 1.0 / (width ? slot->width : slot->height));
  } else if (size > 0) {
    RValue_SetReal(result, 1.0 / size);
  }
}

void F_TextureGetTexelWidth(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  TexelSize(result, argc, args, true);
}

void F_TextureGetTexelHeight(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  TexelSize(result, argc, args, false);
}

}  // namespace

void InitShaderFunctions() {
  // Static because the table is passed to Function_AddAll as a template argument, which must have
  // static storage. The number in each row is the argument count, with -1 for the two handlers
  // that take a range and check it themselves.
  static constexpr FunctionRegistration kFunctions[] = {
      {"shader_set", F_ShaderSet, 1},
      {"shader_reset", F_ShaderReset, 1},
      {"shader_get_uniform", F_ShaderGetUniform, 2},
      {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
      {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
      {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
      {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
      {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
      {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
      {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
      {"shader_is_compiled", F_ShaderIsCompiled, 1},
      {"shaders_are_supported", F_ShadersAreSupported, 0},
      {"texture_set_stage", F_TextureSetStage, 2},
      {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
      {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
  };
  Function_AddAll<kFunctions>();
}
