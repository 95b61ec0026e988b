/*
 * Keeps a linked list of texture records, each pairing a CPU copy of the pixels with a device
 * texture. Creation decodes or zero-fills the copy, links the record and then sends the pixels to
 * the device; in the create-on-demand mode the device part waits until the record is bound,
 * targeted, uploaded to or realised explicitly. The stage table, the current targets and the saved
 * target stack hold plain pointers to records, so a record must be removed from them before it is
 * deleted. Pushing saves the current targets, setting replaces them and popping puts them back.
 */
#include "gfx/texture_manager.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "gfx/builtin_images.h"
#include "gfx/image_dds.h"
#include "gfx/image_png.h"
#include "gfx/image_reader.h"
#include "gfx/vertex_batch.h"

int TexturesM_TextureChanges = 0;

namespace {

TextureM* g_first = nullptr;
// What was last bound to each stage. TexturesM_SetTexture skips the device call when the pointer
// matches, so a stale entry would suppress a needed bind.
TextureM* g_stageTexture[kDeviceStages] = {};
TextureM* g_textureManagerTargets[kRenderTargetSlots] = {};
TextureM* g_textureManagerStack[kRenderTargetStackDepth][kRenderTargetSlots] = {};
int g_depth = 0;
// While this is set, sizes are taken exactly, creation makes no device texture and binding
// realises a record first.
bool g_onDemand = false;
// Not owned: the table must stay in memory for as long as images are fetched from it.
const uint8_t* g_embedded = nullptr;
size_t g_embeddedSize = 0;

constexpr uint32_t kRawHeaderBytes = 16;

uint32_t g_stamps = 0;

// Counts up before storing, so the first stamp is 1 and 0 marks a record that was never stamped.
void Stamp(TextureM* t) { t->stamp = ++g_stamps; }

void Link(TextureM* t) {
  t->next = g_first;
  g_first = t;
}

// Each side is stored less one, which lets 8192 fit in 13 bits; a larger side would spill into the
// next field, so callers check sizes first. 256 x 128 with one level packs as 255 | 127 << 13 =
// 1040639.
uint32_t Pack(int width, int height, int levels) {
  return static_cast<uint32_t>(width - 1) | static_cast<uint32_t>(height - 1) << 13 |
         static_cast<uint32_t>(std::clamp(levels, 1, 64) - 1) << 26;
}

void ReportFailedCreate() { DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876017Cu); }

// One A4R4G4B4 word as the bytes blue, green, red, alpha.
void Expand4444(uint16_t v, uint8_t* out) {
  // Multiplying by 17 repeats the 4-bit value in both halves of the byte, so 0 stays 0, 8 becomes
  // 136 (0x88) and 15 becomes 255.
  out[0] = static_cast<uint8_t>((v & 0xF) * 17);
  out[1] = static_cast<uint8_t>(((v >> 4) & 0xF) * 17);
  out[2] = static_cast<uint8_t>(((v >> 8) & 0xF) * 17);
  out[3] = static_cast<uint8_t>(((v >> 12) & 0xF) * 17);
}

// Sends a rectangle of the CPU copy to the device texture.
bool SendRect(TextureM* t, int x, int y, int w, int h) {
  // Having nothing to send counts as success; callers that need a device texture check for it
  // themselves.
  if (!t->texture || t->shadow.empty() || w <= 0 || h <= 0) return true;
  const int tw = TextureM_Width(t);
  if (TextureM_BytesPerPixel(t) == 4) {
    // The rectangle is read straight from the copy, stepping by the full texture width so that
    // each row starts below the one before.
    return Device_WriteTexture(t->texture, x, y, w, h, t->shadow.data() + (static_cast<size_t>(y) * tw + x) * 4,
                               static_cast<size_t>(tw) * 4);
  }
  // 16-bit pixels are widened to 4 bytes in a tightly packed buffer, so the row step here is w * 4
  // and not the texture's width.
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  for (int r = 0; r < h; ++r) {
    const uint8_t* src = t->shadow.data() + (static_cast<size_t>(y + r) * tw + x) * 2;
    for (int c = 0; c < w; ++c) {
      Expand4444(static_cast<uint16_t>(src[c * 2] | src[c * 2 + 1] << 8), &rows[(static_cast<size_t>(r) * w + c) * 4]);
    }
  }
  return Device_WriteTexture(t->texture, x, y, w, h, rows.data(), static_cast<size_t>(w) * 4);
}

