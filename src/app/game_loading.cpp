/*
 * Finds the game data, checks it, and turns it into the run-time's resources. RunnerLoadGame
 * brings the bytes into memory, a first walk over the chunks records the header, strings and code
 * table, and a second one fills the resource tables that PrepareGame then makes ready. The stages
 * share g_gameData, whose pointers lead into the loaded bytes, so those bytes must stay until
 * GameData_Free.
 */
#include "app/game_loading.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "audio/audio_startup.h"
#include "vm/code.h"
#include "vm/constants.h"
#include "vm/script.h"
#include "vm/vm_startup.h"
#include "vm/vm_jit.h"
#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "world/game_options.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/console.h"
#include "draw/draw_startup.h"
#include "gameplay/gameplay_startup.h"
#include "world/path.h"
#include "gfx/gfx_startup.h"
#include "io/extension.h"
#include "io/gamepad.h"
#include "io/ini_file.h"
#include "io/io_startup.h"
#include "io/load_save.h"
#include "platform/dialogs.h"
#include "script/script_startup.h"
#include "app/command_line.h"
#include "world/error_report.h"
#include "world/event.h"
#include "io/game_data.h"
#include "world/instance.h"
#include "world/object.h"
#include "io/program_paths.h"
#include "world/run_state.h"
#include "world/game_commands.h"
#include "app/runner.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/world_startup.h"

namespace {

// An extension file's init or final function that is a script runs on a
// scratch instance of its own.
int RunExtensionScript(const char* name) {
  // The result tells three cases apart: -1 when no script has that name, 0 when it failed and its
  // error was reported, 1 when it ran.
  const int script = Script_Find(name);
  if (script < 0) return -1;
  auto* scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
  RValue result;
  RValue_MarkEmpty(&result);
  ScriptArguments none{0, nullptr};
  // The scratch instance is both self and other, so whatever the script sets on either disappears
  // with it.
  const bool ran = Script_Run(script, scratch, scratch, 0, &result, &none);
  if (!ran) {
    const char* last = g_scriptLastError && g_scriptLastError->text ? g_scriptLastError->text : "";
    Error_ReportText(last, true);
  }
  delete scratch;
  RValue_Clear(&result);
  return ran ? 1 : 0;
}

void DeclareExtensionConstant(const char* name) { Constant_AddDefinition(name); }

// Settles how the run-time ends without a game and returns false, so callers can return its result
// directly. Only a start without the launcher leaves exit code 1.
bool EndForMissingGame() {
  if (g_startupSettings.returnToLauncher) {
    Game_End();
  } else {
    g_processExitCode = 1;
  }
  return false;
}

void ReadOptionsFile(const std::string& gamePath) {
  size_t cut = gamePath.find_last_of('/');
  if (cut == std::string::npos) cut = gamePath.find_last_of('\\');
  // A name without a folder has no place to look beside, so no options are read.
  if (cut == std::string::npos) return;
  const std::string path = gamePath.substr(0, cut) + "/options.ini";
  DebugConsole->Output("Checking if INIFile %s Exists\n", path.c_str());
  if (!File_Exists(path.c_str())) {
    DebugConsole->Output("!!!!No INI File %s\n", path.c_str());
    return;
  }
  IniFile* ini = IniFile_Create(path.c_str(), true);
  // The open ini file is kept in g_gameData and destroyed by GameData_Free, so it must not be
  // destroyed here.
  g_gameData.options = ini;
  IO_ReadVirtualButtons(*ini);
  Options_ReadPlatformSettings(*ini);
  Sound_ReadOptions(*ini);
  Options_ReadIni(*ini);
}

void ReadDebugFile(const std::string& gamePath) {
  const size_t slash = gamePath.find_last_of("/\\");
  const size_t dot = gamePath.find_last_of('.');
  // The last dot counts only inside the file name. "/games/a.win" leads to "/games/a.qzdebug",
  // while "/games.v2/data" has its dot before the slash and is left alone.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
  const std::string path = gamePath.substr(0, dot) + ".qzdebug";
  if (!LoadSave_BundleFileExists(path.c_str())) return;
  size_t size = 0;
  auto* bytes = static_cast<uint8_t*>(LoadSave_ReadBundleFile(path.c_str(), &size));
  if (!bytes) return;
  // The size is stored in 32 bits; a larger file is released and treated as if there were none.
  if (size > UINT32_MAX) {
    MemoryManager_Free(bytes);
    return;
  }
  // From here the bytes belong to g_gameData, which keeps them after the debug chunks are read.
  g_gameData.debugBytes = bytes;
  g_gameData.debugSize = static_cast<uint32_t>(size);
  GameData_ReadDebugChunks(bytes, static_cast<uint32_t>(size));
}

}  // namespace

