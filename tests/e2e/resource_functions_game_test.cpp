// The "Resource.." group as games see it through the real runner: a bytecode
// game asks about and changes its objects, paths, scripts and rooms, then
// plays in a room it made; games with sounds on either audio layer; and a
// game with native code that runs its scripts through script_execute.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/object_writer.h"
#include "mkgame/path_writer.h"
#include "mkgame/texture_writer.h"
#include "support/audio_files.h"
#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;
// One program holding native games; its first argument picks the game, so the script_execute test
// builds no game.win of its own.
const std::string kGames = QZ_NATIVE_GAMES_PATH;

// An opaque white square: four bytes of 255 per pixel, so size 8 gives 8 * 8 * 4 = 256 bytes. The
// size is widened to size_t before multiplying.
mkgame::ImageRGBA Square(int size) {
  mkgame::ImageRGBA image;
  image.width = image.height = size;
  image.rgba.assign(static_cast<size_t>(size) * size * 4, 255);
  return image;
}

// Gives assembler text that pushes the global, not its value. The value is looked up when the game
// runs that text, so the global must have been written earlier in the same program.
std::string G(const std::string& name) { return ReadGlobal(name); }

// One value to print and the exact text it should print as. The comparison is between strings, so
// a whole number is expected as "100", with no decimals.
struct Case {
  std::string value;     // assembler text that leaves the value
  std::string expected;  // kAny: printed, but checked by the test itself
};
// A marker that is compared with the expected text, never with the printed one; it has to differ
// from whatever a case could really expect.
const std::string kAny = "\x01";

// The cases of the room's creation code, in order.
std::vector<Case> MainCases() {
  // The position in this list is the case's number in the output, and the test picks out cases 23
  // and 24 (the two path_get_time calls) by number, so inserting a case above them means changing
  // those numbers. The order also matters to the game: the globals p and r took path 1 and room 1
  // beforehand, so path_add gives 2 and room_duplicate gives 2, and room_exists(2) holds because
  // the duplicate was made just before it.
  return {
      // The cycle was refused: obj_a keeps having no parent.
      {CallWith("object_get_parent", {Number(0)}), "-100"},
      {CallWith("object_get_parent", {Number(1)}), "0"},
      {CallWith("object_is_ancestor", {Number(1), Number(0)}), "1"},
      // "thing" names an object and a sprite: the object comes first.
      {CallWith("asset_get_type", {Text("thing")}), "0"},
      {CallWith("asset_get_type", {Text("spr_only")}), "1"},
      {CallWith("asset_get_type", {Text("bg_tiles")}), "4"},
      {CallWith("asset_get_type", {Text("pth_line")}), "5"},
      {CallWith("asset_get_type", {Text("scr_a")}), "6"},
      {CallWith("asset_get_type", {Text("rm_main")}), "3"},
      {CallWith("asset_get_type", {Text("nothing")}), "-1"},
      {CallWith("asset_get_index", {Text("obj_b")}), "1"},
      {CallWith("object_get_name", {Number(1)}), "obj_b"},
      {CallWith("object_get_sprite", {Number(0)}), "1"},
      {CallWith("object_get_sprite", {Number(9)}), "-1"},
      {CallWith("object_exists", {Number(2)}), "1"},
      {CallWith("script_exists", {Number(0)}), "1"},
      {CallWith("script_get_name", {Number(0)}), "scr_a"},
      {CallWith("script_exists", {Number(3)}), "0"},
      {CallWith("path_get_length", {Number(0)}), "100"},
      {CallWith("path_get_point_x", {Number(0), Number(1)}), "100"},
      {G("p"), "1"},
      {CallWith("path_get_name", {G("p")}), "__newpath1"},
      {CallWith("path_get_number", {G("p")}), "2"},
      {CallWith("path_get_time", {G("p"), Number(2)}), kAny},
      {CallWith("path_get_time", {G("p"), Number(1)}), kAny},
      {CallWith("path_add", {}), "2"},
      {CallWith("path_duplicate", {Number(9)}), "-1"},
      {G("r"), "1"},
      {CallWith("room_get_name", {G("r")}), "__newroom1"},
      {CallWith("room_duplicate", {Number(0)}), "2"},
      {CallWith("room_exists", {Number(2)}), "1"},
      {CallWith("room_duplicate", {Number(9)}), "-1"},
      {CallWith("room_tile_add", {G("r"), Number(7), Number(0), Number(0), Number(16), Number(16), Number(0),
                                  Number(0), Number(0)}),
       "-1"},
  };
}

