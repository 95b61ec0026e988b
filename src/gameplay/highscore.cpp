/*
 * Keeps the score table in memory, sorted by insertion from the highest down, and moves it to and
 * from a small binary file. HighScore_Add finds a score's row and marks the table changed;
 * HighScore_Save encodes and writes it only when so marked, and HighScore_Load decodes the file
 * over the table. HighScore_Layout only computes positions and leaves measuring and drawing to its
 * callbacks.
 */
#include "gameplay/highscore.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "gameplay/gameplay_startup.h"
#include "io/load_save.h"

HighScoreDisplay g_highScoreDisplay;

namespace {

HighScoreEntry g_table[kHighScorePlaces];
bool g_changed = false;

constexpr const char* kFileName = "hiscore.dat";

bool InTable(int place) { return place >= 1 && place <= kHighScorePlaces; }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

void HighScore_Clear() {
  // Rows take a copy of the empty name, so changing that setting later renames nothing until the
  // next clear.
  for (HighScoreEntry& e : g_table) e = HighScoreEntry{g_highScoreDisplay.emptyName, 0};
}

void HighScore_SetEntry(int place, const char* name, int32_t score) {
  if (InTable(place)) g_table[place - 1] = HighScoreEntry{name ? name : "", score};
}

int32_t HighScore_GetValue(int place) { return InTable(place) ? g_table[place - 1].score : 0; }

std::string HighScore_GetName(int place) { return InTable(place) ? g_table[place - 1].name : std::string(); }

void HighScore_Add(const char* name, int32_t score) {
  // Equal scores are passed over, so a newcomer ranks below them: adding 70 to 90, 70, 50 puts it
  // third. A score that beats no row is dropped.
  int at = 0;
  while (at < kHighScorePlaces && g_table[at].score >= score) ++at;
  if (at == kHighScorePlaces) return;
  // Shifting runs from the bottom up so that no row is overwritten before it is copied; the last
  // row falls out.
  for (int i = kHighScorePlaces - 1; i > at; --i) g_table[i] = g_table[i - 1];
  g_table[at] = HighScoreEntry{name ? name : "", score};
  g_changed = true;
}

bool HighScore_Changed() { return g_changed; }

void HighScore_Show(int32_t) {}

std::vector<uint8_t> HighScore_Encode() {
  std::vector<uint8_t> out{'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const HighScoreEntry& e : g_table) {
    const auto n = static_cast<uint32_t>(e.name.size());
    PutU32(out, n);
    out.insert(out.end(), e.name.begin(), e.name.end());
    // Pads the name to a multiple of four bytes: 5 bytes get 3 more, 8 get none.
    out.insert(out.end(), (4 - n % 4) % 4, 0xF0);
    PutU32(out, static_cast<uint32_t>(e.score));
  }
  const auto size = static_cast<uint32_t>(out.size());
  // The total length is known only now, so it is patched into bytes 4 to 7. Ten empty names give
  // 88.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

bool HighScore_Decode(const uint8_t* data, size_t size) {
  if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0) return false;
  if (GetU32(data + 4) > size) return false;
  size_t at = 8;
  for (HighScoreEntry& e : g_table) {
    if (size - at < 4) break;
    const auto n = static_cast<int32_t>(GetU32(data + at));
    if (n < 0 || n > kHighScoreNameMax) break;
    const size_t padded = static_cast<size_t>(n) + (4 - n % 4) % 4;
    // Subtracting from what is left cannot wrap, because at never passes size and the four length
    // bytes were checked above.
    if (size - at - 4 < padded + 4) break;
    e.name.assign(reinterpret_cast<const char*>(data + at + 4), static_cast<size_t>(n));
    e.score = static_cast<int32_t>(GetU32(data + at + 4 + padded));
    at += 4 + padded + 4;
  }
  return true;
}

void HighScore_Load() {
  size_t size = 0;
  void* data = LoadSave_ReadSaveFile(kFileName, &size);
  HighScore_Decode(static_cast<const uint8_t*>(data), size);
  if (data) MemoryManager_Free(data);
  // The table now stands for what was loaded, so nothing needs saving yet.
  g_changed = false;
}

void HighScore_Save() {
  if (!g_changed) return;
  const std::vector<uint8_t> bytes = HighScore_Encode();
  LoadSave_WriteSaveFile(kFileName, bytes.data(), bytes.size());
  g_changed = false;
}

void HighScore_Layout(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const std::function<int32_t(const std::string&)>& width,
                      const std::function<void(int32_t x, int32_t y, const std::string& text)>& draw) {
  // The difference is taken in 64 bits so that distant coordinates cannot overflow. From 0 to 205
  // the step is 20, and the rows start at 0, 20 and so on to 180.
  const int32_t step = static_cast<int32_t>((int64_t{y2} - y1) / kHighScorePlaces);
  int64_t y = y1;
  for (const HighScoreEntry& e : g_table) {
    const auto row = static_cast<int32_t>(y);
    draw(x1, row, e.name);
    char score[16];
    std::snprintf(score, sizeof score, "%d", e.score);
    draw(static_cast<int32_t>(int64_t{x2} - width(score)), row, score);
    y += step;
  }
}