bool IsRaw(const uint8_t* data, size_t size) { return data && size >= kRawHeaderBytes && std::memcmp(data, "RAW ", 4) == 0; }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A "RAW " block's width, height and kind when its pixels fit the bytes.
bool RawHeader(const uint8_t* data, size_t size, int* width, int* height, uint32_t* kind) {
  // This also guarantees at least 16 bytes, so the header reads stay inside the data and the
  // subtraction of the header size below cannot wrap.
  if (!IsRaw(data, size)) return false;
  const uint64_t w = ReadU32(data + 4), h = ReadU32(data + 8);
  *kind = ReadU32(data + 12);
  // The side limit matches what the packed size can hold. Width and height are written only when
  // every check has passed.
  if (*kind > 1 || w == 0 || h == 0 || w > 8192 || h > 8192) return false;
  const uint64_t bytes = w * h * (*kind == 0 ? 4u : 2u);
  if (bytes > size - kRawHeaderBytes) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// A "RAW " block's pixels in the texture's memory order: kind 0 red, green,
// blue, alpha becomes blue, green, red, alpha; kind 1 has its four 4-bit
// fields reversed.
std::vector<uint8_t> RawPixels(const uint8_t* data, int width, int height, uint32_t kind) {
  const size_t n = static_cast<size_t>(width) * height;
  const uint8_t* src = data + kRawHeaderBytes;
  std::vector<uint8_t> out(n * (kind == 0 ? 4 : 2));
  if (kind == 0) {
    for (size_t i = 0; i < n; ++i) {
      out[i * 4] = src[i * 4 + 2];
      out[i * 4 + 1] = src[i * 4 + 1];
      out[i * 4 + 2] = src[i * 4];
      out[i * 4 + 3] = src[i * 4 + 3];
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const uint16_t v = static_cast<uint16_t>(src[i * 2] | src[i * 2 + 1] << 8);
      // The lowest field becomes the highest and so on: 0x1234 turns into 0x4321, stored low byte
      // first as 0x21, 0x43.
      const uint16_t r = static_cast<uint16_t>((v & 0xF) << 12 | ((v >> 4) & 0xF) << 8 | ((v >> 8) & 0xF) << 4 |
                                               ((v >> 12) & 0xF));
      out[i * 2] = static_cast<uint8_t>(r & 0xFF);
      out[i * 2 + 1] = static_cast<uint8_t>(r >> 8);
    }
  }
  return out;
}

// A record of the size with its CPU copy zero-filled, and no device texture.
TextureM* NewRecord(int width, int height, int formatCode, bool renderTarget) {
  TextureM* t = new TextureM;
  t->formatCode = static_cast<uint32_t>(formatCode);
  t->packedSize = Pack(width, height, 1);
  t->renderTarget = renderTarget;
  Stamp(t);
  t->flags = renderTarget ? TEXTURE_POOL_DEFAULT : TEXTURE_POOL_MANAGED;
  // A render target made on demand gets no CPU copy, since its content comes from drawing.
  // Otherwise a 64 x 64 record takes 16384 bytes, or 8192 in the 16-bit format.
  if (!(renderTarget && g_onDemand)) {
    t->shadow.assign(static_cast<size_t>(width) * height * (formatCode == static_cast<int>(kFormatARGB4444) ? 2 : 4),
                     0);
  }
  Link(t);
  return t;
}

// The device texture of a record; false when the device refuses it.
bool MakeDevice(TextureM* t) {
  t->texture = Device_CreateTexture(TextureM_Width(t), TextureM_Height(t), t->renderTarget);
  if (!t->texture) return false;
  // Only ordinary textures start from the CPU copy; a render target is left for drawing to fill.
  if (!t->renderTarget) SendRect(t, 0, 0, TextureM_Width(t), TextureM_Height(t));
  return true;
}

void Unlink(TextureM* t) {
  // Walks the links themselves rather than the records, so removing the first record updates
  // g_first without a special case.
  for (TextureM** p = &g_first; *p; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      return;
    }
  }
}

