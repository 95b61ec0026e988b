// The fixed-function states, drawn by shader variants (gl_shaders.h) compiled
// for each set of states in use, and their values (device_state.h).
#include "platform/gl/device_state.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gl_shaders.h"

namespace gl_device {

namespace {

// Elements 0, 5, 10 and 15 are the diagonal whether the matrix is read by rows or by columns, so
// storage order does not matter here.
void Identity(float m[16]) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// DEVBLEND_ZERO and any value not listed end as GL_ZERO. The two BOTH values are not listed
// either: they set both factors at once, so ApplyBlend replaces them before calling this. The SRC1
// factors read the fragment shader's second colour output.
GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case DEVBLEND_ONE: return GL_ONE;
    case DEVBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case DEVBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case DEVBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case DEVBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case DEVBLEND_DESTALPHA: return GL_DST_ALPHA;
    case DEVBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case DEVBLEND_DESTCOLOR: return GL_DST_COLOR;
    case DEVBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case DEVBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case DEVBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case DEVBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    case DEVBLEND_SRCCOLOR2: return GL_SRC1_COLOR;
    case DEVBLEND_INVSRCCOLOR2: return GL_ONE_MINUS_SRC1_COLOR;
    default: return GL_ZERO;
  }
}

// The values count from 1, so 4 gives kFuncs[3], GL_LEQUAL. The range check keeps 0 from reading
// before the table; anything outside 1 to 8 lets every fragment pass.
GLenum CompareFunc(uint32_t v) {
  static const GLenum kFuncs[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v >= 1 && v <= 8 ? kFuncs[v - 1] : GL_ALWAYS;
}

// Also counted from 1. Values 4 and 5 stop at the ends of the stencil range, while 7 and 8 wrap
// round; a value outside the table leaves the stencil buffer as it is.
GLenum StencilOp(uint32_t v) {
  static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return v >= 1 && v <= 8 ? kOps[v - 1] : GL_KEEP;
}

// GL takes both factors in one call, so a change of either state sends the pair. A BOTH source
// value overrides the destination in the local copies alone: the stored destination survives and
// counts again once the source becomes an ordinary factor.
void ApplyBlend() {
  uint32_t src = g_device.renderStates[DEVRS_SRCBLEND];
  uint32_t dest = g_device.renderStates[DEVRS_DESTBLEND];
  if (src == DEVBLEND_BOTHSRCALPHA) {
    src = DEVBLEND_SRCALPHA;
    dest = DEVBLEND_INVSRCALPHA;
  } else if (src == DEVBLEND_BOTHINVSRCALPHA) {
    src = DEVBLEND_INVSRCALPHA;
    dest = DEVBLEND_SRCALPHA;
  }
  gl.glBlendFuncSeparate(BlendFactor(src), BlendFactor(dest), BlendFactor(src), BlendFactor(dest));
}

// GL groups the six stencil states into two calls, so a change of one sends them all again.
// glStencilOp takes its operations in the order stencil fail, depth fail, pass. The write mask has
// a GL call of its own and is left to ApplyRenderState.
void ApplyStencil() {
  const uint32_t* s = g_device.renderStates;
  gl.glStencilFunc(CompareFunc(s[DEVRS_STENCILFUNC]), static_cast<GLint>(s[DEVRS_STENCILREF]), s[DEVRS_STENCILMASK]);
  gl.glStencilOp(StencilOp(s[DEVRS_STENCILFAIL]), StencilOp(s[DEVRS_STENCILZFAIL]), StencilOp(s[DEVRS_STENCILPASS]));
}

void ApplyCull() {
  // Faces are judged as they appear on the screen. The upper-left origin of
  // the clip control inverts GL's facing along with y, so GL's winding is
  // the screen's: counter-clockwise faces are GL's front ones.
  const uint32_t c = g_device.renderStates[DEVRS_CULLMODE];
  if (c == DEVCULL_CW || c == DEVCULL_CCW) {
    gl.glEnable(GL_CULL_FACE);
    gl.glFrontFace(GL_CCW);
    // Front faces are the counter-clockwise ones, so culling those drops GL_FRONT and culling
    // clockwise ones drops GL_BACK.
    gl.glCullFace(c == DEVCULL_CCW ? GL_FRONT : GL_BACK);
  } else {
    gl.glDisable(GL_CULL_FACE);
  }
}

// Sends one stored state to GL. It reads the value from renderStates, so the caller stores it
// first, keeps the index below 256 and has a context. States that share a GL call share a case.
void ApplyRenderState(uint32_t state) {
  const uint32_t v = g_device.renderStates[state];
  switch (state) {
    case DEVRS_ZENABLE: v ? gl.glEnable(GL_DEPTH_TEST) : gl.glDisable(GL_DEPTH_TEST); break;
    case DEVRS_FILLMODE:
      gl.glPolygonMode(GL_FRONT_AND_BACK, v == DEVFILL_POINT ? GL_POINT : v == DEVFILL_WIREFRAME ? GL_LINE : GL_FILL);
      break;
    case DEVRS_ZWRITEENABLE: gl.glDepthMask(v ? GL_TRUE : GL_FALSE); break;
    case DEVRS_SRCBLEND:
    case DEVRS_DESTBLEND: ApplyBlend(); break;
    case DEVRS_CULLMODE: ApplyCull(); break;
    case DEVRS_ZFUNC: gl.glDepthFunc(CompareFunc(v)); break;
    case DEVRS_ALPHABLENDENABLE: v ? gl.glEnable(GL_BLEND) : gl.glDisable(GL_BLEND); break;
    case DEVRS_STENCILENABLE: v ? gl.glEnable(GL_STENCIL_TEST) : gl.glDisable(GL_STENCIL_TEST); break;
    case DEVRS_STENCILFAIL:
    case DEVRS_STENCILZFAIL:
    case DEVRS_STENCILPASS:
    case DEVRS_STENCILFUNC:
    case DEVRS_STENCILREF:
    case DEVRS_STENCILMASK: ApplyStencil(); break;
    case DEVRS_STENCILWRITEMASK: gl.glStencilMask(v); break;
    case DEVRS_COLORWRITEENABLE: ApplyColourMask(); break;
    case DEVRS_BLENDFACTOR:
      // The colour is packed as ARGB with alpha in the top byte, while GL wants red first:
      // 0x80FF0000 becomes (1, 0, 0, 0.502).
      gl.glBlendColor(static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(v & 0xFF) / 255.0f, static_cast<float>(v >> 24) / 255.0f);
      break;
    // No GL call exists for these in the core profile. VariantKey reads some of them afresh at
    // each draw, and SendUniforms passes on others as values, which is why the uniforms have to be
    // marked.
    default: g_device.uniformsDirty = true; break;  // shader-side states
  }
}

// Direct3D's default device state.
void ResetStateValues() {
  uint32_t* s = g_device.renderStates;
  // States not named below stay 0, which turns off blending, the alpha test, the stencil test and
  // fog. All of this changes memory alone; ApplyAllStates is what carries the fixed states to GL.
  std::memset(s, 0, sizeof(g_device.renderStates));
  s[DEVRS_ZENABLE] = 1;
  s[DEVRS_FILLMODE] = DEVFILL_SOLID;
  s[DEVRS_SHADEMODE] = DEVSHADE_GOURAUD;
  s[DEVRS_ZWRITEENABLE] = 1;
  s[DEVRS_SRCBLEND] = DEVBLEND_ONE;
  s[DEVRS_DESTBLEND] = DEVBLEND_ZERO;
  s[DEVRS_CULLMODE] = DEVCULL_CCW;
  s[DEVRS_ZFUNC] = DEVCMP_LESSEQUAL;
  s[DEVRS_ALPHAFUNC] = DEVCMP_ALWAYS;
  // Float states are kept as the bits of the float in an integer slot, and StateFloat turns them
  // back.
  s[DEVRS_FOGEND] = 0x3F800000;  // 1.0f
  s[DEVRS_FOGDENSITY] = 0x3F800000;
  s[DEVRS_STENCILFAIL] = s[DEVRS_STENCILZFAIL] = s[DEVRS_STENCILPASS] = DEVSTENCILOP_KEEP;
  s[DEVRS_STENCILFUNC] = DEVCMP_ALWAYS;
  s[DEVRS_STENCILMASK] = s[DEVRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  s[DEVRS_LIGHTING] = 1;
  s[DEVRS_COLORWRITEENABLE] = 15;
  // Direct3D starts the constant blend colour white; GL starts it black.
  s[DEVRS_BLENDFACTOR] = 0xFFFFFFFF;
  Identity(g_device.world);
  Identity(g_device.view);
  Identity(g_device.projection);
  std::fill(std::begin(g_device.textures), std::end(g_device.textures), 0u);
  g_device.modulate = true;
  for (int i = 0; i < kDeviceLights; ++i) {
    g_device.lights[i] = DeviceLight{};
    g_device.lightOn[i] = false;
  }
  for (SamplerValues& v : g_device.samplerValues) v = SamplerValues{};
  // The values above were written without passing through ApplyRenderState, so programs that
  // already hold older ones must be told.
  g_device.uniformsDirty = true;
}

// Turns the key's bits into defines placed before the shared shader sources, then links the pair
// and looks up its uniforms. Key 472 (8 + 16 + 3 << 6 + 1 << 8) gives TEXTURED 1, MODULATE 1,
// FOG_MODE 3 and FOG_SOURCE 1. On failure nothing is left in GL and p.name is 0; on success the
// new program is the current one.
bool BuildProgram(Program& p, uint32_t key) {
  const int fogMode = static_cast<int>((key >> kVariantFogModeShift) & 3);
  const int fogSource = static_cast<int>((key >> kVariantFogSourceShift) & 3);
  // GLSL wants the version directive ahead of everything but comments and blank space, so it leads
  // the defines and the sources follow them.
  std::string defines = "#version 330 core\n";
  defines += (key & kVariantFlat) ? "#define SHADE flat\n" : "#define SHADE\n";
  defines += "#define PRETRANSFORMED " + std::to_string((key & kVariantPretransformed) ? 1 : 0) + "\n";
  defines += "#define LIT " + std::to_string((key & kVariantLit) ? 1 : 0) + "\n";
  defines += "#define TEXTURED " + std::to_string((key & kVariantTextured) ? 1 : 0) + "\n";
  defines += "#define MODULATE " + std::to_string((key & kVariantModulate) ? 1 : 0) + "\n";
  defines += "#define ALPHA_TEST " + std::to_string((key & kVariantAlphaTest) ? 1 : 0) + "\n";
  defines += "#define FOG_MODE " + std::to_string(fogMode) + "\n";
  defines += "#define FOG_SOURCE " + std::to_string(fogSource) + "\n";
  defines += "#define WORLD_IDENTITY " + std::to_string((key & kVariantWorldIdentity) ? 1 : 0) + "\n";
  defines += "#define VIEW_TRANSLATION " + std::to_string((key & kVariantViewTranslation) ? 1 : 0) + "\n";
  GLuint vs = CompileShader(GL_VERTEX_SHADER, defines + kDeviceVertexShader);
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, defines + kDeviceFragmentShader);
  // One of the two may have compiled although the other failed, and it has to be deleted here
  // because no program owns it yet.
  if (!vs || !fs) {
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return false;
  }
  p.name = gl.glCreateProgram();
  gl.glAttachShader(p.name, vs);
  gl.glAttachShader(p.name, fs);
  gl.glLinkProgram(p.name);
  // GL keeps an attached shader alive until its program goes, so deleting both now leaves nothing
  // to free later but the program.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint ok = 0;
  gl.glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl.glDeleteProgram(p.name);
    p.name = 0;
    return false;
  }
  // A uniform that the variant does not use has location -1. GL ignores a value sent to -1, and
  // SendUniforms also takes it as the sign to skip a whole group.
  auto at = [&](const char* n) { return gl.glGetUniformLocation(p.name, n); };
  p.world = at("u_world");
  p.view = at("u_view");
  p.projection = at("u_projection");
  p.viewport = at("u_viewport");
  p.pixelBias = at("u_pixelBias");
  p.clipScale = at("u_clipScale");
  p.ambient = at("u_ambient");
  p.lightOn = at("u_lightOn");
  p.lightType = at("u_lightType");
  p.lightColour = at("u_lightColour");
  p.lightPosition = at("u_lightPosition");
  p.lightDirection = at("u_lightDirection");
  p.lightRange = at("u_lightRange");
  p.lightAttenuation = at("u_lightAttenuation");
  p.texture = at("u_texture");
  p.alphaFunc = at("u_alphaFunc");
  p.alphaRef = at("u_alphaRef");
  p.fogColour = at("u_fogColour");
  p.fogStart = at("u_fogStart");
  p.fogEnd = at("u_fogEnd");
  p.fogDensity = at("u_fogDensity");
  // glUniform calls act on the program in use, so it must be current before its first values are
  // set.
  gl.glUseProgram(p.name);
  if (p.texture >= 0) gl.glUniform1i(p.texture, 0);
  // These two starting values equal the defaults of pixelBiasSent and clipScaleSent. UseProgram
  // compares against those fields, so the two must agree or a needed update would be skipped.
  gl.glUniform2f(p.pixelBias, 0.0f, 0.0f);
  gl.glUniform1f(p.clipScale, 1.0f);
  g_device.currentProgram = p.name;
  return true;
}

