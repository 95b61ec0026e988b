#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

// (The system's calls, not the standard library's file system layer: that
// brings the whole of the C++ locales into the program, which a start then
// relocates and sets up.)

std::string Platform_GetExecutablePath() {
  std::string p(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", p.data(), p.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < p.size()) {
      p.resize(static_cast<size_t>(n));
      return p;
    }
    p.resize(p.size() * 2);
  }
}

std::string Platform_GetCurrentDirectory() {
  std::string p(256, '\0');
  for (;;) {
    if (getcwd(p.data(), p.size())) {
      p.resize(std::char_traits<char>::length(p.c_str()));
      return p;
    }
    if (errno != ERANGE) return std::string("/");
    p.resize(p.size() * 2);
  }
}

std::string Path_Normalise(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

namespace {

// The folder is asked for only when the path is relative.
template <typename CurrentDirectory>
std::string FullPath(const std::string& path, CurrentDirectory&& currentDirectory) {
  std::string p = Path_Normalise(path);
  if (p.empty()) return currentDirectory();
  if (p[0] != '/') p = currentDirectory() + "/" + p;
  // Lexical normalisation: drop empty and '.' steps, let '..' remove one.
  std::string out;
  out.reserve(p.size());
  for (size_t i = 0; i <= p.size();) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    const size_t length = j - i;
    if (length == 2 && p[i] == '.' && p[i + 1] == '.') {
      // (Every step in out follows a separator.)
      const size_t last = out.rfind('/');
      if (last != std::string::npos) out.resize(last);
    } else if (length > 0 && !(length == 1 && p[i] == '.')) {
      out += '/';
      out.append(p, i, length);
    }
    i = j + 1;
  }
  if (out.empty()) out = "/";
  // A trailing separator names a folder; keep it.
  if (p.size() > 1 && p.back() == '/' && out != "/") out += '/';
  return out;
}

}  // namespace

std::string Platform_GetFullPath(const std::string& path) { return FullPath(path, Platform_GetCurrentDirectory); }

std::string Platform_GetFullPathFrom(const std::string& path, const std::string& currentDirectory) {
  return FullPath(path, [&] { return currentDirectory; });
}

bool Platform_GetEnvironment(const char* name, std::string& value) {
  const char* v = name ? std::getenv(name) : nullptr;
  if (!v) return false;
  value = v;
  return true;
}

std::string Platform_GetDataHome() {
  std::string v;
  if (Platform_GetEnvironment("XDG_DATA_HOME", v) && !v.empty() && v[0] == '/') return v;
  if (!Platform_GetEnvironment("HOME", v) || v.empty()) {
    const passwd* pw = getpwuid(getuid());
    if (!pw || !pw->pw_dir) return std::string();
    v = pw->pw_dir;
  }
  return v + "/.local/share";
}

namespace {

// The real path of full (absolute, without '.' or '..' steps or a closing
// separator) whose first `existing` characters are a folder that is there
// and holds no link on its way (0: the root). The longest existing prefix is
// found from there down with one look at each step (asking for the real path
// of ever shorter prefixes read every step of each again). The system follows
// the links of every step but the last, as the real path does.
std::string ResolveFrom(const std::string& full, size_t existing, bool* whole) {
  bool links = false;
  for (size_t at = existing + 1; at < full.size();) {
    size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    struct stat st{};
    if (lstat(full.substr(0, end).c_str(), &st) != 0) break;
    links = links || S_ISLNK(st.st_mode);
    existing = end;
    at = end + 1;
  }
  if (whole) *whole = existing == full.size() || full == "/";
  // Without a link on the way the path is its own real path.
  if (!links) return full.empty() ? std::string("/") : full;
  // A last existing step that is a link leading nowhere (or round in a
  // circle) has no real path.
  char* real = realpath(existing == 0 ? "/" : full.substr(0, existing).c_str(), nullptr);
  if (!real) return std::string();
  std::string out(real);
  std::free(real);
  if (existing + 1 < full.size()) out += (out == "/" ? "" : "/") + full.substr(existing + 1);
  return out;
}

}  // namespace

std::string Platform_ResolveLinks(const std::string& path, bool* whole) {
  std::string full = Platform_GetFullPath(path);
  if (full.size() > 1 && full.back() == '/') full.pop_back();
  return ResolveFrom(full, 0, whole);
}