ExtensionMachine GameLoading_ExtensionMachine() { return {&DeclareExtensionConstant, &RunExtensionScript}; }

bool RunnerLoadGame() {
  StartupSettings& s = g_startupSettings;
  GameDataState& g = g_gameData;
  DebugConsole->Output("RunnerLoadGame: %s\n", s.gameFileName.empty() ? "(null)" : s.gameFileName.c_str());

  g.link = new GameLinkRecord;
  Game_GetLinkRecord(g.link);
  // A game whose code entries are linked in runs them instead of bytecode.
  g_nativeCodeMode = g.link->code != nullptr && g.link->codeEntryCount > 0;
  // This count comes from the linked code; a CODE chunk met in the first pass replaces it.
  g.codeCount = g.link->codeEntryCount > 0 ? static_cast<uint32_t>(g.link->codeEntryCount) : 0;

  std::string chosen;
  // Data linked into the program goes before any name on the command line. The executable's path
  // then stands in as the game's path, so its neighbours are searched for the options and debug
  // files.
  if (g.link->data) {
    chosen = Program_GetExecutablePath();
  } else if (s.gameFileName.empty()) {
    if (!Platform_OpenFileDialog("All Files (*.*)", chosen)) {
      // Without a display (or with -headless) nobody was asked: whoever
      // started the run-time learns what it lacks.
      std::fprintf(stderr, "No game to play: give one with -game <file>, or put data.win beside the run-time (%s)\n",
                   GameData_DefaultPath().c_str());
      std::fflush(stderr);
      return EndForMissingGame();
    }
    DebugConsole->Output("RunnerLoadGame() - %s\n", chosen.c_str());
  } else {
    WorkingDirectory_Init();
    // (The bundle's path of the name, worked out once for the look and the
    // choice.)
    std::string bundled = LoadSave_GetBundlePath(s.gameFileName.c_str());
    // The bundle is tried before the save area, so a file of the same name in the save area is
    // used only when the bundle has none.
    if (LoadSave_FileExists(bundled)) {
      chosen = std::move(bundled);
    } else {
      chosen = LoadSave_GetSavePath(s.gameFileName.c_str());
      // No save area yet (its name comes from the data): keep the name given.
      if (chosen.empty()) chosen = s.gameFileName;
    }
    DebugConsole->Output("RunnerLoadGame() - %s\n", chosen.c_str());
  }
  s.gameFileName = chosen;
  WorkingDirectory_Init();

  ReadOptionsFile(chosen);
  ReadDebugFile(chosen);

  DebugConsole->Output("Reading File %s\n", chosen.c_str());
  size_t size = 0;
  if (g.link->data) {
    // Texture pages are rewritten in place, so the linked bytes are copied.
    size = g.link->dataLength;
    // At least one byte is requested, so empty linked data can still give a pointer and is
    // reported as no game data file instead of as missing.
    g.bytes = static_cast<uint8_t*>(QZ_ALLOC(size ? size : 1));
    std::memcpy(g.bytes, g.link->data, size);
  } else {
    g.bytes = static_cast<uint8_t*>(LoadSave_ReadFile(chosen, &size));
  }
  // Offsets and sizes are 32 bits wide throughout, so larger data is dropped here and takes the
  // path of a file that could not be read.
  if (g.bytes && size > UINT32_MAX) {
    MemoryManager_Free(g.bytes);
    g.bytes = nullptr;
  }
  g.size = static_cast<uint32_t>(size);
  if (g.bytes) {
    DebugConsole->Output("Loaded File %s(%d)\n", chosen.c_str(), static_cast<int>(g.size));
  } else {
    DebugConsole->Output("FAILED to load File %s\n", chosen.c_str());
  }

  if (!g.bytes) {
    char text[1024];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", chosen.c_str());
    Common_ShowMessage(text);
    return EndForMissingGame();
  }
  // The size test comes first: the tag and the length behind it fill the first 8 bytes, and both
  // are read below.
  const bool isForm = g.size >= 8 && (std::memcmp(g.bytes, "FORM", 4) == 0 || std::memcmp(g.bytes, "MROF", 4) == 0);
  if (!isForm || !GameData_HasMatchingLength(g.bytes, g.size)) {
    char text[1024];
    if (!isForm) {
      std::snprintf(text, sizeof text, "Not a game data file: %s", chosen.c_str());
    } else {
      // The FORM length leaves out its own 8-byte head, hence the added 8: a field of 1000 belongs
      // to a file of 1008 bytes.
      std::snprintf(text, sizeof text, "The game data is damaged: %s holds %u bytes but its FORM length says %u",
                    chosen.c_str(), g.size, GameData_U32(g.bytes + 4) + 8);
    }
    DebugConsole->OutputLine(text);
    Common_ShowMessage(text);
    return EndForMissingGame();
  }
  DebugConsole->Output("IFF wad found\n");
  GameData_OnFound(g.bytes, g.size);
  // Only the first game sets the return path. GameData_Free carries it over, so a later game does
  // not replace it.
  if (g.returnPath.empty()) g.returnPath = chosen;
  return true;
}

