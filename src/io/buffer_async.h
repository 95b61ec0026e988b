// Asynchronous buffer saves and loads: buffer_save_async and buffer_load_async
// become request records on the asynchronous list, done at the list's next
// walk on the main thread and reported as event 72. Several saves, or several
// loads, gathered between buffer_async_group_begin and buffer_async_group_end
// become one request whose group name is the folder of their files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "io/async_request.h"

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// One file of a request. A save holds a copy of the bytes taken at the call; a
// load names its buffer by handle, so that a buffer deleted before the walk
// is not written.
struct AsyncSaveLoadItem {
  std::unique_ptr<AsyncSaveLoadItem> next;
  uint64_t buffer = 0;  // loads: the destination's handle (0: none)
  std::string name;
  std::unique_ptr<uint8_t, FreeDeleter> data;  // saves: the bytes to write
  int32_t size = 0;    // saves: bytes of data; loads: bytes to copy, -1 all
  int32_t offset = 0;  // saves: where the bytes came from; loads: where they go
  bool usable = true;  // false for a save of no buffer or a negative size
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  ASYNC_SAVE_LOAD_REQ_CONTEXT(std::unique_ptr<AsyncSaveLoadItem> items, const std::string& group, bool save,
                              bool grouped);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override = default;

  std::unique_ptr<AsyncSaveLoadItem> items;  // newest call first
  std::string groupName;
  bool save;
  int32_t status = 1;  // 0 once a file failed
  int32_t error = 0;
  bool grouped;
};

// Hands the pending list to a new request; its id.
int32_t AsyncSaveLoad_Start(bool save, std::unique_ptr<AsyncSaveLoadItem> items, const std::string& group,
                            bool grouped);
// The request's work, at its first visit by the walker; then it is done.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request);
// The event map {"id", "status", "error"}; 72.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId);

// What the script functions do (buffer_async_functions.cpp reads their
// arguments). Usage errors are fatal run-time errors.
void BufferAsync_GroupBegin(const char* name);
// 1 for the three accepted options without effect, else 0.
int32_t BufferAsync_GroupOption(const char* option);
int32_t BufferAsync_GroupEnd();
// The request id outside a group, -1 inside one.
int32_t BufferAsync_Save(int32_t buffer, const char* name, int32_t offset, int32_t size);
int32_t BufferAsync_Load(int32_t buffer, const char* name, int32_t offset, int32_t size);
// Registers the five script functions (after the other buffer functions).
void InitBufferAsyncFunctions();
// Drops the open group and the pending calls (game end, tests).
void BufferAsync_Reset();
