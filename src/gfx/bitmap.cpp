/*
 * Reads BMP bytes into one block of headers and pixels, expands uncompressed 8-bit pictures to 32
 * bits, and turns bitmaps into plain pixel arrays that can be cropped, stretched, keyed, masked
 * and measured. LoadFromStream drops the two signature bytes, ReadHeader checks the fields and
 * points pixels_ into the block, and the rows are then put top first. BitmapLoader builds the same
 * layout around decoded pixels and hands out copies through TakeBlock. CBitmap32 reads a bitmap
 * row by row through Lock into a buffer of its own.
 */
#include "gfx/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "gfx/image_decoders.h"

namespace {

// The block holds a BMP file without its two signature bytes: the rest of the
// file header (12 bytes), then the 40-byte information header.
constexpr size_t kHeaderBytes = 52;
// An offset counted from the start of the file is 2 more than the same place in the block: 54 here
// is block offset 52.
constexpr uint32_t kFilePixelOffset = 54;

// Reads byte by byte, so p needs no alignment. The top byte is cast first because shifting a value
// of 128 or more by 24 would overflow int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

int FormatOfBits(int bits) {
  switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
  }
}

// 15-bit and 16-bit pixels both take two bytes, so formats 4 and 5 both give 16. A code outside
// 1..7 counts as 32 bits.
int BitsOfFormat(int format) {
  static const int kBits[8] = {32, 1, 4, 8, 16, 16, 24, 32};
  return format >= 1 && format <= 7 ? kBits[format] : 32;
}

// A 32-bit block of the loader layout: headers, then width x height pixels.
uint8_t* MakeBlock32(int32_t width, int32_t height, size_t* size) {
  const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  *size = kHeaderBytes + pixelBytes;
  // Zeroed memory leaves the header fields not set below at 0, among them the compression field.
  auto* block = static_cast<uint8_t*>(QZ_ALLOC_ZERO(*size));
  PutU32(block + 0, static_cast<uint32_t>(*size + 2));
  PutU32(block + 8, kFilePixelOffset);
  PutU32(block + 12, 40);
  PutU32(block + 16, static_cast<uint32_t>(width));
  // The height is written positive although the rows lie top first; TakeBlock uses them as they
  // lie, without the flip that LoadFromStream does.
  PutU32(block + 20, static_cast<uint32_t>(height));
  block[24] = 1;
  block[26] = 32;
  return block;
}

// Swaps red and blue and sets full alpha: script colour 0x00112233 becomes 0xFF332211.
uint32_t ScriptToPixel(uint32_t colour) {
  return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------------------
// TBitmap

TBitmap::~TBitmap() { FreePixels(); }

// Rows are padded to whole 4-byte words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// words, 12 bytes. A width that is not positive, or a row too long for int32_t, gives pitch 0,
// which Lock and ReadHeader refuse.
void TBitmap::UpdatePitch() {
  const int64_t bits = static_cast<int64_t>(width_) * BitsOfFormat(format_);
  const int64_t pitch = (bits + 31) / 32 * 4;
  pitch_ = pitch > 0 && pitch <= INT32_MAX ? static_cast<int32_t>(pitch) : 0;
}

void TBitmap::SetWidth(int32_t width) {
  width_ = width;
  UpdatePitch();
}

void TBitmap::SetHeight(int32_t height) {
  height_ = height;
  UpdatePitch();
}

void TBitmap::SetFormat(int format) {
  format_ = format;
  UpdatePitch();
}

// Width, height, format and pitch stay, so a later Lock allocates a fresh zeroed picture of the
// same size.
void TBitmap::FreePixels() {
  MemoryManager_Free(block_);
  block_ = nullptr;
  pixels_ = nullptr;
  blockSize_ = 0;
}

// Allocates only while there is no block, so size and format have to be set before the first call.
// Later calls just hand out addresses into the same block.
uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowAddress, int32_t* pitch) {
  if (!block_) {
    if (!Image_SizeAllowed(width_, height_) || pitch_ <= 0) return nullptr;
    blockSize_ = static_cast<size_t>(pitch_) * static_cast<size_t>(height_) + kHeaderBytes;
    block_ = static_cast<uint8_t*>(QZ_ALLOC_ZERO(blockSize_));
    // The 52 header bytes of a block made here stay zero; the members alone describe the picture.
    pixels_ = block_ + kHeaderBytes;
  }
  if (pitch) *pitch = pitch_;
  // A row out of range gives a null row address while the call still returns the start of the
  // pixels, so callers that ask for a row must test the row address itself.
  if (rowAddress) {
    *rowAddress = row >= 0 && row < std::abs(height_) ? pixels_ + static_cast<size_t>(row) * pitch_ : nullptr;
  }
  return pixels_;
}

