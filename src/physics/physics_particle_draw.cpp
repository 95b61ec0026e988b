// What the game reads and sees of the particles: their data written into a
// buffer, and their drawing with a sprite or by the debug drawer.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/value.h"
#include "draw/sprite.h"
#include "ds/buffer.h"
#include "gfx/matrix.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_engine.h"
#include "physics/physics_particles.h"

namespace {

// Particles per vertex allocation (6 vertices each).
constexpr int kDrawChunk = 10000;

}  // namespace

// Appends one record per particle in the half-open range first to end, with the fields whose
// select bits are set, in bit order. A select of 3 gives the flags, then x and y; 0 writes
// nothing.
void CPhysicsParticleSystem::GetParticleData(IBuffer* buffer, uint32_t select, int32_t first, int32_t end,
                                             float scale) const {
  // An empty range passes and writes nothing, but first must be below Count(), so a system without
  // particles returns here even for 0 to 0.
  if (!buffer || first < 0 || first >= Count() || end < first || end > Count()) return;
  const int32_t start = buffer->position;
  // One value serves every write. A double holds any 32-bit integer exactly, so flags and packed
  // colours lose no bits on the way.
  RValue v;
  auto put = [&](int type, double value) {
    RValue_MarkEmpty(&v);
    RValue_SetReal(&v, value);
    buffer->Write(type, &v);
  };
  for (int32_t i = first; i < end; ++i) {
    if (select & 1) put(kBufferU32, flags[i]);
    if (select & 2) {
      // Division by scale turns world units into pixels: at a scale of 0.1, a world x of 3.2 is
      // written as 32.
      put(kBufferF32, positions[i].x / scale);
      put(kBufferF32, positions[i].y / scale);
    }
    if (select & 4) {
      put(kBufferF32, velocities[i].x / scale);
      put(kBufferF32, velocities[i].y / scale);
    }
    if (select & 8) {
      const PhysicsParticleColour& c = colours[i];
      put(kBufferU32, static_cast<double>(static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                                          static_cast<uint32_t>(c.g) << 8 | c.b));
    }
    if (select & 16) put(kBufferS32, userData[i]);
  }
  // The position goes back to where it stood on entry, so the caller can read the records straight
  // away.
  buffer->Seek(0, start);
}

// A particle without flags passes any mask, and category 0 takes all categories. Flags 6 with mask
// 4 match; flags 2 with mask 4 do not.
bool CPhysicsParticleSystem::Matches(int32_t i, uint32_t typeMask, int32_t category) const {
  return (flags[i] == 0 || (flags[i] & typeMask) != 0) && (category == 0 || userData[i] == category);
}

namespace {

// Offsets from a particle's centre, worked out once per draw and shared by all its particles.
struct QuadCorners {
  float x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

// Writes six vertices as two triangles, corners 0-1-2 and 2-3-0, so v needs room for six.
void PutQuad(SVertexTexColour* v, float px, float py, const QuadCorners& q, float u0, float v0, float u1, float v1,
             uint32_t colour) {
  const int corner[6] = {0, 1, 2, 2, 3, 0};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int k = 0; k < 6; ++k) {
    const int c = corner[k];
    v[k].x = q.x[c] + px;
    v[k].y = q.y[c] + py;
    v[k].z = Graphics_Depth;
    v[k].colour = colour;
    v[k].u = us[c];
    v[k].v = vs[c];
  }
}

// The frame's page entry and texture slot; false when either is missing or
// the sub-image lies outside the frames.
bool FrameOf(int32_t sprite, int32_t subimage, TexturePageEntry** entry, TextureSlot** slot) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s || subimage < 0 || subimage >= s->frameCount) return false;
  TexturePageEntry* e = s->GetFrameEntry(subimage);
  if (!e || !Texture_Exists(e->texture)) return false;
  TextureSlot* t = Texture_GetSlot(e->texture);
  if (!t || !t->texture) return false;
  *entry = e;
  *slot = t;
  return true;
}

}  // namespace

// The alpha of -1 tells DrawParticlesExt to use each particle's own colour and alpha.
void CPhysicsParticleSystem::DrawParticles(float f, uint32_t typeMask, int32_t category, int32_t sprite,
                                           int32_t subimage) const {
  DrawParticlesExt(f, typeMask, category, sprite, subimage, 1.0f, 1.0f, 0.0f, 0, -1.0f);
}

