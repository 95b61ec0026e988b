// Games with a physics world, run through the real start-up and frame loop:
// collision events from the engine's contacts with their contact points, the
// manifold limit, a sensor's single pair of events, and the debug drawing read
// back as pixels.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult Play(const RunFolder& run, const std::string& game) {
  RunOptions options;
  options.args = {game, "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  return run.Run(kGames, options);
}

// The lines of one step.
std::vector<std::string> StepLines(const std::vector<std::string>& lines, int step) {
  std::vector<std::string> out;
  const std::string prefix = std::to_string(step) + " ";
  for (const std::string& l : lines) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

TEST(PhysicsGame, RestingBoxesReportTwoPointsPerStepInBothEvents) {
  RunFolder run;
  const RunResult r = Play(run, "physics_rest_1x");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFileText(run / "out.txt"));
  // One fixture pair: one pair of events a step, the box's object first or
  // second as the engine named the fixtures.
  std::vector<std::string> step5 = StepLines(lines, 5);
  std::sort(step5.begin(), step5.end());
  EXPECT_EQ(step5, (std::vector<std::string>{"5 obj_box points=2", "5 obj_ground points=2"})) << r.out;
  EXPECT_EQ(ReadFileText(run / "debug.txt").find("Too many manifolds"), std::string::npos);
}

TEST(PhysicsGame, ThreeStepsAFrameGatherThreeManifoldsInOneRecord) {
  RunFolder run;
  const RunResult r = Play(run, "physics_rest_3x");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> step5 = StepLines(Lines(ReadFileText(run / "out.txt")), 5);
  std::sort(step5.begin(), step5.end());
  // Point 2 is point 0 of the second manifold: a corner of the box's bottom,
  // 5 pixels left or right of its centre at 320.
  ASSERT_EQ(step5.size(), 2u) << ReadFileText(run / "out.txt");
  for (const std::string& l : step5) {
    EXPECT_NE(l.find("points=6 x2="), std::string::npos) << l;
    const double x2 = std::stod(l.substr(l.find("x2=") + 3));
    EXPECT_NEAR(std::abs(x2 - 320.0), 5.0, 1.0) << l;
  }
}

TEST(PhysicsGame, AboveEightStepsAFrameTheExtraManifoldsAreDroppedWithAWarning) {
  RunFolder run;
  const RunResult r = Play(run, "physics_rest_9x");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFileText(run / "debug.txt").find("WARNING: Too many manifolds in collision\n"), std::string::npos);
  std::vector<std::string> step5 = StepLines(Lines(ReadFileText(run / "out.txt")), 5);
  ASSERT_EQ(step5.size(), 2u);
  for (const std::string& l : step5) EXPECT_NE(l.find("points=16 "), std::string::npos) << l;
}

TEST(PhysicsGame, ASensorRaisesOnePairOfEventsWhenTheBoxEntersIt) {
  RunFolder run;
  const RunResult r = Play(run, "physics_sensor");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFileText(run / "out.txt"));
  ASSERT_EQ(lines.size(), 2u) << ReadFileText(run / "out.txt");
  // Both in the same step, long after the start: the box fell into it.
  EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), lines[1].substr(0, lines[1].find(' ')));
  EXPECT_GT(std::stoi(lines[0]), 3);
}

struct DebugCase {
  const char* game;
  bool drawsShapes;
};

class PhysicsDebugDrawing : public ::testing::TestWithParam<DebugCase> {};

TEST_P(PhysicsDebugDrawing, ShapesAndJointsLandOnTheirPixels) {
  RunFolder run;
  const RunResult r = Play(run, GetParam().game);
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The last line is the draw event's; the lines before it the box's and the
  // ground's collision events.
  const std::vector<std::string> lines = Lines(ReadFileText(run / "out.txt"));
  ASSERT_FALSE(lines.empty());
  const std::string out = lines.back() + "\n";
  if (GetParam().drawsShapes) {
    // A static body's solid shape in the engine's colour (0.5, 0.9, 0.5), the
    // distance joint's line in its grey (0.4, 0.4, 0.4), nothing elsewhere.
    EXPECT_EQ(out, "ground=" + std::to_string(128 + 230 * 256 + 128 * 65536) + " joint=" +
                       std::to_string(102 + 102 * 256 + 102 * 65536) + " floor=0\n");
  } else {
    EXPECT_EQ(out, "ground=0 joint=0 floor=0\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, PhysicsDebugDrawing,
                         ::testing::Values(DebugCase{"physics_debug_3", true}, DebugCase{"physics_debug_16", false},
                                           DebugCase{"physics_debug_32", false}),
                         [](const auto& info) { return std::string(info.param.game); });

}  // namespace

}  // namespace QZ_UNITY_ID
