// An instance's motion as a bytecode game sees it through the built-in
// variables: the polar and the Cartesian form follow each other, and
// friction and gravity act in the movement stage.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mkgame/object_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using asmtext::Call;
using asmtext::Discard;
using asmtext::Real;

const std::string kRunner = QZ_RUNNER_PATH;

std::string Write(const std::string& variable, const std::string& number) {
  return asmtext::Write(variable, Real(number));
}
std::string Show(const std::string& variable) { return asmtext::Show("", asmtext::Read(variable)); }

// direction and speed give hspeed and vspeed; hspeed gives direction and
// speed back; then the instance stands and friction and gravity take over.
std::string Create() {
  std::string code = Write("direction", "90") + Write("speed", "2") + Show("hspeed") + Show("vspeed");
  code += Write("hspeed", "3") + Show("direction") + Show("speed");
  code += Write("speed", "0") + Show("hspeed") + Show("vspeed") + Show("direction");
  code += Write("friction", "0.5") + Write("gravity_direction", "0") + Write("gravity", "1");
  code += Discard(Real("3") + Real("0") + Call("alarm_set", 2));
  return code;
}

std::string EndStep() { return Show("x") + Show("hspeed") + Show("speed") + Show("direction"); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MotionGame, SpeedDirectionFrictionAndGravityStayCoupled) {
  RunFolder run;
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::WriteCode(game,
                    {{"gml_Object_obj_mover_Create_0", Create()},
                     {"gml_Object_obj_mover_Step_2", EndStep()},
                     {"gml_Object_obj_mover_Alarm_0", Discard(Call("game_end", 0))}},
                    15);
  mkgame::ObjectFields mover;
  mover.name = "obj_mover";
  mover.events[0] = {{0, 0}};  // create
  mover.events[2] = {{0, 2}};  // alarm 0
  mover.events[3] = {{2, 1}};  // end step
  mkgame::WriteObjects(game, {mover});
  mkgame::RoomFields room;
  room.name = "rm_motion";
  room.speed = 60;
  room.instances = {{.x = 100, .y = 100, .objectIndex = 0, .id = 100001}};
  mkgame::WriteRooms(game, {room});
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));

  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kRunner, options);
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The alarm ends the game in the third step, before its end step.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{// create: the two forms follow each other; speed 0 keeps the direction
                                      "0", "-2", "33.69", "3.61", "0", "0", "33.69",
                                      // step 1: gravity 1 to the right from standing
                                      "101", "1", "1", "0",
                                      // step 2: friction takes 0.5, gravity adds 1
                                      "102.50", "1.50", "1.50", "0"}));
}

}  // namespace

}  // namespace QZ_UNITY_ID
