// The records of a saved game below the room table: a room (its fields,
// background slots, views, run-time tiles and both instance lists), an
// instance, and an instance's named variables. CRoom::SaveState and
// LoadState, CInstance::SaveState and LoadState and CVariableList::Save and
// Load are defined with these.
//
// Loading builds free-standing records: a loaded room's instances are in its
// lists only, in no object list, id map or layer; the caller decides what joins
// the running game once the whole stream has been read.
#pragma once

#include <cstdint>

class SaveReader;
class SaveWriter;
struct RoomBackground;
struct RoomView;
struct RoomTile;

// The fewest bytes a record takes in the stream (alignment 1), for checking
// counts against the bytes that remain.
constexpr int64_t kSavedTileBytes = 14 * 4;
constexpr int64_t kSavedInstanceBytes = 63 * 4;
constexpr int64_t kSavedVariableBytes = 1 + 4;
constexpr int64_t kSavedValueBytes = 4;

void RoomBackground_Save(const RoomBackground& background, SaveWriter& out);
void RoomBackground_Load(RoomBackground* background, SaveReader& in);
void RoomView_Save(const RoomView& view, SaveWriter& out);
void RoomView_Load(RoomView* view, SaveReader& in);
void RoomTile_Save(const RoomTile& tile, SaveWriter& out);
void RoomTile_Load(RoomTile* tile, SaveReader& in);
