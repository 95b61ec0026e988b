// Textures: made, written, read and bound, kept in memory until a deferred
// device has its context (device_state.h).
#include "platform/gl/device_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gl_device {

// Keeps textures in a table indexed by handle, where entry 0 is a placeholder so that handle 0 can
// mean no texture. While the device is not ready, creating and writing touch only the record,
// whose pixels gather in a copy in memory. MakeTextureObject uploads that copy and drops it, and
// from then on writes go straight to GL. Reading realizes the device first, and release takes the
// texture off its stages and targets before deleting its GL objects.
std::vector<TextureRecord> g_textures(1);

// Zero, out-of-range and released handles all give null. The pointer aims into the vector, so a
// creation that grows the table may invalidate it.
TextureRecord* FindTexture(DeviceTexture t) {
  if (t == 0 || t >= g_textures.size() || !g_textures[t].used) return nullptr;
  return &g_textures[t];
}

// A texture's GL object, holding the pixels written to it before there was
// one.
bool MakeTextureObject(TextureRecord& r) {
  gl.glGenTextures(1, &r.name);
  // This unit lies just past the stages' own, 0 to kDeviceStages - 1, so binding here disturbs no
  // stage.
  gl.glActiveTexture(GL_TEXTURE0 + kDeviceStages);
  gl.glBindTexture(GL_TEXTURE_2D, r.name);
  // Only level 0 exists. Under GL's default maximum level, a mipmapping filter would treat the
  // texture as incomplete.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, r.width, r.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  if (!r.early.empty()) {
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r.width, r.height, GL_BGRA, GL_UNSIGNED_BYTE, r.early.data());
    // Swapping with an empty vector gives the memory back, where clear() would keep its capacity.
    std::vector<uint8_t>().swap(r.early);
  }
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glActiveTexture(GL_TEXTURE0);
  return gl.glGetError() == GL_NO_ERROR;
}

}  // namespace gl_device

using namespace gl_device;

DeviceTexture Device_CreateTexture(int width, int height, bool renderTarget) {
  if (!g_device.exists || width <= 0 || height <= 0) return 0;
  // Only a texture larger than every context takes needs the real limit.
  if (!g_device.ready && (width > kDeviceGuaranteedTextureSize || height > kDeviceGuaranteedTextureSize) && !Realize()) return 0;
  if (g_device.ready && (width > g_device.maxTextureSize || height > g_device.maxTextureSize)) return 0;
  // The lowest free slot is taken: with 1 and 3 in use, the new handle is 2.
  size_t slot = 1;
  while (slot < g_textures.size() && g_textures[slot].used) ++slot;
  if (slot == g_textures.size()) g_textures.emplace_back();
  // Taken only after emplace_back, which may move the records.
  TextureRecord& r = g_textures[slot];
  r = TextureRecord{};
  r.width = width;
  r.height = height;
  if (g_device.ready && !MakeTextureObject(r)) {
    // The record was not yet marked used, so clearing it leaves the slot free for the next
    // creation.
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
  // One match voids the whole list. The mark is ~0u because 0 already stands for no texture.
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
  // The pitch must be whole pixels because GL takes the row length in pixels: 1040 bytes become
  // 260.
  if (!r || !pixels || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > r->width ||
      y + height > r->height || pitch % 4 != 0 || pitch < static_cast<size_t>(width) * 4) {
    return false;
  }
  if (!g_device.ready) {
    // The first early write allocates the whole texture zeroed, so areas never written upload as
    // transparent black.
    if (r->early.empty()) r->early.assign(static_cast<size_t>(r->width) * r->height * 4, 0);
    const auto* from = static_cast<const uint8_t*>(pixels);
    for (int row = 0; row < height; ++row) {
      // In a texture 256 wide, x = 10 and y = 2 start at byte (2 * 256 + 10) * 4 = 2088.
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
  // The row length is context state and would skew later uploads that expect packed rows.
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
  // An unknown or released handle counts as 0 and so clears the stage.
  const DeviceTexture now = r ? texture : 0;
  if (g_device.textures[stage] == now) return;
  g_device.textures[stage] = now;
  // Without a context only the choice is recorded.
  if (g_device.ready) {
    gl.glActiveTexture(GL_TEXTURE0 + stage);
    gl.glBindTexture(GL_TEXTURE_2D, r ? r->name : 0);
    gl.glActiveTexture(GL_TEXTURE0);
  }
  g_device.uniformsDirty = true;
}
