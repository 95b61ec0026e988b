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

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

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
// The extent of all but the outermost one in fifty on each side: a splash
// does not count.
Extent BulkOf(const std::vector<std::pair<float, float>>& points) {
  std::vector<float> xs, ys;
  for (const auto& [x, y] : points) xs.push_back(x), ys.push_back(y);
  if (xs.empty()) return {};
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  const size_t cut = xs.size() / 50, last = xs.size() - 1 - cut;
  return {xs[cut], xs[last], ys[cut], ys[last]};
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

// ---- The particle solver in games -------------------------------------------

// Objects of the particle games: 0 the controller (its create event and
// alarms are the scene's), 1 a wall holding the container, 2 a light box and
// 3 a heavy box, each of which prints "<name> <x> <y>" at its alarm 0,
// 150 frames after it is made.
struct ParticleScene {
  std::string create;
  std::vector<std::pair<int, std::string>> alarms;  // (frames, code) of alarms 0, 1, ...
};

// A cup of a chain: open at the top, inner floor at y = 440, sides at the
// left and right given.
std::string Container(int left = 40, int right = 600) {
  std::string code = WriteGlobal("wall", CallWith("instance_create", {Num(0), Num(0), Num(1)}));
  code += WriteGlobal("f", Call("physics_fixture_create", 0));
  code += Do("physics_fixture_set_chain_shape", {ReadGlobal("f"), Num(0)});
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{left, 100}, {left, 440}, {right, 440}, {right, 100}}) {
    code += Do("physics_fixture_add_point", {ReadGlobal("f"), Num(x), Num(y)});
  }
  code += Do("physics_fixture_bind", {ReadGlobal("f"), ReadGlobal("wall")});
  code += Do("physics_fixture_delete", {ReadGlobal("f")});
  return code;
}

// global.<variable> = a group of the flags in a box or circle.
std::string GroupOf(const std::string& variable, double flags, double groupFlags, double x, double y,
                    const std::string& shape, double angle = 0, double xspeed = 0, double angularSpeed = 0) {
  std::string code = Do("physics_particle_group_begin", {Num(flags), Num(groupFlags), Num(x), Num(y), Num(angle),
                                                         Num(xspeed), Num(0), Num(angularSpeed), Num(0xFFFFFF),
                                                         Num(1), Num(1), Num(0)});
  return code + shape + WriteGlobal(variable, Call("physics_particle_group_end", 0));
}
std::string BoxShape(double hw, double hh) { return Do("physics_particle_group_box", {Num(hw), Num(hh)}); }
std::string CircleShape(double r) { return Do("physics_particle_group_circle", {Num(r)}); }

// Saves the positions of a group's particles as "<name>.bin" and prints
// "<name> <count>".
std::string SaveGroup(const std::string& name, const std::string& group) {
  std::string code = Show(name + " ", CallWith("physics_particle_group_count", {ReadGlobal(group)}));
  code += WriteGlobal("buf", CallWith("buffer_create", {Num(16), Num(1), Num(1)}));
  code += Do("physics_particle_group_get_data", {ReadGlobal(group), ReadGlobal("buf"), Num(2)});
  code += Do("buffer_save", {ReadGlobal("buf"), Text(name + ".bin")});
  code += Do("buffer_delete", {ReadGlobal("buf")});
  return code;
}