void CPhysicsParticleSystem::DrawParticlesExt(float f, uint32_t typeMask, int32_t category, int32_t sprite,
                                              int32_t subimage, float xscale, float yscale, float angle,
                                              uint32_t colour, float alpha) const {
  TexturePageEntry* e = nullptr;
  TextureSlot* t = nullptr;
  if (!FrameOf(sprite, subimage, &e, &t)) return;
  // Matches are gathered first, as the size of each vertex allocation must be known before it is
  // filled.
  std::vector<int32_t> matching;
  for (int32_t i = 0; i < Count(); ++i) {
    if (Matches(i, typeMask, category)) matching.push_back(i);
  }
  if (matching.empty()) return;
  // This changes the page entry itself, so the size of 1 outlasts the call.
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
  const CSprite* s = Sprite_Get(sprite);
  const bool own = alpha >= 0.0f;  // the ext form: one colour for all
  // With xoffset 2, originX 16 and xscale 2, left is -28; a cropWidth of 10 then puts right at -8.
  const float left = static_cast<float>(e->xoffset - s->originX) * xscale;
  const float top = static_cast<float>(e->yoffset - s->originY) * yscale;
  const float right = left + e->cropWidth * xscale, bottom = top + e->cropHeight * yscale;
  QuadCorners q{{left, right, right, left}, {top, top, bottom, bottom}};
  // The angle is in radians; a quarter turn takes the offset (1, 0) to (0, -1).
  if (own && std::fabs(angle) >= 0.001f) {
    const float c = std::cos(angle), sn = std::sin(angle);
    for (int k = 0; k < 4; ++k) {
      const float x = q.x[k], y = q.y[k];
      q.x[k] = x * c + y * sn;
      q.y[k] = -x * sn + y * c;
    }
  }
  uint32_t shared = 0;
  if (own) {
    float a = alpha * 255.0f;
    const int byte = !(a > 0.0f) ? 0 : a >= 255.0f ? 255 : static_cast<int>(a);
    // Red and blue change places: colour 0x0000FF at full alpha becomes 0xFFFF0000.
    shared = static_cast<uint32_t>(byte) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  }
  // The texture span comes from width and height, the quad from the crop size, so the image is
  // stretched where they differ.
  const float u0 = e->x * t->texelWidth, v0 = e->y * t->texelHeight;
  const float u1 = (e->x + e->width) * t->texelWidth, v1 = (e->y + e->height) * t->texelHeight;
  // 25000 matches go out as 10000, 10000 and 5000.
  for (size_t at = 0; at < matching.size(); at += kDrawChunk) {
    const int n = static_cast<int>(std::min<size_t>(kDrawChunk, matching.size() - at));
    auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, t->texture, 24, 6 * n));
    if (!v) return;
    for (int k = 0; k < n; ++k) {
      const int32_t i = matching[at + k];
      const PhysicsParticleColour& pc = colours[i];
      const uint32_t c = own ? shared
                             : static_cast<uint32_t>(pc.a) << 24 | static_cast<uint32_t>(pc.r) << 16 |
                                   static_cast<uint32_t>(pc.g) << 8 | pc.b;
      PutQuad(v + 6 * k, positions[i].x * f, positions[i].y * f, q, u0, v0, u1, v1, c);
    }
  }
}

void CPhysicsParticleSystem::DebugDraw(CPhysicsDebugRender& drawer) const {
  if (Count() == 0) return;
  std::vector<b2Vec2> centres;
  std::vector<std::array<uint8_t, 4>> rgba(static_cast<size_t>(Count()));
  centres.reserve(Count());
  for (int32_t i = 0; i < Count(); ++i) {
    centres.emplace_back(positions[i].x, positions[i].y);
    rgba[i][0] = colours[i].r, rgba[i][1] = colours[i].g, rgba[i][2] = colours[i].b, rgba[i][3] = colours[i].a;
  }
  // A std::array of four bytes is laid out like a plain array of four, which lets the vector's
  // storage pass as rows of RGBA.
  drawer.DrawParticles(centres.data(), radius, reinterpret_cast<const uint8_t(*)[4]>(rgba.data()), Count());
}
