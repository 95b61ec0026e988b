#include "platform/gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl_context.h"
#include "platform/gl_shaders.h"

namespace {

GLFunctions gl;

constexpr int kTargets = 4;

struct TextureRecord {
  GLuint name = 0;
  GLuint framebuffer = 0;  // made when the texture is first a target or read
  // A multisampled target draws into these; its texture gets the drawing
  // when resolved (msDirty: drawn since).
  GLuint msFramebuffer = 0;
  GLuint msColour = 0;
  bool msDirty = false;
  int width = 0;
  int height = 0;
  bool renderTarget = false;
  bool used = false;
  // Pixels written before the context was made (rows of width, no gaps);
  // empty when none were.
  std::vector<uint8_t> early;
};

// Locks write into a copy in memory; the unlock sends the written bytes.
struct VertexBufferRecord {
  GLuint name = 0;
  uint32_t bytes = 0;
  bool dynamic = false;
  bool used = false;
  bool mapped = false;
  uint32_t lockOffset = 0;
  uint32_t lockSize = 0;
  uint32_t lockFlags = 0;
  std::vector<uint8_t> shadow;
};

// One input of the fixed-function shader as a layout feeds it.
struct LayoutAttribute {
  bool present = false;
  GLint size = 0;
  GLenum type = GL_FLOAT;
  GLboolean normalized = GL_FALSE;
  uint32_t offset = 0;
};

// Shader inputs: 0 position, 1 normal, 2 colour, 3 texture coordinate.
struct LayoutRecord {
  uint32_t stride = 0;
  LayoutAttribute inputs[4];
  std::vector<DeviceVertexElement> elements;  // all of them, for the game's programs
};

// One variant of the fixed-function pair (see gl_shaders.h), by its key.
struct Program {
  GLuint name = 0;
  GLint world = -1, view = -1, projection = -1, viewport = -1, pixelBias = -1, clipScale = -1;
  GLint ambient = -1, lightOn = -1, lightType = -1, lightColour = -1, lightPosition = -1, lightDirection = -1,
        lightRange = -1, lightAttenuation = -1;
  GLint texture = -1, alphaFunc = -1, alphaRef = -1, fogColour = -1, fogStart = -1, fogEnd = -1, fogDensity = -1;
  // The device's uniform generation the values were sent for (0: none yet).
  uint64_t generation = 0;
  float pixelBiasSent[2] = {0.0f, 0.0f};
  float clipScaleSent = 1.0f;
};

// The bits of a variant's key.
enum : uint32_t {
  kVariantFlat = 1,
  kVariantPretransformed = 2,
  kVariantLit = 4,
  kVariantTextured = 8,
  kVariantModulate = 16,
  kVariantAlphaTest = 32,
  kVariantFogModeShift = 6,  // two bits
  kVariantFogSourceShift = 8,  // two bits
  kVariantWorldIdentity = 1024,
  kVariantViewTranslation = 2048,
};

// The sampler parameters of a stage, as GL values.
struct SamplerValues {
  GLint magFilter = GL_NEAREST;
  GLint minFilter = GL_NEAREST;
  GLint wrapS = GL_REPEAT;
  GLint wrapT = GL_REPEAT;
};

struct DeviceState {
  bool exists = false;
  // The GL context and the device's objects exist. A device made with its
  // context deferred keeps every state and texture in memory until something
  // needs GL (a clear, a draw, a read-back, the caps), then makes the context
  // and sends them all.
  bool ready = false;
  bool offscreen = true;
  std::string description;
  std::string vendor;
  int glMajor = 0, glMinor = 0;
  DeviceCaps caps;
  int maxTextureSize = 0;
  int maxViewport[2] = {0, 0};
  // Triangles are drawn through a GL viewport twice the size of the device's,
  // centred on it, with clip coordinates halved: see WideViewport.
  bool viewportWide = false;
  int width = 0, height = 0;
  bool vsync = false;
  bool alternateSync = false;
  bool depth16 = false;
  // Samples of each pixel of the back buffer and the targets (0: none), and
  // the levels the renderer gives (known once it has a context).
  int samples = 0;
  uint32_t sampleLevels = 0;
  GLuint backFramebuffer = 0, backColour = 0, depthStencil = 0;
  // The window's own framebuffer has the back buffer's formats (8 bits of
  // alpha, depth and stencil), so a frame may be drawn straight into it.
  bool windowFits = false;
  // A test run stands for a driver whose back buffer is undefined after a
  // swap: it tells an age of 0 and holds a colour no frame drew.
  bool windowLosesFrame = false;
  // Target 0 of none is the window's framebuffer rather than the back
  // buffer: nothing is copied at present. Its rows run bottom to top, so
  // while it is bound the clip control's origin is the lower left
  // (lowerLeft) and rectangles given from the top are turned over.
  bool inWindow = false;
  bool lowerLeft = false;
  // A whole clear of the window's depth or stencil buffer waits for the
  // first draw that tests them (a 2D frame never does): the DEVCLEAR_ bits
  // still to clear, and their values.
  uint32_t windowClearPending = 0;
  float windowClearZ = 1.0f;
  uint32_t windowClearStencil = 0;
  // A multisampled back buffer resolves into this one (backDirty: drawn
  // since).
  GLuint resolveFramebuffer = 0, resolveColour = 0;
  bool backDirty = false;
  // Writes into a multisampled target's texture reach its samples through
  // this pair.
  GLuint copyProgram = 0, copyVertexArray = 0;
  // The frame's framebuffer while targets beyond the first are set: the
  // targets it was put together for, and the colour outputs it draws.
  GLuint outputsFramebuffer = 0;
  DeviceTexture outputsTargets[kTargets] = {};
  uint32_t outputsDrawn = 0;
  GLuint scratchFramebuffer = 0;
  GLuint vertexArray = 0, streamBuffer = 0;
  // The index list of quads: 0-1-2, 2-3-0 for each, bound with the vertex array.
  GLuint quadIndices = 0;
  uint32_t streamBytes = 0;
  GLuint samplers[kDeviceStages] = {};
  // The fixed-function variants compiled so far, by key, and the last used.
  std::unordered_map<uint32_t, Program> programs;
  Program* lastProgram = nullptr;
  uint32_t lastKey = ~0u;
  // What the shaders and the fixed state need, kept for each draw.
  uint32_t renderStates[256] = {};
  float world[16], view[16], projection[16];
  DeviceTexture textures[kDeviceStages] = {};
  // Target 0 (0: the back buffer), then the targets of the other colour
  // outputs (0: none).
  DeviceTexture targets[kTargets] = {};
  int viewport[4] = {0, 0, 0, 0};
  float depthRange[2] = {0.0f, 1.0f};
  SamplerValues samplerValues[kDeviceStages];
  bool modulate = true;
  DeviceLight lights[kDeviceLights];
  bool lightOn[kDeviceLights] = {};
  // Set by every state change; each program takes the new values when used
  // (the generation counts the changes).
  bool uniformsDirty = true;
  uint64_t uniformGeneration = 1;
  GLuint currentProgram = 0;
  // The game's program in force (0: the device's own pair).
  DeviceProgram gameProgram = 0;
  // The last vertex layout set on the vertex array.
  GLuint layoutBuffer = 0;
  uintptr_t layoutOffset = ~uintptr_t(0);
  uint32_t layoutStride = 0, layoutFvf = 0;
};

DeviceState g_device;
// Creations still to refuse (a test's stand-in for a device out of memory).
int g_failVertexBufferCreations = 0;
// Device creations and resets still to refuse (a test's stand-in for a
// driver that refuses them).
int g_failCreations = 0;
int g_failResets = 0;
DeviceStats g_stats;
std::vector<TextureRecord> g_textures(1);
std::vector<VertexBufferRecord> g_buffers(1);
uint32_t g_nextLayout = 1;

// Never destroyed: formats still held at process end release their layouts
// whatever the order of static destruction.
std::unordered_map<uint32_t, LayoutRecord>& Layouts() {
  static auto* layouts = new std::unordered_map<uint32_t, LayoutRecord>;
  return *layouts;
}

const LayoutRecord* FindLayout(uint32_t fvf) {
  if (!(fvf & DEVFVF_LAYOUT)) return nullptr;
  const auto at = Layouts().find(fvf & ~DEVFVF_LAYOUT);
  return at == Layouts().end() ? nullptr : &at->second;
}

void Identity(float m[16]) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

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

GLenum CompareFunc(uint32_t v) {
  static const GLenum kFuncs[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v >= 1 && v <= 8 ? kFuncs[v - 1] : GL_ALWAYS;
}

GLenum StencilOp(uint32_t v) {
  static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return v >= 1 && v <= 8 ? kOps[v - 1] : GL_KEEP;
}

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

void ApplyStencil() {
  const uint32_t* s = g_device.renderStates;
  gl.glStencilFunc(CompareFunc(s[DEVRS_STENCILFUNC]), static_cast<GLint>(s[DEVRS_STENCILREF]), s[DEVRS_STENCILMASK]);
  gl.glStencilOp(StencilOp(s[DEVRS_STENCILFAIL]), StencilOp(s[DEVRS_STENCILZFAIL]), StencilOp(s[DEVRS_STENCILPASS]));
}

void ApplyColourMask() {
  const uint32_t m = g_device.renderStates[DEVRS_COLORWRITEENABLE];
  gl.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

void ApplyCull() {
  // Faces are judged as they appear on the screen. The upper-left origin of
  // the clip control inverts GL's facing along with y, so GL's winding is
  // the screen's: counter-clockwise faces are GL's front ones.
  const uint32_t c = g_device.renderStates[DEVRS_CULLMODE];
  if (c == DEVCULL_CW || c == DEVCULL_CCW) {
    gl.glEnable(GL_CULL_FACE);
    gl.glFrontFace(GL_CCW);
    gl.glCullFace(c == DEVCULL_CCW ? GL_FRONT : GL_BACK);
  } else {
    gl.glDisable(GL_CULL_FACE);
  }
}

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
      gl.glBlendColor(static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(v & 0xFF) / 255.0f, static_cast<float>(v >> 24) / 255.0f);
      break;
    default: g_device.uniformsDirty = true; break;  // shader-side states
  }
}

// Direct3D's default device state.
void ResetStateValues() {
  uint32_t* s = g_device.renderStates;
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
  g_device.uniformsDirty = true;
}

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
    gl.glBindSampler(stage, s);
  }
}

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

