// Render targets and the back buffer: their framebuffers, multisampling and
// resolves, drawing straight into the window, and read-backs and copies
// (device_state.h).
#include "platform/gl/device_state.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/gl_context.h"

namespace gl_device {

namespace {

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

// The framebuffer that draws into a target (0: the back buffer).
GLuint DrawFramebuffer(DeviceTexture t) {
  TextureRecord* r = FindTexture(t);
  if (!r) return BackFramebuffer();
  return g_device.samples ? SampledFramebuffer(*r) : TextureFramebuffer(*r);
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

void BlitWhole(GLuint from, GLuint to, int width, int height) {
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void ResolveBack() {
  DeviceState& d = g_device;
  if (!d.backDirty || !d.resolveFramebuffer) return;
  d.backDirty = false;
  BlitWhole(d.backFramebuffer, d.resolveFramebuffer, d.width, d.height);
  BindFrame();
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

}  // namespace

// A rectangle's first row as GL counts it in the framebuffer bound now:
// the window's rows run from the bottom.
int BoundRowY(int y, int height) { return g_device.lowerLeft ? g_device.height - y - height : y; }

bool ExtraTargets() {
  const DeviceTexture* t = g_device.targets;
  return t[1] != 0 || t[2] != 0 || t[3] != 0;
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

// A target's texture (the back buffer's resolved copy) takes what was drawn
// into its samples.
void Resolve(TextureRecord& r) {
  if (!r.msDirty || !r.msFramebuffer) return;
  r.msDirty = false;
  BlitWhole(r.msFramebuffer, TextureFramebuffer(r), r.width, r.height);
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

}  // namespace gl_device

using namespace gl_device;

uint32_t Device_MultisampleLevels() {
  if (!g_device.exists || !Realize()) return 0;
  return g_device.sampleLevels;
}

int Device_Samples() { return g_device.samples; }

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
