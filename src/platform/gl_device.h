// The graphics device: what the run-time asks of a Direct3D 9 style device,
// over OpenGL 3.3 core with upper-left origin and 0..1 depth. Frames render
// into an off-screen framebuffer (the back buffer) that is shown in the window
// at present, so its contents persist and a run without a display still draws
// through EGL. State numbers and values follow Direct3D's numbering so the
// render-state cache above can send its values unchanged. A frame may instead
// be drawn straight into the window (Device_DrawIntoWindow).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <cstddef>
#include <cstdint>

// Render states (Direct3D numbering).
enum DeviceRenderState : uint32_t {
  DEVRS_ZENABLE = 7,
  DEVRS_FILLMODE = 8,
  DEVRS_SHADEMODE = 9,
  DEVRS_ZWRITEENABLE = 14,
  DEVRS_ALPHATESTENABLE = 15,
  DEVRS_SRCBLEND = 19,
  DEVRS_DESTBLEND = 20,
  DEVRS_CULLMODE = 22,
  DEVRS_ZFUNC = 23,
  DEVRS_ALPHAREF = 24,
  DEVRS_ALPHAFUNC = 25,
  DEVRS_ALPHABLENDENABLE = 27,
  DEVRS_FOGENABLE = 28,
  DEVRS_FOGCOLOR = 34,
  DEVRS_FOGTABLEMODE = 35,
  DEVRS_FOGSTART = 36,
  DEVRS_FOGEND = 37,
  DEVRS_FOGDENSITY = 38,
  DEVRS_RANGEFOGENABLE = 48,
  DEVRS_STENCILENABLE = 52,
  DEVRS_STENCILFAIL = 53,
  DEVRS_STENCILZFAIL = 54,
  DEVRS_STENCILPASS = 55,
  DEVRS_STENCILFUNC = 56,
  DEVRS_STENCILREF = 57,
  DEVRS_STENCILMASK = 58,
  DEVRS_STENCILWRITEMASK = 59,
  DEVRS_LIGHTING = 137,
  DEVRS_AMBIENT = 139,
  DEVRS_FOGVERTEXMODE = 140,
  DEVRS_COLORWRITEENABLE = 168,
  DEVRS_BLENDFACTOR = 193,  // ARGB constant colour of DEVBLEND_BLENDFACTOR
};

enum : uint32_t {
  DEVBLEND_ZERO = 1, DEVBLEND_ONE, DEVBLEND_SRCCOLOR, DEVBLEND_INVSRCCOLOR, DEVBLEND_SRCALPHA,
  DEVBLEND_INVSRCALPHA, DEVBLEND_DESTALPHA, DEVBLEND_INVDESTALPHA, DEVBLEND_DESTCOLOR, DEVBLEND_INVDESTCOLOR,
  DEVBLEND_SRCALPHASAT, DEVBLEND_BOTHSRCALPHA, DEVBLEND_BOTHINVSRCALPHA, DEVBLEND_BLENDFACTOR,
  DEVBLEND_INVBLENDFACTOR, DEVBLEND_SRCCOLOR2, DEVBLEND_INVSRCCOLOR2,
};
enum : uint32_t { DEVCULL_NONE = 1, DEVCULL_CW = 2, DEVCULL_CCW = 3 };
enum : uint32_t { DEVFILL_POINT = 1, DEVFILL_WIREFRAME = 2, DEVFILL_SOLID = 3 };
enum : uint32_t { DEVSHADE_FLAT = 1, DEVSHADE_GOURAUD = 2 };
enum : uint32_t { DEVFOG_NONE = 0, DEVFOG_EXP = 1, DEVFOG_EXP2 = 2, DEVFOG_LINEAR = 3 };
enum : uint32_t {
  DEVCMP_NEVER = 1, DEVCMP_LESS, DEVCMP_EQUAL, DEVCMP_LESSEQUAL, DEVCMP_GREATER, DEVCMP_NOTEQUAL,
  DEVCMP_GREATEREQUAL, DEVCMP_ALWAYS,
};
enum : uint32_t {
  DEVSTENCILOP_KEEP = 1, DEVSTENCILOP_ZERO, DEVSTENCILOP_REPLACE, DEVSTENCILOP_INCRSAT, DEVSTENCILOP_DECRSAT,
  DEVSTENCILOP_INVERT, DEVSTENCILOP_INCR, DEVSTENCILOP_DECR,
};

