/*
 * Turns RGBA images into the texture pages, page entries, sprites and backgrounds of a game file.
 * WriteSprites and WriteBackgrounds hand their images to a shared TexturePacker and leave a
 * placeholder where each page entry's offset belongs. WritePageEntries then decides where the
 * images lie, writes the entries and fills in those placeholders, and WritePages or WritePageFiles
 * stores the pages. The calls have to come in that order, because the last step relies on the page
 * sizes and positions that the packer keeps from the one before. The encoders each take a whole
 * page, rows top first, and return its bytes in one format.
 */
#include "mkgame/texture_writer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

#include "skeleton/descramble.h"

namespace mkgame {

namespace {

// Rows follow each other without padding, and x and y are not checked. In an image 10 wide, pixel
// (3, 2) is number 23 and its alpha is byte 23 * 4 + 3 = 95.
uint8_t Alpha(const ImageRGBA& image, int x, int y) {
  return image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3];
}

// The smallest rectangle holding every pixel that is not fully transparent;
// one pixel at the top-left for an image that is all transparent.
void Kept(const ImageRGBA& image, int* left, int* top, int* width, int* height) {
  if (!image.trim) {
    *left = *top = 0;
    *width = image.width;
    *height = image.height;
    return;
  }
  // The bounds start inside out, so the first solid pixel sets all four and x1 stays -1 when there
  // is none. Solid pixels at (3, 2) and (7, 5) give left 3, top 2, width 5 and height 4.
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (Alpha(image, x, y) == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  // A rectangle of no size is avoided: even an invisible image gets one pixel on a page and an
  // ordinary entry.
  if (x1 < 0) {
    *left = *top = 0;
    *width = *height = 1;
    return;
  }
  *left = x0;
  *top = y0;
  *width = x1 - x0 + 1;
  *height = y1 - y0 + 1;
}

// The rgba vector has to hold width * height * 4 bytes, since libpng gets only a pointer and works
// out the length from the sizes.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  // With no output buffer, this call only finds how many bytes the PNG takes; the second call
  // writes them. The row stride of 0 tells libpng that the rows are tightly packed.
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr)) {
    throw std::runtime_error("cannot encode a texture page");
  }
  std::vector<uint8_t> png(bytes);
  if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, rgba.data(), 0, nullptr)) {
    throw std::runtime_error("cannot encode a texture page");
  }
  // The second call sets bytes to the length really written, so the vector is cut to it.
  png.resize(bytes);
  return png;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // Low byte first whatever the host's own order: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void JpegFail(j_common_ptr) { throw std::runtime_error("cannot encode a texture page as JPEG"); }

// Quality 100 without chroma subsampling, so that flat colours come back
// within a step or two.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba, int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  error.error_exit = JpegFail;
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  try {
    // Given a null buffer, libjpeg allocates the output itself with malloc, which is why it is
    // released with free and not delete.
    jpeg_mem_dest(&info, &buffer, &bytes);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it has to be set before this call; quality and
    // sampling come after, or the defaults would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // The defaults store colour at half resolution in both directions; factors of 1 for every
    // component keep one colour sample per pixel.
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      const uint8_t* from = &rgba[static_cast<size_t>(info.next_scanline) * width * 4];
      // JPEG has no alpha, so each pixel's first three bytes are packed together and the fourth is
      // dropped.
      for (int x = 0; x < width; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], from + x * 4, 3);
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
  } catch (...) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw;
  }
  jpeg_destroy_compress(&info);
  // The buffer and its length are final only after jpeg_finish_compress; the copy lets the caller
  // own the bytes without knowing about malloc.
  std::vector<uint8_t> out(buffer, buffer + bytes);
  std::free(buffer);
  return out;
}

