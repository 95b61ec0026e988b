// Drawing vector sprites: each display item of a frame becomes triangle lists
// of the vertex batch, placed by the item's matrix and the sprite's placement,
// coloured by the item's colour transform; clipping layers go through the
// stencil buffer. Vertex positions are transformed into fixed scratch buffers
// so that a frame allocates nothing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "draw/vector_sprite.h"
#include "gfx/colour.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

namespace {

// The program's compare and stencil operation values.
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilIncr = 7;
constexpr uint32_t kStencilDecr = 8;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;

// Transformed fill and line positions and their fringe points.
struct Scratch {
  // One set of buffers serves every part drawn, so a part must reach the vertex batch before the
  // next Transform into the same arrays overwrites its points.
  VectorPoint fill[kVectorMaxPartVertices];
  VectorPoint fillFringe[kVectorMaxPartVertices];
  VectorPoint line[kVectorMaxPartVertices];
  VectorPoint lineFringe[kVectorMaxPartVertices];
};

Scratch& TheScratch() {
  // Created on first use and kept for the life of the program. It is a single shared instance, so
  // two vector sprites cannot be drawn at the same time from different threads.
  static Scratch* scratch = new Scratch();
  return *scratch;
}

// The active clipping layers of the frame being drawn.
std::vector<const VectorDisplayItem*>& Layers() {
  // The pointers refer to items inside the frame being drawn. DrawVectorFrame empties the list at
  // its start and end, while the capacity stays for later frames.
  static std::vector<const VectorDisplayItem*> layers;
  return layers;
}

struct Affine {
  float m00, m01, m10, m11, m30, m31;
  // Picks the 2D part of a row-vector matrix: elements 12 and 13 hold the translation, and z is
  // ignored.
  explicit Affine(const float m[16]) : m00(m[0]), m01(m[1]), m10(m[4]), m11(m[5]), m30(m[12]), m31(m[13]) {}
  VectorPoint Apply(VectorPoint p) const { return {m00 * p.x + m10 * p.y + m30, m01 * p.x + m11 * p.y + m31}; }
  // Leaves out the translation, because a fringe vector is a direction and must not move with the
  // item's position.
  VectorPoint Turn(VectorPoint p) const { return {m00 * p.x + m10 * p.y, m01 * p.x + m11 * p.y}; }
};

int32_t ClampByte(int32_t v) { return std::clamp(v, 0, 255); }

// Channels of an ARGB colour in the order B, G, R, A.
void Split(uint32_t argb, int32_t out[4]) {
  // Byte 0 is the lowest, so 0x80FF4020 splits into 0x20, 0x40, 0xFF, 0x80. The item's multiply
  // and add arrays use the same order.
  for (int k = 0; k < 4; ++k) out[k] = static_cast<int32_t>((argb >> (8 * k)) & 0xFF);
}

// Reverses Split. Clamping comes first because a colour transform can leave 0..255, and an
// unclamped channel would spill into its neighbours.
uint32_t Pack(const int32_t c[4]) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) out |= static_cast<uint32_t>(ClampByte(c[k])) << (8 * k);
  return out;
}

// The inner and outer colours of a solid fill or line colour.
void SolidColours(uint32_t argb, const VectorDisplayItem& item, const int32_t blend[4], const int32_t noAlpha[4],
                  uint32_t* inner, uint32_t* outer) {
  int32_t c[4], in[4], out[4];
  Split(argb, c);
  for (int k = 0; k < 4; ++k) {
    // Products are scaled down by 256, so a multiply of 256 leaves a channel as it is. With a
    // channel of 200, a blend of 128, a multiply of 256 and an add of 10: 200 * 128 >> 8 is 100,
    // the multiply keeps 100, and the result is 110.
    in[k] = ((((c[k] * blend[k]) >> 8) * item.multiply[k]) >> 8) + item.add[k];
    // Same sum from noAlpha, which DrawVectorFrame builds with an alpha byte of 0. The fringe
    // therefore fades out towards its outer edge, unless the item's add raises alpha.
    out[k] = ((((c[k] * noAlpha[k]) >> 8) * item.multiply[k]) >> 8) + item.add[k];
  }
  *inner = Pack(in);
  *outer = Pack(out);
}