bool BuildProgram(Program& p, uint32_t key) {
  const int fogMode = static_cast<int>((key >> kVariantFogModeShift) & 3);
  const int fogSource = static_cast<int>((key >> kVariantFogSourceShift) & 3);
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
  if (!vs || !fs) {
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return false;
  }
  p.name = gl.glCreateProgram();
  gl.glAttachShader(p.name, vs);
  gl.glAttachShader(p.name, fs);
  gl.glLinkProgram(p.name);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint ok = 0;
  gl.glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl.glDeleteProgram(p.name);
    p.name = 0;
    return false;
  }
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
  gl.glUseProgram(p.name);
  if (p.texture >= 0) gl.glUniform1i(p.texture, 0);
  gl.glUniform2f(p.pixelBias, 0.0f, 0.0f);
  gl.glUniform1f(p.clipScale, 1.0f);
  g_device.currentProgram = p.name;
  return true;
}

float StateFloat(uint32_t state) {
  float f;
  std::memcpy(&f, &g_device.renderStates[state], sizeof f);
  return f;
}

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
  const float kShift = (line ? 0.0f : 0.5f) - 1.0f / 128.0f;
  const int w = std::max(1, g_device.viewport[2]);
  const int h = std::max(1, g_device.viewport[3]);
  *x = kShift * 2.0f / static_cast<float>(w);
  *y = -kShift * 2.0f / static_cast<float>(h);
}

// The key of the variant that draws with the device's states now.
uint32_t VariantKey(uint32_t fvf) {
  const DeviceState& d = g_device;
  const uint32_t* s = d.renderStates;
  bool pretransformed, normal, uv;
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
  if (!pretransformed && normal && s[DEVRS_LIGHTING]) key |= kVariantLit;
  // Most 2D drawing leaves the world transform alone: its variant skips the
  // multiply, which changes no value (identity rows give each coordinate back
  // exactly).
  bool identity = !pretransformed;
  for (int i = 0; i < 16 && identity; ++i) identity = d.world[i] == (i % 5 == 0 ? 1.0f : 0.0f);
  if (identity) key |= kVariantWorldIdentity;
  // A view that only moves (the 2D view at angle 0), after an identity world,
  // is an addition: its other terms are exact zeros.
  bool moves = identity;
  for (int i = 0; i < 16 && moves; ++i) moves = i >= 12 || d.view[i] == (i % 5 == 0 ? 1.0f : 0.0f);
  if (moves && d.view[15] == 1.0f) key |= kVariantViewTranslation;
  if (d.textures[0] != 0 && uv) key |= kVariantTextured | (d.modulate ? kVariantModulate : 0u);
  if (s[DEVRS_ALPHATESTENABLE]) key |= kVariantAlphaTest;
  // Table fog reads depth for an orthographic projection and eye distance
  // otherwise; vertex fog the eye z, or the eye distance with range fog.
  uint32_t fogMode = 0, fogSource = 0;
  if (s[DEVRS_FOGENABLE]) {
    const bool orthographic = d.projection[11] == 0.0f && d.projection[15] == 1.0f;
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
  if (fogMode == 0 || pretransformed) fogSource = 0;
  return key | fogMode << kVariantFogModeShift | fogSource << kVariantFogSourceShift;
}

// The variant for the key, compiled on first use; null when it cannot be.
Program* FindVariant(uint32_t key) {
  DeviceState& d = g_device;
  if (d.lastProgram && d.lastKey == key) return d.lastProgram;
  auto at = d.programs.find(key);
  if (at == d.programs.end()) {
    Program p;
    const GLuint previous = d.currentProgram;
    if (!BuildProgram(p, key)) {
      gl.glUseProgram(previous);
      d.currentProgram = previous;
      return nullptr;
    }
    at = d.programs.emplace(key, p).first;
  }
  d.lastProgram = &at->second;
  d.lastKey = key;
  return d.lastProgram;
}

void SendUniforms(const Program& p) {
  const uint32_t* s = g_device.renderStates;
  gl.glUniformMatrix4fv(p.world, 1, GL_FALSE, g_device.world);
  gl.glUniformMatrix4fv(p.view, 1, GL_FALSE, g_device.view);
  gl.glUniformMatrix4fv(p.projection, 1, GL_FALSE, g_device.projection);
  const float viewport[4] = {static_cast<float>(g_device.viewport[0]), static_cast<float>(g_device.viewport[1]),
                             static_cast<float>(std::max(1, g_device.viewport[2])),
                             static_cast<float>(std::max(1, g_device.viewport[3]))};
  gl.glUniform4fv(p.viewport, 1, viewport);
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

bool WideViewport(int kind);
void UseViewport(bool wide);

// Makes the variant for the draw current with the device's values; false
// when it cannot be compiled (the draw is left out).
bool UseProgram(int kind, uint32_t fvf) {
  DeviceState& d = g_device;
  Program* p = FindVariant(VariantKey(fvf));
  if (!p) return false;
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
  if (bias[0] != p->pixelBiasSent[0] || bias[1] != p->pixelBiasSent[1]) {
    gl.glUniform2f(p->pixelBias, bias[0], bias[1]);
    p->pixelBiasSent[0] = bias[0];
    p->pixelBiasSent[1] = bias[1];
  }
  const bool wide = WideViewport(kind);
  UseViewport(wide);
  const float scale = wide ? 0.5f : 1.0f;
  if (scale != p->clipScaleSent) {
    gl.glUniform1f(p->clipScale, scale);
    p->clipScaleSent = scale;
  }
  if (p->generation != d.uniformGeneration) {
    SendUniforms(*p);
    p->generation = d.uniformGeneration;
  }
  return true;
}

void SetLayout(GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf) {
  DeviceState& d = g_device;
  if (d.layoutBuffer == buffer && d.layoutOffset == offset && d.layoutStride == stride && d.layoutFvf == fvf) return;
  d.layoutBuffer = buffer;
  d.layoutOffset = offset;
  d.layoutStride = stride;
  d.layoutFvf = fvf;
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  uintptr_t at = offset;
  const GLsizei s = static_cast<GLsizei>(stride);
  if (const LayoutRecord* layout = FindLayout(fvf)) {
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

// --- the game's programs ---

struct GameConstant {
  DeviceShaderConstant desc;
  GLint location = -1;
};

struct GameProgram {
  bool used = false;
  std::string vertexGlsl, pixelGlsl;
  std::vector<GameConstant> constants[2];  // vertex, pixel
  std::vector<DeviceShaderInput> inputs;
  GLuint name = 0;
  bool failed = false;  // linking failed: draws with it draw nothing
  GLint pixelBias = -1;
  GLint alphaFunc = -1, alphaRef = -1;
  // The colour outputs the pixel program writes, a bit for each location.
  uint32_t outputs = 1;
  // Register files of the two stages, and whether they changed since GL had them.
  std::vector<float> floats[2];
  std::vector<int32_t> ints[2];
  std::vector<int32_t> bools[2];
  bool dirty[2] = {true, true};
};

std::vector<GameProgram> g_programs(1);

GameProgram* FindGameProgram(DeviceProgram id) {
  if (id == 0 || id >= g_programs.size() || !g_programs[id].used) return nullptr;
  return &g_programs[id];
}

// The GL objects go with the context; programs link again when next drawn.
void ForgetGamePrograms(bool deleteNames) {
  for (GameProgram& p : g_programs) {
    if (deleteNames && p.name) gl.glDeleteProgram(p.name);
    p.name = 0;
    p.failed = false;
    p.dirty[0] = p.dirty[1] = true;
  }
}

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
  gl.glUseProgram(name);
  g_device.currentProgram = name;
  p.pixelBias = gl.glGetUniformLocation(name, "qz_pixelBias");
  p.alphaFunc = gl.glGetUniformLocation(name, "qz_alphaFunc");
  p.alphaRef = gl.glGetUniformLocation(name, "qz_alphaRef");
  // The compiler names the pixel program's colour outputs by their index.
  p.outputs = 0;
  for (int i = 0; i < kTargets; ++i) {
    const GLint at = gl.glGetFragDataLocation(name, ("qz_o_COLOR" + std::to_string(i)).c_str());
    if (at >= 0 && at < kTargets) p.outputs |= 1u << at;
  }
  for (auto& stage : p.constants) {
    for (GameConstant& c : stage) {
      c.location = gl.glGetUniformLocation(name, c.desc.glName.c_str());
      if (c.desc.registerSet == DEVREG_SAMPLER && c.location >= 0) gl.glUniform1i(c.location, c.desc.registerIndex);
    }
  }
  p.dirty[0] = p.dirty[1] = true;
  return true;
}

// Sends one stage's constants from its register files.
void SendGameConstants(GameProgram& p, int stage) {
  std::vector<float> fdata;
  std::vector<int32_t> idata;
  std::vector<uint32_t> udata;
  for (const GameConstant& c : p.constants[stage]) {
    const DeviceShaderConstant& d = c.desc;
    if (c.location < 0 || d.registerSet == DEVREG_SAMPLER) continue;
    const int cols = std::clamp(d.glColumns, 1, 4);
    const int rows = std::clamp(d.glRows, 1, 4);
    const int per = cols * rows;
    const size_t total = static_cast<size_t>(per) * static_cast<size_t>(std::max(d.elements, 1));
    // Component (column j, row r) of element e, from the register files.
    auto reg = [&](int e, int j, int r, int* index, int* component) {
      const int base = d.registerIndex + e * d.registersPerElement;
      if (d.registersAreRows) {
        *index = base + r;
        *component = j;
      } else {
        *index = base + j;
        *component = r;
      }
    };
    if (d.registerSet == DEVREG_FLOAT) {
      fdata.assign(total, 0.0f);
      for (int e = 0; e < d.elements; ++e) {
        for (int j = 0; j < cols; ++j) {
          for (int r = 0; r < rows; ++r) {
            int index, component;
            reg(e, j, r, &index, &component);
            if (index >= 0 && index < kDeviceFloatRegisters) {
              fdata[static_cast<size_t>(e * per + j * rows + r)] = p.floats[stage][static_cast<size_t>(index * 4 + component)];
            }
          }
        }
      }
      const GLsizei n = d.elements;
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

bool UseGameProgram(int kind) {
  DeviceState& d = g_device;
  GameProgram* p = FindGameProgram(d.gameProgram);
  if (!p || !LinkGameProgram(*p, nullptr)) return false;
  if (d.currentProgram != p->name) {
    gl.glUseProgram(p->name);
    d.currentProgram = p->name;
  }
  for (int stage = 0; stage < 2; ++stage) {
    if (!p->dirty[stage]) continue;
    p->dirty[stage] = false;
    SendGameConstants(*p, stage);
  }
  float bx, by;
  PixelBias(kind == DEVPT_LINELIST || kind == DEVPT_LINESTRIP, &bx, &by);
  gl.glUniform2f(p->pixelBias, bx, by);
  const uint32_t* s = d.renderStates;
  gl.glUniform1i(p->alphaFunc, s[DEVRS_ALPHATESTENABLE] ? static_cast<GLint>(s[DEVRS_ALPHAFUNC]) : 8);
  gl.glUniform1f(p->alphaRef, static_cast<float>(s[DEVRS_ALPHAREF] & 0xFF));
  return true;
}

// One element of a vertex as the game's programs see it.
struct GameElement {
  uint8_t usage, usageIndex;
  GLint size;
  GLenum type;
  GLboolean normalized;
  uint32_t offset;
};

// The elements of fvf bits or of a layout, by usage.
void VertexElements(uint32_t fvf, std::vector<GameElement>* out) {
  out->clear();
  if (const LayoutRecord* layout = FindLayout(fvf)) {
    for (const DeviceVertexElement& e : layout->elements) {
      GameElement g{e.usage, e.usageIndex, 4, GL_FLOAT, GL_FALSE, e.offset};
      if (e.type <= DEVDECLTYPE_FLOAT4) {
        g.size = e.type + 1;
      } else if (e.type == DEVDECLTYPE_COLOR) {
        g.size = GL_BGRA;
        g.type = GL_UNSIGNED_BYTE;
        g.normalized = GL_TRUE;
      } else {
        g.type = GL_UNSIGNED_BYTE;
      }
      out->push_back(g);
    }
    return;
  }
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

// Points every input of the program at the element of its usage; an input
// the vertices lack reads (0, 0, 0, 1), a colour white.
void SetGameLayout(GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf) {
  DeviceState& d = g_device;
  const GameProgram* p = FindGameProgram(d.gameProgram);
  if (!p) return;
  // The fixed pair's layout cache does not describe this one.
  d.layoutBuffer = 0;
  d.layoutOffset = ~uintptr_t(0);
  static std::vector<GameElement> elements;
  VertexElements(fvf, &elements);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  static GLint maxAttributes = 0;
  if (maxAttributes == 0) gl.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
  for (GLint i = 0; i < std::min<GLint>(maxAttributes, 16); ++i) gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
  for (const DeviceShaderInput& in : p->inputs) {
    if (in.location < 0 || in.location >= maxAttributes) continue;
    const GLuint at = static_cast<GLuint>(in.location);
    const GameElement* found = nullptr;
    for (const GameElement& e : elements) {
      const bool sameUsage = e.usage == in.usage ||
                             (in.usage == DEVDECLUSAGE_POSITION && e.usage == DEVDECLUSAGE_POSITIONT) ||
                             (in.usage == DEVDECLUSAGE_POSITIONT && e.usage == DEVDECLUSAGE_POSITION);
      if (sameUsage && e.usageIndex == in.usageIndex) {
        found = &e;
        break;
      }
    }
    if (found) {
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

TextureRecord* FindTexture(DeviceTexture t) {
  if (t == 0 || t >= g_textures.size() || !g_textures[t].used) return nullptr;
  return &g_textures[t];
}

void ApplyViewport();

GLenum DepthAttachment() { return g_device.depth16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT; }

// Direct3D draws into a target with the shared depth buffer when it fits.
bool DepthFits(const TextureRecord& r) { return r.width <= g_device.width && r.height <= g_device.height; }

// The framebuffer of the texture itself, made on first use: what a target
// shows is read, sampled and copied through it, and a target without
// samples is drawn through it.
GLuint TextureFramebuffer(TextureRecord& r) {
  if (!r.framebuffer) {
    gl.glGenFramebuffers(1, &r.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.name, 0);
    if (g_device.samples == 0 && DepthFits(r)) {
      gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(), GL_RENDERBUFFER, g_device.depthStencil);
    }
  }
  return r.framebuffer;
}

// Draws a texture into every sample of a multisampled framebuffer of its
// size, the device's states untouched afterwards.
bool MakeCopyProgram() {
  DeviceState& d = g_device;
  if (d.copyProgram) return true;
  static const char kVertex[] =
      "#version 330 core\n"
      "void main() {\n"
      "  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);\n"
      "}\n";
  static const char kFragment[] =
      "#version 330 core\n"
      "uniform sampler2D u_source;\n"
      "out vec4 o_colour;\n"
      "void main() { o_colour = texelFetch(u_source, ivec2(gl_FragCoord.xy), 0); }\n";
  GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertex);
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, kFragment);
  if (!vs || !fs) {
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return false;
  }
  GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, fs);
  gl.glLinkProgram(program);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint ok = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl.glDeleteProgram(program);
    return false;
  }
  gl.glUseProgram(program);
  gl.glUniform1i(gl.glGetUniformLocation(program, "u_source"), kDeviceStages);
  gl.glUseProgram(d.currentProgram);
  gl.glGenVertexArrays(1, &d.copyVertexArray);
  d.copyProgram = program;
  return true;
}

void CopyIntoSamples(GLuint texture, GLuint framebuffer, int width, int height) {
  DeviceState& d = g_device;
  if (!MakeCopyProgram()) return;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.glViewport(0, 0, width, height);
  for (const GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST}) gl.glDisable(cap);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.glUseProgram(d.copyProgram);
  gl.glActiveTexture(GL_TEXTURE0 + kDeviceStages);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  gl.glBindSampler(kDeviceStages, 0);
  gl.glBindVertexArray(d.copyVertexArray);
  gl.glDrawArrays(GL_TRIANGLES, 0, 3);
  gl.glBindVertexArray(d.vertexArray);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glUseProgram(d.currentProgram);
  ApplyAllStates();
  ApplyViewport();
}

// The multisampled storage of a target, made on first use from what its
// texture holds.
GLuint SampledFramebuffer(TextureRecord& r) {
  DeviceState& d = g_device;
  if (!r.msFramebuffer) {
    gl.glGenRenderbuffers(1, &r.msColour);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, r.msColour);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, d.samples, GL_RGBA8, r.width, r.height);
    gl.glGenFramebuffers(1, &r.msFramebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, r.msFramebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r.msColour);
    if (DepthFits(r)) gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(), GL_RENDERBUFFER, d.depthStencil);
    CopyIntoSamples(r.name, r.msFramebuffer, r.width, r.height);
    r.msDirty = false;
  }
  return r.msFramebuffer;
}

// The back buffer: the window's framebuffer (0) while the frame is drawn
// there, else the device's own.
GLuint BackFramebuffer() { return g_device.inWindow ? 0 : g_device.backFramebuffer; }

// A rectangle's first row as GL counts it in the framebuffer bound now:
// the window's rows run from the bottom.
int BoundRowY(int y, int height) { return g_device.lowerLeft ? g_device.height - y - height : y; }

// The framebuffer that draws into a target (0: the back buffer).
GLuint DrawFramebuffer(DeviceTexture t) {
  TextureRecord* r = FindTexture(t);
  if (!r) return BackFramebuffer();
  return g_device.samples ? SampledFramebuffer(*r) : TextureFramebuffer(*r);
}

bool ExtraTargets() {
  const DeviceTexture* t = g_device.targets;
  return t[1] != 0 || t[2] != 0 || t[3] != 0;
}

void AttachColour(int index, DeviceTexture t) {
  DeviceState& d = g_device;
  const GLenum at = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index);
  TextureRecord* r = FindTexture(t);
  if (!r) {
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, at, GL_RENDERBUFFER, index == 0 ? d.backColour : 0);
  } else if (d.samples > 0) {
    SampledFramebuffer(*r);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, d.outputsFramebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, at, GL_RENDERBUFFER, r->msColour);
  } else {
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, at, GL_TEXTURE_2D, r->name, 0);
  }
}