// ---------------------------------------------------------------------------
// First pass

namespace {

// Fills g_gameHeader from the chunk's fixed offsets. The first 60 bytes are required; later fields
// depend on the version and on the chunk being long enough, and otherwise keep the defaults set
// here. The window is thus 800 by 480 for a version below 8.
bool ReadHeaderFields(const uint8_t* h, uint32_t length) {
  GameHeader& hd = g_gameHeader;
  if (length < 60) {
    DebugConsole->Output("The game data is damaged: the header chunk is too short (%u bytes)\n", length);
    return false;
  }
  hd.present = true;
  hd.flagsByte = h[0];
  hd.version = h[1];
  const int v = hd.version;
  auto str = [](uint32_t offset) {
    const char* t = GameData_GetString(offset);
    // A string that is not found becomes an empty one, because std::string cannot be built from
    // null.
    return std::string(t ? t : "");
  };
  hd.configName = str(GameData_U32(h + 8));
  hd.lastInstanceId = GameData_U32(h + 12);
  hd.lastTileId = GameData_U32(h + 16);
  hd.gameId = GameData_U32(h + 20);
  std::memcpy(hd.identifier, h + 24, 16);
  hd.gameName = str(GameData_U32(h + 40));
  hd.windowWidth = 800;
  hd.windowHeight = 480;
  hd.flags = 2;
  hd.featureMask = ~0ull;
  hd.displayName.clear();
  hd.steamAppId = 0;
  // Each length test is the end of the last field read under it: the flags start at 68 and take 4
  // bytes, so 72 are needed. A new field needs its version and its end tested the same way.
  if (v >= 8 && length >= 72) {
    hd.windowWidth = GameData_U32(h + 60);
    hd.windowHeight = GameData_U32(h + 64);
    hd.flags = GameData_U32(h + 68);
  }
  if (v >= 10 && length >= 104) hd.displayName = str(GameData_U32(h + 100));
  if (v >= 12 && length >= 120) std::memcpy(&hd.featureMask, h + 112, 8);
  if (v >= 13 && length >= 124) hd.steamAppId = GameData_U32(h + 120);
  return true;
}

// Where the room order list starts for a bytecode version.
uint32_t RoomOrderOffset(int v) {
  // The list follows the last header field of its version, so the offset grows with the header.
  // Version 12 ends with the 8-byte mask at 112, so its list starts at 120; version 13 adds the
  // 4-byte number at 120 and starts it at 124.
  if (v < 8) return 36;
  if (v <= 9) return 100;
  if (v == 10) return 104;
  if (v == 11) return 112;
  if (v == 12) return 120;
  if (v == 13) return 124;
  return 128;
}

// Carries the verdict through the chunk walk. Once ok is false the visitor ignores the remaining
// chunks, and GameData_ReadHeader returns it.
struct HeaderPass {
  bool ok = true;
};

void VisitHeaderPass(void* context, uint32_t tag, uint8_t* data, uint32_t length) {
  auto* pass = static_cast<HeaderPass*>(context);
  GameDataState& g = g_gameData;
  if (length == 0 || !pass->ok) return;
  if (tag == ChunkTag("STRG")) {
    DebugConsole->Output("ID_STRG\n");
    // The table is checked against its chunk before the count is taken, so later readers can rely
    // on the count and the offsets lying inside it.
    if (!GameData_TableFits(data, length)) {
      DebugConsole->Output("The game data is damaged: the string table does not fit its chunk\n");
      pass->ok = false;
      return;
    }
    g.stringTable = data;
    g.stringCount = GameData_U32(data);
    ++g_gameDataStringsStamp;
  } else if (tag == ChunkTag("GEN7") || tag == ChunkTag("GEN8") || tag == ChunkTag("GENL")) {
    DebugConsole->Output("Get Header Information\n");
    g.headerChunk = data;
    g.headerLength = length;
    if (!ReadHeaderFields(data, length)) {
      pass->ok = false;
      return;
    }
    const GameHeader& hd = g_gameHeader;
    if ((hd.version >= 8 && (hd.flags & 0x1000)) || g_startupSettings.returnToLauncher) {
      g_startupSettings.steam = true;
    }
    // Older headers hold no window size, so the surface keeps its own size instead of taking the
    // 800 by 480 default.
    if (hd.version >= 8) {
      g_runState.applicationSurface.width = static_cast<int>(hd.windowWidth);
      g_runState.applicationSurface.height = static_cast<int>(hd.windowHeight);
    }
    g.resourceFormatLevel = 800;
    DebugConsole->Output("InitTWLFunctions\n");
    InitTWLFunctions();
  } else if (tag == ChunkTag("CODE")) {
    DebugConsole->Output("Code_Load()\n");
    if (!GameData_TableFits(data, length)) {
      DebugConsole->Output("The game data is damaged: the code table does not fit its chunk\n");
      pass->ok = false;
      return;
    }
    g.codePresent = true;
    g.codeTable = data;
    g.codeCount = GameData_U32(data);
  } else if (tag == ChunkTag("VARI")) {
    DebugConsole->Output("VARI_Load()\n");
    VARI_Load(data, length, g.bytes);
  }
}

}  // namespace

