/*
 * Parses the binary form of a vector sprite into items and a timeline, turns its gradients and
 * bitmaps into textures, and attaches the result to a CSprite. Control runs from
 * CSprite::LoadVectorFile or LoadVector to VectorData_Read, whose helpers share one bounds-checked
 * Reader and stop at its first error, so a failed parse hands back empty data.
 * VectorData_CreateTextures runs only after a complete parse. The sprite owns the VectorData and
 * keeps direct pointers into it, so FreeVector has to release the textures, delete the data and
 * clear the pointers together.
 */
#include "draw/vector_sprite.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "gfx/image_decoders.h"
#include "gfx/image_png.h"
#include "gfx/texture_table.h"
#include "io/load_save.h"

namespace {

// A cursor over the data that refuses every read past its end; the first
// refusal or rule broken is kept as the error.
class Reader {
 public:
  // Keeps a pointer to the caller's bytes without copying them, so they must outlive the reader
  // and each pointer Block hands out.
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // at_ moves only after a check against this value, so it cannot pass size_ and the subtraction
  // cannot wrap.
  size_t Remaining() const { return size_ - at_; }
  size_t Offset() const { return at_; }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // Returns false so that callers can write return r.Fail(...). Later failures leave the first
  // message and its offset in place.
  bool Fail(const std::string& why) {
    if (!failed_) {
      failed_ = true;
      error_ = why + " (at byte " + std::to_string(at_) + ")";
    }
    return false;
  }