// The framebuffer of every target: target 0 with its depth buffer as the
// first colour output, the other targets as the outputs of their index.
GLuint OutputsFramebuffer() {
  DeviceState& d = g_device;
  if (!d.outputsFramebuffer) {
    gl.glGenFramebuffers(1, &d.outputsFramebuffer);
    std::fill(std::begin(d.outputsTargets), std::end(d.outputsTargets), ~0u);
  }
  if (std::equal(std::begin(d.targets), std::end(d.targets), std::begin(d.outputsTargets))) {
    return d.outputsFramebuffer;
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, d.outputsFramebuffer);
  for (int i = 0; i < kTargets; ++i) AttachColour(i, d.targets[i]);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  const TextureRecord* first = FindTexture(d.targets[0]);
  if (!first || DepthFits(*first)) {
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(), GL_RENDERBUFFER, d.depthStencil);
  }
  std::copy(std::begin(d.targets), std::end(d.targets), d.outputsTargets);
  // Only the first output is drawn until a draw asks for more.
  const GLenum first1[kTargets] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE};
  gl.glDrawBuffers(kTargets, first1);
  d.outputsDrawn = 1;
  return d.outputsFramebuffer;
}

// The framebuffer the frame draws into.
GLuint FrameFramebuffer() {
  if (ExtraTargets()) return OutputsFramebuffer();
  return DrawFramebuffer(g_device.targets[0]);
}

// Draws the outputs of the mask (bit i: output i) into their targets; the
// others are left alone. Only the framebuffer of every target has more
// than one.
void DrawOutputs(uint32_t mask) {
  DeviceState& d = g_device;
  if (!ExtraTargets()) return;
  mask |= 1;
  for (int i = 1; i < kTargets; ++i) {
    if (d.targets[i] == 0) mask &= ~(1u << i);
  }
  if (mask == d.outputsDrawn) return;
  GLenum buffers[kTargets];
  for (int i = 0; i < kTargets; ++i) buffers[i] = (mask >> i) & 1 ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
  gl.glDrawBuffers(kTargets, buffers);
  d.outputsDrawn = mask;
}