// obj_a (sprite 1), obj_b (child of obj_a), thing, and obj_probe, whose
// Create event reports on the room the first room made and ends the game.
std::vector<uint8_t> ResourceGame(const std::string& mainCode, const std::string& probeCode) {
  // Ids in the game are positions in the lists written here: sprites thing 0 and spr_only 1,
  // objects obj_a 0 to obj_probe 3, one background, path, script and room, all 0. The cases use
  // these bare numbers, so reordering a list changes what they ask about.
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::TexturePacker packer;
  mkgame::SpriteFields thing, only;
  thing.name = "thing";
  thing.frames = {Square(8)};
  only.name = "spr_only";
  only.frames = {Square(8)};
  mkgame::WriteSprites(game, packer, {thing, only});
  mkgame::BackgroundFields bg;
  bg.name = "bg_tiles";
  bg.image = Square(16);
  mkgame::WriteBackgrounds(game, packer, {bg});
  mkgame::PathFields line;
  line.name = "pth_line";
  line.points = {{0.0f, 0.0f, 100.0f}, {100.0f, 0.0f, 100.0f}};
  mkgame::WritePaths(game, {line});
  mkgame::WriteScripts(game, {{true, "scr_a", 2}});
  // Other resources refer to this list by position: the room's creation code is 0, the probe's
  // Create event names 1 and scr_a names 2. A new entry belongs at the end, or those three numbers
  // must move with it.
  mkgame::WriteCode(game,
                    {{"gml_RoomCC_rm_main_Create", mainCode},
                     {"gml_Object_obj_probe_Create_0", probeCode + Discard(Call("game_end", 0))},
                     {"gml_Script_scr_a", "exit.i\n"}},
                    header.version);
  mkgame::ObjectFields a, b, t, probe;
  a.name = "obj_a";
  a.spriteWord = 1;
  b.name = "obj_b";
  b.parent = 0;
  t.name = "thing";
  probe.name = "obj_probe";
  probe.events[0] = {{0, 1}};
  mkgame::WriteObjects(game, {a, b, t, probe});
  mkgame::RoomFields room;
  room.name = "rm_main";
  room.creationCode = 0;
  mkgame::WriteRooms(game, {room});
  // The pages come after the sprites and backgrounds, because the packer is handed their images
  // while those are written.
  packer.WritePageEntries(game, 64);
  packer.WritePages(game, false);
  return game.Build();
}