  // Builds the value byte by byte, lowest first, so the host's byte order and the alignment of the
  // data do not matter. Once the reader has failed, each further read is refused and *v stays
  // untouched.
  bool U32(uint32_t* v, const char* what) {
    if (failed_) return false;
    if (Remaining() < 4) return Fail(std::string("the data ends inside ") + what);
    *v = static_cast<uint32_t>(data_[at_]) | static_cast<uint32_t>(data_[at_ + 1]) << 8 |
         static_cast<uint32_t>(data_[at_ + 2]) << 16 | static_cast<uint32_t>(data_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }

  bool I32(int32_t* v, const char* what) {
    uint32_t u = 0;
    if (!U32(&u, what)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }

  bool F32(float* v, const char* what) {
    uint32_t u = 0;
    if (!U32(&u, what)) return false;
    // Copies the bit pattern without a numeric conversion. Any pattern is accepted, NaN included,
    // so code that turns these floats into integers must allow for it.
    std::memcpy(v, &u, 4);
    return true;
  }

  bool Skip(size_t words, const char* what) {
    uint32_t ignored;
    for (size_t i = 0; i < words; ++i) {
      if (!U32(&ignored, what)) return false;
    }
    return true;
  }

  // length bytes and the padding after them to the next word.
  bool Block(uint64_t length, const uint8_t** bytes, const char* what) {
    if (failed_) return false;
    // Rounds up to a multiple of 4: a length of 5 takes 8 bytes. The 64-bit sum cannot wrap, and
    // the comparison comes before the narrowing to size_t.
    const uint64_t padded = (length + 3) & ~uint64_t{3};
    if (padded > Remaining()) return Fail(std::string("the data ends inside ") + what);
    *bytes = data_ + at_;
    at_ += static_cast<size_t>(padded);
    return true;
  }

  // A count of elements of at least minBytes each that the rest can hold.
  bool Count(uint32_t* v, size_t minBytes, const char* what) {
    if (!U32(v, what)) return false;
    // Callers resize arrays by this count, so checking it first stops a corrupt count from asking
    // for far more memory than the data could fill. 1000 elements of at least 20 bytes need 20000
    // bytes left.
    if (static_cast<uint64_t>(*v) * minBytes > Remaining()) {
      return Fail(std::string("the ") + what + " " + std::to_string(*v) + " runs past the data");
    }
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool failed_ = false;
  std::string error_;
};

uint32_t ArgbFromRgba(const uint8_t* p) {
  // Stored order is R, G, B, A: the bytes 11 22 33 44 become 0x44112233.
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
         p[2];
}

bool Colour(Reader& r, uint32_t* argb, const char* what) {
  uint32_t word = 0;
  if (!r.U32(&word, what)) return false;
  // Takes the word apart again into the bytes as they were stored, lowest first.
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  *argb = ArgbFromRgba(bytes);
  return true;
}

// Six floats xx, xy, xt, yx, yy, yt widened to a row-vector 4 x 4 matrix.
bool Matrix2D(Reader& r, float m[16], const char* what) {
  float xx, xy, xt, yx, yy, yt;
  if (!r.F32(&xx, what) || !r.F32(&xy, what) || !r.F32(&xt, what) || !r.F32(&yx, what) || !r.F32(&yy, what) ||
      !r.F32(&yt, what)) {
    return false;
  }
  // Gives x' = xx * x + xy * y + xt and y' = yx * x + yy * y + yt. With row vectors the
  // coefficients of x sit in the first row, so yx goes to m[1] and xy to m[4].
  std::fill(m, m + 16, 0.0f);
  m[0] = xx;
  m[1] = yx;
  m[4] = xy;
  m[5] = yy;
  m[10] = 1.0f;
  m[12] = xt;
  m[13] = yt;
  m[15] = 1.0f;
  return true;
}

bool Points(Reader& r, uint32_t count, std::vector<VectorPoint>* out, const char* what) {
  // Allocates before reading, so the caller must already have checked count against the remaining
  // data.
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.F32(&(*out)[i].x, what) || !r.F32(&(*out)[i].y, what)) return false;
  }
  return true;
}

// count words of indices, each below limit.
bool Indices(Reader& r, uint64_t count, uint32_t limit, std::vector<uint16_t>* out, const char* what) {
  out->resize(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    if (!r.U32(&v, what)) return false;
    // Limits are at most 65536, from the check in ReadSubshape, so an index that passes fits 16
    // bits unchanged. A limit of 0 refuses any index.
    if (v >= limit) {
      return r.Fail(std::string("a ") + what + " names vertex " + std::to_string(v) + " of " + std::to_string(limit));
    }
    (*out)[i] = static_cast<uint16_t>(v);
  }
  return true;
}

// A bitmap fill looks for its bitmap among the earlier items (the first
// earlierCount of items).
bool ReadFillStyle(Reader& r, const VectorItem* items, size_t earlierCount, std::unique_ptr<VectorFillStyle>* out) {
  uint32_t kind = 0;
  if (!r.U32(&kind, "a fill style")) return false;
  // An unknown kind succeeds and leaves *out null; code that walks the fills has to test for that.
  if (kind != kVectorFillSolid && kind != kVectorFillGradient && kind != kVectorFillBitmap) return true;
  auto fill = std::make_unique<VectorFillStyle>();
  fill->kind = kind;
  if (kind == kVectorFillSolid) {
    if (!Colour(r, &fill->colour, "a solid fill")) return false;
  } else if (kind == kVectorFillGradient) {
    uint32_t count = 0;
    // A record takes 8 bytes, a ratio and a colour. The three words after the matrix are not kept
    // but must be stepped over to reach the count.
    if (!r.U32(&fill->gradientType, "a gradient fill") || !Matrix2D(r, fill->matrix, "a gradient fill") ||
        !r.Skip(3, "a gradient fill") || !r.Count(&count, 8, "gradient record count")) {
      return false;
    }
    fill->records.resize(count);
    for (VectorGradientRecord& g : fill->records) {
      if (!r.U32(&g.ratio, "a gradient record") || !Colour(r, &g.colour, "a gradient record")) return false;
      // Ratios are looked up on a scale of 0..255 by VectorGradient_ColourAt.
      if (g.ratio > 255) return r.Fail("a gradient ratio " + std::to_string(g.ratio) + " is past 255");
    }
  } else {
    if (!r.U32(&fill->bitmapFillKind, "a bitmap fill") || !r.U32(&fill->bitmapId, "a bitmap fill") ||
        !Matrix2D(r, fill->matrix, "a bitmap fill") || !r.Skip(3, "a bitmap fill")) {
      return false;
    }
    // The first item with the id wins, whatever its kind. Without a match bitmapIndex keeps its
    // initial value and the load still succeeds.
    for (size_t i = 0; i < earlierCount; ++i) {
      if (items[i].id == fill->bitmapId) {
        fill->bitmapIndex = static_cast<int32_t>(i);
        break;
      }
    }
  }
  *out = std::move(fill);
  return true;
}

bool ReadSubshape(Reader& r, uint32_t version, uint32_t fillCount, uint32_t lineCount, VectorSubshape* s) {
  uint32_t fillVerts = 0, pairs = 0, fillTris = 0, lineVerts = 0, lineTris = 0;
  // These stay 0 for versions that do not store them, so the shared code below reads empty arrays.
  uint32_t fillEdges = 0, fillVectors = 0, lineEdges = 0, lineVectors = 0;
  if (!r.U32(&s->firstWord, "a subshape") || !r.I32(&s->fillStyle, "a subshape") ||
      !r.I32(&s->lineStyle, "a subshape") || !r.U32(&fillVerts, "a subshape") || !r.U32(&pairs, "a subshape") ||
      !r.U32(&fillTris, "a subshape") || !r.U32(&lineVerts, "a subshape") || !r.U32(&lineTris, "a subshape")) {
    return false;
  }
  // Fill fringes exist from version 5 and line fringes from version 6.
  if (version >= 5 && (!r.U32(&fillEdges, "a subshape") || !r.U32(&fillVectors, "a subshape"))) return false;
  if (version >= 6 && (!r.U32(&lineEdges, "a subshape") || !r.U32(&lineVectors, "a subshape"))) return false;
  // -1 stands for no style; other values must name an entry of the group. The renderer indexes the
  // style arrays with them.
  if (s->fillStyle < -1 || (s->fillStyle >= 0 && static_cast<uint32_t>(s->fillStyle) >= fillCount)) {
    return r.Fail("a subshape names fill style " + std::to_string(s->fillStyle) + " of " + std::to_string(fillCount));
  }
  if (s->lineStyle < -1 || (s->lineStyle >= 0 && static_cast<uint32_t>(s->lineStyle) >= lineCount)) {
    return r.Fail("a subshape names line style " + std::to_string(s->lineStyle) + " of " + std::to_string(lineCount));
  }
  // 65536 vertices is the most that 16-bit indices 0..65535 can reach.
  if (fillVerts > kVectorMaxPartVertices || lineVerts > kVectorMaxPartVertices) {
    return r.Fail("a subshape holds more than 65536 vertices in one part");
  }
  // Fringe vector i belongs to vertex i, so there cannot be more vectors than vertices.
  if (fillVectors > fillVerts || lineVectors > lineVerts) {
    return r.Fail("a subshape has more fringe vectors than vertices");
  }
  // Every array's words, before any is read.
  const uint64_t words = uint64_t{fillVerts} * 2 + uint64_t{pairs} * 2 + uint64_t{fillTris} * 3 +
                         uint64_t{lineVerts} * 2 + uint64_t{lineTris} * 3 + uint64_t{fillEdges} * 2 +
                         uint64_t{fillVectors} * 2 + uint64_t{lineEdges} * 2 + uint64_t{lineVectors} * 2;
  // One check covers the whole subshape, so the resizes below are bounded by the size of the data.
  // The sum is taken in 64 bits because the counts are not limited yet.
  if (words * 4 > r.Remaining()) return r.Fail("the arrays of a subshape run past the data");
  if (!Points(r, fillVerts, &s->fillVertices, "fill vertex")) return false;
  s->indexPairs.resize(static_cast<size_t>(pairs) * 2);
  for (uint16_t& v : s->indexPairs) {
    uint32_t w = 0;
    if (!r.U32(&w, "an index pair")) return false;
    v = static_cast<uint16_t>(w);
  }
  // The calls run left to right in the order the arrays are stored, and the first failure stops
  // the rest. Fringe edges are checked against the number of vectors, not vertices, because each
  // end needs a vector.
  return Indices(r, uint64_t{fillTris} * 3, fillVerts, &s->fillTriangles, "fill triangle") &&
         Points(r, lineVerts, &s->lineVertices, "line vertex") &&
         Indices(r, uint64_t{lineTris} * 3, lineVerts, &s->lineTriangles, "line triangle") &&
         Indices(r, uint64_t{fillEdges} * 2, fillVectors, &s->fillFringeEdges, "fill fringe edge") &&
         Points(r, fillVectors, &s->fillFringeVectors, "fill fringe vector") &&
         Indices(r, uint64_t{lineEdges} * 2, lineVectors, &s->lineFringeEdges, "line fringe edge") &&
         Points(r, lineVectors, &s->lineFringeVectors, "line fringe vector");
}

bool ReadShape(Reader& r, uint32_t version, const VectorItem* items, size_t earlierCount, VectorItem* item) {
  for (float& b : item->bounds) {
    if (!r.F32(&b, "a shape's bounds")) return false;
  }
  uint32_t groups = 0;
  // A group takes at least 12 bytes, its three counts.
  if (!r.Count(&groups, 12, "style group count")) return false;
  item->groups.resize(groups);
  for (VectorStyleGroup& g : item->groups) {
    uint32_t fills = 0, lines = 0, subshapes = 0;
    // The three counts stand together ahead of the arrays. The smallest sizes are one word for a
    // fill style or a line colour, and the 8 leading words, 32 bytes, of a subshape.
    if (!r.Count(&fills, 4, "fill style count") || !r.Count(&lines, 4, "line style count") ||
        !r.Count(&subshapes, 32, "subshape count")) {
      return false;
    }
    g.fills.resize(fills);
    for (auto& f : g.fills) {
      if (!ReadFillStyle(r, items, earlierCount, &f)) return false;
    }
    g.lineColours.resize(lines);
    for (uint32_t& c : g.lineColours) {
      if (!Colour(r, &c, "a line style")) return false;
    }
    g.subshapes.resize(subshapes);
    for (VectorSubshape& s : g.subshapes) {
      // The group's style counts go along so that each subshape's style numbers can be checked.
      if (!ReadSubshape(r, version, fills, lines, &s)) return false;
    }
  }
  return true;
}

bool InflateAlpha(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>* out) {
  // limit is the number of pixels, one alpha byte for each. The buffer never grows, so longer data
  // is cut off there.
  out->assign(limit, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(std::min<size_t>(size, 0xFFFFFFFFu));
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(limit);
  int rc = Z_OK;
  while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
  const size_t produced = limit - z.avail_out;
  inflateEnd(&z);
  // Keeps only the bytes that came out, so the caller can tell from the size how many pixels have
  // an alpha value.
  out->resize(produced);
  // Z_BUF_ERROR means the input ran out before the stream ended; what was decoded until then is
  // still accepted.
  return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

// Copies the pixels and leaves the buffer to the caller. A null buffer or an empty size leaves the
// item unchanged.
void TakeDecoded(uint8_t* pixels, int w, int h, VectorItem* item) {
  if (!pixels) return;
  if (w > 0 && h > 0) {
    item->width = w;
    item->height = h;
    item->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::memcpy(item->pixels.data(), pixels, item->pixels.size() * 4);
  }
}

bool ReadBitmap(Reader& r, const std::vector<uint8_t>& tables, VectorItem* item) {
  uint32_t format = 0, width = 0, height = 0, dataLength = 0, alphaLength = 0, tableLength = 0;
  if (!r.U32(&format, "a bitmap") || !r.U32(&width, "a bitmap") || !r.U32(&height, "a bitmap") ||
      !r.U32(&dataLength, "a bitmap") || !r.U32(&alphaLength, "a bitmap") || !r.U32(&tableLength, "a bitmap")) {
    return false;
  }
  const uint8_t* bytes = nullptr;
  // Image data, alpha and colour table follow each other without padding; only their total is
  // padded, so they are taken as one block. The sum is 64-bit because three 32-bit lengths can
  // exceed 32 bits.
  const uint64_t total = uint64_t{dataLength} + alphaLength + tableLength;
  if (!r.Block(total, &bytes, "a bitmap's bytes")) return false;
  const uint8_t* data = bytes;
  const uint8_t* alpha = bytes + dataLength;
  const uint8_t* table = alpha + alphaLength;
  item->width = static_cast<int32_t>(std::min<uint32_t>(width, 0x7FFFFFFF));
  item->height = static_cast<int32_t>(std::min<uint32_t>(height, 0x7FFFFFFF));
  int w = 0, h = 0;
  switch (format) {
    case 0:
    case 1:
    case 2: {
      uint8_t* pixels = nullptr;
      // Format 0 can leave its JPEG tables to the shared block at the start of the data, which
      // then has to go in front of the image bytes for the decoder.
      if (format == 0 && !tables.empty()) {
        std::vector<uint8_t> joined(tables);
        joined.insert(joined.end(), data, data + dataLength);
        pixels = ReadJPEG(joined.data(), joined.size(), &w, &h);
      } else {
        pixels = ReadJPEG(data, dataLength, &w, &h);
      }
      // The stored size gives way to the decoded one. If decoding fails, the item stays at 0 x 0
      // without pixels, gets no texture, and the load goes on.
      item->width = item->height = 0;
      TakeDecoded(pixels, w, h, item);
      MemoryManager_Free(pixels);
      if (format == 2 && !item->pixels.empty()) {
        std::vector<uint8_t> plane;
        InflateAlpha(alpha, alphaLength, item->pixels.size(), &plane);
        // Replaces the alpha byte of as many pixels as the plane covers; the rest keep the alpha
        // they were decoded with.
        for (size_t i = 0; i < plane.size(); ++i) {
          item->pixels[i] = (item->pixels[i] & 0x00FFFFFFu) | static_cast<uint32_t>(plane[i]) << 24;
        }
      }
      break;
    }
    case 3: {
      std::vector<uint8_t> bgra;
      item->width = item->height = 0;
      // The buffer must really hold w * h pixels, because TakeDecoded copies that many without
      // knowing its length.
      if (PNG_Decode(data, dataLength, &bgra, &w, &h) && w > 0 && h > 0 &&
          bgra.size() >= static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        TakeDecoded(bgra.data(), w, h, item);
      }
      break;
    }
    case 4: {
      uint8_t* pixels = ReadGIF(data, dataLength, &w, &h);
      item->width = item->height = 0;
      TakeDecoded(pixels, w, h, item);
      MemoryManager_Free(pixels);
      break;
    }
    case 5:
    case 8: {
      if (!Image_SizeAllowed(width, height)) return r.Fail("a bitmap's size is past the limits");
      // Rows are padded to a multiple of 4 bytes: a width of 5 has a stride of 8.
      const uint64_t stride = (uint64_t{width} + 3) & ~uint64_t{3};
      if (stride * height > dataLength) return r.Fail("a colour-mapped bitmap's pixels run past its data");
      const uint32_t entries = tableLength / 4;
      item->pixels.resize(static_cast<size_t>(width) * height);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t index = data[y * stride + x];
          // Checked for each pixel, as the table may hold fewer than 256 colours and the lookup
          // would otherwise read past it.
          if (index >= entries) {
            return r.Fail("a bitmap's colour-table index " + std::to_string(index) + " is past its " +
                          std::to_string(entries) + " colours");
          }
          item->pixels[static_cast<size_t>(y) * width + x] = ArgbFromRgba(table + index * 4);
        }
      }
      break;
    }
    case 6:
    case 7:
    case 9: {
      if (!Image_SizeAllowed(width, height)) return r.Fail("a bitmap's size is past the limits");
      const uint64_t count = uint64_t{width} * height;
      // The size limit and this check both come before the resize, so the allocation and the reads
      // stay within what the data holds.
      if (count * 4 > dataLength) return r.Fail("a bitmap's pixels run past its data");
      item->pixels.resize(static_cast<size_t>(count));
      for (uint64_t i = 0; i < count; ++i) item->pixels[i] = ArgbFromRgba(data + i * 4);
      break;
    }
    // An unknown format is not an error: its bytes are already behind the cursor, so the next item
    // can be read.
    default: item->width = item->height = 0; break;
  }
  return true;
}

bool ReadTimeline(Reader& r, size_t itemCount, const std::vector<VectorItem>& items, VectorTimeline* t) {
  uint32_t frames = 0;
  // A frame takes at least 20 bytes: its item count and four bounds.
  if (!r.U32(&t->firstWord, "the timeline") || !r.Count(&frames, 20, "frame count")) return false;
  t->frameCount = frames;
  for (float& b : t->bounds) {
    if (!r.F32(&b, "the timeline's bounds")) return false;
    // Timeline, frame and display item bounds are kept in pixels, while the matrices and shape
    // points stay in twips.
    b *= kTwipsToPixels;
  }
  if (!r.U32(&t->maskCount, "the timeline") || !r.U32(&t->maskWidth, "the timeline") ||
      !r.U32(&t->maskHeight, "the timeline")) {
    return false;
  }
  t->frames.resize(frames);
  for (VectorFrame& f : t->frames) {
    uint32_t count = 0;
    // A display item is 25 words, 100 bytes: 4 leading values, 8 colour terms, 4 bounds, 6 matrix
    // values and 3 skipped words.
    if (!r.Count(&count, 100, "display item count")) return false;
    for (float& b : f.bounds) {
      if (!r.F32(&b, "a frame's bounds")) return false;
      b *= kTwipsToPixels;
    }
    f.items.resize(count);
    for (VectorDisplayItem& d : f.items) {
      int32_t multiply[4], add[4];
      if (!r.U32(&d.visible, "a display item") || !r.U32(&d.item, "a display item") ||
          !r.I32(&d.depth, "a display item") || !r.I32(&d.clipDepth, "a display item")) {
        return false;
      }
      for (int32_t& m : multiply) {
        if (!r.I32(&m, "a display item")) return false;
      }
      for (int32_t& a : add) {
        if (!r.I32(&a, "a display item")) return false;
      }
      for (float& b : d.bounds) {
        if (!r.F32(&b, "a display item")) return false;
        b *= kTwipsToPixels;
      }
      if (!Matrix2D(r, d.matrix, "a display item") || !r.Skip(3, "a display item")) return false;
      // Stored B, G, R, A.
      const int order[4] = {2, 1, 0, 3};
      // Swaps the first and third channels of the stored R, G, B, A, which matches the order the
      // renderer splits its colours into.
      for (int k = 0; k < 4; ++k) {
        d.multiply[k] = multiply[order[k]];
        d.add[k] = add[order[k]];
      }
      // The index is checked at load time and only shapes pass, so a bitmap is reached through a
      // shape's fill and not directly.
      if (d.item >= itemCount || items[d.item].kind != kVectorItemShape) {
        return r.Fail("a display item names item " + std::to_string(d.item) + ", which is not a shape");
      }
    }
  }
  if (t->maskCount > 0) {
    // Each mask needs at least its length word, so this bounds the resize below.
    if (t->maskCount > r.Remaining() / 4) return r.Fail("the mask count runs past the data");
    // The mask size later becomes the sprite's width and height and sets how much each decoded
    // mask allocates.
    if (!Image_SizeAllowed(t->maskWidth, t->maskHeight)) return r.Fail("the mask size is past the limits");
  }
  t->maskRuns.resize(t->maskCount);
  for (std::vector<uint8_t>& runs : t->maskRuns) {
    uint32_t n = 0;
    const uint8_t* bytes = nullptr;
    if (!r.U32(&n, "a mask") || !r.Block(n, &bytes, "a mask's runs")) return false;
    // Only the n real bytes are kept, without the padding. They stay run-length coded until the
    // sprite decodes them.
    runs.assign(bytes, bytes + n);
  }
  return true;
}

}  // namespace

bool VectorData_Read(const uint8_t* data, size_t size, VectorData* out, std::string* error) {
  *out = VectorData{};
  Reader r(data, size);
  uint32_t header = 0, itemCount = 0;
  const uint8_t* tables = nullptr;
  bool ok = r.U32(&header, "the header");
  // The top bit says that a version word follows, and the low 31 bits give the length of the JPEG
  // tables. 0x80000010 means a version word and then 16 bytes of tables.
  if (ok && (header & 0x80000000u)) ok = r.U32(&out->version, "the version");
  const uint32_t tableLength = header & 0x7FFFFFFFu;
  // The assignment inside the condition is intended: a failed Block also clears ok and skips the
  // steps that follow.
  if (ok && tableLength > 0 && (ok = r.Block(tableLength, &tables, "the JPEG tables"))) {
    out->jpegTables.assign(tables, tables + tableLength);
  }
  ok = ok && r.Count(&itemCount, 8, "item count");
  // Sized once before the loop, so the items do not move while shapes look up earlier ones through
  // a plain pointer.
  if (ok) out->items.resize(itemCount);
  for (uint32_t i = 0; ok && i < itemCount; ++i) {
    VectorItem& item = out->items[i];
    ok = r.U32(&item.kind, "an item") && r.U32(&item.id, "an item");
    if (!ok) break;
    if (item.kind == kVectorItemShape) {
      // Passing i as the earlier count means a fill can refer only to items already read.
      ok = ReadShape(r, out->version, out->items.data(), i, &item);
    } else if (item.kind == kVectorItemBitmap) {
      ok = ReadBitmap(r, out->jpegTables, &item);
    }
  }
  ok = ok && ReadTimeline(r, out->items.size(), out->items, &out->timeline);
  if (!ok) {
    if (error) *error = r.failed() ? r.error() : "the vector data cannot be read";
    *out = VectorData{};
    return false;
  }
  return true;
}

uint32_t VectorGradient_ColourAt(const VectorFillStyle& g, int32_t ratio) {
  const std::vector<VectorGradientRecord>& rec = g.records;
  // A gradient without records is fully transparent.
  if (rec.empty()) return 0;
  const int64_t r = std::clamp<int32_t>(ratio, 0, 255);
  // Below the first record its colour holds, and past the last record the last colour does.
  if (r < rec[0].ratio) return rec[0].colour;
  size_t k = 1;
  while (k < rec.size() && rec[k].ratio < r) ++k;
  if (k >= rec.size()) return rec.back().colour;
  const int64_t lo = rec[k - 1].ratio, hi = rec[k].ratio;
  // Two records with the same ratio would make the division below divide by zero.
  if (lo == hi) return rec[k - 1].colour;
  // Records out of order still give a weight inside 0..256.
  const int64_t w = std::clamp<int64_t>((r - lo) * 256 / (hi - lo), 0, 256);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // a comes from the later record and b from the earlier one. Between black at 0 and white at
    // 255, ratio 128 gives a weight of 128 * 256 / 255 = 128 and a channel of 255 * 128 >> 8 =
    // 127.
    const int64_t a = (rec[k].colour >> shift) & 0xFF, b = (rec[k - 1].colour >> shift) & 0xFF;
    const int64_t c = std::min<int64_t>(((a * w) >> 8) + ((b * (256 - w)) >> 8), 255);
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

bool VectorGradient_Pixels(const VectorFillStyle& g, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height) {
  if (g.gradientType == kVectorGradientLinear) {
    *width = 256;
    *height = 1;
    pixels->resize(256);
    // One texel for each ratio, so the strip is the gradient's complete lookup table.
    for (int32_t i = 0; i < 256; ++i) (*pixels)[i] = VectorGradient_ColourAt(g, i);
    return true;
  }
  if (g.gradientType == kVectorGradientRadial) {
    *width = *height = 64;
    pixels->resize(64 * 64);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        // The centre is texel 31, and a distance of 31 reaches ratio 255. Texels further out, such
        // as those in the corners, give larger ratios, which VectorGradient_ColourAt clamps to the
        // last colour.
        const float d = std::sqrt(static_cast<float>((x - 31) * (x - 31) + (y - 31) * (y - 31)));
        (*pixels)[y * 64 + x] = VectorGradient_ColourAt(g, static_cast<int32_t>(d / 31.0f * 255.0f));
      }
    }
    return true;
  }
  // Other gradient types get no texture, and the renderer leaves out a gradient fill that has
  // none.
  return false;
}

