/*
 * Forks and execs Xvfb, blocks until it reports its display number through a pipe, and stops and
 * reaps it on destruction; any failure leaves pid_ at -1.
 */
#include "xvfb/xvfb_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

XServer::XServer(const char* screen) {
  const char* binary = "/usr/bin/Xvfb";
  if (access(binary, X_OK) != 0) return;
  // The server picks a free display and writes its number when ready.
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    const std::string fd = std::to_string(fds[1]);
    execl(binary, binary, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  // With this copy open, the read loop would never see end of file if the child died.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // End of file without a digit means exec failed or the server quit early.
  if (number.empty()) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return;
  }
  display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
}