// 32 bits a pixel, bottom-up, the alpha byte kept.
std::vector<uint8_t> EncodeBmp(const std::vector<uint8_t>& rgba, int width, int height) {
  // Four bytes a pixel make every row a multiple of four, so the row padding that BMP asks for
  // never arises. The pixels start at 54, after a 14-byte file header and a 40-byte image header.
  const uint32_t pixelBytes = static_cast<uint32_t>(width) * height * 4;
  std::vector<uint8_t> out = {'B', 'M'};
  PutU32(out, 54 + pixelBytes);
  PutU32(out, 0);
  PutU32(out, 54);
  PutU32(out, 40);
  PutU32(out, static_cast<uint32_t>(width));
  PutU32(out, static_cast<uint32_t>(height));
  PutU16(out, 1);
  PutU16(out, 32);
  for (int i = 0; i < 6; ++i) PutU32(out, i == 1 ? pixelBytes : 0);
  // A positive height in the header means that the bottom row is stored first, hence the downward
  // loop. Each pixel is stored blue, green, red, alpha.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return out;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue, red highest. The colour (200, 100, 50)
// becomes 25, 25 and 6, packed as 0xCB26.
uint16_t To565(const uint8_t* p) { return static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3); }

// Widens each channel to 8 bits by repeating its top bits below, so that 0 stays 0 and the largest
// value becomes 255. 0xCB26 comes back as (206, 101, 49).
void From565(uint16_t c, int out[3]) {
  const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  out[0] = r << 3 | r >> 2;
  out[1] = g << 2 | g >> 4;
  out[2] = b << 3 | b >> 2;
}

// A colour block of 16 pixels (RGBA): the two colours furthest apart as its
// ends, each pixel the nearest of the block's colours. With threeColours
// (DXT1 with transparent pixels) pixels of alpha below 128 take index 3.
void ColourBlock(const uint8_t* pixels[16], bool threeColours, std::vector<uint8_t>& out) {
  // Starting below zero lets the first comparison, of a pixel with itself, set the ends even when
  // all 16 colours are equal.
  int best = -1, ia = 0, ib = 0;
  for (int i = 0; i < 16; ++i) {
    for (int j = i; j < 16; ++j) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d += (pixels[i][c] - pixels[j][c]) * (pixels[i][c] - pixels[j][c]);
      if (d > best) {
        best = d;
        ia = i;
        ib = j;
      }
    }
  }
  uint16_t c0 = To565(pixels[ia]), c1 = To565(pixels[ib]);
  // Four colours need the first end the greater, three the lesser.
  if ((threeColours && c0 > c1) || (!threeColours && c0 < c1)) std::swap(c0, c1);
  int ends[2][3];
  From565(c0, ends[0]);
  From565(c1, ends[1]);
  int palette[4][3];
  for (int c = 0; c < 3; ++c) {
    palette[0][c] = ends[0][c];
    palette[1][c] = ends[1][c];
    // The order of the two ends is all that tells a DXT1 decoder which palette to use. Equal ends
    // also mean three colours there, so that case has to be computed the same way.
    if (threeColours || c0 == c1) {
      palette[2][c] = (ends[0][c] + ends[1][c]) / 2;
      palette[3][c] = 0;
    } else {
      palette[2][c] = (2 * ends[0][c] + ends[1][c]) / 3;
      palette[3][c] = (ends[0][c] + 2 * ends[1][c]) / 3;
    }
  }
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    int pick = 0, nearest = 1 << 30;
    if (threeColours && pixels[i][3] < 128) {
      pick = 3;
    } else {
      // Index 3 is left out with three colours because a DXT1 decoder reads it as transparent,
      // which would punch holes in solid pixels.
      for (int k = 0; k < ((threeColours || c0 == c1) ? 3 : 4); ++k) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += (pixels[i][c] - palette[k][c]) * (pixels[i][c] - palette[k][c]);
        if (d < nearest) {
          nearest = d;
          pick = k;
        }
      }
    }
    // Two bits a pixel, the top-left pixel lowest, so 16 indices fill the 32-bit word exactly.
    indices |= static_cast<uint32_t>(pick) << (2 * i);
  }
  PutU16(out, c0);
  PutU16(out, c1);
  PutU32(out, indices);
}

