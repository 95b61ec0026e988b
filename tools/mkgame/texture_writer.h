// Writes sprites ("SPRT"), backgrounds ("BGND") and the texture pages their
// images are packed into ("TPAG" entries, "TXTR" page images as PNG, JPEG,
// BMP or DDS files or "RAW " blocks). Images are trimmed to their non-transparent part unless
// asked not to, so that page entries carry offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct ImageRGBA {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top first, bytes red, green, blue, alpha
  bool trim = true;
};

// An image from a PNG file; throws std::runtime_error when it cannot be read.
ImageRGBA ReadPngImage(const std::string& path);

enum class MaskKind { kNone, kShared, kSeparate };

// How the "TXTR" chunk stores its pages: PNG files, "RAW " blocks, JPEG files
// (quality 100, no alpha), 32-bit BMP files, or DDS files of 32-bit pixels or
// of DXT1, DXT3 or DXT5 blocks.
enum class PageFormat { kPng, kRaw, kJpeg, kBmp, kDds, kDxt1, kDxt3, kDxt5 };
// "png", "raw", "jpeg", "bmp", "dds", "dxt1", "dxt3" or "dxt5"; throws
// std::runtime_error for any other name.
PageFormat PageFormatNamed(const std::string& name);
// A page of rows top first (bytes red, green, blue, alpha) as a file of the
// format.
std::vector<uint8_t> EncodePage(const std::vector<uint8_t>& rgba, int width, int height, PageFormat format);

struct SpriteFields {
  bool present = true;  // false leaves the slot empty
  std::string name;
  int originX = 0;
  int originY = 0;
  std::vector<ImageRGBA> frames;
  MaskKind masks = MaskKind::kNone;
  bool precise = false;
  int bboxMode = 0;
  // The stored box {left, top, right, bottom}; empty: the box of every
  // frame's pixels that are not transparent.
  std::vector<int> box;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  // A skeleton sprite when skeletonJson is not empty: its skeleton JSON and
  // atlas texts (stored scrambled) and its atlas page, in place of frames.
  std::string skeletonJson;
  std::string skeletonAtlas;
  ImageRGBA skeletonPage;
  // A vector sprite when vectorData is not empty: its vector data, stored
  // after the entry's fixed words, in place of frames.
  std::vector<uint8_t> vectorData;
};

struct BackgroundFields {
  bool present = true;
  std::string name;
  ImageRGBA image;
  bool transparent = false;
  bool smooth = false;
  bool preload = true;
};

class TexturePacker {
 public:
  // Adds an image to be packed; its index.
  int Add(const ImageRGBA& image);
  // Writes a placeholder u32 at the chunk's end that becomes the container
  // offset of the image's page entry once the pages are written.
  void RefEntry(GameWriter& game, int chunk, int image);
  bool empty() const { return images_.empty(); }
  bool written() const { return written_; }
  // The "TPAG" chunk: one entry per image.
  void WritePageEntries(GameWriter& game, int pageSize);
  // The "TXTR" chunk: the pages in the format.
  void WritePages(GameWriter& game, PageFormat format);
  void WritePages(GameWriter& game, bool raw) { WritePages(game, raw ? PageFormat::kRaw : PageFormat::kPng); }
  // The "TXTR" chunk with the pages' files as they are, one for each page.
  void WritePageFiles(GameWriter& game, const std::vector<std::vector<uint8_t>>& files);

 private:
  struct Placed {
    ImageRGBA image;
    int left = 0, top = 0, width = 0, height = 0;  // the kept part of the image
    int page = 0, x = 0, y = 0;                    // where it lies on its page
  };
  struct Pending {
    int chunk;
    uint32_t position;
    int image;
  };
  void WritePageChunk(GameWriter& game, const std::vector<std::vector<uint8_t>>& files);

  std::vector<Placed> images_;
  std::vector<Pending> pending_;
  std::vector<std::pair<int, int>> pageSizes_;
  bool written_ = false;
  bool entriesWritten_ = false;
};

void WriteSprites(GameWriter& game, TexturePacker& packer, const std::vector<SpriteFields>& sprites);
void WriteBackgrounds(GameWriter& game, TexturePacker& packer, const std::vector<BackgroundFields>& backgrounds);

}  // namespace mkgame
