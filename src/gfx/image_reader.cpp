#include "gfx/image_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/memory_manager.h"
#include "gfx/bitmap.h"
#include "gfx/image_dds.h"
#include "gfx/image_decoders.h"
#include "gfx/image_png.h"
#include "platform/image_library.h"

namespace {

uint32_t ReaderU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReaderU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void ReaderPutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A block of the memory manager's (JPEG, GIF) moved into the vector.
bool TakeBlock(uint8_t* block, int w, int h, std::vector<uint8_t>* bgra, int* width, int* height) {
  if (!block) return false;
  bgra->assign(block, block + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  MemoryManager_Free(block);
  *width = w;
  *height = h;
  return true;
}

// A linear floating-point channel as a byte: 0..1 onto 0..255, NaN as 0.
uint8_t UnitToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// ---------------------------------------------------------------------------
// Text headers (PNM, PFM, HDR): unsigned numbers between white space.

struct TextCursor {
  const uint8_t* data;
  size_t size;
  size_t at;

  // White space, and with comments "#" to the end of the line.
  void Skip(bool comments) {
    while (at < size) {
      if (IsSpace(data[at])) {
        ++at;
      } else if (comments && data[at] == '#') {
        while (at < size && data[at] != '\n') ++at;
      } else {
        break;
      }
    }
  }

  bool Number(bool comments, int64_t* out) {
    Skip(comments);
    int64_t v = 0;
    const size_t start = at;
    while (at < size && data[at] >= '0' && data[at] <= '9') {
      v = v * 10 + (data[at] - '0');
      if (v > 1000000000) return false;
      ++at;
    }
    *out = v;
    return at > start;
  }

  // The characters up to the next white space.
  std::string Token() {
    Skip(false);
    const size_t start = at;
    while (at < size && !IsSpace(data[at]) && at - start < 64) ++at;
    return std::string(reinterpret_cast<const char*>(data + start), at - start);
  }
};

// ---------------------------------------------------------------------------
// BMP and DIB

constexpr size_t kBmpFileHeader = 14;

// The width and height of a BMP file's information header (the 12-byte core
// header has 16-bit fields); false for a header that is not there.
bool BmpSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  if (size < kBmpFileHeader + 12) return false;
  const uint32_t infoSize = ReaderU32(data + kBmpFileHeader);
  if (infoSize == 12) {
    *width = ReaderU16(data + 18);
    *height = ReaderU16(data + 20);
    return true;
  }
  if (infoSize < 40 || size < kBmpFileHeader + 40) return false;
  const auto h = static_cast<int32_t>(ReaderU32(data + 22));
  *width = static_cast<int32_t>(ReaderU32(data + 18));
  *height = h == INT32_MIN ? 0 : std::abs(h);
  return true;
}

// What our own BMP reader takes: uncompressed 8, 24 and 32 bits a pixel.
bool BmpIsPlain(const uint8_t* data, size_t size) {
  if (size < kBmpFileHeader + 40 || ReaderU32(data + kBmpFileHeader) < 40) return false;
  const uint16_t bits = ReaderU16(data + 28);
  return ReaderU32(data + 30) == 0 && (bits == 8 || bits == 24 || bits == 32);
}

// Whether the file holds the rows its header claims, where it says without
// decoding: uncompressed pixels and bit fields fill pitch x height bytes (RLE
// codes can skip whole rows, and are left to the decoder).
bool BmpRowsFit(const uint8_t* data, size_t size, int64_t w, int64_t h) {
  const bool core = ReaderU32(data + kBmpFileHeader) == 12;
  const uint16_t bits = ReaderU16(data + (core ? 24 : 28));
  const uint32_t compression = core ? 0 : ReaderU32(data + 30);
  if (compression != 0 && compression != 3 && compression != 6) return true;
  const uint64_t pitch = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
  return pitch * static_cast<uint64_t>(h) <= size;
}

bool ReadBmp(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  if (BmpIsPlain(data, size) && BMP_Decode(data, size, bgra, width, height)) return true;
  int64_t w = 0, h = 0;
  if (!BmpSize(data, size, &w, &h) || !Image_SizeAllowed(w, h) || !BmpRowsFit(data, size, w, h)) return false;
  return ImageLibrary_Decode(data, size, LibraryImage::kBmp, bgra, width, height);
}

// A DIB that starts with its information header: its planes (1) and bit count
// hold together.
bool IsHeaderlessDib(const uint8_t* data, size_t size) {
  if (size < 16) return false;
  const uint32_t infoSize = ReaderU32(data);
  uint16_t planes = 0, bits = 0;
  if (infoSize == 12) {
    planes = ReaderU16(data + 8);
    bits = ReaderU16(data + 10);
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108 ||
             infoSize == 124) {
    if (size < 40) return false;
    planes = ReaderU16(data + 12);
    bits = ReaderU16(data + 14);
  } else {
    return false;
  }
  return planes == 1 && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// The DIB with the file header it lacks in front: the pixels follow the
// information header, the bit masks of a 40-byte header and the colour table.
bool ReadDib(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  if (!IsHeaderlessDib(data, size) || size > UINT32_MAX - kBmpFileHeader) return false;
  const uint32_t infoSize = ReaderU32(data);
  uint64_t table = 0;
  if (infoSize == 12) {
    const uint16_t bits = ReaderU16(data + 10);
    if (bits <= 8) table = (uint64_t{1} << bits) * 3;
  } else {
    const uint16_t bits = ReaderU16(data + 14);
    const uint32_t compression = ReaderU32(data + 16), used = ReaderU32(data + 32);
    if (infoSize == 40 && compression == 3) table += 12;
    if (infoSize == 40 && compression == 6) table += 16;
    table += (used != 0 ? uint64_t{used} : bits <= 8 ? uint64_t{1} << bits : 0) * 4;
  }
  const uint64_t pixels = kBmpFileHeader + uint64_t{infoSize} + table;
  if (pixels > kBmpFileHeader + uint64_t{size}) return false;
  std::vector<uint8_t> file(kBmpFileHeader + size);
  file[0] = 'B';
  file[1] = 'M';
  ReaderPutU32(&file[2], static_cast<uint32_t>(file.size()));
  ReaderPutU32(&file[10], static_cast<uint32_t>(pixels));
  std::memcpy(file.data() + kBmpFileHeader, data, size);
  return ReadBmp(file.data(), file.size(), bgra, width, height);
}

// ---------------------------------------------------------------------------
// TGA

struct TgaHeader {
  uint8_t idLength, mapType, type;
  uint16_t mapLength;
  uint8_t mapBits;
  uint16_t width, height;
  uint8_t bits, descriptor;
};

// The header, when it holds together: a known image type with a pixel size it
// can have, a colour map where the type needs one, a size, and the bytes the
// image needs (all its pixels when it is uncompressed, a packet for each 128
// pixels when it is RLE).
bool TgaRead(const uint8_t* data, size_t size, TgaHeader* t) {
  if (!data || size < 18) return false;
  *t = TgaHeader{data[0], data[1], data[2], ReaderU16(data + 5), data[7], ReaderU16(data + 12), ReaderU16(data + 14),
                 data[16], data[17]};
  if (t->mapType > 1 || t->width == 0 || t->height == 0 || (t->descriptor & 0xC0) != 0) return false;
  const bool mapBitsKnown = t->mapBits == 15 || t->mapBits == 16 || t->mapBits == 24 || t->mapBits == 32;
  if (t->mapType == 1 && !mapBitsKnown) return false;
  switch (t->type & 7) {
    case 1:  // colour-mapped
      if (t->mapType != 1 || t->mapLength == 0 || (t->bits != 8 && t->bits != 16)) return false;
      break;
    case 2:  // true colour
      if (t->bits != 15 && t->bits != 16 && t->bits != 24 && t->bits != 32) return false;
      break;
    case 3:  // grey
      if (t->bits != 8 && t->bits != 16) return false;
      break;
    default: return false;
  }
  if (t->type != (t->type & 7) && t->type != (t->type & 7) + 8) return false;
  const uint64_t map = t->mapType == 1 ? uint64_t{t->mapLength} * ((t->mapBits + 7) / 8) : 0;
  const uint64_t start = 18 + uint64_t{t->idLength} + map;
  if (size <= start) return false;
  // An RLE packet is a byte and at least one pixel, for at most 128 pixels.
  const uint64_t count = uint64_t{t->width} * t->height, bytes = (t->bits + 7) / 8;
  return size - start >= (t->type >= 8 ? (count + 127) / 128 * (1 + bytes) : count * bytes);
}

bool ReadTga(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  TgaHeader t;
  if (!TgaRead(data, size, &t) || !Image_SizeAllowed(t.width, t.height)) return false;
  // Rows stored right to left are read as left to right, then turned back.
  const bool rightToLeft = (t.descriptor & 0x10) != 0;
  std::vector<uint8_t> copy;
  if (rightToLeft) {
    copy.assign(data, data + size);
    copy[17] &= static_cast<uint8_t>(~0x10);
    data = copy.data();
  }
  if (!ImageLibrary_Decode(data, size, LibraryImage::kTga, bgra, width, height)) return false;
  if (rightToLeft) {
    auto* pixels = reinterpret_cast<uint32_t*>(bgra->data());
    for (int y = 0; y < *height; ++y) {
      uint32_t* row = pixels + static_cast<size_t>(y) * *width;
      for (int l = 0, r = *width - 1; l < r; ++l, --r) std::swap(row[l], row[r]);
    }
  }
  // Writers that keep no alpha leave its bytes 0, and say so in the header.
  if (t.bits == 32 && (t.descriptor & 0x0F) == 0) {
    bool any = false;
    for (size_t i = 3; i < bgra->size() && !any; i += 4) any = (*bgra)[i] != 0;
    if (!any) {
      for (size_t i = 3; i < bgra->size(); i += 4) (*bgra)[i] = 255;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// PNM

bool IsPnm(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' && (IsSpace(data[2]) || data[2] == '#');
}

bool ReadPnm(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  if (!IsPnm(data, size)) return false;
  TextCursor c{data, size, 2};
  int64_t w = 0, h = 0, maximum = 1;
  if (!c.Number(true, &w) || !c.Number(true, &h)) return false;
  const bool bitmap = data[1] == '1' || data[1] == '4';
  if (!bitmap && (!c.Number(true, &maximum) || maximum < 1 || maximum > 65535)) return false;
  if (!Image_SizeAllowed(w, h)) return false;
  // The samples must be there: binary ones fill their bytes after one white
  // space character; text ones are at least a digit each (PBM's may touch,
  // the others' are apart).
  const char type = static_cast<char>(data[1]);
  const uint64_t samples = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * (type == '3' || type == '6' ? 3 : 1);
  const uint64_t left = size - std::min(size, c.at + 1);
  uint64_t need = 0;
  if (type == '4') {
    need = (static_cast<uint64_t>(w) + 7) / 8 * static_cast<uint64_t>(h);
  } else if (type == '5' || type == '6') {
    need = samples * (maximum > 255 ? 2 : 1);
  } else {
    need = type == '1' ? samples : samples * 2 - 1;
  }
  if (left < need) return false;
  return ImageLibrary_Decode(data, size, LibraryImage::kPnm, bgra, width, height);
}

// ---------------------------------------------------------------------------
// PFM: "PF" (red, green, blue) or "Pf" (grey), the width and height, the scale
// (its sign the byte order: negative little-endian, else big-endian), one
// white space character, then 32-bit floats, rows from the bottom.

bool IsPfm(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 'P' && (data[1] == 'F' || data[1] == 'f') && IsSpace(data[2]);
}

bool ReadPfm(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  if (!IsPfm(data, size)) return false;
  const int channels = data[1] == 'F' ? 3 : 1;
  TextCursor c{data, size, 2};
  int64_t w = 0, h = 0;
  if (!c.Number(false, &w) || !c.Number(false, &h) || !Image_SizeAllowed(w, h)) return false;
  const std::string scaleText = c.Token();
  char* end = nullptr;
  const double scale = std::strtod(scaleText.c_str(), &end);
  if (scaleText.empty() || *end != '\0' || !std::isfinite(scale) || scale == 0.0) return false;
  if (c.at >= size || !IsSpace(data[c.at])) return false;
  const size_t start = c.at + 1;
  const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * channels * 4;
  if (size - start < bytes) return false;
  const bool little = scale < 0.0;
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  const uint8_t* p = data + start;
  for (int64_t row = 0; row < h; ++row) {
    uint8_t* to = out.data() + static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w) * 4;
    for (int64_t x = 0; x < w; ++x, to += 4) {
      float v[3] = {};
      for (int k = 0; k < channels; ++k, p += 4) {
        const uint32_t bits = little ? ReaderU32(p)
                                     : static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                           static_cast<uint32_t>(p[2]) << 8 | p[3];
        std::memcpy(&v[k], &bits, 4);
      }
      if (channels == 1) v[1] = v[2] = v[0];
      to[0] = UnitToByte(v[2]);
      to[1] = UnitToByte(v[1]);
      to[2] = UnitToByte(v[0]);
      to[3] = 255;
    }
  }
  bgra->swap(out);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// ---------------------------------------------------------------------------
// Radiance HDR: text lines up to an empty one, the resolution line "-Y height
// +X width", then the pixels: 4 bytes each (red, green, blue and a shared
// exponent), or for widths 8 to 32767 scanlines that start 2, 2 and the width
// in two bytes, each of whose four components is runs (a count above 128 and
// one byte) and dumps (a count up to 128 and that many bytes).

bool IsHdr(const uint8_t* data, size_t size) {
  return (size >= 11 && std::memcmp(data, "#?RADIANCE\n", 11) == 0) ||
         (size >= 7 && std::memcmp(data, "#?RGBE\n", 7) == 0);
}

// Whether the pixels hold together: every scanline, run and dump ends within
// the bytes and its scanline. The library is handed no file that does not: it
// reads zeros past the end, and a dump of 0 would keep it reading forever.
bool HdrPixelsHold(const uint8_t* p, size_t size, int64_t w, int64_t h) {
  const uint64_t flat = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
  if (w < 8 || w >= 32768) return size >= flat;
  size_t at = 0;
  for (int64_t y = 0; y < h; ++y) {
    if (size - at < 4) return false;
    if (p[at] != 2 || p[at + 1] != 2 || (p[at + 2] & 0x80)) {
      // A scanline that is not run-length encoded: the library reads the
      // whole image again as flat pixels from its start.
      return size - at >= flat;
    }
    if ((p[at + 2] << 8 | p[at + 3]) != w) return false;
    at += 4;
    for (int component = 0; component < 4; ++component) {
      for (int64_t x = 0; x < w;) {
        if (at >= size) return false;
        const int count = p[at++];
        const int64_t n = count > 128 ? count - 128 : count;
        if (n == 0 || n > w - x) return false;
        const size_t bytes = count > 128 ? 1 : static_cast<size_t>(n);
        if (size - at < bytes) return false;
        at += bytes;
        x += n;
      }
    }
  }
  return true;
}

bool ReadHdr(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  if (!IsHdr(data, size)) return false;
  size_t line = 0;
  for (size_t i = 1; i < size && line == 0; ++i) {
    if (data[i] == '\n' && data[i - 1] == '\n') line = i + 1;
  }
  if (line == 0) return false;
  const auto* end = static_cast<const uint8_t*>(std::memchr(data + line, '\n', size - line));
  if (!end) return false;
  TextCursor c{data, static_cast<size_t>(end - data), line};
  int64_t w = 0, h = 0;
  if (size - line < 3 || std::memcmp(data + line, "-Y ", 3) != 0) return false;
  if (c.Token() != "-Y" || !c.Number(false, &h) || c.Token() != "+X" || !c.Number(false, &w)) return false;
  const size_t pixels = static_cast<size_t>(end - data) + 1;
  if (!Image_SizeAllowed(w, h) || !HdrPixelsHold(data + pixels, size - pixels, w, h)) return false;
  std::vector<float> rgb;
  int rw = 0, rh = 0;
  if (!ImageLibrary_DecodeHdr(data, size, &rgb, &rw, &rh) || rw != w || rh != h) return false;
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0, n = out.size() / 4; i < n; ++i) {
    out[i * 4] = UnitToByte(rgb[i * 3 + 2]);
    out[i * 4 + 1] = UnitToByte(rgb[i * 3 + 1]);
    out[i * 4 + 2] = UnitToByte(rgb[i * 3]);
    out[i * 4 + 3] = 255;
  }
  bgra->swap(out);
  *width = rw;
  *height = rh;
  return true;
}

}  // namespace

ImageFileKind Image_Recognise(const uint8_t* data, size_t size) {
  if (!data) return ImageFileKind::kNone;
  if (PNG_IsPng(data, size)) return ImageFileKind::kPng;
  if (Image_IsJPEG(data, size)) return ImageFileKind::kJpeg;
  if (Image_IsGIF(data, size)) return ImageFileKind::kGif;
  if (DDS_IsDds(data, size)) return ImageFileKind::kDds;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFileKind::kBmp;
  if (IsHdr(data, size)) return ImageFileKind::kHdr;
  if (IsPfm(data, size)) return ImageFileKind::kPfm;
  if (IsPnm(data, size)) return ImageFileKind::kPnm;
  if (IsHeaderlessDib(data, size)) return ImageFileKind::kDib;
  TgaHeader tga;
  if (TgaRead(data, size, &tga)) return ImageFileKind::kTga;
  return ImageFileKind::kNone;
}

bool Image_DecodeAs(ImageFileKind kind, const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width,
                    int* height) {
  if (!data || size == 0) return false;
  int w = 0, h = 0;
  switch (kind) {
    case ImageFileKind::kNone: return false;
    case ImageFileKind::kPng: return PNG_Decode(data, size, bgra, width, height);
    case ImageFileKind::kJpeg: {
      uint8_t* block = ReadJPEG(data, size, &w, &h);
      return TakeBlock(block, w, h, bgra, width, height);
    }
    case ImageFileKind::kGif: {
      uint8_t* block = ReadGIF(data, size, &w, &h);
      return TakeBlock(block, w, h, bgra, width, height);
    }
    case ImageFileKind::kDds: return DDS_Decode(data, size, bgra, width, height);
    case ImageFileKind::kBmp:
      return size >= 2 && data[0] == 'B' && data[1] == 'M' && ReadBmp(data, size, bgra, width, height);
    case ImageFileKind::kDib: return ReadDib(data, size, bgra, width, height);
    case ImageFileKind::kHdr: return ReadHdr(data, size, bgra, width, height);
    case ImageFileKind::kPfm: return ReadPfm(data, size, bgra, width, height);
    case ImageFileKind::kPnm: return ReadPnm(data, size, bgra, width, height);
    case ImageFileKind::kTga: return ReadTga(data, size, bgra, width, height);
  }
  return false;
}

bool Image_ReadFile(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  return Image_DecodeAs(Image_Recognise(data, size), data, size, bgra, width, height);
}