// The first room's creation code does all the changing and asking, then goes to the room it made.
// There obj_probe's Create event prints what that room started with and ends the game, so one
// output file holds both halves in order.
TEST(ResourceGame, ObjectsPathsScriptsAndRoomsThroughTheRunner) {
  const std::vector<Case> cases = MainCases();
  std::vector<std::string> values;
  for (const Case& c : cases) values.push_back(c.value);
  // Runs ahead of the cases, which read p and r and expect the refused cycle to have left the
  // parents alone.
  std::string before;
  // obj_b's parent is obj_a: obj_a under obj_b would close a cycle.
  before += Discard(CallWith("object_set_parent", {Number(0), Number(1)}));
  before += WriteGlobal("p", CallWith("path_duplicate", {Number(0)}));
  before += WriteGlobal("r", CallWith("room_add", {}));
  // Builds the text of a call that adds a tile of background 0 to the made room, at depth 100 and
  // with the same scale both ways. Nothing is added until the game runs it.
  const auto tile = [](double x, double scale, double alpha) {
    return CallWith("room_tile_add_ext", {G("r"), Number(0), Number(0), Number(0), Number(16), Number(16), Number(x),
                                          Number(8), Number(100), Number(scale), Number(scale), Number(alpha)});
  };
  // The tile ids go into globals because the probe reads them from another room, after the code
  // that made them has finished.
  std::string after = WriteGlobal("half", tile(8, 1, 0.5)) + WriteGlobal("whole", tile(40, 2, 2));
  // Object 3 is obj_probe. Without this instance nothing in the made room would report or call
  // game_end, and the run would not end by itself.
  after += Discard(CallWith("room_instance_add", {G("r"), Number(0), Number(0), Number(3)}));
  after += Discard(CallWith("room_set_caption", {G("r"), Text("Second")}));
  after += Discard(CallWith("room_set_width", {G("r"), Number(320)}));
  // Comes last, since the tiles, the instance, the caption and the width have to be in the room
  // before it is entered.
  after += Discard(CallWith("room_goto", {G("r")}));
  // In the made room: the tiles and settings it starts with.
  const auto alpha255 = [](const std::string& t) {
    // Scales alpha back to a byte, which shows how it was stored. An alpha of 0.5 kept as 127 /
    // 255 comes back as 127, while an exact 0.5 would give 127.5 and round to 128. The tile given
    // alpha 2 is expected at 255, that is, limited to 1.
    return CallWith("round", {CallWith("tile_get_alpha", {G(t)}) + Number(255) + "mul.v.v\n"});
  };
  const std::string probe =
      Show("half alpha ", alpha255("half")) + Show("half blend ", CallWith("tile_get_blend", {G("half")})) +
      Show("whole alpha ", alpha255("whole")) + Show("whole xscale ", CallWith("tile_get_xscale", {G("whole")})) +
      Show("room ", Read("room")) + Show("width ", Read("room_width")) + Show("caption ", Read("room_caption"));

  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", ResourceGame(before + PrintCases(values) + after, probe)));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt"};
  // Empty display names keep the run away from any X or Wayland server. The -headless option would
  // not do here: it ends the run after the first room's creation code, before the made room is
  // entered.
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kRunner, options);
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string out = ReadFileText(run / "out.txt");

  const std::map<size_t, std::string> printed = PrintedCases(out);
  // Checked before the cases are looked up by number, because at() throws on a missing one; a run
  // that stopped early fails here and shows its whole output.
  ASSERT_EQ(printed.size(), cases.size()) << out;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].expected != kAny) {
      EXPECT_EQ(printed.at(i), cases[i].expected) << "case " << i;
    }
  }
  // path_get_time scales with its factor.
  EXPECT_DOUBLE_EQ(std::stod(printed.at(23)), 2 * std::stod(printed.at(24))) << out;
  // Rules out a pair of zeros, which would satisfy the doubling check above.
  EXPECT_GT(std::stod(printed.at(24)), 0.0);

  // The order follows the program: the refused cycle is reported before case 0, the path message
  // comes from case 26, the background message from case 32, and the probe's lines follow once the
  // made room is entered.
  EXPECT_TRUE(InOrder(out, {"Creating a cycle in the parent relation.", "#0 [-100]",
                            "Trying to duplicate non-existing path.", "Background does not exist.",
                            // The made room, entered: alpha 0.5 is stored as 0x7F over white.
                            "half alpha 127\n", "half blend 16777215\n", "whole alpha 255\n", "whole xscale 2\n",
                            "room 1\n", "width 320\n", "caption Second\n"}))
      << out;
  EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Sounds

std::string ShowValue(const std::string& value) { return Show("= ", value); }

// Picks the printed values out of a mixed log: "= snd_beep" gives "snd_beep", and lines without
// the "= " prefix, such as the runner's own messages, are dropped.
std::vector<std::string> Values(const std::string& log) {
  std::vector<std::string> values;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("= ", 0) == 0) values.push_back(line.substr(2));
  }
  return values;
}