bool GameData_ReadHeader(const uint8_t* data, uint32_t size) {
  // Data whose length does not match is passed over and counts as success; RunnerLoadGame has
  // already turned such a file away with a message.
  if (!GameData_HasMatchingLength(data, size)) return true;
  HeaderPass pass;
  if (!GameData_WalkChunks(const_cast<uint8_t*>(data), size, VisitHeaderPass, &pass)) return false;
  return pass.ok;
}

// ---------------------------------------------------------------------------
// Second pass

namespace {

// The two marks are collected while the walk goes on, so the log shows all the chunks, and
// GameData_ProcessChunks fails at the end if either is set.
struct ChunkPass {
  bool unknownChunk = false;
  bool damaged = false;
};

// Hands each chunk to the loader for its tag. The loaders also get the start of the whole data as
// base, because a chunk alone does not cover offsets counted from there. An empty chunk is logged
// and skipped, even if its tag is unknown.
void VisitChunkPass(void* context, uint32_t tag, uint8_t* data, uint32_t length) {
  auto* pass = static_cast<ChunkPass*>(context);
  const uint8_t* base = g_gameData.bytes;
  DebugConsole->Output("Process Chunk: %s   %d\n", GameData_TagText(tag).c_str(), static_cast<int>(length));
  if (length == 0) return;
  // The options chunk stands before the sound chunks and chooses their reader.
  const bool newAudio = g_gameOptions.newAudio;
  if (tag == ChunkTag("GEN8") || tag == ChunkTag("GEN7") || tag == ChunkTag("GENL")) {
    if (!GameData_ApplyHeader(data, length)) pass->damaged = true;
  } else if (tag == ChunkTag("OPTN")) {
    // The window takes the colour of options that were read whole.
    if (Option_Load(data, length)) Window_SetColour(g_gameOptions.windowColour);
  } else if (tag == ChunkTag("EXTN")) {
    if (!Extension_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("SOND")) {
    const bool read = newAudio ? Audio_Load(data, length, base) : Sound_Init(data, length, base);
    if (!read) pass->damaged = true;
  } else if (tag == ChunkTag("AGRP")) {
    if (newAudio && !AudioGroup_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("SPRT")) {
    if (!Sprite_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("BGND")) {
    Background_Load(data, length, base);
  } else if (tag == ChunkTag("PATH")) {
    if (!Path_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("SCPT")) {
    Script_Load(data, length, base);
  } else if (tag == ChunkTag("SHDR")) {
    if (!Shader_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("FONT")) {
    Font_Load(data, length, base);
  } else if (tag == ChunkTag("TMLN")) {
    if (!TimeLine_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("OBJT")) {
    if (!Object_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("ROOM")) {
    if (!Room_Load(data, length, base)) pass->damaged = true;
  } else if (tag == ChunkTag("TPAG")) {
    // Only remembered here: the page entries are rewritten once the textures have ids.
    // GameData_LoadTextures does that, so this chunk has to come before TXTR.
    g_gameData.pageChunk = data;
    g_gameData.pageChunkLength = length;
  } else if (tag == ChunkTag("TXTR")) {
    GameData_LoadTextures(data, length);
  } else if (tag == ChunkTag("CODE")) {
    Code_LoadChunk(data, length, base);
  } else if (tag == ChunkTag("FUNC")) {
    FUNC_Load(data, length, base);
  } else if (tag == ChunkTag("AUDO")) {
    const bool read = newAudio ? Audio_WAVs(data, length, base) : Wave_Init(data, length, base);
    if (!read) pass->damaged = true;
  } else if (tag == ChunkTag("VARI") || tag == ChunkTag("STRG") || tag == ChunkTag("DAFL") ||
             tag == ChunkTag("STAT") || tag == ChunkTag("HELP")) {
    // read by the first pass, or nothing to read
  } else {
    DebugConsole->Output("unknown Chunk %s:%d\n", GameData_TagText(tag).c_str(), static_cast<int>(tag));
    pass->unknownChunk = true;
  }
}

}  // namespace

bool LoadGameData() {
  DebugConsole->Output("LoadGameData()\n");
  return GameData_ProcessChunks(g_gameData.bytes, g_gameData.size);
}

// Empties the resource tables, fills them from the chunks, verifies the code and finally gives the
// linked entries their ids. The ids come last because they are looked up by name, after the walk
// has loaded what the data defines.
bool GameData_ProcessChunks(const uint8_t* data, uint32_t size) {
  DebugConsole->Output("initialise everything!\n");
  // Whatever an earlier game left is removed first, so that its resources do not mix with the new
  // ones.
  Sound_ClearList();
  Sprite_DeleteAll();
  Background_DeleteAll();
  Path_FreeAll();
  Script_Init();
  Font_Init();
  TimeLine_Init();
  Object_Init();
  Room_InitTables();
  Option_InitDefaults();

  GameLinkRecord* link = g_gameData.link;
  // Without a link record both counts are 0.
  Variable_SetSlotCounts(link ? link->globalSlotCount : 0, link ? link->instanceSlotCount : 0);

  ChunkPass pass;
  if (GameData_HasMatchingLength(data, size)) {
    if (!GameData_WalkChunks(const_cast<uint8_t*>(data), size, VisitChunkPass, &pass)) return false;
  }
  if (g_javaScriptMode) JS_PublishResourceNames();
  // No code runs before every record of it is checked.
  if (std::string message; !CODE_Verify(&message)) {
    Error_Show(message.c_str(), true);
    return false;
  }

  if (link) {
    // Both lists end with a null pointer, and either list may be missing. A function whose name is
    // not found keeps the index -1 unless the lookup sets another.
    for (LinkVariableEntry** v = link->variables; v && *v; ++v) (*v)->id = CodeVariable_GetId((*v)->name);
    for (LinkFunctionEntry** f = link->functions; f && *f; ++f) {
      int id = -1;
      Function_Find((*f)->name, &id);
      (*f)->index = id;
    }
  }
  return !pass.unknownChunk && !pass.damaged;
}

// Copies what the running game needs from the header: the game's id, the instance and tile id
// counters, the room order and the script mode. It reads the raw bytes again and does not depend
// on g_gameHeader. A header under 60 bytes changes nothing and is no error here.
bool GameData_ApplyHeader(const uint8_t* header, uint32_t length) {
  GameDataState& g = g_gameData;
  if (length < 60) return true;
  g.headerChunk = header;
  g.headerLength = length;
  g.bytecodeVersion = header[1];
  const int v = g.bytecodeVersion;
  g_runState.gameId = static_cast<int>(GameData_U32(header + 20));
  std::memcpy(g_runState.gameIdentifier, header + 24, 16);
  Instance_SetIdCounters(GameData_U32(header + 12), GameData_U32(header + 16));
  const uint32_t order = RoomOrderOffset(v);
  // A header that ends before its order list has no room order.
  bool ok = true;
  // Four bytes past the offset are the least a list needs. For version 13 that means a chunk of
  // 128 bytes or more.
  if (length >= order + 4) ok = Room_LoadOrder(header + order, length - order, v);
  if (v >= 8 && length >= 72 && (GameData_U32(header + 68) & 0x8000)) {
    g_javaScriptMode = true;
    // The mode is set before the JIT is told of the change, and both come before the JavaScript
    // runtime starts.
    VM_JitFlagsChanged();
    JS_InitRuntime();
  }
  return ok;
}

// Creates one texture for each table entry, then replaces the page number in every page entry by
// the id of its texture. A bad entry is no failure: its id stays -1 and the rest still load.
bool GameData_LoadTextures(uint8_t* data, uint32_t length) {
  GameDataState& g = g_gameData;
  g.textureIds.clear();
  if (!GameData_TableFits(data, length)) {
    DebugConsole->Output("The game data is damaged: the texture table does not fit its chunk\n");
    return true;
  }
  const uint32_t n = GameData_U32(data);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t entry = GameData_U32(data + 4 + i * 4);
    int id = -1;
    // Both words at the entry must lie inside the data and behind the 8-byte FORM head.
    if (entry >= 8 && entry <= g.size - 8) {
      const uint32_t flags = GameData_U32(g.bytes + entry);
      const uint32_t image = GameData_U32(g.bytes + entry + 4);
      // The image may use at most what is left of the container.
      if (image > 0 && image < g.size) id = Texture_CreateFromData(g.bytes + image, g.size - image, flags & 1);
    }
    // Added even when creation failed, so that a texture's place in the list still equals its page
    // number; skipping one would shift all those after it.
    g.textureIds.push_back(id);
  }
  if (g.pageChunk && GameData_TableFits(g.pageChunk, g.pageChunkLength)) {
    const uint32_t count = GameData_U32(g.pageChunk);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = GameData_U32(g.pageChunk + 4 + i * 4);
      if (offset == 0) continue;
      // The page number is a 2-byte field at 20 in its entry, so 22 bytes must remain.
      if (offset > g.size - 22) {
        DebugConsole->Output("what!!!!\n");
        continue;
      }
      uint8_t* field = g.bytes + offset + 20;
      int16_t page;
      // Copied byte by byte because the field need not be aligned for a 16-bit read.
      std::memcpy(&page, field, 2);
      if (page >= 0 && static_cast<uint32_t>(page) < n) {
        // With the ids 5 and 7, an entry on page 1 now holds 7. The field then no longer holds a
        // page number, so this may run only once over the same bytes; a second run would take the
        // 7 for a page.
        const int16_t id = static_cast<int16_t>(g.textureIds[page] & 0xFFFF);
        std::memcpy(field, &id, 2);
      } else {
        DebugConsole->Output("what!!!!\n");
      }
    }
  }
  return true;
}

namespace {

// The asynchronous system event: pads found and lost, among others.
constexpr int kAsyncSystemEvent = 75;

// Some object has code for the event itself (an object inheriting it has
// a parent that has).
bool AnyObjectHasEvent(int type, int subtype) {
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) {
    // The first object with the event settles the answer, so the search stops there.
    if (o->GetEvent(type, subtype)) return true;
  }
  return false;
}

}  // namespace

bool PrepareGame() {
  struct Step {
    const char* line;
    bool (*run)();
    const char* failure;
  };
  // The steps run in this order and the first failure ends the preparation. Constants come before
  // the scripts, time lines and objects, whose code can refer to them.
  static const Step steps[] = {
      {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
      {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
      {"Room_Prepare() \n", Room_Prepare, nullptr},
      {"Sound_Prepare() \n",
       [] {
         // A game without sounds opens the audio device when it first uses it.
         Sound_InitSystem(Sound_AnyInGame());
         return Sound_Prepare();
       },
       "Failed to prepare the sounds."},
  };
  for (const Step& step : steps) {
    DebugConsole->Output("%s", step.line);
    if (!step.run()) {
      Common_ShowMessage(step.failure);
      return false;
    }
  }
  // Asked only now, when the objects have been prepared and their events can be looked up.
  XInput_GameLoaded(AnyObjectHasEvent(EVENT_OTHER, kAsyncSystemEvent));
  Audio_Prepare();
  DebugConsole->Output("InitGraphics() \n");
  DebugConsole->Output("Finished PrepareGame() \n");
  return true;
}

// Releases the loaded data with everything held beside it and resets the record, so that no
// pointer to the string table, header or page chunk outlives the bytes. Resources made from the
// data are not all freed here; the other tables are emptied when the next game's chunks are
// processed.
void GameData_Free() {
  GameDataState& g = g_gameData;
  Path_FreeAll();
  TimeLine_Unload();
  MemoryManager_Free(g.bytes);
  MemoryManager_Free(g.debugBytes);
  delete g.link;
  IniFile_Destroy(g.options);
  // Copied out before the reset and put back after it, since the path must survive from one game
  // to the next.
  const std::string returnPath = g.returnPath;
  g = GameDataState{};
  g.returnPath = returnPath;
}
