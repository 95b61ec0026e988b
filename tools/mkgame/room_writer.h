// Writes the rooms chunk ("ROOM"): one entry per room with its backgrounds,
// views, instances, tiles, physics world fields and layers, in the layout of
// the header's bytecode version and of the entry's version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct RoomBackgroundFields {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  int32_t x = 0;
  int32_t y = 0;
  bool htiled = true;
  bool vtiled = true;
  int32_t hspeed = 0;
  int32_t vspeed = 0;
  bool stretch = false;
  uint32_t colour = 0xFFFFFFFF;  // layer backgrounds only
};

struct RoomViewFields {
  bool visible = false;
  int32_t xview = 0;
  int32_t yview = 0;
  int32_t wview = 640;
  int32_t hview = 480;
  int32_t xport = 0;
  int32_t yport = 0;
  int32_t wport = 640;
  int32_t hport = 480;
  int32_t hborder = 32;
  int32_t vborder = 32;
  int32_t hspeed = -1;
  int32_t vspeed = -1;
  int32_t object = -1;
};

struct RoomInstanceFields {
  int32_t x = 0;
  int32_t y = 0;
  int32_t objectIndex = 0;
  int32_t id = 100001;
  int32_t creationCode = -1;  // code entry index
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0.0f;
};

struct RoomTileFields {
  int32_t x = 0;
  int32_t y = 0;
  int32_t background = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 16;
  int32_t height = 16;
  int32_t depth = 0;
  int32_t id = 10000001;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};

// Layer kinds: 1 background, 2 instances, 3 tiles (others are written with
// their three common words only).
struct RoomLayerFields {
  int32_t id = 0;
  int32_t kind = 2;
  int32_t depth = 0;  // as stored: the run-time depth is (depth + 1) * 100
  RoomBackgroundFields background;
  std::vector<int32_t> instanceIds;
  std::vector<RoomTileFields> tiles;  // none: the tile list offset is 0
};

struct RoomFields {
  bool present = true;  // false: an empty slot (offset 0)
  std::optional<std::string> name = std::string("room0");
  std::optional<std::string> caption = std::string("");
  int32_t width = 640;
  int32_t height = 480;
  int32_t speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;  // code entry index
  bool viewsEnabled = false;
  bool clearBeforeViews = false;
  bool clearDisplay = true;
  // 2 and later carry the layer list word.
  uint32_t entryVersion = 2;
  std::vector<RoomBackgroundFields> backgrounds;
  std::vector<RoomViewFields> views;
  std::vector<RoomInstanceFields> instances;
  std::vector<RoomTileFields> tiles;
  bool physics = false;
  int32_t worldTop = 0;
  int32_t worldLeft = 0;
  int32_t worldRight = 640;
  int32_t worldBottom = 480;
  float gravityX = 0.0f;
  float gravityY = 10.0f;
  float pixelsToMetres = 0.1f;
  std::vector<RoomLayerFields> layers;
};

// Entries hold 14 words before bytecode version 6, 22 from it, and 23 (the
// layer list) from entry version 2.
void WriteRooms(GameWriter& game, const std::vector<RoomFields>& rooms, int bytecodeVersion = 15);

}  // namespace mkgame