void VectorGradient_CreateTexture(VectorFillStyle* g) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!VectorGradient_Pixels(*g, &pixels, &w, &h)) return;
  const int id = Texture_CreateFromPixels(w, h, pixels.data(), pixels.size() * 4);
  if (id < 0) return;
  // The id is recorded only when its texture can be fetched; otherwise it is freed at once so it
  // does not leak.
  if (TextureM* t = Texture_GetTexture(id)) {
    g->textureId = id;
    g->texture = t;
  } else {
    Texture_Free(id);
  }
}

void VectorData_CreateTextures(VectorData* data) {
  for (VectorItem& item : data->items) {
    if (item.kind == kVectorItemShape) {
      for (VectorStyleGroup& g : item.groups) {
        for (auto& f : g.fills) {
          // Testing for a negative id lets a second call pass over textures that already exist.
          if (f && f->kind == kVectorFillGradient && f->textureId < 0) VectorGradient_CreateTexture(f.get());
        }
      }
    } else if (item.kind == kVectorItemBitmap && !item.pixels.empty() && item.textureId < 0) {
      const int id = Texture_CreateFromPixels(item.width, item.height, item.pixels.data(), item.pixels.size() * 4);
      TextureM* t = id >= 0 ? Texture_GetTexture(id) : nullptr;
      if (t) {
        item.textureId = id;
        item.texture = t;
      } else if (id >= 0) {
        Texture_Free(id);
      }
      // Swapping with an empty vector really gives the memory back, which clear would not have to
      // do. It also happens when no texture was made, so a later call does not try again.
      std::vector<uint32_t>().swap(item.pixels);
    }
  }
}

