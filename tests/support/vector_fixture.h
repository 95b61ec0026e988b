// Vector sprite data written by hand for the tests: shapes of triangles with
// solid, gradient or bitmap fills and lines, bitmaps, frames of display items
// and run-length masks, encoded word by word as the run-time reads them.
// Coordinates are twips (20 to a pixel).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vector_fixture {

struct Point {
  float x, y;
};

struct Fill {
  uint32_t kind = 1;  // 1 solid, 2 gradient, 3 bitmap, other: empty
  uint32_t rgba = 0xFF0000FF;  // solid: bytes R, G, B, A from the top
  uint32_t gradientType = 0;
  float matrix[6] = {1, 0, 0, 0, 1, 0};  // xx, xy, xt, yx, yy, yt
  struct Record {
    uint32_t ratio;
    uint32_t rgba;
  };
  std::vector<Record> records;
  uint32_t bitmapFillKind = 0;
  uint32_t bitmapId = 0;
};

struct Subshape {
  int32_t fill = 0;
  int32_t line = -1;
  std::vector<Point> fillVertices;
  std::vector<uint32_t> fillTriangles;
  std::vector<Point> lineVertices;
  std::vector<uint32_t> lineTriangles;
  std::vector<uint32_t> fillFringeEdges;
  std::vector<Point> fillFringeVectors;
};

struct Item {
  uint32_t kind = 1;  // 1 shape, 2 bitmap
  uint32_t id = 0;
  // Shape (one style group).
  std::vector<Fill> fills;
  std::vector<uint32_t> lines;  // RGBA
  std::vector<Subshape> subshapes;
  // Bitmap.
  uint32_t format = 6;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> data, alpha, table;
};

struct DisplayItem {
  uint32_t visible = 1;
  uint32_t item = 0;
  int32_t depth = 1;
  int32_t clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};  // R, G, B, A
  int32_t add[4] = {0, 0, 0, 0};
  float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct Frame {
  std::vector<DisplayItem> items;
};

struct Sprite {
  uint32_t version = 6;  // 4 writes a header without a version word
  std::vector<uint8_t> jpegTables;
  std::vector<Item> items;
  std::vector<Frame> frames;
  float bounds[4] = {0, 640, 0, 640};  // left, right, top, bottom in twips
  uint32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run bytes
};

class Writer {
 public:
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  // R, G, B, A as bytes in that order.
  void Rgba(uint32_t rgba) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(rgba >> shift));
  }
  void Block(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Pad() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  void Points(const std::vector<Point>& p) {
    for (const Point& q : p) {
      F32(q.x);
      F32(q.y);
    }
  }
  void Words(const std::vector<uint32_t>& w) {
    for (uint32_t v : w) U32(v);
  }
};

