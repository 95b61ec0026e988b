// The HTTP script functions: each returns a request id at once; the result
// arrives as the asynchronous HTTP event (62) with a map in async_load.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/memory_manager.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "ds/ds_map.h"
#include "io/file_functions.h"
#include "io/http.h"
#include "io/load_save.h"

namespace {

constexpr int32_t kAsyncHttpEvent = 62;

bool AcceptedUrl(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

const char* UrlOf(const HTTP_REQ_CONTEXT* r) { return r->url ? r->url : ""; }

// Whether the transfer failed: what arrived before the failure is not a
// response, and is never handed on as one.
bool Failed(const HTTP_REQ_CONTEXT* r) {
  // A record that is not of the transport's type has no failed flag and counts as not failed.
  const auto* http = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(r);
  return http && http->failed;
}

// The received bytes as text: a zero byte ends it.
std::string ReceivedText(const HTTP_REQ_CONTEXT* r) {
  if (Failed(r)) return std::string();
  const int64_t received = r->received;
  if (!r->buffer || received <= 0) return std::string();
  const auto* bytes = reinterpret_cast<const char*>(r->buffer);
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(received));
  // The length is given explicitly because the buffer has no terminator of its own; five received
  // bytes "ab", zero, "cd" give "ab".
  return std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : static_cast<size_t>(received));
}

// Status is 0 only when at least one byte came and the transfer did not fail. An empty response
// therefore reports -1, while an error page with a body reports 0 and shows its code in
// http_status.
int32_t HTTP_OnGetComplete(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
  // Kept in a local because the entry list below holds just a pointer to its characters.
  const std::string text = ReceivedText(r);
  *map = DsApi_MapCreateFromEntries({{"id", static_cast<double>(r->id), nullptr},
                                     {"url", 0.0, UrlOf(r)},
                                     {"result", 0.0, text.c_str()},
                                     {"http_status", static_cast<double>(r->httpStatus), nullptr},
                                     {"response_headers", static_cast<double>(r->responseHeaders), nullptr},
                                     {"status", r->received > 0 && !Failed(r) ? 0.0 : -1.0, nullptr}});
  return kAsyncHttpEvent;
}

// The worker wrote the body into the file as it came.
int32_t HTTP_OnGetFileComplete(HTTP_REQ_CONTEXT* r, void* path, int32_t* map) {
  const char* file = path ? static_cast<const char*>(path) : "";
  const auto* http = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(r);
  // Decided by streamed and not by the byte count: an empty file put in place is a success, and a
  // complete body that could not be put in place is not. Without a path the status is -1.
  const bool written = *file && http && http->streamed;
  *map = DsApi_MapCreateFromEntries({{"id", static_cast<double>(r->id), nullptr},
                                     {"url", 0.0, UrlOf(r)},
                                     {"result", 0.0, file},
                                     {"http_status", static_cast<double>(r->httpStatus), nullptr},
                                     {"response_headers", static_cast<double>(r->responseHeaders), nullptr},
                                     {"status", written ? 0.0 : -1.0, nullptr}});
  return kAsyncHttpEvent;
}

// The buffer is named by its handle, so that one deleted (and its id taken
// again) while the request ran is not written.
int32_t HTTP_OnRequestToBufferComplete(HTTP_REQ_CONTEXT* r, void* handle, int32_t* map) {
  const int64_t received = r->received;
  // Null when the handle no longer names a buffer. The event is still delivered then, with result
  // 0 and status -1.
  IBuffer* buffer = Buffer_FromHandle(reinterpret_cast<uintptr_t>(handle));
  double position = 0.0;
  bool filled = false;
  if (buffer) {
    int32_t end = -1;
    if (r->buffer && received > 0 && !Failed(r)) {
      // The bytes go in at the buffer's present position, not at its start, and the value returned
      // becomes the new position.
      end = Buffer_CopyMemory(buffer, r->buffer, static_cast<int32_t>(received), 0, static_cast<int32_t>(received),
                              buffer->position, true, false, false);
    }
    // When nothing was copied, or the copy returned a negative value, the position goes to 0. The
    // position read back afterwards is what the script gets as result.
    buffer->Seek(0, end < 0 ? 0 : end);
    position = buffer->position;
    filled = received > 0 && !Failed(r);
  }
  *map = DsApi_MapCreateFromEntries({{"id", static_cast<double>(r->id), nullptr},
                                     {"url", 0.0, UrlOf(r)},
                                     {"result", position, nullptr},
                                     {"http_status", static_cast<double>(r->httpStatus), nullptr},
                                     {"response_headers", static_cast<double>(r->responseHeaders), nullptr},
                                     {"contentLength", static_cast<double>(received), nullptr},
                                     {"sizeDownloaded", static_cast<double>(received), nullptr},
                                     {"status", filled ? 0.0 : -1.0, nullptr}});
  return kAsyncHttpEvent;
}

// Cleanup hook for the path copy that F_HttpGetFile passes as user data. The pointer is cleared so
// that nothing can use or free it again.
void FreePath(HTTP_REQ_CONTEXT* r) {
  MemoryManager_Free(r->userData);
  r->userData = nullptr;
}

// Strict decimal: the text of a number of bytes, or -1.
int64_t DecimalValue(const char* text) {
  if (!text || !*text) return -1;
  int64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    if (value > (INT64_MAX - (*p - '0')) / 10) return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}