void VectorData_FreeTextures(VectorData* data) {
  for (VectorItem& item : data->items) {
    for (VectorStyleGroup& g : item.groups) {
      for (auto& f : g.fills) {
        if (f && f->textureId >= 0) Texture_Free(f->textureId);
        if (f) {
          // Resetting the ids keeps a second call from freeing the same texture twice.
          f->textureId = -1;
          f->texture = nullptr;
        }
      }
    }
    if (item.textureId >= 0) Texture_Free(item.textureId);
    item.textureId = -1;
    item.texture = nullptr;
  }
}

namespace {

// A bound of the data as a whole number: NaN gives 0, the rest saturates.
int32_t WholeBound(float v) {
  // NaN is the one value that does not equal itself. Without this test it would pass through the
  // clamp, and converting it to an integer is undefined.
  if (!(v == v)) return 0;
  // The clamp works in double because 2147483647 has no exact float. The fraction is dropped
  // towards zero: 12.9 gives 12 and -3.7 gives -3.
  return static_cast<int32_t>(std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0));
}

}  // namespace

bool CSprite::LoadVector(const uint8_t* data, size_t size, int32_t xorig, int32_t yorig, std::string* error) {
  // The old data goes first, so a failed load leaves the sprite without vector data.
  FreeVector();
  auto* parsed = new VectorData();
  std::string why;
  if (!VectorData_Read(data, size, parsed, &why)) {
    delete parsed;
    if (error) *error = why;
    return false;
  }
  VectorData_CreateTextures(parsed);
  vectorData = parsed;
  // These point into the parsed data and are valid only as long as vectorData is.
  vectorItems = parsed->items.data();
  vectorItemCount = static_cast<int32_t>(parsed->items.size());
  vectorTimeline = &parsed->timeline;
  const VectorTimeline& t = parsed->timeline;
  if (t.maskCount > 0) {
    // Size and precise must be set before the masks are decoded: DecodeRunLengthMasks uses them
    // for the allocation and makes no masks when precise is 0.
    width = static_cast<int32_t>(t.maskWidth);
    height = static_cast<int32_t>(t.maskHeight);
    if (!vectorFromData) precise = 1;
    std::vector<const uint8_t*> runs(t.maskCount);
    std::vector<uint32_t> lengths(t.maskCount);
    for (uint32_t i = 0; i < t.maskCount; ++i) {
      // Borrowed pointers into the timeline, needed only for the call below.
      runs[i] = t.maskRuns[i].data();
      lengths[i] = static_cast<uint32_t>(t.maskRuns[i].size());
    }
    DecodeRunLengthMasks(runs.data(), lengths.data(), static_cast<int32_t>(t.maskCount));
  } else {
    // Bounds are ordered left, right, top, bottom, as the box assignments further down show, so
    // entries 1 and 3 are the right and bottom edges.
    width = WholeBound(t.bounds[1]);
    height = WholeBound(t.bounds[3]);
    if (!vectorFromData) precise = 0;
  }
  // With vectorFromData set, the sprite's own collision and preload settings are kept instead of
  // being given defaults.
  if (!vectorFromData) {
    bboxMode = 0;
    preload = 1;
  }
  if (!vectorFromData || precise) {
    bboxLeft = WholeBound(t.bounds[0]);
    bboxTop = WholeBound(t.bounds[2]);
    bboxRight = WholeBound(t.bounds[1]);
    bboxBottom = WholeBound(t.bounds[3]);
    originX = xorig;
    originY = yorig;
  }
  frameCount = static_cast<int32_t>(std::min<uint32_t>(t.frameCount, 0x7FFFFFFF));
  transparent = 1;
  float radius = 0.0f;
  // The radius reaches from the origin to the farthest corner of the bounding box. A box of 0..30
  // by 0..40 with its origin at 0, 0 gives 50.
  for (const int32_t cx : {bboxLeft, bboxRight}) {
    for (const int32_t cy : {bboxTop, bboxBottom}) {
      const float dx = static_cast<float>(cx) - static_cast<float>(originX);
      const float dy = static_cast<float>(cy) - static_cast<float>(originY);
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
    }
  }
  // Converting a float beyond the integer range is undefined, so larger values become 0x7FFFFF80,
  // which is 2147483520, the largest float below 2^31. NaN fails the comparison and takes the same
  // path.
  boundingRadius = radius < 2147483520.0f ? static_cast<int32_t>(radius) : 0x7FFFFF80;
  return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t xorig, int32_t yorig, std::string* error) {
  size_t size = 0;
  void* bytes = path ? LoadSave_ReadFile(path, &size) : nullptr;
  if (!bytes) {
    if (error) *error = "the file cannot be read";
    return false;
  }
  // Cleared before the call so that LoadVector sets the collision fields itself and takes the
  // origin from the arguments.
  vectorFromData = 0;
  const bool ok = LoadVector(static_cast<const uint8_t*>(bytes), size, xorig, yorig, error);
  // The bytes can go whatever the outcome, since the parser copied what it keeps.
  MemoryManager_Free(bytes);
  if (ok) kind = kSpriteKindVector;
  return ok;
}

