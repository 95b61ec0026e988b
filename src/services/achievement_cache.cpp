/*
 * Keeps a bounded list of achievement records in one static queue and mirrors it to a file for
 * each user. Load parses the file's bytes and feeds the records to AddRecord, which saves the
 * whole list after an append unless a load is running. Step drives the front record through a
 * small state machine: idle, sent, then succeeded or failed, with a wait before another try. Step
 * and Reset hold the queue's lock; Save takes none, because Step calls it with the lock held and a
 * std::mutex cannot be locked twice by one thread.
 */
#include "services/achievement_cache.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>

#include "core/memory_manager.h"
#include "io/load_save.h"
#include "platform/platform_os.h"

namespace {

// Counted in calls of Step, not in time: after a wait is set, 600 steps count it down to 0, the
// 601st goes back to idle and the 602nd takes the next record.
constexpr int kRetryWait = 600;

enum QueueState { kIdle = 0, kSent = 1, kSucceeded = 2, kFailed = 3, kWaiting = 4 };

struct Queue {
  std::mutex lock;
  std::list<AchievementRecord> records;
  int state = kIdle;
  // True while the front record is the one handed to the platform; only then may Step remove or
  // move the front when an outcome comes in.
  bool hasCurrent = false;
  int wait = 0;
  bool available = false;
  bool loading = false;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

uint32_t ReadU32(const uint8_t* p) {
  // Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more does
  // not overflow a signed int. Bytes 78 56 34 12 give 0x12345678.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Platform sends: this platform has no service, so nothing is ever sent.
bool Platform_SendAchievement(uint32_t, const char*, uint32_t) { return false; }
bool Platform_SendScore(uint32_t, const char*, float) { return false; }

}  // namespace

std::vector<AchievementRecord> AchievementCache_Parse(const uint8_t* bytes, size_t size, size_t max) {
  std::vector<AchievementRecord> out;
  size_t at = 0;
  while (at < size && out.size() < max) {
    if (size - at < 4) break;
    AchievementRecord r;
    r.kind = ReadU32(bytes + at);
    const uint8_t* name = bytes + at + 4;
    const size_t room = size - at - 4;
    const void* zero = std::memchr(name, 0, room);
    if (!zero) break;
    const size_t n = static_cast<const uint8_t*>(zero) - name;
    // The zero byte lies inside the room, so this subtraction cannot wrap below zero. It asks for
    // four value bytes after the name.
    if (room - n - 1 < 4) break;
    r.name.assign(reinterpret_cast<const char*>(name), n);
    r.value = ReadU32(name + n + 1);
    out.push_back(std::move(r));
    // Kind, name, zero byte and value: a record named "abc" takes 4 + 3 + 1 + 4 = 12 bytes.
    at += 4 + n + 1 + 4;
  }
  return out;
}

std::vector<uint8_t> AchievementCache_Serialise(const std::vector<AchievementRecord>& records) {
  std::vector<uint8_t> out;
  for (const AchievementRecord& r : records) {
    PutU32(out, r.kind);
    out.insert(out.end(), r.name.begin(), r.name.end());
    out.push_back(0);
    PutU32(out, r.value);
  }
  return out;
}

std::string AchievementCache_FileName() {
  const char* user = Platform_GetUserName();
  std::string name = std::string(user ? user : "") + "achievementcache.dat";
  if (name.size() > 255) name.resize(255);
  return name;
}

void AchievementCache_Load() {
  Queue& q = TheQueue();
  const char* user = Platform_GetUserName();
  // A list that already has records is left alone, so a second load cannot double them. Save needs
  // a user name in the same way.
  if (!q.records.empty() || !user || !*user) return;
  size_t size = 0;
  auto* bytes = static_cast<uint8_t*>(LoadSave_ReadSaveFile(AchievementCache_FileName().c_str(), &size));
  if (!bytes) return;
  // The records are added one by one as at run time, but the file that is
  // being read is not written over meanwhile.
  q.loading = true;
  for (const AchievementRecord& r : AchievementCache_Parse(bytes, size, kAchievementCacheMax)) {
    AchievementCache_AddRecord(r.kind, r.name.c_str(), r.value);
  }
  q.loading = false;
  MemoryManager_Free(bytes);
}

void AchievementCache_AddRecord(uint32_t kind, const char* name, uint32_t value) {
  Queue& q = TheQueue();
  // A full list drops the new record without a message.
  if (q.records.size() >= kAchievementCacheMax) return;
  q.records.push_back(AchievementRecord{kind, name ? name : "", value});
  AchievementCache_Save();
}

void AchievementCache_Save() {
  Queue& q = TheQueue();
  const char* user = Platform_GetUserName();
  if (q.loading || !user || !*user || q.records.empty()) return;
  const std::vector<uint8_t> bytes =
      AchievementCache_Serialise(std::vector<AchievementRecord>(q.records.begin(), q.records.end()));
  const std::string path = LoadSave_GetSavePath(AchievementCache_FileName().c_str());
  if (path.empty()) return;
  File_CreateParentDirectories(path);
  // Whole to a new file, then renamed over the old one: a run killed half-way
  // leaves the old file as it was.
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and because buffered
  // bytes may fail only then. The rename runs only when both went well; after any failure the
  // temporary file is removed.
  if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
  }
}

void AchievementCache_SetEnabled(bool available) { TheQueue().available = available; }
bool AchievementCache_Available() { return TheQueue().available; }
size_t AchievementCache_Count() { return TheQueue().records.size(); }

void AchievementCache_Reset() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.records.clear();
  q.state = kIdle;
  q.hasCurrent = false;
  q.wait = 0;
  q.loading = false;
}

void AchievementCache_Step() {
  Queue& q = TheQueue();
  if (!q.available || q.records.empty()) return;
  std::lock_guard<std::mutex> guard(q.lock);
  switch (q.state) {
    case kIdle: {
      AchievementRecord& head = q.records.front();
      q.hasCurrent = true;
      q.state = kSent;
      if (head.kind == 1) {
        Platform_SendAchievement(head.kind, head.name.c_str(), head.value);
      } else if (head.kind == 2 || head.kind == 3) {
        float score;
        // The value carries the bits of the float, so they are copied, not converted: 0x3F800000
        // becomes 1.0.
        std::memcpy(&score, &head.value, sizeof score);
        Platform_SendScore(head.kind, head.name.c_str(), score);
      } else {
        // A kind that no sender takes is dropped, as it would otherwise block the front of the
        // queue for good.
        q.records.pop_front();
        q.hasCurrent = false;
        AchievementCache_Save();
        q.wait = kRetryWait;
        q.state = kWaiting;
      }
      break;
    }
    case kSent:
      break;
    case kSucceeded:
      if (q.hasCurrent) q.records.pop_front();
      q.hasCurrent = false;
      AchievementCache_Save();
      q.state = kIdle;
      break;
    case kFailed:
      q.wait = kRetryWait;
      q.state = kWaiting;
      if (q.hasCurrent) {
        // The failed record goes to the back so that the others get their turn: A B C becomes B C
        // A.
        q.records.push_back(q.records.front());
        q.records.pop_front();
      }
      q.hasCurrent = false;
      AchievementCache_Save();
      break;
    case kWaiting:
      if (q.wait > 0) {
        --q.wait;
      } else {
        q.state = kIdle;
      }
      break;
  }
}
