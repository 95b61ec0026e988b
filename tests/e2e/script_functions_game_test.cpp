// The string, array, kind-test, conversion and random-number functions, the
// argument variables and the run state as a bytecode game sees them: each
// game's room creation code prints its answers, and the real runner plays it
// headless (it ends after that code, or at the first fatal error).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

// Builds small bytecode games, lets the real runner play them and compares the text they print
// with the text expected. A table of Case entries goes through Program into one room creation
// code, Play writes and runs the game, and Printed turns the log back into a map by case number
// for PlayGameCases to check. The number in the log is the position in the table, so tests that
// name a number or an offset depend on the table's order. The cases of a table run in that order
// within one game, so array writes, the seed and changed built-in variables carry over to later
// cases. The test of refused argument writes expects the runner to stop, so it calls Play and
// checks the exit code and the log itself.
const std::string kRunner = QZ_RUNNER_PATH;

// One line of the game's output: "#<n> [<text form of the value>]".
struct Case {
  // Appears only in the failure message; the game never prints it.
  std::string what;
  // Must leave exactly one value on the stack, because Program converts the top one with string
  // and joins it to the "#<n> [" pushed below it. Statements may come first if they clean up after
  // themselves, as the ones wrapped in Discard do.
  std::string value;  // assembler text that leaves the value
  std::string expected;
};

// Puts before once ahead of the cases, where it can set up globals; it gets no case number and
// prints nothing of its own accord.
std::string Program(const std::vector<Case>& cases, const std::string& before = "") {
  std::string code = before;
  for (size_t i = 0; i < cases.size(); ++i) {
    // The prefix is pushed before the value runs, so each of the two add.v.v joins left text to
    // right text. The brackets keep leading spaces and empty results visible: case 0 with " 3.14"
    // prints "#0 [ 3.14]". The final popz.v drops the result of show_debug_message, so the stack
    // is level again for the next case.
    code += Text("#" + std::to_string(i) + " [") + cases[i].value + Call("string", 1) + "add.v.v\n" + Text("]") +
            "add.v.v\n" + Call("show_debug_message", 1) + "popz.v\n";
  }
  return code;
}

// The printed values by case number.
std::map<size_t, std::string> Printed(const std::string& out) {
  // Lines of other shapes, such as the runner's error reports, are skipped. If a number is printed
  // twice, the later line wins.
  std::map<size_t, std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The size test comes first because line[1] is read next. Requiring a digit there means
    // std::stoul below has something to convert and does not throw on a line like "#x [".
    if (line.size() < 2 || line[0] != '#' || line[1] < '0' || line[1] > '9') continue;
    // The first " [" ends the number, so a value that itself contains " [" is kept whole.
    const size_t open = line.find(" [");
    // A value with a line break in it is cut by getline, its first part lacks the closing bracket,
    // and the case then counts as not printed.
    if (open == std::string::npos || line.back() != ']') continue;
    // For "#0 [ 3.14]" the length is 10 and open is 2: the number is the 1 character from index 1,
    // and the value is the 10 - 2 - 3 = 5 characters from index 4. For "#0 []" the length comes
    // out as 0, an empty value.
    values[std::stoul(line.substr(1, open - 1))] = line.substr(open + 2, line.size() - open - 3);
  }
  return values;
}

struct Played {
  RunResult run;
  std::string output;  // the -output log
};

// Runs the game without judging the outcome: the exit code and the time limit are left to the
// caller, since some tests want a failing run.
Played Play(OneRoomGame& game) {
  RunFolder folder;
  // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and so cannot
  // be used in a function that returns Played.
  EXPECT_TRUE(mkgame::WriteFile(folder / "game.win", game.Build()));
  Played p;
  p.run = folder.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"}});
  // Read while folder is still in scope, so callers work on the text and need no file.
  p.output = ReadFileText(folder / "o.txt");
  return p;
}