// Works like SolidColours without a fill colour, since the texture supplies that. The result
// depends only on the item, so one call serves all its textured fills.
void TexturedColours(const VectorDisplayItem& item, const int32_t blend[4], const int32_t noAlpha[4],
                     uint32_t* inner, uint32_t* outer) {
  int32_t in[4], out[4];
  for (int k = 0; k < 4; ++k) {
    in[k] = ((blend[k] * item.multiply[k]) >> 8) + item.add[k];
    out[k] = ((noAlpha[k] * item.multiply[k]) >> 8) + item.add[k];
  }
  *inner = Pack(in);
  *outer = Pack(out);
}

// The most whole triangles one batch allocation takes.
int TrianglesPerAlloc() { return std::max(1, std::min(Graphics_MaxVertsPerAlloc(), kMaxVertsPerAlloc) / 3); }

// One fill or stroke of a subshape: its transformed points, fringe points and
// how its vertices are coloured and textured.
struct Part {
  // The part owns none of these arrays; they must stay unchanged until DrawVectorPart returns. One
  // vertex index selects the matching entry in shape, pos, vectors and fringe.
  const std::vector<VectorPoint>* shape;
  const std::vector<uint16_t>* triangles;
  const std::vector<uint16_t>* edges;
  const std::vector<VectorPoint>* vectors;
  const VectorPoint* pos;
  // Filled only when withFringe is set, and only for as many vertices as there are fringe vectors;
  // the other entries are left over from earlier parts.
  const VectorPoint* fringe;
  bool withFringe;
  uint32_t inner, outer;
  TextureM* texture;  // null: coloured vertices
  Affine uv;          // shape twips to texture coordinates
  float f;            // fringe width in shape units
};

void PutColour(SVertexColour* v, VectorPoint p, uint32_t c) {
  v->x = p.x;
  v->y = p.y;
  v->z = Graphics_Depth;
  v->colour = c;
}

void PutTextured(SVertexTexColour* v, VectorPoint p, uint32_t c, VectorPoint uv) {
  v->x = p.x;
  v->y = p.y;
  v->z = Graphics_Depth;
  v->colour = c;
  v->u = uv.x;
  v->v = uv.y;
}

// A vertex of the part: inner (the shape's point) or outer (its fringe point).
struct VectorRenderCorner {
  uint16_t index;
  bool outer;
};

template <typename Emit>
void Triangles(const Part& p, int count, Emit corners) {
  // Splits the work so that no allocation cuts a triangle in two. With 100 triangles per
  // allocation, a count of 250 goes out as 100, 100 and 50. The corners callback receives the
  // overall triangle number, not the one within the allocation.
  const int per = TrianglesPerAlloc();
  for (int first = 0; first < count; first += per) {
    const int n = std::min(per, count - first);
    if (p.texture) {
      auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, p.texture, 24, n * 3));
      // When the batch gives no room, the rest of this part is dropped; triangles already written
      // stay.
      if (!v) return;
      for (int t = 0; t < n; ++t) {
        VectorRenderCorner c[3];
        corners(first + t, c);
        for (const VectorRenderCorner& k : c) {
          // Texture coordinates start from the untransformed shape point, so the texture keeps its
          // place on the shape however the sprite is moved, scaled or turned.
          VectorPoint s = (*p.shape)[k.index];
          if (k.outer) {
            // Moves the point outwards in shape space by the same distance Transform uses for the
            // fringe position, so the texture carries on across the fringe without a stretch.
            const VectorPoint d = (*p.vectors)[k.index];
            s = {s.x + d.x * p.f, s.y + d.y * p.f};
          }
          PutTextured(v++, k.outer ? p.fringe[k.index] : p.pos[k.index], k.outer ? p.outer : p.inner, p.uv.Apply(s));
        }
      }
    } else {
      auto* v = static_cast<SVertexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, nullptr, 16, n * 3));
      if (!v) return;
      for (int t = 0; t < n; ++t) {
        VectorRenderCorner c[3];
        corners(first + t, c);
        for (const VectorRenderCorner& k : c) {
          PutColour(v++, k.outer ? p.fringe[k.index] : p.pos[k.index], k.outer ? p.outer : p.inner);
        }
      }
    }
  }
}

