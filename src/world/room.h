// Rooms: size, speed, caption, colour, background slots, views and the
// room's instance lists.
#pragma once

#include <cstdint>

class CInstance;

constexpr int kRoomBackgroundCount = 8;
constexpr int kRoomViewCount = 8;

// Instances linked through their next and previous fields, ascending depth.
struct InstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
};

struct RoomBackground {
  uint8_t visible = 0;
  uint8_t foreground = 0;
  int32_t index = -1;
  float x = 0.0f;
  float y = 0.0f;
  uint8_t htiled = 1;
  uint8_t vtiled = 1;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
};

struct RoomView {
  uint8_t visible = 0;
  float xview = 0.0f;
  float yview = 0.0f;
  float wview = 640.0f;
  float hview = 480.0f;
  int32_t xport = 0;
  int32_t yport = 0;
  int32_t wport = 640;
  int32_t hport = 480;
  float angle = 0.0f;
  int32_t hborder = 32;
  int32_t vborder = 32;
  int32_t hspeed = -1;
  int32_t vspeed = -1;
  int32_t object = -1;
  int32_t surfaceId = -1;
};

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  void SetCaption(const char* text);

  char* caption = nullptr;
  int32_t speed = 30;
  int32_t width = 640;
  int32_t height = 480;
  uint8_t persistent = 0;
  uint32_t colour = 0xC0C0C0;
  uint8_t showColour = 1;
  RoomBackground backgrounds[kRoomBackgroundCount];
  uint8_t viewsEnabled = 0;
  RoomView views[kRoomViewCount];
  InstanceList activeList;
  InstanceList deactivatedList;
};
