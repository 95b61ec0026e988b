/*
 * Checks a DDS header and unpacks the pixels behind it into blue, green, red, alpha bytes.
 * DDS_Decode gets its size through DDS_GetSize, which relies on DDS_IsDds for a complete header,
 * then branches on the pixel format flags: DecodeBlocks for the five DXT codes, DecodeMasked for
 * pixels described by bit masks. Neither of these checks bounds, so DDS_Decode compares the bytes
 * they need with the bytes present before it calls them. The result is built in a local vector and
 * handed over at the very end, which leaves the caller's outputs alone on failure.
 */
#include "gfx/image_dds.h"

#include <cstring>

#include "gfx/image_decoders.h"

namespace {

// The magic, then a 124-byte header whose pixel format record (32 bytes)
// starts 76 bytes into the file; the pixels follow at 128.
constexpr size_t kHeaderEnd = 128;
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;

constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kAlphaOnly = 0x2;
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kLuminance = 0x20000;

// Built byte by byte, least significant first, so the result depends neither on the alignment of p
// nor on the byte order of the machine.
uint32_t ImageDdsU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ImageDdsU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t FourCC(const char* code) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

struct Bgra {
  uint8_t b = 0, g = 0, r = 0, a = 0;
};

// The top bits are repeated in the freed low bits so that the full range is reached: red 31 gives
// 248 | 7 = 255, red 16 gives 128 | 4 = 132.
Bgra From565(uint16_t c) {
  const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return Bgra{static_cast<uint8_t>(b << 3 | b >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
              static_cast<uint8_t>(r << 3 | r >> 2), 255};
}

// A weighted mean, rounded down: 255 and 0 with weights 2 and 1 give 170, with 1 and 2 give 85.
// The result is opaque whatever the inputs' alpha.
Bgra Mix(const Bgra& x, const Bgra& y, int wx, int wy) {
  const int d = wx + wy;
  return Bgra{static_cast<uint8_t>((x.b * wx + y.b * wy) / d), static_cast<uint8_t>((x.g * wx + y.g * wy) / d),
              static_cast<uint8_t>((x.r * wx + y.r * wy) / d), 255};
}

// The four colours of a colour block. DXT1 blocks whose first colour is not
// the greater have three colours and transparent black; the colour blocks of
// DXT2 to DXT5 always have four.
void ColourPalette(const uint8_t* block, bool dxt1, Bgra out[4]) {
  const uint16_t c0 = ImageDdsU16(block), c1 = ImageDdsU16(block + 2);
  out[0] = From565(c0);
  out[1] = From565(c1);
  // The packed 16-bit values are compared, not the expanded colours: their order is what selects
  // the mode.
  if (c0 > c1 || !dxt1) {
    out[2] = Mix(out[0], out[1], 2, 1);
    out[3] = Mix(out[0], out[1], 1, 2);
  } else {
    out[2] = Mix(out[0], out[1], 1, 1);
    out[3] = Bgra{};
  }
}

// The eight alphas of an interpolated alpha block.
void AlphaPalette(const uint8_t* block, uint8_t out[8]) {
  const int a0 = block[0], a1 = block[1];
  out[0] = static_cast<uint8_t>(a0);
  out[1] = static_cast<uint8_t>(a1);
  if (a0 > a1) {
    // Six steps between the end points: with 255 and 0, out[2] is 6 * 255 / 7 = 218 and out[7] is
    // 36.
    for (int k = 2; k < 8; ++k) out[k] = static_cast<uint8_t>(((8 - k) * a0 + (k - 1) * a1) / 7);
  } else {
    // Four steps between the end points, which leaves two entries for fixed 0 and 255: with 0 and
    // 255, out[2] is 51 and out[5] is 204.
    for (int k = 2; k < 6; ++k) out[k] = static_cast<uint8_t>(((6 - k) * a0 + (k - 1) * a1) / 5);
    out[6] = 0;
    out[7] = 255;
  }
}

uint64_t U64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// kind: 1 to 5 for DXT1 to DXT5. The blocks must hold the whole image.
void DecodeBlocks(const uint8_t* blocks, int kind, int width, int height, uint8_t* out) {
  const size_t blockBytes = kind == 1 ? 8 : 16;
  // Rounded up, since a partly filled block is stored whole: a width of 5 takes 2 blocks.
  const int across = (width + 3) / 4, down = (height + 3) / 4;
  const bool premultiplied = kind == 2 || kind == 4;
  for (int by = 0; by < down; ++by) {
    for (int bx = 0; bx < across; ++bx) {
      const uint8_t* block = blocks + (static_cast<size_t>(by) * across + bx) * blockBytes;
      const uint8_t* colour = kind == 1 ? block : block + 8;
      Bgra palette[4];
      ColourPalette(colour, kind == 1, palette);
      const uint32_t indices = ImageDdsU32(colour + 4);
      uint8_t alphas[8];
      if (kind >= 4) AlphaPalette(block, alphas);
      // Interpolated alpha blocks start with their two end points; shifting those 16 bits out
      // leaves sixteen 3-bit indices. Explicit alpha uses the whole 64 bits as sixteen 4-bit
      // values.
      const uint64_t alphaBits = kind >= 2 ? U64(block) >> (kind >= 4 ? 16 : 0) : 0;
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
        // Skips the padding of blocks that reach over the right or bottom edge, which would land
        // outside the row or the buffer.
        if (x >= width || y >= height) continue;
        Bgra p = palette[(indices >> (2 * i)) & 3];
        // Times 17 spreads 0 to 15 evenly over 0 to 255.
        if (kind == 2 || kind == 3) p.a = static_cast<uint8_t>(((alphaBits >> (4 * i)) & 0xF) * 17);
        if (kind >= 4) p.a = alphas[(alphaBits >> (3 * i)) & 7];
        if (premultiplied) {
          for (uint8_t* c : {&p.b, &p.g, &p.r}) {
            // Divides the alpha back out, rounded to nearest: colour 64 at alpha 128 gives (16320
            // + 64) / 128 = 128. A colour greater than its alpha would pass 255 and is clamped on
            // the next line.
            const unsigned v = p.a == 0 ? 0u : (*c * 255u + p.a / 2u) / p.a;
            *c = static_cast<uint8_t>(v > 255 ? 255 : v);
          }
        }
        uint8_t* to = out + (static_cast<size_t>(y) * width + x) * 4;
        to[0] = p.b;
        to[1] = p.g;
        to[2] = p.r;
        to[3] = p.a;
      }
    }
  }
}

// One channel of a pixel format: where its bits lie and their largest value.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t top = 0;
};

