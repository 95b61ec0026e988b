// The OpenGL device's state, records and shared helpers (gl_device.h), for the
// files of this folder, each of one concern: the device's life, context,
// viewport, clears and presents (device.cpp); fixed-function states and
// their shader variants (fixed_function.cpp); the game's shader programs
// and their constants (game_programs.cpp); targets, multisampling and
// resolves (targets.cpp); textures (textures.cpp); vertex layouts, vertex
// buffers and draws (vertex_buffers.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl_device.h"
#include "platform/gl_functions.h"

namespace gl_device {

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

// Device life, the context and the device's objects, the viewport, clears and
// presents (device.cpp).
extern GLFunctions gl;
extern DeviceState g_device;
extern DeviceStats g_stats;
void RecordViewport(int x, int y, int width, int height, float minZ, float maxZ);
void ApplyViewport();
bool WideViewport(int kind);
void UseViewport(bool wide);
bool Realize();

// Fixed-function states and their shader variants (fixed_function.cpp).
void ApplyColourMask();
void ApplyAllStates();
GLuint CompileShader(GLenum kind, const std::string& source);
void ArgbToFloats(uint32_t argb, float out[4]);
void PixelBias(bool line, float* x, float* y);
Program* FindVariant(uint32_t key);
bool UseProgram(int kind, uint32_t fvf);
void SetLayout(GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf);
GLenum PrimitiveMode(int kind);
void ResetStates(bool keepTransforms);

// The game's shader programs and their constants (game_programs.cpp).
GameProgram* FindGameProgram(DeviceProgram id);
void ForgetGamePrograms(bool deleteNames);
bool UseGameProgram(int kind);
void SetGameLayout(GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf);

// Targets, multisampling and resolves, the window's framebuffer and read-backs
// (targets.cpp).
int BoundRowY(int y, int height);
bool ExtraTargets();
void DrawOutputs(uint32_t mask);
void BindFrame();
void Resolve(TextureRecord& r);
GLuint ShownFramebuffer(DeviceTexture t);
void Resample(DeviceTexture t);
void MarkDrawn();
void ResolveBoundTextures();
uint32_t ProbeSampleLevels();
void ClearWindowDepthNow();
bool CreateBackBuffer(int width, int height);
bool ReadFramebuffer(GLuint framebuffer, int x, int y, int width, int height, void* pixels, size_t pitch);
bool WindowFits();
void LoseWindowFrame();

// Textures (textures.cpp).
extern std::vector<TextureRecord> g_textures;
TextureRecord* FindTexture(DeviceTexture t);
bool MakeTextureObject(TextureRecord& r);

// Vertex layouts, vertex buffers and draws (vertex_buffers.cpp).
extern int g_failVertexBufferCreations;
extern std::vector<VertexBufferRecord> g_buffers;
const LayoutRecord* FindLayout(uint32_t fvf);
bool MakeQuadIndices();

}  // namespace gl_device
