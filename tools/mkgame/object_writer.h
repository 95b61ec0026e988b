// Writes the objects chunk ("OBJT"): each object's entry in the layout of a
// bytecode version (no physics block before 6; no friction, awake and
// kinematic words before 9), its shape points, and per event type the list of
// its events, each with one action naming a code index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct ObjectEvent {
  uint32_t subtype = 0;
  std::optional<int32_t> code;  // the action's code index; none: no action
};

struct ObjectFields {
  bool present = true;               // false leaves the index empty
  std::optional<std::string> name;   // none: name offset 0
  uint32_t spriteWord = 0xFFFFFFFFu; // the sprite index with its marker bit
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -100;
  int32_t mask = -1;
  bool usesPhysics = false;
  bool sensor = false;
  int32_t shape = 1;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t collisionGroup = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<std::pair<float, float>> points;
  // The event type count word; types from 12 up have no list.
  uint32_t eventTypeCount = 12;
  std::vector<ObjectEvent> events[12];
};

// One action record naming a code index; the run-time reads only that word.
constexpr uint32_t kActionRecordBytes = 56;
void WriteActionRecord(ChunkWriter& c, int32_t code);

// version -1: the version of the header written last.
void WriteObjects(GameWriter& game, const std::vector<ObjectFields>& objects, int version = -1);

}  // namespace mkgame