// Changes the members only after the field checks pass, but the last size check can still fail
// after they are set; the caller then resets the size.
bool TBitmap::ReadHeader() {
  if (blockSize_ < kHeaderBytes) return false;
  const uint32_t pixelOffset = U32(block_ + 8);
  const uint32_t infoSize = U32(block_ + 12);
  const int32_t width = static_cast<int32_t>(U32(block_ + 16));
  const int32_t height = static_cast<int32_t>(U32(block_ + 20));
  const int bits = U16(block_ + 26);
  // The pixel offset counts from the file start, so 2 is taken off before it is compared with the
  // block. This test also keeps the subtraction from blockSize_ below from wrapping.
  if (infoSize < 40 || pixelOffset < kFilePixelOffset || pixelOffset - 2 > blockSize_) return false;
  // INT32_MIN has no positive counterpart, so it is ruled out before std::abs.
  if (height == INT32_MIN || !Image_SizeAllowed(width, std::abs(height))) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
  width_ = width;
  height_ = height;
  format_ = FormatOfBits(bits);
  UpdatePitch();
  // Computed in 64 bits and compared with what is left after the pixel offset, so every row up to
  // the last lies inside the block.
  const uint64_t pixelBytes = static_cast<uint64_t>(pitch_) * static_cast<uint64_t>(std::abs(height));
  if (pitch_ <= 0 || pixelBytes > blockSize_ - (pixelOffset - 2)) return false;
  pixels_ = block_ + (pixelOffset - 2);
  return true;
}

void TBitmap::LoadFromStream(const uint8_t* data, size_t size) {
  FreePixels();
  width_ = height_ = 0;
  if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') return;
  blockSize_ = size - 2;
  // A file of just the signature leaves zero bytes; one byte is still allocated, and ReadHeader
  // then rejects the block for its size.
  block_ = static_cast<uint8_t*>(QZ_ALLOC_ZERO(blockSize_ > 0 ? blockSize_ : 1));
  std::memcpy(block_, data + 2, blockSize_);
  if (!ReadHeader()) {
    FreePixels();
    width_ = height_ = 0;
    return;
  }
  const uint32_t compression = U32(block_ + 28);
  // Rows are stored bottom-up (a positive height): row 0 becomes the top.
  if (height_ > 0) {
    // Rows are exchanged in place from both ends inwards, with one spare row. The middle row of an
    // odd height stays where it is.
    auto* swap = static_cast<uint8_t*>(QZ_ALLOC(static_cast<size_t>(pitch_)));
    for (int32_t top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = pixels_ + static_cast<size_t>(top) * pitch_;
      uint8_t* b = pixels_ + static_cast<size_t>(bottom) * pitch_;
      std::memcpy(swap, a, pitch_);
      std::memcpy(a, b, pitch_);
      std::memcpy(b, swap, pitch_);
    }
    MemoryManager_Free(swap);
  }
  // A negative height marks rows already stored top first; from here on the height is positive for
  // both kinds, which the loops in ExpandPalette rely on.
  height_ = std::abs(height_);
  if (format_ == kBitmapFormat8 && compression == 0) {
    // The palette lies between the information header and the pixels.
    const size_t paletteStart = 12 + static_cast<size_t>(U32(block_ + 12));
    const size_t pixelStart = static_cast<size_t>(pixels_ - block_);
    // A count of 0 stands for the full 256 entries. It is then cut to what fits before the pixels:
    // with a 40-byte information header and file pixel offset 1078, (1076 - 52) / 4 = 256 entries.
    uint32_t entries = U32(block_ + 44);
    if (entries == 0 || entries > 256) entries = 256;
    const size_t room = pixelStart > paletteStart ? (pixelStart - paletteStart) / 4 : 0;
    if (room < entries) entries = static_cast<uint32_t>(room);
    if (!ExpandPalette(block_ + paletteStart, entries)) {
      FreePixels();
      width_ = height_ = 0;
    }
  }
}

