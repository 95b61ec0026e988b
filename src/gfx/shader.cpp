/*
 * Reads the game's shader table, compiles the HLSL sources into device programs and feeds them
 * their uniforms. Shader_LoadChunk builds one record per used table entry, and Shader_Compile
 * gives it a program and a uniform table. For drawing, Shader_SetCurrent only notes the wanted
 * shader; Shader_Apply binds it and uploads matrices and lights. Uniform handles are positions in
 * the applied shader's table, so uniforms can be set only after Shader_Apply and with handles from
 * that same record. Record names and texts point into the game data, which must outlive them.
 */
#include "gfx/shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "platform/shader_compiler.h"
#include "vm/builtin_variables.h"
#include "world/error_report.h"
#include "io/game_data.h"

namespace {

// Owns the records. Each is allocated separately, so pointers to it stay good while the list
// grows, until Shader_DeleteAll.
std::vector<std::unique_ptr<ShaderRecord>> g_shaders;
ShaderRecord* g_pending = nullptr;
ShaderRecord* g_applied = nullptr;
// True while the pending shader differs from the applied one.
bool g_dirty = false;
// The lights as the device has them: colours times their enable factor, the
// ambient colour turned from the device's ARGB into the script's 0x00BBGGRR.
void DeviceLights(ShaderLightState* out) {
  for (int i = 0; i < kDeviceLights; ++i) {
    DeviceLight light;
    bool on = false;
    // A light the device cannot give leaves its slot in the output as the caller had it.
    if (!Device_GetLight(i, &light, &on)) continue;
    const float factor = on ? 1.0f : 0.0f;
    // A light that is off keeps its direction and range but has black colour, so it adds nothing
    // where a shader multiplies by the colour.
    for (int c = 0; c < 4; ++c) out->colour[i * 4 + c] = light.colour[c] * factor;
    for (int c = 0; c < 3; ++c) {
      out->direction[i * 4 + c] = light.direction[c];
      out->posRange[i * 4 + c] = light.position[c];
    }
    out->posRange[i * 4 + 3] = light.range;
  }
  const uint32_t argb = Device_GetAmbient();
  // Red and blue change places, green and alpha stay: 0xFF102030 becomes 0xFF302010.
  out->ambient = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | (argb & 0xFF000000);
  out->lighting = RenderState_Get(RS_LIGHTING) != 0;
}

// Never null: Shader_SetLightSource puts DeviceLights back when it is given null.
ShaderLightSource g_lightSource = DeviceLights;

// The program's constants, kept beside its uniform table for the uploads.
struct ProgramConstants {
  std::vector<HlslConstant> vertex, pixel;
};

const char kInvalidShader[] = "Invalid shader";

// Reads of the chunk, checked against the container.
class ShaderReader {
 public:
  // Keeps only the pointer, and Text and Block hand out pointers into the same memory without
  // copying.
  ShaderReader(const uint8_t* base, uint32_t size) : base_(base), size_(size) {}

  bool Word(uint32_t offset, uint32_t* out) const {
    // Subtracting after the first comparison cannot wrap, as offset + 4 could. With size 10 and
    // offset 7 only 3 bytes remain and the read is refused.
    if (offset > size_ || size_ - offset < 4) return false;
    // Copied bytewise because an offset need not be aligned.
    std::memcpy(out, base_ + offset, 4);
    return true;
  }
  // A text offset: 0 is none; otherwise a NUL-terminated text inside the container.
  bool Text(uint32_t offset, const char** out) const {
    *out = nullptr;
    // Succeeds with a null text, so callers must be ready for a missing name or source.
    if (offset == 0) return true;
    if (offset >= size_) return false;
    // Requiring the terminator inside the container lets later strlen and strcmp calls stop before
    // its end.
    if (!std::memchr(base_ + offset, 0, size_ - offset)) return false;
    *out = reinterpret_cast<const char*>(base_ + offset);
    return true;
  }
  bool Block(uint32_t offset, uint32_t length, const uint8_t** out) const {
    *out = nullptr;
    // No block, whatever length was given with it.
    if (offset == 0) return true;
    if (offset > size_ || size_ - offset < length) return false;
    *out = base_ + offset;
    return true;
  }