std::vector<uint8_t> SceneGame(const ParticleScene& scene) {
  std::vector<mkgame::CodeEntry> code;
  std::string create = scene.create;
  for (size_t i = 0; i < scene.alarms.size(); ++i) {
    create += Do("alarm_set", {Num(static_cast<double>(i)), Num(scene.alarms[i].first)});
  }
  code.push_back({"gml_Object_obj_control_Create_0", create});
  for (size_t i = 0; i < scene.alarms.size(); ++i) {
    code.push_back({"gml_Object_obj_control_Alarm_" + std::to_string(i), scene.alarms[i].second});
  }
  const int32_t bodyCode = static_cast<int32_t>(code.size());
  for (const auto& [name, density] : std::vector<std::pair<std::string, double>>{{"light", 0.3}, {"heavy", 4}}) {
    std::string body = WriteGlobal("f", Call("physics_fixture_create", 0));
    body += Do("physics_fixture_set_box_shape", {ReadGlobal("f"), Num(12), Num(12)});
    body += Do("physics_fixture_set_density", {ReadGlobal("f"), Num(density)});
    body += Do("physics_fixture_bind", {ReadGlobal("f"), Read("id")});
    body += Do("physics_fixture_delete", {ReadGlobal("f")});
    body += Do("alarm_set", {Num(0), Num(150)});
    code.push_back({"gml_Object_obj_" + name + "_Create_0", body});
    code.push_back({"gml_Object_obj_" + name + "_Alarm_0",
                    Show(name + " ", Read("x") + Call("string", 1) + Text(" ") + "add.v.v\n" + Read("y") +
                                         Call("string", 1) + "add.v.v\n")});
  }
  code.push_back({"gml_Object_obj_box_Collision_obj_wall", Num(0) + Drop()});

  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.gameName = kGameName;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::WriteCode(game, code, 15);
  mkgame::ObjectFields control;
  control.name = "obj_control";
  control.events[0] = {{0, 0}};
  for (size_t i = 0; i < scene.alarms.size(); ++i) control.events[2].push_back({static_cast<uint32_t>(i), 1 + static_cast<int32_t>(i)});
  mkgame::ObjectFields wall;
  wall.name = "obj_wall";
  std::vector<mkgame::ObjectFields> objects = {control, wall};
  for (int k = 0; k < 2; ++k) {
    mkgame::ObjectFields body;
    body.name = k == 0 ? "obj_light" : "obj_heavy";
    body.events[0] = {{0, bodyCode + 2 * k}};
    body.events[2] = {{0, bodyCode + 2 * k + 1}};
    body.events[4] = {{1, bodyCode + 4}};  // a collision event with the wall: the pair collides
    objects.push_back(body);
  }
  mkgame::WriteObjects(game, objects);
  mkgame::RoomFields rm;
  rm.name = "rm_main";
  rm.instances = {{.x = 0, .y = 0, .objectIndex = 0, .id = 100001}};
  mkgame::WriteRooms(game, {rm});
  return game.Build();
}

std::string World(double radius) {
  return Do("physics_world_create", {Num(0.1)}) + Do("physics_particle_set_radius", {Num(radius)});
}

TEST(PhysicsBytecodeGame, ADamOfWaterCollapsesAndSpreadsKeepingItsParticles) {
  ParticleScene scene;
  scene.create = World(3) + Container() + GroupOf("dam", 0, 0, 110, 350, BoxShape(60, 88));
  scene.alarms = {{1, SaveGroup("start", "dam")}, {90, SaveGroup("end", "dam") + Do("game_end", {})}};
  RunFolder run;
  const RunResult r = Play(run, SceneGame(scene));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto start = SavedPositions(run, "start"), end = SavedPositions(run, "end");
  ASSERT_GT(start.size(), 500u) << ReadFileText(run / "out.txt");
  EXPECT_EQ(end.size(), start.size());
  const Extent before = ExtentOf(start), after = BulkOf(end), all = ExtentOf(end);
  EXPECT_GT(after.Width(), 2.5f * before.Width());
  EXPECT_LT(after.Height(), 0.6f * before.Height());
  // Still in the cup.
  EXPECT_GE(all.left, 40.0f);
  EXPECT_LE(all.right, 600.0f);
  EXPECT_LE(all.bottom, 440.0f);
}

