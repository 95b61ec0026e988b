/*
 * Writes the whole game state to a buffer or file and brings it back. A save streams the run
 * state, the globals, the rooms and the virtual keys, and the reading side takes them in the same
 * order. A load has two stages: everything is first read into a SavedGame, and only when that
 * succeeds is it applied, so that a damaged stream does not leave a half-loaded game.
 * Game_LoadBuffer and Game_Load merely queue a request, which Game_ProcessQueuedLoad later carries
 * out.
 */
#include "world/save_game.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_manager.h"
#include "vm/variables.h"
#include "vm/vm_errors.h"
#include "core/console.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "io/io_startup.h"
#include "io/load_save.h"
#include "io/virtual_keys.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/layer.h"
#include "world/object.h"
#include "world/object_base.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"
#include "world/save_records.h"
#include "io/save_stream.h"
#include "world/world_startup.h"

namespace {

// Growing buffer a file save starts with.
constexpr int32_t kSaveBufferSize = 131072;

// What waits for the next step: the game's buffer (game_load_buffer) or a
// file's bytes (game_load). The file's buffer is the load's own and never in
// the buffer table, so the game cannot free or change it while it waits.
struct LoadQueue {
  // At most one of the two is set: a queued file refuses a buffer, and queueing a file resets this
  // to -1, which means no buffer.
  int32_t bufferId = -1;
  std::unique_ptr<IBuffer> file;
};
LoadQueue g_queue;

// --- the stream read whole, before any of it is applied ---

struct SavedRunState {
  int32_t version = 0;
  int32_t gameId = 0;
  int32_t room = 0;
  int32_t pendingRoomCode = kRoomCodeNone;
  int32_t transitionKind = 0;
  int32_t score = 0;
  bool showScore = false;
  bool captionFlag = false;
  std::string captionScore;
  int32_t lives = 0;
  bool showLives = false;
  std::string captionLives;
  double health = 0;
  bool showHealth = false;
  std::string captionHealth;
  int32_t cursorSprite = -1;
  int32_t stepCounter = 0;
  bool drawEnabled = true;
};

// Owns the values it has read, and the destructor clears them if the load is given up. Copying is
// barred because two copies would clear the same values.
struct SavedGlobals {
  SavedGlobals() = default;
  SavedGlobals(const SavedGlobals&) = delete;
  SavedGlobals& operator=(const SavedGlobals&) = delete;
  ~SavedGlobals() {
    for (RValue& v : values) RValue_Clear(&v);
  }
  std::vector<RValue> values;
  std::vector<uint8_t> flags;
};

// Holds the rooms until ApplyRooms releases them to the run-time table; if the load fails first,
// they are deleted along with this.
struct SavedRooms {
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  std::vector<std::unique_ptr<CRoom>> rooms;  // null: an empty slot
};

struct SavedGame {
  SavedRunState run;
  SavedGlobals globals;
  SavedRooms rooms;
  std::vector<VirtualKey> keys;
};

int32_t GlobalSlotCount() { return g_globalObject ? g_globalObject->slotCount : 0; }

// The special codes are negative and so cannot clash with a room index; any other value has to
// name a stored room.
bool KnownRoomCode(int32_t code) {
  return code == kRoomCodeNone || code == kRoomCodeEndGame || code == kRoomCodeRestartGame ||
         code == kRoomCodeStop || Room_Exists(code);
}

bool Game_ReadState(SaveReader& in, SavedRunState* s) {
  // The version is checked before the next field is read, as the rest of the layout depends on it.
  // The reads must match Game_WriteRunState field by field, so a field added to one needs the same
  // place in the other.
  s->version = in.S32();
  if (in.ok() && s->version != kSaveGameVersion) in.Fail("it is not of version 851");
  if (!in.ok()) return false;
  s->gameId = in.S32();
  s->room = in.S32();
  s->pendingRoomCode = in.S32();
  s->transitionKind = in.S32();
  s->score = in.S32();
  s->showScore = in.Flag();
  s->captionFlag = in.Flag();
  s->captionScore = in.Text();
  s->lives = in.S32();
  s->showLives = in.Flag();
  s->captionLives = in.Text();
  s->health = in.F64();
  s->showHealth = in.Flag();
  s->captionHealth = in.Text();
  s->cursorSprite = in.S32();
  s->stepCounter = in.S32();
  s->drawEnabled = in.Flag();
  if (!in.ok()) return false;
  // Another game's rooms, objects and variables would be read as this one's.
  if (s->gameId != g_runState.gameId) in.Fail("it was saved by another game");
  // The tick would go to that room after this frame.
  if (!KnownRoomCode(s->pendingRoomCode)) in.Fail("its pending room change names no room");
  return in.ok();
}

bool Variable_LoadGlobals(SaveReader& in, SavedGlobals* g) {
  const int32_t count = in.Count(kSavedValueBytes);
  if (!in.ok()) return false;
  // Values are matched to slots by position alone, so with a different count they could land in
  // the wrong variables or past the last slot.
  if (count != GlobalSlotCount()) {
    // Fatal: the game ends here, unless errors go back to a launching game;
    // either way nothing of this game has changed.
    Runtime_Error("Save game format has changed");
    in.Fail("its global variables do not match the game's");
    return false;
  }
  g->values.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    RValue v;
    if (!in.Value(&v)) return false;
    g->values.push_back(v);
  }
  const int32_t flags = in.Count(4);
  if (!in.ok()) return false;
  g->flags.resize(flags);
  for (uint8_t& f : g->flags) f = in.Flag() ? 1 : 0;
  return in.ok();
}