// The record stops being bound, a target or a saved target anywhere.
void ForgetReferences(TextureM* t) {
  // Must run before the record is deleted or loses its device texture. Otherwise a later record
  // allocated at the same address could look already bound, and a pop could restore a deleted
  // target.
  Graphics_ForgetTexture(t);
  for (TextureM*& s : g_stageTexture) {
    if (s == t) s = nullptr;
  }
  for (TextureM*& s : g_textureManagerTargets) {
    if (s == t) s = nullptr;
  }
  for (auto& level : g_textureManagerStack) {
    for (TextureM*& s : level) {
      if (s == t) s = nullptr;
    }
  }
}

// An image file of any kind the image reader knows, as 32-bit pixels.
bool DecodeImageFile(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels, int* width, int* height) {
  return Image_ReadFile(data, size, pixels, width, height);
}

// Fills a record's CPU copy from its image data.
bool LoadSource(TextureM* t) {
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  uint32_t code = 0;
  if (!TexturesM_DecodeData(t->source, t->sourceSize, &pixels, &w, &h, &code)) return false;
  // The record's size was fixed from the header when it was made, so a decode that disagrees is
  // refused before the copy is touched.
  if (w != TextureM_Width(t) || h != TextureM_Height(t)) return false;
  t->shadow.swap(pixels);
  Stamp(t);
  return true;
}

}  // namespace

bool TexturesM_DecodeData(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels, int* width, int* height,
                          uint32_t* formatCode) {
  uint32_t kind = 0;
  if (IsRaw(data, size)) {
    // Data that starts with the "RAW " tag but has a bad header fails here; it is not tried as an
    // image file.
    if (!RawHeader(data, size, width, height, &kind)) return false;
    *pixels = RawPixels(data, *width, *height, kind);
    *formatCode = kind == 0 ? kFormatARGB : kFormatARGB4444;
    return true;
  }
  *formatCode = kFormatARGB;
  return DecodeImageFile(data, size, pixels, width, height);
}

int TexturesM_GetMaxSize() {
  const int caps = Device_MaxTextureSize();
  // A device that reports no limit gets 8192, the largest side the packed size can hold.
  return caps <= 0 ? 8192 : std::min(caps, 8192);
}

namespace {

// Whether a side fits a texture. Every device takes the guaranteed size, so
// only a larger side asks for the device's limit (which may make a deferred
// device's context).
bool Fits(int64_t size) { return size <= kDeviceGuaranteedTextureSize || size <= TexturesM_GetMaxSize(); }

}  // namespace

int TexturesM_DeviceSize(int64_t size, bool exact) {
  if (size < 1) return 0;
  const int limit = size <= kDeviceGuaranteedTextureSize ? kDeviceGuaranteedTextureSize : TexturesM_GetMaxSize();
  if (size > limit) return 0;
  if (exact) return static_cast<int>(size);
  int64_t p = 1;
  while (p < size) p <<= 1;
  // A size of 300 gives 512, or stays 300 when exact. The cap matters when the limit is no power
  // of two: with a limit of 6000, a size of 5000 would double up to 8192 and is brought back to
  // 6000.
  return static_cast<int>(std::min<int64_t>(p, limit));
}

void TexturesM_SetCreateOnDemand(bool on) { g_onDemand = on; }
bool TexturesM_CreateOnDemand() { return g_onDemand; }

TextureM* TexturesM_Create(int64_t width, int64_t height, int /*levels*/, int formatCode, bool renderTarget) {
  const bool exact = renderTarget || g_onDemand;
  const int w = TexturesM_DeviceSize(width, exact), h = TexturesM_DeviceSize(height, exact);
  if (w == 0 || h == 0 || !Device_Exists()) {
    ReportFailedCreate();
    return nullptr;
  }
  TextureM* t = NewRecord(w, h, formatCode, renderTarget);
  if (!g_onDemand && !MakeDevice(t)) {
    ReportFailedCreate();
    // The record was linked when it was made, so it must leave the list before it is deleted.
    // Nothing can have bound it yet, so no other references need clearing.
    Unlink(t);
    delete t;
    return nullptr;
  }
  return t;
}