// Sampler states and their values.
enum DeviceSamplerState : uint32_t {
  DEVSAMP_ADDRESSU = 1,
  DEVSAMP_ADDRESSV = 2,
  DEVSAMP_MAGFILTER = 5,
  DEVSAMP_MINFILTER = 6,
};
enum : uint32_t { DEVTEXF_POINT = 1, DEVTEXF_LINEAR = 2 };
enum : uint32_t { DEVTADDRESS_WRAP = 1, DEVTADDRESS_CLAMP = 3 };

enum DeviceTransform : uint32_t { DEVTS_VIEW = 2, DEVTS_PROJECTION = 3, DEVTS_WORLD = 256 };

// Primitive kinds.
enum : int {
  DEVPT_POINTLIST = 1, DEVPT_LINELIST, DEVPT_LINESTRIP, DEVPT_TRIANGLELIST, DEVPT_TRIANGLESTRIP,
  DEVPT_TRIANGLEFAN,
  // The device's own, which games cannot ask for: four vertices a quad, drawn
  // as the triangles 0-1-2 and 2-3-0 through a fixed index list, so that
  // each vertex is transformed once. A primitive is a quad.
  DEVPT_QUADLIST,
};

// Vertex format bits (fields in this order in a vertex).
enum : uint32_t {
  DEVFVF_XYZ = 0x2,
  DEVFVF_XYZRHW = 0x4,
  DEVFVF_NORMAL = 0x10,
  DEVFVF_DIFFUSE = 0x40,
  DEVFVF_TEX1 = 0x100,
};

// Vertex layouts: the vertex declarations of vertex formats the game builds.
// Wherever a draw takes fvf bits it also takes DEVFVF_LAYOUT | a layout's id,
// as Device_CreateVertexLayout answers it. The fixed-function shader reads
// the first position, normal, colour and texture coordinate of a layout;
// other elements wait for shaders of the game's own.
enum : uint32_t { DEVFVF_LAYOUT = 0x80000000 };
// Element types and usages (Direct3D numbering).
enum : uint8_t {
  DEVDECLTYPE_FLOAT1 = 0, DEVDECLTYPE_FLOAT2, DEVDECLTYPE_FLOAT3, DEVDECLTYPE_FLOAT4, DEVDECLTYPE_COLOR,
  DEVDECLTYPE_UBYTE4,
};
enum : uint8_t {
  DEVDECLUSAGE_POSITION = 0, DEVDECLUSAGE_BLENDWEIGHT, DEVDECLUSAGE_BLENDINDICES, DEVDECLUSAGE_NORMAL,
  DEVDECLUSAGE_PSIZE, DEVDECLUSAGE_TEXCOORD, DEVDECLUSAGE_TANGENT, DEVDECLUSAGE_BINORMAL, DEVDECLUSAGE_TESSFACTOR,
  DEVDECLUSAGE_POSITIONT, DEVDECLUSAGE_COLOR, DEVDECLUSAGE_FOG, DEVDECLUSAGE_DEPTH, DEVDECLUSAGE_SAMPLE,
};
struct DeviceVertexElement {
  uint32_t offset;  // bytes from the start of the vertex
  uint8_t type;
  uint8_t usage;
  uint8_t usageIndex;
};

enum : uint32_t { DEVCLEAR_TARGET = 1, DEVCLEAR_ZBUFFER = 2, DEVCLEAR_STENCIL = 4 };
enum : uint32_t { DEVLOCK_NOOVERWRITE = 0x1000, DEVLOCK_DISCARD = 0x2000 };

