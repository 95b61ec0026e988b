// Drawing particle systems: shape particles as quads of the fourteen shape
// textures through the vertex batch, sprite particles through the sprite
// drawing; and the depth queries of the room drawing.
#include <cmath>

#include "draw/draw_startup.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

// Turns the particles of a system into sprite draws or quads, and lets the room drawing find and
// draw systems by depth. ParticleSystem_Draw walks the particle array forwards or backwards and
// hands the particles to DrawParticle, which returns true to go on (even after skipping one) and
// false to stop the walk. The additive flag travels through that walk, so the blend mode changes
// only where neighbouring particles differ.
constexpr float kNoDepth = -1.0e9f;

float Fold(double v) { return static_cast<float>(v > 2.0 ? 4.0 - v : v); }

// Swaps the red and blue bytes and puts alpha on top: colour 0x0000FF with alpha 0.5 gives
// 0x7FFF0000, as 127.5 is cut to 127. NaN must become 0 before the cast to an integer.
uint32_t VertexColour(uint32_t colour, float alpha) {
  double a = std::trunc(static_cast<double>(alpha) * 255.0);
  if (a > 255.0) a = 255.0;
  if (a < 0.0 || std::isnan(a)) a = 0.0;
  return static_cast<uint32_t>(a) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// Draws one particle; false ends the drawing of the system.
bool DrawParticle(const ParticleSystem* s, const Particle& p, bool* additive) {
  const ParticleType* t = ParticleType_Get(p.type);
  if (!t) return true;
  // Also keeps the division by life in the stretched frame below from dividing by zero.
  if (p.life < 1) return false;
  CSprite* sprite = Sprite_Get(t->sprite);
  int texture = -1;
  if (!sprite) {
    if (t->shape < 0 || t->shape > 13) return false;
    texture = Particle_ShapeTexture(t->shape);
    if (!Texture_Exists(texture)) return true;
  }
  int32_t frame = 0;
  if (sprite) {
    if (sprite->frameCount < 1) return false;
    if (!t->animate) {
      frame = p.frameOffset;
    } else if (t->stretch) {
      // Spreads the frames over the lifetime: age 10 of 40 with 8 frames gives frame 2. The 64-bit
      // product cannot overflow.
      frame = static_cast<int32_t>(static_cast<int64_t>(p.age) * sprite->frameCount / p.life) + p.frameOffset;
    } else {
      frame = p.frameOffset + p.age;
    }
  }
  double angle = p.angle;
  if (t->angRelative) angle += p.direction;
  // A triangle wave from -1 to 1 that repeats after 16 steps: step 0 gives -1, step 8 gives 1,
  // step 12 gives 0. The seed shifts the phase, so particles of one age need not wiggle together.
  const double wa = Fold(((p.age + static_cast<int64_t>(p.seed) * 2) % 16) * 0.25) - 1.0;
  angle += t->angWiggle * wa;
  const double ws = Fold(((static_cast<int64_t>(p.seed) + p.age) % 16) * 0.25) - 1.0;
  const double size = p.size + t->sizeWiggle * ws;
  if (t->additive && !*additive) {
    Graphics_SetBlendMode(1);
    *additive = true;
  } else if (!t->additive && *additive) {
    Graphics_SetBlendMode(0);
    *additive = false;
  }
  if (sprite) {
    SpriteDraw(sprite, frame, p.x + s->x, p.y + s->y, static_cast<float>(t->xscale * size),
               static_cast<float>(t->yscale * size), static_cast<float>(angle), p.colour, p.alpha);
    return true;
  }
  TextureSlot* slot = Texture_GetSlot(texture);
  auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_QUADLIST, slot->texture, 24, 4));
  if (!v) return true;
  // Shape particles snap to whole coordinates, while sprite particles above keep their fractions.
  const double x0 = std::trunc(static_cast<double>(p.x) + s->x), y0 = std::trunc(static_cast<double>(p.y) + s->y);
  const double hx = 32.0 * t->xscale * size, hy = 32.0 * t->yscale * size;
  const float u1 = slot->width * slot->texelWidth, v1 = slot->height * slot->texelHeight;
  const double corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  const float uv[4][2] = {{0, 0}, {u1, 0}, {u1, v1}, {0, v1}};
  const uint32_t colour = VertexColour(p.colour, p.alpha);
  const bool turned = std::fabs(angle) >= 0.01;
  const double r = angle * 0.017453292, c = std::cos(r), sn = std::sin(r);
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i][0], dy = corners[i][1];
    // At 90 degrees the corner offset (dx, 0) lands at (x0, y0 - dx).
    v[i].x = static_cast<float>(turned ? x0 + dx * c + dy * sn : x0 + dx);
    v[i].y = static_cast<float>(turned ? y0 - dx * sn + dy * c : y0 + dy);
    v[i].z = Graphics_Depth;
    v[i].colour = colour;
    v[i].u = uv[i][0];
    v[i].v = uv[i][1];
  }
  return true;
}

}  // namespace

void ParticleSystem_Draw(int32_t id) {
  const ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  const bool interpolation = Graphics_GetInterpolation();
  bool additive = false;
  if (s->oldToNew) {
    for (int64_t i = 0; i < s->particleCount; ++i) {
      if (!DrawParticle(s, s->particles[i], &additive)) break;
    }
  } else {
    for (int64_t i = s->particleCount - 1; i >= 0; --i) {
      if (!DrawParticle(s, s->particles[i], &additive)) break;
    }
  }
  // The last particle may have left additive blending on.
  Graphics_SetBlendMode(0);
  Graphics_SetInterpolation(interpolation);
}

// Gives kNoDepth when no system draws automatically. The any flag lets even a depth below that
// value count.
float ParticleSystem_MaxDepth() {
  float best = kNoDepth;
  bool any = false;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const ParticleSystem* s = ParticleSystem_Get(i);
    if (!s || !s->automaticDraw) continue;
    if (!any || s->depth > best) best = s->depth;
    any = true;
  }
  return best;
}

// The strict comparison makes repeated calls step downwards: with depths 100, 50 and 50, asking
// below 100 gives 50, and asking below 50 gives kNoDepth.
float ParticleSystem_NextDepthBelow(float depth) {
  float best = kNoDepth;
  bool any = false;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const ParticleSystem* s = ParticleSystem_Get(i);
    if (!s || !s->automaticDraw || !(s->depth < depth)) continue;
    if (!any || s->depth > best) best = s->depth;
    any = true;
  }
  return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const ParticleSystem* s = ParticleSystem_Get(i);
    if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(i);
  }
}