TextureM* TexturesM_CreateFromPixels(int width, int height, const void* pixels, TextureImageInfo* info) {
  TextureM* t = TexturesM_Create(width, height, 1, kFormatARGB, false);
  if (info) {
    *info = TextureImageInfo{};
    if (t) {
      // Reports the device size, which may exceed the asked one: 100 x 60 pixels get a 128 x 64
      // texture outside the create-on-demand mode. The upload fills the top left and the rest
      // stays zero.
      info->width = TextureM_Width(t);
      info->height = TextureM_Height(t);
    }
    info->depth = 32;
    info->formatCode = kFormatARGB;
  }
  if (t && pixels) TexturesM_Upload(t, 0, width, height, pixels);
  return t;
}

TextureM* TexturesM_CreateFromData(const uint8_t* data, size_t size, TextureImageInfo* info, int formatCode) {
  TextureImageInfo local;
  // Lets the code below fill in the info without testing for null each time.
  if (!info) info = &local;
  *info = TextureImageInfo{};
  int w = 0, h = 0;
  uint32_t kind = 0;
  if (IsRaw(data, size)) {
    if (!RawHeader(data, size, &w, &h, &kind)) return nullptr;
    const int code = kind == 0 ? static_cast<int>(kFormatARGB) : static_cast<int>(kFormatARGB4444);
    info->width = w;
    info->height = h;
    info->depth = kind == 0 ? 32 : 16;
    info->formatCode = static_cast<uint32_t>(code);
    if (g_onDemand) {
      if (!Fits(w) || !Fits(h)) return nullptr;
      TextureM* t = NewRecord(w, h, code, false);
      // The copy is emptied because TexturesM_Realise decodes the source only when there is none.
      // The record keeps a pointer into the caller's data, which must therefore outlive it.
      t->shadow.clear();
      t->source = data;
      t->sourceSize = size;
      return t;
    }
    TextureM* t = TexturesM_Create(w, h, 1, code, false);
    if (!t) return nullptr;
    const std::vector<uint8_t> pixels = RawPixels(data, w, h, kind);
    TexturesM_Upload(t, 0, w, h, pixels.data());
    return t;
  }
  // PNG and DDS files tell their size in their header; the others are
  // decoded to learn it.
  std::vector<uint8_t> pixels;
  bool decoded = false;
  // Reading only the header lets an oversized image be refused, or an on-demand record be made,
  // without decoding the pixels.
  if (PNG_IsPng(data, size)) {
    if (!PNG_GetSize(data, size, &w, &h)) return nullptr;
  } else if (DDS_IsDds(data, size)) {
    if (!DDS_GetSize(data, size, &w, &h)) return nullptr;
  } else {
    if (!DecodeImageFile(data, size, &pixels, &w, &h)) return nullptr;
    decoded = true;
  }
  info->width = w;
  info->height = h;
  info->depth = 32;
  // The asked format is only reported back; the record itself holds 32-bit pixels whatever the
  // caller passed.
  info->formatCode = static_cast<uint32_t>(formatCode);
  if (!Fits(w) || !Fits(h)) {
    ReportFailedCreate();
    return nullptr;
  }
  if (g_onDemand) {
    TextureM* t = NewRecord(w, h, kFormatARGB, false);
    t->shadow.clear();
    t->source = data;
    t->sourceSize = size;
    return t;
  }
  // An image file fills its texture whole: the record has the image's size.
  if (!decoded && !DecodeImageFile(data, size, &pixels, &w, &h)) return nullptr;
  if (!Device_Exists()) return nullptr;
  TextureM* t = NewRecord(w, h, kFormatARGB, false);
  t->shadow.swap(pixels);
  // A refused device texture does not lose the image: the record is returned with its decoded
  // pixels, and a later TexturesM_Realise can try again.
  if (!MakeDevice(t)) t->texture = 0;
  return t;
}

void TexturesM_Realise(TextureM* t) {
  if (!t || t->texture || !Device_Exists()) return;
  // The source is decoded only while there is no CPU copy, so pixels uploaded since creation win
  // over it, and a record whose device texture was dropped is not decoded twice.
  if (t->source && t->shadow.empty() && !LoadSource(t)) return;
  if (!MakeDevice(t)) DebugConsole->Output("SetupD3DTexture failed - %08x\n", 0x8876017Cu);
}