// Copies the bits instead of converting the number: 0x3F800000 reads as 1.0, where a cast would
// give 1065353216.
float StateFloat(uint32_t state) {
  float f;
  std::memcpy(&f, &g_device.renderStates[state], sizeof f);
  return f;
}

// The key of the variant that draws with the device's states now.
uint32_t VariantKey(uint32_t fvf) {
  const DeviceState& d = g_device;
  const uint32_t* s = d.renderStates;
  bool pretransformed, normal, uv;
  // A registered layout takes precedence over the bits of fvf, which then serve as its identifier.
  // Such vertices count as untransformed, and their inputs tell whether there are normals and
  // texture coordinates.
  if (const LayoutRecord* layout = FindLayout(fvf)) {
    pretransformed = false;
    normal = layout->inputs[1].present;
    uv = layout->inputs[3].present;
  } else {
    pretransformed = (fvf & DEVFVF_XYZRHW) != 0;
    normal = (fvf & DEVFVF_NORMAL) != 0;
    uv = (fvf & DEVFVF_TEX1) != 0;
  }
  uint32_t key = 0;
  if (s[DEVRS_SHADEMODE] == DEVSHADE_FLAT) key |= kVariantFlat;
  if (pretransformed) key |= kVariantPretransformed;
  // Lighting needs a normal, so vertices without one are drawn unlit even while the lighting state
  // is on.
  if (!pretransformed && normal && s[DEVRS_LIGHTING]) key |= kVariantLit;
  // Most 2D drawing leaves the world transform alone: its variant skips the
  // multiply, which changes no value (identity rows give each coordinate back
  // exactly).
  bool identity = !pretransformed;
  // Indices divisible by 5 are the diagonal. The test is exact, so a matrix that is off by a
  // rounding error takes the full multiply. Pretransformed vertices start with false and get
  // neither shortcut bit.
  for (int i = 0; i < 16 && identity; ++i) identity = d.world[i] == (i % 5 == 0 ? 1.0f : 0.0f);
  if (identity) key |= kVariantWorldIdentity;
  // A view that only moves (the 2D view at angle 0), after an identity world,
  // is an addition: its other terms are exact zeros.
  bool moves = identity;
  // Elements 12 to 14 hold the movement and may be anything; element 15 is checked below. A view
  // that moves by (-320, -240) over an identity world sets both bits, 1024 + 2048.
  for (int i = 0; i < 16 && moves; ++i) moves = i >= 12 || d.view[i] == (i % 5 == 0 ? 1.0f : 0.0f);
  if (moves && d.view[15] == 1.0f) key |= kVariantViewTranslation;
  // The modulate bit is set together with the textured bit and not without it, so switching the
  // blending while nothing is textured does not compile another variant.
  if (d.textures[0] != 0 && uv) key |= kVariantTextured | (d.modulate ? kVariantModulate : 0u);
  if (s[DEVRS_ALPHATESTENABLE]) key |= kVariantAlphaTest;
  // Table fog reads depth for an orthographic projection and eye distance
  // otherwise; vertex fog the eye z, or the eye distance with range fog.
  uint32_t fogMode = 0, fogSource = 0;
  if (s[DEVRS_FOGENABLE]) {
    // With these two elements at 0 and 1, depth adds nothing to the clip w and a plain
    // orthographic matrix gives w = 1. A perspective matrix has a nonzero element 11.
    const bool orthographic = d.projection[11] == 0.0f && d.projection[15] == 1.0f;
    // Table fog wins when both kinds are set.
    if (s[DEVRS_FOGTABLEMODE] != DEVFOG_NONE) {
      fogMode = s[DEVRS_FOGTABLEMODE];
      fogSource = orthographic ? 0 : 1;
    } else if (s[DEVRS_FOGVERTEXMODE] != DEVFOG_NONE) {
      fogMode = s[DEVRS_FOGVERTEXMODE];
      fogSource = s[DEVRS_RANGEFOGENABLE] ? 2 : 1;
    }
  }
  // Modes other than exponential and linear fog as the squared exponential.
  if (fogMode != 0 && fogMode != 1 && fogMode != 3) fogMode = 2;
  // A source that makes no difference is cleared, so that states which draw alike share one key
  // and one program.
  if (fogMode == 0 || pretransformed) fogSource = 0;
  // A smooth, unlit sprite with a modulated texture, an identity world, a moving view and no fog
  // or alpha test gives 8 + 16 + 1024 + 2048 = 3096.
  return key | fogMode << kVariantFogModeShift | fogSource << kVariantFogSourceShift;
}

