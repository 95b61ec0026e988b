// The asynchronous stage: the request list's progress and results become
// asynchronous events, with async_load naming the map handed to the game.
#include "vm/builtin_variables.h"
#include "ds/ds_api.h"
#include "ds/ds_tables.h"
#include "io/async_request.h"
#include "io/external_call.h"
#include "io/io_startup.h"
#include "io/network.h"
#include "world/event.h"
#include "world/event_dispatch.h"
#include "world/event_walk.h"

namespace {

constexpr int kAsyncHttp = 62;

bool IsAsyncSubtype(int subtype) {
  return (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
}

// The event with the map as async_load; the map is destroyed afterwards,
// unless the game already did.
void RaiseWithMap(int subtype, int32_t map) {
  g_heldVariables.asyncLoad = map;
  if (subtype >= OTHER_ASYNC_FIRST) Event_PerformAsync(subtype);
  if (g_heldVariables.asyncLoad >= 0) DsMap_Destroy(g_heldVariables.asyncLoad);
  g_heldVariables.asyncLoad = -1;
}

void Deliver(HTTP_REQ_CONTEXT* request) {
  g_heldVariables.asyncLoad = -1;
  int32_t map = -1;
  int subtype = -1;
  if (request->completion) subtype = request->completion(request, request->userData, &map);
  RaiseWithMap(subtype, map);
  if (request->cleanup) request->cleanup(request);
  delete request;
}

bool Listed(const HTTP_REQ_CONTEXT* request) {
  for (const HTTP_REQ_CONTEXT* r = g_asyncRequests; r; r = r->next) {
    if (r == request) return true;
  }
  return false;
}

}  // namespace

// The network event, with the map as async_load; a connection's type-3
// event runs straight (also while a room change is pending).
void Event_RaiseNetwork(int32_t type, int32_t map) {
  const int32_t before = g_heldVariables.asyncLoad;
  g_heldVariables.asyncLoad = map;
  Event_Walk(EVENT_OTHER, kNetworkEvent, [type](CInstance* inst) {
    if (type == 3) {
      PerformEvent(inst, inst, inst->objectIndex, EVENT_OTHER, kNetworkEvent);
    } else {
      Event_PerformForInstance(inst, inst, EVENT_OTHER, kNetworkEvent);
    }
  });
  g_heldVariables.asyncLoad = before;
}

int HTTP_MakeProgressMap(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  *outMap = DsApi_MapCreateFromEntries({{"id", static_cast<double>(request->id), nullptr},
                                        {"status", 1.0, nullptr},
                                        {"url", 0.0, request->url ? request->url : ""},
                                        {"contentLength", static_cast<double>(request->contentLength), nullptr},
                                        {"sizeDownloaded", static_cast<double>(request->received), nullptr}});
  return kAsyncHttp;
}

void Event_PerformAsync(int subtype) {
  if (!IsAsyncSubtype(subtype)) return;
  // Straight to PerformEvent: these run even while a room change is pending.
  Event_Walk(EVENT_OTHER, subtype, [subtype](CInstance* inst) {
    PerformEvent(inst, inst, inst->objectIndex, EVENT_OTHER, subtype);
  });
}

void HandleAsync() {
  HTTP_PollThreads();
  External_TakePostedEvents();
  // Each record is visited once a frame. After a finished one is taken off,
  // the walk goes on after the record before it, or from the head when the
  // events took that one off too.
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* request = g_asyncRequests;
  while (request) {
    if (!request->active) {
      previous = request;
      request = request->next;
      continue;
    }
    if (request->perFrame) request->perFrame(request);
    if (request->state == kAsyncStateReceiving) {
      if (request->completion) {
        int32_t map = -1;
        const int subtype = HTTP_MakeProgressMap(request, request->userData, &map);
        RaiseWithMap(subtype, map);
      }
    } else if (request->state == kAsyncStateDone) {
      Async_Unlink(request);
      Deliver(request);
      if (previous && !Listed(previous)) previous = nullptr;
      request = previous ? previous->next : g_asyncRequests;
      continue;
    }
    previous = request;
    request = request->next;
  }
}
