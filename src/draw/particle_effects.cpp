// The twelve ready-made effects, built from two private particle systems
// (below everything at depth 100000, above at -100000) and 35 private types
// whose parameters are set again on every call.
#include <cmath>

#include "draw/particles.h"
#include "core/game_clock.h"
#include "core/random.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Creates short-lived visual effects by configuring private particle types and then spawning
// particles of them in one of two private systems. Effect_Create first calls Effect_EnsureSystems,
// which makes whatever is absent, then scales the timing by Effect_SpeedFactor and fills in the
// types its effect needs. The two system ids, the type ids and g_typesMade are shared by all
// calls, so the type ids may be used only while that flag is set. Since drawing looks the type up
// again for a particle, a new call can also change particles that are already alive.
int32_t g_below = -1;
int32_t g_above = -1;
bool g_typesMade = false;

// The order is part of the arithmetic in Effect_Create: a size step of 0, 1 or 2 is added to the
// Small entry of a family, and explosions, which take two types per size, add twice the step. Keep
// the families contiguous and in small, medium, large order.
enum TypeSlot {
  kExplosionSmallA, kExplosionSmallB, kExplosionMediumA, kExplosionMediumB, kExplosionLargeA, kExplosionLargeB,
  kRingSmall, kRingMedium, kRingLarge,
  kEllipseSmall, kEllipseMedium, kEllipseLarge,
  kFirework1, kFirework2, kFirework3,
  kSmokeSmall, kSmokeMedium, kSmokeLarge,
  kSmokeUpSmall, kSmokeUpMedium, kSmokeUpLarge,
  kStarSmall, kStarMedium, kStarLarge,
  kSparkSmall, kSparkMedium, kSparkLarge,
  kFlareSmall, kFlareMedium, kFlareLarge,
  kCloudSmall, kCloudMedium, kCloudLarge,
  kRain, kSnow,
  kTypeCount
};

int32_t g_types[kTypeCount];

// Overwrites the stored ids without destroying the old types, so it must run only when those are
// gone or were never made.
void CreateTypes() {
  for (int32_t& t : g_types) t = ParticleType_Create();
  g_typesMade = true;
}

// Whole numbers of the tables: rounded to nearest, ties to even.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Divides by the speed factor where speeds are multiplied by it, so a particle covers about the
// same distance: 10 to 15 steps at factor 0.5 become 20 to 30 steps at half the speed.
void Life(int32_t type, double minimum, double maximum, float f) {
  ParticleType_SetLife(type, Round(minimum / f), Round(maximum / f));
}

float RoomWidth() { return g_runState.currentRoom ? static_cast<float>(g_runState.currentRoom->width) : 0.0f; }
float RoomHeight() { return g_runState.currentRoom ? static_cast<float>(g_runState.currentRoom->height) : 0.0f; }

}  // namespace

// Only drops the flag. The next Effect_EnsureSystems then creates all the types anew, and the
// stale ids in g_types are not read before that.
void Effect_TypesDestroyed() { g_typesMade = false; }
int32_t Effect_BelowSystem() { return g_below; }
int32_t Effect_AboveSystem() { return g_above; }

// Slows the per-step changes for rates above 30, and the result stays above 0 and at most 1, so
// dividing by it is fine. Room speed 60 at 60 frames per second gives 30 / 60 = 0.5. At 40 frames
// per second the ratio is 1.5, the room is lagging, and the real rate counts instead: 30 / 40 =
// 0.75. Without a room the speed is taken as 30, which gives 1.
float Effect_SpeedFactor() {
  const double roomSpeed = g_runState.currentRoom ? g_runState.currentRoom->speed : 30;
  const double fps = Timing_FramesPerSecond();
  if (roomSpeed <= 30 || fps <= 30) return 1.0f;
  const double ratio = roomSpeed / fps;
  return static_cast<float>(ratio < 1.2 ? 30.0 / roomSpeed : 30.0 / fps);
}

// Checks the ids on each call instead of once, because a system may have been destroyed since. A
// replacement gets its depth set again here, as it is a new system.
void Effect_EnsureSystems() {
  if (!ParticleSystem_Exists(g_below)) {
    g_below = ParticleSystem_Create();
    ParticleSystem_SetDepth(g_below, 100000.0f);
  }
  if (!ParticleSystem_Exists(g_above)) {
    g_above = ParticleSystem_Create();
    ParticleSystem_SetDepth(g_above, -100000.0f);
  }
  if (!g_typesMade) CreateTypes();
}

// Removes the particles but leaves both systems and the types in place for the next effect. It
// does not create the systems first.
void Effect_Clear() {
  ParticleSystem_ClearParticles(g_below);
  ParticleSystem_ClearParticles(g_above);
}