// Builds a new 32-bit block from the palette indexes. An index at or past entries makes it fail
// with the old block still in place, and LoadFromStream then empties the bitmap.
bool TBitmap::ExpandPalette(const uint8_t* palette, uint32_t entries) {
  size_t size = 0;
  uint8_t* block = MakeBlock32(width_, height_, &size);
  auto* out = reinterpret_cast<uint32_t*>(block + kHeaderBytes);
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* row = pixels_ + static_cast<size_t>(y) * pitch_;
    for (int32_t x = 0; x < width_; ++x) {
      const uint32_t index = row[x];
      if (index >= entries) {
        MemoryManager_Free(block);
        return false;
      }
      const uint8_t* e = palette + index * 4;
      out[static_cast<size_t>(y) * width_ + x] = 0xFF000000u | e[2] << 16 | e[1] << 8 | e[0];
    }
  }
  // The old block is freed only now because both the indexes and the palette were read from it.
  FreePixels();
  block_ = block;
  blockSize_ = size;
  pixels_ = block + kHeaderBytes;
  SetFormat(kBitmapFormat32);
  return true;
}

// The other bitmap must be a TBitmap, as the cast is not checked. One without a block passes on
// just its size and format.
void TBitmap::CopyFrom(const IBitmap& otherBase) {
  FreePixels();
  const auto& other = static_cast<const TBitmap&>(otherBase);
  width_ = other.width_;
  height_ = other.height_;
  format_ = other.format_;
  UpdatePitch();
  if (!other.block_) return;
  blockSize_ = other.blockSize_;
  block_ = static_cast<uint8_t*>(QZ_ALLOC(blockSize_));
  std::memcpy(block_, other.block_, blockSize_);
  // The pixels keep their distance from the block start, which is more than 52 when a palette or
  // longer header comes before them.
  pixels_ = block_ + (other.pixels_ - other.block_);
  pitch_ = other.pitch_;
}

// Takes ownership of the block, which FreePixels later releases through the memory manager. Width
// and height come from its header, so it must be laid out as MakeBlock32 does, with 32-bit pixels
// from byte 52.
int32_t TBitmap::TakeBlock(uint8_t* block, size_t size) {
  FreePixels();
  block_ = block;
  blockSize_ = size;
  width_ = static_cast<int32_t>(U32(block + 16));
  height_ = static_cast<int32_t>(U32(block + 20));
  pixels_ = block + kHeaderBytes;
  format_ = kBitmapFormat32;
  pitch_ = width_ * 4;
  return height_;
}

IBitmap* TBitmap_Create() { return new TBitmap(); }

// 8-bit files pass the format test because loading has expanded them to 32 bits; 1, 4, 15 and 16
// bits are refused. The outputs are written only on success.
bool BMP_Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  TBitmap bitmap;
  bitmap.LoadFromStream(data, size);
  const int format = bitmap.GetFormat();
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  if (!bitmap.HasPixels() || (format != kBitmapFormat24 && format != kBitmapFormat32) || !Image_SizeAllowed(w, h)) {
    return false;
  }
  const int bytes = format == kBitmapFormat24 ? 3 : 4;
  // Packs the rows to w * 4 bytes, dropping the padding that 24-bit rows may carry.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  bool anyAlpha = false;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    bitmap.Lock(y, &row, &pitch);
    if (!row) return false;
    uint8_t* to = out.data() + static_cast<size_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bytes;
      to[x * 4] = p[0];
      to[x * 4 + 1] = p[1];
      to[x * 4 + 2] = p[2];
      to[x * 4 + 3] = bytes == 4 ? p[3] : 255;
      anyAlpha = anyAlpha || (bytes == 4 && p[3] != 0);
    }
  }
  // One non-zero alpha byte anywhere keeps the whole alpha channel as read; otherwise all of it
  // becomes 255.
  if (bytes == 4 && !anyAlpha) {
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  }
  bgra->swap(out);
  *width = w;
  *height = h;
  return true;
}

// ---------------------------------------------------------------------------
// BitmapLoader