bool Rooms_LoadState(SaveReader& in, SavedRooms* r, int32_t currentRoom) {
  const int32_t count = in.Count(4);
  r->lastInstanceId = in.S32();
  r->lastTileId = in.S32();
  if (!in.ok()) return false;
  r->rooms.resize(count);
  for (int32_t i = 0; i < count; ++i) {
    // An empty slot is a lone false flag; its pointer stays null and the later rooms keep their
    // index.
    if (!in.Flag()) continue;
    auto room = std::make_unique<CRoom>();
    // The stored layers are the game's own and not in the stream; with them
    // the room's instances find their layers whenever the room is current.
    if (const CRoom* stored = Room_Get(i)) room->CopyLayers(stored->storedLayers);
    const bool read = room->LoadState(in);
    r->rooms[i] = std::move(room);
    if (!read) return false;
  }
  if (!in.ok()) return false;
  // ApplyRooms makes this room the current one, so an index out of range or a slot saved as empty
  // is refused while the running game can still go on.
  if (currentRoom < 0 || currentRoom >= count || !r->rooms[currentRoom]) {
    in.Fail("its current room is not among its rooms");
  }
  return in.ok();
}

bool ReadSavedGame(SaveReader& in, SavedGame* game) {
  // The chain stops at the first part that fails. The run state must come first, because its room
  // number is checked against the rooms.
  return Game_ReadState(in, &game->run) && Variable_LoadGlobals(in, &game->globals) &&
         Rooms_LoadState(in, &game->rooms, game->run.room) && IO_ReadVirtualKeys(in, &game->keys);
}

// --- applying a stream that was read whole ---

void ApplyRunState(const SavedRunState& s) {
  RunState& run = g_runState;
  run.gameId = s.gameId;
  // Only the index is set here; ApplyRooms turns it into the currentRoom pointer, so this has to
  // run before it.
  run.currentRoomIndex = s.room;
  run.pendingRoomCode = s.pendingRoomCode;
  run.transitionKind = s.transitionKind;
  run.score = s.score;
  run.showScore = s.showScore;
  run.captionFlag = s.captionFlag;
  run.captionScore = s.captionScore;
  run.lives = s.lives;
  run.showLives = s.showLives;
  run.captionLives = s.captionLives;
  run.health = s.health;
  run.showHealth = s.showHealth;
  run.captionHealth = s.captionHealth;
  run.cursorSprite = s.cursorSprite;
  run.stepCounter = s.stepCounter;
  run.drawEnabled = s.drawEnabled;
}