// The systems and types are ensured before the kind is checked, so even an unknown kind creates
// them. A size other than 0 or 2 counts as medium, which keeps s within the three-entry tables.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  Effect_EnsureSystems();
  if (kind < 0 || kind > 11) return;
  const int32_t ps = below ? g_below : g_above;
  const float f = Effect_SpeedFactor();
  const int s = size == 0 ? 0 : (size == 2 ? 2 : 1);
  auto coloured = [&](int32_t type, int32_t n) { ParticleSystem_CreateParticlesColour(ps, x, y, type, colour, n); };
  switch (kind) {
    case 0: {  // explosion
      static const float kSize[3] = {0.1f, 0.3f, 0.4f}, kIncrA[3] = {0.05f, 0.1f, 0.2f}, kIncrB[3] = {0.1f, 0.2f, 0.4f};
      static const float kSpeed[3] = {2.0f, 4.0f, 7.0f}, kSpeedIncr[3] = {-0.1f, -0.18f, -0.2f};
      static const double kLifeA[3][2] = {{10, 15}, {12, 17}, {15, 20}}, kLifeB[3] = {15, 17, 20};
      // With s = 2 the offset 4 leads from kExplosionSmallA to kExplosionLargeA.
      const int32_t a = g_types[kExplosionSmallA + 2 * s], b = g_types[kExplosionSmallB + 2 * s];
      ParticleType_SetShape(a, 10);
      ParticleType_SetOrientation(a, 0, 360, 0, 0, false);
      ParticleType_SetSize(a, kSize[s], kSize[s], kIncrA[s] * f, 0);
      ParticleType_SetDirection(a, 0, 360, 0, 0);
      ParticleType_SetSpeed(a, kSpeed[s] * f, kSpeed[s] * f, kSpeedIncr[s] * f, 0);
      ParticleType_SetAlpha2(a, 0.6f, 0.0f);
      Life(a, kLifeA[s][0], kLifeA[s][1], f);
      ParticleType_SetShape(b, 10);
      ParticleType_SetOrientation(b, 0, 360, 0, 0, false);
      ParticleType_SetSize(b, kSize[s], kSize[s], kIncrB[s] * f, 0);
      ParticleType_SetAlpha2(b, 0.8f, 0.0f);
      Life(b, kLifeB[s], kLifeB[s], f);
      coloured(a, 20);
      // One particle of the second type is added in colour 0, whatever colour the caller asked
      // for. That type gets no speed, so it grows in place while the 20 coloured ones fly
      // outwards.
      ParticleSystem_CreateParticlesColour(ps, x, y, b, 0, 1);
      break;
    }
    case 1:
    case 2: {  // ring, ellipse
      static const float kRing[3] = {0.15f, 0.25f, 0.4f}, kEllipse[3] = {0.2f, 0.35f, 0.6f};
      static const double kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
      const bool ring = kind == 1;
      const int32_t t = g_types[(ring ? kRingSmall : kEllipseSmall) + s];
      ParticleType_SetShape(t, 6);
      ParticleType_SetAlpha2(t, 1.0f, 0.0f);
      // Starts at size 0 and only grows. For a small ring 0.15 a step over 10 to 12 steps ends
      // near 1.5 to 1.8, and the factor cancels out because the lifetime is divided by it.
      ParticleType_SetSize(t, 0, 0, (ring ? kRing[s] : kEllipse[s]) * f, 0);
      // The flattening stays on the type, which is why ellipses have types of their own and do not
      // share those of the rings.
      if (!ring) ParticleType_SetScale(t, 1.0f, 0.5f);
      Life(t, kLife[s][0], kLife[s][1], f);
      coloured(t, 1);
      break;
    }
    case 3: {  // firework
      static const float kSpeed[3] = {3.0f, 6.0f, 8.0f}, kGravity[3] = {0.1f, 0.15f, 0.17f};
      static const double kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
      static const int32_t kCount[3] = {75, 150, 250};
      const int32_t t = g_types[kFirework2];
      ParticleType_SetShape(t, 8);
      ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
      ParticleType_SetDirection(t, 0, 360, 0, 0);
      ParticleType_SetAlpha2(t, 1.0f, 0.4f);
      ParticleType_SetSpeed(t, 0.5f * f, kSpeed[s] * f, 0, 0);
      Life(t, kLife[s][0], kLife[s][1], f);
      ParticleType_SetGravity(t, kGravity[s] * f, 270);
      coloured(t, kCount[s]);
      break;
    }
    case 4:
    case 5: {  // smoke, rising smoke
      static const float kSizeMin[3] = {0.2f, 0.4f, 0.4f}, kSizeMax[3] = {0.4f, 0.7f, 1.0f};
      static const double kLife[3] = {25, 30, 50};
      static const int32_t kCount[3] = {6, 11, 16}, kHalf[3] = {5, 15, 30};
      static const float kSpeedMin[3] = {3, 5, 6}, kSpeedMax[3] = {4, 6, 7};
      const bool up = kind == 5;
      const int32_t t = g_types[(up ? kSmokeUpSmall : kSmokeSmall) + s];
      ParticleType_SetShape(t, 10);
      ParticleType_SetSize(t, kSizeMin[s], kSizeMax[s], -0.01f * f, 0);
      ParticleType_SetAlpha2(t, 0.4f, 0.0f);
      Life(t, kLife[s], kLife[s], f);
      // Plain smoke leaves direction and speed alone. This is possible because rising smoke uses
      // separate types, so its motion cannot carry over.
      if (up) {
        ParticleType_SetDirection(t, 90, 90, 0, 0);
        ParticleType_SetSpeed(t, kSpeedMin[s] * f, kSpeedMax[s] * f, 0, 0);
      }
      const int32_t h = kHalf[s];
      for (int32_t i = 0; i < kCount[s]; ++i) {
        // Scatters the puffs over a square around the point: with h = 5 a random 0 gives y - 5.
        // The y value is drawn before x, and swapping the two would change the picture a given
        // random sequence produces.
        const float py = y - h + static_cast<float>(Random_Int(2 * h));
        const float px = x - h + static_cast<float>(Random_Int(2 * h));
        ParticleSystem_CreateParticlesColour(ps, px, py, t, colour, 1);
      }
      break;
    }
    case 6:
    case 7:
    case 8: {  // star, spark, flare
      static const int32_t kShape[3] = {4, 9, 8};
      // Start size, shrink rate and lifetime fit together so that the particle reaches size 0 as
      // it dies: 0.4 - 20 * 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04 are all 0. Change one and
      // the others must follow.
      static const float kIncr[3] = {-0.02f, -0.03f, -0.04f}, kSize[3] = {0.4f, 0.75f, 1.2f};
      static const double kLife[3] = {20, 25, 30};
      const int32_t base = kind == 6 ? kStarSmall : (kind == 7 ? kSparkSmall : kFlareSmall);
      const int32_t t = g_types[base + s];
      ParticleType_SetShape(t, kShape[kind - 6]);
      ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
      const float maximum = kind == 6 && s == 0 ? 0.3f : kSize[s];
      ParticleType_SetSize(t, kSize[s], maximum, kIncr[s] * f, 0);
      Life(t, kLife[s], kLife[s], f);
      coloured(t, 1);
      break;
    }
    case 9: {  // cloud
      static const float kSize[3] = {2, 4, 8};
      const int32_t t = g_types[kCloudSmall + s];
      ParticleType_SetShape(t, 11);
      ParticleType_SetSize(t, kSize[s], kSize[s], 0, 0);
      ParticleType_SetScale(t, 1.0f, 0.5f);
      // Fades in from nothing to 0.3 and out again, so a cloud neither pops up nor vanishes
      // abruptly.
      ParticleType_SetAlpha3(t, 0.0f, 0.3f, 0.0f);
      Life(t, 100, 100, f);
      coloured(t, 1);
      break;
    }
    case 10: {  // rain
      static const int32_t kCount[3] = {2, 5, 9};
      const int32_t t = g_types[kRain];
      ParticleType_SetShape(t, 3);
      ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
      ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
      ParticleType_SetSpeed(t, 7.0f * f, 7.0f * f, 0, 0);
      ParticleType_SetDirection(t, 260, 260, 0, 0);
      ParticleType_SetAlpha1(t, 0.4f);
      // Long enough to cross the room: 7 a step for a fifth of the height in steps covers 1.4 room
      // heights. A height of 480 gives 96 steps at factor 1 and 192 at factor 0.5.
      const int32_t life = Round(RoomHeight() * 0.2 / f);
      ParticleType_SetLife(t, life, life);
      for (int32_t i = 0; i < kCount[s]; ++i) {
        // Rain ignores the caller's x and y. Drops start above the top edge and up to 1.2 room
        // widths across, as direction 260 carries them a little to the left while they fall.
        const float py = static_cast<float>(Random_Real(20.0) - 30.0);
        const float px = static_cast<float>(Random_Real(1.0) * 1.2 * RoomWidth());
        ParticleSystem_CreateParticlesColour(ps, px, py, t, colour, 1);
      }
      break;
    }
    case 11: {  // snow
      static const int32_t kCount[3] = {1, 3, 7};
      const int32_t t = g_types[kSnow];
      ParticleType_SetShape(t, 13);
      ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
      ParticleType_SetAlpha1(t, 0.6f);
      ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
      ParticleType_SetSpeed(t, 2.5f * f, 3.0f * f, 0, 0);
      ParticleType_SetDirection(t, 240, 300, 0, 20);
      // Snow is slower, so it lives longer: 2.5 to 3 a step for half the height in steps covers
      // 1.25 to 1.5 room heights.
      const int32_t life = Round(RoomHeight() * 0.5 / f);
      ParticleType_SetLife(t, life, life);
      for (int32_t i = 0; i < kCount[s]; ++i) {
        const float py = static_cast<float>(Random_Real(20.0) - 30.0);
        // Shifted 60 to the left, so flakes start beyond both sides, since directions 240 to 300
        // drift either way.
        const float px = static_cast<float>(Random_Real(1.0) * 1.2 * RoomWidth() - 60.0);
        ParticleSystem_CreateParticlesColour(ps, px, py, t, colour, 1);
      }
      break;
    }
    default: break;
  }
}