// Plays the cases as the room's creation code, after the instructions of
// before, and checks them; a case expected as kAnyValue is left to the caller.
const std::string kAnyValue = "\x01any";

// Plays the game, whose room code is Program (cases), and checks the cases.
Played PlayGameCases(OneRoomGame& game, const std::vector<Case>& cases) {
  Played p = Play(game);
  EXPECT_FALSE(p.run.timedOut);
  // The log is added to the message because it holds whatever the runner reported before it
  // stopped.
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  const std::map<size_t, std::string> values = Printed(p.output);
  // Catches a game that stopped halfway, and also cases whose answer is left open by kAnyValue,
  // since those are skipped in the loop but still have to be printed.
  EXPECT_EQ(values.size(), cases.size()) << p.output;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].expected == kAnyValue) continue;
    const auto found = values.find(i);
    // A missing number is compared as "(not printed)", so the failure names the case instead of
    // dereferencing the end iterator.
    EXPECT_EQ(found == values.end() ? "(not printed)" : found->second, cases[i].expected)
        << "#" << i << " " << cases[i].what;
  }
  return p;
}

// For tables that need nothing but room code. Tests that add scripts or set a header field build
// their own OneRoomGame and call PlayGameCases.
Played PlayCases(const std::vector<Case>& cases, const std::string& before = "") {
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create", Program(cases, before)}};
  return PlayGameCases(game, cases);
}

// The values printed for the cases first .. first + count - 1.
std::vector<std::string> Slice(const Played& p, size_t first, size_t count) {
  // The result has count entries even when some cases were not printed, so callers can index it
  // without checking its size.
  const std::map<size_t, std::string> values = Printed(p.output);
  std::vector<std::string> out;
  for (size_t i = first; i < first + count; ++i) {
    const auto found = values.find(i);
    out.push_back(found == values.end() ? "(not printed)" : found->second);
  }
  return out;
}

// One character in three UTF-8 bytes. It separates functions that count characters from those that
// count bytes: string_ord_at must give 8364 for it, not the value of one byte.
const std::string kEuro = "\xE2\x82\xAC";
// One character in two bytes. It is joined to other text with + because a hex escape inside a
// literal would swallow hex digits that follow it.
const std::string kEAcute = "\xC3\xA9";
// Passed to Real as the spelling of the number, as is kInf, to try the functions with arguments
// that are not finite.
const std::string kNaN = "nan";
const std::string kInf = "inf";

// Arguments are pushed last first, so the first one is on top when the call runs: string_pos("lo",
// "hello") pushes "hello" and then "lo". Code inside the arguments therefore also runs from the
// last to the first.
std::string Call2(const std::string& name, const std::string& a, const std::string& b) {
  return b + a + Call(name, 2);
}
// Same order as Call2, so c is pushed first and a last. Calls with four arguments write this order
// out by hand.
std::string Call3(const std::string& name, const std::string& a, const std::string& b, const std::string& c) {
  return c + b + a + Call(name, 3);
}