// Sends every value the variant uses, whichever of them changed. The program must already be in
// use, which UseProgram sees to before calling.
void SendUniforms(const Program& p) {
  const uint32_t* s = g_device.renderStates;
  // The matrices go as they are stored, without a transpose. GL reads them by columns, so elements
  // 12 to 14 become the column that moves a point.
  gl.glUniformMatrix4fv(p.world, 1, GL_FALSE, g_device.world);
  gl.glUniformMatrix4fv(p.view, 1, GL_FALSE, g_device.view);
  gl.glUniformMatrix4fv(p.projection, 1, GL_FALSE, g_device.projection);
  // An empty viewport is sent as 1 by 1, as PixelBias also takes it, so the shader is not given a
  // size of zero.
  const float viewport[4] = {static_cast<float>(g_device.viewport[0]), static_cast<float>(g_device.viewport[1]),
                             static_cast<float>(std::max(1, g_device.viewport[2])),
                             static_cast<float>(std::max(1, g_device.viewport[3]))};
  gl.glUniform4fv(p.viewport, 1, viewport);
  // A location here means that the variant is lit. The lights are regrouped from one record each
  // into one array for each property, since each uniform array is sent by its own call.
  if (p.lightOn >= 0) {
    float ambient[4];
    ArgbToFloats(s[DEVRS_AMBIENT], ambient);
    gl.glUniform4fv(p.ambient, 1, ambient);
    GLint on[kDeviceLights], type[kDeviceLights];
    float colour[kDeviceLights * 4], position[kDeviceLights * 3], direction[kDeviceLights * 3],
        range[kDeviceLights], attenuation[kDeviceLights * 3];
    for (int i = 0; i < kDeviceLights; ++i) {
      const DeviceLight& l = g_device.lights[i];
      on[i] = g_device.lightOn[i];
      type[i] = l.type;
      std::memcpy(colour + i * 4, l.colour, sizeof l.colour);
      std::memcpy(position + i * 3, l.position, sizeof l.position);
      std::memcpy(direction + i * 3, l.direction, sizeof l.direction);
      range[i] = l.range;
      std::memcpy(attenuation + i * 3, l.attenuation, sizeof l.attenuation);
    }
    gl.glUniform1iv(p.lightOn, kDeviceLights, on);
    gl.glUniform1iv(p.lightType, kDeviceLights, type);
    gl.glUniform4fv(p.lightColour, kDeviceLights, colour);
    gl.glUniform3fv(p.lightPosition, kDeviceLights, position);
    gl.glUniform3fv(p.lightDirection, kDeviceLights, direction);
    gl.glUniform1fv(p.lightRange, kDeviceLights, range);
    gl.glUniform3fv(p.lightAttenuation, kDeviceLights, attenuation);
  }
  if (p.alphaFunc >= 0) {
    gl.glUniform1i(p.alphaFunc, static_cast<GLint>(s[DEVRS_ALPHAFUNC]));
    // The reference goes as a number from 0 to 255, not as a fraction, and higher bits are
    // dropped: 0x180 is sent as 128.
    gl.glUniform1f(p.alphaRef, static_cast<float>(s[DEVRS_ALPHAREF] & 0xFF));
  }
  if (p.fogColour >= 0) {
    float fog[4];
    ArgbToFloats(s[DEVRS_FOGCOLOR], fog);
    gl.glUniform4fv(p.fogColour, 1, fog);
    gl.glUniform1f(p.fogStart, StateFloat(DEVRS_FOGSTART));
    gl.glUniform1f(p.fogEnd, StateFloat(DEVRS_FOGEND));
    gl.glUniform1f(p.fogDensity, StateFloat(DEVRS_FOGDENSITY));
  }
}

}  // namespace