void TexturesM_EnsureRealised(TextureM* t) {
  if (t && !t->texture) TexturesM_Realise(t);
}

void TexturesM_ReleaseDevice(TextureM* t) {
  // Limited to the create-on-demand mode because only there does binding make the device texture
  // again.
  if (!t || !g_onDemand || !t->texture) return;
  ForgetReferences(t);
  Device_ReleaseTexture(t->texture);
  t->texture = 0;
}

void TexturesM_Free(TextureM* texture) {
  if (!texture) return;
  // References go first, while the pointer is still valid to compare; the record is deleted last.
  ForgetReferences(texture);
  Unlink(texture);
  Device_ReleaseTexture(texture->texture);
  delete texture;
}

bool TexturesM_Upload(TextureM* t, int /*level*/, int width, int height, const void* pixels) {
  if (!t || !pixels || width <= 0 || height <= 0) return false;
  const int tw = TextureM_Width(t), th = TextureM_Height(t);
  const int bpp = TextureM_BytesPerPixel(t);
  // The copy may be missing, as in a record made on demand from image data; it is then made at
  // full size and zero-filled before the rows go in.
  if (t->shadow.size() != static_cast<size_t>(tw) * th * bpp) t->shadow.assign(static_cast<size_t>(tw) * th * bpp, 0);
  // Row by row at the texture's stride, clipped to the texture.
  const int rows = std::min(height, th), cols = std::min(width, tw);
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  Stamp(t);
  for (int r = 0; r < rows; ++r) {
    // The two sides step differently: 300-pixel rows sent to a 256-pixel texture copy 256 pixels
    // each, but the source still advances by 300.
    std::memcpy(t->shadow.data() + static_cast<size_t>(r) * tw * bpp, src + static_cast<size_t>(r) * width * bpp,
                static_cast<size_t>(cols) * bpp);
  }
  if (!t->texture) {
    if (g_onDemand) TexturesM_Realise(t);
    // On demand, the CPU copy alone counts as success even if the device texture could not be
    // made; otherwise the missing device texture is reported as failure.
    return t->texture != 0 || g_onDemand;
  }
  return SendRect(t, 0, 0, tw, th);
}

bool TexturesM_UploadRect(TextureM* t, int x, int y, int width, int height) {
  if (!t || t->shadow.empty()) return false;
  // The caller has already changed the CPU copy, so the stamp moves on even when nothing is sent
  // to the device.
  Stamp(t);
  if (!t->texture) return true;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Adding in 64 bits keeps a large x plus width from overflowing. An x of -5 with width 20 sends
  // columns 0 to 14.
  const int x1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(x) + width, TextureM_Width(t)));
  const int y1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(y) + height, TextureM_Height(t)));
  if (x1 <= x0 || y1 <= y0) return true;
  return SendRect(t, x0, y0, x1 - x0, y1 - y0);
}

void TexturesM_SetTexture(int stage, TextureM* texture) {
  if (stage < 0 || stage >= kDeviceStages) return;
  // Comes before the device call below, which needs the device texture's handle.
  if (texture && g_onDemand) TexturesM_EnsureRealised(texture);
  if (texture) texture->flags &= ~TEXTURE_DRAWN;
  if (g_stageTexture[stage] == texture) return;
  g_stageTexture[stage] = texture;
  ++TexturesM_TextureChanges;
  Device_SetTexture(stage, texture ? texture->texture : 0);
}

void TexturesM_SetStageBlending(bool on) { Device_SetTextureBlending(on); }

TextureM* TexturesM_First() { return g_first; }

void TexturesM_SetEmbeddedImages(const uint8_t* table, size_t size) {
  g_embedded = table;
  g_embeddedSize = size;
}

void TexturesM_SetEmbeddedImages() { TexturesM_SetEmbeddedImages(BuiltinImages_Table(), BuiltinImages_TableSize()); }