TEST(ScriptFunctionsGame, StringFunctions) {
  // Five characters in six bytes, so string_byte_length gives 6 while a copy of 2 characters from
  // position 2 gives the two-byte letter and an "l".
  const std::string hello = "h" + kEAcute + "llo";
  // Some expected values are worked out. string_format pads to the sum of its two numbers: 3 and 2
  // make " 3.14" five characters long, and 400 and 100 make 500. chr(-191) equals chr(65), as -191
  // + 256 = 65. string_byte_at gives signed bytes: 0xC3 is 195, and 195 - 256 = -61; past the end
  // it gives the last byte, 0xA9, or 169 - 256 = -87. "aa" is counted at positions 1 and 2 of
  // "aaa", so matches may overlap.
  const std::vector<Case> cases = {
      {"format", Call3("string_format", Real("3.14159"), Real("3"), Real("2")), " 3.14"},
      {"format of a string", Call3("string_format", Text("x"), Real("5"), Real("2")), "x"},
      {"format of NaN", Call3("string_format", Real(kNaN), Real("5"), Real("2")), "   0.00"},
      {"format, infinite width", Call3("string_format", Real("2.5"), Real(kInf), Real(kNaN)), "2"},
      {"format past 256 bytes",
       Call3("string_format", Real("1"), Real("400"), Real("100")) + Call("string_length", 1), "500"},
      {"chr 65", Real("65") + Call("chr", 1), "A"},
      {"chr 233", Real("233") + Call("chr", 1), kEAcute},
      {"chr 0", Real("0") + Call("chr", 1), ""},
      {"chr -191", Real("-191") + Call("chr", 1), "A"},
      {"chr NaN", Real(kNaN) + Call("chr", 1), ""},
      {"ansi_char", Real("256") + Call("ansi_char", 1), ""},
      {"ord", Text(kEAcute) + Call("ord", 1), "233"},
      {"ord of empty", Text("") + Call("ord", 1), "0"},
      {"length of empty", Text("") + Call("string_length", 1), "0"},
      {"byte length", Text(hello) + Call("string_byte_length", 1), "6"},
      {"pos", Call2("string_pos", Text("lo"), Text("hello")), "4"},
      {"pos of empty", Call2("string_pos", Text(""), Text("hello")), "0"},
      {"pos in empty", Call2("string_pos", Text("x"), Text("")), "0"},
      {"pos in characters", Call2("string_pos", Text(kEuro), Text("a" + kEAcute + kEuro)), "3"},
      {"copy", Call3("string_copy", Text("hello"), Real("2"), Real("3")), "ell"},
      {"copy from 0", Call3("string_copy", Text("hello"), Real("0"), Real("2")), "he"},
      {"copy past the end", Call3("string_copy", Text("hello"), Real("9"), Real("2")), ""},
      {"copy multi-byte", Call3("string_copy", Text(hello), Real("2"), Real("2")), kEAcute + "l"},
      {"copy infinite count", Call3("string_copy", Text("hello"), Real("2"), Real(kInf)), ""},
      {"char_at 0", Call2("string_char_at", Text("abc"), Real("0")), "a"},
      {"char_at past the end", Call2("string_char_at", Text("abc"), Real("4")), ""},
      {"char_at multi-byte", Call2("string_char_at", Text(kEuro + "!"), Real("1")), kEuro},
      {"ord_at past the end", Call2("string_ord_at", Text("abc"), Real("4")), "-1"},
      {"ord_at multi-byte", Call2("string_ord_at", Text("a" + kEuro), Real("2")), "8364"},
      {"byte_at first", Call2("string_byte_at", Text(kEAcute), Real("1")), "-61"},
      {"byte_at past the end", Call2("string_byte_at", Text(kEAcute), Real("5")), "-87"},
      {"byte_at of empty", Call2("string_byte_at", Text(""), Real("1")), "0"},
      {"set_byte_at", Call3("string_set_byte_at", Text("abc"), Real("2"), Real("90")), "aZc"},
      {"set_byte_at zero", Call3("string_set_byte_at", Text("abc"), Real("2"), Real("0")), "a"},
      {"set_byte_at past the end", Call3("string_set_byte_at", Text("abc"), Real("4"), Real("90")), "abc"},
      {"delete", Call3("string_delete", Text("abcdef"), Real("3"), Real("2")), "abef"},
      {"delete past the end", Call3("string_delete", Text("abcdef"), Real("5"), Real("10")), "abcd"},
      {"delete none", Call3("string_delete", Text("abcdef"), Real("3"), Real("0")), "abcdef"},
      {"delete multi-byte", Call3("string_delete", Text("a" + kEuro + "z"), Real("2"), Real("1")), "az"},
      {"insert", Call3("string_insert", Text("XY"), Text("abc"), Real("2")), "aXYbc"},
      {"insert at 0", Call3("string_insert", Text("XY"), Text("abc"), Real("0")), "XYabc"},
      {"insert past the end", Call3("string_insert", Text("XY"), Text("abc"), Real("10")), "abcXY"},
      {"insert into empty", Call3("string_insert", Text(kEuro), Text(""), Real("3")), kEuro},
      {"lower", Text("HeLLo 42") + Call("string_lower", 1), "hello 42"},
      {"upper multi-byte", Text(kEAcute + "t" + kEAcute) + Call("string_upper", 1), "\xC3\x89T\xC3\x89"},
      {"repeat", Call2("string_repeat", Text("ab"), Real("3")), "ababab"},
      {"repeat 0", Call2("string_repeat", Text("ab"), Real("0")), ""},
      {"letters", Text("a1-B2" + kEAcute) + Call("string_letters", 1), "aB"},
      {"digits", Text("a1-B2" + kEAcute) + Call("string_digits", 1), "12"},
      {"letters and digits", Text("a1-B2" + kEAcute) + Call("string_lettersdigits", 1), "a1B2"},
      {"replace", Call3("string_replace", Text("abcabc"), Text("b"), Text("-")), "a-cabc"},
      {"replace_all", Call3("string_replace_all", Text("abcabc"), Text("b"), Text("-")), "a-ca-c"},
      {"replace_all not searched again", Call3("string_replace_all", Text("aa"), Text("a"), Text("aa")), "aaaa"},
      {"replace_all of empty", Call3("string_replace_all", Text("abc"), Text(""), Text("x")), "abc"},
      {"replace_all multi-byte",
       Call3("string_replace_all", Text("h" + kEAcute + "h" + kEAcute), Text(kEAcute), Text("e")), "hehe"},
      {"count overlapping", Call2("string_count", Text("aa"), Text("aaa")), "2"},
      {"count of empty", Call2("string_count", Text(""), Text("abc")), "3"},
      {"count in empty", Call2("string_count", Text("a"), Text("")), "0"},
      {"count multi-byte", Call2("string_count", Text(kEAcute), Text(kEAcute + "x" + kEAcute)), "2"},
      {"format refused beyond the limit",
       Call3("string_format", Real("1"), Real("2147483647"), Real("2147483647")), ""},
      {"the game goes on", Text("on"), "on"},
  };
  // The check below uses case numbers: 34 writes a byte past the end and 59 asks for an oversized
  // format. A case's function runs before its own line is printed, so each message must lie
  // between the line before and the line of the case itself. Adding or removing an earlier case
  // shifts these numbers.
  const Played p = PlayCases(cases);
  // The refusals are reported where their calls ran, and the game goes on.
  EXPECT_TRUE(InOrder(p.output, {"#33 [", "string_set_byte_at : index beyond end of string", "#34 [abc]",
                                 "#58 [", "string_format : the formatted text would be too long", "#59 []",
                                 "#60 [on]"}))
      << p.output;
}