// Two drops set down on the floors of two cups: the tensile one holds
// together, the water one runs out into a film from wall to wall.
TEST(PhysicsBytecodeGame, ATensileDropHoldsTogetherWhereWaterSpreads) {
  ParticleScene scene;
  scene.create = World(2) + Container(40, 300) + Container(340, 600) +
                 GroupOf("tensile", 128, 0, 170, 410, CircleShape(24)) +
                 GroupOf("water", 0, 0, 470, 410, CircleShape(24));
  scene.alarms = {{60, SaveGroup("tensile", "tensile") + SaveGroup("water", "water") + Do("game_end", {})}};
  RunFolder run;
  const RunResult r = Play(run, SceneGame(scene));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto tensile = SavedPositions(run, "tensile"), water = SavedPositions(run, "water");
  ASSERT_GT(tensile.size(), 100u) << ReadFileText(run / "out.txt");
  // Both were 48 pixels across.
  const Extent t = ExtentOf(tensile), w = BulkOf(water);
  EXPECT_LT(t.Width(), 140.0f);
  EXPECT_GT(t.Height(), 14.0f);
  EXPECT_GT(w.Width(), 200.0f);
}

// A spring group and a water group of the same box set down on the floor:
// the spring group keeps its width and height.
TEST(PhysicsBytecodeGame, ASpringGroupKeepsItsShape) {
  ParticleScene scene;
  scene.create = World(2) + Container() + GroupOf("spring", 8, 0, 200, 420, BoxShape(40, 16)) +
                 GroupOf("water", 0, 0, 440, 420, BoxShape(40, 16));
  scene.alarms = {{1, SaveGroup("spring0", "spring") + SaveGroup("water0", "water")},
                  {60, SaveGroup("spring1", "spring") + SaveGroup("water1", "water") + Do("game_end", {})}};
  RunFolder run;
  const RunResult r = Play(run, SceneGame(scene));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Extent s0 = ExtentOf(SavedPositions(run, "spring0")), s1 = ExtentOf(SavedPositions(run, "spring1"));
  const Extent w0 = ExtentOf(SavedPositions(run, "water0")), w1 = ExtentOf(SavedPositions(run, "water1"));
  ASSERT_GT(s0.Width(), 60.0f) << ReadFileText(run / "out.txt");
  EXPECT_NEAR(s1.Width(), s0.Width(), 0.1f * s0.Width());
  EXPECT_NEAR(s1.Height(), s0.Height(), 0.15f * s0.Height());
  EXPECT_LT(w1.Height(), 0.7f * w0.Height());  // what it would have done without springs
}

// A pool settles; then a light box and a heavy one are dropped into it.
TEST(PhysicsBytecodeGame, ALightBoxFloatsInAPoolAndAHeavyOneSinks) {
  ParticleScene scene;
  scene.create = World(3) + Container() + GroupOf("pool", 0, 0, 320, 392, BoxShape(270, 45));
  scene.alarms = {{30, Do("instance_create", {Num(200), Num(300), Num(2)}) +
                           Do("instance_create", {Num(440), Num(300), Num(3)})},
                  {179, SaveGroup("pool", "pool")},
                  {182, Do("game_end", {})}};
  RunFolder run;
  const RunResult r = Play(run, SceneGame(scene));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  double lx = 0, ly = 0, hx = 0, hy = 0;
  ASSERT_EQ(std::sscanf(out.substr(out.find("light ")).c_str(), "light %lf %lf", &lx, &ly), 2) << out;
  ASSERT_EQ(std::sscanf(out.substr(out.find("heavy ")).c_str(), "heavy %lf %lf", &hx, &hy), 2) << out;
  // The pool's surface: the level above which only a few splashes are.
  std::vector<float> ys;
  for (const auto& [x, y] : SavedPositions(run, "pool")) ys.push_back(y);
  ASSERT_GT(ys.size(), 1000u);
  std::sort(ys.begin(), ys.end());
  const float surface = ys[ys.size() / 50];
  EXPECT_GT(surface, 330.0f);  // the pool is still a pool
  EXPECT_LT(ly, surface + 6.0f) << out;  // floating: its centre near the surface
  EXPECT_GT(hy, 440.0f - 12.0f - 6.0f) << out;  // sunk: resting on the floor
}

