// HTTP and HTTPS transfers over libcurl, run to the end on the calling thread
// (the run-time's request threads). Only http and https are spoken, also on
// redirects; certificates are verified; the proxy is the environment's
// (http_proxy, https_proxy, no_proxy); the agent is "Tarnwick HTTP". A
// redirect never leads from https to http.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatformHttpRequest {
  std::string url;
  // "GET" and "HEAD" send no body; any other method sends the body (possibly
  // empty) with a Content-Length of its size.
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value" lines, without CR LF
  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
  // Set for the form post: its content type when the headers give none.
  bool formBody = false;
  // The connection must be made within connectTimeoutMs; the transfer is
  // given up once fewer than lowSpeedBytes a second move for lowSpeedSeconds
  // in a row, a server that accepts and never answers included. 0: no limit.
  long connectTimeoutMs = 0;
  long lowSpeedBytes = 0;
  long lowSpeedSeconds = 0;
};

// The schemes a redirect of the url may lead to: a request made over https
// never goes on over plain http.
const char* PlatformHttp_RedirectProtocols(const std::string& url);

// What a transfer hands back while it runs, on the thread that runs it.
class PlatformHttpReceiver {
 public:
  virtual ~PlatformHttpReceiver() = default;
  // The final response (after redirects): its status code and its header
  // block as it came (the status line, then "Name: value" lines, each ended
  // by CR LF). Called once, before any body bytes.
  virtual void OnResponse(int32_t status, const std::string& headerText) = 0;
  // The next bytes of the body; false ends the transfer (no room for them).
  virtual bool OnData(const uint8_t* data, size_t size) = 0;
  // Asked now and then while the transfer runs: true ends it at once.
  virtual bool ShouldAbort() = 0;
};

// Where a failed transfer stopped.
enum class PlatformHttpPhase {
  kNone,     // it did not fail
  kOpen,     // the library could not be started or the transfer set up
  kAddress,  // the address could not be understood
  kSend,     // before the final response arrived (resolving, connecting,
             // TLS, sending, refused redirects)
  kReceive,  // while the body was being read
};

struct PlatformHttpResult {
  PlatformHttpPhase phase = PlatformHttpPhase::kNone;
  std::string message;  // the library's own words for the failure
};

// Starts the library once for the process; false with its message when it
// cannot be. Safe from any thread.
bool PlatformHttp_Startup(std::string* message);
// Runs the transfer to its end; the receiver gets the response as it comes.
PlatformHttpResult PlatformHttp_Perform(const PlatformHttpRequest& request, PlatformHttpReceiver& receiver);