 private:
  const uint8_t* base_;
  uint32_t size_;
};

void Damaged(uint32_t entry, const char* what) {
  DebugConsole->Output("The game data is damaged: shader %u in SHDR %s\n", entry, what);
}

// Reads entry i at offset into a new record; false when the entry does not fit.
bool ReadEntry(const ShaderReader& r, uint32_t i, uint32_t offset) {
  // An entry starts with eleven words: the name's offset, the kind with a flag in its top bit,
  // eight text offsets and the attribute count. The attribute name offsets follow, and if the flag
  // is set, a version word and its block pairs.
  uint32_t words[11];
  for (uint32_t w = 0; w < 11; ++w) {
    // The first test keeps offset + w * 4 from wrapping round to a low, seemingly valid offset.
    if (offset > UINT32_MAX - w * 4 || !r.Word(offset + w * 4, &words[w])) {
      Damaged(i, "runs past the end of the game data");
      return false;
    }
  }
  auto record = std::make_unique<ShaderRecord>();
  if (!r.Text(words[0], &record->name)) {
    Damaged(i, "has a bad name");
    return false;
  }
  for (int t = 0; t < 8; ++t) {
    if (!r.Text(words[2 + t], &record->texts[t])) {
      Damaged(i, "has a bad text");
      return false;
    }
  }
  const uint32_t n = words[10];
  // Worked out in 64 bits since n comes straight from the data. An entry at 100 with 3 attributes
  // has them at 144 and its tail at 156.
  const uint64_t attributesAt = static_cast<uint64_t>(offset) + 44;
  const uint64_t after = attributesAt + static_cast<uint64_t>(n) * 4;
  if (after > UINT32_MAX) {
    Damaged(i, "has more attributes than the game data holds");
    return false;
  }
  // The reservation is capped so that a damaged count cannot demand huge memory; a longer list
  // still grows as its words are really read.
  record->attributes.reserve(std::min<uint32_t>(n, 1024));
  for (uint32_t a = 0; a < n; ++a) {
    uint32_t textOffset;
    const char* text;
    if (!r.Word(static_cast<uint32_t>(attributesAt + a * 4), &textOffset)) {
      Damaged(i, "has more attributes than the game data holds");
      return false;
    }
    if (!r.Text(textOffset, &text)) {
      Damaged(i, "has a bad attribute name");
      return false;
    }
    record->attributes.push_back(text);
  }
  // Without the flag the entry ends after its attributes and the blocks keep their initial values.
  if (words[1] & 0x80000000u) {
    uint32_t version;
    uint32_t at = static_cast<uint32_t>(after);
    if (!r.Word(at, &version)) {
      Damaged(i, "runs past the end of the game data");
      return false;
    }
    // Cannot wrap: the read that just succeeded proved that these 4 bytes lie inside the
    // container. The same holds for the steps of 8 below.
    at += 4;
    if (version >= 1) {
      for (int b = 0; b < 4; ++b) {
        uint32_t blobOffset, blobLength;
        if (!r.Word(at, &blobOffset) || !r.Word(at + 4, &blobLength)) {
          Damaged(i, "runs past the end of the game data");
          return false;
        }
        if (!r.Block(blobOffset, blobLength, &record->blobs[b])) {
          Damaged(i, "has a block outside the game data");
          return false;
        }
        // A missing block gets length 0 even if the data states another.
        record->blobLengths[b] = record->blobs[b] ? blobLength : 0;
        at += 8;
      }
    }
    if (version >= 2) {
      for (int b = 4; b < 6; ++b) {
        uint32_t blobOffset, ignored;
        if (!r.Word(at, &blobOffset) || !r.Word(at + 4, &ignored)) {
          Damaged(i, "runs past the end of the game data");
          return false;
        }
        // Only the start is checked against the container, and the second word is read past
        // without being kept.
        if (!r.Block(blobOffset, 0, &record->blobs[b])) {
          Damaged(i, "has a block outside the game data");
          return false;
        }
        at += 8;
      }
    }
  }
  record->kind = words[1] & 0x7FFFFFFFu;
  // Counts records and not table slots: slots with offsets 100, 0 and 200 give indexes 0 and 1.
  // The record is added only when all of it has been read, so a failed entry leaves nothing half
  // built in the list.
  record->index = static_cast<int32_t>(g_shaders.size());
  g_shaders.push_back(std::move(record));
  return true;
}

void FreeProgram(ShaderRecord* record) {
  if (!record->program) return;
  // Device id 0 means that no device program was made. The id lives in the program, so it is
  // released before the reset.
  if (record->program->device) Device_ReleaseProgram(record->program->device);
  record->program.reset();
}

const ShaderUniform* UploadTarget(int32_t handle) {
  // The applied shader decides, not the pending one. A negative handle, which lookups return for a
  // missing name, makes the upload do nothing.
  if (handle < 0 || !g_applied || !g_applied->program) return nullptr;
  const ShaderProgram& p = *g_applied->program;
  if (handle >= p.UniformCount()) return nullptr;
  return &p.uniforms[static_cast<size_t>(handle)];
}

// Two passes: "_name" first, then the name itself.
const ShaderUniform* FindUniform(const ShaderRecord* record, const char* name, int32_t* index) {
  if (!record || !record->program || !name) return nullptr;
  const std::vector<ShaderUniform>& u = record->program->uniforms;
  // If the table holds both "_tint" and "tint", asking for "tint" finds "_tint". Vertex constants
  // stand first in the table, so a name used by both stages resolves to the vertex one. The index
  // is written only on a hit.
  const std::string underscored = std::string("_") + name;
  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i].name == underscored) {
      *index = static_cast<int32_t>(i);
      return &u[i];
    }
  }
  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i].name == name) {
      *index = static_cast<int32_t>(i);
      return &u[i];
    }
  }
  return nullptr;
}

