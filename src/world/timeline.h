// The time line table, indexed by time line id from 0, and its TMLN chunk
// reader. The moments of one time line are CTimeLine's (world/timeline_moments.h).
#pragma once

#include <cstdint>

class CTimeLine;

// Frees any old table; the chunk pass calls it before the TMLN chunk.
void TimeLine_Init();
// Reads the TMLN chunk: a slot count, then one entry offset per slot (0 an
// empty slot). Damaged data gives a message and false, and leaves no table.
bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Prepares every time line's moments; false at the first failure.
bool TimeLine_Prepare();
void TimeLine_Unload();
void TimeLine_Finalize();

int TimeLine_Count();
bool TimeLine_Exists(int index);
// Null when the index names no time line.
CTimeLine* TimeLine_Get(int index);
// The time line's name, "<undefined>" when there is none.
const char* TimeLine_GetName(int index);
// Appends an empty time line named "__newtimeline<id>"; answers its id.
int TimeLine_Add();
// Destroys the time line with its moments; every later one moves down one id
// and the last slot becomes empty (the table keeps its length). False when
// the index names no time line.
bool TimeLine_Delete(int index);
// The lowest index holding a time line with exactly that name, -1 when none.
int TimeLine_Find(const char* name);
