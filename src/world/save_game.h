// Saved games. game_save and game_save_buffer write the whole state of the
// running game as one stream of typed buffer items: the run state, the global
// variables, the run-time room table (every room with its instances, records
// in save_records.h) and the virtual keys. game_load and game_load_buffer only
// queue a stream; the step reads it first of all in the next frame
// (Game_ProcessQueuedLoad, world_startup.h), and the game goes on in the loaded
// room without room start or create events.
//
// A stream is read whole and checked before anything of the running game is
// touched: a cut-off, forged or foreign stream is reported and the game goes
// on as it was.
#pragma once

#include <cstdint>

class IBuffer;
class SaveWriter;

constexpr int32_t kSaveGameVersion = 851;

// The stream into a file of the save area.
void Game_Save(const char* name);
// The stream into the game's buffer at its position; false when the id names
// no buffer or the stream could not be written whole.
bool Game_SaveBuffer(int32_t bufferId);
// Reads a file (the save area's, else the program folder's) and queues it.
void Game_Load(const char* name);
// Queues the game's buffer; false when refused.
bool Game_LoadBuffer(int32_t bufferId);

// The four sections, in stream order.
void Game_WriteRunState(SaveWriter& out);
void Variable_SaveGlobals(SaveWriter& out);
void Rooms_SaveState(SaveWriter& out);
// Every section; false when something could not be written whole.
bool Game_WriteState(IBuffer* buffer);
// Reads a stream from the buffer's position (up to its used size). When every
// section checks out the running game takes the saved state, the position
// moves past the stream and the result is true; otherwise the failure is
// reported and nothing changes.
bool Game_LoadState(IBuffer* buffer);

// Forgets a queued load (game end, tests).
void Game_ClearQueuedLoad();