// Bits 1, 2, 4 and 8 are red, green, blue and alpha, so 15 writes everything and 7 leaves the
// target's alpha alone.
void ApplyColourMask() {
  const uint32_t m = g_device.renderStates[DEVRS_COLORWRITEENABLE];
  gl.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

// Brings a context up to the states kept in memory. One state stands for each group: the source
// blend sends both factors, and the stencil function sends all six stencil states. The context and
// the sampler objects must exist.
void ApplyAllStates() {
  for (uint32_t state :
       {DEVRS_ZENABLE, DEVRS_FILLMODE, DEVRS_ZWRITEENABLE, DEVRS_SRCBLEND, DEVRS_CULLMODE, DEVRS_ZFUNC,
        DEVRS_ALPHABLENDENABLE, DEVRS_STENCILENABLE, DEVRS_STENCILFUNC, DEVRS_STENCILWRITEMASK,
        DEVRS_COLORWRITEENABLE, DEVRS_BLENDFACTOR}) {
    ApplyRenderState(state);
  }
  for (int stage = 0; stage < kDeviceStages; ++stage) {
    GLuint s = g_device.samplers[stage];
    const SamplerValues& v = g_device.samplerValues[stage];
    gl.glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, v.magFilter);
    gl.glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, v.minFilter);
    gl.glSamplerParameteri(s, GL_TEXTURE_WRAP_S, v.wrapS);
    gl.glSamplerParameteri(s, GL_TEXTURE_WRAP_T, v.wrapT);
    // A bound sampler object overrides the texture's own parameters. It stays bound to its unit,
    // so Device_SetSamplerState can change it in place without binding it again.
    gl.glBindSampler(stage, s);
  }
}