void BindFrame() {
  const GLuint framebuffer = FrameFramebuffer();
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // Clip space keeps y up on the screen either way; the viewport's rows
  // follow the framebuffer's.
  const bool lower = framebuffer == 0;
  if (lower != g_device.lowerLeft) {
    g_device.lowerLeft = lower;
    gl.glClipControl(lower ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    ApplyViewport();
  }
}

void BlitWhole(GLuint from, GLuint to, int width, int height) {
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// A target's texture (the back buffer's resolved copy) takes what was drawn
// into its samples.
void Resolve(TextureRecord& r) {
  if (!r.msDirty || !r.msFramebuffer) return;
  r.msDirty = false;
  BlitWhole(r.msFramebuffer, TextureFramebuffer(r), r.width, r.height);
  BindFrame();
}

void ResolveBack() {
  DeviceState& d = g_device;
  if (!d.backDirty || !d.resolveFramebuffer) return;
  d.backDirty = false;
  BlitWhole(d.backFramebuffer, d.resolveFramebuffer, d.width, d.height);
  BindFrame();
}

// The framebuffer holding what a target shows, resolved: read-backs and
// copies read it, copies write it (0: the back buffer).
GLuint ShownFramebuffer(DeviceTexture t) {
  TextureRecord* r = FindTexture(t);
  if (!r) {
    if (g_device.inWindow) return 0;
    ResolveBack();
    return g_device.samples ? g_device.resolveFramebuffer : g_device.backFramebuffer;
  }
  Resolve(*r);
  return TextureFramebuffer(*r);
}

// After a write into what a target shows, its samples take it again.
void Resample(DeviceTexture t) {
  DeviceState& d = g_device;
  if (!d.samples) return;
  if (TextureRecord* r = FindTexture(t)) {
    if (r->msFramebuffer) CopyIntoSamples(r->name, r->msFramebuffer, r->width, r->height);
    r->msDirty = false;
  } else if (d.resolveFramebuffer) {
    CopyIntoSamples(d.resolveColour, d.backFramebuffer, d.width, d.height);
    d.backDirty = false;
  }
  BindFrame();
}

// What the frame's targets hold now differs from their resolved copies.
void MarkDrawn() {
  DeviceState& d = g_device;
  if (!d.samples) return;
  for (int i = 0; i < kTargets; ++i) {
    if (TextureRecord* r = FindTexture(d.targets[i])) {
      r->msDirty = true;
    } else if (i == 0) {
      d.backDirty = true;
    }
  }
}

// Textures a draw samples hold what was drawn into them.
void ResolveBoundTextures() {
  for (const DeviceTexture t : g_device.textures) {
    TextureRecord* r = FindTexture(t);
    if (r && r->msDirty) Resolve(*r);
  }
}

// The levels of samples the renderer gives exactly as asked, for colour and
// depth alike.
uint32_t ProbeSampleLevels() {
  GLint most = 0;
  gl.glGetIntegerv(GL_MAX_SAMPLES, &most);
  uint32_t levels = 0;
  for (const int level : {2, 4, 8, 16}) {
    if (level > most) break;
    GLuint buffers[2];
    gl.glGenRenderbuffers(2, buffers);
    bool exact = true;
    const GLenum depth = g_device.depth16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
    const GLenum formats[2] = {GL_RGBA8, depth};
    for (int k = 0; k < 2; ++k) {
      gl.glBindRenderbuffer(GL_RENDERBUFFER, buffers[k]);
      gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, level, formats[k], 4, 4);
      GLint got = 0;
      gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
      exact = exact && got == level;
    }
    gl.glDeleteRenderbuffers(2, buffers);
    while (gl.glGetError() != GL_NO_ERROR) exact = false;
    if (exact) levels |= static_cast<uint32_t>(level);
  }
  return levels;
}

// The depth and stencil of the framebuffer bound (the window's, or the back
// buffer that takes over from it) take the clear that waits for them.
void ClearWindowDepthNow() {
  DeviceState& d = g_device;
  if (!d.windowClearPending) return;
  GLbitfield bits = 0;
  if (d.windowClearPending & DEVCLEAR_ZBUFFER) {
    gl.glDepthMask(GL_TRUE);
    gl.glClearDepth(d.windowClearZ);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (d.windowClearPending & DEVCLEAR_STENCIL) {
    gl.glStencilMask(0xFFFFFFFF);
    gl.glClearStencil(static_cast<GLint>(d.windowClearStencil));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  d.windowClearPending = 0;
  gl.glClear(bits);
  gl.glDepthMask(d.renderStates[DEVRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  gl.glStencilMask(d.renderStates[DEVRS_STENCILWRITEMASK]);
}

// The quads one indexed draw takes: their vertices are numbered in 16 bits.
constexpr int kQuadsPerDraw = 16384;

bool MakeQuadIndices() {
  std::vector<uint16_t> indices(static_cast<size_t>(kQuadsPerDraw) * 6);
  for (int q = 0; q < kQuadsPerDraw; ++q) {
    const uint16_t v = static_cast<uint16_t>(q * 4);
    const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                              static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3), v};
    std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q) * 6);
  }
  gl.glGenBuffers(1, &g_device.quadIndices);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_device.quadIndices);
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                  GL_STATIC_DRAW);
  return gl.glGetError() == GL_NO_ERROR;
}

void Draw(int kind, GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf, int primitiveCount) {
  const int count = Device_VertexCount(kind, primitiveCount);
  if (count <= 0) return;
  // Depth is written only where it is tested, and stencil likewise.
  if (g_device.windowClearPending && g_device.lowerLeft &&
      (g_device.renderStates[DEVRS_ZENABLE] || g_device.renderStates[DEVRS_STENCILENABLE])) {
    ClearWindowDepthNow();
  }
  if ((fvf & DEVFVF_LAYOUT) && !FindLayout(fvf)) return;
  ResolveBoundTextures();
  const bool game = g_device.gameProgram != 0;
  if (game) {
    UseViewport(false);
    if (!UseGameProgram(kind)) return;
    DrawOutputs(FindGameProgram(g_device.gameProgram)->outputs);
  } else {
    if (!UseProgram(kind, fvf)) return;
    DrawOutputs(1);
  }
  auto layout = [&](uintptr_t at) {
    if (game) {
      SetGameLayout(buffer, at, stride, fvf);
    } else {
      SetLayout(buffer, at, stride, fvf);
    }
  };
  if (kind == DEVPT_QUADLIST) {
    // Each run of quads starts its vertices where the index list starts.
    for (int done = 0; done < primitiveCount; done += kQuadsPerDraw) {
      const int quads = std::min(kQuadsPerDraw, primitiveCount - done);
      layout(offset + static_cast<uintptr_t>(done) * 4 * stride);
      gl.glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
    }
  } else {
    layout(offset);
    gl.glDrawArrays(PrimitiveMode(kind), 0, count);
  }
  MarkDrawn();
}

void RecordViewport(int x, int y, int width, int height, float minZ, float maxZ) {
  DeviceState& d = g_device;
  d.viewport[0] = x;
  d.viewport[1] = y;
  d.viewport[2] = width;
  d.viewport[3] = height;
  d.depthRange[0] = minZ;
  d.depthRange[1] = maxZ;
  d.uniformsDirty = true;
  d.viewportWide = false;
}

void ApplyViewport() {
  const DeviceState& d = g_device;
  const int* v = d.viewport;
  const int y = BoundRowY(v[1], v[3]);
  if (d.viewportWide) {
    gl.glViewport(v[0] - v[2] / 2, y - v[3] / 2, v[2] * 2, v[3] * 2);
  } else {
    gl.glViewport(v[0], y, v[2], v[3]);
  }
  gl.glDepthRange(d.depthRange[0], d.depthRange[1]);
}

// Whether a draw of the kind may go through the wide viewport. The half-pixel
// moves leave a vertex on the left or top edge of the viewport a fraction of
// a pixel outside it, and a software renderer then sends the whole batch
// through its clipper, which costs more than drawing it. A viewport twice as
// large with clip coordinates halved (both exact in floating point) puts such
// vertices inside while every window coordinate stays the same to the bit;
// the viewport must cover the framebuffer whole, whose edges then clip as the
// viewport did. Lines and points keep the plain viewport, clipped as before.
bool WideViewport(int kind) {
  const DeviceState& d = g_device;
  if (kind != DEVPT_TRIANGLELIST && kind != DEVPT_TRIANGLESTRIP && kind != DEVPT_TRIANGLEFAN &&
      kind != DEVPT_QUADLIST) {
    return false;
  }
  if (ExtraTargets()) return false;
  int width = d.width, height = d.height;
  if (const TextureRecord* r = FindTexture(d.targets[0])) {
    width = r->width;
    height = r->height;
  }
  const int* v = d.viewport;
  return v[0] == 0 && v[1] == 0 && v[2] == width && v[3] == height && v[2] % 2 == 0 && v[3] % 2 == 0 &&
         v[2] * 2 <= d.maxViewport[0] && v[3] * 2 <= d.maxViewport[1];
}

void UseViewport(bool wide) {
  if (wide == g_device.viewportWide) return;
  g_device.viewportWide = wide;
  ApplyViewport();
}

// Every target's framebuffers go, their textures keeping what was drawn:
// they are made again for the back buffer's depth buffer and samples.
void ForgetTargetFramebuffers() {
  DeviceState& d = g_device;
  if (d.outputsFramebuffer) gl.glDeleteFramebuffers(1, &d.outputsFramebuffer);
  d.outputsFramebuffer = 0;
  for (TextureRecord& r : g_textures) {
    if (r.msDirty && r.msFramebuffer) BlitWhole(r.msFramebuffer, TextureFramebuffer(r), r.width, r.height);
    r.msDirty = false;
    if (r.framebuffer) gl.glDeleteFramebuffers(1, &r.framebuffer);
    if (r.msFramebuffer) gl.glDeleteFramebuffers(1, &r.msFramebuffer);
    if (r.msColour) gl.glDeleteRenderbuffers(1, &r.msColour);
    r.framebuffer = r.msFramebuffer = r.msColour = 0;
  }
}

// The back buffer of the size with the device's samples and depth format;
// false (the buffers then unusable) when the renderer refuses it.
bool CreateBackBuffer(int width, int height) {
  DeviceState& d = g_device;
  ForgetTargetFramebuffers();
  // A new back buffer is drawn into until the frame asks for the window.
  d.inWindow = false;
  if (d.lowerLeft) {
    d.lowerLeft = false;
    gl.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  }
  if (!d.backFramebuffer) gl.glGenFramebuffers(1, &d.backFramebuffer);
  if (!d.backColour) gl.glGenRenderbuffers(1, &d.backColour);
  if (!d.depthStencil) gl.glGenRenderbuffers(1, &d.depthStencil);
  auto storage = [&](GLuint buffer, GLenum format) {
    gl.glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    if (d.samples > 0) {
      gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, d.samples, format, width, height);
    } else {
      gl.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    }
  };
  storage(d.backColour, GL_RGBA8);
  storage(d.depthStencil, d.depth16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, d.backFramebuffer);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.backColour);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(), GL_RENDERBUFFER, d.depthStencil);
  if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  if (d.samples > 0) {
    if (!d.resolveFramebuffer) gl.glGenFramebuffers(1, &d.resolveFramebuffer);
    if (!d.resolveColour) gl.glGenTextures(1, &d.resolveColour);
    gl.glActiveTexture(GL_TEXTURE0 + kDeviceStages);
    gl.glBindTexture(GL_TEXTURE_2D, d.resolveColour);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, d.resolveFramebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.resolveColour, 0);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  } else {
    if (d.resolveFramebuffer) gl.glDeleteFramebuffers(1, &d.resolveFramebuffer);
    if (d.resolveColour) gl.glDeleteTextures(1, &d.resolveColour);
    d.resolveFramebuffer = d.resolveColour = 0;
  }
  d.width = width;
  d.height = height;
  std::fill(std::begin(d.targets), std::end(d.targets), 0u);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, d.backFramebuffer);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glDepthMask(GL_TRUE);
  gl.glStencilMask(0xFFFFFFFF);
  gl.glClearColor(0, 0, 0, 0);
  gl.glClearDepth(1.0);
  gl.glClearStencil(0);
  gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The cleared samples reach the resolved copy at its first read.
  d.backDirty = d.samples > 0;
  RecordViewport(0, 0, width, height, 0.0f, 1.0f);
  ApplyViewport();
  return true;
}