std::string Platform_ResolveLinksBelow(const std::string& realFolder, const std::string& rest) {
  if (rest.empty()) return realFolder;
  std::string full = Path_Normalise(rest);
  if (full.size() > 1 && full.back() == '/') full.pop_back();
  if (realFolder == "/") return ResolveFrom("/" + full, 0, nullptr);
  return ResolveFrom(realFolder + "/" + full, realFolder.size(), nullptr);
}

bool Platform_FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Platform_FileReadable(const std::string& path) {
  return Platform_FileExists(path) && faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

void* Platform_ReadWholeFile(const std::string& path, size_t* size, void* (*take)(size_t bytes),
                             void (*giveBack)(void* block)) {
  if (size) *size = 0;
  if (path.empty()) return nullptr;
  // (Not waiting for a pipe's writer: a pipe or socket has no size to read
  // to, and a file does not wait.)
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st{};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
      st.st_size < 0) {
    close(fd);
    return nullptr;
  }
  const auto n = static_cast<size_t>(st.st_size);
  auto* block = static_cast<char*>(take(n == 0 ? 1 : n));
  size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, block + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  if (got != n) {
    giveBack(block);
    return nullptr;
  }
  if (size) *size = n;
  return block;
}

bool Platform_DirectoryExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Platform_DirectoryReached(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Platform_IsExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

bool Platform_CreateDirectory(const std::string& path) {
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool Platform_RemoveTree(const std::string& path) {
  // Depth first, links removed as links; a path that is not there is
  // removed already.
  struct stat st{};
  if (path.empty()) return false;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  const auto remove = [](const char* at, const struct stat*, int kind, FTW*) -> int {
    const int failed = kind == FTW_DP ? rmdir(at) : unlink(at);
    return failed != 0 && errno != ENOENT ? -1 : 0;
  };
  return nftw(path.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool Platform_GetEntry(const std::string& path, DirectoryEntry* entry) {
  struct stat st{};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  const size_t cut = path.find_last_of('/');
  entry->name = cut == std::string::npos ? path : path.substr(cut + 1);
  entry->directory = S_ISDIR(st.st_mode);
  entry->system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  entry->hidden = !entry->name.empty() && entry->name[0] == '.';
  entry->readOnly = access(path.c_str(), W_OK) != 0;
  return true;
}

std::vector<DirectoryEntry> Platform_ListDirectory(const std::string& path,
                                                   const std::function<bool(const std::string&)>& keep) {
  std::vector<DirectoryEntry> out;
  const std::string folder = path.empty() ? std::string(".") : path;
  // Read with the system's own call into a buffer on the stack: the C
  // library's folder stream takes a 32 KB block of the heap for the same.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  alignas(dirent64) char buffer[4096];
  for (ssize_t got; (got = getdents64(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
      at += d->d_reclen;
      const std::string name = d->d_name;
      if (name == "." || name == ".." || (keep && !keep(name))) continue;
      DirectoryEntry e;
      if (!Platform_GetEntry(folder + "/" + name, &e)) continue;
      out.push_back(std::move(e));
    }
  }
  close(fd);
  return out;
}

bool Platform_MoveFileNoReplace(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

std::FILE* Platform_CreateFileBeside(const std::string& path, std::string* created) {
  // A name of its own, made with the permissions any new file of the game
  // gets (the process's mask applies, as for fopen).
  static std::atomic<uint32_t> counter{0};
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".part%d-%u", static_cast<int>(getpid()), counter.fetch_add(1));
    const std::string name = path + suffix;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
      close(fd);
      unlink(name.c_str());
      return nullptr;
    }
    *created = name;
    return file;
  }
  return nullptr;
}

bool Platform_ReplaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Platform_RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string Platform_TempDirectoryBase() {
  std::string base;
  if (!Platform_GetEnvironment("TMPDIR", base) || base.empty()) base = "/tmp";
  return base;
}

std::string Platform_MakeTempDirectory(const char* prefix) {
  std::string templ = Platform_TempDirectoryBase() + "/" + (prefix ? prefix : "qz") + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return std::string();
  return std::string(buf.data());
}
