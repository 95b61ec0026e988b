// Whole-process comparison of the runner with Lua 5.4 and LuaJIT's
// interpreter (luajit -joff) on the kinds of program that games run: each
// program is written once in Lua and, in several spellings, as the bytecode
// that the game format's compiler emits for the same game code (assembler
// text, assembled by mkgame into a one-room game run with -headless). Every
// process is timed by the CPU time it used (user + system, start-up
// included), the median of a number of runs taken in turns; the results of
// all sides are checked to agree, and the table gives our time over theirs
// (at most 1: we are as fast or faster). The JavaScript-mode programs are
// measured net of start-up: each side's empty program, run in the same
// turns, is taken off its time.
//
//   qzrt_bench_vm_process [--runs N] [--filter TEXT] [--keep DIR] [--scale N]
//                         [--runner PATH] [--lua PATH] [--luajit PATH]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/room_writer.h"

namespace {

namespace fs = std::filesystem;

// --- the games ---

// One spelling of a program: the room's creation code (entry 0), further
// code entries, scripts naming entries, objects and room instances.
struct Game {
  std::string name;
  // The header's flags: 0x8000 for a JavaScript-mode game.
  uint32_t flags = 0;
  std::vector<mkgame::CodeEntry> code;
  std::vector<mkgame::ScriptEntry> scripts;
  std::vector<mkgame::ObjectFields> objects;
  std::vector<mkgame::RoomInstanceFields> instances;
};

struct Program {
  std::string name;
  std::string lua;
  std::vector<Game> spellings;
  // Each side's time less its empty program's (an empty game of the same
  // mode, print(0) in Lua), measured in the same turns.
  bool netOfStart = false;
};

// show_debug_message of the value the instructions push.
std::string Show(const std::string& push) { return push + "call.i show_debug_message argc=1\npopz.v\n"; }

// An object whose create event is a code entry.
mkgame::ObjectFields ObjectWithCreate(const std::string& name, int32_t code) {
  mkgame::ObjectFields o;
  o.name = name;
  o.events[0].push_back(mkgame::ObjectEvent{0, code});
  return o;
}

// A game whose room holds one instance of an object whose create event is
// the program (code entry 1); the room's creation code does nothing.
Game InOneInstance(const std::string& name, const std::string& create) {
  Game g;
  g.name = name;
  g.code = {{"gml_Room_rm_Create", "exit.i\n"}, {"gml_Object_obj_Create_0", create}};
  g.objects = {ObjectWithCreate("obj", 1)};
  mkgame::RoomInstanceFields inst;
  inst.objectIndex = 0;
  inst.id = 100001;
  g.instances = {inst};
  return g;
}

Game InRoomCode(const std::string& name, const std::string& main) {
  Game g;
  g.name = name;
  g.code = {{"gml_Room_rm_Create", main}};
  return g;
}

// i < limit; i += 1 around a body, in the layout of the older compiler:
// variables through push.v with their scope, small constants by push.i.e.
// Labels end with the tag, so that one code entry may hold several loops.
std::string ForLoopOld(const std::string& i, const std::string& scope, const std::string& limit,
                       const std::string& body, const std::string& tag = "") {
  return "push.i.e 0\npop.v.i $" + i + "$ scope=" + scope + "\nloop" + tag + ":\npush.v $" + i + "$ scope=" +
         scope + "\n" + limit + "set.i.v cmp=lt\nbf done" + tag + "\n" + body + "push.v $" + i + "$ scope=" + scope +
         "\npush.i.e 1\nadd.i.v\npop.v.v $" + i + "$ scope=" + scope + "\nb loop" + tag + "\ndone" + tag + ":\n";
}

// The same in the newer layout: locals through push.l.v, constants as
// push.e, the condition with a real.
std::string ForLoopNew(const std::string& i, const std::string& limit, const std::string& body) {
  return "push.e 0\npop.v.i $" + i + "$ scope=local\nloop:\npush.l.v $" + i + "$\n" + limit +
         "set.d.v cmp=lt\nbf done\n" + body + "push.l.v $" + i + "$\npush.e 1\nadd.i.v\npop.v.v $" + i +
         "$ scope=local\nb loop\ndone:\n";
}

// repeat (count) body, as the compiler lays it out: the count stays on the
// stack as a 32-bit integer.
std::string Repeat(const std::string& count, const std::string& body) {
  return count + "dup.i 0\npush.e 0\nset.i.i cmp=le\nbt rdone\nrloop:\n" + body +
         "push.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt rloop\nrdone:\npopz.i\n";
}

// Programs that mix the kinds above the way whole games do. They were
// written after the machine's fast paths, to check that the speed holds on
// code that nobody tuned for.
std::vector<Program> MixedPrograms(long scale) {
  std::vector<Program> programs;
  auto N = [scale](long count) { return std::to_string(count / scale); };
  auto Last = [scale](long count) { return std::to_string(count / scale - 1); };

  {  // the primes below 2 * 10^6 by a sieve in a local array
    Program p{"sieve 2e6",
              "local n = " + N(2000000) + "\nlocal flags = {}\nfor i = 0, n - 1 do flags[i] = 0 end\n"
              "local count = 0\nfor i = 2, n - 1 do\n  if flags[i] == 0 then\n    count = count + 1\n"
              "    for j = i * 2, n - 1, i do flags[j] = 1 end\n  end\nend\nprint(count)\n",
              {}};
    // var flags; for (var i = 0; i < n; i++) flags[i] = 0;
    // for (i = 2; i < n; i++) if (flags[i] == 0) { count++; for (var j = i * 2; j < n; j += i) flags[j] = 1; }
    const std::string n = "push.i " + N(2000000) + "\n";
    const std::string code =
        "push.e 0\npop.v.i $i$ scope=local\nfill:\npush.l.v $i$\n" + n +
        "set.i.v cmp=lt\nbf filldone\npush.e 0\npush.l.v $i$\nconv.v.i\npop.v.i $flags$ array scope=local\n"
        "push.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb fill\nfilldone:\n"
        "push.e 0\npop.v.i $count$ scope=local\npush.e 2\npop.v.i $i$ scope=local\nouter:\npush.l.v $i$\n" + n +
        "set.i.v cmp=lt\nbf outerdone\npush.l.v $i$\nconv.v.i\npush.v $flags$ array scope=local\npush.e 0\n"
        "set.i.v cmp=eq\nbf next\npush.l.v $count$\npush.e 1\nadd.i.v\npop.v.v $count$ scope=local\n"
        "push.l.v $i$\npush.e 2\nmul.i.v\npop.v.v $j$ scope=local\ninner:\npush.l.v $j$\n" + n +
        "set.i.v cmp=lt\nbf next\npush.e 1\npush.l.v $j$\nconv.v.i\npop.v.i $flags$ array scope=local\n"
        "push.l.v $j$\npush.l.v $i$\nadd.v.v\npop.v.v $j$ scope=local\nb inner\n"
        "next:\npush.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb outer\nouterdone:\n" +
        Show("push.l.v $count$\n");
    p.spellings.push_back(InRoomCode("local flags", code));
    programs.push_back(p);
  }

  {  // the longest Collatz chain below 10^5: mod, div, while and if
    Program p{"collatz 1e5",
              "local best, bestn = 0, 0\nfor n = 1, " + Last(100000) + " do\n  local x, steps = n, 0\n"
              "  while x ~= 1 do\n    if x % 2 == 0 then x = math.floor(x / 2) else x = 3 * x + 1 end\n    steps = steps + 1\n"
              "  end\n  if steps > best then best = steps; bestn = n end\nend\nprint(bestn)\n",
              {}};
    const std::string code =
        "push.i.e 0\npop.v.i $best$ scope=local\npush.i.e 0\npop.v.i $bestn$ scope=local\n"
        "push.i.e 1\npop.v.i $n$ scope=local\nouter:\npush.v $n$ scope=local\npush.i " + N(100000) +
        "\nset.i.v cmp=lt\nbf outerdone\npush.v $n$ scope=local\npop.v.v $x$ scope=local\n"
        "push.i.e 0\npop.v.i $steps$ scope=local\n"
        // while (x != 1) { if (x mod 2 == 0) x = x div 2; else x = 3 * x + 1; steps += 1; }
        "wloop:\npush.v $x$ scope=local\npush.i.e 1\nset.i.v cmp=ne\nbf wdone\n"
        "push.v $x$ scope=local\npush.i.e 2\nmod.i.v\npush.i.e 0\nset.i.v cmp=eq\nbf odd\n"
        "push.v $x$ scope=local\npush.i.e 2\nrem.i.v\npop.v.v $x$ scope=local\nb stepped\n"
        "odd:\npush.i.e 3\npush.v $x$ scope=local\nmul.v.i\npush.i.e 1\nadd.i.v\npop.v.v $x$ scope=local\n"
        "stepped:\npush.v $steps$ scope=local\npush.i.e 1\nadd.i.v\npop.v.v $steps$ scope=local\nb wloop\n"
        // if (steps > best) { best = steps; bestn = n; }
        "wdone:\npush.v $steps$ scope=local\npush.v $best$ scope=local\nset.v.v cmp=gt\nbf notbest\n"
        "push.v $steps$ scope=local\npop.v.v $best$ scope=local\npush.v $n$ scope=local\n"
        "pop.v.v $bestn$ scope=local\nnotbest:\npush.v $n$ scope=local\npush.i.e 1\nadd.i.v\n"
        "pop.v.v $n$ scope=local\nb outer\nouterdone:\n" +
        Show("push.v $bestn$ scope=local\n");
    p.spellings.push_back(InRoomCode("locals, push.i.e", code));
    programs.push_back(p);
  }

  {  // a bubble sort of 4,000 numbers in a global array
    Program p{"bubble sort 4000",
              "local n = " + N(4000) + "\nlocal a = {}\nlocal seed = 1\n"
              "for i = 0, n - 1 do seed = (seed * 75 + 74) % 65537; a[i] = seed end\n"
              "for i = 0, n - 2 do\n  for j = 0, n - 2 - i do\n"
              "    if a[j] > a[j + 1] then local t = a[j]; a[j] = a[j + 1]; a[j + 1] = t end\n  end\nend\n"
              "local check = 0\nfor i = 0, n - 1 do check = (check * 31 + a[i]) % 1000003 end\nprint(check)\n",
              {}};
    const std::string n = "push.i " + N(4000) + "\n";
    // global.a[j] at the index on the stack; j + 1 as an index
    const std::string aj = "push.l.v $j$\nconv.v.i\npush.v $a$ array scope=global\n";
    const std::string j1 = "push.l.v $j$\npush.e 1\nadd.i.v\nconv.v.i\n";
    const std::string code =
        // var seed = 1; for (var i = 0; i < n; i++) { seed = (seed * 75 + 74) mod 65537; global.a[i] = seed; }
        "push.e 1\npop.v.i $seed$ scope=local\npush.e 0\npop.v.i $i$ scope=local\nfill:\npush.l.v $i$\n" + n +
        "set.i.v cmp=lt\nbf filldone\npush.l.v $seed$\npush.e 75\nmul.i.v\npush.e 74\nadd.i.v\npush.i 65537\n"
        "mod.i.v\npop.v.v $seed$ scope=local\npush.l.v $seed$\npush.l.v $i$\nconv.v.i\n"
        "pop.v.v $a$ array scope=global\npush.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb fill\n"
        "filldone:\n"
        // for (i = 0; i < n - 1; i++) for (var j = 0; j < n - 1 - i; j++) if (a[j] > a[j + 1]) swap
        "push.e 0\npop.v.i $i$ scope=local\nouter:\npush.l.v $i$\n" + n +
        "push.e 1\nsub.i.i\nset.i.v cmp=lt\nbf outerdone\npush.e 0\npop.v.i $j$ scope=local\ninner:\n"
        "push.l.v $j$\n" + n + "push.e 1\nsub.i.i\npush.l.v $i$\nsub.v.i\nset.v.v cmp=lt\nbf innerdone\n" + aj + j1 +
        "push.v $a$ array scope=global\nset.v.v cmp=gt\nbf noswap\n" + aj + "pop.v.v $t$ scope=local\n" + j1 +
        "push.v $a$ array scope=global\npush.l.v $j$\nconv.v.i\npop.v.v $a$ array scope=global\npush.l.v $t$\n" + j1 +
        "pop.v.v $a$ array scope=global\nnoswap:\npush.l.v $j$\npush.e 1\nadd.i.v\npop.v.v $j$ scope=local\n"
        "b inner\ninnerdone:\npush.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb outer\nouterdone:\n"
        // var check = 0; for (i = 0; i < n; i++) check = (check * 31 + global.a[i]) mod 1000003;
        "push.e 0\npop.v.i $check$ scope=local\npush.e 0\npop.v.i $i$ scope=local\nsum:\npush.l.v $i$\n" + n +
        "set.i.v cmp=lt\nbf sumdone\npush.l.v $check$\npush.e 31\nmul.i.v\npush.l.v $i$\nconv.v.i\n"
        "push.v $a$ array scope=global\nadd.v.v\npush.i 1000003\nmod.i.v\npop.v.v $check$ scope=local\n"
        "push.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb sum\nsumdone:\n" +
        Show("push.l.v $check$\n");
    p.spellings.push_back(InRoomCode("global array", code));
    programs.push_back(p);
  }

  {  // 1,000 instances bouncing between two walls, 3,000 steps
    Program p{"bounce 1000 x 3000",
              "local objs = {}\nfor k = 1, 1000 do objs[k] = {px = k % 1000, vx = k % 7 + 1} end\n"
              "for r = 1, " + N(3000) + " do\n  for k = 1, #objs do\n    local o = objs[k]\n    o.px = o.px + o.vx\n"
              "    if o.px < 0 or o.px > 1000 then o.vx = -o.vx end\n  end\nend\n"
              "local total = 0\nfor k = 1, #objs do total = total + objs[k].px end\nprint(total)\n",
              {}};
    // create: global.k += 1; px = global.k mod 1000; vx = global.k mod 7 + 1;
    const std::string create =
        "push.v $k$ scope=global\npush.i.e 1\nadd.i.v\npop.v.v $k$ scope=global\n"
        "push.v $k$ scope=global\npush.i 1000\nmod.i.v\npop.v.v $px$\n"
        "push.v $k$ scope=global\npush.i.e 7\nmod.i.v\npush.i.e 1\nadd.i.v\npop.v.v $vx$\n";
    // repeat (3000) with (obj) { px += vx; if (px < 0 || px > 1000) vx = -vx; }
    const std::string step =
        "push.i.e 0\npushenv wdone\nwbody:\npush.v $px$\npush.v $vx$\nadd.v.v\npop.v.v $px$\n"
        "push.v $px$\npush.i.e 0\nset.i.v cmp=lt\nbt either\npush.v $px$\npush.i 1000\nset.i.v cmp=gt\nb decided\n"
        "either:\npush.e 1\nconv.i.b\ndecided:\nbf wnext\npush.v $vx$\nneg.v\npop.v.v $vx$\nwnext:\n"
        "wdone:\npopenv wbody\n";
    const std::string main =
        "push.i.e 0\npop.v.i $k$ scope=global\n" +
        std::string("push.i.e 0\npop.v.i $c$ scope=local\nmake:\npush.v $c$ scope=local\npush.i 1000\n"
                    "set.i.v cmp=lt\nbf made\npush.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\n"
                    "call.i instance_create argc=3\npopz.v\npush.v $c$ scope=local\npush.i.e 1\nadd.i.v\n"
                    "pop.v.v $c$ scope=local\nb make\nmade:\n") +
        Repeat("push.i " + N(3000) + "\n", step) +
        "push.i.e 0\npop.v.i $total$ scope=global\npush.i.e 0\npushenv tdone\ntbody:\n"
        "push.v $total$ scope=global\npush.v $px$\nadd.v.v\npop.v.v $total$ scope=global\ntdone:\npopenv tbody\n" +
        Show("push.v $total$ scope=global\n");
    Game g;
    g.name = "with (obj), or";
    g.code = {{"gml_Room_rm_Create", main}, {"gml_Object_obj_Create_0", create}};
    g.objects = {ObjectWithCreate("obj", 1)};
    p.spellings.push_back(g);
    programs.push_back(p);
  }

  {  // counting the spaces of a sentence, character by character
    Program p{"spaces 1e5",
              "local s = 'the quick brown fox jumps over the lazy dog '\nlocal count = 0\n"
              "for r = 1, " + N(100000) + " do\n  for i = 1, #s do if s:sub(i, i) == ' ' then count = count + 1 end end\n"
              "end\nprint(count)\n",
              {}};
    // repeat (100000) for (var i = 1; i <= string_length(s); i++) if (string_char_at(s, i) == " ") count++;
    const std::string body =
        "push.e 1\npop.v.i $i$ scope=local\nchars:\npush.l.v $i$\npush.l.v $s$\ncall.i string_length argc=1\n"
        "set.v.v cmp=le\nbf charsdone\npush.l.v $i$\npush.l.v $s$\ncall.i string_char_at argc=2\n"
        "push.s \" \"\nset.s.v cmp=eq\nbf other\npush.l.v $count$\npush.e 1\nadd.i.v\npop.v.v $count$ scope=local\n"
        "other:\npush.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb chars\ncharsdone:\n";
    const std::string code =
        "push.s \"the quick brown fox jumps over the lazy dog \"\npop.v.s $s$ scope=local\n"
        "push.e 0\npop.v.i $count$ scope=local\n" +
        Repeat("push.i " + N(100000) + "\n", body) + Show("push.l.v $count$\n");
    p.spellings.push_back(InRoomCode("string_char_at", code));
    programs.push_back(p);
  }
  {  // a status line built from numbers, measured
    Program p{"text line 1e5",
              "local total = 0\nfor i = 0, " + Last(100000) + " do\n"
              "  local line = 'x=' .. tostring(i) .. ' y=' .. tostring(i * 2)\n  total = total + #line\nend\n"
              "print(total)\n",
              {}};
    // for (var i = 0; i < n; i++) { var line = "x=" + string(i) + " y=" + string(i * 2); total += string_length(line); }
    const std::string body =
        "push.s \"x=\"\npush.l.v $i$\ncall.i string argc=1\nadd.v.s\npush.s \" y=\"\nadd.s.v\n"
        "push.l.v $i$\npush.e 2\nmul.i.v\ncall.i string argc=1\nadd.v.v\npop.v.v $line$ scope=local\n"
        "push.l.v $total$\npush.l.v $line$\ncall.i string_length argc=1\nadd.v.v\npop.v.v $total$ scope=local\n";
    const std::string code = "push.e 0\npop.v.i $total$ scope=local\n" +
                             ForLoopNew("i", "push.d " + N(100000) + "\n", body) +
                             Show("push.l.v $total$\n");
    p.spellings.push_back(InRoomCode("string joins", code));
    programs.push_back(p);
  }
  {  // the words of a sentence, one by one: the first letter of each in capitals
    Program p{"words 2e4",
              "local s = 'the quick brown fox jumps over the lazy dog '\nlocal sum = 0\nfor r = 1, " + N(20000) +
                  " do\n  local rest = s\n  local p = string.find(rest, ' ', 1, true)\n  while p do\n"
                  "    local w = string.upper(string.sub(rest, 1, p - 1))\n    sum = sum + string.byte(w)\n"
                  "    rest = string.sub(rest, p + 1)\n    p = string.find(rest, ' ', 1, true)\n  end\nend\n"
                  "print(sum)\n",
              {}};
    // repeat (n) { var rest = s; var p = string_pos(" ", rest);
    //   while (p > 0) { var w = string_upper(string_copy(rest, 1, p - 1)); sum += ord(w);
    //                   rest = string_delete(rest, 1, p); p = string_pos(" ", rest); } }
    const std::string find = "push.l.v $rest$\npush.s \" \"\nconv.s.v\ncall.i string_pos argc=2\npop.v.v $p$ scope=local\n";
    const std::string body =
        "push.l.v $s$\npop.v.v $rest$ scope=local\n" + find +
        "wloop:\npush.l.v $p$\npush.e 0\nset.i.v cmp=gt\nbf wdone\n"
        "push.l.v $p$\npush.e 1\nsub.i.v\npush.e 1\nconv.i.v\npush.l.v $rest$\ncall.i string_copy argc=3\n"
        "call.i string_upper argc=1\npop.v.v $w$ scope=local\n"
        "push.l.v $sum$\npush.l.v $w$\ncall.i ord argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n"
        "push.l.v $p$\npush.e 1\nconv.i.v\npush.l.v $rest$\ncall.i string_delete argc=3\npop.v.v $rest$ scope=local\n" +
        find + "b wloop\nwdone:\n";
    const std::string code =
        "push.s \"the quick brown fox jumps over the lazy dog \"\npop.v.s $s$ scope=local\n"
        "push.e 0\npop.v.i $sum$ scope=local\n" +
        Repeat("push.i " + N(20000) + "\n", body) + Show("push.l.v $sum$\n");
    p.spellings.push_back(InRoomCode("string_pos copy upper", code));
    programs.push_back(p);
  }
  return programs;
}

// --- JavaScript-mode programs ---
//
// Written in the forms the game format's compiler emits for JavaScript-mode
// source: numbers as reals, the object mode's operators (add.v.v mode=1, the
// comparison codes of the object mode), object literals through @@NewObject@@
// with their pairs, properties through push.v / pop.v.v with the object
// scopes (-9 by the name in the word, -10 by a key on the stack), locals by
// scope=local, the object's own instance variables by self, globals along
// the scope chain (-11). Each runs in an instance's create event.
namespace js {

constexpr uint32_t kJsMode = 0x8000;

std::string Real(const std::string& x) { return "push.d " + x + "\nconv.d.v\n"; }
std::string Text(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
std::string Add() { return "add.v.v mode=1\n"; }

// Where a variable lives, as read and written.
struct Place {
  std::string name;  // of the spelling
  std::string (*get)(const std::string& variable);
  std::string (*set)(const std::string& variable);
};
const Place kLocal{"local", [](const std::string& v) { return "push.v $" + v + "$ scope=local\n"; },
                   [](const std::string& v) { return "pop.v.v $" + v + "$ scope=local\n"; }};
const Place kInstance{"instance", [](const std::string& v) { return "push.v $" + v + "$ scope=self\n"; },
                      [](const std::string& v) { return "pop.v.v $" + v + "$ scope=self\n"; }};
const Place kGlobal{"global", [](const std::string& v) { return "push.v $" + v + "$ scope=-11\n"; },
                    [](const std::string& v) { return "pop.v.v $" + v + "$ scope=-11\n"; }};

// The value's text by '+' ("" + value), shown.
std::string ShowJs(const std::string& push) {
  return Text("") + push + Add() + "call.i show_debug_message argc=1\npopz.v\n";
}

// for (var i = 0; i < limit; i++) body
std::string Loop(const std::string& limit, const std::string& body) {
  return Real("0") + kLocal.set("i") + "loop:\n" + kLocal.get("i") + Real(limit) + "set.v.v cmp=7\nbf done\n" + body +
         kLocal.get("i") + Real("1") + Add() + kLocal.set("i") + "b loop\ndone:\n";
}

// object.name and object.name = value, the object pushed by the text given.
std::string Get(const std::string& object, const std::string& name) {
  return object + "push.v $" + name + "$ scope=-9\n";
}
std::string Set(const std::string& object, const std::string& name, const std::string& value) {
  return value + object + "pop.v.v $" + name + "$ scope=-9\n";
}
// object[key] and object[key] = value.
std::string GetKeyed(const std::string& object, const std::string& key) {
  return key + object + "push.v $element$ scope=-10\n";
}
std::string SetKeyed(const std::string& object, const std::string& key, const std::string& value) {
  return value + key + object + "pop.v.v $element$ scope=-10\n";
}

// {name: value, ...}: the pairs pushed last first.
std::string Literal(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) out += it->second + Text(it->first);
  return out + "call.i @@NewObject@@ argc=" + std::to_string(pairs.size() * 2) + "\n";
}

// The room's creation code names sixteen variables after its exit, never
// run, as a real game's code names others before a program's own: the
// program's properties are then no variables that the runtime's objects
// keep slots for (a script object keeps the first two slots for itself).
Game InCreate(const std::string& name, const std::string& create) {
  Game g = InOneInstance(name, create);
  g.flags = kJsMode;
  std::string names = "exit.i\n";
  for (int i = 0; i < 16; ++i) names += "push.v $other" + std::to_string(i) + "$ scope=self\npopz.v\n";
  g.code[0].assembly = names;
  return g;
}

}  // namespace js

std::vector<Program> JsPrograms(long scale) {
  std::vector<Program> programs;
  auto N = [scale](long count) { return std::to_string(count / scale); };
  using namespace js;

  {  // o.a = o.a + 1, the property named in the code
    Program p{"js o.a += 1 1e7",
              "local o = {a = 0}\nlocal i = 0\nwhile i < " + N(10000000) +
                  " do o.a = o.a + 1; i = i + 1 end\nprint(o.a)\n",
              {}, true};
    for (const Place* o : {&kLocal, &kInstance, &kGlobal}) {
      const std::string obj = o->get("o");
      p.spellings.push_back(InCreate("o " + o->name, Literal({{"a", Real("0")}}) + o->set("o") +
                                                          Loop(N(10000000), Set(obj, "a", Get(obj, "a") + Real("1") + Add())) +
                                                          ShowJs(Get(obj, "a"))));
    }
    programs.push_back(p);
  }
  {  // o[k] = o[k] + 1, the key a constant or in a variable
    Program p{"js o[k] += 1 1e7",
              "local o = {a = 0}\nlocal k = 'a'\nlocal i = 0\nwhile i < " + N(10000000) +
                  " do o[k] = o[k] + 1; i = i + 1 end\nprint(o[k])\n",
              {}, true};
    struct Spelling {
      const Place* object;
      const Place* key;  // null: the key a string constant
    };
    for (const Spelling& s : {Spelling{&kLocal, nullptr}, Spelling{&kLocal, &kLocal}, Spelling{&kLocal, &kGlobal},
                              Spelling{&kInstance, &kLocal}, Spelling{&kGlobal, &kLocal}, Spelling{&kGlobal, &kGlobal}}) {
      const std::string obj = s.object->get("o");
      const std::string key = s.key ? s.key->get("k") : Text("a");
      const std::string init = Literal({{"a", Real("0")}}) + s.object->set("o") + (s.key ? Text("a") + s.key->set("k") : "");
      p.spellings.push_back(InCreate("o " + s.object->name + ", k " + (s.key ? s.key->name : "constant"),
                                     init + Loop(N(10000000), SetKeyed(obj, key, GetKeyed(obj, key) + Real("1") + Add())) +
                                         ShowJs(GetKeyed(obj, key))));
    }
    programs.push_back(p);
  }
  {  // new small objects: o = {a: i, b: i, c: i}
    Program p{"js {a,b,c} 1e6",
              "local o\nlocal i = 0\nwhile i < " + N(1000000) +
                  " do o = {a = i, b = i, c = i}; i = i + 1 end\nprint(o.a + o.b + o.c)\n",
              {}, true};
    for (const Place* o : {&kLocal, &kInstance, &kGlobal}) {
      const std::string i = kLocal.get("i");
      const std::string obj = o->get("o");
      p.spellings.push_back(InCreate("o " + o->name, Loop(N(1000000), Literal({{"a", i}, {"b", i}, {"c", i}}) + o->set("o")) +
                                                          ShowJs(Get(obj, "a") + Get(obj, "b") + Add() + Get(obj, "c") + Add())));
    }
    programs.push_back(p);
  }
  return programs;
}

std::vector<Program> Programs(long scale) {
  std::vector<Program> programs;
  // Loop counts, divided by the scale (for profiling runs).
  auto N = [scale](long count) { return std::to_string(count / scale); };
  auto Last = [scale](long count) { return std::to_string(count / scale - 1); };

  {  // the start-up and shut-down of a game that only prints a number
    Program p{"empty game", "print(0)\n", {}};
    p.spellings.push_back(InRoomCode("room code", Show("push.i.e 0\nconv.i.v\n")));
    p.spellings.push_back(InOneInstance("create event", Show("push.i.e 0\nconv.i.v\n")));
    programs.push_back(p);
  }
  {  // recursive fib(32) through a script
    Program p{"fib(32)",
              "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
              "print(fib(32))\n",
              {}};
    const std::string main = Show("push.i.e 32\nconv.i.v\ncall.i fib argc=1\n");
    // if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)
    Game a = InRoomCode("argument0", main);
    a.code.push_back({"gml_Script_fib",
                      "push.v $argument0$\npush.i.e 2\nset.i.v cmp=lt\nbf recurse\npush.v $argument0$\nret.v\n"
                      "recurse:\npush.v $argument0$\npush.i.e 1\nsub.i.v\ncall.i fib argc=1\n"
                      "push.v $argument0$\npush.i.e 2\nsub.i.v\ncall.i fib argc=1\nadd.v.v\nret.v\n",
                      1});
    a.scripts = {{true, "fib", 1}};
    // var n = argument0; with reals for the constants
    Game b = InRoomCode("var n, reals", main);
    b.code.push_back({"gml_Script_fib",
                      "push.v $argument0$\npop.v.v $n$ scope=local\npush.l.v $n$\npush.d 2\nset.d.v cmp=lt\n"
                      "bf recurse\npush.l.v $n$\nret.v\nrecurse:\npush.l.v $n$\npush.d 1\nsub.d.v\n"
                      "call.i fib argc=1\npush.l.v $n$\npush.d 2\nsub.d.v\ncall.i fib argc=1\nadd.v.v\nret.v\n",
                      1});
    b.scripts = {{true, "fib", 1}};
    // if (2 > argument[0]) ...: the argument array, 32-bit constants on the left
    Game c = InRoomCode("argument[0]", main);
    c.code.push_back({"gml_Script_fib",
                      "push.i 2\npush.i.e 0\npush.v $argument$ array\nset.v.i cmp=gt\nbf recurse\n"
                      "push.i.e 0\npush.v $argument$ array\nret.v\nrecurse:\n"
                      "push.i.e 0\npush.v $argument$ array\npush.i 1\nsub.i.v\ncall.i fib argc=1\n"
                      "push.i.e 0\npush.v $argument$ array\npush.i 2\nsub.i.v\ncall.i fib argc=1\n"
                      "add.v.v\nret.v\n",
                      1});
    c.scripts = {{true, "fib", 1}};
    // var r; if (argument0 <= 1) r = argument0; else r = fib(argument0 - 1) + fib(argument0 - 2); return r
    Game d = InRoomCode("var r, else", main);
    d.code.push_back({"gml_Script_fib",
                      "push.v $argument0$\npush.i.e 1\nset.i.v cmp=le\nbf other\npush.v $argument0$\n"
                      "pop.v.v $r$ scope=local\nb end\nother:\npush.v $argument0$\npush.i.e 1\nsub.i.v\n"
                      "call.i fib argc=1\npush.v $argument0$\npush.i.e 2\nsub.i.v\ncall.i fib argc=1\nadd.v.v\n"
                      "pop.v.v $r$ scope=local\nend:\npush.l.v $r$\nret.v\n",
                      1});
    d.scripts = {{true, "fib", 1}};
    p.spellings = {a, b, c, d};
    programs.push_back(p);
  }

  {  // counting loop of 10^8 with a local sum
    Program p{"count 1e8",
              "local sum = 0\nfor i = 0, " + Last(100000000) + " do sum = sum + i end\nprint(sum)\n",
              {}};
    const std::string sumOld =
        "push.v $sum$ scope=local\npush.v $i$ scope=local\nadd.v.v\npop.v.v $sum$ scope=local\n";
    p.spellings.push_back(InRoomCode(
        "push.v local, push.i.e",
        "push.i.e 0\npop.v.i $sum$ scope=local\n" + ForLoopOld("i", "local", "push.i " + N(100000000) + "\n", sumOld) +
            Show("push.v $sum$ scope=local\n")));
    const std::string sumNew = "push.l.v $sum$\npush.l.v $i$\nadd.v.v\npop.v.v $sum$ scope=local\n";
    p.spellings.push_back(InRoomCode("push.l.v, push.d",
                                     "push.d 0\npop.v.d $sum$ scope=local\n" +
                                         ForLoopNew("i", "push.d " + N(100000000) + "\n", sumNew) + Show("push.l.v $sum$\n")));
    // repeat (100000000) { sum += i; i += 1 } with 64-bit constants
    p.spellings.push_back(InRoomCode(
        "repeat, push.l",
        "push.l 0\npop.v.l $sum$ scope=local\npush.l 0\npop.v.l $i$ scope=local\n" +
            Repeat("push.i " + N(100000000) + "\n",
                   sumNew + "push.l.v $i$\npush.l 1\nadd.l.v\npop.v.v $i$ scope=local\n") +
            Show("push.l.v $sum$\n")));
    // do { sum += i; i += 1 } until (i >= n)
    p.spellings.push_back(InRoomCode(
        "do until",
        "push.e 0\npop.v.i $sum$ scope=local\npush.e 0\npop.v.i $i$ scope=local\nloop:\n" + sumNew +
            "push.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\npush.l.v $i$\npush.i " + N(100000000) +
            "\nset.i.v cmp=ge\nbf loop\n" + Show("push.l.v $sum$\n")));
    programs.push_back(p);
  }

  {  // 60,000 string appends
    Program p{"60000 appends",
              "local s = ''\nfor i = 0, " + Last(60000) + " do s = s .. tostring(i % 10) end\nprint(#s)\n",
              {}};
    // s += string(i mod 10)
    const std::string appendLocal =
        "push.v $s$ scope=local\npush.v $i$ scope=local\npush.i.e 10\nmod.i.v\ncall.i string argc=1\n"
        "add.v.v\npop.v.v $s$ scope=local\n";
    p.spellings.push_back(InRoomCode("local",
                                     "push.s \"\"\nconv.s.v\npop.v.v $s$ scope=local\n" +
                                         ForLoopOld("i", "local", "push.i " + N(60000) + "\n", appendLocal) +
                                         Show("push.v $s$ scope=local\ncall.i string_length argc=1\n")));
    const std::string appendGlobal =
        "push.v $s$ scope=global\npush.v $i$ scope=global\npush.i.e 10\nmod.i.v\ncall.i string argc=1\n"
        "add.v.v\npop.v.v $s$ scope=global\n";
    p.spellings.push_back(InRoomCode("global",
                                     "push.s \"\"\nconv.s.v\npop.v.v $s$ scope=global\n" +
                                         ForLoopOld("i", "global", "push.i " + N(60000) + "\n", appendGlobal) +
                                         Show("push.v $s$ scope=global\ncall.i string_length argc=1\n")));
    const std::string appendSelf =
        "push.v $s$\npush.l.v $i$\npush.e 10\nmod.i.v\ncall.i string argc=1\nadd.v.v\npop.v.v $s$\n";
    p.spellings.push_back(InOneInstance("self, newer layout",
                                        "push.s \"\"\nconv.s.v\npop.v.v $s$\n" +
                                            ForLoopNew("i", "push.d " + N(60000) + "\n", appendSelf) +
                                            Show("push.v $s$\ncall.i string_length argc=1\n")));
    programs.push_back(p);
  }

  {  // an array of 10^7 elements filled, then summed
    Program p{"array 1e7",
              "local a = {}\nfor i = 0, " + Last(10000000) + " do a[i] = i end\nlocal sum = 0\n"
              "for i = 0, " + Last(10000000) + " do sum = sum + a[i] end\nprint(sum)\n",
              {}};
    auto spelling = [&](const std::string& name, const std::string& scope, bool inInstance) {
      // a[i] = i; then sum += a[i]
      const std::string fill = "push.v $i$ scope=local\npush.v $i$ scope=local\nconv.v.i\npop.v.v $a$ array scope=" +
                               scope + "\n";
      const std::string add = "push.v $sum$ scope=local\npush.v $i$ scope=local\nconv.v.i\npush.v $a$ array scope=" +
                              scope + "\nadd.v.v\npop.v.v $sum$ scope=local\n";
      const std::string loops = ForLoopOld("i", "local", "push.i " + N(10000000) + "\n", fill, "1");
      const std::string second = ForLoopOld("i", "local", "push.i " + N(10000000) + "\n", add, "2");
      const std::string code = loops + "push.i.e 0\npop.v.i $sum$ scope=local\n" + second +
                               Show("push.v $sum$ scope=local\n");
      return inInstance ? InOneInstance(name, code) : InRoomCode(name, code);
    };
    p.spellings.push_back(spelling("local array", "local", false));
    p.spellings.push_back(spelling("self array", "self", true));
    p.spellings.push_back(spelling("global array", "global", false));
    // for (i = n - 1; i >= 0; i -= 1) a[i] = i; i = 0; while (i < n) { sum += a[i]; i += 1 }
    p.spellings.push_back(InRoomCode(
        "filled downwards",
        "push.i " + Last(10000000) + "\npop.v.i $i$ scope=local\nfill:\npush.l.v $i$\npush.e 0\nset.i.v cmp=ge\n"
        "bf filled\npush.l.v $i$\npush.l.v $i$\nconv.v.i\npop.v.v $a$ array scope=local\npush.l.v $i$\npush.e 1\n"
        "sub.i.v\npop.v.v $i$ scope=local\nb fill\nfilled:\npush.e 0\npop.v.i $sum$ scope=local\npush.e 0\n"
        "pop.v.i $i$ scope=local\nadd:\npush.l.v $i$\npush.i " + N(10000000) + "\nset.i.v cmp=lt\nbf added\n"
        "push.l.v $sum$\npush.l.v $i$\nconv.v.i\npush.v $a$ array scope=local\nadd.v.v\npop.v.v $sum$ scope=local\n"
        "push.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb add\nadded:\n" +
            Show("push.l.v $sum$\n")));
    programs.push_back(p);
  }

  {  // 10^7 calls of a two-argument script
    Program p{"calls 1e7",
              "local function add(a, b) return a + b end\nlocal sum = 0\n"
              "for i = 0, " + Last(10000000) + " do sum = add(sum, i) end\nprint(sum)\n",
              {}};
    // sum = add(sum, i)
    const std::string call =
        "push.v $i$ scope=local\npush.v $sum$ scope=local\ncall.i add argc=2\npop.v.v $sum$ scope=local\n";
    const std::string main = "push.i.e 0\npop.v.i $sum$ scope=local\n" +
                             ForLoopOld("i", "local", "push.i " + N(10000000) + "\n", call) + Show("push.v $sum$ scope=local\n");
    const std::string bodies[3][2] = {
        {"argument0", "push.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n"},
        {"argument[n]", "push.i.e 0\npush.v $argument$ array\npush.i.e 1\npush.v $argument$ array\nadd.v.v\nret.v\n"},
        {"var a, b",
         "push.v $argument0$\npop.v.v $a$ scope=local\npush.v $argument1$\npop.v.v $b$ scope=local\n"
         "push.l.v $a$\npush.l.v $b$\nadd.v.v\nret.v\n"},
    };
    for (const auto& body : bodies) {
      Game g = InRoomCode(body[0], main);
      g.code.push_back({"gml_Script_add", body[1], 2});
      g.scripts = {{true, "add", 1}};
      p.spellings.push_back(g);
    }
    // var t = argument0 + argument1; return t; called from a do-until loop
    Game g = InRoomCode("var t, do until",
                        "push.e 0\npop.v.i $sum$ scope=local\npush.e 0\npop.v.i $i$ scope=local\nloop:\n"
                        "push.l.v $i$\npush.l.v $sum$\ncall.i add argc=2\npop.v.v $sum$ scope=local\n"
                        "push.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\npush.l.v $i$\npush.i " +
                            N(10000000) + "\nset.i.v cmp=ge\nbf loop\n" + Show("push.l.v $sum$\n"));
    g.code.push_back({"gml_Script_add",
                      "push.v $argument0$\npush.v $argument1$\nadd.v.v\npop.v.v $t$ scope=local\npush.l.v $t$\nret.v\n",
                      2});
    g.scripts = {{true, "add", 1}};
    p.spellings.push_back(g);
    programs.push_back(p);
  }

  {  // 2 x 10^7 updates of an instance variable on self
    Program p{"self var 2e7",
              "local self = {n = 0, step = 1}\nfor i = 0, " + Last(20000000) + " do self.n = self.n + self.step end\n"
              "print(self.n)\n",
              {}};
    const std::string init = "push.i.e 0\npop.v.i $n$\npush.i.e 1\npop.v.i $step$\n";
    // n += step
    p.spellings.push_back(InOneInstance(
        "self in the word",
        init + ForLoopOld("i", "local", "push.i " + N(20000000) + "\n", "push.v $n$\npush.v $step$\nadd.v.v\npop.v.v $n$\n") +
            Show("push.v $n$\n")));
    // self.n += self.step: the scope on the stack
    p.spellings.push_back(InOneInstance(
        "self on the stack",
        init + ForLoopNew("i", "push.d " + N(20000000) + "\n",
                          "push.i.e -1\npush.v $n$ stackscope\npush.i.e -1\npush.v $step$ stackscope\nadd.v.v\n"
                          "push.i.e -1\npop.v.v $n$ stackscope\n") +
            Show("push.v $n$\n")));
    // repeat (20000000) n += step, through the scope that may be global
    p.spellings.push_back(InOneInstance(
        "repeat, builtin scope",
        init + Repeat("push.i " + N(20000000) + "\n", "push.v $n$ scope=builtin\npush.v $step$ scope=builtin\nadd.v.v\n"
                                           "pop.v.v $n$ scope=builtin\n") +
            Show("push.v $n$\n")));
    // self.n = self.n + step, counted down by a do-until loop
    p.spellings.push_back(InOneInstance(
        "do until, newer layout",
        "push.e 0\npop.v.i $n$\npush.e 1\npop.v.i $step$\npush.i " + N(20000000) + "\npop.v.i $k$ scope=local\n"
        "loop:\npush.v $n$\npush.v $step$\nadd.v.v\npop.v.v $n$\npush.l.v $k$\npush.e 1\nsub.i.v\n"
        "pop.v.v $k$ scope=local\npush.l.v $k$\npush.e 0\nset.i.v cmp=le\nbf loop\n" +
            Show("push.v $n$\n")));
    programs.push_back(p);
  }

  {  // with-blocks over 1,000 instances
    Program p{"with 1000 x 2000",
              "local objs = {}\nfor i = 1, 1000 do objs[i] = {v = 0} end\n"
              "for r = 1, " + N(2000) + " do for i = 1, #objs do local o = objs[i]; o.v = o.v + 1 end end\n"
              "local total = 0\nfor i = 1, #objs do total = total + objs[i].v end\nprint(total)\n",
              {}};
    // repeat (1000) instance_create(0, 0, obj); repeat (2000) with (obj) v += 1;
    // with (obj) global.total += v
    auto spelling = [&](const std::string& name, const std::string& target) {
      Game g;
      g.name = name;
      const std::string main =
          Repeat("push.i 1000\n", "push.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\n"
                                  "call.i instance_create argc=3\npopz.v\n") +
          "push.i " + N(2000) + "\npop.v.i $r$ scope=local\nouter:\npush.v $r$ scope=local\npush.i.e 0\nset.i.v cmp=gt\n"
          "bf outerdone\n" +
          target + "pushenv wdone\nwbody:\npush.v $v$\npush.i.e 1\nadd.i.v\npop.v.v $v$\nwdone:\npopenv wbody\n"
                   "push.v $r$ scope=local\npush.i.e 1\nsub.i.v\npop.v.v $r$ scope=local\nb outer\nouterdone:\n"
                   "push.i.e 0\npop.v.i $total$ scope=global\n" +
          target + "pushenv tdone\ntbody:\npush.v $total$ scope=global\npush.v $v$\nadd.v.v\n"
                   "pop.v.v $total$ scope=global\ntdone:\npopenv tbody\n" +
          Show("push.v $total$ scope=global\n");
      g.code = {{"gml_Room_rm_Create", main}, {"gml_Object_obj_Create_0", "push.i.e 0\npop.v.i $v$\n"}};
      g.objects = {ObjectWithCreate("obj", 1)};
      return g;
    };
    p.spellings.push_back(spelling("with (obj)", "push.i.e 0\n"));
    p.spellings.push_back(spelling("with (all)", "push.i.e -3\n"));
    programs.push_back(p);
  }

  {  // built-in functions in a loop
    Program p{"built-ins 1e6",
              "local function point_distance(x1, y1, x2, y2)\n"
              "  local dx, dy = x2 - x1, y2 - y1\n  return math.sqrt(dx * dx + dy * dy)\nend\n"
              "local sum = 0\nfor i = 0, " + Last(1000000) + " do\n"
              "  sum = sum + math.sqrt(i) + point_distance(0, 0, i, i) + string.len('abc')\nend\n"
              "print(math.floor(sum))\n",
              {}};
    // sum += sqrt(i) + point_distance(0, 0, i, i) + string_length("abc")
    const std::string body =
        "push.v $sum$ scope=local\npush.v $i$ scope=local\ncall.i sqrt argc=1\n"
        "push.v $i$ scope=local\npush.v $i$ scope=local\npush.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\n"
        "call.i point_distance argc=4\nadd.v.v\npush.s \"abc\"\nconv.s.v\ncall.i string_length argc=1\nadd.v.v\n"
        "add.v.v\npop.v.v $sum$ scope=local\n";
    p.spellings.push_back(InRoomCode("locals", "push.i.e 0\npop.v.i $sum$ scope=local\n" +
                                                   ForLoopOld("i", "local", "push.i " + N(1000000) + "\n", body) +
                                                   Show("push.v $sum$ scope=local\ncall.i floor argc=1\n")));
    // The same on the instance's own variables.
    std::string selfBody = body;
    for (std::string::size_type at; (at = selfBody.find(" scope=local")) != std::string::npos;) {
      selfBody.erase(at, std::strlen(" scope=local"));
    }
    p.spellings.push_back(InOneInstance("self's variables",
                                        "push.i.e 0\npop.v.i $sum$\n" +
                                            ForLoopOld("i", "self", "push.i " + N(1000000) + "\n", selfBody) +
                                            Show("push.v $sum$\ncall.i floor argc=1\n")));
    programs.push_back(p);
  }

  {  // with-blocks over a few instances, many times
    Program p{"with 10 x 200000",
              "local objs = {}\nfor i = 1, 10 do objs[i] = {v = 0} end\n"
              "for r = 1, " + N(200000) + " do for i = 1, #objs do local o = objs[i]; o.v = o.v + 1 end end\n"
              "local total = 0\nfor i = 1, #objs do total = total + objs[i].v end\nprint(total)\n",
              {}};
    // repeat (10) instance_create(0, 0, obj); repeat (200000) with (obj) v += 1;
    // with (obj) global.total += v
    Game g;
    g.name = "with (obj)";
    g.code = {{"gml_Room_rm_Create",
               Repeat("push.i 10\n", "push.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\n"
                                     "call.i instance_create argc=3\npopz.v\n") +
                   "push.i " + N(200000) + "\npop.v.i $r$ scope=local\nouter:\npush.v $r$ scope=local\n"
                   "push.i.e 0\nset.i.v cmp=gt\nbf outerdone\npush.i.e 0\npushenv wdone\nwbody:\npush.v $v$\n"
                   "push.i.e 1\nadd.i.v\npop.v.v $v$\nwdone:\npopenv wbody\npush.v $r$ scope=local\npush.i.e 1\n"
                   "sub.i.v\npop.v.v $r$ scope=local\nb outer\nouterdone:\npush.i.e 0\npop.v.i $total$ scope=global\n"
                   "push.i.e 0\npushenv tdone\ntbody:\npush.v $total$ scope=global\npush.v $v$\nadd.v.v\n"
                   "pop.v.v $total$ scope=global\ntdone:\npopenv tbody\n" +
                   Show("push.v $total$ scope=global\n")},
              {"gml_Object_obj_Create_0", "push.i.e 0\npop.v.i $v$\n"}};
    g.objects = {ObjectWithCreate("obj", 1)};
    p.spellings.push_back(g);
    programs.push_back(p);
  }

  {  // a 1000 x 1000 two-index array filled, then summed
    Program p{"2d array 1e6",
              "local a = {}\nfor i = 0, 999 do local row = {}; a[i] = row; for j = 0, 999 do row[j] = i + j end end\n"
              "local sum = 0\nfor i = 0, 999 do local row = a[i]; for j = 0, 999 do sum = sum + row[j] end end\n"
              "print(sum)\n",
              {}};
    // a[i, j] = i + j: the index is i * 32000 + j
    const std::string index =
        "push.v $i$ scope=local\nconv.v.i\npush.i 32000\nmul.i.i\npush.v $j$ scope=local\nconv.v.i\nadd.i.i\n";
    auto loops = [&](const std::string& body, const std::string& tag) {
      std::string inner = "push.i.e 0\npop.v.i $j$ scope=local\ninner" + tag + ":\npush.v $j$ scope=local\n"
                          "push.i 1000\nset.i.v cmp=lt\nbf innerdone" + tag + "\n" + body +
                          "push.v $j$ scope=local\npush.i.e 1\nadd.i.v\npop.v.v $j$ scope=local\nb inner" + tag +
                          "\ninnerdone" + tag + ":\n";
      return "push.i.e 0\npop.v.i $i$ scope=local\nouter" + tag + ":\npush.v $i$ scope=local\npush.i 1000\n"
             "set.i.v cmp=lt\nbf outerdone" + tag + "\n" + inner +
             "push.v $i$ scope=local\npush.i.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb outer" + tag +
             "\nouterdone" + tag + ":\n";
    };
    const std::string fill = "push.v $i$ scope=local\npush.v $j$ scope=local\nadd.v.v\n" + index +
                             "pop.v.v $a$ array scope=local\n";
    const std::string sum = "push.v $sum$ scope=local\n" + index + "push.v $a$ array scope=local\nadd.v.v\n"
                            "pop.v.v $sum$ scope=local\n";
    p.spellings.push_back(InRoomCode("a[i, j] local",
                                     loops(fill, "f") + "push.i.e 0\npop.v.i $sum$ scope=local\n" + loops(sum, "s") +
                                         Show("push.v $sum$ scope=local\n")));
    // global.a[i, j] and a[i, j] of the instance, the indices through
    // locals declared with var (push.l.v)
    const std::string varIndex =
        "push.l.v $i$\nconv.v.i\npush.i 32000\nmul.i.i\npush.l.v $j$\nconv.v.i\nadd.i.i\n";
    for (const auto& [name, scope] : {std::pair<std::string, std::string>{"a[i, j] global", "scope=global"},
                                      {"a[i, j] self", "scope=self"}}) {
      const std::string f = "push.l.v $i$\npush.l.v $j$\nadd.v.v\n" + varIndex + "pop.v.v $a$ array " + scope + "\n";
      const std::string s2 = "push.l.v $sum$\n" + varIndex + "push.v $a$ array " + scope +
                             "\nadd.v.v\npop.v.v $sum$ scope=local\n";
      const std::string code = loops(f, "f") + "push.i.e 0\npop.v.i $sum$ scope=local\n" + loops(s2, "s") +
                               Show("push.l.v $sum$\n");
      p.spellings.push_back(scope == "scope=self" ? InOneInstance(name, code) : InRoomCode(name, code));
    }
    programs.push_back(p);
  }

  {  // 10^7 updates of another instance's variables: other.n += other.step
    Program p{"other var 1e7",
              "local other = {n = 0, step = 1}\nfor i = 0, " + Last(10000000) +
                  " do other.n = other.n + other.step end\nprint(other.n)\n",
              {}};
    // Inside with (obj_b), where other is the instance that runs the code.
    auto spelling = [&](const std::string& name, const std::string& body) {
      Game g;
      g.name = name;
      const std::string main = "push.i.e 0\npop.v.i $n$\npush.i.e 1\npop.v.i $step$\npush.i.e 1\npushenv wdone\nwbody:\n" +
                               ForLoopOld("i", "local", "push.i " + N(10000000) + "\n", body) +
                               "wdone:\npopenv wbody\n" + Show("push.v $n$\n");
      g.code = {{"gml_Room_rm_Create", "exit.i\n"}, {"gml_Object_obj_Create_0", main}, {"gml_Object_b_Create_0", "exit.i\n"}};
      g.objects = {ObjectWithCreate("obj", 1), ObjectWithCreate("obj_b", 2)};
      mkgame::RoomInstanceFields b;
      b.objectIndex = 1;
      b.id = 100001;
      mkgame::RoomInstanceFields a;
      a.objectIndex = 0;
      a.id = 100002;
      g.instances = {b, a};
      return g;
    };
    p.spellings.push_back(spelling("other in the word", "push.v $n$ scope=other\npush.v $step$ scope=other\nadd.v.v\n"
                                                        "pop.v.v $n$ scope=other\n"));
    p.spellings.push_back(spelling("other on the stack",
                                   "push.i.e -2\npush.v $n$ stackscope\npush.i.e -2\npush.v $step$ stackscope\n"
                                   "add.v.v\npush.i.e -2\npop.v.v $n$ stackscope\n"));
    programs.push_back(p);
  }

  {  // 10^7 updates of an instance's variables through its id: inst.n += inst.step
    Program p{"instance var 1e7",
              "local inst = {n = 0, step = 1}\nfor i = 0, " + Last(10000000) +
                  " do inst.n = inst.n + inst.step end\nprint(inst.n)\n",
              {}};
    // The room's creation code, with the instance 100001 of obj_b.
    auto spelling = [&](const std::string& name, const std::string& init, const std::string& body,
                        const std::string& show) {
      Game g = InRoomCode(name, init + ForLoopNew("i", "push.d " + N(10000000) + "\n", body) + Show(show));
      g.code.push_back({"gml_Object_b_Create_0", "push.i.e 0\npop.v.i $n$\npush.i.e 1\npop.v.i $step$\n"});
      g.objects = {ObjectWithCreate("obj_b", 1)};
      mkgame::RoomInstanceFields b;
      b.objectIndex = 0;
      b.id = 100001;
      g.instances = {b};
      return g;
    };
    // var inst = 100001 (an id held in a local)
    p.spellings.push_back(spelling(
        "id in a local", "push.i 100001\nconv.i.v\npop.v.v $inst$ scope=local\n",
        "push.l.v $inst$\nconv.v.i\npush.v $n$ stackscope\npush.l.v $inst$\nconv.v.i\npush.v $step$ stackscope\n"
        "add.v.v\npush.l.v $inst$\nconv.v.i\npop.v.v $n$ stackscope\n",
        "push.l.v $inst$\nconv.v.i\npush.v $n$ stackscope\n"));
    // (100001).n: the id in the word, relative to 100000
    p.spellings.push_back(spelling("id in the word", "",
                                   "push.v $n$ scope=1 relative\npush.v $step$ scope=1 relative\nadd.v.v\n"
                                   "pop.v.v $n$ scope=1 relative\n",
                                   "push.v $n$ scope=1 relative\n"));
    // obj_b.step read through the object, the store by id
    p.spellings.push_back(spelling("object's first", "",
                                   "push.v $n$ scope=0\npush.v $step$ scope=0\nadd.v.v\npush.i 100001\n"
                                   "pop.v.v $n$ stackscope\n",
                                   "push.v $n$ scope=0\n"));
    programs.push_back(p);
  }

  {  // 10^7 updates of self's built-in x and y: x += 1; y = x * 2
    Program p{"builtin x y 1e7",
              "local self = {x = 0, y = 0}\nfor i = 0, " + Last(10000000) +
                  " do self.x = self.x + 1; self.y = self.x * 2 end\nprint(self.x + self.y)\n",
              {}};
    const std::string body = "push.v $x$\npush.i.e 1\nadd.i.v\npop.v.v $x$\npush.v $x$\npush.i.e 2\nmul.i.v\n"
                             "pop.v.v $y$\n";
    p.spellings.push_back(InOneInstance("self in the word", "push.i.e 0\npop.v.i $x$\n" +
                                            Repeat("push.i " + N(10000000) + "\n", body) +
                                            Show("push.v $x$\npush.v $y$\nadd.v.v\n")));
    const std::string builtin = "push.v $x$ scope=builtin\npush.i.e 1\nadd.i.v\npop.v.v $x$ scope=builtin\n"
                                "push.v $x$ scope=builtin\npush.i.e 2\nmul.i.v\npop.v.v $y$ scope=builtin\n";
    p.spellings.push_back(InOneInstance("builtin scope", "push.i.e 0\npop.v.i $x$\n" +
                                            ForLoopOld("i", "local", "push.i " + N(10000000) + "\n", builtin) +
                                            Show("push.v $x$\npush.v $y$\nadd.v.v\n")));
    programs.push_back(p);
  }

  {  // 10^7 updates of self's image_index and alarm[0]: image_index += 1; alarm[0] = image_index
    Program p{"builtin image alarm 1e7",
              "local self = {image_index = 0, alarm = {0}}\nfor i = 0, " + Last(10000000) +
                  " do self.image_index = self.image_index + 1; self.alarm[1] = self.image_index end\n"
                  "print(self.image_index + self.alarm[1])\n",
              {}};
    const std::string body = "push.v $image_index$\npush.i.e 1\nadd.i.v\npop.v.v $image_index$\n"
                             "push.v $image_index$\npush.i.e 0\npop.v.v $alarm$ array\n";
    const std::string show = Show("push.v $image_index$\npush.i.e 0\npush.v $alarm$ array\nadd.v.v\n");
    p.spellings.push_back(
        InOneInstance("self in the word", "push.i.e 0\npop.v.i $image_index$\n" +
                                              Repeat("push.i " + N(10000000) + "\n", body) + show));
    p.spellings.push_back(InOneInstance(
        "counted by a local", "push.i.e 0\npop.v.i $image_index$\n" +
                                  ForLoopNew("i", "push.d " + N(10000000) + "\n", body) + show));
    programs.push_back(p);
  }

  {  // 10^7 moves of another instance through its id: inst.x += 1
    Program p{"other instance x 1e7",
              "local inst = {x = 0}\nfor i = 0, " + Last(10000000) + " do inst.x = inst.x + 1 end\nprint(inst.x)\n",
              {}};
    // The room's creation code, with the instance 100001 of obj_b.
    auto spelling = [&](const std::string& name, const std::string& init, const std::string& body,
                        const std::string& show) {
      Game g = InRoomCode(name, init + ForLoopNew("i", "push.d " + N(10000000) + "\n", body) + Show(show));
      g.code.push_back({"gml_Object_b_Create_0", "exit.i\n"});
      g.objects = {ObjectWithCreate("obj_b", 1)};
      mkgame::RoomInstanceFields b;
      b.objectIndex = 0;
      b.id = 100001;
      g.instances = {b};
      return g;
    };
    // (100001).x: the id in the word, relative to 100000
    p.spellings.push_back(spelling("id in the word", "",
                                   "push.v $x$ scope=1 relative\npush.i.e 1\nadd.i.v\npop.v.v $x$ scope=1 relative\n",
                                   "push.v $x$ scope=1 relative\n"));
    // var inst = 100001; inst.x += 1
    p.spellings.push_back(spelling(
        "id in a local", "push.i 100001\nconv.i.v\npop.v.v $inst$ scope=local\n",
        "push.l.v $inst$\nconv.v.i\npush.v $x$ stackscope\npush.i.e 1\nadd.i.v\npush.l.v $inst$\nconv.v.i\n"
        "pop.v.v $x$ stackscope\n",
        "push.l.v $inst$\nconv.v.i\npush.v $x$ stackscope\n"));
    programs.push_back(p);
  }
  return programs;
}

// --- processes ---

struct Outcome {
  double cpu = -1.0;  // seconds, user + system
  std::string out;
  bool ok = false;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome RunProcess(const std::vector<std::string>& argv, const std::string& folder, const std::string& outFile) {
  Outcome o;
  const std::string stdoutPath = folder + "/stdout.txt";
  // Spawned rather than forked: a forked child is a copy of this process,
  // and undoing that copy when it runs the program is charged to the child,
  // a cost of the same size for every program that would narrow every ratio.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return o;
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return o;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return o;
  o.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  o.out = ReadText(outFile.empty() ? stdoutPath : folder + "/" + outFile);
  return o;
}

// The last number that a program printed.
bool LastNumber(const std::string& text, double* out) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  if (last.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(last.c_str(), &end);
  return end != last.c_str();
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

bool WriteGame(const Game& g, const std::string& path) {
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.roomOrder = {0};
  header.lastInstanceId = 100001;
  header.flags = g.flags;
  mkgame::WriteHeader(game, header);
  if (!g.objects.empty()) mkgame::WriteObjects(game, g.objects);
  if (!g.scripts.empty()) mkgame::WriteScripts(game, g.scripts);
  try {
    mkgame::WriteCode(game, g.code, header.version);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", g.name.c_str(), e.what());
    return false;
  }
  mkgame::RoomFields room;
  room.name = "rm";
  room.creationCode = 0;
  room.instances = g.instances;
  mkgame::WriteRooms(game, {room});
  return mkgame::WriteFile(path, game.Build());
}

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(1, std::atoi(Arg(argc, argv, "--runs", "3").c_str()));
  const std::string filter = Arg(argc, argv, "--filter", "");
  const std::string runner = fs::absolute(Arg(argc, argv, "--runner", QZ_RUNNER_PATH)).string();
  const std::string lua = Arg(argc, argv, "--lua", "/usr/bin/lua5.4");
  const std::string luajit = Arg(argc, argv, "--luajit", "/usr/bin/luajit");
  std::string keep = Arg(argc, argv, "--keep", "");
  const bool haveLuaJit = access(luajit.c_str(), X_OK) == 0;
  if (access(lua.c_str(), X_OK) != 0 || access(runner.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "needs %s and %s\n", lua.c_str(), runner.c_str());
    return 1;
  }
  std::string root = keep;
  if (root.empty()) {
    char pattern[] = "/tmp/qzrt_vm_process_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    root = pattern;
  }
  fs::create_directories(root);

  // A run's cpu time swings with what else the machine runs (by a third and
  // more on a shared one): the best of the runs is the time on a quiet
  // machine, the median a busy one's.
  std::printf("median of %d runs, cpu seconds (user + system), start-up included; best: the ratio of the best runs\n",
              runs);
  std::printf("%-17s %-24s %8s %8s %8s %10s %12s %6s\n", "program", "spelling", "ours", "lua5.4", "luajit",
              "ours/lua", "ours/luajit", "best");
  int failures = 0;
  double worst = 0.0, worstBest = 0.0;
  const long scale = std::max(1L, std::atol(Arg(argc, argv, "--scale", "1").c_str()));
  std::vector<Program> programs = Programs(scale);
  for (Program& p : MixedPrograms(scale)) programs.push_back(std::move(p));
  for (Program& p : JsPrograms(scale)) programs.push_back(std::move(p));
  for (const Program& p : programs) {
    if (!filter.empty() && p.name.find(filter) == std::string::npos) continue;
    std::string folder = root + "/p";
    for (char c : p.name) folder += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    fs::create_directories(folder);
    {
      std::ofstream(folder + "/program.lua") << p.lua;
    }
    std::vector<std::string> games;
    for (size_t s = 0; s < p.spellings.size(); ++s) {
      const std::string sub = folder + "/s" + std::to_string(s);
      fs::create_directories(sub);
      if (!WriteGame(p.spellings[s], sub + "/game.win")) return 1;
      games.push_back(sub);
    }
    // A program measured net of start-up: the empty program of each side (a
    // game of the same mode that only prints 0 from the same event).
    std::string emptyGame;
    if (p.netOfStart) {
      std::ofstream(folder + "/empty.lua") << "print(0)\n";
      emptyGame = folder + "/empty";
      fs::create_directories(emptyGame);
      Game empty = InOneInstance("empty", Show("push.i.e 0\nconv.i.v\n"));
      empty.flags = p.spellings.front().flags;
      if (!WriteGame(empty, emptyGame + "/game.win")) return 1;
    }
    std::vector<double> luaTimes, jitTimes, luaEmpty, jitEmpty, ourEmpty;
    std::vector<std::vector<double>> ourTimes(games.size());
    double expected = 0.0;
    bool agree = true;
    for (int r = 0; r < runs; ++r) {
      // Each side in turn, so that all see the machine about as busy.
      Outcome l = RunProcess({lua, "program.lua"}, folder, "");
      double value;
      if (!l.ok || !LastNumber(l.out, &value)) {
        std::fprintf(stderr, "%s: lua failed: %s\n", p.name.c_str(), l.out.c_str());
        return 1;
      }
      expected = value;
      luaTimes.push_back(l.cpu);
      if (haveLuaJit) {
        Outcome j = RunProcess({luajit, "-joff", "program.lua"}, folder, "");
        double jv;
        if (j.ok && LastNumber(j.out, &jv) && std::fabs(jv - expected) <= 1e-9 * std::max(1.0, std::fabs(expected))) {
          jitTimes.push_back(j.cpu);
        }
      }
      if (p.netOfStart) {
        luaEmpty.push_back(RunProcess({lua, "empty.lua"}, folder, "").cpu);
        if (haveLuaJit) jitEmpty.push_back(RunProcess({luajit, "-joff", "empty.lua"}, folder, "").cpu);
        Outcome e = RunProcess({runner, "-game", "game.win", "-headless", "-output", "o.txt"}, emptyGame, "o.txt");
        if (!e.ok) {
          std::fprintf(stderr, "%s: the empty game failed: %s\n", p.name.c_str(), e.out.c_str());
          return 1;
        }
        ourEmpty.push_back(e.cpu);
      }
      for (size_t s = 0; s < games.size(); ++s) {
        Outcome o = RunProcess({runner, "-game", "game.win", "-headless", "-output", "o.txt"}, games[s], "o.txt");
        double ov;
        if (!o.ok || !LastNumber(o.out, &ov) || std::fabs(ov - expected) > 1e-9 * std::max(1.0, std::fabs(expected))) {
          std::fprintf(stderr, "%s / %s: result differs (lua %.17g): %s\n", p.name.c_str(),
                       p.spellings[s].name.c_str(), expected, o.out.c_str());
          agree = false;
          continue;
        }
        ourTimes[s].push_back(o.cpu);
      }
    }
    auto Least = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    const double luaStart = Median(luaEmpty) > 0 ? Median(luaEmpty) : 0.0;
    const double jitStart = Median(jitEmpty) > 0 ? Median(jitEmpty) : 0.0;
    const double ourStart = Median(ourEmpty) > 0 ? Median(ourEmpty) : 0.0;
    const double luaT = Median(luaTimes) - luaStart, jitT = Median(jitTimes) - jitStart;
    const double luaBest = Least(luaTimes) - Least(luaEmpty);
    for (size_t s = 0; s < games.size(); ++s) {
      if (ourTimes[s].empty()) {
        std::printf("%-17s %-24s %8s\n", p.name.c_str(), p.spellings[s].name.c_str(), "failed");
        ++failures;
        continue;
      }
      const double t = Median(ourTimes[s]) - ourStart;
      const double best = (Least(ourTimes[s]) - Least(ourEmpty)) / luaBest;
      worst = std::max(worst, t / luaT);
      worstBest = std::max(worstBest, best);
      std::printf("%-17s %-24s %8.3f %8.3f %8.3f %10.2f %12.2f %6.2f%s\n", p.name.c_str(),
                  p.spellings[s].name.c_str(), t, luaT, jitT, t / luaT, jitT > 0 ? t / jitT : 0.0, best,
                  p.netOfStart ? "  (net of start)" : "");
    }
    if (!agree) ++failures;
    std::fflush(stdout);
  }
  std::printf("worst ours/lua: %.2f (best runs: %.2f)\n", worst, worstBest);
  if (keep.empty()) fs::remove_all(root);
  return failures ? 2 : 0;
}