void ReleaseObjects() {
  DeviceState& d = g_device;
  for (TextureRecord& r : g_textures) {
    if (r.framebuffer) gl.glDeleteFramebuffers(1, &r.framebuffer);
    if (r.msFramebuffer) gl.glDeleteFramebuffers(1, &r.msFramebuffer);
    if (r.msColour) gl.glDeleteRenderbuffers(1, &r.msColour);
    if (r.name) gl.glDeleteTextures(1, &r.name);
  }
  g_textures.assign(1, TextureRecord{});
  for (VertexBufferRecord& b : g_buffers) {
    if (b.name) gl.glDeleteBuffers(1, &b.name);
  }
  g_buffers.assign(1, VertexBufferRecord{});
  for (auto& [key, p] : d.programs) {
    if (p.name) gl.glDeleteProgram(p.name);
  }
  d.programs.clear();
  d.lastProgram = nullptr;
  d.lastKey = ~0u;
  ForgetGamePrograms(true);
  gl.glDeleteSamplers(kDeviceStages, d.samplers);
  if (d.streamBuffer) gl.glDeleteBuffers(1, &d.streamBuffer);
  if (d.quadIndices) gl.glDeleteBuffers(1, &d.quadIndices);
  if (d.vertexArray) gl.glDeleteVertexArrays(1, &d.vertexArray);
  if (d.backFramebuffer) gl.glDeleteFramebuffers(1, &d.backFramebuffer);
  if (d.scratchFramebuffer) gl.glDeleteFramebuffers(1, &d.scratchFramebuffer);
  if (d.backColour) gl.glDeleteRenderbuffers(1, &d.backColour);
  if (d.depthStencil) gl.glDeleteRenderbuffers(1, &d.depthStencil);
  if (d.resolveFramebuffer) gl.glDeleteFramebuffers(1, &d.resolveFramebuffer);
  if (d.resolveColour) gl.glDeleteTextures(1, &d.resolveColour);
  if (d.copyProgram) gl.glDeleteProgram(d.copyProgram);
  if (d.outputsFramebuffer) gl.glDeleteFramebuffers(1, &d.outputsFramebuffer);
  if (d.copyVertexArray) gl.glDeleteVertexArrays(1, &d.copyVertexArray);
}

// Reads from a framebuffer into rows top to bottom (the window's
// framebuffer, 0, holds its rows bottom to top: they are read from there and
// turned over).
bool ReadFramebuffer(GLuint framebuffer, int x, int y, int width, int height, void* pixels, size_t pitch) {
  if (width <= 0 || height <= 0 || pitch % 4 != 0 || pitch < static_cast<size_t>(width) * 4) return false;
  // Every draw sent so far is finished before the pixels are read: the
  // software rasteriser can otherwise hand back a frame still being drawn.
  gl.glFinish();
  const bool window = framebuffer == 0;
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  gl.glReadBuffer(window ? GL_BACK : GL_COLOR_ATTACHMENT0);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
  gl.glReadPixels(x, window ? g_device.height - y - height : y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (window) {
    auto* rows = static_cast<uint8_t*>(pixels);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = rows + pitch * static_cast<size_t>(top);
      uint8_t* b = rows + pitch * static_cast<size_t>(bottom);
      std::memcpy(row.data(), a, row.size());
      std::memcpy(a, b, row.size());
      std::memcpy(b, row.data(), row.size());
    }
  }
  BindFrame();
  return gl.glGetError() == GL_NO_ERROR;
}

// Whether the window's framebuffer has the back buffer's formats; false
// off-screen.
bool WindowFits() {
  const DeviceState& d = g_device;
  if (d.offscreen) return false;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint alpha = 0, depth = 0, stencil = 0;
  gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
  gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
  gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                           &stencil);
  // A framebuffer without one of them answers an error for its size.
  bool answered = true;
  while (gl.glGetError() != GL_NO_ERROR) answered = false;
  return answered && alpha == 8 && depth >= (d.depth16 ? 16 : 24) && (d.depth16 || stencil >= 8);
}

bool OpenContext(void* window, bool* offscreen) {
  GLContextInfo info;
  if (!GLContext_Create(window, &info)) return false;
  if (!GLFunctions_Load(gl, info.lookup, nullptr)) {
    GLContext_Destroy();
    return false;
  }
  *offscreen = info.offscreen;
  return true;
}

// The device's GL objects, in a context that is current; the states are the
// caller's to send. False, with nothing left, when one cannot be made.
bool MakeObjects(int width, int height) {
  DeviceState& d = g_device;
  const GLubyte* renderer = gl.glGetString(GL_RENDERER);
  d.description = renderer ? reinterpret_cast<const char*>(renderer) : "";
  const GLubyte* vendor = gl.glGetString(GL_VENDOR);
  d.vendor = vendor ? reinterpret_cast<const char*>(vendor) : "";
  gl.glGetIntegerv(GL_MAJOR_VERSION, &d.glMajor);
  gl.glGetIntegerv(GL_MINOR_VERSION, &d.glMinor);
  GLint maxTexture = 0, maxDrawBuffers = 1;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  gl.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
  d.maxTextureSize = maxTexture;
  gl.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, d.maxViewport);
  gl.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  gl.glGenVertexArrays(1, &d.vertexArray);
  gl.glBindVertexArray(d.vertexArray);
  gl.glGenBuffers(1, &d.streamBuffer);
  if (!MakeQuadIndices()) {
    ReleaseObjects();
    return false;
  }
  gl.glGenSamplers(kDeviceStages, d.samplers);
  gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl.glPointSize(1.0f);
  d.sampleLevels = ProbeSampleLevels();
  if (d.samples > 0 && !(d.sampleLevels & static_cast<uint32_t>(d.samples))) d.samples = 0;
  d.windowFits = WindowFits();
  const char* lose = std::getenv("QZ_WINDOW_BACK_BUFFER");
  d.windowLosesFrame = lose && std::strcmp(lose, "undefined") == 0;
  // The variant of 2D sprites, made now to learn that the shaders compile.
  if (!FindVariant(kVariantTextured | kVariantModulate | kVariantWorldIdentity | kVariantViewTranslation) ||
      !CreateBackBuffer(width, height) ||
      gl.glGetError() != GL_NO_ERROR) {
    ReleaseObjects();
    return false;
  }
  return true;
}

// A texture's GL object, holding the pixels written to it before there was
// one.
bool MakeTextureObject(TextureRecord& r) {
  gl.glGenTextures(1, &r.name);
  gl.glActiveTexture(GL_TEXTURE0 + kDeviceStages);
  gl.glBindTexture(GL_TEXTURE_2D, r.name);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, r.width, r.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  if (!r.early.empty()) {
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r.width, r.height, GL_BGRA, GL_UNSIGNED_BYTE, r.early.data());
    std::vector<uint8_t>().swap(r.early);
  }
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glActiveTexture(GL_TEXTURE0);
  return gl.glGetError() == GL_NO_ERROR;
}

// Drops a device that has no context (nothing of GL to release).
void ForgetDevice() {
  ForgetGamePrograms(false);
  g_textures.assign(1, TextureRecord{});
  g_buffers.assign(1, VertexBufferRecord{});
  g_device = DeviceState{};
}

bool SwapsOnRefresh() { return g_device.vsync || g_device.alternateSync; }

// Makes the context of a deferred device and sends it everything kept
// meanwhile; true when the device has its context. A device whose context
// cannot be made goes: the game runs on without one, as without a display.
bool Realize() {
  DeviceState& d = g_device;
  if (d.ready) return true;
  if (!d.exists) return false;
  // Making the back buffer sets the viewport and the target anew.
  int viewport[4];
  std::memcpy(viewport, d.viewport, sizeof viewport);
  const float depthRange[2] = {d.depthRange[0], d.depthRange[1]};
  DeviceTexture targets[kTargets];
  std::copy(std::begin(d.targets), std::end(d.targets), targets);
  bool offscreen = true;
  if (!OpenContext(nullptr, &offscreen)) {
    ForgetDevice();
    return false;
  }
  if (!MakeObjects(d.width, d.height)) {
    GLContext_Destroy();
    ForgetDevice();
    return false;
  }
  d.ready = true;
  d.offscreen = offscreen;
  ApplyAllStates();
  for (size_t t = 1; t < g_textures.size(); ++t) {
    if (g_textures[t].used) MakeTextureObject(g_textures[t]);
  }
  for (int stage = 0; stage < kDeviceStages; ++stage) {
    if (const TextureRecord* r = FindTexture(d.textures[stage])) {
      gl.glActiveTexture(GL_TEXTURE0 + stage);
      gl.glBindTexture(GL_TEXTURE_2D, r->name);
    }
  }
  gl.glActiveTexture(GL_TEXTURE0);
  std::copy(std::begin(targets), std::end(targets), d.targets);
  BindFrame();
  RecordViewport(viewport[0], viewport[1], viewport[2], viewport[3], depthRange[0], depthRange[1]);
  ApplyViewport();
  GLContext_SetSwapInterval(SwapsOnRefresh());
  return true;
}

// The device's states as a new or reset device has them; the transforms of a
// reset device stay.
void ResetStates(bool keepTransforms) {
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

}  // namespace

