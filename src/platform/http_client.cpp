/*
 * Carries out one HTTP request on a libcurl easy handle and streams the answer to the caller's
 * receiver. PlatformHttp_Perform turns the request into handle options, then blocks in
 * curl_easy_perform, which calls OnHeader, OnBody and OnProgress. These share one Transfer, which
 * collects the header block and has the response reported once, ahead of its body. Its flags then
 * decide the phase and message of a failure.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kAgent = "Tarnwick HTTP";
constexpr const char* kProtocols = "http,https";
constexpr const char* kSecureProtocols = "https";
constexpr long kMaxRedirects = 10;

std::once_flag g_startOnce;
bool g_started = false;
std::string g_startMessage;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Whether one of the header lines names the field ("Name:" or "Name;").
bool HasField(const std::vector<std::string>& headers, const char* name) {
  const size_t n = std::strlen(name);
  for (const std::string& h : headers) {
    // The size test keeps h[n] inside the text. For "Content-Type" n is 12: "content-type: a/b"
    // matches on its colon, "Content-Type-X: a" has a hyphen there and does not. The semicolon is
    // libcurl's notation for a header with an empty value.
    if (h.size() > n && strncasecmp(h.c_str(), name, n) == 0 && (h[n] == ':' || h[n] == ';')) return true;
  }
  return false;
}

struct Transfer {
  CURL* curl = nullptr;
  PlatformHttpReceiver* receiver = nullptr;
  std::string headerText;  // of the response being read
  bool sawLocation = false;
  bool reported = false;
  bool refused = false;  // the receiver had no room for the body

  long Status() const {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  void Report() {
    if (reported) return;
    reported = true;
    receiver->OnResponse(static_cast<int32_t>(Status()), headerText);
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string line(data, n);
  if (StartsWithNoCase(line, "HTTP/")) {
    // Each response of a redirect chain starts its own block.
    t->headerText.clear();
    t->sawLocation = false;
  }
  // An empty line ends a header block. A 301 with a Location is passed over here, and the next
  // status line clears its headers; a 301 without one is reported as final.
  if (line == "\r\n" || line == "\n") {
    const long status = t->Status();
    // An interim answer, or a redirect that will be followed, is not the
    // response the caller asked for.
    const bool interim = status >= 100 && status < 200;
    const bool redirect = status >= 300 && status < 400 && t->sawLocation;
    if (!interim && !redirect) t->Report();
    return n;
  }
  if (StartsWithNoCase(line, "Location:")) t->sawLocation = true;
  t->headerText += line;
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->Report();
  // Returning a count other than n makes libcurl end the transfer with a write error. Only lack of
  // room sets refused, so an abort keeps libcurl's own message.
  if (t->receiver->ShouldAbort()) return 0;
  if (!t->receiver->OnData(reinterpret_cast<const uint8_t*>(data), n)) {
    t->refused = true;
    return 0;
  }
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->receiver->ShouldAbort() ? 1 : 0;
}

PlatformHttpResult Failure(PlatformHttpPhase phase, const char* message) {
  PlatformHttpResult r;
  r.phase = phase;
  r.message = message ? message : "";
  return r;
}

}  // namespace

const char* PlatformHttp_RedirectProtocols(const std::string& url) {
  return StartsWithNoCase(url, "https:") ? kSecureProtocols : kProtocols;
}

bool PlatformHttp_Startup(std::string* message) {
  // A failed start is not tried again: later calls return false with the stored message. Both
  // globals are written only in here, so they can be read without a lock after call_once returns.
  std::call_once(g_startOnce, [] {
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    g_started = code == CURLE_OK;
    if (!g_started) g_startMessage = curl_easy_strerror(code);
  });
  if (g_started) return true;
  if (message) *message = g_startMessage;
  return false;
}

PlatformHttpResult PlatformHttp_Perform(const PlatformHttpRequest& request, PlatformHttpReceiver& receiver) {
  std::string startMessage;
  if (!PlatformHttp_Startup(&startMessage)) return Failure(PlatformHttpPhase::kOpen, startMessage.c_str());
  CURL* curl = curl_easy_init();
  if (!curl) return Failure(PlatformHttpPhase::kOpen, "the transfer could not be made");

  Transfer t;
  t.curl = curl;
  t.receiver = &receiver;
  char errorText[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  for (const std::string& h : request.headers) {
    // The length sent is always the body's own.
    if (StartsWithNoCase(h, "Content-Length:") || StartsWithNoCase(h, "Content-Length;")) continue;
    // A line break inside a header would begin another header line in the request, so such an
    // entry is left out whole.
    if (h.find_first_of("\r\n") != std::string::npos) continue;
    headers = curl_slist_append(headers, h.c_str());
  }
  // A GET with a body is neither get nor head: it takes the POST path below and gets its name back
  // through CURLOPT_CUSTOMREQUEST.
  const bool get = request.method == "GET" && request.bodyLength == 0;
  const bool head = request.method == "HEAD";
  if (!get && !head) {
    if (!HasField(request.headers, "Content-Type")) {
      // The form without a value tells libcurl to send no Content-Type, where it would otherwise
      // add the form type to a POST.
      headers = curl_slist_append(headers, request.formBody ? "Content-Type: application/x-www-form-urlencoded"
                                                            : "Content-Type:");
    }
    // Otherwise libcurl may announce a larger body with "Expect: 100-continue" and wait for the
    // server's go-ahead.
    if (!HasField(request.headers, "Expect")) headers = curl_slist_append(headers, "Expect:");
  }

  bool setUp = curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  // libcurl's default schemes are wider than these, so the transfer is not run when a limit cannot
  // be set.
  setUp = setUp && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK;
  setUp = setUp &&
          curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, PlatformHttp_RedirectProtocols(request.url)) == CURLE_OK;
  if (request.connectTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  if (request.lowSpeedBytes > 0 && request.lowSpeedSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
  }
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Without this a proxy's answer to CONNECT would reach OnHeader, and its empty line would be
  // reported as the final response.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Keeps libcurl from using signals for its timeouts, which does not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (get) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    static const char kNoBody[] = "";
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The explicit size allows zero bytes in the body. libcurl does not copy the body, so it must
    // stay valid until the transfer ends; a null pointer would make libcurl ask a read callback
    // for data, hence kNoBody.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                     request.body && request.bodyLength ? reinterpret_cast<const char*>(request.body) : kNoBody);
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  PlatformHttpResult result;
  if (!setUp) {
    result = Failure(PlatformHttpPhase::kOpen, errorText[0] ? errorText : "the transfer could not be set up");
  } else {
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
      t.Report();
    } else {
      const char* message = errorText[0] ? errorText : curl_easy_strerror(code);
      if (t.refused) message = "Out of memory";
      // A host name that does not resolve fails before any report and gives kSend; a connection
      // lost midway through the body gives kReceive.
      PlatformHttpPhase phase = t.reported ? PlatformHttpPhase::kReceive : PlatformHttpPhase::kSend;
      if (code == CURLE_URL_MALFORMAT) phase = PlatformHttpPhase::kAddress;
      result = Failure(phase, message);
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}