// Plays the game with its sound sent to a wave file and returns the game's output followed by the
// debug output. The two are joined, not interleaved, so a message's place in the result says
// nothing about when it came relative to a printed value.
std::string PlaySoundGame(const RunFolder& run, AudioGame& game) {
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  // Replaces the whole environment list, so the display entries have to be added after it.
  options.env = Audio_WaveOutputEnv(run.work(), run / "out.wav");
  options.env.push_back("DISPLAY=");
  options.env.push_back("WAYLAND_DISPLAY=");
  const RunResult r = run.Run(kRunner, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
}

AudioGame SoundGame(bool newAudio) {
  AudioGame game;
  game.newAudio = newAudio;
  mkgame::SoundFields beep;
  beep.name = "snd_beep";
  beep.audioId = 0;
  // The same field serves both layers: under the new one it is the position of audiogroup_default
  // in the groups, under the legacy one the 1 is what sound_get_preload reports at first.
  beep.group = newAudio ? 0 : 1;  // the legacy layer's preload flag
  game.sounds = {beep};
  game.audio = {Audio_ToneWav(440.0, 0.2)};
  game.groups = {"audiogroup_default"};
  game.steps = 2;
  return game;
}

TEST(ResourceGame, LegacySoundsAreQueriedAddedReplacedAndDeleted) {
  RunFolder run;
  // The game opens this file by its bare name, so it has to be in the run folder before the game
  // starts.
  ASSERT_TRUE(Audio_WriteBytes(run / "extra.wav", Audio_ToneWav(660.0, 0.2)));
  AudioGame game = SoundGame(false);
  const std::string added = WriteGlobal("s", CallWith("sound_add", {Text("extra.wav"), Number(0), Number(1)}));
  // The calls build on each other. The added sound becomes 1, next after snd_beep, and keeps its
  // preload of 1; replacing sound 0 with a preload of 0 turns its answer from 1 to 0; replacing
  // the absent sound 7 gives 0. The first delete of s gives 1, the second gives 0 and logs the
  // message checked below.
  game.create = ShowValue(CallWith("sound_exists", {Number(0)})) +
                ShowValue(CallWith("sound_get_name", {Number(0)})) +
                ShowValue(CallWith("sound_get_kind", {Number(0)})) +
                ShowValue(CallWith("sound_get_preload", {Number(0)})) +
                ShowValue(CallWith("sound_exists", {Number(5)})) +
                ShowValue(CallWith("sound_get_kind", {Number(5)})) + added + ShowValue(G("s")) +
                ShowValue(CallWith("sound_exists", {G("s")})) +
                ShowValue(CallWith("sound_get_preload", {G("s")})) +
                ShowValue(CallWith("sound_replace", {Number(0), Text("extra.wav"), Number(0), Number(0)})) +
                ShowValue(CallWith("sound_get_preload", {Number(0)})) +
                ShowValue(CallWith("sound_replace", {Number(7), Text("extra.wav"), Number(0), Number(0)})) +
                ShowValue(CallWith("sound_delete", {G("s")})) + ShowValue(CallWith("sound_exists", {G("s")})) +
                ShowValue(CallWith("sound_delete", {G("s")})) +
                ShowValue(CallWith("asset_get_type", {Text("snd_beep")}));
  const std::string log = PlaySoundGame(run, game);
  EXPECT_EQ(Values(log), (std::vector<std::string>{"1", "snd_beep", "0", "1", "0", "-1", "1", "1", "1", "1", "0",
                                                   "0", "1", "0", "0", "2"}))
      << log;
  EXPECT_NE(log.find("Trying to delete non-existing sound."), std::string::npos) << log;
}

TEST(ResourceGame, UnderTheAudioLayerSoundsAreItsOwnAndNoneAreAdded) {
  RunFolder run;
  ASSERT_TRUE(Audio_WriteBytes(run / "extra.wav", Audio_ToneWav(660.0, 0.2)));
  AudioGame game = SoundGame(true);
  // sound_add and sound_delete leave their result as the call began it (0).
  game.create = ShowValue(CallWith("sound_exists", {Number(0)})) +
                ShowValue(CallWith("sound_get_name", {Number(0)})) +
                ShowValue(CallWith("sound_add", {Text("extra.wav"), Number(0), Number(1)})) +
                ShowValue(CallWith("sound_exists", {Number(1)})) +
                ShowValue(CallWith("sound_delete", {Number(0)})) +
                ShowValue(CallWith("sound_exists", {Number(0)}));
  const std::string log = PlaySoundGame(run, game);
  EXPECT_EQ(Values(log), (std::vector<std::string>{"1", "snd_beep", "0", "0", "0", "1"})) << log;
  // The refused delete is silent here, unlike a second delete under the legacy layer, and sound 0
  // still exists afterwards.
  EXPECT_EQ(log.find("non-existing sound"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// script_execute in a game with native code

TEST(ResourceGame, NativeCodeRunsScriptsThroughScriptExecute) {
  RunFolder run;
  RunOptions options;
  options.args = {"resource_script_execute", "-headless", "-output", "out.txt"};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The expected numbers fit a count of arguments times 1000 plus their sum: 3 * 1000 + 6 = 3006
  // and 15 * 1000 + 120 = 15120. A missing script is reported first, and the call then yields 0.
  const std::string out = ReadFileText(run / "out.txt");
  // 3 arguments summing to 6; of 19, the first 15 (summing to 120).
  EXPECT_TRUE(InOrder(out, {"three 3006\n", "many 15120\n", "Trying to execute non-existing script.\n",
                            "missing 0\n", "name scr_sum exists 1 0 type 6\n"}))
      << out;
  EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
}

}  // namespace

}  // namespace QZ_UNITY_ID