bool Device_Create(const DeviceCreateParams& params) {
  Device_Release();
  if (params.width <= 0 || params.height <= 0) return false;
  if (g_failCreations > 0) {
    --g_failCreations;
    return false;
  }
  DeviceState& d = g_device;
  if (params.deferContext && !params.window) {
    d = DeviceState{};
    d.width = params.width;
    d.height = params.height;
    d.vsync = params.vsync;
    d.alternateSync = params.alternateSync;
    d.depth16 = params.depth16;
    ResetStates(false);
    RecordViewport(0, 0, params.width, params.height, 0.0f, 1.0f);
    d.exists = true;
    return true;
  }
  bool offscreen = true;
  if (!OpenContext(params.window, &offscreen)) return false;
  d = DeviceState{};
  d.offscreen = offscreen;
  d.depth16 = params.depth16;
  if (!MakeObjects(params.width, params.height)) {
    GLContext_Destroy();
    d = DeviceState{};
    return false;
  }
  d.vsync = params.vsync;
  d.alternateSync = params.alternateSync;
  GLContext_SetSwapInterval(SwapsOnRefresh());
  ResetStates(false);
  ApplyAllStates();
  d.exists = true;
  d.ready = true;
  return true;
}

bool Device_Exists() { return g_device.exists; }

bool Device_Ready() { return g_device.exists && g_device.ready; }

bool Device_Reset(const DeviceResetParams& params) {
  DeviceState& d = g_device;
  if (!d.exists || params.width <= 0 || params.height <= 0) return false;
  if (g_failResets > 0) {
    --g_failResets;
    return false;
  }
  const int width = params.width, height = params.height;
  int samples = params.samples;
  if (samples != 0 && !(Device_MultisampleLevels() & static_cast<uint32_t>(samples) &&
                        (samples & (samples - 1)) == 0)) {
    samples = 0;
  }
  if (!d.ready) {
    // A new back buffer, cleared, and the whole of it the target.
    d.width = width;
    d.height = height;
    std::fill(std::begin(d.targets), std::end(d.targets), 0u);
    RecordViewport(0, 0, width, height, 0.0f, 1.0f);
  } else {
    const int oldWidth = d.width, oldHeight = d.height, oldSamples = d.samples;
    d.samples = samples;
    if (!CreateBackBuffer(width, height)) {
      d.samples = oldSamples;
      CreateBackBuffer(oldWidth, oldHeight);
      return false;
    }
  }
  d.samples = samples;
  d.vsync = params.vsync;
  d.alternateSync = params.alternateSync;
  if (d.ready) GLContext_SetSwapInterval(SwapsOnRefresh());
  // A reset returns the device's states to their defaults, as Direct3D's
  // does; the transforms are kept, so a frame drawn before the next view
  // set-up still lands where it did.
  ResetStates(true);
  if (d.ready) ApplyAllStates();
  return true;
}

uint32_t Device_MultisampleLevels() {
  if (!g_device.exists || !Realize()) return 0;
  return g_device.sampleLevels;
}

int Device_Samples() { return g_device.samples; }

void Device_FailCreations(int count) { g_failCreations = count; }
void Device_FailResets(int count) { g_failResets = count; }

void Device_Release() {
  if (!g_device.exists) return;
  if (!g_device.ready) {
    ForgetDevice();
    return;
  }
  ReleaseObjects();
  GLContext_Destroy();
  g_device = DeviceState{};
  g_failVertexBufferCreations = 0;
}

const DeviceCaps& Device_GetCaps() { return g_device.caps; }

int Device_MaxTextureSize() {
  Realize();
  return g_device.maxTextureSize;
}

const char* Device_Description() {
  Realize();
  return g_device.description.c_str();
}

bool Device_GetIdentity(std::string* vendor, int* major, int* minor) {
  if (!g_device.exists) return false;
  Realize();
  *vendor = g_device.vendor;
  *major = g_device.glMajor;
  *minor = g_device.glMinor;
  return g_device.ready;
}

void Device_GetBackBufferSize(int* width, int* height) {
  *width = g_device.width;
  *height = g_device.height;
}

namespace {

void LeaveWindow() {
  DeviceState& d = g_device;
  const GLbitfield depth = d.depth16 ? 0 : GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.backFramebuffer);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glBlitFramebuffer(0, d.height, d.width, 0, 0, 0, d.width, d.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (depth && !d.windowClearPending) {
    gl.glBlitFramebuffer(0, d.height, d.width, 0, 0, 0, d.width, d.height, depth, GL_NEAREST);
    // A window whose depth format differs keeps its depth to itself.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
  }
  d.inWindow = false;
  BindFrame();
  // The clear the window's depth waited for is the back buffer's now.
  ClearWindowDepthNow();
}

// In a test run standing for a driver that leaves the back buffer undefined
// after a swap, fills it with magenta.
void LoseWindowFrame() {
  if (!g_device.windowLosesFrame) return;
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.glDrawBuffer(GL_BACK);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  ApplyColourMask();
}

}  // namespace

bool Device_KeepsLastFrame(int backBufferAge, std::string_view renderer) {
  if (backBufferAge >= 0) return backBufferAge == 1;
  // Mesa's software rasterisers draw into an image of their own and copy it
  // to the window at a swap, so the back buffer is as the frame left it.
  // Hardware drivers exchange buffers (or take turns among several), and
  // their back buffer after a swap is undefined or an older frame.
  for (const std::string_view software : {"llvmpipe", "softpipe"}) {
    if (renderer.substr(0, software.size()) == software) return true;
  }
  return false;
}

bool Device_WindowKeepsLastFrame() {
  const DeviceState& d = g_device;
  if (!d.exists || !d.ready || d.offscreen) return false;
  return Device_KeepsLastFrame(d.windowLosesFrame ? 0 : GLContext_BackBufferAge(), d.description);
}

bool Device_DrawIntoWindow(bool on) {
  DeviceState& d = g_device;
  if (on) {
    // Between frames the game may read the frame last shown, which drawn
    // into the window is only in the window's back buffer.
    int w = 0, h = 0;
    on = d.exists && d.ready && d.windowFits && d.samples == 0 && !ExtraTargets() && Device_WindowKeepsLastFrame() &&
         GLContext_DrawableSize(&w, &h) && w == d.width && h == d.height;
  }
  if (on == d.inWindow) return on;
  d.inWindow = on;
  BindFrame();
  return on;
}

bool Device_DrawsIntoWindow() { return g_device.inWindow; }

bool Device_Present() {
  if (!g_device.exists) return false;
  // Nothing drawn yet, and nothing to show off-screen.
  if (!g_device.ready) return true;
  int w = 0, h = 0;
  if (g_device.inWindow) {
    // The frame is in the window already.
    GLContext_Swap();
    LoseWindowFrame();
    BindFrame();
  } else if (GLContext_DrawableSize(&w, &h)) {
    // A multisampled back buffer is resolved first: the window takes one
    // sample a pixel, and the blit flips and may scale.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, ShownFramebuffer(0));
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glDrawBuffer(GL_BACK);
    gl.glDisable(GL_SCISSOR_TEST);
    // The back buffer's first row is the top; the window's is the bottom.
    const bool same = w == g_device.width && h == g_device.height;
    gl.glBlitFramebuffer(0, 0, g_device.width, g_device.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                         same ? GL_NEAREST : GL_LINEAR);
    GLContext_Swap();
    LoseWindowFrame();
    BindFrame();
  } else {
    gl.glFlush();
  }
  return true;
}

void Device_SetRenderState(DeviceRenderState state, uint32_t value) {
  ++g_stats.renderStates;
  if (!g_device.exists || state >= 256) return;
  g_device.renderStates[state] = value;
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
  float* m = which == DEVTS_VIEW ? g_device.view : which == DEVTS_PROJECTION ? g_device.projection : g_device.world;
  std::memcpy(m, matrix, sizeof(float) * 16);
  g_device.uniformsDirty = true;
}

void Device_SetViewport(int x, int y, int width, int height, float minZ, float maxZ) {
  if (!g_device.exists) return;
  RecordViewport(x, y, width, height, minZ, maxZ);
  if (g_device.ready) ApplyViewport();
}

void Device_SetTextureBlending(bool modulate) {
  g_device.modulate = modulate;
  g_device.uniformsDirty = true;
}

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