// Returns 0 when compiling fails, with the shader already deleted; otherwise the caller owns the
// shader and deletes it.
GLuint CompileShader(GLenum kind, const std::string& source) {
  GLuint shader = gl.glCreateShader(kind);
  const char* text = source.c_str();
  gl.glShaderSource(shader, 1, &text, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    gl.glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Gives red, green, blue, alpha from 0 to 1: 0x80FF4000 becomes (1, 0.251, 0, 0.502).
void ArgbToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Direct3D samples at whole pixel coordinates, GL at half ones: every vertex
// moves by half a pixel. A hair less than half, so that shapes whose edges fall
// exactly between two sample points take the pixel Direct3D's top-left rule
// gives them.
// Lines are rasterised from their start point on, so they take no half-pixel
// move: a line lights its first pixel and leaves out its last, as Direct3D's.
void PixelBias(bool line, float* x, float* y) {
  // The result is in clip units, where 2 spans the viewport. A triangle moves 0.4921875 pixels,
  // which is about 0.001538 across a width of 640. A line keeps just the small part, -1/128 of a
  // pixel. The y move is negated because clip y points up while pixel rows count down.
  const float kShift = (line ? 0.0f : 0.5f) - 1.0f / 128.0f;
  const int w = std::max(1, g_device.viewport[2]);
  const int h = std::max(1, g_device.viewport[3]);
  *x = kShift * 2.0f / static_cast<float>(w);
  *y = -kShift * 2.0f / static_cast<float>(h);
}

// The variant for the key, compiled on first use; null when it cannot be.
Program* FindVariant(uint32_t key) {
  DeviceState& d = g_device;
  // Runs of draws with unchanged states end here without a search of the map.
  if (d.lastProgram && d.lastKey == key) return d.lastProgram;
  auto at = d.programs.find(key);
  if (at == d.programs.end()) {
    Program p;
    // Building may change the program in use, so after a failure both GL and its record go back to
    // the earlier one. A failed key is not stored, so the next draw that needs it tries to compile
    // again.
    const GLuint previous = d.currentProgram;
    if (!BuildProgram(p, key)) {
      gl.glUseProgram(previous);
      d.currentProgram = previous;
      return nullptr;
    }
    at = d.programs.emplace(key, p).first;
  }
  // An unordered_map does not move its elements when it grows, so this pointer outlives later
  // insertions. Code that empties the map must clear lastProgram too.
  d.lastProgram = &at->second;
  d.lastKey = key;
  return d.lastProgram;
}

// Makes the variant for the draw current with the device's values; false
// when it cannot be compiled (the draw is left out).
bool UseProgram(int kind, uint32_t fvf) {
  DeviceState& d = g_device;
  Program* p = FindVariant(VariantKey(fvf));
  if (!p) return false;
  // Many changes between draws count as one new generation. If it goes from 5 to 6, the program
  // used now gets the values at once, and another that was last sent 5 gets them when it is next
  // used.
  if (d.uniformsDirty) {
    ++d.uniformGeneration;
    d.uniformsDirty = false;
  }
  if (d.currentProgram != p->name) {
    gl.glUseProgram(p->name);
    d.currentProgram = p->name;
  }
  float bias[2];
  PixelBias(kind == DEVPT_LINELIST || kind == DEVPT_LINESTRIP, &bias[0], &bias[1]);
  // The bias depends on the viewport and on whether lines are drawn, so it can differ between
  // draws without a state change. It is therefore compared by value for each program, apart from
  // the generation.
  if (bias[0] != p->pixelBiasSent[0] || bias[1] != p->pixelBiasSent[1]) {
    gl.glUniform2f(p->pixelBias, bias[0], bias[1]);
    p->pixelBiasSent[0] = bias[0];
    p->pixelBiasSent[1] = bias[1];
  }
  const bool wide = WideViewport(kind);
  UseViewport(wide);
  // Halving the clip coordinates undoes the doubled viewport. A point at x = 1 lies w / 2 from the
  // centre of a viewport w wide, and 0.5 in one 2w wide lies at the same distance. The scale and
  // the viewport must change together.
  const float scale = wide ? 0.5f : 1.0f;
  if (scale != p->clipScaleSent) {
    gl.glUniform1f(p->clipScale, scale);
    p->clipScaleSent = scale;
  }
  // A new program has generation 0 and the device starts at 1, so its first use sends everything.
  if (p->generation != d.uniformGeneration) {
    SendUniforms(*p);
    p->generation = d.uniformGeneration;
  }
  return true;
}

// Points the shader inputs at a buffer, from a registered layout or from the bits of fvf. It works
// on the vertex array that is bound at the time.
void SetLayout(GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf) {
  DeviceState& d = g_device;
  // These four values stand for what the vertex array holds. Code that changes its attributes by
  // another route must change or reset them, or this return would leave the wrong layout in place.
  if (d.layoutBuffer == buffer && d.layoutOffset == offset && d.layoutStride == stride && d.layoutFvf == fvf) return;
  d.layoutBuffer = buffer;
  d.layoutOffset = offset;
  d.layoutStride = stride;
  d.layoutFvf = fvf;
  // glVertexAttribPointer remembers the buffer bound here, so the binding has to come before the
  // pointers.
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  uintptr_t at = offset;
  const GLsizei s = static_cast<GLsizei>(stride);
  if (const LayoutRecord* layout = FindLayout(fvf)) {
    // An input the layout lacks reads one constant for all vertices: position and texture
    // coordinate (0, 0, 0, 1), a zero normal and a white colour.
    static const float kDefaults[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}};
    for (GLuint i = 0; i < 4; ++i) {
      const LayoutAttribute& a = layout->inputs[i];
      if (a.present) {
        gl.glVertexAttribPointer(i, a.size, a.type, a.normalized, s, reinterpret_cast<const void*>(at + a.offset));
        gl.glEnableVertexAttribArray(i);
      } else {
        gl.glDisableVertexAttribArray(i);
        gl.glVertexAttrib4f(i, kDefaults[i][0], kDefaults[i][1], kDefaults[i][2], kDefaults[i][3]);
      }
    }
    return;
  }
  // Without a layout the fields are packed in a fixed order, and `at` steps over each one present.
  // Position, normal, colour and texture coordinate start at 0, 12, 24 and 28; with a four-float
  // position, colour and texture coordinate start at 16 and 20.
  if (fvf & DEVFVF_XYZRHW) {
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(at));
    at += 16;
  } else {
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(at));
    at += 12;
  }
  gl.glEnableVertexAttribArray(0);
  if (fvf & DEVFVF_NORMAL) {
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(at));
    gl.glEnableVertexAttribArray(1);
    at += 12;
  } else {
    gl.glDisableVertexAttribArray(1);
    gl.glVertexAttrib4f(1, 0, 0, 0, 0);
  }
  if (fvf & DEVFVF_DIFFUSE) {
    // An ARGB colour lies in little-endian memory as blue, green, red, alpha. GL_BGRA puts the
    // channels in order, and GL accepts it for bytes only when they are normalized.
    gl.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<const void*>(at));
    gl.glEnableVertexAttribArray(2);
    at += 4;
  } else {
    gl.glDisableVertexAttribArray(2);
    gl.glVertexAttrib4f(2, 1, 1, 1, 1);
  }
  if (fvf & DEVFVF_TEX1) {
    gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(at));
    gl.glEnableVertexAttribArray(3);
  } else {
    gl.glDisableVertexAttribArray(3);
    gl.glVertexAttrib4f(3, 0, 0, 0, 1);
  }
}