void ApplyGlobals(SavedGlobals& g) {
  for (size_t i = 0; i < g.values.size(); ++i) {
    RValue& slot = g_globalObject->slots[i];
    RValue_Clear(&slot);
    slot = g.values[i];
    // The value now belongs to the slot; without this the destructor of g would clear it under the
    // live variable.
    RValue_MarkEmpty(&g.values[i]);
  }
  Variable_FreeFlags();
  if (!g.flags.empty()) {
    g_globalVariableFlags = static_cast<uint8_t*>(QZ_ALLOC(g.flags.size()));
    std::memcpy(g_globalVariableFlags, g.flags.data(), g.flags.size());
    g_globalVariableFlagsCount = static_cast<int>(g.flags.size());
  }
}

void JoinCurrentRoom(CRoom* room) {
  // Active instances join their object's list and the id map; deactivated ones go into the id map
  // alone, so they can be found by id but not through their object.
  for (CInstance* inst = room->activeList.first; inst; inst = inst->next) {
    if (!inst->deactivated && inst->object) inst->object->AddInstance(inst);
    if (!Instance_FindById(inst->id)) g_instanceIdHash.Insert(inst->id, inst);
  }
  for (CInstance* inst = room->deactivatedList.first; inst; inst = inst->next) {
    if (!Instance_FindById(inst->id)) g_instanceIdHash.Insert(inst->id, inst);
  }
}

void ApplyRooms(SavedRooms& r) {
  // The old world is taken down before the new rooms go in. The object lists are cleared before
  // RunRooms_SetLength deletes the rooms, so that they do not keep pointers to deleted instances.
  Layer_FreeAll();
  if (CRoom* room = g_runState.currentRoom) {
    room->ClearActive();
    room->ClearDeactivated();
  }
  Object_ClearInstanceLists();
  RunRooms_SetLength(0);
  g_runState.currentRoom = nullptr;
  // Every room has taken its instances along; what is left belongs to none.
  Hash_Clear(g_instanceIdHash, kHashValueDelete);

  // New instances and tiles go on from the saved ids; with the running game's counters they could
  // take ids that the loaded rooms already use.
  Instance_SetIdCounters(static_cast<uint32_t>(r.lastInstanceId), static_cast<uint32_t>(r.lastTileId));
  RunRooms_SetLength(static_cast<int32_t>(r.rooms.size()));
  // Cutting the table to 0 and growing it again left each slot null, so no room is overwritten
  // here; release hands ownership to the table.
  for (size_t i = 0; i < r.rooms.size(); ++i) RunRooms_Set(static_cast<int32_t>(i), r.rooms[i].release());

  CRoom* current = RunRooms_Get(g_runState.currentRoomIndex);
  g_runState.currentRoom = current;
  if (current) JoinCurrentRoom(current);
  Layer_BuildFromRoom(current);
}

// A private copy of the stream's bytes that ends at the used size, with the
// buffer's alignment and position, so that no read can go past what was
// written or wrap around.
std::unique_ptr<IBuffer> StreamCopy(const IBuffer* source) {
  const int32_t used = source->usedSize > 0 ? source->usedSize : 0;
  auto* bytes = static_cast<uint8_t*>(QZ_ALLOC(used > 0 ? used : 1));
  if (used > 0) std::memcpy(bytes, source->data, used);
  auto copy = std::make_unique<Buffer_Standard>(bytes, used, kBufferFixed, source->alignment, true);
  // Reading starts where the source buffer stands, not at byte 0.
  copy->position = source->position;
  copy->wrapPhase = source->wrapPhase;
  return copy;
}

}  // namespace

// --- saving ---

void Game_WriteRunState(SaveWriter& out) {
  const RunState& s = g_runState;
  out.S32(kSaveGameVersion);
  out.S32(s.gameId);
  out.S32(s.currentRoomIndex);
  out.S32(s.pendingRoomCode);
  out.S32(s.transitionKind);
  out.S32(s.score);
  out.Flag(s.showScore);
  out.Flag(s.captionFlag);
  // An unset caption is written as empty text, so the stream does not tell the two apart.
  out.Text(s.captionScore ? s.captionScore->c_str() : "");
  out.S32(s.lives);
  out.Flag(s.showLives);
  out.Text(s.captionLives ? s.captionLives->c_str() : "");
  out.F64(s.health);
  out.Flag(s.showHealth);
  out.Text(s.captionHealth ? s.captionHealth->c_str() : "");
  out.S32(s.cursorSprite);
  out.S32(s.stepCounter);
  out.Flag(s.drawEnabled);
}