void Device_Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  ++g_stats.clears;
  if (flags & DEVCLEAR_TARGET) ++g_stats.targetClears;
  if (!g_device.exists || (flags & 7) == 0) return;
  if (!Realize()) return;
  DeviceState& d = g_device;
  if (d.lowerLeft && (flags & (DEVCLEAR_ZBUFFER | DEVCLEAR_STENCIL))) {
    const int* v = d.viewport;
    if (v[0] <= 0 && v[1] <= 0 && v[0] + v[2] >= d.width && v[1] + v[3] >= d.height) {
      // The whole of the window's: it waits for a draw that needs it.
      d.windowClearPending |= flags & (DEVCLEAR_ZBUFFER | DEVCLEAR_STENCIL);
      if (flags & DEVCLEAR_ZBUFFER) d.windowClearZ = z;
      if (flags & DEVCLEAR_STENCIL) d.windowClearStencil = stencil;
      flags &= ~(DEVCLEAR_ZBUFFER | DEVCLEAR_STENCIL);
      if (flags == 0) return;
    } else {
      ClearWindowDepthNow();
    }
  }
  // A clear covers the viewport and ignores the write masks.
  gl.glEnable(GL_SCISSOR_TEST);
  gl.glScissor(g_device.viewport[0], BoundRowY(g_device.viewport[1], g_device.viewport[3]), g_device.viewport[2],
               g_device.viewport[3]);
  GLbitfield bits = 0;
  if (flags & DEVCLEAR_TARGET) {
    float c[4];
    ArgbToFloats(argb, c);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(c[0], c[1], c[2], c[3]);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & DEVCLEAR_ZBUFFER) {
    gl.glDepthMask(GL_TRUE);
    gl.glClearDepth(z);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & DEVCLEAR_STENCIL) {
    gl.glStencilMask(0xFFFFFFFF);
    gl.glClearStencil(static_cast<GLint>(stencil));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  // A clear covers every target, as Direct3D's does.
  DrawOutputs(~0u);
  gl.glClear(bits);
  MarkDrawn();
  gl.glDisable(GL_SCISSOR_TEST);
  ApplyColourMask();
  gl.glDepthMask(g_device.renderStates[DEVRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  gl.glStencilMask(g_device.renderStates[DEVRS_STENCILWRITEMASK]);
}

DeviceTexture Device_CreateTexture(int width, int height, bool renderTarget) {
  if (!g_device.exists || width <= 0 || height <= 0) return 0;
  // Only a texture larger than every context takes needs the real limit.
  if (!g_device.ready && (width > kDeviceGuaranteedTextureSize || height > kDeviceGuaranteedTextureSize) && !Realize()) return 0;
  if (g_device.ready && (width > g_device.maxTextureSize || height > g_device.maxTextureSize)) return 0;
  size_t slot = 1;
  while (slot < g_textures.size() && g_textures[slot].used) ++slot;
  if (slot == g_textures.size()) g_textures.emplace_back();
  TextureRecord& r = g_textures[slot];
  r = TextureRecord{};
  r.width = width;
  r.height = height;
  if (g_device.ready && !MakeTextureObject(r)) {
    gl.glDeleteTextures(1, &r.name);
    r = TextureRecord{};
    return 0;
  }
  r.renderTarget = renderTarget;
  r.used = true;
  return static_cast<DeviceTexture>(slot);
}

void Device_ReleaseTexture(DeviceTexture texture) {
  TextureRecord* r = FindTexture(texture);
  if (!r) return;
  for (int stage = 0; stage < kDeviceStages; ++stage) {
    if (g_device.textures[stage] == texture) Device_SetTexture(stage, 0);
  }
  for (int index = kTargets - 1; index >= 0; --index) {
    if (g_device.targets[index] == texture) Device_SetRenderTarget(index, 0);
  }
  // The framebuffer of every target is put together again before its next
  // use: a new texture may take this one's number.
  DeviceTexture* outputs = g_device.outputsTargets;
  if (std::find(outputs, outputs + kTargets, texture) != outputs + kTargets) std::fill(outputs, outputs + kTargets, ~0u);
  if (g_device.ready) {
    if (r->framebuffer) gl.glDeleteFramebuffers(1, &r->framebuffer);
    if (r->msFramebuffer) gl.glDeleteFramebuffers(1, &r->msFramebuffer);
    if (r->msColour) gl.glDeleteRenderbuffers(1, &r->msColour);
    gl.glDeleteTextures(1, &r->name);
  }
  *r = TextureRecord{};
}

bool Device_GetTextureSize(DeviceTexture texture, int* width, int* height) {
  TextureRecord* r = FindTexture(texture);
  if (!r) return false;
  *width = r->width;
  *height = r->height;
  return true;
}

bool Device_WriteTexture(DeviceTexture texture, int x, int y, int width, int height, const void* pixels,
                         size_t pitch) {
  TextureRecord* r = FindTexture(texture);
  if (!r || !pixels || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > r->width ||
      y + height > r->height || pitch % 4 != 0 || pitch < static_cast<size_t>(width) * 4) {
    return false;
  }
  if (!g_device.ready) {
    if (r->early.empty()) r->early.assign(static_cast<size_t>(r->width) * r->height * 4, 0);
    const auto* from = static_cast<const uint8_t*>(pixels);
    for (int row = 0; row < height; ++row) {
      std::memcpy(&r->early[(static_cast<size_t>(y + row) * r->width + x) * 4], from + pitch * row,
                  static_cast<size_t>(width) * 4);
    }
    return true;
  }
  // A multisampled target's drawing is kept around the written rectangle.
  if (r->msDirty) Resolve(*r);
  gl.glActiveTexture(GL_TEXTURE0 + kDeviceStages);
  gl.glBindTexture(GL_TEXTURE_2D, r->name);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
  gl.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glActiveTexture(GL_TEXTURE0);
  if (r->msFramebuffer) Resample(texture);
  return gl.glGetError() == GL_NO_ERROR;
}

bool Device_ReadTexture(DeviceTexture texture, int x, int y, int width, int height, void* pixels, size_t pitch) {
  TextureRecord* r = FindTexture(texture);
  if (!r || !pixels || x < 0 || y < 0 || x + width > r->width || y + height > r->height) return false;
  if (!Realize()) return false;
  return ReadFramebuffer(ShownFramebuffer(texture), x, y, width, height, pixels, pitch);
}

void Device_SetTexture(int stage, DeviceTexture texture) {
  ++g_stats.textureSets;
  if (!g_device.exists || stage < 0 || stage >= kDeviceStages) return;
  TextureRecord* r = FindTexture(texture);
  const DeviceTexture now = r ? texture : 0;
  if (g_device.textures[stage] == now) return;
  g_device.textures[stage] = now;
  if (g_device.ready) {
    gl.glActiveTexture(GL_TEXTURE0 + stage);
    gl.glBindTexture(GL_TEXTURE_2D, r ? r->name : 0);
    gl.glActiveTexture(GL_TEXTURE0);
  }
  g_device.uniformsDirty = true;
}

bool Device_SetRenderTarget(int index, DeviceTexture texture) {
  if (!g_device.exists || index < 0 || index >= kTargets) return false;
  TextureRecord* r = FindTexture(texture);
  if (texture != 0 && (!r || !r->renderTarget)) return false;
  // The window's framebuffer cannot be one output among several: the frame
  // goes on in the back buffer, which takes what the window holds.
  if (index != 0 && texture != 0 && g_device.inWindow) LeaveWindow();
  g_device.targets[index] = texture;
  if (g_device.ready) BindFrame();
  if (index != 0) return true;
  // Setting target 0 resets the viewport to the whole target, as Direct3D
  // does.
  if (r) {
    Device_SetViewport(0, 0, r->width, r->height, 0.0f, 1.0f);
  } else {
    Device_SetViewport(0, 0, g_device.width, g_device.height, 0.0f, 1.0f);
  }
  return true;
}

DeviceTexture Device_GetRenderTarget(int index) {
  return index >= 0 && index < kTargets ? g_device.targets[index] : 0;
}

bool Device_ReadBackBuffer(int x, int y, int width, int height, void* pixels, size_t pitch) {
  if (!g_device.exists || !pixels || x < 0 || y < 0 || x + width > g_device.width || y + height > g_device.height) {
    return false;
  }
  if (!Realize()) return false;
  return ReadFramebuffer(ShownFramebuffer(0), x, y, width, height, pixels, pitch);
}

bool Device_CopyRect(DeviceTexture from, int sx, int sy, DeviceTexture to, int dx, int dy, int width, int height) {
  if (!g_device.exists || width <= 0 || height <= 0) return false;
  int fw = g_device.width, fh = g_device.height, tw = g_device.width, th = g_device.height;
  if (from && !Device_GetTextureSize(from, &fw, &fh)) return false;
  if (to && !Device_GetTextureSize(to, &tw, &th)) return false;
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0 || sx + width > fw || sy + height > fh || dx + width > tw ||
      dy + height > th) {
    return false;
  }
  if (!Realize()) return false;
  // Both ends as they show, resolved; the destination's samples take the
  // copy afterwards.
  const GLuint source = ShownFramebuffer(from);
  const GLuint destination = ShownFramebuffer(to);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
  gl.glDisable(GL_SCISSOR_TEST);
  // The window's rows run from the bottom: a rectangle there is turned over.
  const int h = g_device.height;
  const int sy0 = source == 0 ? h - sy : sy, sy1 = source == 0 ? h - sy - height : sy + height;
  const int dy0 = destination == 0 ? h - dy : dy, dy1 = destination == 0 ? h - dy - height : dy + height;
  gl.glBlitFramebuffer(sx, sy0, sx + width, sy1, dx, dy0, dx + width, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Resample(to);
  BindFrame();
  return gl.glGetError() == GL_NO_ERROR;
}

uint32_t Device_FormatStride(uint32_t fvf) {
  if (fvf & DEVFVF_LAYOUT) {
    const LayoutRecord* layout = FindLayout(fvf);
    return layout ? layout->stride : 0;
  }
  uint32_t stride = 0;
  if (fvf & DEVFVF_XYZ) stride += 12;
  if (fvf & DEVFVF_XYZRHW) stride += 16;
  if (fvf & DEVFVF_NORMAL) stride += 12;
  if (fvf & DEVFVF_DIFFUSE) stride += 4;
  if (fvf & DEVFVF_TEX1) stride += 8;
  return stride;
}

uint32_t Device_CreateVertexLayout(const DeviceVertexElement* elements, int count, uint32_t stride) {
  static const uint32_t kTypeBytes[] = {4, 8, 12, 16, 4, 4};
  if (count < 0 || (count > 0 && !elements) || stride == 0 || stride > 0xFFFF) return 0;
  LayoutRecord layout;
  layout.stride = stride;
  for (int i = 0; i < count; ++i) {
    const DeviceVertexElement& e = elements[i];
    if (e.type > DEVDECLTYPE_UBYTE4 || e.usage > DEVDECLUSAGE_SAMPLE) return 0;
    if (static_cast<uint64_t>(e.offset) + kTypeBytes[e.type] > stride) return 0;
    if (e.usageIndex != 0) continue;
    int input = -1;
    switch (e.usage) {
      case DEVDECLUSAGE_POSITION: input = 0; break;
      case DEVDECLUSAGE_NORMAL: input = 1; break;
      case DEVDECLUSAGE_COLOR: input = 2; break;
      case DEVDECLUSAGE_TEXCOORD: input = 3; break;
      default: break;
    }
    if (input < 0) continue;
    LayoutAttribute& a = layout.inputs[input];
    a.offset = e.offset;
    if (e.type <= DEVDECLTYPE_FLOAT4) {
      a.size = e.type + 1;
      a.type = GL_FLOAT;
      a.normalized = GL_FALSE;
    } else if (e.type == DEVDECLTYPE_COLOR) {
      // An ARGB word: bytes blue, green, red, alpha in memory.
      a.size = GL_BGRA;
      a.type = GL_UNSIGNED_BYTE;
      a.normalized = GL_TRUE;
    } else {
      a.size = 4;
      a.type = GL_UNSIGNED_BYTE;
      a.normalized = input == 2 ? GL_TRUE : GL_FALSE;
    }
    a.present = true;
  }
  // Ids run up and are never handed out twice, so a draw that names a released
  // layout finds nothing rather than another layout.
  if (g_nextLayout >= DEVFVF_LAYOUT) return 0;
  const uint32_t id = g_nextLayout++;
  layout.elements.assign(elements, elements + count);
  Layouts().emplace(id, layout);
  return DEVFVF_LAYOUT | id;
}

void Device_ReleaseVertexLayout(uint32_t layout) {
  if (!(layout & DEVFVF_LAYOUT)) return;
  Layouts().erase(layout & ~DEVFVF_LAYOUT);
  if (g_device.layoutFvf == layout) g_device.layoutBuffer = 0;
}

int Device_VertexLayoutCount() { return static_cast<int>(Layouts().size()); }

void Device_FailVertexBufferCreations(int count) { g_failVertexBufferCreations = count; }

DeviceVertexBuffer Device_CreateVertexBuffer(uint32_t bytes, bool dynamic) {
  if (!g_device.exists || bytes == 0) return 0;
  if (g_failVertexBufferCreations > 0) {
    --g_failVertexBufferCreations;
    return 0;
  }
  if (!Realize()) return 0;
  size_t slot = 1;
  while (slot < g_buffers.size() && g_buffers[slot].used) ++slot;
  if (slot == g_buffers.size()) g_buffers.emplace_back();
  VertexBufferRecord& b = g_buffers[slot];
  b = VertexBufferRecord{};
  gl.glGenBuffers(1, &b.name);
  gl.glBindBuffer(GL_ARRAY_BUFFER, b.name);
  gl.glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  g_device.layoutBuffer = 0;
  if (gl.glGetError() != GL_NO_ERROR) {
    gl.glDeleteBuffers(1, &b.name);
    b = VertexBufferRecord{};
    return 0;
  }
  b.bytes = bytes;
  b.dynamic = dynamic;
  b.used = true;
  return static_cast<DeviceVertexBuffer>(slot);
}

void Device_ReleaseVertexBuffer(DeviceVertexBuffer buffer) {
  if (buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].used) return;
  VertexBufferRecord& b = g_buffers[buffer];
  if (b.mapped) Device_UnlockVertexBuffer(buffer);
  gl.glDeleteBuffers(1, &b.name);
  if (g_device.layoutBuffer == b.name) g_device.layoutBuffer = 0;
  b = VertexBufferRecord{};
}

void* Device_LockVertexBuffer(DeviceVertexBuffer buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  if (buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].used) return nullptr;
  VertexBufferRecord& b = g_buffers[buffer];
  if (b.mapped || offset >= b.bytes) return nullptr;
  if (size == 0 || size > b.bytes - offset) size = b.bytes - offset;
  if (b.shadow.size() != b.bytes) b.shadow.resize(b.bytes);
  b.lockOffset = offset;
  b.lockSize = size;
  b.lockFlags = flags;
  b.mapped = true;
  return b.shadow.data() + offset;
}

