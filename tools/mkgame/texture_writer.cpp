#include "mkgame/texture_writer.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "skeleton/descramble.h"

namespace mkgame {

namespace {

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

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr)) {
    throw std::runtime_error("cannot encode a texture page");
  }
  std::vector<uint8_t> png(bytes);
  if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, rgba.data(), 0, nullptr)) {
    throw std::runtime_error("cannot encode a texture page");
  }
  png.resize(bytes);
  return png;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

ImageRGBA ReadPngImage(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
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
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    throw std::runtime_error("an image needs a width, a height and their pixels");
  }
  Placed p;
  p.image = image;
  Kept(image, &p.left, &p.top, &p.width, &p.height);
  images_.push_back(std::move(p));
  return static_cast<int>(images_.size()) - 1;
}

void TexturePacker::RefEntry(GameWriter& game, int chunk, int image) {
  ChunkWriter& c = game.ChunkAt(chunk);
  pending_.push_back({chunk, c.size(), image});
  c.U32(0);
}

// Shelves, tallest images first, one pixel apart, on pages of pageSize
// (larger for an image that does not fit one).
void TexturePacker::WritePageEntries(GameWriter& game, int pageSize) {
  std::vector<int> order(images_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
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
  const uint32_t first = 4 + 4 * static_cast<uint32_t>(images_.size());
  for (size_t i = 0; i < images_.size(); ++i) c.Ref(Label{chunk, first + 22 * static_cast<uint32_t>(i)});
  for (const Placed& p : images_) {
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

void TexturePacker::WritePages(GameWriter& game, bool raw) {
  if (!entriesWritten_) throw std::runtime_error("TXTR needs a TPAG chunk before it");
  std::vector<std::vector<uint8_t>> pages;
  for (const auto& [w, h] : pageSizes_) pages.emplace_back(static_cast<size_t>(w) * h * 4, 0);
  for (const Placed& p : images_) {
    const int w = pageSizes_[p.page].first;
    for (int row = 0; row < p.height; ++row) {
      std::memcpy(&pages[p.page][(static_cast<size_t>(p.y + row) * w + p.x) * 4],
                  &p.image.rgba[(static_cast<size_t>(p.top + row) * p.image.width + p.left) * 4],
                  static_cast<size_t>(p.width) * 4);
    }
  }
  ChunkWriter& c = game.Chunk("TXTR");
  const int chunk = c.Here().chunk;
  const uint32_t n = static_cast<uint32_t>(pages.size());
  c.U32(n);
  const uint32_t entries = 4 + 4 * n;
  for (uint32_t i = 0; i < n; ++i) c.Ref(Label{chunk, entries + 8 * i});
  uint32_t data = entries + 8 * n;
  std::vector<std::vector<uint8_t>> files;
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto [w, h] = pageSizes_[i];
    if (raw) {
      std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
      PutU32(block, static_cast<uint32_t>(w));
      PutU32(block, static_cast<uint32_t>(h));
      PutU32(block, 0);
      block.insert(block.end(), pages[i].begin(), pages[i].end());
      files.push_back(std::move(block));
    } else {
      files.push_back(EncodePng(pages[i], w, h));
    }
  }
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
  skel::Descramble(json.data(), json.size());
  skel::Descramble(atlas.data(), atlas.size());
  const std::vector<uint8_t> png = EncodePng(s.skeletonPage.rgba, w, h);
  ChunkWriter& c = game.ChunkAt(chunk);
  c.PatchRef(slot, Label{chunk, c.size()});
  c.StringRef(s.name);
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
  if (written % 4 != 0) c.Bytes(zero, 4 - written % 4);
}

// The extended entry of kind 1: the fixed words, then the vector data padded
// to a word.
void WriteVectorSprite(GameWriter& game, int chunk, uint32_t slot, const SpriteFields& s) {
  ChunkWriter& c = game.ChunkAt(chunk);
  c.PatchRef(slot, Label{chunk, c.size()});
  c.StringRef(s.name);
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
    slots.push_back(head.size());
    head.U32(0);
  }
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteFields& s = sprites[i];
    if (!s.present) continue;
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
    const int rowBytes = (w + 7) / 8;
    for (const ImageRGBA* m : masks) {
      for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        for (int x = 0; x < w; ++x) {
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