TEST(PhysicsBytecodeGame, ARigidGroupAnswersItsMassAndTurnsAsOneBody) {
  // Six decimals: string() would give two.
  auto value = [](const std::string& name, const std::string& getter) {
    return Show(name + " ", CallWith("string_format", {CallWith(getter, {ReadGlobal("g")}), Num(1), Num(6)}));
  };
  auto values = [&](const std::string& suffix) {
    return value("mass" + suffix, "physics_particle_group_get_mass") +
           value("inertia" + suffix, "physics_particle_group_get_inertia") +
           value("angle" + suffix, "physics_particle_group_get_angle") +
           value("angvel" + suffix, "physics_particle_group_get_ang_vel") +
           value("cx" + suffix, "physics_particle_group_get_centre_x") +
           value("count" + suffix, "physics_particle_group_count");
  };
  ParticleScene scene;
  scene.create = World(2) + Do("physics_world_gravity", {Num(0), Num(0)}) +
                 GroupOf("g", 0, 2, 320, 240, BoxShape(20, 10), 30, 30, 90) + values("0");
  scene.alarms = {{30, values("1") + Do("game_end", {})}};
  RunFolder run;
  const RunResult r = Play(run, SceneGame(scene));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  auto read = [&](const std::string& name) {
    const size_t at = out.find(name + " ");
    EXPECT_NE(at, std::string::npos) << name << "\n" << out;
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + name.size() + 1));
  };
  const double count = read("count0");
  ASSERT_GT(count, 50);
  // Each particle's mass is its density over the area it fills: the fill's
  // spacing is 1.5 radii of 0.2 m.
  EXPECT_NEAR(read("mass0"), count * 0.3 * 0.3, 1e-3);
  EXPECT_EQ(read("mass1"), read("mass0"));
  EXPECT_NEAR(read("inertia1"), read("inertia0"), 1e-3 * read("inertia0"));
  EXPECT_NEAR(read("angle0"), -30, 1e-3);
  // About a second (the alarm runs before the frame's world step) at 90
  // degrees and 30 pixels a second: it turns 3 degrees a pixel it moves.
  const double moved = read("cx1") - read("cx0");
  EXPECT_GT(moved, 25);
  EXPECT_LT(moved, 31);
  EXPECT_NEAR(read("angle1") - read("angle0"), 3 * moved, 1);
  EXPECT_NEAR(read("angvel1"), 90, 1);
}

TEST(PhysicsBytecodeGame, ZombieParticlesGoAtTheNextStep) {
  ParticleScene scene;
  std::string create = World(2);
  for (int i = 0; i < 5; ++i) {
    create += Do("physics_particle_create", {Num(i < 3 ? 0 : 2), Num(100 + 50 * i), Num(100), Num(0), Num(0),
                                             Num(0xFFFFFF), Num(1), Num(0)});
  }
  scene.create = create + Show("count0 ", Call("physics_particle_count", 0));
  // Alarms run before the frame's world step: the first step is in frame 1.
  scene.alarms = {{2, Show("count1 ", Call("physics_particle_count", 0)) +
                          Do("physics_particle_set_flags", {Num(0), Num(2)}) +
                          Show("count2 ", Call("physics_particle_count", 0))},
                  {3, Show("count3 ", Call("physics_particle_count", 0)) + Do("game_end", {})}};
  RunFolder run;
  const RunResult r = Play(run, SceneGame(scene));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(InOrder(ReadFileText(run / "out.txt"), {"count0 5\n", "count1 3\n", "count2 3\n", "count3 2\n"}))
      << ReadFileText(run / "out.txt");
}

}  // namespace

}  // namespace QZ_UNITY_ID