void BuildUniformTable(ShaderRecord* record, const HlslStageResult& vertex, const HlslStageResult& pixel) {
  ShaderProgram& p = *record->program;
  p.uniforms.clear();
  p.uniforms.reserve(vertex.constants.size() + pixel.constants.size());
  // The order fixes the handles: with 3 vertex and 2 pixel constants, handle 3 is pixel constant
  // 0.
  for (int stage = 0; stage < 2; ++stage) {
    const std::vector<HlslConstant>& constants = stage == 0 ? vertex.constants : pixel.constants;
    for (size_t i = 0; i < constants.size(); ++i) {
      const HlslConstant& c = constants[i];
      ShaderUniform u;
      u.name = c.name;
      u.constant = static_cast<int32_t>(i);
      u.vertex = stage == 0 ? 1 : 0;
      u.registerIndex = c.registerIndex;
      u.registerCount = c.registerCount;
      u.cls = c.cls;
      u.type = c.type;
      u.bytes = c.bytes;
      u.columns = c.columns;
      u.rows = c.rows;
      u.elementsPerItem = c.columns * c.rows;
      u.elements = c.elements;
      p.uniforms.push_back(u);
    }
  }
  // These lookups search the table just filled, so they must come after the loop. Names the shader
  // does not use give -1, which Shader_Apply and the setters skip.
  record->baseTextureSampler = Shader_GetSamplerIndex(record, "tw_BaseTexture");
  record->matrices = Shader_GetUniform(record, "tw_Matrices");
  record->lightsDirection = Shader_GetUniform(record, "tw_Lights_Direction");
  record->lightsPosRange = Shader_GetUniform(record, "tw_Lights_PosRange");
  record->lightsColour = Shader_GetUniform(record, "tw_Lights_Colour");
  record->ambientColour = Shader_GetUniform(record, "tw_AmbientColour");
  record->lightingEnabled = Shader_GetUniform(record, "tw_LightingEnabled");
}

void SetError(ShaderRecord* record, const std::string& text, uint8_t stage) {
  record->errorText = text;
  // Makes Shader_Select bind no program and report the text instead. Stage 0 is the vertex shader,
  // anything else the fragment shader.
  record->hasError = true;
  record->errorStage = stage;
}

void WriteFloats(const ShaderUniform& u, int start, const float* values, int registers) {
  Device_SetShaderConstantF(u.vertex != 0, start, values, registers);
}

}  // namespace

// When off, loading leaves the records without programs until Shader_Compile is called for them.
bool g_shaderCompileOnLoad = true;

bool Shader_LoadChunk(const uint8_t* data, uint32_t length, const uint8_t* base, uint32_t baseSize) {
  // The old shaders go even if the new table is then refused, and pointers to their records end
  // here.
  Shader_DeleteAll();
  if (length == 0) return true;
  // The chunk must lie wholly inside the container, and the sum is done in 64 bits so that a large
  // length cannot wrap.
  if (!data || !base || data < base || static_cast<uint64_t>(data - base) + length > baseSize || length < 4) {
    DebugConsole->Output("The game data is damaged: the shader table does not fit its chunk\n");
    return false;
  }
  uint32_t count;
  std::memcpy(&count, data, 4);
  // Dividing avoids overflow of count * 4. A chunk of 20 bytes has room for 4 offsets after the
  // count.
  if (count > (length - 4) / 4) {
    DebugConsole->Output("The game data is damaged: the shader table does not fit its chunk\n");
    return false;
  }
  const ShaderReader reader(base, baseSize);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset;
    std::memcpy(&offset, data + 4 + i * 4, 4);
    // An unused slot, which gets no record.
    if (offset == 0) continue;
    // Stops at the first damaged entry; records read before it stay loaded.
    if (!ReadEntry(reader, i, offset)) return false;
    ShaderRecord* record = g_shaders.back().get();
    if (!g_shaderCompileOnLoad) continue;
    // A failed compile does not fail the load. Without an error set, the failure means that a
    // source was missing, and the record then gets the general message.
    if (!Shader_Compile(record) && !record->hasError) {
      DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                           record->name ? record->name : "");
      SetError(record, kInvalidShader, 0);
    }
  }
  return true;
}

