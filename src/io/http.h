// The HTTP transport: requests on the asynchronous request list, each carried
// out on a worker thread of its own through the platform's HTTP layer, at most
// 8 at a time; a request that finds all 8 busy waits on the list in a queued
// state until a thread frees. The main thread starts the threads, polls them
// once a frame (HTTP_PollThreads, declared in io_startup.h) and destroys the
// records; a worker writes only its own record.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/async_request.h"

// States of a request besides those of async_request.h.
constexpr int32_t kHttpStateSent = 5;      // GET, form POST, general "GET"
constexpr int32_t kHttpStateSentPost = 6;  // general "POST"
constexpr int32_t kHttpStateQueuedPost = 8;
constexpr int32_t kHttpStateQueuedGet = 9;
constexpr int32_t kHttpStateQueuedRequest = 10;

constexpr int32_t kHttpMaxThreads = 8;
constexpr int32_t kHttpInitialBuffer = 131072;
// The error text is cut to this many bytes, its terminator included.
constexpr size_t kHttpErrorTextSize = 512;
// The most a response may hold: what a buffer or a text of the run-time can.
constexpr int64_t kHttpMaxResponse = 0x7FFFFFF0;
// The most of a response held in memory (a text, a buffer, an image): a
// larger one fails the request instead of taking the process's memory.
// http_get_file writes to its file as the bytes come and is not held to it.
constexpr int64_t kHttpMaxHeldResponse = 64ll << 20;
// A connection not made in this time fails the request.
constexpr int32_t kHttpConnectTimeoutSeconds = 30;
// A transfer that moves fewer than kHttpLowSpeedBytes a second for this long
// fails: a server that accepts and never answers no longer holds one of the
// 8 threads for ever.
constexpr int32_t kHttpStallSeconds = 60;
constexpr int32_t kHttpLowSpeedBytes = 256;

// The limits of the requests made from now on (-httptimeout sets both
// time-outs, -httpmaxbody the held response; a value not above 0 keeps the
// named default).
struct HttpLimits {
  int32_t connectTimeoutSeconds = kHttpConnectTimeoutSeconds;
  int32_t stallSeconds = kHttpStallSeconds;
  int64_t maxHeldResponse = kHttpMaxHeldResponse;
};
extern HttpLimits g_httpLimits;

// A GET or a form POST.
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
  // The record starts with a response buffer of 131072 bytes of 0xFF, at the
  // head of the list.
  HTTP_REQ_CONTEXT_WIN32(const char* url, Completion completion, Hook cleanup, void* userData);
  ~HTTP_REQ_CONTEXT_WIN32() override;

  int32_t bodyLength = 0;     // bytes of the request body
  uint8_t* body = nullptr;    // its own copy, apart from the response buffer
  char* errorText = nullptr;  // the last error: "<function>: <message>\n"
  // Worker to main thread: the final response's header block (read once the
  // worker has ended), whether one came, and the end of the worker.
  std::string responseHeaderText;
  bool responded = false;
  // The transfer failed (nothing of it is handed on as a result).
  bool failed = false;
  HttpLimits limits = g_httpLimits;
  // Set for http_get_file: the body goes into this file as it comes (through
  // a file beside it, put in its place once the whole body is there);
  // streamed tells whether it got there.
  std::string streamPath;
  bool streamed = false;
  std::atomic<bool> finished{false};
  std::atomic<bool> abort{false};  // set at game end: the worker stops at once
};

// The general request: a method and header lines of its own.
struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
  HTTP_REQ_CONTEXT_FULL(const char* url, Completion completion, Hook cleanup, void* userData);
  ~HTTP_REQ_CONTEXT_FULL() override;

  char* method = nullptr;
  char* headerText = nullptr;  // "Name: value" lines, each ended by CR LF
};

// Make a request and start it, or queue it when 8 threads run. Without the
// HTTP library nothing is made (the console says why) and no event follows.
void HTTP_Get(const char* url, int32_t unused, HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Hook cleanup,
              void* userData);
// The body is the text up to its terminator; null sends none.
void HTTP_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::Completion completion,
               HTTP_REQ_CONTEXT::Hook cleanup, void* userData);
// The body is written into the file at path (a full path whose folder
// exists) instead of being held; no limit but kHttpMaxResponse.
void HTTP_GetFile(const char* url, const std::string& path, HTTP_REQ_CONTEXT::Completion completion,
                  HTTP_REQ_CONTEXT::Hook cleanup, void* userData);
// A negative body length: the body is the text up to its terminator.
void HTTP_Request(const char* url, const char* method, const char* headerText, const void* body,
                  HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Hook cleanup, void* userData,
                  int32_t bodyLength);

// Starts the oldest queued request, when there is one.
void HTTP_StartQueued();
// The response-header map of a finished request, made on the main thread:
// "Name: value" lines become entries (the first of a repeated name wins);
// other lines are skipped. Nothing for a null text.
void HTTP_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text);
// The value of the first Content-Length line of a header block: decimal
// digits only; a line that is missing, negative or not a number gives -1.
int64_t HTTP_ParseContentLength(const char* text, size_t length);
// The header lines of a request from a ds_map, in the map's order: "key:
// value" and CR LF per entry whose key and value are both strings (others are
// skipped); an id naming no map gives the empty text. contentLength, when
// asked, is the value of the "Content-Length" entry (case matters) as a
// decimal number, or -1 when there is none or it is no such number.
std::string HTTP_BuildHeaderText(int32_t map, int64_t* contentLength);

// Game end: running transfers are stopped and their threads joined; their
// records stay on the list for the list's own end.
void HTTP_Shutdown();
// Threads running now (tests).
int32_t HTTP_RunningThreads();
