// Instance collisions through the whole path that events and the collision
// commands take (the instance's box, its mask sprite, the precise test), on
// a 24 x 24 grid of instances whose sprite is a 32 x 32 disc with a precise
// mask, in each mapping the precise tests use (whole pixels, scaled,
// rotated):
//
// - pairs: every instance against its right and lower neighbours, which
//   overlap by box and by mask;
// - points, rectangles, lines: a shape at every instance's centre and edge.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "world/global_tables.h"
#include "world/instance.h"
#include "world/instance_collision.h"
#include "world/object.h"

namespace {

constexpr int kSide = 24;
constexpr int kSize = 32;
constexpr float kStep = 24.0f;

// A 32 x 32 disc, one frame, with its precise mask.
int32_t MakeDisc() {
  const int32_t id = Sprite_New();
  CSprite* s = Sprite_Get(id);
  s->frameCount = 1;
  s->width = s->height = kSize;
  s->originX = s->originY = kSize / 2;
  s->bboxRight = s->bboxBottom = kSize - 1;
  s->precise = 1;
  s->masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask)));
  s->maskCount = 1;
  s->hasMasks = 1;
  SpriteMask& m = s->masks[0];
  m.size = kSize * kSize;
  m.data = static_cast<uint8_t*>(QZ_ALLOC_ZERO(m.size));
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int dx = 2 * x + 1 - kSize, dy = 2 * y + 1 - kSize;
      m.data[y * kSize + x] = dx * dx + dy * dy <= kSize * kSize ? 1 : 0;
    }
  }
  return id;
}

class Grid {
 public:
  // mapping 0: whole pixels; 1: scaled; 2: rotated.
  explicit Grid(int mapping) {
    GlobalTables_Startup();
    Object_Init();
    const int32_t disc = MakeDisc();
    for (int i = 0; i < kSide * kSide; ++i) {
      auto* inst = new CInstance((i % kSide) * kStep, (i / kSide) * kStep, 100001 + i, 0, false);
      inst->SetSpriteIndex(disc);
      if (mapping == 1) {
        inst->SetImageXScale(1.25f);
        inst->SetImageYScale(0.75f);
      } else if (mapping == 2) {
        inst->SetImageAngle(30.0f);
      }
      instances.push_back(inst);
    }
  }
  ~Grid() {
    for (CInstance* inst : instances) delete inst;
    Sprite_DeleteAll();
    Object_FreeAll();
  }
  CInstance* At(int x, int y) const { return instances[static_cast<size_t>(y * kSide + x)]; }

  std::vector<CInstance*> instances;
};

void BM_CollisionPairs(benchmark::State& state) {
  const Grid grid(static_cast<int>(state.range(0)));
  int64_t hits = 0;
  for (auto _ : state) {
    for (int y = 0; y + 1 < kSide; ++y) {
      for (int x = 0; x + 1 < kSide; ++x) {
        hits += Collision_Instance(grid.At(x, y), grid.At(x + 1, y), true);
        hits += Collision_Instance(grid.At(x, y), grid.At(x, y + 1), true);
      }
    }
  }
  benchmark::DoNotOptimize(hits);
}

void BM_CollisionShapes(benchmark::State& state) {
  const Grid grid(static_cast<int>(state.range(0)));
  int64_t hits = 0;
  for (auto _ : state) {
    for (CInstance* inst : grid.instances) {
      const float x = inst->x, y = inst->y;
      hits += inst->CollisionPoint(x + 3.0f, y - 5.0f, true);
      hits += inst->CollisionPoint(x + 15.0f, y + 15.0f, true);
      hits += inst->CollisionRectangle(x + 10.0f, y + 10.0f, x + 20.0f, y + 20.0f, true);
      hits += inst->CollisionEllipse(x + 8.0f, y + 8.0f, x + 24.0f, y + 20.0f, true);
      hits += inst->CollisionLine(x - 20.0f, y + 14.0f, x + 20.0f, y + 16.0f, true);
    }
  }
  benchmark::DoNotOptimize(hits);
}

}  // namespace

BENCHMARK(BM_CollisionPairs)->ArgName("mapping")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionShapes)->ArgName("mapping")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