constexpr int kDeviceStages = 8;
constexpr int kDeviceLights = 8;

using DeviceTexture = uint32_t;       // 0: none
using DeviceVertexBuffer = uint32_t;  // 0: none

struct DeviceCreateParams {
  void* window = nullptr;  // the window layer's window; null renders off-screen only
  int width = 0;
  int height = 0;
  bool vsync = false;
  // Off-screen only: the GL context is made when something first needs it (a
  // clear, a draw, a read-back, the caps or the renderer's name). Until then
  // the device keeps its states and textures in memory, so that a run that
  // never draws never loads the driver.
  bool deferContext = false;
  // Presents on every refresh of the display whatever vsync says (the
  // alternate sync method).
  bool alternateSync = false;
  // A 16-bit depth buffer without stencil, the last resort of a creation.
  bool depth16 = false;
};

struct DeviceResetParams {
  int width = 0;
  int height = 0;
  bool vsync = false;
  bool alternateSync = false;
  // Samples of each pixel of the back buffer and of every render target: 0
  // for none, else one of the levels of Device_MultisampleLevels.
  int samples = 0;
};

struct DeviceCaps {
  bool fogTable = true;
  bool fogVertex = true;
  // Every GL 3.3 renderer draws into at least 8 colour outputs at once.
  int simultaneousRenderTargets = 4;
  uint32_t vertexShaderVersion = 0xFFFE0300;
  uint32_t pixelShaderVersion = 0xFFFF0300;
};

// Calls that reached the device, counted even when no device exists, so that
// the layers above can be checked for what they send.
struct DeviceStats {
  uint64_t renderStates = 0;
  uint64_t samplerStates = 0;
  uint64_t transforms = 0;
  uint64_t textureSets = 0;
  uint64_t drawCalls = 0;
  uint64_t clears = 0;
  uint64_t targetClears = 0;  // the clears that cover the colour target
};

struct DeviceLight {
  int type = 3;  // 1 point, 3 directional
  float colour[4] = {1, 1, 1, 1};
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 1};
  float range = 0;
  // A point light's strength at distance d: 1 / (a0 + a1 d + a2 d^2).
  float attenuation[3] = {1, 0, 0};
};

// --- life ---
bool Device_Create(const DeviceCreateParams& params);
bool Device_Exists();
// The device has its GL context (a deferred one has not, until first needed).
bool Device_Ready();
// Resizes the back buffer and sets its sampling; its contents are lost. A
// level of samples the renderer does not give is taken as 0.
bool Device_Reset(const DeviceResetParams& params);
inline bool Device_Reset(int width, int height, bool vsync) {
  DeviceResetParams p;
  p.width = width;
  p.height = height;
  p.vsync = vsync;
  return Device_Reset(p);
}
// The multisample levels (2, 4, 8, 16) the renderer gives exactly as asked,
// added up (4 + 8 for a renderer with 4 and 8 samples); 0 without a device.
// Makes a deferred device's context.
uint32_t Device_MultisampleLevels();
// The samples of each pixel now (0: none).
int Device_Samples();
// For tests: the next `count` creations (resets) fail as on a driver that
// refuses them, leaving no device (the device as it was).
void Device_FailCreations(int count);
void Device_FailResets(int count);
void Device_Release();
// What every device can do (nothing here needs the context).
const DeviceCaps& Device_GetCaps();
// Every GL 3.3 context takes textures of this size.
constexpr int kDeviceGuaranteedTextureSize = 1024;
// The largest texture side the renderer takes (0 without a device).
int Device_MaxTextureSize();
// The renderer's own name (the adapter description).
const char* Device_Description();
// The renderer's maker and its GL version numbers; false without a device.
bool Device_GetIdentity(std::string* vendor, int* major, int* minor);
void Device_GetBackBufferSize(int* width, int* height);
// Shows the back buffer in the window (nothing off-screen).
bool Device_Present();
// Makes the window's own framebuffer the back buffer (on) or the device's
// off-screen one again (off); answers which is now in force. The window is
// taken only when it has the back buffer's size and formats, nothing is
// multisampled, and its back buffer keeps the frame last shown after a swap
// (Device_WindowKeepsLastFrame: a read between frames finds it there). Drawn
// there, a frame needs no copy at present; what was drawn into the other one
// stays there and is not shown.
bool Device_DrawIntoWindow(bool on);
// Whether the window's back buffer holds the frame last shown after a swap:
// as the driver tells it (a back buffer age of 1) where it can (age >= 0),
// else for the renderers known to keep it.
bool Device_KeepsLastFrame(int backBufferAge, std::string_view renderer);
bool Device_WindowKeepsLastFrame();
bool Device_DrawsIntoWindow();

