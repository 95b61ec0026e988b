// The game's own shader programs: their linking, their Direct3D 9 style
// constant register files, and their vertex inputs by semantic
// (device_state.h).
#include "platform/gl/device_state.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gl_device {

namespace {

// Keeps the programs in a table whose index is the handle, with slot 0 reserved so that handle 0
// can mean no program. Device_CreateProgram fills a slot and Device_SetProgram selects one. The
// constant setters write to the selected program's register files in memory and mark the stage
// dirty. UseGameProgram links if needed, makes the program current and uploads the dirty stages,
// and SetGameLayout matches vertex data to its inputs. Because the register files live outside GL,
// constants survive the loss of a context and are sent again after the next link.
std::vector<GameProgram> g_programs(1);

// Returns 0 on failure, with the shader already deleted; on success the caller owns the shader.
// The log may be null and is written only on failure, cut to 2047 characters.
GLuint CompileLogged(GLenum kind, const std::string& source, std::string* log) {
  GLuint shader = gl.glCreateShader(kind);
  const char* text = source.c_str();
  gl.glShaderSource(shader, 1, &text, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    gl.glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
    if (log) *log = buffer;
    gl.glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool LinkGameProgram(GameProgram& p, std::string* log) {
  if (p.name) return true;
  if (p.failed) return false;
  // Marked as failed up front, so every early return below leaves the mark and a broken program is
  // not compiled again at each draw. ForgetGamePrograms clears it for a new context.
  p.failed = true;
  GLuint vs = CompileLogged(GL_VERTEX_SHADER, p.vertexGlsl, log);
  if (!vs) return false;
  GLuint fs = CompileLogged(GL_FRAGMENT_SHADER, p.pixelGlsl, log);
  if (!fs) {
    gl.glDeleteShader(vs);
    return false;
  }
  GLuint name = gl.glCreateProgram();
  gl.glAttachShader(name, vs);
  gl.glAttachShader(name, fs);
  gl.glLinkProgram(name);
  // GL keeps attached shaders alive until the program itself goes, so the program becomes their
  // only owner here, whether or not the link succeeded.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint ok = 0;
  gl.glGetProgramiv(name, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    gl.glGetProgramInfoLog(name, sizeof buffer - 1, nullptr, buffer);
    if (log) *log = buffer;
    gl.glDeleteProgram(name);
    return false;
  }
  p.name = name;
  p.failed = false;
  // glUniform calls act on the current program, so it must be current before the sampler units are
  // set below. The device's record is updated too, and a caller that needs the former program must
  // restore both.
  gl.glUseProgram(name);
  g_device.currentProgram = name;
  // A uniform the linker dropped has location -1, which glUniform calls silently ignore, so
  // UseGameProgram sends these three without checks.
  p.pixelBias = gl.glGetUniformLocation(name, "qz_pixelBias");
  p.alphaFunc = gl.glGetUniformLocation(name, "qz_alphaFunc");
  p.alphaRef = gl.glGetUniformLocation(name, "qz_alphaRef");
  // The compiler names the pixel program's colour outputs by their index.
  p.outputs = 0;
  // Bit n of the mask means that the shader writes colour output n: names found at locations 0 and
  // 1 give the mask 3. An absent name answers -1 and adds nothing.
  for (int i = 0; i < kTargets; ++i) {
    const GLint at = gl.glGetFragDataLocation(name, ("qz_o_COLOR" + std::to_string(i)).c_str());
    if (at >= 0 && at < kTargets) p.outputs |= 1u << at;
  }
  for (auto& stage : p.constants) {
    for (GameConstant& c : stage) {
      c.location = gl.glGetUniformLocation(name, c.desc.glName.c_str());
      // A sampler's register number is its texture unit. The program object remembers it, so it is
      // set once per link and SendGameConstants skips samplers.
      if (c.desc.registerSet == DEVREG_SAMPLER && c.location >= 0) gl.glUniform1i(c.location, c.desc.registerIndex);
    }
  }
  // A newly linked program holds none of the register values, so both stages must be sent before
  // it draws.
  p.dirty[0] = p.dirty[1] = true;
  return true;
}

// Sends one stage's constants from its register files.
void SendGameConstants(GameProgram& p, int stage) {
  // The program must already be current. The three buffers are reused from one constant to the
  // next.
  std::vector<float> fdata;
  std::vector<int32_t> idata;
  std::vector<uint32_t> udata;
  for (const GameConstant& c : p.constants[stage]) {
    const DeviceShaderConstant& d = c.desc;
    if (c.location < 0 || d.registerSet == DEVREG_SAMPLER) continue;
    const int cols = std::clamp(d.glColumns, 1, 4);
    const int rows = std::clamp(d.glRows, 1, 4);
    const int per = cols * rows;
    // At least one element is allocated even when the count is zero; GL then receives a count of
    // zero and reads nothing.
    const size_t total = static_cast<size_t>(per) * static_cast<size_t>(std::max(d.elements, 1));
    // Component (column j, row r) of element e, from the register files.
    auto reg = [&](int e, int j, int r, int* index, int* component) {
      const int base = d.registerIndex + e * d.registersPerElement;
      // The flag tells whether a register holds a row or a column. With base register 10, 4
      // registers per element, element 1, column 2 and row 3, rows give register 17 component 2,
      // and columns give register 16 component 3.
      if (d.registersAreRows) {
        *index = base + r;
        *component = j;
      } else {
        *index = base + j;
        *component = r;
      }
    };
    if (d.registerSet == DEVREG_FLOAT) {
      // Zeroed first, so components whose register lies outside the file are sent as 0.
      fdata.assign(total, 0.0f);
      for (int e = 0; e < d.elements; ++e) {
        for (int j = 0; j < cols; ++j) {
          for (int r = 0; r < rows; ++r) {
            int index, component;
            reg(e, j, r, &index, &component);
            if (index >= 0 && index < kDeviceFloatRegisters) {
              // The destination is column by column, as GL expects without transposing. In a 4x4
              // matrix, element 1, column 2, row 3 lands at 16 + 8 + 3 = 27, whichever way the
              // registers were laid out.
              fdata[static_cast<size_t>(e * per + j * rows + r)] = p.floats[stage][static_cast<size_t>(index * 4 + component)];
            }
          }
        }
      }
      const GLsizei n = d.elements;
      // GL has no one-column matrices, so these go out as vectors with one component per row.
      if (cols == 1) {
        switch (rows) {
          case 1: gl.glUniform1fv(c.location, n, fdata.data()); break;
          case 2: gl.glUniform2fv(c.location, n, fdata.data()); break;
          case 3: gl.glUniform3fv(c.location, n, fdata.data()); break;
          default: gl.glUniform4fv(c.location, n, fdata.data()); break;
        }
        continue;
      }
      const float* v = fdata.data();
      // The key reads as columns then rows, the order GL uses in its names: 4 columns of 3 rows
      // make 43, a Matrix4x3.
      switch (cols * 10 + rows) {
        case 22: gl.glUniformMatrix2fv(c.location, n, GL_FALSE, v); break;
        case 23: gl.glUniformMatrix2x3fv(c.location, n, GL_FALSE, v); break;
        case 24: gl.glUniformMatrix2x4fv(c.location, n, GL_FALSE, v); break;
        case 32: gl.glUniformMatrix3x2fv(c.location, n, GL_FALSE, v); break;
        case 33: gl.glUniformMatrix3fv(c.location, n, GL_FALSE, v); break;
        case 34: gl.glUniformMatrix3x4fv(c.location, n, GL_FALSE, v); break;
        case 42: gl.glUniformMatrix4x2fv(c.location, n, GL_FALSE, v); break;
        case 43: gl.glUniformMatrix4x3fv(c.location, n, GL_FALSE, v); break;
        case 44: gl.glUniformMatrix4fv(c.location, n, GL_FALSE, v); break;
        default: break;
      }
      continue;
    }
    // Integers and bools are vectors at most.
    idata.assign(total, 0);
    for (int e = 0; e < d.elements; ++e) {
      for (int r = 0; r < rows; ++r) {
        int32_t value = 0;
        // An integer vector takes the components of one four-wide register, while a bool vector
        // takes one register per component. Three components at register 5 read ints 20 to 22 of
        // the file, or bools 5 to 7.
        if (d.registerSet == DEVREG_INT) {
          const int index = d.registerIndex + e * d.registersPerElement;
          if (index >= 0 && index < kDeviceIntRegisters) value = p.ints[stage][static_cast<size_t>(index * 4 + r)];
        } else {
          const int index = d.registerIndex + e * d.registersPerElement + r;
          if (index >= 0 && index < kDeviceBoolRegisters) value = p.bools[stage][static_cast<size_t>(index)] != 0;
        }
        idata[static_cast<size_t>(e * rows + r)] = value;
      }
    }
    const GLsizei n = d.elements;
    if (d.unsignedValue) {
      // GL rejects signed uploads to unsigned uniforms. The conversion keeps the 32 bits, so -1
      // arrives as 0xFFFFFFFF.
      udata.assign(idata.begin(), idata.end());
      switch (rows) {
        case 1: gl.glUniform1uiv(c.location, n, udata.data()); break;
        case 2: gl.glUniform2uiv(c.location, n, udata.data()); break;
        case 3: gl.glUniform3uiv(c.location, n, udata.data()); break;
        default: gl.glUniform4uiv(c.location, n, udata.data()); break;
      }
    } else {
      switch (rows) {
        case 1: gl.glUniform1iv(c.location, n, idata.data()); break;
        case 2: gl.glUniform2iv(c.location, n, idata.data()); break;
        case 3: gl.glUniform3iv(c.location, n, idata.data()); break;
        default: gl.glUniform4iv(c.location, n, idata.data()); break;
      }
    }
  }
}

// One element of a vertex as the game's programs see it.
struct GameElement {
  uint8_t usage, usageIndex;
  // One to four components, or GL_BGRA, which glVertexAttribPointer accepts in place of a count.
  GLint size;
  GLenum type;
  GLboolean normalized;
  uint32_t offset;
};

// The elements of fvf bits or of a layout, by usage.
void VertexElements(uint32_t fvf, std::vector<GameElement>* out) {
  out->clear();
  // The same argument carries either a layout's handle or fvf bits; a known layout wins.
  if (const LayoutRecord* layout = FindLayout(fvf)) {
    for (const DeviceVertexElement& e : layout->elements) {
      GameElement g{e.usage, e.usageIndex, 4, GL_FLOAT, GL_FALSE, e.offset};
      // The float types count up from one component, so the type's value plus one is the size.
      if (e.type <= DEVDECLTYPE_FLOAT4) {
        g.size = e.type + 1;
      } else if (e.type == DEVDECLTYPE_COLOR) {
        // Colour bytes are stored blue first. GL_BGRA swaps them into red, green, blue, alpha
        // order and is valid only with normalized data.
        g.size = GL_BGRA;
        g.type = GL_UNSIGNED_BYTE;
        g.normalized = GL_TRUE;
      } else {
        // Any other type is read as four bytes without scaling, so a byte of 3 reaches the shader
        // as 3.0.
        g.type = GL_UNSIGNED_BYTE;
      }
      out->push_back(g);
    }
    return;
  }
  // Fvf fields are packed in a fixed order, so the tests below must keep theirs. Position, normal,
  // diffuse and texture coordinates start at 0, 12, 24 and 28.
  uint32_t at = 0;
  if (fvf & DEVFVF_XYZRHW) {
    out->push_back({DEVDECLUSAGE_POSITIONT, 0, 4, GL_FLOAT, GL_FALSE, at});
    at += 16;
  } else {
    out->push_back({DEVDECLUSAGE_POSITION, 0, 3, GL_FLOAT, GL_FALSE, at});
    at += 12;
  }
  if (fvf & DEVFVF_NORMAL) {
    out->push_back({DEVDECLUSAGE_NORMAL, 0, 3, GL_FLOAT, GL_FALSE, at});
    at += 12;
  }
  if (fvf & DEVFVF_DIFFUSE) {
    out->push_back({DEVDECLUSAGE_COLOR, 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, at});
    at += 4;
  }
  if (fvf & DEVFVF_TEX1) out->push_back({DEVDECLUSAGE_TEXCOORD, 0, 2, GL_FLOAT, GL_FALSE, at});
}

}  // namespace

// The pointer leads into the table, so it must not be kept across Device_CreateProgram, which can
// grow the table and move its entries.
GameProgram* FindGameProgram(DeviceProgram id) {
  if (id == 0 || id >= g_programs.size() || !g_programs[id].used) return nullptr;
  return &g_programs[id];
}

// The GL objects go with the context; programs link again when next drawn.
void ForgetGamePrograms(bool deleteNames) {
  for (GameProgram& p : g_programs) {
    // Without deleteNames the names are just dropped and no GL call is made.
    if (deleteNames && p.name) gl.glDeleteProgram(p.name);
    p.name = 0;
    p.failed = false;
    p.dirty[0] = p.dirty[1] = true;
  }
}

bool UseGameProgram(int kind) {
  DeviceState& d = g_device;
  GameProgram* p = FindGameProgram(d.gameProgram);
  // A link made here has no log to report to; failure shows only as false, and nothing has been
  // drawn or bound.
  if (!p || !LinkGameProgram(*p, nullptr)) return false;
  if (d.currentProgram != p->name) {
    gl.glUseProgram(p->name);
    d.currentProgram = p->name;
  }
  for (int stage = 0; stage < 2; ++stage) {
    // Each stage has its own flag, so changing a pixel constant does not resend the vertex
    // constants.
    if (!p->dirty[stage]) continue;
    p->dirty[stage] = false;
    SendGameConstants(*p, stage);
  }
  float bx, by;
  PixelBias(kind == DEVPT_LINELIST || kind == DEVPT_LINESTRIP, &bx, &by);
  // The bias depends on the primitive kind and the alpha values on render states, neither covered
  // by the dirty flags, so they are sent at every call.
  gl.glUniform2f(p->pixelBias, bx, by);
  const uint32_t* s = d.renderStates;
  gl.glUniform1i(p->alphaFunc, s[DEVRS_ALPHATESTENABLE] ? static_cast<GLint>(s[DEVRS_ALPHAFUNC]) : 8);
  // Only the low byte counts, and it is sent unscaled: 0x1FF becomes 255.0.
  gl.glUniform1f(p->alphaRef, static_cast<float>(s[DEVRS_ALPHAREF] & 0xFF));
  return true;
}

// Points every input of the program at the element of its usage; an input
// the vertices lack reads (0, 0, 0, 1), a colour white.
void SetGameLayout(GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf) {
  DeviceState& d = g_device;
  const GameProgram* p = FindGameProgram(d.gameProgram);
  if (!p) return;
  // The fixed pair's layout cache does not describe this one.
  d.layoutBuffer = 0;
  d.layoutOffset = ~uintptr_t(0);
  // Kept between calls to reuse its memory; VertexElements empties it first.
  static std::vector<GameElement> elements;
  VertexElements(fvf, &elements);
  // glVertexAttribPointer records the buffer bound at that moment, so this must come before the
  // loop over the inputs.
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  static GLint maxAttributes = 0;
  if (maxAttributes == 0) gl.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
  // An enabled array overrides the constant set by glVertexAttrib4f, so arrays left from an
  // earlier layout are switched off before inputs are matched.
  for (GLint i = 0; i < std::min<GLint>(maxAttributes, 16); ++i) gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
  for (const DeviceShaderInput& in : p->inputs) {
    if (in.location < 0 || in.location >= maxAttributes) continue;
    const GLuint at = static_cast<GLuint>(in.location);
    const GameElement* found = nullptr;
    for (const GameElement& e : elements) {
      // Transformed and untransformed positions stand in for each other, so a shader asking for
      // one accepts vertices that hold the other. The usage index must still match, and the first
      // match wins.
      const bool sameUsage = e.usage == in.usage ||
                             (in.usage == DEVDECLUSAGE_POSITION && e.usage == DEVDECLUSAGE_POSITIONT) ||
                             (in.usage == DEVDECLUSAGE_POSITIONT && e.usage == DEVDECLUSAGE_POSITION);
      if (sameUsage && e.usageIndex == in.usageIndex) {
        found = &e;
        break;
      }
    }
    if (found) {
      // With a buffer bound, the pointer argument is a byte offset into it: the start of the
      // vertices plus the element's place in one vertex.
      gl.glVertexAttribPointer(at, found->size, found->type, found->normalized, static_cast<GLsizei>(stride),
                               reinterpret_cast<const void*>(offset + found->offset));
      gl.glEnableVertexAttribArray(at);
    } else if (in.usage == DEVDECLUSAGE_COLOR) {
      gl.glVertexAttrib4f(at, 1, 1, 1, 1);
    } else {
      gl.glVertexAttrib4f(at, 0, 0, 0, 1);
    }
  }
}

}  // namespace gl_device

using namespace gl_device;

DeviceProgram Device_CreateProgram(const DeviceProgramDesc& desc, std::string* log) {
  GameProgram p;
  p.used = true;
  p.vertexGlsl = desc.vertexGlsl;
  p.pixelGlsl = desc.pixelGlsl;
  // Location -1 keeps a constant from being sent until a link finds it.
  for (const DeviceShaderConstant& c : desc.vertexConstants) p.constants[0].push_back({c, -1});
  for (const DeviceShaderConstant& c : desc.pixelConstants) p.constants[1].push_back({c, -1});
  p.inputs = desc.inputs;
  for (int stage = 0; stage < 2; ++stage) {
    p.floats[stage].assign(kDeviceFloatRegisters * 4, 0.0f);
    p.ints[stage].assign(kDeviceIntRegisters * 4, 0);
    p.bools[stage].assign(kDeviceBoolRegisters, 0);
  }
  // The lowest released slot is reused, so an old handle can come to name a new program.
  size_t slot = 1;
  while (slot < g_programs.size() && g_programs[slot].used) ++slot;
  if (slot >= 0x7FFFFFFF) return 0;
  // Without a ready device the program is stored unlinked and its handle returned; compile errors
  // then appear only when UseGameProgram fails.
  if (Device_Ready()) {
    const GLuint previous = g_device.currentProgram;
    const bool linked = LinkGameProgram(p, log);
    // Linking leaves the new program current, so the former one is put back for whatever draws
    // next.
    gl.glUseProgram(previous);
    g_device.currentProgram = previous;
    // The table is still untouched here, so a program that fails to link takes no slot.
    if (!linked) return 0;
  }
  if (slot == g_programs.size()) g_programs.emplace_back();
  g_programs[slot] = std::move(p);
  return static_cast<DeviceProgram>(slot);
}

void Device_ReleaseProgram(DeviceProgram program) {
  GameProgram* p = FindGameProgram(program);
  if (!p) return;
  // Deselected before its slot is freed; otherwise the next program created in that slot would be
  // selected without being asked for.
  if (g_device.gameProgram == program) Device_SetProgram(0);
  if (p->name && Device_Ready()) {
    // GL delays deleting a program that is current. The recorded name is cleared as well, since GL
    // may give the same number to a later program and UseGameProgram would then skip making it
    // current.
    if (g_device.currentProgram == p->name) {
      gl.glUseProgram(0);
      g_device.currentProgram = 0;
    }
    gl.glDeleteProgram(p->name);
  }
  *p = GameProgram{};
}

void Device_SetProgram(DeviceProgram program) {
  DeviceState& d = g_device;
  // An unknown or released handle selects no game program, the same as passing 0.
  if (!FindGameProgram(program)) program = 0;
  if (d.gameProgram == program) return;
  d.gameProgram = program;
  // The two pipelines point the attributes differently.
  d.layoutBuffer = 0;
  d.layoutOffset = ~uintptr_t(0);
  if (program == 0 && Device_Ready()) {
    // SetGameLayout may have enabled arrays at these locations, and they would otherwise stay on
    // for draws without a game program.
    for (GLuint i = 4; i < 16; ++i) gl.glDisableVertexAttribArray(i);
  }
}

DeviceProgram Device_GetProgram() { return g_device.gameProgram; }

void Device_SetShaderConstantF(bool vertex, int start, const float* values, int registers) {
  GameProgram* p = FindGameProgram(g_device.gameProgram);
  if (!p || !values || registers <= 0 || start < 0 || start >= kDeviceFloatRegisters) return;
  const int stage = vertex ? 0 : 1;
  // A run past the end of the file is cut short: four registers starting two before the end copy
  // two. Each register is four floats.
  const int count = std::min(registers, kDeviceFloatRegisters - start);
  std::copy(values, values + static_cast<size_t>(count) * 4, p->floats[stage].begin() + start * 4);
  // Nothing goes to GL here, so any number of changes between draws costs one upload, and
  // constants can be set without a context.
  p->dirty[stage] = true;
}

void Device_SetShaderConstantI(bool vertex, int start, const int32_t* values, int registers) {
  GameProgram* p = FindGameProgram(g_device.gameProgram);
  if (!p || !values || registers <= 0 || start < 0 || start >= kDeviceIntRegisters) return;
  const int stage = vertex ? 0 : 1;
  const int count = std::min(registers, kDeviceIntRegisters - start);
  // As with floats, the source holds four values per register, even for shorter vectors.
  std::copy(values, values + static_cast<size_t>(count) * 4, p->ints[stage].begin() + start * 4);
  p->dirty[stage] = true;
}

void Device_SetShaderConstantB(bool vertex, int start, const int32_t* values, int registers) {
  GameProgram* p = FindGameProgram(g_device.gameProgram);
  if (!p || !values || registers <= 0 || start < 0 || start >= kDeviceBoolRegisters) return;
  const int stage = vertex ? 0 : 1;
  const int count = std::min(registers, kDeviceBoolRegisters - start);
  // Unlike the other two files, a bool register is a single value, so neither the count nor the
  // start is multiplied by four.
  std::copy(values, values + count, p->bools[stage].begin() + start);
  p->dirty[stage] = true;
}

// Takes a handle rather than using the selected program, and reads the register file, so it
// returns values not yet sent to GL. On false, out is left as it was.
bool Device_GetShaderConstantF(DeviceProgram program, bool vertex, int index, float out[4]) {
  const GameProgram* p = FindGameProgram(program);
  if (!p || index < 0 || index >= kDeviceFloatRegisters) return false;
  std::copy_n(p->floats[vertex ? 0 : 1].begin() + index * 4, 4, out);
  return true;
}

bool Device_GetShaderConstantI(DeviceProgram program, bool vertex, int index, int32_t out[4]) {
  const GameProgram* p = FindGameProgram(program);
  if (!p || index < 0 || index >= kDeviceIntRegisters) return false;
  std::copy_n(p->ints[vertex ? 0 : 1].begin() + index * 4, 4, out);
  return true;
}

bool Device_GetShaderConstantB(DeviceProgram program, bool vertex, int index, int32_t* out) {
  const GameProgram* p = FindGameProgram(program);
  // The value comes back as it was set, not reduced to 0 or 1; that happens only when it is sent.
  if (!p || index < 0 || index >= kDeviceBoolRegisters) return false;
  *out = p->bools[vertex ? 0 : 1][static_cast<size_t>(index)];
  return true;
}
