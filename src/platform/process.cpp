/*
 * Starts other programs with posix_spawnp and sets the nice value of the calling thread. A program
 * that is not waited for leaves its process id in g_children, and each later call of
 * Platform_RunProgram first collects those that have ended, so they do not pile up as zombies. A
 * program that is waited for is polled instead, which leaves room for the idle callback.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>

extern char** environ;

namespace {

// Programs started without waiting; reaped whenever another starts.
std::mutex g_childrenMutex;
std::vector<pid_t> g_children;

void ReapFinished() {
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  for (size_t i = 0; i < g_children.size();) {
    int status = 0;
    const pid_t r = waitpid(g_children[i], &status, WNOHANG);
    // ECHILD means there is no such child left to collect, so the entry goes as well.
    if (r == g_children[i] || (r < 0 && errno == ECHILD)) {
      // The last entry fills the gap and i stays, so the moved one is checked next: with the first
      // of a, b, c ended, the list becomes c, b.
      g_children[i] = g_children.back();
      g_children.pop_back();
    } else {
      ++i;
    }
  }
}

}  // namespace

std::vector<std::string> Platform_SplitArguments(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool inQuotes = false;
  // Tells an empty quoted argument from no argument: a "b c" "" gives a, then b c, then an empty
  // string. Quotes inside a word only group, so x"y z" is the one argument xy z.
  bool have = false;
  for (char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
      have = true;
    } else if (!inQuotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (have) out.push_back(current);
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  // The last argument has no blank after it to end it; an unclosed quote also ends here.
  if (have) out.push_back(current);
  return out;
}

bool Platform_RunProgram(const std::vector<std::string>& argv, const std::string& folder, bool wait,
                         const std::function<void()>& idle) {
  ReapFinished();
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  // posix_spawnp wants non-const pointers but does not change the strings, which argv keeps alive
  // during the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The folder changes in the child only; the game's own working directory stays as it is.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  if (!wait) {
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    g_children.push_back(pid);
    return true;
  }
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // Zero means still running, and an interrupted call is tried again. The exit status is not
    // passed on, so true says that the program ran, not that it succeeded.
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (idle) idle();
    const timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

bool Platform_OpenWithDesktop(const std::string& target) {
  if (target.empty()) return false;
  return Platform_RunProgram({"xdg-open", target}, std::string(), false, nullptr);
}

int Platform_SetProcessPriority(int level) {
  static const int kNice[7] = {19, 10, 5, 0, -5, -10, -20};
  if (level < -3 || level > 3) level = 0;
  // Level -3 takes index 0 (nice 19), level 0 index 3 (nice 0) and level 3 index 6 (nice -20).
  int nice = kNice[level + 3];
  // who 0 is the calling thread, the one that runs the game.
  if (setpriority(PRIO_PROCESS, 0, nice) != 0) {
    // Without the privilege a process may go down only to 20 - RLIMIT_NICE.
    rlimit limit{};
    int lowest = 20;
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
      // A limit of 25 gives 20 - 25 = -5, so a wish for -20 becomes -5. The cap of 40 keeps the
      // result from going below -20.
      lowest = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    }
    nice = std::max(nice, lowest);
    if (setpriority(PRIO_PROCESS, 0, nice) != 0) {
      // -1 is also a valid nice value, so only errno, cleared first, can tell a failure.
      errno = 0;
      const int current = getpriority(PRIO_PROCESS, 0);
      return errno == 0 ? current : 0;
    }
  }
  return nice;
}
