/*
 * Carries out HTTP transfers on up to 8 worker threads and hands the results back to the main
 * thread. A request function builds a record and gives it to a thread, or marks it queued when the
 * thread table is full. The worker runs the platform's transfer, which feeds the response into the
 * record or its file through a receiver, and sets the finished flag as its last act. The main
 * thread's poll joins finished workers, builds the header map, marks the record done and starts a
 * queued one. Workers pass console lines through a list under a lock.
 */
#include "io/http.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "ds/ds_api.h"
#include "io/io_startup.h"
#include "platform/files.h"
#include "platform/http_client.h"

// Each record copies these limits when it is made, so a change here does not reach requests
// already running or queued.
HttpLimits g_httpLimits;

namespace {

// Selects the method and the first state in HTTP_ThreadProc. kRequest also promises that the
// record is an HTTP_REQ_CONTEXT_FULL, because the worker casts to that type unchecked.
enum class Kind { kGet, kPost, kRequest };

struct ThreadEntry {
  std::thread thread;
  HTTP_REQ_CONTEXT_WIN32* request = nullptr;
  Kind kind = Kind::kGet;
};

// Entries 0 to g_threadCount - 1 are in use, without gaps. The table has no lock, so it must be
// touched from the main thread alone.
ThreadEntry g_threads[kHttpMaxThreads];
int32_t g_threadCount = 0;

// Lines a worker has for the console; the main thread prints them at its next
// poll.
std::mutex g_consoleLock;
std::vector<std::string> g_consoleLines;

void WorkerConsoleLine(std::string line) {
  std::lock_guard<std::mutex> hold(g_consoleLock);
  g_consoleLines.push_back(std::move(line));
}

// Takes the whole list by a swap under the lock and prints after letting go, so a worker adding a
// line does not wait for console output.
void FlushWorkerConsole() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> hold(g_consoleLock);
    lines.swap(g_consoleLines);
  }
  for (const std::string& line : lines) DebugConsole->Output("%s", line.c_str());
}

std::string ErrorLine(const char* function, const std::string& message) {
  return std::string(function) + ": " + message + "\n";
}

// Prints at once, so it is for the main thread; a worker hands its lines to WorkerConsoleLine
// instead.
void HTTP_LogError(const char* function, const std::string& message) {
  DebugConsole->Output("%s", ErrorLine(function, message).c_str());
}

// errorText := "<function>: <message>\n", cut to its 512 bytes.
void HTTP_SetErrorText(const char* function, const std::string& message, HTTP_REQ_CONTEXT_WIN32* request) {
  // The block is made at the first error and reused by later ones, which overwrite the text.
  // Without memory for it the error text stays null, and the poll then prints nothing.
  if (!request->errorText) request->errorText = static_cast<char*>(std::calloc(kHttpErrorTextSize, 1));
  if (!request->errorText) return;
  const std::string line = ErrorLine(function, message);
  // One byte is kept for the terminator: a line of 511 bytes fits whole, one of 600 is cut to 511.
  const size_t n = line.size() < kHttpErrorTextSize ? line.size() : kHttpErrorTextSize - 1;
  std::memcpy(request->errorText, line.data(), n);
  request->errorText[n] = '\0';
}

// The queued state is the sole record of the kind while a request waits; HTTP_StartQueued turns it
// back into a Kind, so the two mappings must agree.
int32_t QueuedState(Kind kind) {
  switch (kind) {
    case Kind::kPost: return kHttpStateQueuedPost;
    case Kind::kRequest: return kHttpStateQueuedRequest;
    case Kind::kGet: break;
  }
  return kHttpStateQueuedGet;
}

// The worker's end of a transfer: the response goes into the record's own
// buffer, which the main thread reads only once the worker has ended; or,
// for a file, into that file as it comes.
class RecordReceiver : public PlatformHttpReceiver {
 public:
  explicit RecordReceiver(HTTP_REQ_CONTEXT_WIN32* request) : request_(request) {}
  ~RecordReceiver() override {
    if (file_) std::fclose(file_);
  }

