// Handlers of the tile functions of the "Graphic.." group: the tiles of the
// current room queried, changed, added and deleted one at a time by id, or a
// whole layer (every tile of one depth) at a time. Room drawing sorts the
// tiles by depth each frame, so changes show at the next frame.
#include <vector>

#include "core/args.h"
#include "core/value.h"
#include "draw/background.h"
#include "draw/graphic_functions.h"
#include "world/error_report.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

constexpr char kMissingTile[] = "Tile does not exist.";

// Null while there is no current room, so each caller tests it before use.
CRoom* Room() { return g_runState.currentRoom; }

// The tile named by the id in argument 0, after the message when there is
// none.
RoomTile* LookUp(const RValue* args) {
  const int32_t id = Arg_GetInt32(args, 0);
  CRoom* room = Room();
  // Having no room and having no such tile both end as index -1, so they give the same message.
  const int32_t index = room ? room->FindTile(id) : -1;
  if (index < 0) {
    Error_ShowAction(kMissingTile, false);
    return nullptr;
  }
  // Points into the room's own array, so a change made through it alters the tile in place.
  return &room->tiles[index];
}

// Shared body of the one-value queries: finds the tile by argument 0 and passes it to field, whose
// value is returned as a real. When the tile is missing, field is not called and the result is 0.
template <typename Field>
void Get(RValue* result, int argc, RValue* args, Field field) {
  const HandlerArgs<1> a(argc, args);
  const RoomTile* tile = LookUp(a);
  RValue_SetReal(result, tile ? static_cast<double>(field(*tile)) : 0.0);
}

// Shared body of the setters. N is the argument count including the tile id, so change reads its
// values from index 1 on. It runs only when the tile was found, and no result is written.
template <int N, typename Change>
void Set(int argc, RValue* args, Change change) {
  const HandlerArgs<N> a(argc, args);
  if (RoomTile* tile = LookUp(a)) change(*tile, static_cast<const RValue*>(a));
}

// The ids as an array: one element holding 0 when none matched.
void IdArray(RValue* result, const std::vector<double>& ids) {
  // A query without matches still returns an array of length 1, so a caller can't detect it by
  // testing for length 0.
  if (ids.empty()) {
    const double zero = 0.0;
    Array_CreateReals(result, 1, &zero);
    return;
  }
  Array_CreateReals(result, static_cast<int>(ids.size()), ids.data());
}

}  // namespace

QZ_HANDLER(F_TileGetX) {
  Get(result, argc, args, [](const RoomTile& t) { return t.x; });
}
QZ_HANDLER(F_TileGetY) {
  Get(result, argc, args, [](const RoomTile& t) { return t.y; });
}
QZ_HANDLER(F_TileGetLeft) {
  Get(result, argc, args, [](const RoomTile& t) { return t.left; });
}
QZ_HANDLER(F_TileGetTop) {
  Get(result, argc, args, [](const RoomTile& t) { return t.top; });
}
QZ_HANDLER(F_TileGetWidth) {
  Get(result, argc, args, [](const RoomTile& t) { return t.width; });
}
QZ_HANDLER(F_TileGetHeight) {
  Get(result, argc, args, [](const RoomTile& t) { return t.height; });
}
QZ_HANDLER(F_TileGetDepth) {
  Get(result, argc, args, [](const RoomTile& t) { return t.depth; });
}
QZ_HANDLER(F_TileGetVisible) {
  Get(result, argc, args, [](const RoomTile& t) { return t.visible ? 1 : 0; });
}
QZ_HANDLER(F_TileGetXScale) {
  Get(result, argc, args, [](const RoomTile& t) { return t.xscale; });
}
QZ_HANDLER(F_TileGetYScale) {
  Get(result, argc, args, [](const RoomTile& t) { return t.yscale; });
}
QZ_HANDLER(F_TileGetBlend) {
  Get(result, argc, args, [](const RoomTile& t) { return t.blend; });
}
QZ_HANDLER(F_TileGetAlpha) {
  Get(result, argc, args, [](const RoomTile& t) { return t.alpha; });
}
QZ_HANDLER(F_TileGetBackground) {
  Get(result, argc, args, [](const RoomTile& t) { return t.background; });
}

