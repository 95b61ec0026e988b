// How the run-time's own code (not the game's scripts) builds and fills the
// data structures it hands to the game: the maps of asynchronous events, the
// lists and queues of the store. Most of these lay out the arguments of a
// script call and run the ds_* handler, so that checks, messages and results
// are the script functions' own.
#pragma once

#include <cstdint>
#include <initializer_list>

struct RValue;

// One entry of a map built in one call: a value text when not null, else the
// number as a real.
struct DsMapEntry {
  const char* key;
  double number;
  const char* text;
};

// A new map (4096 buckets) holding the entries in order; the first entry of a
// key wins. A count of 0 or below gives an empty map. Returns its id.
int32_t DsApi_MapCreateFromEntries(int32_t count, const DsMapEntry* entries);
int32_t DsApi_MapCreateFromEntries(std::initializer_list<DsMapEntry> entries);
// The form handed to extension packages: count, then per entry a key text
// pointer, a double and a value text pointer (or null).
int32_t DsApi_ExtMapCreateFromEntries(int32_t count, ...);

int32_t DsApi_MapCreate();
void DsApi_MapDestroy(int32_t map);
void DsApi_MapClear(int32_t map);
void DsApi_MapAddInt(int32_t map, const char* key, int32_t value);
void DsApi_MapAddDouble(int32_t map, const char* key, double value);
void DsApi_MapAddInt64(int32_t map, const char* key, int64_t value);
void DsApi_MapAddString(int32_t map, const char* key, const char* value);
void DsApi_MapAddList(int32_t map, const char* key, int32_t list);
// Straight into the map when the key is new: true when added. An id that
// names no map adds nothing and gives false.
bool DsApi_MapPutNumber(int32_t map, const char* key, double value);
bool DsApi_MapPutString(int32_t map, const char* key, const char* value);

int32_t DsApi_ListCreate();
void DsApi_ListClear(int32_t list);
void DsApi_ListAddInt64(int32_t list, int64_t value);
// Appends the map id and marks it, so that destroying the list destroys it.
void DsApi_ListAddMap(int32_t list, int32_t map);

// One queue item: a pointer value when the pointer is not null, else the
// number as a real.
struct DsQueueItem {
  double number;
  void* pointer;
};

int32_t DsApi_QueueCreate();
void DsApi_QueueEnqueue(int32_t queue, int32_t count, const DsQueueItem* items);
void DsApi_QueueEnqueue(int32_t queue, std::initializer_list<DsQueueItem> items);
void DsApi_QueueDequeue(int32_t queue, RValue* out);
int32_t DsApi_QueueSize(int32_t queue);
void DsApi_QueueClear(int32_t queue);