  void OnResponse(int32_t status, const std::string& headerText) override {
    request_->httpStatus = status;
    request_->responseHeaderText = headerText;
    request_->responded = true;
    const int64_t length = HTTP_ParseContentLength(headerText.data(), headerText.size());
    request_->contentLength = length;
    // The state moves on with the headers, before any of the body is stored.
    request_->state = kAsyncStateReceiving;
    if (streaming()) return;
    // A body announced past the limit fails at its first bytes.
    if (length > Limit()) tooLarge_ = true;
    // An announced length is only a hint for the first block: the body still
    // has to arrive before more is taken.
    constexpr int64_t kMostAheadOfTime = 64ll << 20;
    // A length of 200000 grows the first block from 131072 to 200001 bytes at once. The result of
    // Grow may be ignored here: on failure the old block stays, and OnData tries again when the
    // bytes need room.
    if (!tooLarge_ && length >= request_->bufferSize && length < kMostAheadOfTime) Grow(length + 1);
  }

  bool OnData(const uint8_t* data, size_t size) override {
    const int64_t received = request_->received;
    // Subtracting from the limit avoids a sum that could overflow. With a limit of 67108864 and
    // 67100000 bytes received, a piece of 8864 bytes still fits and one of 8865 sets tooLarge_ and
    // refuses the data.
    if (tooLarge_ || static_cast<int64_t>(size) > Limit() - received) {
      tooLarge_ = true;
      return false;
    }
    const int64_t need = received + static_cast<int64_t>(size);
    if (streaming()) {
      if (!OpenFile() || std::fwrite(data, 1, size, file_) != size) {
        writeFailed_ = true;
        return false;
      }
      // Counted after the write succeeded, so received never includes bytes the file did not
      // accept.
      request_->received = need;
      return true;
    }
    if (need > request_->bufferSize) {
      // Growing by half keeps the number of reallocations low for long bodies. From 131072 bytes
      // the next size is 196608, unless the piece needs more. The cut to Limit() cannot fall below
      // need, since the check above has already bounded it.
      int64_t grown = request_->bufferSize + request_->bufferSize / 2;
      if (grown < need) grown = need;
      if (grown > Limit()) grown = Limit();
      if (!Grow(grown)) return false;
    }
    std::memcpy(request_->buffer + received, data, size);
    request_->received = need;
    return true;
  }

  // Lets HTTP_Shutdown, which sets the flag from the main thread, stop a running transfer; the
  // flag is atomic for that reason.
  bool ShouldAbort() override { return request_->abort; }

  // After a transfer that worked: the file is put in its place. False when
  // it cannot be (the reason in why).
  bool FinishFile(std::string* why) {
    // The file may not exist yet: a successful response with an empty body never reached OnData,
    // and it still has to leave an empty file.
    if (!OpenFile()) {
      *why = "the file beside " + request_->streamPath + " cannot be made";
      return false;
    }
    // Closing writes out what is still buffered, so a full disk may show up only here. The result
    // counts as a failed write, and the part file is closed before it is moved into place.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed || !Platform_ReplaceFile(partPath_, request_->streamPath)) {
      Platform_RemoveFile(partPath_);
      *why = request_->streamPath + " cannot be written";
      return false;
    }
    return true;
  }
  // After a transfer that failed: nothing is left beside the file.
  void DropFile() {
    // The file is closed before it is removed, and file_ is cleared so that the destructor does
    // not close it a second time.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!partPath_.empty()) Platform_RemoveFile(partPath_);
  }

  bool tooLarge() const { return tooLarge_; }
  bool writeFailed() const { return writeFailed_; }
  int64_t Limit() const { return streaming() ? kHttpMaxResponse : request_->limits.maxHeldResponse; }

 private:
  bool streaming() const { return !request_->streamPath.empty(); }
  bool OpenFile() {
    // Opens at the first need. A part path that is already set prevents a second file from being
    // made after the first was closed.
    if (!file_ && partPath_.empty()) file_ = Platform_CreateFileBeside(request_->streamPath, &partPath_);
    return file_ != nullptr;
  }
  bool Grow(int64_t size) {
    // The old block is replaced only on success; when realloc fails it remains valid and owned by
    // the record, which frees it later.
    auto* block = static_cast<uint8_t*>(std::realloc(request_->buffer, static_cast<size_t>(size)));
    if (!block) return false;
    request_->buffer = block;
    request_->bufferSize = size;
    return true;
  }

  HTTP_REQ_CONTEXT_WIN32* request_;
  std::FILE* file_ = nullptr;
  std::string partPath_;
  bool tooLarge_ = false;
  bool writeFailed_ = false;
};

// Cuts at each CR, LF and the terminator and drops empty pieces, so CR LF counts as one line end
// and a last line without one is kept: "A: 1\r\nB: 2" gives "A: 1" and "B: 2". Lines are appended
// to what the list already holds.
void SplitHeaderLines(const char* text, std::vector<std::string>* lines) {
  if (!text) return;
  std::string line;
  for (const char* p = text;; ++p) {
    if (*p == '\r' || *p == '\n' || *p == '\0') {
      if (!line.empty()) lines->push_back(line);
      line.clear();
      if (*p == '\0') return;
    } else {
      line += *p;
    }
  }
}