bool TexturesM_EmbeddedImageSize(int n, int* width, int* height) {
  // The built-in table's sizes were written beside it when it was built.
  if (g_embedded == BuiltinImages_Table() && n >= 0 && n < kBuiltinImageCount) {
    *width = kBuiltinImageSizes[n].width;
    *height = kBuiltinImageSizes[n].height;
    return true;
  }
  size_t size = 0;
  const uint8_t* image = TexturesM_EmbeddedImage(n, &size);
  return image && PNG_GetSize(image, size, width, height);
}

const uint8_t* TexturesM_EmbeddedImage(int n, size_t* size) {
  if (!g_embedded || g_embeddedSize < 4 || n < 0) return nullptr;
  const uint32_t count = ReadU32(g_embedded);
  // Image n's size and offset take 8 bytes starting at 4 + n * 8, so for n = 2 the table must hold
  // at least 28 bytes.
  if (static_cast<uint32_t>(n) >= count || 4 + (static_cast<uint64_t>(n) + 1) * 8 > g_embeddedSize) return nullptr;
  const uint32_t bytes = ReadU32(g_embedded + 4 + n * 8), offset = ReadU32(g_embedded + 8 + n * 8);
  // Offsets count from the start of the table. Testing the offset first keeps the subtraction from
  // wrapping, and subtracting avoids a sum that could overflow.
  if (offset > g_embeddedSize || bytes > g_embeddedSize - offset) return nullptr;
  *size = bytes;
  return g_embedded + offset;
}

bool TexturesM_CanCreate() { return Device_Exists(); }

TextureM* TexturesM_CreateEmbedded(int n) {
  size_t size = 0;
  const uint8_t* image = TexturesM_EmbeddedImage(n, &size);
  if (!image) return nullptr;
  TextureImageInfo info;
  return TexturesM_CreateFromData(image, size, &info, kFormatDefault);
}

bool TexturesM_SetRenderTarget(int slot, TextureM* texture) {
  if (!Device_Exists()) return false;
  // Batched drawing has to go out before the target changes, or it would land in the new one.
  GraphicsFlush();
  if (texture && g_onDemand) TexturesM_EnsureRealised(texture);
  if (slot < 0 || slot >= std::min(Device_GetCaps().simultaneousRenderTargets, kRenderTargetSlots)) return false;
  if (texture && (!texture->renderTarget || !texture->texture)) return false;
  if (!Device_SetRenderTarget(slot, texture ? texture->texture : 0)) return false;
  // Recorded only after the device has accepted the change, so a refused target leaves the old
  // entry in place.
  g_textureManagerTargets[slot] = texture;
  if (texture) texture->flags |= TEXTURE_DRAWN;
  return true;
}

TextureM* TexturesM_GetRenderTarget(int slot) {
  return slot >= 0 && slot < kRenderTargetSlots ? g_textureManagerTargets[slot] : nullptr;
}

bool TexturesM_PushRenderTarget() {
  if (g_depth >= kRenderTargetStackDepth) return false;
  // Only saves: the current targets stay in force until TexturesM_SetRenderTarget replaces them.
  // With eight levels saved, a ninth push fails.
  for (int s = 0; s < kRenderTargetSlots; ++s) g_textureManagerStack[g_depth][s] = g_textureManagerTargets[s];
  ++g_depth;
  return true;
}

bool TexturesM_PopRenderTarget() {
  if (!Device_Exists() || g_depth == 0) return false;
  GraphicsFlush();
  --g_depth;
  for (int s = 0; s < kRenderTargetSlots; ++s) {
    // A target freed while it was saved has become null here, so the device is given 0 in its
    // place.
    TextureM* saved = g_textureManagerStack[g_depth][s];
    if (!Device_SetRenderTarget(s, saved ? saved->texture : 0)) return false;
    g_textureManagerTargets[s] = saved;
    if (saved) saved->flags |= TEXTURE_DRAWN;
  }
  return true;
}

void TexturesM_PopAllRenderTargets() {
  while (g_depth > 0) {
    if (!TexturesM_PopRenderTarget()) {
      // A pop without a device fails before lowering the depth, so without this reset the loop
      // would never end.
      g_depth = 0;
      break;
    }
  }
}

int TexturesM_RenderTargetDepth() { return g_depth; }
void TexturesM_SetRenderTargetDepth(int depth) { g_depth = depth < 0 ? 0 : depth; }