void DrawVectorPart(const Part& p) {
  // Without withFringe the fringe buffer holds stale points, so this test has to come before any
  // outer corner is used.
  if (p.withFringe && !p.edges->empty()) {
    const std::vector<uint16_t>& e = *p.edges;
    // Each edge is a pair of indices and becomes a quad of two triangles: 8 indices give 4 edges
    // and 8 triangles. Triangle 5 belongs to edge 2, entries 4 and 5, and being odd is that quad's
    // second half.
    Triangles(p, static_cast<int>(e.size() / 2) * 2, [&e](int t, VectorRenderCorner c[3]) {
      const uint16_t a = e[(t / 2) * 2], b = e[(t / 2) * 2 + 1];
      if (t % 2 == 0) {
        c[0] = {a, false};
        c[1] = {b, false};
        c[2] = {a, true};
      } else {
        // Both halves share the diagonal from the outer point of a to the inner point of b, so
        // they fill the quad without a gap.
        c[0] = {a, true};
        c[1] = {b, false};
        c[2] = {b, true};
      }
    });
  }
  const std::vector<uint16_t>& tri = *p.triangles;
  Triangles(p, static_cast<int>(tri.size() / 3), [&tri](int t, VectorRenderCorner c[3]) {
    for (int k = 0; k < 3; ++k) c[k] = {tri[t * 3 + k], false};
  });
}

// Transforms a part's points (and with anti-aliasing its fringe points).
bool Transform(const Affine& m, const std::vector<VectorPoint>& points, const std::vector<VectorPoint>& vectors,
               bool antiAlias, float f, VectorPoint* pos, VectorPoint* fringe) {
  // The scratch arrays hold kVectorMaxPartVertices points, so longer input is cut here.
  const size_t n = std::min<size_t>(points.size(), kVectorMaxPartVertices);
  for (size_t i = 0; i < n; ++i) pos[i] = m.Apply(points[i]);
  const bool withFringe = antiAlias && !vectors.empty();
  if (withFringe) {
    // Vectors may be fewer than points. The reader limits fringe edge indices to the number of
    // vectors, so the points left without a fringe position are not named by any edge.
    const size_t nv = std::min(vectors.size(), n);
    for (size_t i = 0; i < nv; ++i) {
      const VectorPoint d = m.Turn({vectors[i].x * f, vectors[i].y * f});
      fringe[i] = {pos[i].x + d.x, pos[i].y + d.y};
    }
  }
  // The caller stores this in Part::withFringe, which decides whether the fringe is drawn.
  return withFringe;
}