// The worker thread's whole work.
void HTTP_ThreadProc(HTTP_REQ_CONTEXT_WIN32* request, Kind kind) {
  PlatformHttpRequest http;
  http.url = request->url ? request->url : "";
  // The body is lent, not copied: the record must outlive the transfer, which holds because the
  // main thread joins the worker before marking the record done.
  http.body = request->body;
  http.bodyLength = static_cast<size_t>(request->bodyLength);
  switch (kind) {
    case Kind::kGet:
      http.method = "GET";
      request->state = kHttpStateSent;
      break;
    case Kind::kPost:
      http.method = "POST";
      http.formBody = true;
      request->state = kHttpStateSent;
      break;
    case Kind::kRequest: {
      // Valid because kRequest is passed on just for records made by HTTP_Request, at once or
      // later through the queue.
      auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(request);
      http.method = full->method ? full->method : "GET";
      // Other methods, such as "PUT", leave the state as it was until the response headers arrive.
      if (http.method == "POST") {
        request->state = kHttpStateSentPost;
      } else if (http.method == "GET") {
        request->state = kHttpStateSent;
      }
      SplitHeaderLines(full->headerText, &http.headers);
      break;
    }
  }
  const HttpLimits& limits = request->limits;
  // The limits are in seconds and the platform layer takes milliseconds: 30 becomes 30000.
  http.connectTimeoutMs = static_cast<long>(limits.connectTimeoutSeconds) * 1000;
  http.lowSpeedBytes = kHttpLowSpeedBytes;
  http.lowSpeedSeconds = limits.stallSeconds;
  RecordReceiver receiver(request);
  PlatformHttpResult result = PlatformHttp_Perform(http, receiver);
  // When the receiver itself refused the data, its own reason replaces the transfer's message. The
  // phase is left alone and still decides which function name goes with it.
  if (receiver.tooLarge()) {
    result.message = "the response is larger than the " + std::to_string(receiver.Limit()) +
                     " bytes a request may hold";
  } else if (receiver.writeFailed()) {
    result.message = request->streamPath + " cannot be written";
  }
  // The file is settled before finished is set, so the main thread finds streamed already final. A
  // file that cannot be put in place leaves streamed false and an error text, although the
  // transfer itself did not fail.
  if (!request->streamPath.empty()) {
    std::string why;
    if (result.phase != PlatformHttpPhase::kNone) {
      receiver.DropFile();
    } else if (receiver.FinishFile(&why)) {
      request->streamed = true;
    } else {
      HTTP_SetErrorText("WriteFile", why, request);
    }
  }
  request->failed = result.phase != PlatformHttpPhase::kNone;
  switch (result.phase) {
    case PlatformHttpPhase::kNone: break;
    case PlatformHttpPhase::kOpen: HTTP_SetErrorText("HttpOpenRequest", result.message, request); break;
    case PlatformHttpPhase::kAddress:
      // A bad address is reported twice under different names: on the console by way of the line
      // list, and in the record's error text.
      WorkerConsoleLine(ErrorLine("InternetCanonicalizeUrl", result.message));
      HTTP_SetErrorText("InternetConnect", result.message, request);
      break;
    case PlatformHttpPhase::kSend: HTTP_SetErrorText("HttpSendRequest", result.message, request); break;
    case PlatformHttpPhase::kReceive: HTTP_SetErrorText("InternetReadFile", result.message, request); break;
  }
  // Must stay the last access to the record. The main thread reads the plain fields once it sees
  // this atomic flag, so a write after it would race with that reading.
  request->finished = true;
}

// False when 8 threads run. A thread that cannot be made drops the request
// without an event (and counts as started).
bool HTTP_StartThread(HTTP_REQ_CONTEXT_WIN32* request, Kind kind) {
  if (g_threadCount >= kHttpMaxThreads) return false;
  // The slot is the first free one, but it counts as used only when g_threadCount goes up below.
  // If the thread cannot be made, the slot is simply filled by the next request.
  ThreadEntry& entry = g_threads[g_threadCount];
  try {
    entry.thread = std::thread(HTTP_ThreadProc, request, kind);
  } catch (const std::system_error& e) {
    HTTP_LogError("Create Http Thread", e.code().message());
    Async_RemoveRequest(request);
    // True although nothing runs: false would make Start write a queued state into a record that
    // has just been removed.
    return true;
  }
  entry.request = request;
  entry.kind = kind;
  ++g_threadCount;
  return true;
}