// The highest and lowest alpha as ends, each pixel the nearest of the eight.
void AlphaBlock(const uint8_t* pixels[16], std::vector<uint8_t>& out) {
  // Each end starts at the opposite limit, so the first pixel replaces both.
  int a0 = 0, a1 = 255;
  for (int i = 0; i < 16; ++i) {
    a0 = std::max<int>(a0, pixels[i][3]);
    a1 = std::min<int>(a1, pixels[i][3]);
  }
  int palette[8] = {a0, a1};
  // The first end being the greater selects eight levels, six of them between the ends: for 255
  // and 0, entry 2 is 1530 / 7 = 218 and entry 7 is 255 / 7 = 36. With equal ends every entry is
  // that alpha, and the strict comparison below settles on index 0, which means the first end in
  // either decoder mode.
  for (int k = 2; k < 8; ++k) palette[k] = a0 > a1 ? ((8 - k) * a0 + (k - 1) * a1) / 7 : a0;
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int pick = 0, nearest = 1 << 30;
    for (int k = 0; k < 8; ++k) {
      const int d = std::abs(pixels[i][3] - palette[k]);
      if (d < nearest) {
        nearest = d;
        pick = k;
      }
    }
    // Sixteen indices of three bits make 48 bits, which is why six bytes are written after the two
    // ends.
    bits |= static_cast<uint64_t>(pick) << (3 * i);
  }
  out.push_back(static_cast<uint8_t>(a0));
  out.push_back(static_cast<uint8_t>(a1));
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

std::vector<uint8_t> EncodeDds(const std::vector<uint8_t>& rgba, int width, int height, PageFormat format) {
  const bool blocks = format != PageFormat::kDds;
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  PutU32(out, 124);
  PutU32(out, 0x1007 | (blocks ? 0x80000u : 0x8u));  // caps, height, width, pixel format, and a size
  PutU32(out, static_cast<uint32_t>(height));
  PutU32(out, static_cast<uint32_t>(width));
  const uint32_t blockBytes = format == PageFormat::kDxt1 ? 8 : 16;
  // For blocks this is the size of all the data, otherwise that of one row. A 10 by 6 page has 3 *
  // 2 blocks, rounded up: 48 bytes as DXT1, 96 as DXT3 or DXT5.
  PutU32(out, blocks ? static_cast<uint32_t>((width + 3) / 4) * ((height + 3) / 4) * blockBytes
                     : static_cast<uint32_t>(width) * 4);
  PutU32(out, 0);
  PutU32(out, 1);
  for (int i = 0; i < 11; ++i) PutU32(out, 0);
  PutU32(out, 32);
  // Both branches write seven words, which with the size word before them fill the 32 bytes of the
  // pixel format, so the fields after it stay in place.
  if (blocks) {
    PutU32(out, 0x4);
    const char* code = format == PageFormat::kDxt1 ? "DXT1" : format == PageFormat::kDxt3 ? "DXT3" : "DXT5";
    out.insert(out.end(), code, code + 4);
    for (int i = 0; i < 5; ++i) PutU32(out, 0);
  } else {
    PutU32(out, 0x41);
    PutU32(out, 0);
    PutU32(out, 32);
    for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutU32(out, mask);
  }
  PutU32(out, 0x1000);
  for (int i = 0; i < 4; ++i) PutU32(out, 0);
  if (!blocks) {
    for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    return out;
  }
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4) {
      // Pixels past the image's edge repeat its last column and row.
      const uint8_t* pixels[16];
      bool transparent = false;
      for (int i = 0; i < 16; ++i) {
        // In a page 10 wide the last block starts at 8, and its columns 10 and 11 read column 9
        // again.
        const int x = std::min(bx + (i & 3), width - 1), y = std::min(by + (i >> 2), height - 1);
        pixels[i] = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        // Decided block by block, so DXT1 blocks without transparent pixels keep the finer
        // four-colour palette.
        transparent = transparent || pixels[i][3] < 128;
      }
      if (format == PageFormat::kDxt3) {
        uint64_t bits = 0;
        // DXT3 stores the top four bits of each alpha with no palette: 200 becomes 12. The alpha
        // half comes before the colour half, as in DXT5.
        for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(pixels[i][3] >> 4) << (4 * i);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
      } else if (format == PageFormat::kDxt5) {
        AlphaBlock(pixels, out);
      }
      ColourBlock(pixels, format == PageFormat::kDxt1 && transparent, out);
    }
  }
  return out;
}

}  // namespace

