// The game data container: its header, its string table and its chunks. The
// passes that hand each chunk to its subsystem stand at the top
// (app/game_loading.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/game_link.h"

class IniFile;

struct GameHeader {
  bool present = false;
  uint8_t flagsByte = 0;
  uint8_t version = 0;
  std::string configName;
  std::string gameName;
  std::string displayName;
  uint32_t lastInstanceId = 0;
  uint32_t lastTileId = 0;
  uint32_t gameId = 0;
  uint8_t identifier[16] = {};
  uint32_t windowWidth = 800;
  uint32_t windowHeight = 480;
  uint32_t flags = 2;
  uint64_t featureMask = ~0ull;
  uint32_t steamAppId = 0;
};

struct GameDataState {
  uint8_t* bytes = nullptr;  // the container, writable (texture pages are rewritten)
  uint32_t size = 0;
  const uint8_t* headerChunk = nullptr;
  uint32_t headerLength = 0;
  int bytecodeVersion = 0;
  const uint8_t* stringTable = nullptr;  // u32 count, then offsets
  uint32_t stringCount = 0;
  const uint8_t* codeTable = nullptr;    // u32 count, then offsets
  uint32_t codeCount = 0;
  bool codePresent = false;
  uint8_t* pageChunk = nullptr;           // TPAG
  uint32_t pageChunkLength = 0;
  std::vector<int> textureIds;
  GameLinkRecord* link = nullptr;
  uint8_t* debugBytes = nullptr;
  uint32_t debugSize = 0;
  const uint8_t* debugInfoTable = nullptr;   // DBGI
  const uint8_t* debugSourceTable = nullptr; // SCPT
  const uint8_t* debugInstanceTable = nullptr; // INST
  uint32_t debugInstanceCount = 0;
  IniFile* options = nullptr;
  std::string returnPath;  // the game to return to after a launched game
  int resourceFormatLevel = 0;
};

extern GameHeader g_gameHeader;
extern GameDataState g_gameData;

const std::string& GameHeader_GetGameName();

// The game played when no other is named: "data.win" beside the executable.
std::string GameData_DefaultPath();
// That path when a file there can be read; empty when not.
std::string GameData_GameBesideProgram();
bool GameData_ReadDebugChunks(const uint8_t* data, uint32_t size);

// Little-endian reads from the container.
uint32_t GameData_U32(const uint8_t* p);
// The text of a string reference (an offset from the start of the container to
// the first byte of the text), or null when it does not name a whole string.
const char* GameData_GetString(uint32_t offset);
// The text of string table entry index, or null.
const char* GameData_GetStringByIndex(uint32_t index);
// Changes each time a string table is read: the texts of the entries stay
// as they are while it does not.
extern uint32_t g_gameDataStringsStamp;

// Walks the chunks of a container whose length word matches its size: fn(tag,
// chunk data, length) for each. False (and a message) when a chunk runs past
// the end.
using ChunkVisitor = void (*)(void* context, uint32_t tag, uint8_t* data, uint32_t length);
bool GameData_WalkChunks(uint8_t* data, uint32_t size, ChunkVisitor visit, void* context);

// The four letters of a chunk tag.
std::string GameData_TagText(uint32_t tag);
// The container's length word matches its size.
bool GameData_HasMatchingLength(const uint8_t* data, uint32_t size);
// A table of a u32 count then count u32 entries lies within its chunk.
bool GameData_TableFits(const uint8_t* table, uint32_t length);

constexpr uint32_t ChunkTag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}