BitmapLoader::BitmapLoader(const void* pixels, int32_t width, int32_t height) {
  // Refused input leaves block_ null, so GetCount gives 0 and GetBitmap gives null.
  if (!pixels || !Image_SizeAllowed(width, height)) return;
  block_ = MakeBlock32(width, height, &size_);
  std::memcpy(block_ + kHeaderBytes, pixels, size_ - kHeaderBytes);
}

BitmapLoader::~BitmapLoader() { MemoryManager_Free(block_); }

IBitmap* BitmapLoader::GetBitmap(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  // Each bitmap gets its own copy because TakeBlock hands it over for good; the loader keeps its
  // block for further calls.
  auto* copy = static_cast<uint8_t*>(QZ_ALLOC(size_));
  std::memcpy(copy, block_, size_);
  auto* bitmap = new TBitmap();
  bitmap->TakeBlock(copy, size_);
  return bitmap;
}

IBitmapLoader* BitmapLoader_Create(const void* pixels, int32_t width, int32_t height) {
  // The same test as in the constructor, made first so that the caller gets null and not a loader
  // without a picture.
  if (!pixels || !Image_SizeAllowed(width, height)) return nullptr;
  return new BitmapLoader(pixels, width, height);
}

// Works channel by channel: 0 and 255 at t 0.5 give 127.5, rounded to 128. A t outside 0..1 is
// allowed, and the clamp before the cast keeps the result in a byte: 0 to 255 at t 2 gives 510,
// cut to 255.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    double v = std::nearbyint(ca * (1.0 - t) + cb * t);
    v = std::clamp(v, 0.0, 255.0);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// ---------------------------------------------------------------------------
// CBitmap32

void CBitmap32::Allocate(int32_t width, int32_t height) {
  Release();
  width_ = width;
  height_ = height;
  size_ = static_cast<uint32_t>(static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4);
  pixels_ = static_cast<uint32_t*>(QZ_ALLOC_ZERO(size_));
  valid_ = true;
}

// Width and height are left as they were; valid_ tells whether there are pixels behind them.
void CBitmap32::Release() {
  MemoryManager_Free(pixels_);
  pixels_ = nullptr;
  valid_ = false;
  size_ = 0;
}

CBitmap32::~CBitmap32() { Release(); }

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!Image_SizeAllowed(width, height)) return;
  Allocate(width, height);
  std::fill(pixels_, pixels_ + size_ / 4, ScriptToPixel(colour));
}

CBitmap32::CBitmap32(const CBitmap32& other) { *this = other; }

CBitmap32& CBitmap32::operator=(const CBitmap32& other) {
  // Without this test Release would free the very pixels that are to be copied.
  if (this == &other) return *this;
  Release();
  width_ = other.width_;
  height_ = other.height_;
  if (other.valid_) {
    Allocate(other.width_, other.height_);
    std::memcpy(pixels_, other.pixels_, size_);
  }
  return *this;
}

// Copies a rectangle row by row. Even when it is refused, the new bitmap reports the width and
// height asked for, so IsValid has to be checked.
CBitmap32::CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // The sums are made in 64 bits so that a large x plus width cannot wrap and pass.
  if (!other.valid_ || x < 0 || y < 0 || width < 1 || height < 1 || static_cast<int64_t>(x) + width > other.width_ ||
      static_cast<int64_t>(y) + height > other.height_) {
    return;
  }
  Allocate(width, height);
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(pixels_ + static_cast<size_t>(row) * width,
                other.pixels_ + static_cast<size_t>(y + row) * other.width_ + x, static_cast<size_t>(width) * 4);
  }
}

// The steps depend on their order: pixels are made opaque first, then the background loses its
// alpha, and smoothing finds the edges by that missing alpha. Smoothing runs only together with
// background removal.
CBitmap32::CBitmap32(const IBitmap& source, bool removeBackground, bool smooth, bool keepAlpha) {
  // Lock is not const, since it may allocate the pixels on first use.
  auto& bitmap = const_cast<IBitmap&>(source);
  const int format = bitmap.GetFormat();
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  const bool usable = keepAlpha ? format == kBitmapFormat32 : (format == kBitmapFormat24 || format == kBitmapFormat32);
  if (!usable || !Image_SizeAllowed(w, h)) return;
  int32_t pitch = 0;
  if (!bitmap.Lock(0, nullptr, &pitch)) return;
  Allocate(w, h);
  const int bytes = format == kBitmapFormat24 ? 3 : 4;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    bitmap.Lock(y, &row, &pitch);
    uint32_t* out = pixels_ + static_cast<size_t>(y) * w;
    // A row without an address stays transparent black from Allocate.
    if (!row) continue;
    if (keepAlpha) {
      std::memcpy(out, row, static_cast<size_t>(w) * 4);
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bytes;
      out[x] = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
    }
  }
  bitmap.Unlock(nullptr);
  if (removeBackground) {
    RemoveBackground();
    if (smooth) SmoothEdges();
  }
}