// --- state ---
void Device_SetRenderState(DeviceRenderState state, uint32_t value);
void Device_SetSamplerState(int stage, DeviceSamplerState state, uint32_t value);
void Device_SetTransform(DeviceTransform which, const float matrix[16]);
void Device_SetViewport(int x, int y, int width, int height, float minZ, float maxZ);
// Texture stage 0 combines texture and vertex colour (on) or takes the texture
// alone (off).
void Device_SetTextureBlending(bool modulate);
void Device_SetLight(int index, const DeviceLight& light);
void Device_EnableLight(int index, bool on);
// A light as last set, and whether it is on; false for an index outside 0..7.
bool Device_GetLight(int index, DeviceLight* light, bool* on);
// The ambient colour as last set (ARGB).
uint32_t Device_GetAmbient();
void Device_Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);

// --- textures and targets ---
// A texture of 32-bit pixels; rendered into when renderTarget is set.
DeviceTexture Device_CreateTexture(int width, int height, bool renderTarget);
void Device_ReleaseTexture(DeviceTexture texture);
bool Device_GetTextureSize(DeviceTexture texture, int* width, int* height);
// Rows of width 32-bit pixels (bytes blue, green, red, alpha), pitch bytes apart.
bool Device_WriteTexture(DeviceTexture texture, int x, int y, int width, int height, const void* pixels,
                         size_t pitch);
bool Device_ReadTexture(DeviceTexture texture, int x, int y, int width, int height, void* pixels, size_t pitch);
void Device_SetTexture(int stage, DeviceTexture texture);
// Target 0 of none is the back buffer; targets 1 to 3 take the colour
// outputs 1 to 3 of the game's programs (none: not drawn). Only target 0
// resets the viewport. A clear covers every target.
bool Device_SetRenderTarget(int index, DeviceTexture texture);
DeviceTexture Device_GetRenderTarget(int index);
// Reads a rectangle of the back buffer, rows top to bottom.
bool Device_ReadBackBuffer(int x, int y, int width, int height, void* pixels, size_t pitch);
// Copies a rectangle between textures (0: the back buffer).
bool Device_CopyRect(DeviceTexture from, int sx, int sy, DeviceTexture to, int dx, int dy, int width, int height);

// --- vertices and drawing ---
// The bytes of one vertex of fvf bits or of a layout (0 for a released one).
uint32_t Device_FormatStride(uint32_t fvf);
// DEVFVF_LAYOUT | the new layout's id, or 0 when an element has an unknown
// type or usage or does not fit in the stride. Layouts are plain records: they
// need no device, and an id is never handed out twice.
uint32_t Device_CreateVertexLayout(const DeviceVertexElement* elements, int count, uint32_t stride);
void Device_ReleaseVertexLayout(uint32_t layout);
// Layouts alive (for tests).
int Device_VertexLayoutCount();
// 0 when the device cannot make it.
DeviceVertexBuffer Device_CreateVertexBuffer(uint32_t bytes, bool dynamic);
// For tests: the next `count` creations fail as on a device out of memory.
void Device_FailVertexBufferCreations(int count);
void Device_ReleaseVertexBuffer(DeviceVertexBuffer buffer);
void* Device_LockVertexBuffer(DeviceVertexBuffer buffer, uint32_t offset, uint32_t size, uint32_t flags);
void Device_UnlockVertexBuffer(DeviceVertexBuffer buffer);
// Only the first written bytes of the locked range reach the buffer.
void Device_UnlockVertexBufferWritten(DeviceVertexBuffer buffer, uint32_t written);
// Draws primitiveCount primitives of the given kind from the buffer, whose
// first vertex starts byteOffset bytes in.
void Device_DrawPrimitive(int kind, DeviceVertexBuffer buffer, uint32_t byteOffset, uint32_t stride, uint32_t fvf,
                          int primitiveCount);