// The cases depend on their order: array_get at NaN expects 10 in element 0, which a later case
// sets to 9, and element 2 must still be 12 when array_set_post returns it.
TEST(ScriptFunctionsGame, ArraysKindTestsAndConversions) {
  // a = [10, 11, 12] with a[1, 3] = 23; b holds the same array.
  const std::string setup = WriteGlobalElement("a", 0, Real("10")) + WriteGlobalElement("a", 1, Real("11")) +
                            WriteGlobalElement("a", 2, Real("12")) + WriteGlobalElement("a", 32003, Real("23")) +
                            WriteGlobal("b", ReadGlobal("a"));
  // Rows lie 32000 apart, so a[1, 3] is the flat element 1 * 32000 + 3 = 32003 that the setup
  // writes.
  const std::string a = ReadGlobal("a");
  // The assignment in the setup does not make a separate array: array_set through b must show when
  // element 0 of a is read.
  const std::string b = ReadGlobal("b");
  // Comparing two equal integers leaves a boolean, and conv.b.v keeps that kind in the value. A
  // plain Real("1") would not do, since is_bool must answer 1 here and is_real 0.
  const std::string yes = "push.i 1\npush.i 1\nset.i.i cmp=eq\nconv.b.v\n";
  // The _pre calls return the new value and the _post calls the old one: array_set_post(a, 2, 8)
  // gives 12 and leaves 8. Row 1000000 with index 5 is flat element 32000000005, which does not
  // fit in 32 bits and must read as 0 rather than wrap round to an existing element. ptr reads its
  // text as hexadecimal, so "ff" becomes 255.
  const std::vector<Case> cases = {
      {"length_1d", a + Call("array_length_1d", 1), "3"},
      {"length_1d of a number", Real("7") + Call("array_length_1d", 1), "0"},
      {"length_2d", Call2("array_length_2d", a, Real("1")), "4"},
      {"length_2d past the rows", Call2("array_length_2d", a, Real("2")), "0"},
      {"length_2d of a negative row", Call2("array_length_2d", a, Real("-1")), "0"},
      {"height_2d", a + Call("array_height_2d", 1), "2"},
      {"height_2d with two arguments", Call2("array_height_2d", a, Real("0")), "0"},
      {"get", Call2("array_get", a, Real("2")), "12"},
      {"get outside", Call2("array_get", a, Real("7")), "0"},
      {"get at NaN", Call2("array_get", a, Real(kNaN)), "10"},
      {"get of a number", Call2("array_get", Real("5"), Real("0")), "0"},
      {"get_2D", Call3("array_get_2D", a, Real("1"), Real("3")), "23"},
      {"get_2D with an index beyond 32 bits", Call3("array_get_2D", a, Real("1000000"), Real("5")), "0"},
      {"set through the shared copy", Discard(Call3("array_set", b, Real("0"), Real("9"))) + ReadGlobalElement("a", 0),
       "9"},
      {"set at a negative index", Discard(Call3("array_set", a, Real("-1"), Real("5"))) + a +
                                      Call("array_length_1d", 1),
       "3"},
      {"set_pre", Call3("array_set_pre", a, Real("1"), Real("7")), "7"},
      {"set_post", Call3("array_set_post", a, Real("2"), Real("8")), "12"},
      {"after set_post", ReadGlobalElement("a", 2), "8"},
      {"set_2D_post", Real("6") + Real("3") + Real("1") + a + Call("array_set_2D_post", 4), "23"},
      {"after set_2D_post", ReadGlobalElement("a", 32003), "6"},
      {"is_real", Real("1.5") + Call("is_real", 1), "1"},
      {"is_real of a string", Text("1") + Call("is_real", 1), "0"},
      {"is_int32 of a real", Real("3") + Call("is_int32", 1), "0"},
      {"is_string", Text("") + Call("is_string", 1), "1"},
      {"is_array", a + Call("is_array", 1), "1"},
      {"is_array of a number", Real("1") + Call("is_array", 1), "0"},
      {"is_undefined", Read("undefined") + Call("is_undefined", 1), "1"},
      {"is_bool", yes + Call("is_bool", 1), "1"},
      {"is_real of a bool", yes + Call("is_real", 1), "0"},
      {"is_int64", Real("3") + Call("int64", 1) + Call("is_int64", 1), "1"},
      {"is_ptr", Text("ff") + Call("ptr", 1) + Call("is_ptr", 1), "1"},
      {"is_ptr of pointer_null", Read("pointer_null") + Call("is_ptr", 1), "1"},
      {"is_vec3", Real("1") + Call("is_vec3", 1), "0"},
      {"real of a text", Text("12.5abc") + Call("real", 1), "12.50"},
      {"real of an empty text", Text("") + Call("real", 1), "0"},
      {"int64 of a text", Text("-42") + Call("int64", 1), "-42"},
      {"int64 truncates", Real("3.9") + Call("int64", 1), "3"},
      {"int64 of infinity", Real(kInf) + Call("int64", 1), "0"},
      {"real of a pointer", Text("ff") + Call("ptr", 1) + Call("real", 1), "255"},
  };
  // Reads outside the array and calls on other values report nothing.
  const Played p = PlayCases(cases, setup);
  EXPECT_EQ(p.output.find("ERROR"), std::string::npos) << p.output;
}