// Comes before the record is made in each request function, so a failed start-up leaves nothing on
// the list.
bool HTTP_Open() {
  std::string message;
  if (PlatformHttp_Startup(&message)) return true;
  HTTP_LogError("InternetOpen", message);
  return false;
}

void Start(HTTP_REQ_CONTEXT_WIN32* request, Kind kind) {
  if (!HTTP_StartThread(request, kind)) request->state = QueuedState(kind);
}

// Copies the bytes, so the caller may free or change its own once the request function returns. A
// null body or a length of 0 or less leaves the record without one.
void SetBody(HTTP_REQ_CONTEXT_WIN32* request, const void* body, int32_t length) {
  if (!body || length <= 0) return;
  request->body = static_cast<uint8_t*>(QZ_ALLOC(static_cast<size_t>(length)));
  std::memcpy(request->body, body, static_cast<size_t>(length));
  request->bodyLength = length;
}

// Null counts as 0, and a longer text than an int32_t can express is cut to INT32_MAX.
int32_t TextLength(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* urlText, Completion complete, Hook clean, void* data)
    : HTTP_REQ_CONTEXT(urlText, 0, complete, clean, data, false) {
  // The response buffer is the transport's own: a block that cannot grow
  // ends the request with an error, not the program.
  buffer = static_cast<uint8_t*>(std::malloc(kHttpInitialBuffer));
  if (buffer) {
    std::memset(buffer, 0xFF, kHttpInitialBuffer);
    bufferSize = kHttpInitialBuffer;
  }
}

// Each block goes back to the allocator it came from: buffer and errorText to the C library, body
// to the memory manager. The buffer is also cleared because the base destructor runs next and must
// not meet the freed pointer.
HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
  std::free(buffer);
  buffer = nullptr;
  bufferSize = 0;
  MemoryManager_Free(body);
  std::free(errorText);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* urlText, Completion complete, Hook clean, void* data)
    : HTTP_REQ_CONTEXT_WIN32(urlText, complete, clean, data) {}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
  MemoryManager_Free(method);
  MemoryManager_Free(headerText);
}

void HTTP_Get(const char* url, int32_t, HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Hook cleanup,
              void* userData) {
  if (!HTTP_Open()) return;
  Start(new HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData), Kind::kGet);
}

void HTTP_GetFile(const char* url, const std::string& path, HTTP_REQ_CONTEXT::Completion completion,
                  HTTP_REQ_CONTEXT::Hook cleanup, void* userData) {
  if (!HTTP_Open()) return;
  auto* request = new HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData);
  // Must be set before Start, since the worker may read it immediately. An empty path leaves the
  // request in the mode that holds the body in memory.
  request->streamPath = path;
  Start(request, Kind::kGet);
}

void HTTP_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::Completion completion,
               HTTP_REQ_CONTEXT::Hook cleanup, void* userData) {
  if (!HTTP_Open()) return;
  auto* request = new HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData);
  SetBody(request, body, TextLength(body));
  Start(request, Kind::kPost);
}

void HTTP_Request(const char* url, const char* method, const char* headerText, const void* body,
                  HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Hook cleanup, void* userData,
                  int32_t bodyLength) {
  if (!HTTP_Open()) return;
  auto* request = new HTTP_REQ_CONTEXT_FULL(url, completion, cleanup, userData);
  request->method = QZ_STRDUP(method ? method : "GET");
  request->headerText = QZ_STRDUP(headerText ? headerText : "");
  // A length below 0 is resolved while the text is at hand. With a null body it stays negative,
  // and SetBody then stores nothing.
  if (body && bodyLength < 0) bodyLength = TextLength(static_cast<const char*>(body));
  SetBody(request, body, bodyLength);
  Start(request, Kind::kRequest);
}

