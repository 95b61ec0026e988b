/*
 * Keeps the global list of requests, which link themselves in when constructed. A posted event is
 * a record that is already done: its payload is read by the completion callback and freed by the
 * cleanup hook.
 */
#include "io/async_request.h"

#include <cstring>

#include "core/memory_manager.h"
#include "ds/buffer_table.h"
#include "ds/ds_tables.h"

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
  if (responseHeaders != -1) DsMap_Destroy(responseHeaders);
}

bool Async_Unlink(HTTP_REQ_CONTEXT* request) {
  // Walks the links instead of the records, so the head needs no special case.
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
    // The head moves on before the hook runs, so the list no longer holds the record being cleaned
    // up and deleted.
    g_asyncRequests = request->next;
    if (request->cleanup) request->cleanup(request);
    delete request;
  }
}

void Async_RemoveRequest(HTTP_REQ_CONTEXT* request) {
  if (Async_Unlink(request)) delete request;
}

void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t subtype) {
  auto* payload = static_cast<AsyncEventPayload*>(QZ_ALLOC(sizeof(AsyncEventPayload)));
  *payload = AsyncEventPayload{mapId, subtype, bufferId};
  auto* request =
      new HTTP_REQ_CONTEXT(nullptr, 0, Async_EventPayloadCallback, Async_EventPayloadFree, payload, true);
  // The constructor leaves a record in the new state; this one has no work to wait for.
  request->state = kAsyncStateDone;
}

void Async_PostEvent(int32_t mapId, int32_t subtype) { Async_PostEventWithBuffer(mapId, -1, subtype); }

int32_t Async_EventPayloadCallback(HTTP_REQ_CONTEXT*, void* data, int32_t* mapId) {
  const auto* payload = static_cast<const AsyncEventPayload*>(data);
  *mapId = payload->mapId;
  return payload->subtype;
}

// The map is destroyed here and not in the callback, because the event still needs it after the
// callback has returned its id.
void Async_EventPayloadFree(HTTP_REQ_CONTEXT* request) {
  auto* payload = static_cast<AsyncEventPayload*>(request->userData);
  if (!payload) return;
  DsMap_Destroy(payload->mapId);
  if (payload->bufferId >= 0) Buffer_Free(payload->bufferId);
  MemoryManager_Free(payload);
  // A second call finds null and returns early, so nothing is freed twice.
  request->userData = nullptr;
}