// The table has three parts found by offset: the same 12 draws twice at 0 and 12, the fixed
// answers from fixedAt, and the range draws from rangesAt. Draws are marked kAnyValue and judged
// after the run by comparing them with each other.
TEST(ScriptFunctionsGame, RandomNumbers) {
  const std::string seed42 = Discard(Real("42") + Call("random_set_seed", 1));
  // Four draws of each kind; the first is preceded by the seeding.
  auto sequence = [&] {
    std::vector<Case> draws;
    // Three rounds of four kinds make 12 draws, so the same kind comes back every 4 cases.
    for (int round = 0; round < 3; ++round) {
      draws.push_back({"random", Real("100") + Call("random", 1), kAnyValue});
      draws.push_back({"irandom_range", Call2("irandom_range", Real("-1000"), Real("1000")), kAnyValue});
      // Printing keeps two decimals, so a draw between 1 and 2 would show little of itself; times
      // 1000 it shows three more digits to compare.
      draws.push_back({"random_range", Call2("random_range", Real("1"), Real("2")) + Real("1000") + "mul.v.v\n",
                       kAnyValue});
      // Pushed last first, this is choose(3, "b", "a"), a mix of a number and texts.
      draws.push_back({"choose", Text("a") + Text("b") + Real("3") + Call("choose", 3), kAnyValue});
    }
    // Seeding inside the first draw makes both copies of the sequence start from seed 42 without
    // adding a case to the table.
    draws[0].value = seed42 + draws[0].value;
    return draws;
  };
  std::vector<Case> cases = sequence();
  const std::vector<Case> again = sequence();
  cases.insert(cases.end(), again.begin(), again.end());
  const size_t fixedAt = cases.size();
  // The first entry runs after 24 draws and still expects 42: random_get_seed gives the seed that
  // was set, not the state of the generator. A seed of -1 comes back as 2^32 - 1 = 4294967295. The
  // position of randomize, entry 11, is used below to fetch it and the entry after it.
  const std::vector<Case> fixed = {
      {"seed given", Call("random_get_seed", 0), "42"},
      {"seed -1", Discard(Real("-1") + Call("random_set_seed", 1)) + Call("random_get_seed", 0), "4294967295"},
      {"seed given back", Discard(Real("4294967295") + Call("random_set_seed", 1)) + Call("random_get_seed", 0),
       "4294967295"},
      {"set_seed gives 0", Real("7") + Call("random_set_seed", 1), "0"},
      {"irandom 0", Real("0") + Call("irandom", 1), "0"},
      {"random_range of one point", Call2("random_range", Real("10"), Real("10")), "10"},
      {"choose of nothing", Call("choose", 0), "0"},
      {"choose of one", Text("only") + Call("choose", 1), "only"},
      {"random of NaN", Real(kNaN) + Call("random", 1), "0"},
      {"irandom of infinity", Real(kInf) + Call("irandom", 1), "0"},
      {"old version", Real("0") + Call("random_use_old_version", 1), "0"},
      {"randomize", Call("randomize", 0), kAnyValue},
      {"seed after randomize", Call("random_get_seed", 0), kAnyValue},
  };
  cases.insert(cases.end(), fixed.begin(), fixed.end());
  const size_t rangesAt = cases.size();
  // If four values are equally likely, one of them stays out of 40 draws with a chance of 0.75^40,
  // about 1 in 100000, so the sets below can be expected to be complete.
  constexpr size_t kDraws = 40;
  for (size_t i = 0; i < kDraws; ++i) {
    // The bounds are given in reverse on purpose of the check: 5 and 2 must cover 2 to 5 with both
    // ends included.
    cases.push_back({"irandom_range 5 2", Call2("irandom_range", Real("5"), Real("2")), kAnyValue});
    // A negative limit counts down from 0 and includes both ends, so -3 gives four possible
    // values.
    cases.push_back({"irandom -3", Real("-3") + Call("irandom", 1), kAnyValue});
    // random leaves out its upper limit, so after floor a 3 must not turn up.
    cases.push_back({"floor of random 3", Real("3") + Call("random", 1) + Call("floor", 1), kAnyValue});
  }
  const Played p = PlayCases(cases);

  // The same seed, the same sequence, draw for draw.
  const std::vector<std::string> first = Slice(p, 0, 12);
  EXPECT_EQ(Slice(p, 12, 12), first);
  // Entries 0 and 4 are both random(100), from rounds 0 and 1. Without this, a generator that
  // repeats one value would pass the comparison of the two sequences.
  EXPECT_NE(first[0], first[4]);
  EXPECT_NE(first[1], first[5]);
  // randomize gives its seed as a signed number, random_get_seed as unsigned.
  const std::vector<std::string> seeds = Slice(p, fixedAt + 11, 2);
  // The casts add 2^32 to a negative number, so a printed -5 is compared as 4294967291.
  EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(std::stoll(seeds[0]))), std::stoull(seeds[1])) << seeds[0];

  std::set<std::string> range, minus3, below3;
  for (size_t i = 0; i < kDraws; ++i) {
    // Each pass of the loop above added three cases, so draw 2 starts at rangesAt + 6.
    const std::vector<std::string> three = Slice(p, rangesAt + 3 * i, 3);
    range.insert(three[0]);
    minus3.insert(three[1]);
    below3.insert(three[2]);
  }
  // Equality of the sets checks two things at once: no draw fell outside the range, and each value
  // in it came up.
  EXPECT_EQ(range, (std::set<std::string>{"2", "3", "4", "5"}));
  EXPECT_EQ(minus3, (std::set<std::string>{"-3", "-2", "-1", "0"}));
  EXPECT_EQ(below3, (std::set<std::string>{"0", "1", "2"}));
}