PageFormat PageFormatNamed(const std::string& name) {
  static const std::pair<const char*, PageFormat> kNames[] = {
      {"png", PageFormat::kPng},   {"raw", PageFormat::kRaw},   {"jpeg", PageFormat::kJpeg},
      {"bmp", PageFormat::kBmp},   {"dds", PageFormat::kDds},   {"dxt1", PageFormat::kDxt1},
      {"dxt3", PageFormat::kDxt3}, {"dxt5", PageFormat::kDxt5}};
  // The match is exact, so "PNG" in capitals is refused.
  for (const auto& [n, f] : kNames) {
    if (name == n) return f;
  }
  throw std::runtime_error("a page format is png, raw, jpeg, bmp, dds, dxt1, dxt3 or dxt5");
}

std::vector<uint8_t> EncodePage(const std::vector<uint8_t>& rgba, int width, int height, PageFormat format) {
  switch (format) {
    case PageFormat::kPng: return EncodePng(rgba, width, height);
    case PageFormat::kJpeg: return EncodeJpeg(rgba, width, height);
    case PageFormat::kBmp: return EncodeBmp(rgba, width, height);
    case PageFormat::kRaw: {
      // The block is a 16-byte header of tag, width, height and a zero word, then the pixels
      // unchanged.
      std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
      PutU32(block, static_cast<uint32_t>(width));
      PutU32(block, static_cast<uint32_t>(height));
      PutU32(block, 0);
      block.insert(block.end(), rgba.begin(), rgba.end());
      return block;
    }
    default: return EncodeDds(rgba, width, height, format);
  }
}

ImageRGBA ReadPngImage(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
  // Has to follow the begin call, which fills in the file's own format. Setting it here makes
  // libpng convert greyscale, palette or RGB files to four bytes a pixel, and PNG_IMAGE_SIZE below
  // depends on it.
  image.format = PNG_FORMAT_RGBA;
  ImageRGBA out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path);
  }
  return out;
}

int TexturePacker::Add(const ImageRGBA& image) {
  // The later copying of rows indexes the pixels by width and height without further checks, so a
  // mismatch has to be caught here.
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    throw std::runtime_error("an image needs a width, a height and their pixels");
  }
  Placed p;
  // The packer keeps its own copy of the whole image, because the pixels are needed again when
  // WritePages draws the pages.
  p.image = image;
  Kept(image, &p.left, &p.top, &p.width, &p.height);
  images_.push_back(std::move(p));
  return static_cast<int>(images_.size()) - 1;
}

void TexturePacker::RefEntry(GameWriter& game, int chunk, int image) {
  ChunkWriter& c = game.ChunkAt(chunk);
  // The position is taken before the placeholder is written, so it points at the placeholder
  // itself. WritePageEntries patches and then forgets these, so references have to be made before
  // it runs.
  pending_.push_back({chunk, c.size(), image});
  c.U32(0);
}

