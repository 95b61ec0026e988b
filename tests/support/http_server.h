// A small HTTP/1.1 server on 127.0.0.1 for the tests of the HTTP functions:
// each connection is served on a thread of its own by a handler the test
// gives; every request is kept for the test to look at, and the most
// connections open at once is counted.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct HttpTestRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of the name (case does not matter), or "" .
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct HttpTestResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  bool contentLength = true;  // send a Content-Length (else the body ends with the connection)
  // Sent after the body once waitBeforeTail returns; counted in the length.
  std::string tail;
  std::function<void()> waitBeforeTail;
  int delayMs = 0;            // wait this long before answering (less when the server stops)
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;
  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<HttpTestRequest> Requests();
  int MostAtOnce() const { return mostAtOnce_; }
  int Connections() const { return connections_; }

 private:
  void AcceptLoop();
  void Serve(int socket);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<std::thread> workers_;
  std::vector<HttpTestRequest> requests_;
  std::atomic<int> open_{0};
  std::atomic<int> mostAtOnce_{0};
  std::atomic<int> connections_{0};
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedLoopbackPort();

// An https server with a self-signed certificate made for the run (openssl
// s_server); not running when openssl is missing.
class SelfSignedHttpsServer {
 public:
  explicit SelfSignedHttpsServer(const std::string& folder);
  ~SelfSignedHttpsServer();
  SelfSignedHttpsServer(const SelfSignedHttpsServer&) = delete;
  SelfSignedHttpsServer& operator=(const SelfSignedHttpsServer&) = delete;
  bool running() const { return pid_ > 0; }
  int port() const { return port_; }

 private:
  int pid_ = -1;
  int port_ = 0;
};