// A script called with one argument; its code entry is `body`.
OneRoomGame ScriptGame(const std::string& room, const std::vector<std::pair<std::string, std::string>>& scripts) {
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create", room}};
  for (const auto& [name, body] : scripts) {
    // The size is taken before the script's own code is added, so it is the index that code will
    // get. The room code holds index 0 and the first script gets 1; swapping this line with the
    // next would make each script point one entry too far.
    game.scripts.push_back({true, name, static_cast<uint32_t>(game.code.size())});
    // The last field is 1 for each script, even scr_count, which is called with three arguments
    // and must answer 3.
    game.code.push_back({"gml_Script_" + name, body, 1});
  }
  return game;
}

// Pushes the index for an access through $argument$. When writing, the value is pushed first and
// the index goes on top of it, just before the pop.
std::string ArgumentElement(int index) { return "push.i " + std::to_string(index) + "\n"; }

TEST(ScriptFunctionsGame, ArgumentsInsideTheirCount) {
  // Reading an argument past the count gives undefined and the game goes on, unlike the writes of
  // the next test. Index 20 must land on argument 0, so that script returns the 9 it wrote.
  const std::vector<Case> cases = {
      {"argument0 written", Real("4") + Call("scr_set0", 1), "7"},
      {"argument[0] written", Real("4") + Call("scr_set_index", 1), "8"},
      {"argument[20] writes argument 0", Real("4") + Call("scr_set_index20", 1), "9"},
      {"argument1 past the count", Real("4") + Call("scr_read1", 1), "undefined"},
      {"argument_count", Real("3") + Real("2") + Real("1") + Call("scr_count", 3), "3"},
  };
  // The scripts are called by name from the room code, so each scr_ name in the table needs an
  // entry in this list.
  OneRoomGame game = ScriptGame(
      Program(cases),
      {{"scr_set0", Write("argument0", Real("7")) + Read("argument0") + "ret.v\n"},
       {"scr_set_index", Real("8") + ArgumentElement(0) + "pop.v.v $argument$ array\n" + ArgumentElement(0) +
                             "push.v $argument$ array\nret.v\n"},
       {"scr_set_index20", Real("9") + ArgumentElement(20) + "pop.v.v $argument$ array\n" + Read("argument0") +
                               "ret.v\n"},
       {"scr_read1", Read("argument1") + "ret.v\n"},
       {"scr_count", Read("argument_count") + "ret.v\n"}});
  PlayGameCases(game, cases);
}

