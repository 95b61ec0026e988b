// The table of the ten best scores with a name each, kept in "hiscore.dat" in
// the save area, and the settings of the window that would show it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kHighScorePlaces = 10;
constexpr int32_t kHighScoreNameMax = 256;

struct HighScoreEntry {
  std::string name;  // empty: no name
  int32_t score = 0;
};

// Stored for the table's window, which this system does not show.
struct HighScoreDisplay {
  std::string caption = "Top Ten Players";
  std::string emptyName = "<nobody>";
  std::string closeHint = "press <Escape> to close";
  std::string fontName = "Times New Roman";
  int32_t fontSize = 12;
  int32_t background = -1;
  bool border = true;
  int32_t colours[3] = {0xF0FBFF, 0x0000FF, 0};
};
extern HighScoreDisplay g_highScoreDisplay;

// HighScore_Clear, HighScore_Load and HighScore_Save: gameplay_startup.h.
// place 1..10; others are ignored.
void HighScore_SetEntry(int place, const char* name, int32_t score);
// 0 and the empty text outside 1..10.
int32_t HighScore_GetValue(int place);
std::string HighScore_GetName(int place);
void HighScore_Add(const char* name, int32_t score);
bool HighScore_Changed();
// The window showing the table: nothing here.
void HighScore_Show(int32_t score);

// The file's bytes for the table, and the table from them (false when they are
// not a table file; entries read before a bad one are kept).
std::vector<uint8_t> HighScore_Encode();
bool HighScore_Decode(const uint8_t* data, size_t size);

// Lays the table out in rows between y1 and y2: each name at x1, each score
// right-aligned on x2, measured with width.
void HighScore_Layout(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const std::function<int32_t(const std::string&)>& width,
                      const std::function<void(int32_t x, int32_t y, const std::string& text)>& draw);
