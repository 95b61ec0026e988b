// A world with rooms: containers written by mkgame are loaded the way the
// loader holds them, and the room tables, layers and loader state are freed
// again after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "draw/draw_startup.h"
#include "mkgame/game_writer.h"
#include "mkgame/room_writer.h"
#include "support/world_fixture.h"
#include "app/game_loading.h"
#include "world/layer.h"
#include "world/room.h"
#include "world/room_table.h"

class RoomFixture : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Instance_SetIdCounters(100000, 10000000);
  }

  void TearDown() override {
    Layer_FreeAll();
    Room_FreeAll();
    // Room_FreeAll forgets the current room; the fixture's own room is still
    // there and its instances are deleted with the others.
    g_runState.currentRoom = &room;
    WorldFixture::TearDown();
    Background_DeleteAll();
    GameData_Free();
  }

  // Holds the bytes as the loader does, with the header's bytecode version.
  void Load(const std::vector<uint8_t>& bytes, int version = 15) {
    GameData_Free();
    g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
    std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
    g_gameData.size = static_cast<uint32_t>(bytes.size());
    g_gameData.bytecodeVersion = version;
  }

  // Container offset of the body of the first chunk with the tag, 0 when none.
  uint32_t ChunkBody(const char* tag) const {
    uint32_t at = 8;
    while (at + 8 <= g_gameData.size) {
      if (std::memcmp(g_gameData.bytes + at, tag, 4) == 0) return at + 8;
      at += 8 + GameData_U32(g_gameData.bytes + at + 4);
    }
    return 0;
  }

  uint32_t Word(uint32_t offset) const { return GameData_U32(g_gameData.bytes + offset); }
  void SetWord(uint32_t offset, uint32_t v) { std::memcpy(g_gameData.bytes + offset, &v, 4); }

  // Room_Load on the held container's ROOM chunk.
  bool LoadRooms() {
    const uint32_t body = ChunkBody("ROOM");
    EXPECT_NE(body, 0u);
    return Room_Load(g_gameData.bytes + body, Word(body - 4), g_gameData.bytes);
  }

  // A container of a header of that version and the rooms.
  static std::vector<uint8_t> Container(const std::vector<mkgame::RoomFields>& rooms, int version = 15) {
    mkgame::GameWriter game;
    mkgame::HeaderFields header;
    header.version = static_cast<uint8_t>(version);
    mkgame::WriteHeader(game, header);
    mkgame::WriteRooms(game, rooms, version);
    return game.Build();
  }

  // Writes the rooms with a header of that version and loads them.
  bool WriteAndLoad(const std::vector<mkgame::RoomFields>& rooms, int version = 15) {
    Load(Container(rooms, version), version);
    return LoadRooms();
  }
};