// Mixes the two colours by a t computed per pixel; kind 3 paints ellipses over one another
// instead. Any other kind outside 0..5 gives plain colour1.
CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int kind) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!Image_SizeAllowed(width, height)) return;
  Allocate(width, height);
  const double w = width, h = height, half = std::min(w, h) * 0.5;
  auto at = [&](int32_t x, int32_t y) -> uint32_t& { return pixels_[static_cast<size_t>(y) * width + x]; };
  if (kind == 3) {
    std::fill(pixels_, pixels_ + size_ / 4, ScriptToPixel(colour1));
    // Each ellipse is one pixel smaller on every side and nearer to colour2, covering the middle
    // of the one before. With i below half, both radii stay above 0, so the divisions are defined.
    for (int32_t i = 0; i < half; ++i) {
      const uint32_t c = ScriptToPixel(Colour_Lerp(colour1, colour2, i / half));
      const double rx = (w - 2.0 * i) * 0.5, ry = (h - 2.0 * i) * 0.5, cx = w * 0.5, cy = h * 0.5;
      for (int32_t y = i; y < height - i; ++y) {
        for (int32_t x = i; x < width - i; ++x) {
          const double dx = (x - cx) / rx, dy = (y - cy) / ry;
          if (dx * dx + dy * dy <= 1.0) at(x, y) = c;
        }
      }
    }
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      double t;
      switch (kind) {
        // Divided by the full width, so the last column stops short of colour2: at width 4 the
        // values are 0, 0.25, 0.5 and 0.75.
        case 0: t = x / w; break;
        case 1: t = y / h; break;
        // The distance to the nearest edge: colour1 along the border, towards colour2 in the
        // middle. Kinds 4 and 5 do the same for the left and right or the top and bottom edges
        // alone.
        case 2: t = std::min(std::min<double>(x, width - 1 - x), std::min<double>(y, height - 1 - y)) / half; break;
        case 4: t = std::min<double>(x, width - 1 - x) / (w * 0.5); break;
        case 5: t = std::min<double>(y, height - 1 - y) / (h * 0.5); break;
        default: t = 0.0; break;
      }
      at(x, y) = ScriptToPixel(Colour_Lerp(colour1, colour2, t));
    }
  }
}

// Takes the nearest source pixel, rounded down, with no blending: width 2 to 4 reads columns 0, 0,
// 1, 1, and 4 to 2 reads 0 and 2. A refused size leaves the bitmap unchanged.
void CBitmap32::Stretch(int32_t width, int32_t height) {
  if (!valid_ || (width == width_ && height == height_)) return;
  if (!Image_SizeAllowed(width, height)) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  auto* fresh = static_cast<uint32_t*>(QZ_ALLOC_ZERO(bytes));
  for (int32_t y = 0; y < height; ++y) {
    const int64_t sy = static_cast<int64_t>(height_) * y / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = static_cast<int64_t>(width_) * x / width;
      if (sx < width_ && sy < height_) {
        fresh[static_cast<size_t>(y) * width + x] = pixels_[static_cast<size_t>(sy) * width_ + sx];
      }
    }
  }
  // The old pixels are the source of the loop above, so they go only after it.
  MemoryManager_Free(pixels_);
  pixels_ = fresh;
  width_ = width;
  height_ = height;
  size_ = static_cast<uint32_t>(bytes);
}

