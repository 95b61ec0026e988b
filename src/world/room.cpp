#include "world/room.h"

#include "core/memory_manager.h"

CRoom::CRoom() = default;

CRoom::~CRoom() { MemoryManager_Free(caption); }

void CRoom::SetCaption(const char* text) {
  MemoryManager_Free(caption);
  caption = text ? QZ_STRDUP(text) : nullptr;
}