bool Shader_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  // The offsets are checked against the size of the loaded game data, so base must be its start.
  return Shader_LoadChunk(data, length, base, g_gameData.size);
}

void Shader_DeleteAll() {
  for (auto& record : g_shaders) FreeProgram(record.get());
  g_shaders.clear();
  // Both point at records that no longer exist, so they are cleared with the list.
  g_pending = nullptr;
  g_applied = nullptr;
  g_dirty = false;
  Device_SetProgram(0);
}

int32_t Shader_Count() { return static_cast<int32_t>(g_shaders.size()); }

ShaderRecord* Shader_Get(int32_t id) {
  if (id < 0 || id >= Shader_Count()) return nullptr;
  return g_shaders[static_cast<size_t>(id)].get();
}

bool Shader_Exists(int32_t id) { return Shader_Get(id) != nullptr; }

int Shader_Find(const char* name) {
  if (!name) return -1;
  for (const auto& record : g_shaders) {
    // Exact, case-sensitive match; the first of several equal names wins and nameless records are
    // passed over.
    if (record->name && std::strcmp(record->name, name) == 0) return record->index;
  }
  return -1;
}

bool Shader_Compile(ShaderRecord* record) {
  const char* vertexSource = record->texts[4];
  const char* pixelSource = record->texts[5];
  // The only failure that sets no error, which is how Shader_LoadChunk tells it from a compile
  // error.
  if (!vertexSource || !*vertexSource || !pixelSource || !*pixelSource) return false;
  const char* name = record->name ? record->name : "";
  HlslStageResult vertex, pixel;
  std::string message;
  if (!Hlsl_Compile(HlslStage::Vertex, vertexSource, std::strlen(vertexSource), &vertex, &message)) {
    DebugConsole->Output("Error in vertex shader \"%s\":\n\n %s\n", name, message.c_str());
    SetError(record, message, 0);
    return false;
  }
  if (!Hlsl_Compile(HlslStage::Pixel, pixelSource, std::strlen(pixelSource), &pixel, &message)) {
    DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", name, message.c_str());
    SetError(record, message, 1);
    return false;
  }
  record->program = std::make_unique<ShaderProgram>();
  DeviceProgramDesc desc;
  desc.vertexGlsl = vertex.glsl;
  desc.pixelGlsl = pixel.glsl;
  for (const HlslConstant& c : vertex.constants) desc.vertexConstants.push_back(c.device);
  for (const HlslConstant& c : pixel.constants) desc.pixelConstants.push_back(c.device);
  desc.inputs = vertex.inputs;
  std::string log;
  // A program the device cannot link binds nothing, as a failed device shader.
  record->program->device = Device_CreateProgram(desc, &log);
  if (!record->program->device && !log.empty()) {
    DebugConsole->Output("Shader \"%s\" does not link on this device:\n%s\n", name, log.c_str());
  }
  // Built even when linking failed, so handles can still be looked up, and the result is still
  // true.
  BuildUniformTable(record, vertex, pixel);
  return true;
}

int32_t Shader_GetUniform(const ShaderRecord* record, const char* name) {
  int32_t index = -1;
  return FindUniform(record, name, &index) ? index : -1;
}

int32_t Shader_GetSamplerIndex(const ShaderRecord* record, const char* name) {
  int32_t index = -1;
  const ShaderUniform* u = FindUniform(record, name, &index);
  // Gives the sampler's register, unlike Shader_GetUniform, which gives the position in the table.
  return u ? u->registerIndex : -1;
}

void Shader_SetLightSource(ShaderLightSource source) { g_lightSource = source ? source : DeviceLights; }

void Shader_SetCurrent(ShaderRecord* record) {
  if (record == g_pending) return;
  g_pending = record;
  // Choosing the applied shader again before Shader_Apply cancels the change, and nothing needs
  // rebinding.
  g_dirty = g_pending != g_applied;
}