Channel ChannelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  // Without this return the loop below would find no set bit to stop at.
  if (mask == 0) return c;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  c.top = mask >> c.shift;
  return c;
}

// Rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The mask must not be 0, as top is the
// divisor. The 64-bit product leaves room for a channel of 32 bits.
uint8_t Scale(uint32_t value, const Channel& c) {
  const uint64_t v = (value & c.mask) >> c.shift;
  return static_cast<uint8_t>((v * 255 + c.top / 2) / c.top);
}

struct MaskFormat {
  int bytes = 0;
  uint32_t flags = 0;
  Channel r, g, b, a;
};

void DecodeMasked(const uint8_t* pixels, const MaskFormat& f, int width, int height, uint8_t* out) {
  // Rows are taken as tightly packed, with no padding between them; DDS_Decode's size check
  // assumes the same.
  const size_t pitch = static_cast<size_t>(width) * f.bytes;
  const bool alpha = f.a.mask != 0 && (f.flags & (kAlphaPixels | kAlphaOnly));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + pitch * y;
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      // Pixels are little-endian, so the highest byte goes in first; this also covers 3-byte
      // pixels.
      for (int k = f.bytes - 1; k >= 0; --k) v = v << 8 | row[static_cast<size_t>(x) * f.bytes + k];
      uint8_t* to = out + (static_cast<size_t>(y) * width + x) * 4;
      if (f.flags & kRgb) {
        to[0] = f.b.mask ? Scale(v, f.b) : 0;
        to[1] = f.g.mask ? Scale(v, f.g) : 0;
        to[2] = f.r.mask ? Scale(v, f.r) : 0;
      } else if (f.flags & kLuminance) {
        // Luminance is described by the red mask and copied to the three colours.
        to[0] = to[1] = to[2] = f.r.mask ? Scale(v, f.r) : 0;
      } else {
        to[0] = to[1] = to[2] = 0;
      }
      to[3] = alpha ? Scale(v, f.a) : 255;
    }
  }
}

}  // namespace

bool DDS_IsDds(const uint8_t* data, size_t size) {
  return data && size >= kHeaderEnd && std::memcmp(data, "DDS ", 4) == 0 && ImageDdsU32(data + 4) == kHeaderSize &&
         ImageDdsU32(data + 76) == kPixelFormatSize;
}

bool DDS_GetSize(const uint8_t* data, size_t size, int* width, int* height) {
  if (!DDS_IsDds(data, size)) return false;
  // The height is stored before the width.
  const uint32_t h = ImageDdsU32(data + 12), w = ImageDdsU32(data + 16);
  if (!Image_SizeAllowed(w, h)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool DDS_Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  int w = 0, h = 0;
  if (!DDS_GetSize(data, size, &w, &h)) return false;
  const uint32_t flags = ImageDdsU32(data + 80);
  const uint8_t* pixels = data + kHeaderEnd;
  // Cannot wrap: DDS_IsDds has required at least kHeaderEnd bytes.
  const uint64_t available = size - kHeaderEnd;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  if (flags & kFourCC) {
    const uint32_t code = ImageDdsU32(data + 84);
    int kind = 0;
    for (int k = 1; k <= 5; ++k) {
      const char name[5] = {'D', 'X', 'T', static_cast<char>('0' + k), 0};
      if (code == FourCC(name)) kind = k;
    }
    if (kind == 0) return false;
    // Counts whole blocks, in 64 bits: a 5x5 DXT1 image needs 2 * 2 * 8 = 32 bytes.
    const uint64_t need = static_cast<uint64_t>((w + 3) / 4) * static_cast<uint64_t>((h + 3) / 4) * (kind == 1 ? 8 : 16);
    if (need > available) return false;
    DecodeBlocks(pixels, kind, w, h, out.data());
  } else if (flags & (kRgb | kLuminance | kAlphaOnly)) {
    MaskFormat f;
    const uint32_t bits = ImageDdsU32(data + 88);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    f.bytes = static_cast<int>(bits / 8);
    f.flags = flags;
    f.r = ChannelOf(ImageDdsU32(data + 92));
    f.g = ChannelOf(ImageDdsU32(data + 96));
    f.b = ChannelOf(ImageDdsU32(data + 100));
    f.a = ChannelOf(ImageDdsU32(data + 104));
    if (static_cast<uint64_t>(w) * f.bytes * static_cast<uint64_t>(h) > available) return false;
    DecodeMasked(pixels, f, w, h, out.data());
  } else {
    return false;
  }
  bgra->swap(out);
  *width = w;
  *height = h;
  return true;
}
