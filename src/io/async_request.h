// The asynchronous request list: every piece of work whose result reaches the
// game later as an asynchronous event is a record on one global singly
// linked list, which the step walks once a frame on the main thread
// (HandleAsync, world/event_dispatch.h).
#pragma once

#include <atomic>
#include <cstdint>

// States the walker reacts to.
constexpr int32_t kAsyncStateNew = 1;
constexpr int32_t kAsyncStateReceiving = 3;
constexpr int32_t kAsyncStateDone = 7;

struct HTTP_REQ_CONTEXT {
  // Stores the id of the map it built in mapId (or leaves -1) and returns
  // the asynchronous event's subtype; below 60 raises nothing.
  using Completion = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId);
  using Hook = void (*)(HTTP_REQ_CONTEXT* request);

  // Takes the next request id and links the record: at the head, or after
  // the tail when append is set and the list is not empty.
  HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, Completion completion, Hook cleanup, void* userData,
                   bool append);
  // Frees the buffer and the address and destroys the response-header map;
  // does not unlink the record.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* next = nullptr;
  uint8_t active = 1;
  // state, received and contentLength are written by an HTTP worker while the
  // walker reads them.
  std::atomic<int32_t> state{kAsyncStateNew};
  Completion completion = nullptr;
  Hook cleanup = nullptr;
  Hook perFrame = nullptr;  // called every frame while listed, before the state is looked at
  void* userData = nullptr;
  char* url = nullptr;
  int32_t id = 0;
  int32_t httpStatus = 200;
  int32_t responseHeaders = -1;
  uint8_t* buffer = nullptr;
  int64_t bufferSize = 0;
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> contentLength{-1};
};

extern HTTP_REQ_CONTEXT* g_asyncRequests;
// Shared by every record and by the subsystems that hand request ids to the
// game.
extern int32_t Async_RequestCounter;

// Unlinks the record from the list; false when it is not on it.
bool Async_Unlink(HTTP_REQ_CONTEXT* request);
// Unlinks and deletes a listed record, which then raises no event; nothing
// for a record that is not on the list.
void Async_RemoveRequest(HTTP_REQ_CONTEXT* request);

// What a posted event carries: the map handed to the game as async_load, the
// event's subtype and a buffer deleted after the event (-1 for none).
struct AsyncEventPayload {
  int32_t mapId;
  int32_t subtype;
  int32_t bufferId;
};

// Raises the Other event of the subtype at the next walk with the map as
// async_load, after every event posted before it; the map is destroyed after
// the event (and the buffer with it).
void Async_PostEvent(int32_t mapId, int32_t subtype);
void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t subtype);
int32_t Async_EventPayloadCallback(HTTP_REQ_CONTEXT* request, void* payload, int32_t* mapId);
// Destroys what the payload still holds (a map already gone is passed over)
// and frees it.
void Async_EventPayloadFree(HTTP_REQ_CONTEXT* request);
// Unlinks every record and deletes it after its cleanup, raising nothing.
void Async_FreeAll();