void Variable_SaveGlobals(SaveWriter& out) {
  const int32_t count = GlobalSlotCount();
  out.S32(count);
  for (int32_t i = 0; i < count; ++i) out.Value(&g_globalObject->slots[i]);
  const int32_t flags = g_globalVariableFlagsCount;
  out.S32(flags);
  // As many flags follow as the count promises, even when the array is null; otherwise the reader
  // would take the room data for flags.
  for (int32_t i = 0; i < flags; ++i) out.Flag(g_globalVariableFlags && g_globalVariableFlags[i] != 0);
}

void Rooms_SaveState(SaveWriter& out) {
  const int32_t count = RunRooms_Length();
  out.S32(count);
  out.S32(g_lastInstanceId);
  out.S32(g_lastTileId);
  for (int32_t i = 0; i < count; ++i) {
    CRoom* room = RunRooms_Get(i);
    // Empty slots are written too, which keeps the indices: with three slots and only slot 1
    // filled, the stream holds false, true and the room's state, then false.
    out.Flag(room != nullptr);
    if (room) room->SaveState(out);
  }
}

namespace {

enum class SaveOutcome { kWritten, kNotWhole, kUnwritableValue };

SaveOutcome WriteState(IBuffer* buffer) {
  SaveWriter out(buffer);
  // This order is the stream format; ReadSavedGame takes the parts back in the same sequence.
  Game_WriteRunState(out);
  Variable_SaveGlobals(out);
  Rooms_SaveState(out);
  IO_SaveVirtualKeys(out);
  // Asked before ok(), so that this cause is reported even if the stream is incomplete as well.
  if (out.unwritableValue()) return SaveOutcome::kUnwritableValue;
  return out.ok() ? SaveOutcome::kWritten : SaveOutcome::kNotWhole;
}

// A save that did not happen is an error of the game's code, shown and
// logged as such (and seen by the game through error_occurred), so that
// neither the game nor the player takes it for a saved game.
void ReportSaveFailure(const char* function, const std::string& why) {
  const std::string message = std::string(function) + " failed: " + why + "; the game was not saved";
  Error_ShowAction(message.c_str(), false);
}

std::string UnwritableReason() {
  return "the game holds an array that holds itself or is nested more than " + std::to_string(kValueMaxNesting) +
         " deep";
}

}  // namespace

bool Game_WriteState(IBuffer* buffer) { return WriteState(buffer) == SaveOutcome::kWritten; }

bool Game_SaveBuffer(int32_t bufferId) {
  IBuffer* buffer = Buffer_Get(bufferId);
  if (!buffer) return false;
  switch (WriteState(buffer)) {
    case SaveOutcome::kWritten:
      return true;
    case SaveOutcome::kUnwritableValue:
      ReportSaveFailure("game_save_buffer", UnwritableReason());
      return false;
    case SaveOutcome::kNotWhole:
      break;
  }
  DebugConsole->Output("WARNING: Game save failed, the game could not be written into buffer %d\n", bufferId);
  ReportSaveFailure("game_save_buffer", "it does not fit into buffer " + std::to_string(bufferId));
  return false;
}