// Shelves, tallest images first, one pixel apart, on pages of pageSize
// (larger for an image that does not fit one).
void TexturePacker::WritePageEntries(GameWriter& game, int pageSize) {
  std::vector<int> order(images_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Only the order is sorted, not images_, since the callers hold indices into it. A stable sort
  // keeps images of equal height in the order they were added, so the same input gives the same
  // layout.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return images_[a].height > images_[b].height; });
  int page = -1, x = 0, y = 0, shelf = 0, size = pageSize;
  for (const int i : order) {
    Placed& p = images_[i];
    const int need = std::max(p.width, p.height) + 1;
    if (page < 0 || x + p.width > size) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (page < 0 || y + p.height > size) {
      // Each new page starts from pageSize again, so one large image does not enlarge the pages
      // after it. The size counts the one-pixel gap: with a pageSize of 256, an image 256 high
      // needs 257 and opens a page of 512.
      size = pageSize;
      while (size < need) size *= 2;
      ++page;
      pageSizes_.push_back({size, size});
      x = y = shelf = 0;
    }
    p.page = page;
    p.x = x;
    p.y = y;
    x += p.width + 1;
    shelf = std::max(shelf, p.height + 1);
  }
  ChunkWriter& c = game.Chunk("TPAG");
  const int chunk = c.Here().chunk;
  c.U32(static_cast<uint32_t>(images_.size()));
  // The entries begin after the count and one offset per image, each being 11 values of 16 bits,
  // or 22 bytes. For three images they lie at 16, 38 and 60.
  const uint32_t first = 4 + 4 * static_cast<uint32_t>(images_.size());
  for (size_t i = 0; i < images_.size(); ++i) c.Ref(Label{chunk, first + 22 * static_cast<uint32_t>(i)});
  for (const Placed& p : images_) {
    // In order: the place and size on the page, the offset of the kept part within the image and
    // its size again, the full image size, and the page number. The offset and full size let a
    // reader put back what trimming removed.
    for (const int v : {p.x, p.y, p.width, p.height, p.left, p.top, p.width, p.height, p.image.width, p.image.height,
                        p.page}) {
      c.U16(static_cast<uint16_t>(v));
    }
  }
  for (const Pending& ref : pending_) {
    game.ChunkAt(ref.chunk).PatchRef(ref.position, Label{chunk, first + 22 * static_cast<uint32_t>(ref.image)});
  }
  pending_.clear();
  entriesWritten_ = true;
}

void TexturePacker::WritePages(GameWriter& game, PageFormat format) {
  if (!entriesWritten_) throw std::runtime_error("TXTR needs a TPAG chunk before it");
  std::vector<std::vector<uint8_t>> pages;
  // Pages start as all zero bytes, so the gaps and unused areas are fully transparent.
  for (const auto& [w, h] : pageSizes_) pages.emplace_back(static_cast<size_t>(w) * h * 4, 0);
  for (const Placed& p : images_) {
    const int w = pageSizes_[p.page].first;
    for (int row = 0; row < p.height; ++row) {
      // The two sides have different row lengths: the target steps by the page's width, the source
      // by the width of the untrimmed image, starting at the kept corner.
      std::memcpy(&pages[p.page][(static_cast<size_t>(p.y + row) * w + p.x) * 4],
                  &p.image.rgba[(static_cast<size_t>(p.top + row) * p.image.width + p.left) * 4],
                  static_cast<size_t>(p.width) * 4);
    }
  }
  std::vector<std::vector<uint8_t>> files;
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto [w, h] = pageSizes_[i];
    files.push_back(EncodePage(pages[i], w, h, format));
  }
  WritePageChunk(game, files);
}

void TexturePacker::WritePageFiles(GameWriter& game, const std::vector<std::vector<uint8_t>>& files) {
  if (!entriesWritten_) throw std::runtime_error("TXTR needs a TPAG chunk before it");
  // Only the number of files is checked, not their contents. File i has to show page i with the
  // layout that WritePageEntries chose, or the entries point at the wrong pixels.
  if (files.size() != pageSizes_.size()) {
    throw std::runtime_error("TXTR has " + std::to_string(files.size()) + " page files for " +
                             std::to_string(pageSizes_.size()) + " pages");
  }
  WritePageChunk(game, files);
}

void TexturePacker::WritePageChunk(GameWriter& game, const std::vector<std::vector<uint8_t>>& files) {
  ChunkWriter& c = game.Chunk("TXTR");
  const int chunk = c.Here().chunk;
  const uint32_t n = static_cast<uint32_t>(files.size());
  c.U32(n);
  // The chunk is a count, an offset per page, an 8-byte entry per page, then the files back to
  // back. With two files the entries lie at 12 and 20 and the data starts at 28, the second file
  // following the first's last byte.
  const uint32_t entries = 4 + 4 * n;
  for (uint32_t i = 0; i < n; ++i) c.Ref(Label{chunk, entries + 8 * i});
  uint32_t data = entries + 8 * n;
  for (const std::vector<uint8_t>& f : files) {
    c.U32(0);  // flags
    c.Ref(Label{chunk, data});
    data += static_cast<uint32_t>(f.size());
  }
  for (const std::vector<uint8_t>& f : files) c.Bytes(f.data(), f.size());
  written_ = true;
}