GLenum PrimitiveMode(int kind) {
  switch (kind) {
    case DEVPT_LINELIST: return GL_LINES;
    case DEVPT_LINESTRIP: return GL_LINE_STRIP;
    case DEVPT_TRIANGLELIST: return GL_TRIANGLES;
    case DEVPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case DEVPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_POINTS;
  }
}

// The device's states as a new or reset device has them; the transforms of a
// reset device stay.
void ResetStates(bool keepTransforms) {
  // ResetStateValues overwrites the transforms with identities, so they are copied out first and
  // put back when they are to stay.
  float world[16], view[16], projection[16];
  std::memcpy(world, g_device.world, sizeof world);
  std::memcpy(view, g_device.view, sizeof view);
  std::memcpy(projection, g_device.projection, sizeof projection);
  ResetStateValues();
  if (keepTransforms) {
    std::memcpy(g_device.world, world, sizeof world);
    std::memcpy(g_device.view, view, sizeof view);
    std::memcpy(g_device.projection, projection, sizeof projection);
  }
}

}  // namespace gl_device

using namespace gl_device;

void Device_SetRenderState(DeviceRenderState state, uint32_t value) {
  ++g_stats.renderStates;
  // The call is counted even when it is ignored. The bound keeps the index inside renderStates.
  if (!g_device.exists || state >= 256) return;
  g_device.renderStates[state] = value;
  // Without a context the value is just kept, and ApplyAllStates can send it later. The uniforms
  // are marked here since ApplyRenderState does not run to do it.
  if (g_device.ready) {
    ApplyRenderState(state);
  } else {
    g_device.uniformsDirty = true;
  }
}

