// The pending achievements: posts that wait to be sent to an achievement
// service, kept in the save area as the achievement cache and sent one at a
// time by a small queue stepped every frame. This platform has no service, so
// the queue never sends; the cache is still read at start and written at end.
//
// Cache file: records to the end of the file, no header; each is the kind
// (u32 little-endian), the name and its zero byte, and the value (u32
// little-endian: an integer for kind 1, the bits of an f32 for kinds 2 and 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AchievementRecord {
  uint32_t kind = 0;
  std::string name;
  uint32_t value = 0;
};

// The list never holds more than this many records.
constexpr size_t kAchievementCacheMax = 2049;

// The records of a cache file's bytes, at most max of them. A record that runs
// past the end, or a name without its zero byte, ends the reading; the records
// before it are kept.
std::vector<AchievementRecord> AchievementCache_Parse(const uint8_t* bytes, size_t size, size_t max);
std::vector<uint8_t> AchievementCache_Serialise(const std::vector<AchievementRecord>& records);
// The file's name in the save area: the user name followed by
// "achievementcache.dat".
std::string AchievementCache_FileName();

// Reads the cache file into the empty list (nothing when there is no file).
void AchievementCache_Load();
// Appends a record while the list holds 2048 or fewer, then saves the file.
void AchievementCache_AddRecord(uint32_t kind, const char* name, uint32_t value);
// Writes the whole list as a new file that replaces the old one; an empty
// list writes nothing.
void AchievementCache_Save();
void AchievementCache_SetEnabled(bool available);
bool AchievementCache_Available();
// One step of the sending queue.
void AchievementCache_Step();
size_t AchievementCache_Count();
// Empties the list and resets the queue (start of a run).
void AchievementCache_Reset();