// Writing an argument the caller did not pass would write outside the
// caller's argument array: it is refused with the error that reading it
// gives, which stops the game.
TEST(ScriptFunctionsGame, ArgumentsWrittenPastTheirCountAreRefused) {
  // Three ways to reach an argument that is not there, each with a single argument passed: by
  // name, by index, and as an element of a named argument. Each text uses up all it pushes.
  const struct {
    const char* what;
    std::string write;
  } cases[] = {
      {"argument3", Write("argument3", Real("5"))},
      {"argument[1]", Real("5") + ArgumentElement(1) + "pop.v.v $argument$ array\n"},
      {"argument15 element", Real("5") + ArgumentElement(2) + "pop.v.v $argument15$ array\n"},
  };
  // Each write gets its own game, as the first error ends the run and later ones would never be
  // tried.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first line shows that the room code ran up to the call. The last one would appear only
    // if the error let the game go on.
    OneRoomGame game = ScriptGame(Show("before ", Text("")) + Discard(Real("4") + Call("scr_write", 1)) +
                                      Show("not reached", Text("")),
                                  {{"scr_write", c.write + Read("argument0") + "ret.v\n"}});
    // Play is called directly because PlayGameCases demands exit code 0 and numbered lines.
    const Played p = Play(game);
    EXPECT_FALSE(p.run.timedOut);
    EXPECT_EQ(p.run.exitCode, 255) << p.output;
    EXPECT_TRUE(InOrder(p.output, {"before \n", "illegal access of argument, argument is not provided to script"}))
        << p.output;
    EXPECT_EQ(p.output.find("not reached"), std::string::npos) << p.output;
  }
}