void Device_SetSamplerState(int stage, DeviceSamplerState state, uint32_t value) {
  ++g_stats.samplerStates;
  if (!g_device.exists || stage < 0 || stage >= kDeviceStages) return;
  SamplerValues& v = g_device.samplerValues[stage];
  GLenum name;
  GLint* field;
  // Each case stores the GL value and notes which parameter it belongs to, for the one call at the
  // end. Filters other than linear become nearest, and address modes other than clamp become
  // repeat. An unknown state returns with nothing changed.
  switch (state) {
    case DEVSAMP_MAGFILTER:
      name = GL_TEXTURE_MAG_FILTER;
      field = &v.magFilter;
      *field = value == DEVTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
      break;
    case DEVSAMP_MINFILTER:
      name = GL_TEXTURE_MIN_FILTER;
      field = &v.minFilter;
      *field = value == DEVTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
      break;
    case DEVSAMP_ADDRESSU:
      name = GL_TEXTURE_WRAP_S;
      field = &v.wrapS;
      *field = value == DEVTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
      break;
    case DEVSAMP_ADDRESSV:
      name = GL_TEXTURE_WRAP_T;
      field = &v.wrapT;
      *field = value == DEVTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
      break;
    default:
      return;
  }
  if (g_device.ready) gl.glSamplerParameteri(g_device.samplers[stage], name, *field);
}