// Pixels per shape unit at the current depth, through the current transforms.
float FringeWidth(const float m[16]) {
  const float* wvp = Graphics_MatrixTable(MATRIX_WVP);
  int vx, vy, width, height;
  Graphics_GetViewport(&vx, &vy, &width, &height);
  const Affine a(m);
  VectorPoint screen[3];
  // The origin and one unit step along each axis, projected to the screen to measure how long a
  // shape unit is there.
  const VectorPoint shape[3] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    const VectorPoint p = a.Apply(shape[i]);
    const float z = Graphics_Depth;
    const float cx = p.x * wvp[0] + p.y * wvp[4] + z * wvp[8] + wvp[12];
    const float cy = p.x * wvp[1] + p.y * wvp[5] + z * wvp[9] + wvp[13];
    const float cw = p.x * wvp[3] + p.y * wvp[7] + z * wvp[11] + wvp[15];
    // Avoids a division by zero for a point whose w is 0.
    const float w = cw != 0.0f ? cw : 1.0f;
    // The viewport offset is left out because only differences between these points are used.
    screen[i] = {cx / w * static_cast<float>(width), cy / w * static_cast<float>(height)};
  }
  const float l1 = std::hypot(screen[1].x - screen[0].x, screen[1].y - screen[0].y);
  const float l2 = std::hypot(screen[2].x - screen[0].x, screen[2].y - screen[0].y);
  // Clip space runs from -1 to 1, two units across the viewport, hence the half. A step of 0.01 on
  // an 800 wide viewport gives 8, halved to 4 pixels; with an AA level of 1 the fringe is then
  // 0.25 shape units wide.
  const float length = std::max(l1, l2) * 0.5f;
  // A shape scaled down to nothing has length 0, and the plain level stands in for the division.
  return length > 0.0f ? VectorSprite_AALevel / length : VectorSprite_AALevel;
}

void SetAddress(uint32_t mode) {
  SamplerState_Set(0, SAMPLER_ADDRESS_U, mode);
  SamplerState_Set(0, SAMPLER_ADDRESS_V, mode);
}

}  // namespace

// Draws one display item under whatever stencil and colour-write states are set, which is why
// DrawVectorFrame can use it both to show a shape and to count a clipping layer in or out. It
// changes the sampler's address modes and leaves restoring them to the caller.
void CSprite::DrawVectorItem(const VectorDisplayItem& item, const float spriteMatrix[16],
                             const float gradientMatrix[16], const int32_t blend[4], const int32_t noAlpha[4],
                             bool antiAlias) {
  if (item.visible == 0 || !vectorItems || item.item >= static_cast<uint32_t>(vectorItemCount)) return;
  const VectorItem& shape = vectorItems[item.item];
  if (shape.kind != kVectorItemShape) return;
  float mm[16];
  // With row vectors the left matrix applies first: the item's own placement, then the sprite's.
  Matrix_Multiply(mm, item.matrix, spriteMatrix);
  const Affine m(mm);
  const float f = antiAlias ? FringeWidth(mm) : 0.0f;
  Scratch& s = TheScratch();
  uint32_t solidInner = 0, solidOuter = 0, texInner = 0, texOuter = 0;
  TexturedColours(item, blend, noAlpha, &texInner, &texOuter);
  for (const VectorStyleGroup& g : shape.groups) {
    for (const VectorSubshape& sub : g.subshapes) {
      // A fill style of -1 means no fill. An entry can also be null, which is how the reader
      // leaves a fill of a kind it does not know.
      if (sub.fillStyle >= 0 && !sub.fillTriangles.empty() && static_cast<size_t>(sub.fillStyle) < g.fills.size() &&
          g.fills[sub.fillStyle]) {
        const VectorFillStyle& fill = *g.fills[sub.fillStyle];
        // withFringe, the colours and uv are placeholders here. uv matters only for a textured
        // fill, and both textured branches replace it.
        Part p{&sub.fillVertices, &sub.fillTriangles, &sub.fillFringeEdges, &sub.fillFringeVectors, s.fill,
               s.fillFringe, false, 0, 0, nullptr, Affine(mm), f};
        bool draw = true;
        if (fill.kind == kVectorFillSolid) {
          SolidColours(fill.colour, item, blend, noAlpha, &p.inner, &p.outer);
        } else if (fill.kind == kVectorFillGradient) {
          p.texture = fill.textureId >= 0 ? Texture_GetTexture(fill.textureId) : nullptr;
          draw = p.texture != nullptr;
          if (draw) {
            float uv[16];
            // The fill's matrix takes shape units into the gradient square, and gradientMatrix
            // takes that square to 0..1.
            Matrix_Multiply(uv, fill.matrix, gradientMatrix);
            p.uv = Affine(uv);
            p.inner = texInner;
            p.outer = texOuter;
            // Clamping extends the end colours beyond the gradient square instead of repeating it.
            SetAddress(kAddressClamp);
          }
        } else if (fill.kind == kVectorFillBitmap) {
          const VectorItem* bitmap = fill.bitmapIndex >= 0 && fill.bitmapIndex < vectorItemCount
                                         ? &vectorItems[fill.bitmapIndex]
                                         : nullptr;
          // The reader matches the bitmap by id alone, so the item found may be of another kind
          // and is checked here.
          p.texture = bitmap && bitmap->kind == kVectorItemBitmap && bitmap->textureId >= 0
                          ? Texture_GetTexture(bitmap->textureId)
                          : nullptr;
          draw = p.texture != nullptr;
          if (draw) {
            float scale[16], uv[16];
            // The fill's matrix yields texels; dividing by the texture size turns them into 0..1
            // coordinates.
            Matrix_BuildScaling(scale, 1.0f / static_cast<float>(TextureM_Width(p.texture)),
                                1.0f / static_cast<float>(TextureM_Height(p.texture)), 1.0f);
            Matrix_Multiply(uv, fill.matrix, scale);
            p.uv = Affine(uv);
            p.inner = texInner;
            p.outer = texOuter;
            SetAddress(fill.bitmapFillKind == 1 || fill.bitmapFillKind == 3 ? kAddressClamp : kAddressWrap);
          }
        } else {
          draw = false;
        }
        if (draw) {
          // Runs only once the fill is known to be drawable, which spares transforming points for
          // a missing texture.
          p.withFringe = Transform(m, sub.fillVertices, sub.fillFringeVectors, antiAlias, f, s.fill, s.fillFringe);
          DrawVectorPart(p);
        }
      }
      // Lines come after the fill of the same subshape, so the stroke lies on top of it. They take
      // a plain colour, never a texture.
      if (sub.lineStyle >= 0 && !sub.lineTriangles.empty() &&
          static_cast<size_t>(sub.lineStyle) < g.lineColours.size()) {
        Part p{&sub.lineVertices, &sub.lineTriangles, &sub.lineFringeEdges, &sub.lineFringeVectors, s.line,
               s.lineFringe, false, 0, 0, nullptr, Affine(mm), f};
        SolidColours(g.lineColours[sub.lineStyle], item, blend, noAlpha, &solidInner, &solidOuter);
        p.inner = solidInner;
        p.outer = solidOuter;
        p.withFringe = Transform(m, sub.lineVertices, sub.lineFringeVectors, antiAlias, f, s.line, s.lineFringe);
        DrawVectorPart(p);
      }
    }
  }
}

