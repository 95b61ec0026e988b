#include "io/async_request.h"

#include <cstring>

#include "core/memory_manager.h"

HTTP_REQ_CONTEXT* g_asyncRequests = nullptr;
int32_t Async_RequestCounter = 0;

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t size, Completion complete, Hook clean, void* data,
                                   bool append)
    : completion(complete), cleanup(clean), userData(data), id(Async_RequestCounter++) {
  if (urlText) url = QZ_STRDUP(urlText);
  if (size > 0) {
    buffer = static_cast<uint8_t*>(QZ_ALLOC(static_cast<size_t>(size)));
    std::memset(buffer, 0xFF, static_cast<size_t>(size));
    bufferSize = size;
  }
  if (!append || !g_asyncRequests) {
    next = g_asyncRequests;
    g_asyncRequests = this;
    return;
  }
  HTTP_REQ_CONTEXT* tail = g_asyncRequests;
  while (tail->next) tail = tail->next;
  tail->next = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  MemoryManager_Free(buffer);
  MemoryManager_Free(url);
}

bool Async_Unlink(HTTP_REQ_CONTEXT* request) {
  for (HTTP_REQ_CONTEXT** link = &g_asyncRequests; *link; link = &(*link)->next) {
    if (*link != request) continue;
    *link = request->next;
    request->next = nullptr;
    return true;
  }
  return false;
}

void Async_FreeAll() {
  while (HTTP_REQ_CONTEXT* request = g_asyncRequests) {
    g_asyncRequests = request->next;
    delete request;
  }
}