void CSprite::FreeVector() {
  if (vectorData) {
    // Has to come before the delete, because the texture ids are stored inside the data.
    VectorData_FreeTextures(vectorData);
    delete vectorData;
  }
  // Clearing the pointers lets FreeVector run again without effect and makes DrawVectorFrame
  // return early.
  vectorData = nullptr;
  vectorItems = nullptr;
  vectorItemCount = 0;
  vectorTimeline = nullptr;
}

void CSprite::DecodeRunLengthMasks(const uint8_t* const* runs, const uint32_t* lengths, int32_t count) {
  // Old masks are dropped even when no new ones follow, so they cannot outlast the shape they
  // belonged to.
  FreeMasks();
  if (!precise || count <= 0 || width <= 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Zeroed memory means that pixels the runs do not reach count as empty.
  masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask) * static_cast<size_t>(count)));
  maskCount = count;
  for (int32_t m = 0; m < count; ++m) {
    masks[m].size = static_cast<uint32_t>(pixels);
    masks[m].data = static_cast<uint8_t*>(QZ_ALLOC_ZERO(pixels));
    size_t at = 0;
    for (uint32_t i = 0; i < lengths[m] && at < pixels; ++i) {
      const uint8_t run = runs[m][i];
      // The top bit is the pixel value and the low 7 bits are the run length less one: 0x85 writes
      // 6 pixels of 1, and 0x03 writes 4 of 0. The cap keeps the last run inside the mask.
      const size_t n = std::min<size_t>((run & 0x7Fu) + 1u, pixels - at);
      std::memset(masks[m].data + at, run >> 7, n);
      at += n;
    }
  }
  hasMasks = 1;
}