void Device_SetTransform(DeviceTransform which, const float matrix[16]) {
  ++g_stats.transforms;
  if (!g_device.exists) return;
  // Anything other than the view or the projection sets the world transform.
  float* m = which == DEVTS_VIEW ? g_device.view : which == DEVTS_PROJECTION ? g_device.projection : g_device.world;
  std::memcpy(m, matrix, sizeof(float) * 16);
  g_device.uniformsDirty = true;
}

// The flag is part of the variant's key, so the next textured draw may switch to another program.
void Device_SetTextureBlending(bool modulate) {
  g_device.modulate = modulate;
  g_device.uniformsDirty = true;
}

// The light is copied, so the caller's record need not last. Setting it does not turn it on;
// Device_EnableLight does that separately.
void Device_SetLight(int index, const DeviceLight& light) {
  if (index < 0 || index >= kDeviceLights) return;
  g_device.lights[index] = light;
  g_device.uniformsDirty = true;
}

void Device_EnableLight(int index, bool on) {
  if (index < 0 || index >= kDeviceLights) return;
  g_device.lightOn[index] = on;
  g_device.uniformsDirty = true;
}

// Either pointer may be null when that part is not wanted. A bad index returns false and leaves
// both outputs untouched.
bool Device_GetLight(int index, DeviceLight* light, bool* on) {
  if (index < 0 || index >= kDeviceLights) return false;
  if (light) *light = g_device.lights[index];
  if (on) *on = g_device.lightOn[index];
  return true;
}

// The colour is given as it was set, packed as ARGB; after a reset it is 0.
uint32_t Device_GetAmbient() { return g_device.renderStates[DEVRS_AMBIENT]; }
