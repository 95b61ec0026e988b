// The device's life: its creation, reset and release, its context and GL
// objects (made at once, or when a deferred device is first needed), the
// viewport, clears and presents (device_state.h).
#include "platform/gl/device_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gl_context.h"

namespace gl_device {

namespace {

// Device creations and resets still to refuse (a test's stand-in for a
// driver that refuses them).
int g_failCreations = 0;
int g_failResets = 0;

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

// Drops a device that has no context (nothing of GL to release).
void ForgetDevice() {
  ForgetGamePrograms(false);
  g_textures.assign(1, TextureRecord{});
  g_buffers.assign(1, VertexBufferRecord{});
  g_device = DeviceState{};
}

bool SwapsOnRefresh() { return g_device.vsync || g_device.alternateSync; }

}  // namespace

GLFunctions gl;

DeviceState g_device;

DeviceStats g_stats;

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

}  // namespace gl_device

using namespace gl_device;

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

void Device_SetViewport(int x, int y, int width, int height, float minZ, float maxZ) {
  if (!g_device.exists) return;
  RecordViewport(x, y, width, height, minZ, maxZ);
  if (g_device.ready) ApplyViewport();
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

const DeviceStats& Device_GetStats() { return g_stats; }

void Device_ResetStats() { g_stats = DeviceStats{}; }