QZ_HANDLER(F_TileSetVisible) {
  Set<2>(argc, args, [](RoomTile& t, const RValue* a) { t.visible = Arg_GetBool(a, 1) ? 1 : 0; });
}
QZ_HANDLER(F_TileSetBackground) {
  Set<2>(argc, args, [](RoomTile& t, const RValue* a) { t.background = Arg_GetInt32(a, 1); });
}
// The rectangle within the background is stored as given, with no check against the background's
// size.
QZ_HANDLER(F_TileSetRegion) {
  Set<5>(argc, args, [](RoomTile& t, const RValue* a) {
    t.left = Arg_GetInt32(a, 1);
    t.top = Arg_GetInt32(a, 2);
    t.width = Arg_GetInt32(a, 3);
    t.height = Arg_GetInt32(a, 4);
  });
}
QZ_HANDLER(F_TileSetPosition) {
  Set<3>(argc, args, [](RoomTile& t, const RValue* a) {
    t.x = Arg_GetFloat(a, 1);
    t.y = Arg_GetFloat(a, 2);
  });
}
// Depth is also what assigns a tile to a layer, so this moves the tile out of its old layer and
// into the one at the new depth.
QZ_HANDLER(F_TileSetDepth) {
  Set<2>(argc, args, [](RoomTile& t, const RValue* a) { t.depth = Arg_GetFloat(a, 1); });
}
QZ_HANDLER(F_TileSetScale) {
  Set<3>(argc, args, [](RoomTile& t, const RValue* a) {
    t.xscale = Arg_GetFloat(a, 1);
    t.yscale = Arg_GetFloat(a, 2);
  });
}
QZ_HANDLER(F_TileSetBlend) {
  Set<2>(argc, args, [](RoomTile& t, const RValue* a) { t.blend = Arg_GetInt32(a, 1); });
}
QZ_HANDLER(F_TileSetAlpha) {
  Set<2>(argc, args, [](RoomTile& t, const RValue* a) { t.alpha = Arg_GetFloat(a, 1); });
}

QZ_HANDLER(F_TileGetCount) {
  const CRoom* room = Room();
  RValue_SetReal(result, room ? room->tileCount : 0);
}

// The argument is a position from 0 to count - 1, not an id. A position outside that range, or no
// room, gives -1.
QZ_HANDLER(F_TileGetId) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  const CRoom* room = Room();
  const bool inside = room && index >= 0 && index < room->tileCount;
  RValue_SetReal(result, inside ? room->tiles[index].id : -1);
}

// A room without tiles returns before the argument count is tested, leaving result untouched. Past
// that point at least one id exists, so IdArray's single 0 can't come from here.
QZ_HANDLER(F_TileGetIds) {
  const CRoom* room = Room();
  if (!room || room->tileCount == 0) return;
  if (argc != 0) {
    Error_ShowAction("Incorrect argument count", false);
    return;
  }
  std::vector<double> ids;
  for (int32_t i = 0; i < room->tileCount; ++i) ids.push_back(room->tiles[i].id);
  IdArray(result, ids);
}

QZ_HANDLER(F_TileGetIdsAtDepth) {
  const HandlerArgs<1> a(argc, args);
  const float depth = Arg_GetFloat(a, 0);
  const CRoom* room = Room();
  if (!room || room->tileCount == 0) return;
  std::vector<double> ids;
  for (int32_t i = 0; i < room->tileCount; ++i) {
    // An exact comparison, which works because F_TileSetDepth and F_TileAdd read depths through
    // the same Arg_GetFloat. A depth of 0.1 is rounded to the same float on both sides.
    if (room->tiles[i].depth == depth) ids.push_back(room->tiles[i].id);
  }
  IdArray(result, ids);
}