// A buffer body: from the buffer's start, the Content-Length bytes, or up to
// the first zero byte without one; never past the data written into it.
int32_t BufferBodyLength(const IBuffer* buffer, int64_t contentLength) {
  // The smaller of the two bounds the read, so a used size beyond the allocation cannot lead past
  // the block.
  const int32_t used = buffer->GetUsedSize() < buffer->size ? buffer->GetUsedSize() : buffer->size;
  if (used <= 0 || !buffer->data) return 0;
  if (contentLength >= 0) return contentLength < used ? static_cast<int32_t>(contentLength) : used;
  const void* zero = std::memchr(buffer->data, 0, static_cast<size_t>(used));
  return zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - buffer->data) : used;
}

}  // namespace

std::string HTTP_BuildHeaderText(int32_t mapId, int64_t* contentLength) {
  // Set before the map is looked up, so the caller has a defined value even when the id names no
  // map.
  if (contentLength) *contentLength = -1;
  std::string text;
  const CDS_Map* map = DsMap_Lookup(mapId);
  if (!map) return text;
  map->ForEach([&](const MapPair* pair) {
    if (pair->key.Kind() != VALUE_STRING || pair->value.Kind() != VALUE_STRING) return;
    const char* key = RValue_GetString(&pair->key);
    const char* value = RValue_GetString(&pair->value);
    if (!key || !value) return;
    text += key;
    text += ": ";
    text += value;
    // Each entry ends in CR LF, the last one too: "Accept" with "text/html" becomes "Accept:
    // text/html" and a line end. SplitHeaderLines takes the text apart again on the worker.
    text += "\r\n";
    if (contentLength && std::strcmp(key, "Content-Length") == 0) *contentLength = DecimalValue(value);
  });
  return text;
}

QZ_HANDLER(F_HttpGet) {
  const HandlerArgs<1> a(argc, args);
  // The answer is -1 until the url has been accepted, so the early return needs no value of its
  // own.
  RValue_SetReal(result, -1);
  const char* url = Arg_GetString(a, 0);
  if (!AcceptedUrl(url)) return;
  // The counter is read before HTTP_Get makes the record. The event's map carries the record's id,
  // by which a script can match the event to this call.
  RValue_SetReal(result, Async_RequestCounter);
  HTTP_Get(url, 0, HTTP_OnGetComplete, nullptr, nullptr);
}

QZ_HANDLER(F_HttpGetFile) {
  const HandlerArgs<2> a(argc, args);
  RValue_SetReal(result, -1);
  const char* url = Arg_GetString(a, 0);
  if (!AcceptedUrl(url)) return;
  RValue_SetReal(result, Async_RequestCounter);
  const std::string path = LoadSave_GetSavePath(Arg_GetString(a, 1));
  // The worker makes its part file beside the target, so the folders have to exist before the
  // request starts.
  if (!path.empty()) File_CreateParentDirectories(path);
  // The path is passed twice: the record keeps one for the worker, and the duplicate serves the
  // completion as user data until FreePath releases it.
  HTTP_GetFile(url, path, HTTP_OnGetFileComplete, FreePath, QZ_STRDUP(path.c_str()));
}

QZ_HANDLER(F_HttpPostString) {
  const HandlerArgs<2> a(argc, args);
  RValue_SetReal(result, -1);
  const char* url = Arg_GetString(a, 0);
  if (!AcceptedUrl(url)) return;
  RValue_SetReal(result, Async_RequestCounter);
  HTTP_Post(url, Arg_GetString(a, 1), HTTP_OnGetComplete, nullptr, nullptr);
}

// The fourth argument chooses one of three courses. A string is sent as the body. A buffer whose
// position is not 0 is sent from its start. A buffer at position 0 sends nothing and receives the
// response instead.
QZ_HANDLER(F_HttpRequest) {
  const HandlerArgs<4> a(argc, args);
  RValue_SetReal(result, -1);
  const char* url = Arg_GetString(a, 0);
  const char* method = Arg_GetString(a, 1);
  const int32_t headerMap = Arg_GetInt32(a, 2);
  const RValue& bodyArg = a[3];
  const char* bodyText = bodyArg.Kind() == VALUE_STRING ? RValue_GetString(&bodyArg) : nullptr;
  int64_t contentLength = -1;
  // The Content-Length found here limits just a buffer body; a text body is measured by its
  // terminator.
  const std::string headerText = HTTP_BuildHeaderText(headerMap, &contentLength);
  if (!AcceptedUrl(url) || !method) return;
  if (bodyText) {
    RValue_SetReal(result, Async_RequestCounter);
    HTTP_Request(url, method, headerText.c_str(), bodyText, HTTP_OnGetComplete, nullptr, nullptr, -1);
    return;
  }
  const int32_t bufferId = Arg_GetInt32(a, 3);
  IBuffer* buffer = Buffer_Get(bufferId);
  // No buffer to send or to fill: no request.
  if (!buffer) return;
  RValue_SetReal(result, Async_RequestCounter);
  if (buffer->position != 0) {
    const int32_t length = BufferBodyLength(buffer, contentLength);
    // The request copies the bytes before it returns, so the script may change or delete the
    // buffer at once. A length of 0 sends no body.
    HTTP_Request(url, method, headerText.c_str(), length > 0 ? buffer->data : nullptr, HTTP_OnGetComplete, nullptr,
                 nullptr, length);
    return;
  }
  // The handle travels as a number in the pointer-sized user data and must not be dereferenced;
  // the completion resolves it again.
  void* handle = reinterpret_cast<void*>(static_cast<uintptr_t>(Buffer_AddressHandle(bufferId)));
  HTTP_Request(url, method, headerText.c_str(), nullptr, HTTP_OnRequestToBufferComplete, nullptr, handle, -1);
}