void Device_DrawPrimitiveUP(int kind, int primitiveCount, const void* vertices, uint32_t stride, uint32_t fvf);
// Vertices a kind needs for a number of primitives, and the reverse.
int Device_VertexCount(int kind, int primitiveCount);
int Device_PrimitiveCount(int kind, int vertexCount);

// --- programs of the game's own ---
// A pair of GLSL programs made from the game's HLSL (platform/shader_compiler.h)
// reads its constants from register files as a Direct3D 9 device keeps them:
// float4 and int4 registers, one BOOL per bool register, a stage per sampler.
// Each program has its own files; uploads write those of the set program and
// reach GL at its next draw.
constexpr int kDeviceFloatRegisters = 256;
constexpr int kDeviceIntRegisters = 16;
constexpr int kDeviceBoolRegisters = 16;
enum : uint8_t { DEVREG_FLOAT = 0, DEVREG_INT, DEVREG_BOOL, DEVREG_SAMPLER };

// How one GLSL uniform reads its registers.
struct DeviceShaderConstant {
  std::string glName;
  uint8_t registerSet = DEVREG_FLOAT;
  int registerIndex = 0;
  int elements = 1;  // array length, 1 for a single value
  int registersPerElement = 1;
  // GLSL shape: glColumns columns of glRows components (vectors have one column).
  int glColumns = 1;
  int glRows = 1;
  // A matrix whose registers hold its GLSL rows rather than its columns.
  bool registersAreRows = false;
  bool unsignedValue = false;  // a bool the GLSL code keeps as a uint
};
// A vertex input: its attribute location and the element usage that feeds it.
struct DeviceShaderInput {
  int location = 0;
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
};
struct DeviceProgramDesc {
  std::string vertexGlsl;
  std::string pixelGlsl;
  std::vector<DeviceShaderConstant> vertexConstants;
  std::vector<DeviceShaderConstant> pixelConstants;
  std::vector<DeviceShaderInput> inputs;
};
using DeviceProgram = uint32_t;  // 0: the device's own pair
// Links the pair at once when the device has its context (0 and the GL log
// when that fails); otherwise at its first draw, a failure then drawing nothing.
DeviceProgram Device_CreateProgram(const DeviceProgramDesc& desc, std::string* log);
void Device_ReleaseProgram(DeviceProgram program);
// 0 goes back to the device's own pair; an unknown program too.
void Device_SetProgram(DeviceProgram program);
DeviceProgram Device_GetProgram();
// Register writes into the set program's files (none while the device's pair
// is set); registers past the file's end are dropped.
void Device_SetShaderConstantF(bool vertex, int start, const float* values, int registers);
void Device_SetShaderConstantI(bool vertex, int start, const int32_t* values, int registers);
void Device_SetShaderConstantB(bool vertex, int start, const int32_t* values, int registers);
// One register of a program's files, as last written (false for an unknown
// program or register).
bool Device_GetShaderConstantF(DeviceProgram program, bool vertex, int index, float out[4]);
bool Device_GetShaderConstantI(DeviceProgram program, bool vertex, int index, int32_t out[4]);
bool Device_GetShaderConstantB(DeviceProgram program, bool vertex, int index, int32_t* out);

const DeviceStats& Device_GetStats();
void Device_ResetStats();
