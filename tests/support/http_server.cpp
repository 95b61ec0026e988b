/*
 * Serves HTTP over loopback sockets for tests, and starts openssl as a child process for https. An
 * acceptor thread hands each accepted connection to a worker thread, which reads one request,
 * stores it, asks the handler for the answer, sends that and closes. The request list and the
 * worker list are shared under one mutex, while the counters and the stop flag are atomics.
 * Destruction raises the flag and joins the acceptor first, then the workers.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Port 0 lets the kernel choose a free port in bind; getsockname then tells which one.
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool SendAll(int socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection the
    // client has closed into an error return; without it SIGPIPE would end the test process.
    const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Appends what the peer sends next; false when it closed.
bool ReadMore(int socket, std::string* text) {
  char chunk[4096];
  const ssize_t n = recv(socket, chunk, sizeof chunk, 0);
  // A receive timeout, as Serve sets, also ends here and counts as closed.
  if (n <= 0) return false;
  text->append(chunk, static_cast<size_t>(n));
  return true;
}

bool ConnectsNow(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  const sockaddr_in a = Loopback(port);
  const bool ok = connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Runs a program found on PATH, with its input and output on /dev/null, and waits for it. Gives
// the exit status, 127 when the program could not be started, or -1 when fork failed or a signal
// ended it.
int RunQuietly(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, not exit: the child must not run the test process's exit handlers or flush its copied
    // output buffers.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string HttpTestRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (SameNoCase(key, name)) return value;
  }
  return std::string();
}

bool HttpTestRequest::HasHeader(const std::string& name) const {
  for (const auto& entry : headers) {
    if (SameNoCase(entry.first, name)) return true;
  }
  return false;
}

// listener_ is set only after bind, listen and getsockname have all worked, so on a failure ok()
// stays false and no thread is started.
LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return;
  const int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a = Loopback(0);
  socklen_t length = sizeof a;
  if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(s);
    return;
  }
  listener_ = s;
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  // The acceptor goes first, so that no worker can be added after the list is taken.
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) close(listener_);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The workers are joined outside the lock, because Serve takes the same lock to store its
    // request; joining while holding it could deadlock.
    workers.swap(workers_);
  }
  for (std::thread& t : workers) t.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpTestRequest> LoopbackHttpServer::Requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

void LoopbackHttpServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The wait ends after 50 ms at the latest, so the loop sees stopping_ even when nobody
    // connects. A plain accept would block and the destructor's join with it.
    if (poll(&p, 1, 50) <= 0) continue;
    const int s = accept(listener_, nullptr, nullptr);
    if (s < 0) continue;
    // Counted here, before the worker starts, and taken back at the end of Serve.
    const int now = ++open_;
    ++connections_;
    // Raises the maximum to now. A failed exchange reloads most, so the loop ends as soon as the
    // stored value is no smaller than now.
    for (int most = mostAtOnce_; now > most && !mostAtOnce_.compare_exchange_weak(most, now);) {
    }
    std::lock_guard<std::mutex> hold(lock_);
    workers_.emplace_back([this, s] { Serve(s); });
  }
}

void LoopbackHttpServer::Serve(int s) {
  // A client that falls silent holds a worker for at most 10 s per receive, which also bounds how
  // long the destructor waits for it.
  timeval timeout{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string text;
  size_t headEnd = std::string::npos;
  while ((headEnd = text.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadMore(s, &text)) break;
  }
  if (headEnd != std::string::npos) {
    HttpTestRequest request;
    const std::string head = text.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t space1 = first.find(' ');
    const size_t space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    request.path = space1 == std::string::npos ? "" : first.substr(space1 + 1, space2 - space1 - 1);
    // lineEnd stands on the line break before the next header, so a header starts 2 further on. In
    // "GET / HTTP/1.1\r\nHost: x" it begins at 14 and the header is read from 16. Lines without a
    // colon are skipped.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
      const size_t next = head.find("\r\n", lineEnd + 2);
      const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        request.headers.emplace_back(line.substr(0, colon), line.substr(v));
      }
      lineEnd = next;
    }
    // Without a Content-Length the text is empty, strtoul gives 0 and the body is taken as empty.
    const size_t bodyLength = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
    // The reads for the head may already have brought in the start of the body.
    std::string body = text.substr(headEnd + 4);
    while (body.size() < bodyLength) {
      if (!ReadMore(s, &body)) break;
    }
    request.body = body.substr(0, bodyLength);
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Stored before the handler runs, so a test can see the request while its answer is still
      // held back.
      requests_.push_back(request);
    }
    // Called on the worker's thread without the lock: with several connections open, handlers can
    // run at the same time and must guard what they share.
    const HttpTestResponse response = handler_(request);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(response.delayMs);
    // Slept in steps of 10 ms so that a stopping server need not sit out a long delay.
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const std::string& h : response.headers) out += h + "\r\n";
    if (response.contentLength) {
      // The tail is promised in advance: a body of 5 bytes and a tail of 3 announce 8, so the
      // client keeps waiting after the first 5.
      out += "Content-Length: " + std::to_string(response.body.size() + response.tail.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    out += response.body;
    if (SendAll(s, out) && !response.tail.empty()) {
      if (response.waitBeforeTail) response.waitBeforeTail();
      SendAll(s, response.tail);
    }
  }
  shutdown(s, SHUT_WR);
  close(s);
  --open_;
}

// The socket is bound but never listens, and is closed again; the port it was given is then one
// where a connection is refused. Falls back to 1 when no socket could be had.
int ClosedLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 1;
  sockaddr_in a = Loopback(0);
  socklen_t length = sizeof a;
  int port = 1;
  if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

SelfSignedHttpsServer::SelfSignedHttpsServer(const std::string& folder) {
  const std::string key = folder + "/key.pem";
  const std::string cert = folder + "/cert.pem";
  // When openssl is missing RunQuietly gives 127, and pid_ stays -1.
  if (RunQuietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                  "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) != 0) {
    return;
  }
  port_ = ClosedLoopbackPort();
  const std::string accept = "127.0.0.1:" + std::to_string(port_);
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key", key.c_str(),
           "-www", "-quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  // The child needs time to open its port: up to 100 tries 50 ms apart, about 5 s in all.
  for (int i = 0; i < 100 && !ConnectsNow(port_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ConnectsNow(port_)) {
    kill(pid_, SIGKILL);
    // Waiting for the killed child keeps it from staying behind as a zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

SelfSignedHttpsServer::~SelfSignedHttpsServer() {
  // The check matters: kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}