namespace {

// The extended entry of kind 2: the fixed words, then the lengths and page
// size, then the scrambled texts and the page's PNG, padded to a word.
void WriteSkeletonSprite(GameWriter& game, int chunk, uint32_t slot, const SpriteFields& s) {
  const int w = s.skeletonPage.width, h = s.skeletonPage.height;
  if (w <= 0 || h <= 0) throw std::runtime_error("skeleton sprite " + s.name + " needs a page image");
  std::vector<uint8_t> json(s.skeletonJson.begin(), s.skeletonJson.end());
  std::vector<uint8_t> atlas(s.skeletonAtlas.begin(), s.skeletonAtlas.end());
  // Descramble works in place, so it is given copies and the caller's fields keep the plain texts.
  skel::Descramble(json.data(), json.size());
  skel::Descramble(atlas.data(), atlas.size());
  const std::vector<uint8_t> png = EncodePng(s.skeletonPage.rgba, w, h);
  ChunkWriter& c = game.ChunkAt(chunk);
  c.PatchRef(slot, Label{chunk, c.size()});
  c.StringRef(s.name);
  // The box covers the whole page, and -1 stands where an ordinary sprite has its frame count. The
  // three lengths come ahead of the data and do not include the padding.
  for (const int v : {w, h, 0, w - 1, h - 1, 0, s.transparent ? 1 : 0, s.smooth ? 1 : 0, s.preload ? 1 : 0,
                      s.bboxMode, s.precise ? 1 : 0, s.originX, s.originY, -1, 1, 2, 0,
                      static_cast<int>(json.size()), static_cast<int>(atlas.size()), static_cast<int>(png.size()), w,
                      h}) {
    c.I32(v);
  }
  c.Bytes(json.data(), json.size());
  c.Bytes(atlas.data(), atlas.size());
  c.Bytes(png.data(), png.size());
  const size_t written = json.size() + atlas.size() + png.size();
  const uint8_t zero[4] = {0, 0, 0, 0};
  // The padding goes by the total of the three parts, which follow each other without gaps: 10 + 7
  // + 100 = 117 bytes are followed by 3 zeros.
  if (written % 4 != 0) c.Bytes(zero, 4 - written % 4);
}

// The extended entry of kind 1: the fixed words, then the vector data padded
// to a word.
void WriteVectorSprite(GameWriter& game, int chunk, uint32_t slot, const SpriteFields& s) {
  ChunkWriter& c = game.ChunkAt(chunk);
  c.PatchRef(slot, Label{chunk, c.size()});
  c.StringRef(s.name);
  // Frames are optional here: the first one only supplies the size, and no frame goes to the
  // packer. Without frames, the size and box are all 0.
  const int w = s.frames.empty() ? 0 : s.frames[0].width, h = s.frames.empty() ? 0 : s.frames[0].height;
  for (const int v : {w, h, 0, w > 0 ? w - 1 : 0, h > 0 ? h - 1 : 0, 0, s.transparent ? 1 : 0, s.smooth ? 1 : 0,
                      s.preload ? 1 : 0, s.bboxMode, s.precise ? 1 : 0, s.originX, s.originY, -1, 1, 1, 0}) {
    c.I32(v);
  }
  c.Bytes(s.vectorData.data(), s.vectorData.size());
  const uint8_t zero[4] = {0, 0, 0, 0};
  if (s.vectorData.size() % 4 != 0) c.Bytes(zero, 4 - s.vectorData.size() % 4);
}

}  // namespace

