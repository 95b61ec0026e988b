// Vector sprites: frames held as pre-triangulated art (shapes of fill and
// stroke triangles with solid, gradient and bitmap fills, anti-aliasing
// fringes) and a display list per frame with colour transforms and clipping
// layers. The data comes from an SPRT entry of kind 1 or from a ".qzs" file;
// coordinates are in twips, 20 to a pixel.
//
// VectorData_Read checks every count, offset, length and index against the
// bytes it was given and decodes the bitmaps into pixels; it touches no
// device, so it can run on any bytes. VectorData_CreateTextures then makes the
// gradient and bitmap textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TextureM;

constexpr float kTwipsToPixels = 0.05f;
// The most vertices one fill or stroke of a subshape may hold (16-bit indices).
constexpr uint32_t kVectorMaxPartVertices = 65536;

enum : uint32_t { kVectorItemShape = 1, kVectorItemBitmap = 2 };
enum : uint32_t { kVectorFillSolid = 1, kVectorFillGradient = 2, kVectorFillBitmap = 3 };
enum : uint32_t { kVectorGradientLinear = 0, kVectorGradientRadial = 1 };

struct VectorPoint {
  float x, y;
};

struct VectorGradientRecord {
  uint32_t ratio;
  uint32_t colour;  // ARGB
};

struct VectorFillStyle {
  uint32_t kind = 0;
  uint32_t colour = 0;  // solid: ARGB
  // Gradient: linear or radial; its records and texture.
  uint32_t gradientType = 0;
  std::vector<VectorGradientRecord> records;
  int32_t textureId = -1;
  TextureM* texture = nullptr;
  // Bitmap: repeat (0, 2) or clip (1, 3), the bitmap's id and the index of the
  // first earlier item with that id (-1 when none).
  uint32_t bitmapFillKind = 0;
  uint32_t bitmapId = 0;
  int32_t bitmapIndex = -1;
  // Shape twips into gradient space or bitmap pixels, as a 4 x 4 row-vector
  // matrix.
  float matrix[16] = {};
};

struct VectorSubshape {
  uint32_t firstWord = 0;
  int32_t fillStyle = -1;
  int32_t lineStyle = -1;
  std::vector<VectorPoint> fillVertices;
  std::vector<uint16_t> indexPairs;  // kept, not drawn
  std::vector<uint16_t> fillTriangles;
  std::vector<VectorPoint> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillFringeEdges;
  std::vector<VectorPoint> fillFringeVectors;
  std::vector<uint16_t> lineFringeEdges;
  std::vector<VectorPoint> lineFringeVectors;
};

struct VectorStyleGroup {
  // Null entries stand for empty fill styles.
  std::vector<std::unique_ptr<VectorFillStyle>> fills;
  std::vector<uint32_t> lineColours;  // ARGB
  std::vector<VectorSubshape> subshapes;
};

struct VectorItem {
  uint32_t kind = 0;
  uint32_t id = 0;
  // Shape.
  float bounds[4] = {};
  std::vector<VectorStyleGroup> groups;
  // Bitmap: the decoded pixels (ARGB) until the texture is made, then the
  // texture.
  std::vector<uint32_t> pixels;
  int32_t textureId = -1;
  TextureM* texture = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

struct VectorDisplayItem {
  uint32_t visible = 0;
  uint32_t item = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;
  int32_t multiply[4] = {};  // B, G, R, A; 256 = 1.0
  int32_t add[4] = {};       // B, G, R, A
  float bounds[4] = {};      // pixels
  float matrix[16] = {};
};

struct VectorFrame {
  float bounds[4] = {};  // left, right, top, bottom in pixels
  std::vector<VectorDisplayItem> items;
};

struct VectorTimeline {
  uint32_t firstWord = 0;
  uint32_t frameCount = 0;
  float bounds[4] = {};  // left, right, top, bottom in pixels
  uint32_t maskCount = 0;
  uint32_t maskWidth = 0;
  uint32_t maskHeight = 0;
  std::vector<VectorFrame> frames;
  // Each mask's run bytes.
  std::vector<std::vector<uint8_t>> maskRuns;
};

struct VectorData {
  uint32_t version = 4;
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItem> items;
  VectorTimeline timeline;
};

// Reads vector data of size bytes. False with the reason in *error for data
// that breaks any rule of the format: a count, length or offset past the
// bytes, a style, triangle or fringe index past what its subshape holds, a
// part of more than kVectorMaxPartVertices vertices, a colour-table index past
// the table, a display item that names no shape.
bool VectorData_Read(const uint8_t* data, size_t size, VectorData* out, std::string* error);
// Makes the gradient and bitmap textures (and drops the bitmaps' pixels).
void VectorData_CreateTextures(VectorData* data);
// Frees every texture the data made.
void VectorData_FreeTextures(VectorData* data);

// The gradient's colour (ARGB) at a ratio 0..255.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& gradient, int32_t ratio);
// The pixels of a gradient's texture: 256 x 1 for linear, 64 x 64 for radial;
// false for other types.
bool VectorGradient_Pixels(const VectorFillStyle& gradient, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height);
void VectorGradient_CreateTexture(VectorFillStyle* gradient);
