/*
 * Reads a game container held in memory: eight bytes of tag and length word, then chunks that each
 * carry a tag, a length and their data. The chunk walk hands each chunk to a visitor, and the
 * debug visitor keeps pointers to the tables it finds in g_gameData. String lookups go through the
 * same global state and check each offset against the container's size before the text is used.
 * The pointers handed out or kept point into the container's own bytes, so they hold only as long
 * as that memory does.
 */
#include "io/game_data.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "io/program_paths.h"

GameHeader g_gameHeader;
GameDataState g_gameData;
uint32_t g_gameDataStringsStamp = 0;

namespace {

GameLinkProvider g_linkProvider = nullptr;

}  // namespace

// Lowest byte first, the reverse of ChunkTag. A zero byte in the tag ends the text early.
std::string GameData_TagText(uint32_t tag) {
  char t[5] = {static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
               static_cast<char>((tag >> 16) & 0xFF), static_cast<char>(tag >> 24), 0};
  return t;
}

// The length word leaves out the first eight bytes: a container of 108 bytes stores 100. Testing
// size > 8 first keeps both the read and the subtraction in range.
bool GameData_HasMatchingLength(const uint8_t* data, uint32_t size) {
  return data && size > 8 && GameData_U32(data + 4) == size - 8;
}

// A table of u32 count then count u32 entries that must lie within the chunk.
bool GameData_TableFits(const uint8_t* table, uint32_t length) {
  if (length < 4) return false;
  // Held in 64 bits so that count * 4 cannot wrap: a count of 0x40000000 would come to 0 in 32
  // bits and pass. A count of 3 needs 16 bytes.
  const uint64_t count = GameData_U32(table);
  return 4 + count * 4 <= length;
}

void Game_SetLinkProvider(GameLinkProvider provider) { g_linkProvider = provider; }

// With no provider set the record keeps what the caller put in it.
void Game_GetLinkRecord(GameLinkRecord* record) {
  if (g_linkProvider) g_linkProvider(record);
}

const std::string& GameHeader_GetGameName() { return g_gameHeader.gameName; }

uint32_t GameData_U32(const uint8_t* p) {
  uint32_t v;
  // Copied rather than read through a cast pointer, since p need not be aligned.
  std::memcpy(&v, p, 4);
  return v;
}

const char* GameData_GetString(uint32_t offset) {
  const GameDataState& g = g_gameData;
  // The byte count sits in the four bytes before the text, so no offset below 4 can be valid.
  if (!g.bytes || offset < 4 || offset >= g.size) return nullptr;
  const uint64_t length = GameData_U32(g.bytes + offset - 4);
  // Equality fails too, because the terminator at offset + length must also lie inside the
  // container.
  if (offset + length >= g.size) return nullptr;
  const char* text = reinterpret_cast<const char*>(g.bytes + offset);
  if (text[length] != '\0') return nullptr;
  return text;
}

const char* GameData_GetStringByIndex(uint32_t index) {
  const GameDataState& g = g_gameData;
  if (!g.stringTable || index >= g.stringCount) return nullptr;
  // The string table points at each string's byte count.
  return GameData_GetString(GameData_U32(g.stringTable + 4 + index * 4) + 4);
}

bool GameData_WalkChunks(uint8_t* data, uint32_t size, ChunkVisitor visit, void* context) {
  uint32_t offset = 8;
  while (offset < size) {
    if (size - offset < 8) {
      DebugConsole->Output("The game data is damaged: a chunk header at %u runs past the end\n", offset);
      return false;
    }
    const uint32_t tag = GameData_U32(data + offset);
    const uint32_t length = GameData_U32(data + offset + 4);
    // Compared with what remains rather than by adding to offset, which could wrap. The check
    // above guarantees that at least 8 bytes remain.
    if (length > size - offset - 8) {
      DebugConsole->Output("The game data is damaged: chunk %s runs past the end\n", GameData_TagText(tag).c_str());
      return false;
    }
    // Chunks are visited as they are found, so the ones before a damaged chunk have already been
    // handled when the walk returns false.
    visit(context, tag, data + offset + 8, length);
    offset += 8 + length;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Finding the game data

std::string GameData_DefaultPath() {
  const std::string& exe = Program_GetExecutablePath();
  // The slash is kept in the directory part. A path without one gives plain "data.win", relative
  // to the working directory.
  const size_t slash = exe.find_last_of('/');
  return (slash != std::string::npos ? exe.substr(0, slash + 1) : std::string()) + "data.win";
}

std::string GameData_GameBesideProgram() {
  std::string beside = GameData_DefaultPath();
  FILE* f = std::fopen(beside.c_str(), "rb");
  if (!f) return std::string();
  std::fclose(f);
  return beside;
}

namespace {

void VisitDebugChunk(void*, uint32_t tag, uint8_t* data, uint32_t length) {
  DebugConsole->Output("Process Chunk: %s   %d\n", GameData_TagText(tag).c_str(), static_cast<int>(length));
  GameDataState& g = g_gameData;
  // Checked before the tag, so a debug table that overruns its chunk is logged but leaves the
  // state as it was.
  if (!GameData_TableFits(data, length)) return;
  if (tag == ChunkTag("DBGI")) {
    g.debugInfoTable = data;
  } else if (tag == ChunkTag("SCPT")) {
    g.debugSourceTable = data;
  } else if (tag == ChunkTag("INST")) {
    g.debugInstanceTable = data;
    g.debugInstanceCount = GameData_U32(data);
  }
}

}  // namespace

bool GameData_ReadDebugChunks(const uint8_t* data, uint32_t size) {
  if (!GameData_HasMatchingLength(data, size) || size < 9) return true;
  // The cast only satisfies the visitor's signature: VisitDebugChunk reads the data and writes
  // nothing to it.
  GameData_WalkChunks(const_cast<uint8_t*>(data), size, VisitDebugChunk, nullptr);
  return true;
}