// Uses the mean of the other bitmap's colour channels as a mask and ignores its alpha. Pixels
// outside the shared top-left area keep their alpha.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32& other) {
  if (!valid_ || !other.valid_) return;
  const int32_t w = std::min(width_, other.width_), h = std::min(height_, other.height_);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = pixels_[static_cast<size_t>(y) * width_ + x];
      const uint32_t o = other.pixels_[static_cast<size_t>(y) * other.width_ + x];
      const uint32_t mean = ((o >> 16 & 0xFF) + (o >> 8 & 0xFF) + (o & 0xFF)) / 3;
      // The mask can lower alpha but not raise it: for 0x00FF8000 the mean is (255 + 128 + 0) / 3
      // = 127, so alpha 255 becomes 127 and alpha 100 stays.
      const uint32_t alpha = std::min(p >> 24, mean);
      p = (p & 0x00FFFFFF) | alpha << 24;
    }
  }
}

void CBitmap32::GetBoundingBox(int32_t box[4]) const {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (!valid_ || width_ <= 0 || height_ <= 0) return;
  // Starts inside out, so the first visible pixel sets all four sides: a lone pixel at (3, 2)
  // gives {3, 2, 3, 2}.
  int32_t left = width_ - 1, top = height_ - 1, right = 0, bottom = 0;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      if ((pixels_[static_cast<size_t>(y) * width_ + x] >> 24) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  box[0] = left;
  box[1] = top;
  box[2] = right;
  box[3] = bottom;
}

// The caller owns the result. Format and size are set before the first Lock, which allocates by
// them; should a Lock fail, the remaining rows are left unfilled.
TBitmap* CBitmap32::CreateBitmap() const {
  if (!valid_) return nullptr;
  auto* bitmap = new TBitmap();
  bitmap->SetFormat(kBitmapFormat32);
  bitmap->SetWidth(width_);
  bitmap->SetHeight(height_);
  uint8_t* row = nullptr;
  int32_t pitch = 0;
  for (int32_t y = 0; y < height_; ++y) {
    if (!bitmap->Lock(y, &row, &pitch) || !row) break;
    for (int32_t x = 0; x < width_; ++x) {
      const uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
      // Red goes first here, against the blue-first order used elsewhere: 0xFF112233 is written as
      // 11 22 33 FF.
      row[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
      row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(p);
      row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
    }
  }
  return bitmap;
}

void CBitmap32::RemoveBackground() {
  if (!valid_) return;
  // The bottom-left pixel gives the background colour. Alpha is left out of the comparison, and
  // every pixel of that colour is cleared, also inside the picture.
  const uint32_t key = pixels_[static_cast<size_t>(height_ - 1) * width_] & 0x00FFFFFF;
  for (uint32_t i = 0; i < size_ / 4; ++i) {
    if ((pixels_[i] & 0x00FFFFFF) == key) pixels_[i] &= 0x00FFFFFF;
  }
  BleedColours();
}

// Gives transparent pixels the colour of a visible neighbour, tried left, right, up, down. They
// keep alpha 0 and so cannot serve as a source themselves; the colour spreads by one pixel,
// whatever the scan order.
void CBitmap32::BleedColours() {
  if (!valid_) return;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      uint32_t& p = pixels_[static_cast<size_t>(y) * width_ + x];
      if (p >> 24) continue;
      const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
      for (int k = 0; k < 4; ++k) {
        const int32_t nx = x + dx[k], ny = y + dy[k];
        if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
        const uint32_t n = pixels_[static_cast<size_t>(ny) * width_ + nx];
        if (n >> 24) {
          p = n & 0x00FFFFFF;
          break;
        }
      }
    }
  }
}

// Each transparent pixel takes 32 from the alpha of its visible neighbours, diagonals included, so
// a pixel fades more the more gaps surround it: 255 beside three of them becomes 159.
void CBitmap32::SmoothEdges() {
  if (!valid_) return;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      if (pixels_[static_cast<size_t>(y) * width_ + x] >> 24) continue;
      for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
        for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
          if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
          uint32_t& n = pixels_[static_cast<size_t>(ny) * width_ + nx];
          const uint32_t a = n >> 24;
          // Alpha below 32 is left alone. From 255, seven steps reach 31 and an eighth changes
          // nothing, so a fully opaque pixel cannot turn transparent and start fading others in
          // the same pass.
          if (a >= 32) n = (n & 0x00FFFFFF) | (a - 32) << 24;
        }
      }
    }
  }
}
