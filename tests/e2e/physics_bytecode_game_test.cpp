// Physics games in bytecode, played by the real runner: bodies on chains of
// either winding, and particle groups whose particles the game saves to its
// save area for the test to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/object_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;
const char* const kGameName = "Physics";

std::string Drop() { return "popz.v\n"; }
std::string Num(double v) { return Number(v); }
std::string Do(const std::string& name, const std::vector<std::string>& args) { return CallWith(name, args) + Drop(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The floats of a saved buffer, in order.
std::vector<float> Floats(const std::string& bytes) {
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

RunResult Play(const RunFolder& run, const std::vector<uint8_t>& game) {
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  return run.Run(kRunner, options);
}

// ---- Chains ----------------------------------------------------------------

// Object 0 holds the chains; objects 1 (a box) and 2 (a ball, which also runs
// sideways into a wall of its loop) collide with them and, at their alarm,
// print where they are and end the game.
std::vector<uint8_t> ChainGame() {
  struct Chain {
    bool loop;
    std::vector<std::pair<int, int>> points;
    int body;
  };
  // Each in its own column of 1000 pixels.
  const std::vector<Chain> chains = {
      {false, {{100, 300}, {300, 300}, {500, 300}}, 1},
      {false, {{500, 300}, {300, 300}, {100, 300}}, 1},
      {true, {{100, 100}, {500, 100}, {500, 300}, {100, 300}}, 2},
      {true, {{100, 100}, {100, 300}, {500, 300}, {500, 100}}, 2},
  };
  std::string room = Do("physics_world_create", {Num(0.1)});
  room += WriteGlobal("holder", CallWith("instance_create", {Num(0), Num(0), Num(0)}));
  for (size_t i = 0; i < chains.size(); ++i) {
    const double left = 1000.0 * i;
    room += WriteGlobal("f", Call("physics_fixture_create", 0));
    room += Do("physics_fixture_set_chain_shape", {ReadGlobal("f"), Num(chains[i].loop ? 1 : 0)});
    for (const auto& p : chains[i].points) {
      room += Do("physics_fixture_add_point", {ReadGlobal("f"), Num(left + p.first), Num(p.second)});
    }
    room += Do("physics_fixture_bind", {ReadGlobal("f"), ReadGlobal("holder")});
    room += Do("physics_fixture_delete", {ReadGlobal("f")});
    room += Do("instance_create", {Num(left + 300), Num(200), Num(chains[i].body)});
  }
  // A body binds its own fixture of density 1.
  auto create = [](const std::string& shape) {
    std::string code = WriteGlobal("f", Call("physics_fixture_create", 0)) + shape;
    code += Do("physics_fixture_set_density", {ReadGlobal("f"), Num(1)});
    code += Do("physics_fixture_bind", {ReadGlobal("f"), Read("id")});
    code += Do("physics_fixture_delete", {ReadGlobal("f")});
    // Every body prints at its alarm 0; the game ends at the step after.
    return code + Do("alarm_set", {Num(0), Num(150)}) + Do("alarm_set", {Num(1), Num(151)});
  };
  const std::string box = create(Do("physics_fixture_set_box_shape", {ReadGlobal("f"), Num(10), Num(10)}));
  const std::string ball = create(Do("physics_fixture_set_circle_shape", {ReadGlobal("f"), Num(10)})) +
                           asmtext::Write("phy_linear_velocity_x", Num(200));
  const std::string alarm = Show("body ", Read("x") + Call("string", 1) + Text(" ") + "add.v.v\n" + Read("y") +
                                              Call("string", 1) + "add.v.v\n");

  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.gameName = kGameName;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::WriteCode(game,
                    {{"gml_RoomCC_rm_main_Create", room},
                     {"gml_Object_obj_box_Create_0", box},
                     {"gml_Object_obj_ball_Create_0", ball},
                     {"gml_Object_obj_body_Alarm_0", alarm},
                     {"gml_Object_obj_body_Collision_obj_chain", Num(0) + Drop()},
                     {"gml_Object_obj_body_Alarm_1", Do("game_end", {})}},
                    15);
  mkgame::ObjectFields holder;
  holder.name = "obj_chain";
  std::vector<mkgame::ObjectFields> objects = {holder};
  for (const char* name : {"obj_box", "obj_ball"}) {
    mkgame::ObjectFields body;
    body.name = name;
    body.events[0] = {{0, objects.size() == 1 ? 1 : 2}};  // create
    body.events[2] = {{0, 3}, {1, 5}};                   // alarms 0 and 1
    body.events[4] = {{0, 4}};  // a collision event with obj_chain: the pair collides
    objects.push_back(body);
  }
  mkgame::WriteObjects(game, objects);
  mkgame::RoomFields rm;
  rm.name = "rm_main";
  rm.width = 4000;
  rm.creationCode = 0;
  mkgame::WriteRooms(game, {rm});
  return game.Build();
}

TEST(PhysicsBytecodeGame, BodiesRestOnChainsOfEitherWinding) {
  RunFolder run;
  const RunResult r = Play(run, ChainGame());
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFileText(run / "out.txt"));
  std::vector<std::pair<double, double>> bodies;
  for (const std::string& l : lines) {
    double x = 0, y = 0;
    if (std::sscanf(l.c_str(), "body %lf %lf", &x, &y) == 2) bodies.emplace_back(x, y);
  }
  ASSERT_EQ(bodies.size(), 4u) << ReadFileText(run / "out.txt");
  for (const auto& [x, y] : bodies) {
    const double column = std::floor(x / 1000.0) * 1000.0;
    // On the chain, or on the floor of the loop, 10 pixels above it.
    EXPECT_NEAR(y, 290, 1.0) << x;
    EXPECT_GT(x - column, 100) << x;
    EXPECT_LT(x - column, 500) << x;
  }
}

// ---- Particle groups --------------------------------------------------------

// Saves the positions of every particle to the save area as "<name>.bin",
// and prints "<name> <count>": a growing buffer may save more than the data.
std::string SavePositions(const std::string& name) {
  std::string code = Show(name + " ", Call("physics_particle_count", 0));
  code += WriteGlobal("buf", CallWith("buffer_create", {Num(16), Num(1), Num(1)}));
  code += Do("physics_particle_get_data", {ReadGlobal("buf"), Num(2)});
  code += Do("buffer_save", {ReadGlobal("buf"), Text(name + ".bin")});
  code += Do("buffer_delete", {ReadGlobal("buf")});
  return code;
}

// The positions saved under the name, by what the game printed.
std::vector<std::pair<float, float>> SavedPositions(const RunFolder& run, const std::string& name) {
  const std::string out = ReadFileText(run / "out.txt");
  const size_t at = out.find(name + " ");
  if (at == std::string::npos) return {};
  const size_t count = std::stoul(out.substr(at + name.size() + 1));
  const std::vector<float> xy = Floats(ReadFileText(run.dataHome() + "/" + kGameName + "/" + name + ".bin"));
  std::vector<std::pair<float, float>> points;
  for (size_t i = 0; i < count && 2 * i + 1 < xy.size(); ++i) points.emplace_back(xy[2 * i], xy[2 * i + 1]);
  return points;
}

struct Extent {
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};
Extent ExtentOf(const std::vector<std::pair<float, float>>& points) {
  Extent e;
  for (const auto& [x, y] : points) {
    e.left = std::min(e.left, x), e.right = std::max(e.right, x);
    e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
  }
  return e;
}

// A one-room game whose creation code is the program.
std::vector<uint8_t> RoomGame(const std::string& program) {
  OneRoomGame game;
  game.header.gameName = kGameName;
  game.code = {{"gml_RoomCC_rm_main_Create", program}};
  return game.Build();
}

TEST(PhysicsBytecodeGame, AGroupBoxOfZeroHalfWidthIsOnePixelWide) {
  std::string code = Do("physics_world_create", {Num(0.1)});
  code += Do("physics_particle_set_radius", {Num(0.1)});
  code += Do("physics_particle_group_begin", {Num(0), Num(0), Num(100), Num(200), Num(0), Num(0), Num(0), Num(0),
                                              Num(0xFFFFFF), Num(1), Num(1), Num(0)});
  code += Do("physics_particle_group_box", {Num(0), Num(4)});
  code += Do("physics_particle_group_end", {});
  code += SavePositions("box");
  code += Do("game_end", {});
  RunFolder run;
  const RunResult r = Play(run, RoomGame(code));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::pair<float, float>> points = SavedPositions(run, "box");
  ASSERT_GT(points.size(), 4u) << ReadFileText(run / "out.txt");
  const Extent e = ExtentOf(points);
  const float left = e.left, right = e.right, top = e.top, bottom = e.bottom;
  // Half sizes of 1 and 4 pixels.
  EXPECT_GE(left, 99.0f);
  EXPECT_LE(right, 101.0f);
  EXPECT_GE(top, 196.0f);
  EXPECT_LE(bottom, 204.0f);
  EXPECT_GT(bottom - top, 6.0f);
}

}  // namespace
