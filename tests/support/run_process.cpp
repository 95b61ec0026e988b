/*
 * Runs a program in a child process and gathers its output, exit status and files for the tests.
 * RunFolder::Run builds the environment and arguments, forks, then reads both output pipes in one
 * loop that also watches the clock and the triggers for an early signal. The child is reaped after
 * that loop, and its status fills the result. The temporary folders live as long as their objects,
 * so files a run leaves must be read before the RunFolder goes.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

int CountOf(const std::string& text, const std::string& part) {
  // An empty part would match at the same place forever, as the search advances by its length.
  if (part.empty()) return 0;
  int n = 0;
  // Matches do not overlap: "aa" occurs once in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/qzrt-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // A test may have taken write permission off the folder, which would block the removal of its
  // contents. The error code keeps both calls from throwing filesystem errors in a destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

RunResult RunFolder::Run(const std::string& program, const RunOptions& options) const {
  RunResult result;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  // The extra entries and the save area replace inherited ones of the same name.
  std::vector<std::string> envStrings;
  std::vector<std::string> replaced{"XDG_DATA_HOME="};
  // The '=' stays in the name, so "DISPLAY=:1" replaces DISPLAY but leaves DISPLAY_NAME alone.
  for (const std::string& e : options.env) replaced.push_back(e.substr(0, e.find('=') + 1));
  for (char** e = environ; *e; ++e) {
    bool keep = true;
    for (const std::string& name : replaced) keep = keep && std::strncmp(*e, name.c_str(), name.size()) != 0;
    if (keep) envStrings.emplace_back(*e);
  }
  envStrings.push_back("XDG_DATA_HOME=" + dataHome());
  for (const std::string& e : options.env) envStrings.push_back(e);

  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  // These pointers lead into argStrings and envStrings, which must not change from here until the
  // exec.
  std::vector<char*> argv, envp;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // The copies made by dup2 lack the close-on-exec flag, so they survive the exec while the
    // original pipe ends close.
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (chdir(work().c_str()) != 0) _exit(127);
    if (options.addressSpaceLimit > 0) {
      rlimit lim{static_cast<rlim_t>(options.addressSpaceLimit), static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &lim);
    }
    execve(program.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers and stream buffers inherited from the test process. A failed
    // chdir or exec thus shows up as exit code 127.
    _exit(127);
  }
  // While the parent holds a write end, its reads would never see end of file and the loop would
  // last until the timeout.
  close(outPipe[1]);
  close(errPipe[1]);

  const auto start = std::chrono::steady_clock::now();
  bool termSent = false;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (options.terminateAfter.count() > 0 && !termSent && elapsed >= options.terminateAfter) {
      kill(pid, options.terminateSignal);
      termSent = true;
    }
    // A file that does not exist yet reads as empty text, so the count is 0 and the wait goes on.
    // The three triggers share termSent, so one signal is sent at most.
    if (!options.terminateWhenFile.empty() && !termSent &&
        CountOf(ReadFileText(options.terminateWhenFile[0] == '/' ? options.terminateWhenFile
                                                                 : work() + "/" + options.terminateWhenFile),
                options.terminateText) >= options.terminateCount) {
      kill(pid, options.terminateSignal);
      termSent = true;
    }
    if (options.terminateWhen && !termSent && options.terminateWhen(pid)) {
      kill(pid, options.terminateSignal);
      termSent = true;
    }
    if (elapsed >= options.timeout) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    // The 20 ms limit brings the loop back to the triggers and the timeout even when the program
    // prints nothing.
    if (poll(fds, 2, 20) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, and the clean-up after the loop does not close this one
        // again.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  // Reaps the child, also after SIGKILL, so that no zombie stays behind.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return static_cast<bool>(f);
}

bool PathExists(const std::string& path) {
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    const size_t found = text.find(part, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing or out of order: " << part << "\n" << text;
    }
    at = found;
  }
  return ::testing::AssertionSuccess();
}