void WriteSprites(GameWriter& game, TexturePacker& packer, const std::vector<SpriteFields>& sprites) {
  ChunkWriter& head = game.Chunk("SPRT");
  const int chunk = head.Here().chunk;
  head.U32(static_cast<uint32_t>(sprites.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < sprites.size(); ++i) {
    // Entries vary in length, so their offsets are not known yet. Each slot's position is kept and
    // patched when its entry begins; a sprite that is not present keeps the 0.
    slots.push_back(head.size());
    head.U32(0);
  }
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteFields& s = sprites[i];
    if (!s.present) continue;
    // Skeleton text takes precedence over vector data, and either one over frames, which are only
    // required when both are empty.
    if (!s.skeletonJson.empty()) {
      WriteSkeletonSprite(game, chunk, slots[i], s);
      continue;
    }
    if (!s.vectorData.empty()) {
      WriteVectorSprite(game, chunk, slots[i], s);
      continue;
    }
    if (s.frames.empty()) throw std::runtime_error("sprite " + s.name + " needs at least one frame");
    const int w = s.frames[0].width, h = s.frames[0].height;
    for (const ImageRGBA& f : s.frames) {
      if (f.width != w || f.height != h) throw std::runtime_error("the frames of sprite " + s.name + " differ in size");
    }
    // The box of every solid pixel of every frame.
    int left = w, top = h, right = -1, bottom = -1;
    for (const ImageRGBA& f : s.frames) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (Alpha(f, x, y) == 0) continue;
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
      }
    }
    // Without any solid pixel the box would stay inside out; it becomes the single pixel at the
    // top-left.
    if (right < 0) left = top = right = bottom = 0;
    if (!s.box.empty()) {
      if (s.box.size() != 4) throw std::runtime_error("the box of sprite " + s.name + " needs four numbers");
      left = s.box[0];
      top = s.box[1];
      right = s.box[2];
      bottom = s.box[3];
    }
    ChunkWriter& c = game.ChunkAt(chunk);
    c.PatchRef(slots[i], Label{chunk, c.size()});
    c.StringRef(s.name);
    // The edges are stored as left, right, bottom, top, unlike the order in the box field, so the
    // two must not be mixed up.
    for (const int v : {w, h, left, right, bottom, top, s.transparent ? 1 : 0, s.smooth ? 1 : 0, s.preload ? 1 : 0,
                        s.bboxMode, s.precise ? 1 : 0, s.originX, s.originY, static_cast<int>(s.frames.size())}) {
      c.I32(v);
    }
    for (const ImageRGBA& f : s.frames) packer.RefEntry(game, chunk, packer.Add(f));
    ChunkWriter& after = game.ChunkAt(chunk);
    std::vector<const ImageRGBA*> masks;
    if (s.masks == MaskKind::kShared) masks.push_back(&s.frames[0]);
    if (s.masks == MaskKind::kSeparate) {
      for (const ImageRGBA& f : s.frames) masks.push_back(&f);
    }
    after.U32(static_cast<uint32_t>(masks.size()));
    // One bit a pixel, each row rounded up to whole bytes: a width of 10 takes 2 bytes. Masks
    // cover the full frame, whatever trimming does to its packed image.
    const int rowBytes = (w + 7) / 8;
    for (const ImageRGBA* m : masks) {
      for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        for (int x = 0; x < w; ++x) {
          // The leftmost pixel is the highest bit, so x = 9 sets 0x40 in the second byte.
          if (Alpha(*m, x, y) != 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        after.Bytes(row.data(), row.size());
      }
    }
  }
}

void WriteBackgrounds(GameWriter& game, TexturePacker& packer, const std::vector<BackgroundFields>& backgrounds) {
  ChunkWriter& head = game.Chunk("BGND");
  const int chunk = head.Here().chunk;
  head.U32(static_cast<uint32_t>(backgrounds.size()));
  std::vector<uint32_t> slots;
  // Slots work as in WriteSprites: reserved first, patched as each entry begins, and left 0 for a
  // background that is not present.
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    slots.push_back(head.size());
    head.U32(0);
  }
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const BackgroundFields& b = backgrounds[i];
    if (!b.present) continue;
    ChunkWriter& c = game.ChunkAt(chunk);
    c.PatchRef(slots[i], Label{chunk, c.size()});
    c.StringRef(b.name);
    c.U32(b.transparent ? 1 : 0);
    c.U32(b.smooth ? 1 : 0);
    c.U32(b.preload ? 1 : 0);
    packer.RefEntry(game, chunk, packer.Add(b.image));
  }
}

}  // namespace mkgame