QZ_HANDLER(F_TileAdd) {
  const HandlerArgs<8> a(argc, args);
  // Set first so that the early returns below, for a missing background or no room, give -1.
  RValue_SetReal(result, -1.0);
  const int32_t background = Arg_GetInt32(a, 0);
  if (!Background_Exists(background)) {
    Error_ShowAction("Background does not exist.", false);
    return;
  }
  CRoom* room = Room();
  if (!room) return;
  RoomTile tile;
  tile.background = background;
  tile.left = Arg_GetInt32(a, 1);
  tile.top = Arg_GetInt32(a, 2);
  tile.width = Arg_GetInt32(a, 3);
  tile.height = Arg_GetInt32(a, 4);
  tile.x = Arg_GetFloat(a, 5);
  tile.y = Arg_GetFloat(a, 6);
  tile.depth = Arg_GetFloat(a, 7);
  // The arguments don't cover these fields, so a new tile starts unscaled, opaque and visible.
  tile.xscale = 1.0f;
  tile.yscale = 1.0f;
  tile.blend = 0xFFFFFF;
  tile.alpha = 1.0f;
  tile.visible = 1;
  const int32_t index = room->AddTile(tile);
  // AddTile returns a position in the array. Scripts work with ids, so the id is read back from
  // the stored tile.
  RValue_SetReal(result, room->tiles[index].id);
}

QZ_HANDLER(F_TileExists) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  CRoom* room = Room();
  // A missing tile is a normal answer here, so FindTile is called directly and LookUp's error
  // message is avoided.
  RValue_SetReal(result, room && room->FindTile(id) >= 0 ? 1.0 : 0.0);
}

QZ_HANDLER(F_TileDelete) {
  const HandlerArgs<1> a(argc, args);
  // DeleteTile takes a position, which is recovered by subtracting the array's start from the
  // pointer: a tile at tiles + 3 gives 3. Room() can't be null here because LookUp found a tile in
  // it.
  if (const RoomTile* tile = LookUp(a)) Room()->DeleteTile(static_cast<int32_t>(tile - Room()->tiles));
}

// Like the other layer changes below, this does nothing and shows no message when there is no
// room.
QZ_HANDLER(F_TileLayerHide) {
  const HandlerArgs<1> a(argc, args);
  const float depth = Arg_GetFloat(a, 0);
  if (CRoom* room = Room()) room->HideTileLayer(depth);
}

QZ_HANDLER(F_TileLayerShow) {
  const HandlerArgs<1> a(argc, args);
  const float depth = Arg_GetFloat(a, 0);
  if (CRoom* room = Room()) room->ShowTileLayer(depth);
}

QZ_HANDLER(F_TileLayerDelete) {
  const HandlerArgs<1> a(argc, args);
  const float depth = Arg_GetFloat(a, 0);
  if (CRoom* room = Room()) room->DeleteTileLayer(depth);
}

// The second and third arguments are offsets passed on to the room, not a new position.
QZ_HANDLER(F_TileLayerShift) {
  const HandlerArgs<3> a(argc, args);
  const float depth = Arg_GetFloat(a, 0), dx = Arg_GetFloat(a, 1), dy = Arg_GetFloat(a, 2);
  if (CRoom* room = Room()) room->ShiftTileLayer(depth, dx, dy);
}

// FindTileAt gives an array position, which is turned into the tile's id. The -1 set beforehand
// stays when nothing is found or there is no room.
QZ_HANDLER(F_TileLayerFind) {
  const HandlerArgs<3> a(argc, args);
  RValue_SetReal(result, -1.0);
  const float depth = Arg_GetFloat(a, 0), x = Arg_GetFloat(a, 1), y = Arg_GetFloat(a, 2);
  CRoom* room = Room();
  const int32_t index = room ? room->FindTileAt(depth, x, y) : -1;
  if (index >= 0) RValue_SetReal(result, room->tiles[index].id);
}

QZ_HANDLER(F_TileLayerDeleteAt) {
  const HandlerArgs<3> a(argc, args);
  const float depth = Arg_GetFloat(a, 0), x = Arg_GetFloat(a, 1), y = Arg_GetFloat(a, 2);
  if (CRoom* room = Room()) room->DeleteTileLayerAt(depth, x, y);
}

// Takes the layer's present depth first and its new depth second.
QZ_HANDLER(F_TileLayerDepth) {
  const HandlerArgs<2> a(argc, args);
  const float depth = Arg_GetFloat(a, 0), newDepth = Arg_GetFloat(a, 1);
  if (CRoom* room = Room()) room->SetTileLayerDepth(depth, newDepth);
}