bool Shader_IsDirty() { return g_dirty; }
ShaderRecord* Shader_GetPending() { return g_pending; }
ShaderRecord* Shader_GetApplied() { return g_applied; }

void Shader_Select(ShaderRecord* record) {
  if (!record) {
    Device_SetProgram(0);
    return;
  }
  if (record->hasError) {
    Device_SetProgram(0);
    Error_SetFailedShader(record->name, record->errorStage != 0);
    // The report runs with eventType -1, and the whole held state is put back afterwards so that
    // the running code finds its variables unchanged.
    HeldVariableState saved = g_heldVariables;
    g_heldVariables.eventType = -1;
    Error_ShowAction(record->errorText.c_str(), true);
    g_heldVariables = saved;
    return;
  }
  Device_SetProgram(record->program ? record->program->device : 0);
}

void Shader_Apply() {
  // Must come before the switch, so that drawing batched so far still goes out under the old
  // shader.
  GraphicsFlush();
  // Set before the uploads below, because UploadTarget resolves their handles through it. If the
  // shader has no program, each upload returns without effect.
  g_applied = g_pending;
  g_dirty = false;
  Shader_Select(g_applied);
  if (!g_applied) {
    Graphics_BaseTextureStage = 0;
    return;
  }
  // Five 4x4 matrices, 80 floats, sent as one array of 20 registers.
  float table[5 * 16];
  for (int i = 0; i < 5; ++i) std::memcpy(table + i * 16, Graphics_MatrixTable(i), sizeof(float) * 16);
  Shader_SetUniformMatrixArray(g_applied->matrices, 5, table);
  Graphics_BaseTextureStage = g_applied->baseTextureSampler;
  ShaderLightState lights;
  if (g_lightSource) g_lightSource(&lights);
  float ambient[4];
  // The lowest byte comes first, so element 0 is red, and 255 becomes 1.0.
  for (int i = 0; i < 4; ++i) ambient[i] = static_cast<float>((lights.ambient >> (8 * i)) & 0xFF) / 255.0f;
  if (g_applied->ambientColour >= 0) Shader_SetUniformFloatArray(g_applied->ambientColour, 4, ambient);
  // 32 values are eight groups of four, laid out as DeviceLights fills them.
  if (g_applied->lightsDirection >= 0) Shader_SetUniformFloatArray(g_applied->lightsDirection, 32, lights.direction);
  if (g_applied->lightsColour >= 0) Shader_SetUniformFloatArray(g_applied->lightsColour, 32, lights.colour);
  if (g_applied->lightsPosRange >= 0) Shader_SetUniformFloatArray(g_applied->lightsPosRange, 32, lights.posRange);
  if (g_applied->lightingEnabled >= 0) {
    Shader_SetUniformBool(g_applied->lightingEnabled, 1, lights.lighting ? 1.0 : 0.0, 0, 0, 0);
  }
}

void Shader_MatricesChanged() {
  // Only an applied shader that uses the matrix array needs the new values; others get theirs in
  // Shader_Apply.
  if (!g_applied || g_applied->matrices < 0) return;
  float table[5 * 16];
  for (int i = 0; i < 5; ++i) std::memcpy(table + i * 16, Graphics_MatrixTable(i), sizeof(float) * 16);
  Shader_SetUniformMatrixArray(g_applied->matrices, 5, table);
}

bool Shader_SetUniformBool(int32_t handle, int n, double a, double b, double c, double d) {
  const ShaderUniform* u = UploadTarget(handle);
  if (!u) return false;
  const double given[4] = {a, b, c, d};
  int32_t values[4] = {0, 0, 0, 0};
  // Truncates toward zero, so 0.7 counts as false and 1.9 as 1. Values beyond n stay 0.
  for (int i = 0; i < std::clamp(n, 0, 4); ++i) values[i] = static_cast<int32_t>(std::trunc(given[i]));
  // Each bool has a register of its own, so up to four are written, while an int vector fits in
  // one.
  Device_SetShaderConstantB(u->vertex != 0, u->registerIndex, values, std::min(u->registerCount, 4));
  return true;
}

bool Shader_SetUniformInt(int32_t handle, int n, double a, double b, double c, double d) {
  const ShaderUniform* u = UploadTarget(handle);
  if (!u) return false;
  const double given[4] = {a, b, c, d};
  int32_t values[4] = {0, 0, 0, 0};
  for (int i = 0; i < std::clamp(n, 0, 4); ++i) values[i] = static_cast<int32_t>(std::trunc(given[i]));
  Device_SetShaderConstantI(u->vertex != 0, u->registerIndex, values, 1);
  return true;
}