inline std::vector<uint8_t> Encode(const Sprite& s) {
  Writer w;
  const uint32_t tables = static_cast<uint32_t>(s.jpegTables.size());
  if (s.version == 4) {
    w.U32(tables);
  } else {
    w.U32(0x80000000u | tables);
    w.U32(s.version);
  }
  w.Block(s.jpegTables);
  w.Pad();
  w.U32(static_cast<uint32_t>(s.items.size()));
  for (const Item& item : s.items) {
    w.U32(item.kind);
    w.U32(item.id);
    if (item.kind == 1) {
      for (int i = 0; i < 4; ++i) w.F32(0);
      w.U32(1);  // one style group
      w.U32(static_cast<uint32_t>(item.fills.size()));
      w.U32(static_cast<uint32_t>(item.lines.size()));
      w.U32(static_cast<uint32_t>(item.subshapes.size()));
      for (const Fill& f : item.fills) {
        w.U32(f.kind);
        if (f.kind == 1) {
          w.Rgba(f.rgba);
        } else if (f.kind == 2) {
          w.U32(f.gradientType);
          for (float m : f.matrix) w.F32(m);
          for (int i = 0; i < 3; ++i) w.U32(0);
          w.U32(static_cast<uint32_t>(f.records.size()));
          for (const Fill::Record& r : f.records) {
            w.U32(r.ratio);
            w.Rgba(r.rgba);
          }
        } else if (f.kind == 3) {
          w.U32(f.bitmapFillKind);
          w.U32(f.bitmapId);
          for (float m : f.matrix) w.F32(m);
          for (int i = 0; i < 3; ++i) w.U32(0);
        }
      }
      for (uint32_t c : item.lines) w.Rgba(c);
      for (const Subshape& sub : item.subshapes) {
        w.U32(0);
        w.U32(static_cast<uint32_t>(sub.fill));
        w.U32(static_cast<uint32_t>(sub.line));
        w.U32(static_cast<uint32_t>(sub.fillVertices.size()));
        w.U32(0);  // index pairs
        w.U32(static_cast<uint32_t>(sub.fillTriangles.size() / 3));
        w.U32(static_cast<uint32_t>(sub.lineVertices.size()));
        w.U32(static_cast<uint32_t>(sub.lineTriangles.size() / 3));
        if (s.version >= 5) {
          w.U32(static_cast<uint32_t>(sub.fillFringeEdges.size() / 2));
          w.U32(static_cast<uint32_t>(sub.fillFringeVectors.size()));
        }
        if (s.version >= 6) {
          w.U32(0);
          w.U32(0);
        }
        w.Points(sub.fillVertices);
        w.Words(sub.fillTriangles);
        w.Points(sub.lineVertices);
        w.Words(sub.lineTriangles);
        if (s.version >= 5) {
          w.Words(sub.fillFringeEdges);
          w.Points(sub.fillFringeVectors);
        }
      }
    } else if (item.kind == 2) {
      for (uint32_t v : {item.format, item.width, item.height, static_cast<uint32_t>(item.data.size()),
                         static_cast<uint32_t>(item.alpha.size()), static_cast<uint32_t>(item.table.size())}) {
        w.U32(v);
      }
      w.Block(item.data);
      w.Block(item.alpha);
      w.Block(item.table);
      w.Pad();
    }
  }
  w.U32(0);
  w.U32(static_cast<uint32_t>(s.frames.size()));
  for (float b : s.bounds) w.F32(b);
  w.U32(static_cast<uint32_t>(s.masks.size()));
  w.U32(s.maskWidth);
  w.U32(s.maskHeight);
  for (const Frame& f : s.frames) {
    w.U32(static_cast<uint32_t>(f.items.size()));
    for (float b : s.bounds) w.F32(b);
    for (const DisplayItem& d : f.items) {
      w.U32(d.visible);
      w.U32(d.item);
      w.U32(static_cast<uint32_t>(d.depth));
      w.U32(static_cast<uint32_t>(d.clipDepth));
      for (int32_t m : d.multiply) w.U32(static_cast<uint32_t>(m));
      for (int32_t a : d.add) w.U32(static_cast<uint32_t>(a));
      for (float b : s.bounds) w.F32(b);
      for (float m : d.matrix) w.F32(m);
      for (int i = 0; i < 3; ++i) w.U32(0);
    }
  }
  for (const std::vector<uint8_t>& m : s.masks) {
    w.U32(static_cast<uint32_t>(m.size()));
    w.Block(m);
    w.Pad();
  }
  return w.bytes;
}

// A shape of one solid triangle with corners (x0, y0), (x1, y1), (x2, y2) in
// pixels.
inline Item SolidTriangle(uint32_t id, uint32_t rgba, Point a, Point b, Point c) {
  Item item;
  item.id = id;
  Fill fill;
  fill.rgba = rgba;
  item.fills = {fill};
  Subshape sub;
  sub.fillVertices = {{a.x * 20, a.y * 20}, {b.x * 20, b.y * 20}, {c.x * 20, c.y * 20}};
  sub.fillTriangles = {0, 1, 2};
  item.subshapes = {sub};
  return item;
}

// A shape of one rectangle (two triangles) in pixels with the fill given.
inline Item Rectangle(uint32_t id, const Fill& fill, float left, float top, float right, float bottom) {
  Item item;
  item.id = id;
  item.fills = {fill};
  Subshape sub;
  sub.fillVertices = {{left * 20, top * 20}, {right * 20, top * 20}, {right * 20, bottom * 20}, {left * 20, bottom * 20}};
  sub.fillTriangles = {0, 1, 2, 0, 2, 3};
  item.subshapes = {sub};
  return item;
}

inline Fill Solid(uint32_t rgba) {
  Fill f;
  f.rgba = rgba;
  return f;
}

}  // namespace vector_fixture