void Device_UnlockVertexBuffer(DeviceVertexBuffer buffer) { Device_UnlockVertexBufferWritten(buffer, ~0u); }

void Device_UnlockVertexBufferWritten(DeviceVertexBuffer buffer, uint32_t written) {
  if (buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].mapped) return;
  VertexBufferRecord& b = g_buffers[buffer];
  b.mapped = false;
  if (!g_device.ready) return;
  if (written > b.lockSize) written = b.lockSize;
  gl.glBindBuffer(GL_ARRAY_BUFFER, b.name);
  g_device.layoutBuffer = 0;
  if (b.lockFlags & DEVLOCK_DISCARD) {
    // A discarding lock gives the driver leave to drop the old store, so it
    // never waits for draws still reading it. Mapped with the whole buffer
    // invalidated, the driver keeps the store when nothing reads it (a
    // software renderer) and replaces it when something does; a store made
    // anew each time would be cleared each time.
    if (written == 0) return;
    void* to = gl.glMapBufferRange(GL_ARRAY_BUFFER, b.lockOffset, written,
                                   GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (to) {
      std::memcpy(to, b.shadow.data() + b.lockOffset, written);
      if (gl.glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) return;
    }
    gl.glBufferData(GL_ARRAY_BUFFER, b.bytes, nullptr, GL_STREAM_DRAW);
  }
  if (written > 0) gl.glBufferSubData(GL_ARRAY_BUFFER, b.lockOffset, written, b.shadow.data() + b.lockOffset);
}

void Device_DrawPrimitive(int kind, DeviceVertexBuffer buffer, uint32_t byteOffset, uint32_t stride, uint32_t fvf,
                          int primitiveCount) {
  ++g_stats.drawCalls;
  if (!g_device.exists || buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].used) return;
  VertexBufferRecord& b = g_buffers[buffer];
  if (b.mapped) Device_UnlockVertexBuffer(buffer);
  const uint64_t need = static_cast<uint64_t>(Device_VertexCount(kind, primitiveCount)) * stride;
  if (stride == 0 || byteOffset + need > b.bytes || !Realize()) return;
  Draw(kind, b.name, byteOffset, stride, fvf, primitiveCount);
}

void Device_DrawPrimitiveUP(int kind, int primitiveCount, const void* vertices, uint32_t stride, uint32_t fvf) {
  ++g_stats.drawCalls;
  if (!g_device.exists || !vertices || stride == 0) return;
  const int count = Device_VertexCount(kind, primitiveCount);
  if (count <= 0) return;
  if (!Realize()) return;
  const uint32_t bytes = static_cast<uint32_t>(count) * stride;
  DeviceState& d = g_device;
  gl.glBindBuffer(GL_ARRAY_BUFFER, d.streamBuffer);
  if (bytes > d.streamBytes) d.streamBytes = std::max(bytes, d.streamBytes * 2);
  // Orphaned each time, so the driver never waits for the previous draw.
  gl.glBufferData(GL_ARRAY_BUFFER, d.streamBytes, nullptr, GL_STREAM_DRAW);
  gl.glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices);
  d.layoutBuffer = 0;
  Draw(kind, d.streamBuffer, 0, stride, fvf, primitiveCount);
}

int Device_VertexCount(int kind, int primitiveCount) {
  if (primitiveCount <= 0) return 0;
  switch (kind) {
    case DEVPT_LINELIST: return primitiveCount * 2;
    case DEVPT_LINESTRIP: return primitiveCount + 1;
    case DEVPT_TRIANGLELIST: return primitiveCount * 3;
    case DEVPT_TRIANGLESTRIP:
    case DEVPT_TRIANGLEFAN: return primitiveCount + 2;
    case DEVPT_QUADLIST: return primitiveCount * 4;
    default: return primitiveCount;
  }
}

int Device_PrimitiveCount(int kind, int vertexCount) {
  switch (kind) {
    case DEVPT_POINTLIST: return vertexCount;
    case DEVPT_LINELIST: return vertexCount / 2;
    case DEVPT_LINESTRIP: return vertexCount - 1;
    case DEVPT_TRIANGLELIST: return vertexCount / 3;
    case DEVPT_TRIANGLESTRIP:
    case DEVPT_TRIANGLEFAN: return vertexCount - 2;
    case DEVPT_QUADLIST: return vertexCount / 4;
    default: return vertexCount;
  }
}

const DeviceStats& Device_GetStats() { return g_stats; }
void Device_ResetStats() { g_stats = DeviceStats{}; }

DeviceProgram Device_CreateProgram(const DeviceProgramDesc& desc, std::string* log) {
  GameProgram p;
  p.used = true;
  p.vertexGlsl = desc.vertexGlsl;
  p.pixelGlsl = desc.pixelGlsl;
  for (const DeviceShaderConstant& c : desc.vertexConstants) p.constants[0].push_back({c, -1});
  for (const DeviceShaderConstant& c : desc.pixelConstants) p.constants[1].push_back({c, -1});
  p.inputs = desc.inputs;
  for (int stage = 0; stage < 2; ++stage) {
    p.floats[stage].assign(kDeviceFloatRegisters * 4, 0.0f);
    p.ints[stage].assign(kDeviceIntRegisters * 4, 0);
    p.bools[stage].assign(kDeviceBoolRegisters, 0);
  }
  size_t slot = 1;
  while (slot < g_programs.size() && g_programs[slot].used) ++slot;
  if (slot >= 0x7FFFFFFF) return 0;
  if (Device_Ready()) {
    const GLuint previous = g_device.currentProgram;
    const bool linked = LinkGameProgram(p, log);
    gl.glUseProgram(previous);
    g_device.currentProgram = previous;
    if (!linked) return 0;
  }
  if (slot == g_programs.size()) g_programs.emplace_back();
  g_programs[slot] = std::move(p);
  return static_cast<DeviceProgram>(slot);
}

void Device_ReleaseProgram(DeviceProgram program) {
  GameProgram* p = FindGameProgram(program);
  if (!p) return;
  if (g_device.gameProgram == program) Device_SetProgram(0);
  if (p->name && Device_Ready()) {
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
  if (!FindGameProgram(program)) program = 0;
  if (d.gameProgram == program) return;
  d.gameProgram = program;
  // The two pipelines point the attributes differently.
  d.layoutBuffer = 0;
  d.layoutOffset = ~uintptr_t(0);
  if (program == 0 && Device_Ready()) {
    for (GLuint i = 4; i < 16; ++i) gl.glDisableVertexAttribArray(i);
  }
}

DeviceProgram Device_GetProgram() { return g_device.gameProgram; }


void Device_SetShaderConstantF(bool vertex, int start, const float* values, int registers) {
  GameProgram* p = FindGameProgram(g_device.gameProgram);
  if (!p || !values || registers <= 0 || start < 0 || start >= kDeviceFloatRegisters) return;
  const int stage = vertex ? 0 : 1;
  const int count = std::min(registers, kDeviceFloatRegisters - start);
  std::copy(values, values + static_cast<size_t>(count) * 4, p->floats[stage].begin() + start * 4);
  p->dirty[stage] = true;
}

void Device_SetShaderConstantI(bool vertex, int start, const int32_t* values, int registers) {
  GameProgram* p = FindGameProgram(g_device.gameProgram);
  if (!p || !values || registers <= 0 || start < 0 || start >= kDeviceIntRegisters) return;
  const int stage = vertex ? 0 : 1;
  const int count = std::min(registers, kDeviceIntRegisters - start);
  std::copy(values, values + static_cast<size_t>(count) * 4, p->ints[stage].begin() + start * 4);
  p->dirty[stage] = true;
}

void Device_SetShaderConstantB(bool vertex, int start, const int32_t* values, int registers) {
  GameProgram* p = FindGameProgram(g_device.gameProgram);
  if (!p || !values || registers <= 0 || start < 0 || start >= kDeviceBoolRegisters) return;
  const int stage = vertex ? 0 : 1;
  const int count = std::min(registers, kDeviceBoolRegisters - start);
  std::copy(values, values + count, p->bools[stage].begin() + start);
  p->dirty[stage] = true;
}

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
  if (!p || index < 0 || index >= kDeviceBoolRegisters) return false;
  *out = p->bools[vertex ? 0 : 1][static_cast<size_t>(index)];
  return true;
}

bool Device_GetLight(int index, DeviceLight* light, bool* on) {
  if (index < 0 || index >= kDeviceLights) return false;
  if (light) *light = g_device.lights[index];
  if (on) *on = g_device.lightOn[index];
  return true;
}

uint32_t Device_GetAmbient() { return g_device.renderStates[DEVRS_AMBIENT]; }
