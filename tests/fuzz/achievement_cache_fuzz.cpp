// Feeds arbitrary bytes to the achievement cache reader; what it kept is
// written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/achievement_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<AchievementRecord> records = AchievementCache_Parse(data, size, kAchievementCacheMax);
  const std::vector<uint8_t> bytes = AchievementCache_Serialise(records);
  const std::vector<AchievementRecord> again = AchievementCache_Parse(bytes.data(), bytes.size(), kAchievementCacheMax);
  if (again.size() != records.size()) std::abort();
  for (size_t i = 0; i < records.size(); ++i) {
    if (again[i].kind != records[i].kind || again[i].name != records[i].name || again[i].value != records[i].value) {
      std::abort();
    }
  }
  return 0;
}