void HTTP_PollThreads() {
  // Prints what running workers have left so far; the second flush below catches lines from a
  // worker that ended after this one.
  FlushWorkerConsole();
  for (int32_t i = 0; i < g_threadCount; ++i) {
    ThreadEntry& entry = g_threads[i];
    HTTP_REQ_CONTEXT_WIN32* request = entry.request;
    if (!request->finished) continue;
    // Joining first ensures that the worker is gone before its record is read, and a std::thread
    // must not be joinable when another is moved into it.
    entry.thread.join();
    FlushWorkerConsole();
    if (request->errorText) DebugConsole->Output("HttpError:%s\n", request->errorText);
    if (request->responded) HTTP_ParseResponseHeaders(request, request->responseHeaderText.c_str());
    // Set after the header map is made, so that whoever acts on this state finds the record
    // complete.
    request->state = kAsyncStateDone;
    // The last entry takes this one's place; it is looked at next frame.
    if (i != g_threadCount - 1) entry = std::move(g_threads[g_threadCount - 1]);
    g_threads[g_threadCount - 1] = ThreadEntry{};
    --g_threadCount;
    // True when the table was full before this thread ended, 8 going to 7. Requests are queued
    // just when it is full, so one freed slot starts one waiting request.
    if (g_threadCount >= kHttpMaxThreads - 1) HTTP_StartQueued();
  }
}

void HTTP_StartQueued() {
  HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
  for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r; r = r->next) {
    if (!r->active) continue;
    const int32_t state = r->state;
    if (state != kHttpStateQueuedPost && state != kHttpStateQueuedGet && state != kHttpStateQueuedRequest) continue;
    // New records go to the head of the list, so the last match of the walk is the oldest. The
    // cast passes over records of other types that happen to have the same state number.
    if (auto* http = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(r)) oldest = http;
  }
  if (!oldest) return;
  const int32_t state = oldest->state;
  // Reset before Start: afterwards the worker may already have set its own state, which this write
  // would destroy. If no slot is free after all, Start queues the record again.
  oldest->state = kAsyncStateNew;
  const Kind kind = state == kHttpStateQueuedPost      ? Kind::kPost
                    : state == kHttpStateQueuedRequest ? Kind::kRequest
                                                       : Kind::kGet;
  Start(oldest, kind);
}

void HTTP_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text) {
  if (!text) return;
  // A map from an earlier call is destroyed first, so the record owns at most one.
  if (request->responseHeaders >= 0) DsApi_MapDestroy(request->responseHeaders);
  const int32_t map = DsApi_MapCreate();
  request->responseHeaders = map;
  std::vector<std::string> lines;
  SplitHeaderLines(text, &lines);
  for (const std::string& line : lines) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // In "Content-Type: text/html" the colon is at 12, so the key is the first 12 characters and
    // the value starts at 14. A status line such as "HTTP/1.1 200 OK" has no colon and space and
    // was skipped above.
    DsApi_MapPutString(map, line.substr(0, colon).c_str(), line.c_str() + colon + 2);
  }
}

int64_t HTTP_ParseContentLength(const char* text, size_t length) {
  static const char kName[] = "content-length:";
  constexpr size_t kNameLength = sizeof kName - 1;
  size_t lineStart = 0;
  while (lineStart < length) {
    size_t lineEnd = lineStart;
    while (lineEnd < length && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
    bool named = lineEnd - lineStart >= kNameLength;
    for (size_t i = 0; named && i < kNameLength; ++i) {
      const char c = text[lineStart + i];
      // Lowers just the letters A to Z of the text, so "CONTENT-LENGTH:" matches too, whatever the
      // locale.
      named = (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == kName[i];
    }
    if (named) {
      size_t p = lineStart + kNameLength;
      while (p < lineEnd && (text[p] == ' ' || text[p] == '\t')) ++p;
      size_t end = lineEnd;
      while (end > p && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
      if (p == end) return -1;
      int64_t value = 0;
      for (; p < end; ++p) {
        if (text[p] < '0' || text[p] > '9') return -1;
        const int digit = text[p] - '0';
        // Tests before multiplying, so the value cannot overflow: 9223372036854775807 is accepted,
        // while a last digit of 8 gives -1.
        if (value > (INT64_MAX - digit) / 10) return -1;
        value = value * 10 + digit;
      }
      return value;
    }
    lineStart = lineEnd + 1;
  }
  return -1;
}

void HTTP_Shutdown() {
  // All workers are told to stop before the first join, so they wind down together instead of one
  // after another.
  for (int32_t i = 0; i < g_threadCount; ++i) g_threads[i].request->abort = true;
  for (int32_t i = 0; i < g_threadCount; ++i) {
    if (g_threads[i].thread.joinable()) g_threads[i].thread.join();
    g_threads[i] = ThreadEntry{};
  }
  g_threadCount = 0;
  FlushWorkerConsole();
}

// Also counts workers that have ended but have not been joined by a poll yet.
int32_t HTTP_RunningThreads() { return g_threadCount; }
