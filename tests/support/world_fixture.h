// A small world for unit tests: the global tables, an object table, a current
// room, and helpers that add objects and live instances the way the room code
// does (id hash and depth-ordered active list).
#pragma once

#include <gtest/gtest.h>

#include "world/global_tables.h"
#include "vm/variables.h"
#include "draw/sprite.h"
#include "gfx/view_map.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

class WorldFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalTables_Startup();
    Object_Init();
    savedSlotCount_ = g_instanceVariableCount;
    g_instanceVariableCount = 4;
    g_runState.currentRoom = &room;
    // The views' window mapping is drawing state that mouse positions read.
    ViewMap_Reset();
  }

  void TearDown() override {
    g_pendingObjectChanges.count = 0;
    g_pendingDepthChanges.count = 0;
    g_pendingActivations.count = 0;
    Instance_DeleteAll();
    Object_FreeAll();
    Sprite_DeleteAll();
    g_runState.currentRoom = nullptr;
    ViewMap_Reset();
    g_instanceVariableCount = savedSlotCount_;
  }

  CObject* AddObject(int32_t index, const char* name, int32_t depth = 0, int32_t sprite = -1) {
    auto* object = new CObject(index);
    object->SetName(name);
    object->depth = depth;
    object->sprite = sprite;
    ObjectHash_Insert(object);
    return object;
  }

  CInstance* AddInstance(int32_t id, int32_t objectIndex, float x = 0.0f, float y = 0.0f) {
    auto* inst = new CInstance(x, y, id, objectIndex, true);
    g_instanceIdHash.Insert(id, inst);
    InstanceList_InsertByDepth(&room.activeList, inst);
    return inst;
  }

  // A one-frame sprite whose frame box is the whole w x h image.
  int32_t AddSprite(int32_t w, int32_t h, int32_t originX = 0, int32_t originY = 0, bool precise = false) {
    const int32_t id = Sprite_New();
    CSprite* s = Sprite_Get(id);
    s->frameCount = 1;
    s->width = w;
    s->height = h;
    s->originX = originX;
    s->originY = originY;
    s->bboxRight = w - 1;
    s->bboxBottom = h - 1;
    s->precise = precise ? 1 : 0;
    return id;
  }

  CRoom room;

 private:
  int savedSlotCount_ = 0;
};

inline RValue TestReal(double v) {
  RValue r;
  r.real = v;
  r.flags = 0;
  r.kind = VALUE_REAL;
  return r;
}

inline RValue TestEmpty() {
  RValue r;
  RValue_MarkEmpty(&r);
  return r;
}