bool Shader_SetUniformFloat(int32_t handle, int n, double a, double b, double c, double d) {
  const ShaderUniform* u = UploadTarget(handle);
  if (!u) return false;
  const double given[4] = {a, b, c, d};
  float values[4] = {0, 0, 0, 0};
  // Components that were not given are uploaded as 0 and not left at their former values.
  for (int i = 0; i < std::clamp(n, 0, 4); ++i) values[i] = static_cast<float>(given[i]);
  WriteFloats(*u, u->registerIndex, values, 1);
  return true;
}

namespace {

// Packs n values into registers as the uniform's shape lays them out; the
// number of registers to upload.
template <typename T>
int PackArray(const ShaderUniform& u, int n, const T* values, std::vector<T>* out) {
  // A shape of 0 counts as 1, which keeps the division below valid.
  const int columns = std::max(1, u.columns);
  const int rows = std::max(1, u.rows);
  // Whole four-wide vectors already have the register layout and are copied as they are.
  if (columns == 4 && rows == 1 && n % 4 == 0) {
    out->assign(values, values + n);
    return std::min(n / 4, u.registerCount);
  }
  const int perItem = columns * rows;
  // Rounds up, so a partly given item still gets its registers, padded with zeros: 7 values for a
  // float3 array make 3 items.
  const int items = (n + perItem - 1) / perItem;
  const int registers = rows * items;
  out->assign(static_cast<size_t>(registers) * 4, T{});
  int reg = 0;
  // Each row starts a new register of four: six values for a float3 array become a b c 0, d e f 0.
  for (int at = 0; at < n; at += columns, ++reg) {
    for (int c = 0; c < columns && at + c < n; ++c) (*out)[static_cast<size_t>(reg * 4 + c)] = values[at + c];
  }
  // For kind 1, square matrices are transposed block by block; starting j after i swaps each pair
  // once, as a second swap would undo the first.
  if (rows > 1 && rows == columns && g_applied && g_applied->kind == 1) {
    for (int block = 0; block + rows <= registers; block += rows) {
      for (int i = 0; i < rows; ++i) {
        for (int j = i + 1; j < rows; ++j) {
          std::swap((*out)[static_cast<size_t>((block + i) * 4 + j)], (*out)[static_cast<size_t>((block + j) * 4 + i)]);
        }
      }
    }
  }
  // Values beyond the uniform's own registers are dropped, so they cannot spill into the next
  // constant.
  return std::min(registers, u.registerCount);
}

}  // namespace

bool Shader_SetUniformIntArray(int32_t handle, int n, const int32_t* values) {
  const ShaderUniform* u = UploadTarget(handle);
  if (!u || n <= 0 || !values) return false;
  std::vector<int32_t> packed;
  const int registers = PackArray(*u, n, values, &packed);
  Device_SetShaderConstantI(u->vertex != 0, u->registerIndex, packed.data(), registers);
  return true;
}

bool Shader_SetUniformFloatArray(int32_t handle, int n, const float* values) {
  const ShaderUniform* u = UploadTarget(handle);
  if (!u || n <= 0 || !values) return false;
  std::vector<float> packed;
  const int registers = PackArray(*u, n, values, &packed);
  WriteFloats(*u, u->registerIndex, packed.data(), registers);
  return true;
}

bool Shader_SetUniformMatrixArray(int32_t handle, int m, const float* values) {
  const ShaderUniform* u = UploadTarget(handle);
  if (!u || m <= 0 || !values) return false;
  // Never more registers than the constant has.
  const int registers = std::min(4 * m, u->registerCount);
  // The handle was good but there is nothing to send, which still counts as success.
  if (registers <= 0) return true;
  if (u->rows == 4 && u->columns == 4 && g_applied->kind == 1) {
    // Sized for all m matrices even when fewer registers are sent. Row 0, column 1 of the result
    // comes from element 4 of the source.
    std::vector<float> transposed(static_cast<size_t>(m) * 16);
    for (int k = 0; k < m; ++k) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) transposed[static_cast<size_t>(k * 16 + r * 4 + c)] = values[k * 16 + c * 4 + r];
      }
    }
    WriteFloats(*u, u->registerIndex, transposed.data(), registers);
  } else {
    WriteFloats(*u, u->registerIndex, values, registers);
  }
  return true;
}