void CSprite::DrawVectorFrame(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha) {
  if (!vectorItems || !vectorTimeline || vectorTimeline->frames.empty()) return;
  // These states are changed below and put back at the end. The saved colour and depth write
  // values are also needed in between, each time drawing returns from a clipping layer to visible
  // items.
  const uint32_t savedU = SamplerState_Get(0, SAMPLER_ADDRESS_U), savedV = SamplerState_Get(0, SAMPLER_ADDRESS_V);
  const uint32_t savedRef = RenderState_Get(RS_STENCIL_REF), savedEnable = RenderState_Get(RS_STENCIL_TEST);
  const uint32_t savedFunc = RenderState_Get(RS_STENCIL_COMPARE), savedPass = RenderState_Get(RS_STENCIL_PASS);
  const uint32_t savedColourWrite = RenderState_Get(RS_COLOUR_WRITE);
  const uint32_t savedDepthWrite = RenderState_Get(RS_DEPTH_WRITE);

  int32_t blend[4], noAlpha[4];
  Split(Colour_ToARGB(colour, alpha), blend);
  Split(Colour_ToARGBAlphaByte(colour, 0), noAlpha);

  float a[16], b[16], t[16];
  // Shape coordinates are in twips, 20 to a pixel, so an origin of 10 pixels moves the shape by
  // -200. The order matters: origin to zero, scale, rotate, then move to x, y, so scaling and
  // turning happen around the origin.
  Matrix_BuildTranslation(a, -xorig * 20.0f, -yorig * 20.0f, 0.0f);
  Matrix_BuildScaling(b, kTwipsToPixels * xscale, kTwipsToPixels * yscale, 1.0f);
  Matrix_Multiply(t, a, b);
  Matrix_BuildRotationZ(b, angle * static_cast<float>(3.1415927410125732 / 180.0));
  Matrix_Multiply(a, t, b);
  Matrix_BuildTranslation(b, x, y, 0.0f);
  float sprite[16];
  Matrix_Multiply(sprite, a, b);
  float gradient[16];
  // Maps -16384..16384 to 0..1: 16384 / 32768 + 0.5 is 1, and -16384 gives 0.
  Matrix_BuildScaling(a, 1.0f / 32768.0f, 1.0f / 32768.0f, 1.0f);
  Matrix_BuildTranslation(b, 0.5f, 0.5f, 0.0f);
  Matrix_Multiply(gradient, a, b);

  const int32_t count = static_cast<int32_t>(vectorTimeline->frames.size());
  int32_t i = frame % count;
  // The remainder keeps the sign of frame, so with 5 frames, frame -1 gives -1 and becomes 4.
  if (i < 0) i += count;
  const VectorFrame& f = vectorTimeline->frames[static_cast<size_t>(i)];

  std::vector<const VectorDisplayItem*>& layers = Layers();
  layers.clear();
  if (layers.capacity() < f.items.size()) layers.reserve(f.items.size());
  // Draws the layer's shape again with the stencil counting down, cancelling the increment made
  // when it was added. Anti-aliasing must be off both times so that the same pixels are covered.
  const auto removeLayer = [&](const VectorDisplayItem* layer) {
    RenderState_Set(RS_STENCIL_COMPARE, kCompareAlways);
    RenderState_Set(RS_STENCIL_PASS, kStencilDecr);
    RenderState_Set(RS_COLOUR_WRITE, 0);
    RenderState_Set(RS_DEPTH_WRITE, 0);
    DrawVectorItem(*layer, sprite, gradient, blend, noAlpha, false);
  };
  const bool antiAlias = VectorSprite_AAEnabled != 0;
  for (const VectorDisplayItem& item : f.items) {
    for (size_t k = 0; k < layers.size();) {
      // A layer clips items up to and including its clipDepth: with a clipDepth of 5 it still
      // applies at depth 5 and is removed by the first item at depth 6.
      if (layers[k]->clipDepth >= item.depth) {
        ++k;
        continue;
      }
      removeLayer(layers[k]);
      // Erasing moves the next layer into position k, so k is not advanced.
      layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(k));
      // Each layer adds 1 to the pixels it covers, so a pixel inside all remaining layers holds
      // exactly their number. Testing for equality shows only the intersection.
      RenderState_Set(RS_STENCIL_REF, static_cast<uint32_t>(layers.size()));
      RenderState_Set(RS_STENCIL_COMPARE, kCompareEqual);
      RenderState_Set(RS_STENCIL_PASS, kStencilKeep);
      RenderState_Set(RS_COLOUR_WRITE, savedColourWrite);
      RenderState_Set(RS_DEPTH_WRITE, savedDepthWrite);
    }
    // A positive clipDepth marks an item that only clips; its shape goes into the stencil and not
    // into the colours.
    const bool clip = item.clipDepth > 0;
    if (clip) {
      layers.push_back(&item);
      RenderState_Set(RS_STENCIL_TEST, 1);
      RenderState_Set(RS_STENCIL_COMPARE, kCompareAlways);
      RenderState_Set(RS_STENCIL_PASS, kStencilIncr);
      RenderState_Set(RS_COLOUR_WRITE, 0);
      RenderState_Set(RS_DEPTH_WRITE, 0);
    }
    if (layers.empty()) RenderState_Set(RS_STENCIL_TEST, 0);
    // A clipping shape gets no fringe, which would widen the stencil area beyond the shape.
    DrawVectorItem(item, sprite, gradient, blend, noAlpha, antiAlias && !clip);
    if (clip) {
      RenderState_Set(RS_STENCIL_REF, static_cast<uint32_t>(layers.size()));
      RenderState_Set(RS_STENCIL_COMPARE, kCompareEqual);
      RenderState_Set(RS_STENCIL_PASS, kStencilKeep);
      RenderState_Set(RS_COLOUR_WRITE, savedColourWrite);
      RenderState_Set(RS_DEPTH_WRITE, savedDepthWrite);
    }
  }
  // Layers still active after the last item are counted back out, so the next drawing does not
  // find their marks in the stencil.
  for (const VectorDisplayItem* layer : layers) removeLayer(layer);
  layers.clear();

  SamplerState_Set(0, SAMPLER_ADDRESS_U, savedU);
  SamplerState_Set(0, SAMPLER_ADDRESS_V, savedV);
  RenderState_Set(RS_STENCIL_REF, savedRef);
  RenderState_Set(RS_STENCIL_TEST, savedEnable);
  RenderState_Set(RS_STENCIL_COMPARE, savedFunc);
  RenderState_Set(RS_STENCIL_PASS, savedPass);
  RenderState_Set(RS_COLOUR_WRITE, savedColourWrite);
  RenderState_Set(RS_DEPTH_WRITE, savedDepthWrite);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float areaLeft,
                              float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  if (xscale == 0.0f || yscale == 0.0f || frameCount <= 0) return;
  const float tw = std::fabs(xscale) * static_cast<float>(width), th = std::fabs(yscale) * static_cast<float>(height);
  // Written as a negated test so that NaN is refused as well.
  if (!(tw > 0.0f) || !(th > 0.0f)) return;
  float ox = static_cast<float>(originX) * xscale;
  // A negative scale mirrors the tile to the other side of its origin. With origin 10, width 64
  // and scale -1, ox is -10 + 64 = 54, which puts the mirrored tile back at 0..64.
  if (ox < 0.0f) ox += tw;
  float oy = static_cast<float>(originY) * yscale;
  if (oy < 0.0f) oy += th;
  const auto modPositive = [](float v, float by) {
    if (by <= 0.0f) return v;
    const float q = v / by;
    // Floor keeps the result non-negative for negative input: -10 by 64 gives 54.
    return (q - std::floor(q)) * by;
  };
  float sx = modPositive(x - areaLeft - ox, tw);
  // Moves the first tile to the area's edge or left of it, leaving sx above -tw and at most 0. An
  // offset of 100 with tiles 64 wide gives 36, then -28.
  if (sx > 0.0f) sx -= tw;
  float sy = modPositive(y - areaTop - oy, th);
  if (sy > 0.0f) sy -= th;
  // The extra tile makes up for the first one starting left of the area: 200 over 64 rounds up to
  // 4, plus 1 is 5.
  const double columns = std::ceil(static_cast<double>(areaWidth) / tw) + 1.0;
  const double rows = std::ceil(static_cast<double>(areaHeight) / th) + 1.0;
  // A tile count past what any screen can show is a bad argument, not work.
  if (!(columns >= 0.0 && rows >= 0.0) || columns * rows > 1e6) return;
  const int nx = static_cast<int>(columns), ny = static_cast<int>(rows);
  const float ux = static_cast<float>(originX), uy = static_cast<float>(originY);
  for (int j = 0; j < ny; ++j) {
    for (int k = 0; k < nx; ++k) {
      DrawVectorFrame(frame, ux, uy, areaLeft + ox + sx + static_cast<float>(k) * tw,
                      areaTop + oy + sy + static_cast<float>(j) * th, xscale, yscale, 0.0f, colour, alpha);
    }
  }
}