void Game_Save(const char* name) {
  if (!name) return;
  Buffer_Standard buffer(kSaveBufferSize, kBufferGrow, 1);
  // The state is first built in memory and the file is written only once that is whole, so a
  // failure here leaves an earlier save in place.
  switch (WriteState(&buffer)) {
    case SaveOutcome::kWritten:
      break;
    case SaveOutcome::kUnwritableValue:
      ReportSaveFailure("game_save", UnwritableReason());
      return;
    case SaveOutcome::kNotWhole:
      DebugConsole->Output("WARNING: Game save failed, the game could not be written in full\n");
      ReportSaveFailure("game_save", "it could not be written in full");
      return;
  }
  // The stream ends at the position: a new buffer counts its whole size as used.
  if (!LoadSave_WriteSaveFile(name, buffer.data, static_cast<size_t>(buffer.position))) {
    DebugConsole->Output("WARNING: Game save failed, %s could not be written\n", name);
    ReportSaveFailure("game_save", std::string(name) + " could not be written");
  }
}

// --- loading ---

bool Game_LoadState(IBuffer* buffer) {
  // The reader works on a copy, so the position of the caller's buffer moves only after a
  // successful load, at the end.
  std::unique_ptr<IBuffer> stream = StreamCopy(buffer);
  SaveReader in(stream.get());
  SavedGame game;
  if (!ReadSavedGame(in, &game)) {
    DebugConsole->Output("WARNING: Game load failed, the saved game is damaged (%s); the game goes on unchanged\n",
                         in.reason() ? in.reason() : kSaveEndsEarly);
    return false;
  }
  // From here on the live game is overwritten and there is no way back, so a new check on the
  // stream belongs in the reading stage.
  ApplyRunState(game.run);
  ApplyGlobals(game.globals);
  ApplyRooms(game.rooms);
  IO_SetVirtualKeys(std::move(game.keys));
  IO_Clear();
  buffer->position = stream->position;
  buffer->wrapPhase = stream->wrapPhase;
  return true;
}

bool Game_LoadBuffer(int32_t bufferId) {
  // A queued file wins over a later buffer request, while a buffer queued earlier is simply
  // replaced.
  if (g_queue.file) {
    DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!Buffer_Get(bufferId)) {
    DebugConsole->Output("WARNING: No buffer available for %d\n", bufferId);
    return false;
  }
  // Only the id is kept: what gets loaded is what the buffer holds when the queue is processed.
  g_queue.bufferId = bufferId;
  return true;
}

void Game_Load(const char* name) {
  if (!name) {
    DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
    return;
  }
  std::string path;
  // A file among the saves hides one of the same name in the bundle.
  if (LoadSave_SaveFileExists(name)) {
    path = LoadSave_GetSavePath(name);
  } else if (LoadSave_BundleFileExists(name)) {
    path = LoadSave_GetBundlePath(name);
  }
  size_t size = 0;
  void* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path, &size);
  if (!bytes) {
    DebugConsole->Output("WARNING: Game load failed, %s not found\n", path.empty() ? name : path.c_str());
    return;
  }
  // Checked before the size is cast to int32_t below. Each early return from here on must free the
  // bytes, which pass to the buffer only at the end.
  if (size > static_cast<size_t>(kBufferMaxSize)) {
    MemoryManager_Free(bytes);
    DebugConsole->Output("WARNING: Game load failed, %s is too large\n", path.c_str());
    return;
  }
  if (g_queue.file) {
    MemoryManager_Free(bytes);
    DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return;
  }
  g_queue.file = std::make_unique<Buffer_Standard>(bytes, static_cast<int32_t>(size), kBufferGrow, 1, true);
  g_queue.bufferId = -1;
}

bool Game_ProcessQueuedLoad() {
  std::unique_ptr<IBuffer> file = std::move(g_queue.file);
  const int32_t bufferId = g_queue.bufferId;
  // The request is off the queue before the load starts, so one that fails is not tried again at
  // the next call.
  g_queue.bufferId = -1;
  if (file) return Game_LoadState(file.get());
  if (bufferId < 0) return false;
  // The game may have deleted its buffer since it asked.
  IBuffer* buffer = Buffer_Get(bufferId);
  if (!buffer) {
    DebugConsole->Output("WARNING: No buffer available for %d\n", bufferId);
    return false;
  }
  return Game_LoadState(buffer);
}

void Game_ClearQueuedLoad() {
  // Frees the bytes of a waiting file; a queued buffer belongs to the game, so only its id is
  // forgotten.
  g_queue.file.reset();
  g_queue.bufferId = -1;
}