// Defaults are read before anything is written, so the two cases that write stand last. lives
// keeps whole numbers: 2.5 is read back as 2.
TEST(ScriptFunctionsGame, RunStateDefaults) {
  const std::vector<Case> cases = {
      {"caption_health", Read("caption_health"), "Health: "},
      {"caption_score", Read("caption_score"), ""},
      {"caption_lives", Read("caption_lives"), ""},
      {"score", Read("score"), "0"},
      {"lives", Read("lives"), "-1"},
      {"health", Read("health"), "100"},
      {"show_score", Read("show_score"), "1"},
      {"show_lives", Read("show_lives"), "0"},
      {"show_health", Read("show_health"), "0"},
      {"cursor_sprite", Read("cursor_sprite"), "-1"},
      {"transition_kind", Read("transition_kind"), "0"},
      {"view_current", Read("view_current"), "0"},
      {"game_id", Read("game_id"), "4321"},
      {"application_surface", Read("application_surface"), "-17899859"},
      {"caption_health written", Write("caption_health", Text("HP ")) + Read("caption_health"), "HP "},
      {"lives written", Write("lives", Real("2.5")) + Read("lives"), "2"},
  };
  OneRoomGame game;
  // Set to a number of the test's own, so that game_id is seen to come from the game's header and
  // not from a default.
  game.header.gameId = 4321;
  game.code = {{"gml_RoomCC_rm_main_Create", Program(cases)}};
  PlayGameCases(game, cases);
}

}  // namespace

}  // namespace QZ_UNITY_ID
