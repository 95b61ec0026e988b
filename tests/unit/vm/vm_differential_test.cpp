// Random programs run through the reference loop (every instruction through
// its handler), through the plain loop's decoded fast paths, and through the
// plain loop with every loop compiled into native code at its first backward
// branch (vm_jit.h): the result,
// the messages, the branch count and every variable of self, other and the
// global object must come out the same. The programs are sequences of what
// compiled code is made of (assignments of operator results and copies into
// every scope, compare-and-skip, repeat loops, script calls, array elements),
// with operands spelled in every way the compiler spells them (constants of
// every width, variables of every scope, the scope on the stack, instances
// named by id or by object, elements by a constant or a variable index and
// by two indices) and values of every kind, unset ones included, with-blocks
// over every kind of target (self, other, all, objects, ids, noone, missing
// ones; left early now and then), so that the fast paths are left at every
// point.
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>

#include "vm/vm_internal.h"
#include "vm/vm_startup.h"
#include "vm/vm_jit.h"
#include "support/vm_fixture.h"
#include "world/instance.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

// The scripts that programs with calls call, each returning in another way
// (the argument variables, the argument array, declared locals, constants,
// variables of self and the global object, an operator's result, elements,
// exit, running off the end), calling scripts and built-ins, recursing,
// and changing self in a with-block.
const std::vector<CodeEntry>& CalledScripts() {
  static const std::vector<CodeEntry> scripts = {
      {"gml_Script_add", "push.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n", 2},
      {"gml_Script_add_array",
       "push.i.e 0\npush.v $argument$ array\npush.i.e 1\npush.v $argument$ array\nadd.v.v\nret.v\n", 2},
      {"gml_Script_add_var",
       "push.v $argument0$\npop.v.v $a$ scope=local\npush.v $argument1$\npop.v.v $b$ scope=local\n"
       "push.l.v $a$\npush.l.v $b$\nadd.v.v\nret.v\n",
       2},
      {"gml_Script_r_arg", "push.v $argument0$\nret.v\n", 1},
      {"gml_Script_r_const", "push.d 2.5\nconv.d.v\nret.v\n", 0},
      {"gml_Script_r_int", "push.i 7\nconv.i.v\nret.v\n", 0},
      {"gml_Script_r_self", "push.v $s0$\nret.v\n", 0},
      {"gml_Script_r_global", "push.g.v $g1$\nret.v\n", 0},
      {"gml_Script_r_local", "push.v $argument1$\npop.v.v $t$ scope=local\npush.l.v $t$\nret.v\n", 2},
      {"gml_Script_r_arith", "push.v $argument0$\npush.d 2\nmul.d.v\nret.v\n", 1},
      {"gml_Script_r_arith2", "push.v $argument1$\npush.v $argument0$\nsub.v.v\nret.v\n", 2},
      {"gml_Script_r_element", "push.i.e 1\npush.v $argument$ array\nret.v\n", 2},
      {"gml_Script_r_exit", "push.v $argument0$\npopz.v\nexit.i\n", 1},
      {"gml_Script_r_off", "push.v $argument0$\npop.v.v $s1$\n", 1},
      {"gml_Script_r_nested",
       "push.v $argument1$\npush.v $argument0$\ncall.i add argc=2\npush.v $argument0$\ncall.i r_arith argc=1\n"
       "call.i add_var argc=2\npush.v $argument1$\ncall.i sqrt argc=1\nadd.v.v\nret.v\n",
       2},
      // down(n): 0 when n <= 0, else down(n - 1) + n.
      {"gml_Script_down",
       "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.d 0\nconv.d.v\nret.v\n"
       "deeper:\npush.v $argument0$\npush.d 1\nsub.d.v\ncall.i down argc=1\npush.v $argument0$\nadd.v.v\nret.v\n",
       1},
      // A comparison's bool, a string (the one the process keeps: see
      // Value()), an argument past those given, and exit from the middle of
      // a script that declared a local.
      {"gml_Script_r_bool", "push.v $argument0$\npush.d 1\nset.d.v cmp=gt\nconv.b.v\nret.v\n", 1},
      {"gml_Script_r_text", "call.i test_text argc=0\nret.v\n", 0},
      {"gml_Script_r_far", "push.i.e 5\npush.v $argument$ array\nret.v\n", 1},
      {"gml_Script_r_exit_local",
       "push.v $argument0$\npop.v.v $e$ scope=local\npush.l.v $e$\npush.d 0\nset.d.v cmp=gt\nbt out\n"
       "push.l.v $e$\nret.v\nout:\nexit.i\n",
       1},
      // with (other) s1 = o0 + argument0; then self's s0.
      {"gml_Script_r_with",
       "push.i.e -2\npushenv wd\nwb:\npush.v $o0$\npush.v $argument0$\nadd.v.v\npop.v.v $s1$\nwd:\npopenv wb\n"
       "push.v $s0$\nret.v\n",
       1},
  };
  return scripts;
}

// Scripts whose loops count in their arguments and locals (the slots native
// code keeps in registers), for the counting programs: the sum of argument0,
// argument0 - 1, ... down to 1 (the argument counted down in place), and a
// loop that calls a script with locals of its own on every turn.
const std::vector<CodeEntry>& CountingScripts() {
  static const std::vector<CodeEntry> scripts = {
      {"gml_Script_sum_down",
       "push.d 0\nconv.d.v\npop.v.v $t$ scope=local\nloop:\npush.v $argument0$\npush.d 0\nset.d.v cmp=gt\nbf done\n"
       "push.l.v $t$\npush.v $argument0$\nadd.v.v\npop.v.v $t$ scope=local\n"
       "push.v $argument0$\npush.d 1\nsub.d.v\npop.v.v $argument0$\nb loop\ndone:\npush.l.v $t$\nret.v\n",
       1},
      {"gml_Script_sum_calls",
       "push.d 0\nconv.d.v\npop.v.v $t$ scope=local\npush.e 0\npop.v.i $i$ scope=local\nloop:\npush.l.v $i$\n"
       "push.v $argument0$\nset.v.v cmp=lt\nbf done\npush.l.v $i$\npush.l.v $t$\ncall.i add_var argc=2\n"
       "pop.v.v $u$ scope=local\npush.l.v $t$\npush.l.v $u$\nadd.v.v\npop.v.v $t$ scope=local\n"
       "push.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\npush.l.v $t$\nret.v\n",
       1},
  };
  return scripts;
}

class Generator {
 public:
  // calls: statements call scripts and built-ins; loopy: more loops, longer
  // bodies and more turns (for the native code); arith: every operator over
  // values at the edges (zero divisors, negative ones, the limits of the
  // integer widths, not-a-number), results compared and branched on.
  // counting: statements are mostly loops that count in locals (see
  // Counting), whose locals end up in variables that the runs compare.
  explicit Generator(uint32_t seed, bool calls = false, bool loopy = false, bool arith = false,
                     bool counting = false)
      : rng_(seed), calls_(calls), loopy_(loopy), arith_(arith), counting_(counting) {}

  std::string Program() {
    std::ostringstream out;
    for (const char* v : kLocals) Init(out, std::string("$") + v + "$ scope=local");
    for (const char* v : kSelf) Init(out, std::string("$") + v + "$");
    for (const char* v : kOther) Init(out, std::string("$") + v + "$ scope=other");
    // The third instance's own, by its id.
    for (const char* v : kSelf) {
      if (Chance(90)) out << "push.d " << Real() << "\nconv.d.v\npush.i 100003\npop.v.v $" << v << "$ stackscope\n";
    }
    for (const char* v : kGlobals) Init(out, std::string("$") + v + "$ scope=global");
    if (arith_ && Chance(10)) {
      out << Value() << "pop.v.v $k$ scope=local\n";
    } else {
      out << "push.d " << Pick(4) << "\nconv.d.v\npop.v.v $k$ scope=local\n";
    }
    for (const char* a : {"la$ scope=local", "sa$", "ga$ scope=global"}) {
      // Two rows, for the two-index elements.
      for (int row = 0; row < 2; ++row) {
        const int n = Chance(90) ? 4 : Pick(4);
        for (int k = 0; k < n; ++k) {
          out << Value() << "push.i " << row * 32000 + k << "\npop.v.v $" << a << " array\n";
        }
      }
    }
    const int statements = 3 + Pick(8);
    for (int i = 0; i < statements; ++i) Statement(out, 2);
    if (counting_) {
      // The locals where the runs see them.
      out << "push.l.v $l0$\npop.v.v $g0$ scope=global\npush.l.v $l1$\npop.v.v $g1$ scope=global\n"
             "push.l.v $l2$\npop.v.v $s0$\npush.l.v $k$\npop.v.v $s1$\n";
    }
    Operand x = Read();
    out << x.text << Conv(x.type) << "ret.v\n";
    return out.str();
  }

 private:
  static constexpr const char* kLocals[] = {"l0", "l1", "l2"};
  static constexpr const char* kSelf[] = {"s0", "s1"};
  static constexpr const char* kOther[] = {"o0"};
  static constexpr const char* kGlobals[] = {"g0", "g1"};

  struct Operand {
    std::string text;
    char type;  // the suffix of the item it pushes: d i l v
  };

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string Label() { return "x" + std::to_string(labels_++); }

  // A whole value of some kind, pushed as a variable. A string that a read
  // leaves on the stack before an error ends the run is never released (the
  // stack's items carry no type), so the programs' strings are one value that
  // the process keeps (test_text). Programs with calls hold no strings.
  // Loopy programs hold none either: with them, one program (seed 69) leaves
  // a string unreleased on the reference loop too, a fault of its own.
  std::string Value() {
    switch (loopy_ ? 1 + Pick(39) : Pick(40)) {
      case 0: return calls_ ? "push.d 3\nconv.d.v\n" : "call.i test_text argc=0\n";
      case 1:
      case 2: return "push.b true\nconv.b.v\n";
      case 3:
      case 4: return "push.d " + std::to_string(Pick(7) - 2) + "\nconv.d.v\ncall.i test_int32 argc=1\n";
      case 5: return "push.d " + std::to_string(Pick(7) - 2) + "\nconv.d.v\ncall.i test_int64 argc=1\n";
      default: return "push.d " + Real() + "\nconv.d.v\n";
    }
  }

  std::string Real() {
    static const char* const kReals[] = {"1", "2.5", "3", "0.5", "7", "2", "0", "-3", "1e-11", "100000"};
    if (arith_ && Chance(40)) return EdgeReal();
    return kReals[Chance(85) ? Pick(6) : Pick(10)];
  }
  std::string EdgeReal() {
    static const char* const kEdges[] = {"-4",          "-7.5",        "-1",         "-0",          "-2",
                                         "2147483647",  "-2147483648", "2147483648", "-2147483649", "4294967297",
                                         "1e300",       "-1e300",      "nan",        "0.999",       "-0.25",
                                         "9007199254740993", "-9.2233720368547758e18", "1.5",   "-6",  "16"};
    return kEdges[Pick(20)];
  }
  // An integer constant of the edges, for push.i, push.e and push.l.
  std::string EdgeInt(bool wide) {
    static const char* const kInts[] = {"0", "-1", "1", "2", "-2", "3", "-7", "31", "32", "33", "-2147483648", "2147483647"};
    static const char* const kWide[] = {"-9223372036854775808", "9223372036854775807", "4294967296",
                                        "9007199254740993", "-64", "65"};
    if (wide && Chance(30)) return kWide[Pick(6)];
    return kInts[Pick(12)];
  }

  void Init(std::ostringstream& out, const std::string& variable) {
    if (Chance(3)) return;  // never set: reading it is an error
    out << Value() << "pop.v.v " << variable << "\n";
  }

  // Mostly inside the arrays' four elements; now and then past them.
  std::string IndexTerm() {
    if (Chance(45)) return "push.i.e " + std::to_string(Chance(95) ? Pick(4) : 5) + "\n";
    if (arith_ && Chance(40)) {
      // k + n or k - n as the index
      return "push.v $k$ scope=local\npush.e " + std::to_string(Pick(3)) + "\n" + (Chance(50) ? "add" : "sub") +
             ".i.v\nconv.v.i\n";
    }
    if (arith_ || Chance(90)) return "push.v $k$ scope=local\nconv.v.i\n";
    return "push.v $" + std::string(kLocals[Pick(3)]) + "$ scope=local\nconv.v.i\n";
  }
  // One index, or the two of a[row, column] (rows 0 and 1 exist).
  std::string Index() {
    if (Chance(70)) return IndexTerm();
    const std::string row = Chance(50) ? "push.i.e " + std::to_string(Chance(90) ? Pick(2) : 2) + "\n"
                                       : "push.v $k$ scope=local\nconv.v.i\n";
    return row + "push.i 32000\nmul.i.i\n" + IndexTerm() + "add.i.i\n";
  }

  // A variable (or element) in one of its spellings, for reading.
  Operand Read() {
    // Operator programs mostly read the places that exist, so that their
    // loops go round.
    const bool plain = arith_ && Chance(85);
    if (!plain && Chance(8)) return Targeted();
    if (!plain && Chance(5)) return {Builtin() + "\n", 'v'};
    if (!plain && Chance(3)) {
      const std::string element = BuiltinElement();
      const size_t split = element.find('$');
      return {element.substr(0, split) + "push.v " + element.substr(split) + "\n", 'v'};
    }
    // A built-in variable of an instance by id (or of an object, or of one
    // that is missing), the id on the stack or in the word.
    if (!plain && Chance(1)) return {BuiltinTarget() + "push.v $" + BuiltinName() + "$ stackscope\n", 'v'};
    if (!plain && Chance(1)) return {"push.v $" + BuiltinName() + "$ scope=" + TargetNumber() + " relative\n", 'v'};
    switch (Pick(plain ? 11 : 14)) {
      case 0: return {"push.v $" + std::string(kLocals[Pick(3)]) + "$ scope=local\n", 'v'};
      case 1: return {"push.l.v $" + std::string(kLocals[Pick(3)]) + "$\n", 'v'};
      case 2: return {"push.v $" + std::string(kSelf[Pick(2)]) + "$\n", 'v'};
      case 3: return {"push.i.e -1\npush.v $" + std::string(kSelf[Pick(2)]) + "$ stackscope\n", 'v'};
      case 4: return {"push.v $" + std::string(kSelf[Pick(2)]) + "$ scope=builtin\n", 'v'};
      case 5: return {"push.v $" + std::string(kOther[0]) + "$ scope=other\n", 'v'};
      case 6: return {"push.v $" + std::string(kGlobals[Pick(2)]) + "$ scope=global\n", 'v'};
      case 7: return {"push.g.v $" + std::string(kGlobals[Pick(2)]) + "$\n", 'v'};
      case 8: return {Index() + "push.v $la$ scope=local array\n", 'v'};
      case 9: return {Index() + "push.v $sa$ array\n", 'v'};
      case 10: return {Index() + "push.v $ga$ scope=global array\n", 'v'};
      case 11: return {"push.i.e -5\npush.v $" + std::string(kGlobals[Pick(2)]) + "$ stackscope\n", 'v'};
      case 12: return {"push.i.e -2\npush.v $" + std::string(kOther[0]) + "$ stackscope\n", 'v'};
      default: return {Instance() + Any1() + "$ stackscope\n", 'v'};
    }
  }

  // An instance (or object, or a missing one) as a scope on the stack.
  std::string Instance() {
    static const char* const kTargets[] = {"100001", "100002", "100003", "0", "1", "100009", "7", "-3", "-4"};
    return "push.i " + std::string(kTargets[Chance(85) ? Pick(5) : Pick(9)]) + "\n";
  }
  // push.v of an instance variable by a scope in the word: an object, or an
  // instance id relative to 100000.
  Operand Targeted() {
    static const char* const kScopes[] = {"scope=0", "scope=1", "scope=1 relative", "scope=2 relative",
                                          "scope=3 relative", "scope=9 relative", "scope=7"};
    return {"push.v $" + std::string(kSelf[Pick(2)]) + "$ " + kScopes[Chance(85) ? Pick(5) : Pick(7)] + "\n", 'v'};
  }
  // A built-in variable of self or other: the kinds of setter (a plain
  // field, a position, speeds and directions that recompute each other, a
  // depth that queues a relink, flags, read-only ones whose store fails).
  std::string Builtin() {
    static const char* const kBuiltins[] = {"$x$",
                                            "$y$ scope=other",
                                            "$x$ scope=builtin",
                                            "$direction$",
                                            "$speed$ scope=other",
                                            "$hspeed$",
                                            "$vspeed$ scope=builtin",
                                            "$image_index$",
                                            "$image_speed$ scope=other",
                                            "$depth$",
                                            "$xprevious$",
                                            "$visible$ scope=other",
                                            "$image_alpha$",
                                            "$id$",
                                            "$object_index$ scope=other"};
    return "push.v " + std::string(kBuiltins[Chance(60) ? Pick(5) : Pick(15)]);
  }
  // An element of a built-in variable (alarm[n]; a number out of range
  // names alarm 0) of self or other: the index pushed, then the variable
  // without "push.v ".
  std::string BuiltinElement() {
    static const char* const kIndices[] = {"0", "1", "2", "11", "12", "-1"};
    return "push.i.e " + std::string(kIndices[Chance(80) ? Pick(3) : Pick(6)]) + "\n" +
           (Chance(70) ? "$alarm$ array" : "$alarm$ scope=other array");
  }
  // A built-in variable's name, for the spellings that give its scope
  // themselves.
  std::string BuiltinName() {
    static const char* const kNames[] = {"x", "y", "image_index", "speed", "hspeed", "depth", "visible", "id"};
    return kNames[Chance(60) ? Pick(3) : Chance(95) ? Pick(7) : Pick(8)];
  }
  // The number of an instance relative to 100000 (9: none).
  std::string TargetNumber() { return std::to_string(Chance(95) ? 1 + Pick(3) : 9); }
  // An instance id on the stack; now and then an object, or an id of none.
  std::string BuiltinTarget() {
    return "push.i " + std::string(Chance(94) ? std::to_string(100001 + Pick(3)) : Chance(50) ? "0" : "100009") + "\n";
  }
  std::string Any1() { return "push.v $" + std::string(Chance(70) ? kSelf[Pick(2)] : kOther[0]); }

  // A constant of some width.
  Operand Constant() {
    if (arith_ && Chance(50)) {
      switch (Pick(4)) {
        case 0: return {"push.d " + EdgeReal() + "\n", 'd'};
        case 1: return {"push.i " + EdgeInt(false) + "\n", 'i'};
        case 2: return {"push.l " + EdgeInt(true) + "\n", 'l'};
        default: return {"push.i.e " + std::to_string(Pick(9) - 4) + "\n", 'i'};
      }
    }
    const int n = Pick(9) - 3;
    switch (Pick(5)) {
      case 0: return {"push.d " + Real() + "\n", 'd'};
      case 1: return {"push.i " + std::to_string(n) + "\n", 'i'};
      case 2: return {"push.l " + std::to_string(n) + "\n", 'l'};
      case 3: return {"push.e " + std::to_string(n) + "\n", 'i'};
      default: return {"push.i.e " + std::to_string(n) + "\n", 'i'};
    }
  }

  Operand Any() { return Chance(60) ? Read() : Constant(); }

  static std::string Conv(char type) { return type == 'v' ? "" : std::string("conv.") + type + ".v\n"; }

  // A store into a variable or element of some scope.
  std::string Store(char type) {
    const std::string t = std::string("pop.v.") + type + " ";
    switch (Pick(arith_ && Chance(90) ? 11 : 15)) {
      case 0: return t + "$" + kLocals[Pick(3)] + "$ scope=local\n";
      case 1: return t + "$" + kSelf[Pick(2)] + "$\n";
      case 2: return t + "$" + kSelf[Pick(2)] + "$ scope=builtin\n";
      case 3: return t + "$" + kOther[0] + "$ scope=other\n";
      case 4: return t + "$" + kGlobals[Pick(2)] + "$ scope=global\n";
      case 5: return Index() + t + "$la$ scope=local array\n";
      case 6: return Index() + t + "$sa$ array\n";
      case 7: return Index() + t + "$ga$ scope=global array\n";
      // The scope pushed before the store.
      case 8: return "push.i.e -1\n" + t + "$" + kSelf[Pick(2)] + "$ stackscope\n";
      case 9: return "push.i.e -2\n" + t + "$" + kOther[0] + "$ stackscope\n";
      case 10: return "push.i.e -5\n" + t + "$" + kGlobals[Pick(2)] + "$ stackscope\n";
      case 11: return Instance() + t + "$" + kSelf[Pick(2)] + "$ stackscope\n";
      case 13: {
        if (Chance(25)) {
          const std::string element = BuiltinElement();
          const size_t split = element.find('$');
          return element.substr(0, split) + t + element.substr(split) + "\n";
        }
        if (Chance(10)) return BuiltinTarget() + t + "$" + BuiltinName() + "$ stackscope\n";
        if (Chance(10)) return t + "$" + BuiltinName() + "$ scope=" + TargetNumber() + " relative\n";
        return t + Builtin().substr(7) + "\n";
      }
      case 12: return t + "$" + kSelf[Pick(2)] + "$ scope=" + std::to_string(1 + Pick(Chance(90) ? 3 : 9)) +
                      " relative\n";
      default: return t + "$" + kLocals[Pick(3)] + "$ scope=local\n";
    }
  }

  // The item type of an operator's result on two items.
  static char ItemResult(char l, char r) {
    if (l == 'd' || r == 'd') return 'd';
    if (l == 'l' || r == 'l') return 'l';
    return 'i';
  }

  // x = script(...) with 0 to 3 arguments, or x = a built-in's result.
  void Call(std::ostringstream& out) {
    if (Chance(40)) {
      static const struct {
        const char* name;
        int argc;
      } kBuiltins[] = {{"sqrt", 1}, {"point_distance", 4}, {"floor", 1}, {"min", 2},
                       {"test_record", 3}, {"test_args", 0}, {"abs", 1}, {"max", 2},
                       // Worked out in place when their arguments are finite reals.
                       {"sin", 1}, {"dcos", 1}, {"round", 1}, {"sign", 1}, {"frac", 1}, {"ceil", 1},
                       {"sqr", 1}, {"ln", 1}, {"lerp", 3}, {"clamp", 3}, {"power", 2}, {"arctan2", 2},
                       {"lengthdir_x", 2}, {"point_direction", 4}, {"min", 3}, {"max", 1}, {"string_length", 1}};
      const auto& b = kBuiltins[Chance(50) ? Pick(8) : Pick(static_cast<int>(std::size(kBuiltins)))];
      for (int i = 0; i < b.argc; ++i) {
        const Operand a = Chance(15) ? Operand{Value(), 'v'} : Any();
        out << a.text << Conv(a.type);
      }
      out << "call.i " << b.name << " argc=" << b.argc << "\n" << Store('v');
      return;
    }
    const std::vector<CodeEntry>& scripts = CalledScripts();
    const CodeEntry& script = scripts[Pick(static_cast<int>(scripts.size()))];
    const std::string name = script.name.substr(std::strlen("gml_Script_"));
    if (name == "down") {
      out << "push.i " << Pick(6) << "\nconv.i.v\ncall.i down argc=1\n" << Store('v');
      return;
    }
    // Mostly the arguments the script reads; now and then fewer or more.
    const int argc = Chance(85) ? script.arguments : Pick(4);
    for (int i = 0; i < argc; ++i) {
      const Operand a = Any();
      out << a.text << Conv(a.type);
    }
    if (Chance(15)) {
      // script_execute(index, ...): the script's index as the first argument.
      const auto index = &script - scripts.data();
      out << "push.i " << index << "\nconv.i.v\ncall.i script_execute argc=" << argc + 1 << "\n" << Store('v');
      return;
    }
    out << "call.i " << name << " argc=" << argc << "\n" << Store('v');
  }

  // with (target) x = a, over any target, inside another block (the queue
  // of all instances inside one of all of them too).
  void InnerWith(std::ostringstream& out) {
    static const char* const kTargets[] = {"-3", "0", "1", "-2", "100003"};
    const std::string body = Label(), end = Label();
    const Operand a = Any();
    out << "push.i " << kTargets[Pick(5)] << "\npushenv " << end << "\n" << body << ":\n"
        << a.text << Store(a.type) << end << ":\npopenv " << body << "\n";
  }

  // The body of a loop.
  void Body(std::ostringstream& out, int depth) {
    const int n = loopy_ ? 1 + Pick(3) : 1;
    for (int k = 0; k < n; ++k) Statement(out, depth);
  }
  int Turns() { return loopy_ ? Pick(9) : Pick(4); }

  void Statement(std::ostringstream& out, int depth) {
    if (counting_ && depth > 0 && Chance(60)) {
      Counting(out, depth);
      return;
    }
    if (calls_ && Chance(35)) {
      Call(out);
      return;
    }
    int pick = Pick(depth > 0 ? 9 : 4);
    if (loopy_ && depth > 0 && Chance(40)) pick = 5 + Pick(2);
    if (arith_ && Chance(60)) {
      Operators(out, depth);
      return;
    }
    switch (pick) {
      case 0:
      case 1: {  // x = a op b
        static const char* const kOps[] = {"add", "sub", "mul", "add", "sub", "div", "mod"};
        const Operand a = Any(), b = Any();
        const char result = a.type == 'v' || b.type == 'v' ? 'v' : ItemResult(a.type, b.type);
        out << a.text << b.text << kOps[Pick(7)] << "." << b.type << "." << a.type << "\n" << Store(result);
        break;
      }
      case 2: {  // x = a
        const Operand a = Any();
        out << a.text << Store(a.type);
        break;
      }
      case 3: {  // x = script(a, b)
        const Operand b = Any(), a = Any();
        out << b.text << Conv(b.type) << a.text << Conv(a.type) << "call.i add argc=2\n" << Store('v');
        break;
      }
      case 4: {  // if (a rel b) statement
        static const char* const kRelations[] = {"lt", "le", "eq", "ne", "ge", "gt"};
        const Operand a = Any(), b = Any();
        const std::string skip = Label();
        out << a.text << b.text << "set." << b.type << "." << a.type << " cmp=" << kRelations[Pick(6)] << "\n"
            << (Chance(50) ? "bt " : "bf ") << skip << "\n";
        Statement(out, depth - 1);
        out << skip << ":\n";
        break;
      }
      case 5: {  // repeat (n) statement
        const std::string loop = Label(), end = Label();
        out << "push.i " << Turns() << "\ndup.i 0\npush.e 0\nset.i.i cmp=le\nbt " << end << "\n" << loop << ":\n";
        Body(out, depth - 1);
        out << "push.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt " << loop << "\n" << end << ":\npopz.i\n";
        break;
      }
      case 7:
      case 8: {  // with (target) { statement; [if (a rel b) break;] statement }
        static const char* const kTargets[] = {"-1", "-2", "-3", "0", "1", "100002", "100003",
                                               "-4", "7", "100009"};
        const std::string body = Label(), end = Label(), after = Label();
        out << "push.i " << kTargets[Chance(85) ? Pick(7) : Pick(10)] << "\npushenv " << end << "\n" << body
            << ":\n";
        Statement(out, depth - 1);
        if (Chance(loopy_ ? 4 : 15)) InnerWith(out);
        if (Chance(loopy_ ? 3 : 8)) {  // if (a rel b) exit;
          const Operand a = Any(), b = Any();
          const std::string stay = Label();
          out << a.text << b.text << "set." << b.type << "." << a.type << " cmp=gt\nbf " << stay << "\nexit.i\n"
              << stay << ":\n";
        }
        const bool leave = Chance(30);
        if (leave) {
          const Operand a = Any(), b = Any();
          const std::string stay = Label();
          out << a.text << b.text << "set." << b.type << "." << a.type << " cmp=lt\nbf " << stay << "\npopenv "
              << body << " leave\nb " << after << "\n" << stay << ":\n";
        }
        if (Chance(50)) Statement(out, depth - 1);
        out << end << ":\npopenv " << body << "\n" << after << ":\n";
        break;
      }
      default: {  // while (i < n) { statement; i += 1 }
        const std::string loop = Label(), end = Label();
        // A counter of its own, which no statement writes.
        const std::string i = "$c" + std::to_string(depth) + "$";
        out << "push.i.e 0\npop.v.i " << i << " scope=local\n"
            << loop << ":\npush.l.v " << i << "\npush.i " << Turns() << "\nset.i.v cmp=lt\nbf " << end << "\n";
        Body(out, depth - 1);
        out << "push.l.v " << i << "\npush.e 1\nadd.i.v\npop.v.v " << i << " scope=local\nb " << loop << "\n"
            << end << ":\n";
        break;
      }
    }
  }

  // while (c < n) { l = l op c; ...; c += 1 }: a counter and sums in
  // locals, which native code keeps in registers while they hold reals. The
  // counter starts now and then as a value of another kind; the sums may be
  // stored as other kinds by the body's statements, which also leave native
  // code in the middle of the loop (with-blocks, calls, errors).
  void Counting(std::ostringstream& out, int depth) {
    const std::string c = "$c" + std::to_string(depth) + "$";
    const std::string loop = Label(), end = Label();
    if (Chance(80)) {
      out << "push.e " << Pick(2) << "\npop.v.i " << c << " scope=local\n";
    } else {
      out << Value() << "pop.v.v " << c << " scope=local\n";
    }
    static const char* const kLimits[] = {"push.i ", "push.d ", "push.l "};
    std::string limit;
    char type = 'i';
    if (Chance(20)) {
      limit = "push.l.v $k$\n";
      type = 'v';
    } else {
      const int pick = Pick(3);
      limit = kLimits[pick] + std::to_string(Turns()) + "\n";
      type = "idl"[pick];
    }
    out << loop << ":\npush.l.v " << c << "\n" << limit << "set." << type << ".v cmp=lt\nbf " << end << "\n";
    const int n = 1 + Pick(3);
    for (int k = 0; k < n; ++k) {
      const std::string l = std::string("$") + kLocals[Pick(3)] + "$";
      static const char* const kOps[] = {"add", "sub", "mul", "add", "div", "mod"};
      switch (Pick(6)) {
        case 0:
        case 1:  // l = l op c
          out << "push.l.v " << l << "\npush.l.v " << c << "\n" << kOps[Pick(6)] << ".v.v\npop.v.v " << l
              << " scope=local\n";
          break;
        case 2: {  // l = c op constant, l = l op constant
          const Operand k2 = Constant();
          out << "push.l.v " << (Chance(50) ? l : c) << "\n" << k2.text << kOps[Pick(6)] << "." << k2.type
              << ".v\npop.v.v " << l << " scope=local\n";
          break;
        }
        case 3: {  // la[c] = l, l = la[c]; now and then la[r, c], r a row that may not exist yet
          std::string at = "push.l.v " + c + "\nconv.v.i\n";
          if (Chance(30)) {
            const std::string row = Chance(50) ? "push.i.e " + std::to_string(Pick(3)) + "\n"
                                               : "push.v $k$ scope=local\nconv.v.i\n";
            at = row + "push.i 32000\nmul.i.i\n" + at + "add.i.i\n";
          }
          if (Chance(50)) {
            out << "push.l.v " << l << "\n" << at << "pop.v.v $la$ scope=local array\n";
          } else {
            out << at << "push.v $la$ scope=local array\npop.v.v " << l << " scope=local\n";
          }
          break;
        }
        case 4:  // the sum of a script's loop
          out << "push.l.v " << c << "\ncall.i " << (Chance(50) ? "sum_down" : "sum_calls") << " argc=1\npop.v.v " << l
              << " scope=local\n";
          break;
        default:
          Statement(out, depth - 1);
          break;
      }
    }
    out << "push.l.v " << c << "\npush.e 1\nadd.i.v\npop.v.v " << c << " scope=local\nb " << loop << "\n" << end
        << ":\n";
  }

  // x = a op b for every operator; x = -a, x = ~a; and (a op b) compared
  // with c, or a op b and then c op d.
  void Operators(std::ostringstream& out, int depth) {
    static const char* const kOps[] = {"div", "rem", "mod", "and", "or", "xor", "shl", "shr",
                                       "add", "sub", "mul", "mod", "rem", "div"};
    const Operand a = Any(), b = Any();
    const std::string op = kOps[Pick(14)];
    const char result = a.type == 'v' || b.type == 'v' ? 'v' : ItemResult(a.type, b.type);
    const std::string apply = a.text + b.text + op + "." + b.type + "." + a.type + "\n";
    switch (Pick(depth > 0 ? 5 : 4)) {
      case 0:
      case 1:
        out << apply << Store(result);
        return;
      case 2: {  // neg or not of a value
        const Operand u = Chance(70) ? Any() : Operand{Value(), 'v'};
        out << u.text << (Chance(50) ? "neg." : "not.") << u.type << "\n" << Store(u.type);
        return;
      }
      case 3: {  // (a op b) op2 c
        const Operand c = Any();
        const char second = result == 'v' || c.type == 'v' ? 'v' : ItemResult(result, c.type);
        out << apply << c.text << kOps[Pick(14)] << "." << c.type << "." << result << "\n" << Store(second);
        return;
      }
      default: {  // if ((a op b) rel c) statement
        static const char* const kRelations[] = {"lt", "le", "eq", "ne", "ge", "gt"};
        const Operand c = Any();
        const std::string skip = Label();
        out << apply << c.text << "set." << c.type << "." << result << " cmp=" << kRelations[Pick(6)] << "\n"
            << (Chance(50) ? "bt " : "bf ") << skip << "\n";
        Statement(out, depth - 1);
        out << skip << ":\n";
        return;
      }
    }
  }

  std::mt19937 rng_;
  bool calls_ = false;
  bool loopy_ = false;
  bool arith_ = false;
  bool counting_ = false;
  int labels_ = 0;
};

// Programs over strings: variables of every scope holding texts (ASCII,
// multibyte, empty), compared with each other and with constants in every
// relation and spelling (a constant string item, a variable, a character
// that string_char_at gives, now and then a number), copied, joined, and
// scanned character by character. Every variable is set before it is read,
// so no run ends early with a string left on the stack.
class StringGenerator {
 public:
  // texts: the operands also come from the text functions (string_copy,
  // string_upper, chr, string(x) ...), and counts add their numbers (ord,
  // string_pos ...), now and then over an argument of another kind.
  explicit StringGenerator(uint32_t seed, bool texts = false) : rng_(seed), texts_(texts) {}

  std::string Program() {
    std::ostringstream out;
    out << "push.i.e 0\npop.v.i $n$ scope=local\n";
    for (const char* v : kVariables) out << "push.s \"" << Text() << "\"\npop.v.s " << v << "\n";
    const int statements = 4 + Pick(10);
    for (int i = 0; i < statements; ++i) Statement(out);
    // What the locals hold ends up where the runs compare it.
    out << "push.l.v $l0$\npop.v.v $s1$\npush.l.v $l1$\npop.v.v $g1$ scope=global\n";
    out << "push.l.v $n$\nret.v\n";
    return out.str();
  }

 private:
  static constexpr const char* kVariables[] = {"$l0$ scope=local", "$l1$ scope=local", "$s0$",
                                               "$g0$ scope=global"};
  static constexpr const char* kReads[] = {"push.l.v $l0$", "push.v $l1$ scope=local", "push.v $s0$",
                                           "push.v $g0$ scope=global", "push.g.v $g0$", "push.l.v $l1$"};

  struct Operand {
    std::string text;
    char type;
  };

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string Label() { return "x" + std::to_string(labels_++); }

  const char* Text() {
    static const char* const kTexts[] = {"", "a", " ", "ab", "abc", "b", "A", "\xC3\xA9", "h\xC3\xA9llo",
                                         "the fox ", "zz", "\xE2\x82\xAC!", "B a"};
    return kTexts[Pick(13)];
  }

  // A number argument (a real variable) from lo to lo + n - 1; now and then
  // a bool, which a text function does not take as its number.
  std::string Number(int lo, int n) {
    if (Chance(3)) return "push.b true\nconv.b.v\n";
    return "push.d " + std::to_string(lo + Pick(n)) + "\nconv.d.v\n";
  }
  // A text argument: a variable, a constant, now and then a number.
  std::string Text1() {
    if (Chance(4)) return "push.d 7\nconv.d.v\n";
    if (Chance(20)) return std::string("push.s \"") + Text() + "\"\nconv.s.v\n";
    return std::string(kReads[Pick(6)]) + "\n";
  }
  // A text function's result; the arguments are pushed last first.
  std::string TextCall() {
    switch (Pick(11)) {
      case 0: return Number(-1, 5) + Number(-1, 6) + Text1() + "call.i string_copy argc=3\n";
      case 1: return Text1() + "call.i string_upper argc=1\n";
      case 2: return Text1() + "call.i string_lower argc=1\n";
      case 3: return (Chance(80) ? Number(30, 100) : Number(-3, 300)) + "call.i chr argc=1\n";
      case 4: return (Chance(50) ? Number(-2, 9) : "push.d 2.5\nconv.d.v\n") + "call.i string argc=1\n";
      case 5: return Text1() + "call.i string argc=1\n";
      case 6: return Number(-1, 4) + Number(-1, 6) + Text1() + "call.i string_delete argc=3\n";
      case 7: return Number(-1, 6) + Text1() + Text1() + "call.i string_insert argc=3\n";
      case 8: return Text1() + Text1() + Text1() + "call.i string_replace_all argc=3\n";
      case 9: return Text1() + "call.i string_lettersdigits argc=1\n";
      default: return Number(-1, 6) + Text1() + "call.i string_char_at argc=2\n";
    }
  }
  // A text function's number.
  std::string NumberCall() {
    switch (Pick(8)) {
      case 0: return Text1() + "call.i ord argc=1\n";
      case 1: return Text1() + Text1() + "call.i string_pos argc=2\n";
      case 2: return Text1() + Text1() + "call.i string_count argc=2\n";
      case 3: return Number(-1, 7) + Text1() + "call.i string_ord_at argc=2\n";
      case 4: return Number(-1, 7) + Text1() + "call.i string_byte_at argc=2\n";
      case 5: return Text1() + "call.i string_byte_length argc=1\n";
      default: return Text1() + "call.i string_length argc=1\n";
    }
  }

  Operand Any() {
    if (texts_ && Chance(35)) return {TextCall(), 'v'};
    switch (Pick(10)) {
      case 0:
      case 1:
      case 2: return {std::string("push.s \"") + Text() + "\"\n", 's'};
      case 3: {  // string_char_at(variable, 0 .. 5)
        return {"push.d " + std::to_string(Pick(6)) + "\nconv.d.v\n" + kReads[Pick(6)] +
                    "\ncall.i string_char_at argc=2\n",
                'v'};
      }
      case 4:
        if (Chance(50)) return {"push.d " + std::to_string(Pick(3)) + "\n", 'd'};
        return {"push.b true\nconv.b.v\n", 'v'};
      default: return {std::string(kReads[Pick(6)]) + "\n", 'v'};
    }
  }

  void Count(std::ostringstream& out) {
    out << "push.l.v $n$\npush.e 1\nadd.i.v\npop.v.v $n$ scope=local\n";
  }

  void Statement(std::ostringstream& out) {
    if (texts_ && Chance(20)) {  // n += a text function's number
      out << "push.l.v $n$\n" << NumberCall() << "add.v.v\npop.v.v $n$ scope=local\n";
      return;
    }
    switch (Pick(5)) {
      case 0:
      case 1: {  // if (a rel b) n += 1
        static const char* const kRelations[] = {"lt", "le", "eq", "ne", "ge", "gt"};
        const Operand a = Any(), b = Any();
        const std::string skip = Label();
        out << a.text << b.text << "set." << b.type << "." << a.type << " cmp=" << kRelations[Pick(6)] << "\n"
            << (Chance(50) ? "bt " : "bf ") << skip << "\n";
        Count(out);
        out << skip << ":\n";
        break;
      }
      case 2: {  // variable = a string
        Operand a = Any();
        while (a.type == 'd' || a.text.find("push.b") != std::string::npos) a = Any();
        out << a.text << "pop.v." << a.type << " " << kVariables[Pick(4)] << "\n";
        break;
      }
      case 3: {  // variable = variable + variable
        if (texts_ && Chance(30)) {  // or a constant text and a variable, either way round
          const std::string text = std::string("push.s \"") + Text() + "\"\n";
          const std::string read = std::string(kReads[Pick(6)]) + "\n";
          out << (Chance(50) ? text + read + "add.v.s\n" : read + text + "add.s.v\n") << "pop.v.v "
              << kVariables[Pick(4)] << "\n";
          break;
        }
        out << kReads[Pick(6)] << "\n" << kReads[Pick(6)] << "\nadd.v.v\npop.v.v " << kVariables[Pick(4)] << "\n";
        break;
      }
      default: {  // for (i = 1; i <= string_length(v); i++) if (string_char_at(v, i) == c) n += 1
        const std::string loop = Label(), end = Label(), skip = Label();
        const std::string v = kReads[Pick(6)];
        out << "push.e 1\npop.v.i $i$ scope=local\n"
            << loop << ":\npush.l.v $i$\n" << v << "\ncall.i string_length argc=1\nset.v.v cmp=le\nbf " << end
            << "\npush.l.v $i$\n" << v << "\ncall.i string_char_at argc=2\npush.s \"" << Text()
            << "\"\nset.s.v cmp=" << (Chance(70) ? "eq" : "lt") << "\nbf " << skip << "\n";
        Count(out);
        out << skip << ":\npush.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb " << loop << "\n"
            << end << ":\n";
        break;
      }
    }
  }

  std::mt19937 rng_;
  bool texts_ = false;
  int labels_ = 0;
};

std::string Describe(const RValue& v) {
  std::ostringstream s;
  s << v.kind << "/" << v.flags << "/";
  switch (v.Kind()) {
    case VALUE_STRING:
      s << '"' << TextOf(v) << '"';
      break;
    case VALUE_ARRAY:
      if (!v.arr) {
        s << "null";
        break;
      }
      s << "[";
      for (int32_t r = 0; r < v.arr->rowCount; ++r) {
        for (int32_t c = 0; c < v.arr->rows[r].length; ++c) s << Describe(RefArrayRow_Values(&v.arr->rows[r])[c]) << ",";
        s << ";";
      }
      s << "]";
      break;
    default: {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      s << bits;
    }
  }
  return s.str();
}

std::string DescribeSlots(const QZObjectBase* object) {
  std::string s;
  if (!object || !object->slots) return "none";
  for (int32_t i = 0; i < object->slotCount; ++i) s += Describe(object->slots[i]) + " ";
  return s;
}

class VMDifferentialTest : public VMTest {
 protected:
  void TearDown() override {
    g_vmReferenceLoop = false;
    g_vmJit = true;
    g_vmJitThreshold = kVMJitDefaultThreshold;
    VMTest::TearDown();
  }

  // Every global back to unset, as a run finds them after the load.
  static void ResetGlobals() {
    QZObjectBase* g = g_globalObject;
    if (!g || !g->slots) return;
    for (int32_t i = 0; i < g->slotCount; ++i) {
      RValue_Free(&g->slots[i]);
      g->slots[i].v64 = 0;
      g->slots[i].flags = 0;
      g->slots[i].kind = VALUE_UNSET;
    }
  }

  std::string RunIn(bool reference, int entry, bool jit = false) {
    g_vmJit = jit;
    g_vmJitThreshold = 1;
    ResetGlobals();
    Errors();
    // Made after the load, so that they have a slot for every variable; the
    // third of another object, with fewer slots (the rest of its variables
    // live among its named properties).
    CInstance* self = AddInstance(100001, 0);
    CInstance* other = AddInstance(100002, 0);
    const int slots = g_instanceVariableCount;
    g_instanceVariableCount = 3;
    CInstance* third = AddInstance(100003, 1);
    g_instanceVariableCount = slots;
    g_vmReferenceLoop = reference;
    const uint32_t before = g_vmBranchCount;
    const RValue v = Run(entry, self, other);
    g_vmReferenceLoop = false;
    std::ostringstream s;
    s << "result " << Describe(v) << "\nbranches " << (g_vmBranchCount - before) << "\nerrors " << Errors()
      << "\nself " << DescribeSlots(self) << "\nother " << DescribeSlots(other) << "\nthird "
      << DescribeVariables(third) << "\nglobal "
      << DescribeSlots(g_globalObject) << "\nbuilt-in self " << DescribeBuiltins(self) << "\nbuilt-in other "
      << DescribeBuiltins(other) << "\nbuilt-in third " << DescribeBuiltins(third) << "\n";
    // The next run finds the same instances under the same ids.
    for (CInstance* inst : {self, other, third}) {
      InstanceList_Remove(&room.activeList, inst);
      Hash_Remove(g_instanceIdHash, inst->id);
      delete inst;
    }
    return s.str();
  }

  // Runs random programs on every loop and compares what they leave.
  void Compare(bool loopy, bool arith = false);
  // The same with programs that call scripts and built-ins.
  void CompareWithCalls(bool loopy);

  int serial_ = 0;

  // The instance's built-in variables that programs write (and those that
  // those setters change), as their getters read them.
  static std::string DescribeBuiltins(CInstance* inst) {
    std::string text;
    for (const char* name : {"x", "y", "xprevious", "hspeed", "vspeed", "speed", "direction", "image_index",
                             "image_speed", "depth", "visible", "image_alpha", "alarm"}) {
      const int32_t id = BuiltinVariable_Find(name);
      for (int32_t index : {kArrayNoIndex, 1, 2}) {
        if (index != kArrayNoIndex && std::strcmp(name, "alarm") != 0) continue;
        RValue out;
        out.v64 = 0;
        out.flags = 0;
        out.kind = VALUE_UNSET;
        if (id >= 0) Variable_GetValue(inst, id, index, &out);
        text += Describe(out) + " ";
        RValue_Free(&out);
      }
    }
    return text;
  }

  // The instance's variables by name, whether a slot or a named property
  // holds them.
  static std::string DescribeVariables(CInstance* inst) {
    std::string text;
    for (const char* name : {"s0", "s1", "sa", "o0"}) {
      RValue out;
      out.v64 = 0;
      out.flags = 0;
      out.kind = VALUE_UNSET;
      const int32_t id = CodeVariable_FindInstance(name);
      if (id >= 0) Variable_GetValue(inst, id + kVariableIdBase, kArrayNoIndex, &out);
      text += Describe(out) + " ";
      RValue_Free(&out);
    }
    return text;
  }
};

TEST_F(VMDifferentialTest, RandomProgramsRunAlikeOnBothLoops) { Compare(false); }

// Programs made mostly of loops, whose bodies run as native code.
TEST_F(VMDifferentialTest, RandomLoopsRunAlikeAsNativeCode) { Compare(true); }

// Every operator over every pair of types and the values at their edges,
// straight and in loops.
TEST_F(VMDifferentialTest, RandomOperatorsRunAlikeOnEveryLoop) { Compare(false, true); }
TEST_F(VMDifferentialTest, RandomOperatorLoopsRunAlikeAsNativeCode) { Compare(true, true); }

void VMDifferentialTest::Compare(bool loopy, bool arith) {
  AddObject(0, "obj");
  AddObject(1, "obj_b");
  constexpr uint32_t kPrograms = 300;
  std::vector<CodeEntry> codes;
  std::vector<std::string> programs;
  for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
    Generator g(arith ? 5000 + seed : seed, false, loopy, arith);
    programs.push_back(g.Program());
    codes.push_back({"gml_Object_obj_Step_" + std::to_string(seed), programs.back()});
  }
  codes.push_back({"gml_Script_add", "push.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n", 2});
  LoadGame(codes, {{true, "add", kPrograms}});
  int errors = 0;
  for (uint32_t i = 0; i < kPrograms; ++i) {
    const std::string reference = RunIn(true, static_cast<int>(i));
    // Twice on the fast loop: the second run finds the code decoded.
    const std::string fast = RunIn(false, static_cast<int>(i));
    const std::string again = RunIn(false, static_cast<int>(i));
    // Twice with native code: the first run compiles its loops, the second
    // finds them compiled.
    const std::string compiled = RunIn(false, static_cast<int>(i), true);
    const std::string compiledAgain = RunIn(false, static_cast<int>(i), true);
    EXPECT_EQ(fast, reference) << "seed " << i + 1 << "\n" << programs[i];
    EXPECT_EQ(again, reference) << "seed " << i + 1 << "\n" << programs[i];
    EXPECT_EQ(compiled, reference) << "native, seed " << i + 1 << "\n" << programs[i];
    EXPECT_EQ(compiledAgain, reference) << "native again, seed " << i + 1 << "\n" << programs[i];
    if (reference.find("errors \n") == std::string::npos) ++errors;
    if (HasFailure()) break;
  }
  // The programs take both the fast paths and the errors.
  EXPECT_GT(errors, 20);
  EXPECT_LT(errors, static_cast<int>(kPrograms) - 20);
}

TEST_F(VMDifferentialTest, RandomProgramsWithCallsRunAlikeOnBothLoops) { CompareWithCalls(false); }

// Loops that call built-ins and scripts, whose bodies run as native code.
TEST_F(VMDifferentialTest, RandomLoopsWithCallsRunAlikeAsNativeCode) { CompareWithCalls(true); }

void VMDifferentialTest::CompareWithCalls(bool loopy) {
  Math_Register();
  AddObject(0, "obj");
  constexpr uint32_t kPrograms = 300;
  std::vector<CodeEntry> codes;
  std::vector<std::string> programs;
  for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
    Generator g((loopy ? 5000 : 1000) + seed, true, loopy);
    programs.push_back(g.Program());
    codes.push_back({"gml_Object_obj_Step_" + std::to_string(seed), programs.back()});
  }
  std::vector<ScriptEntry> scripts;
  for (const CodeEntry& script : CalledScripts()) {
    scripts.push_back({true, script.name.substr(std::strlen("gml_Script_")), static_cast<uint32_t>(codes.size())});
    codes.push_back(script);
  }
  LoadGame(codes, scripts);
  int errors = 0;
  for (uint32_t i = 0; i < kPrograms; ++i) {
    const std::string reference = RunIn(true, static_cast<int>(i));
    const std::string fast = RunIn(false, static_cast<int>(i));
    const std::string again = RunIn(false, static_cast<int>(i));
    const std::string compiled = RunIn(false, static_cast<int>(i), true);
    const uint32_t seed = (loopy ? 5000 : 1000) + i + 1;
    EXPECT_EQ(fast, reference) << "seed " << seed << "\n" << programs[i];
    EXPECT_EQ(again, reference) << "seed " << seed << "\n" << programs[i];
    EXPECT_EQ(compiled, reference) << "native, seed " << seed << "\n" << programs[i];
    if (reference.find("errors \n") == std::string::npos) ++errors;
    if (HasFailure()) break;
  }
  EXPECT_GT(errors, 20);
  EXPECT_LT(errors, static_cast<int>(kPrograms) - 20);
}

// Loops that count and add up in locals and arguments, which native code
// keeps in registers.
TEST_F(VMDifferentialTest, RandomCountingLoopsRunAlikeAsNativeCode) {
  Math_Register();
  AddObject(0, "obj");
  constexpr uint32_t kPrograms = 300;
  std::vector<CodeEntry> codes;
  std::vector<std::string> programs;
  for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
    Generator g(9000 + seed, true, true, false, true);
    programs.push_back(g.Program());
    codes.push_back({"gml_Object_obj_Step_" + std::to_string(seed), programs.back()});
  }
  std::vector<ScriptEntry> scripts;
  for (const auto* list : {&CalledScripts(), &CountingScripts()}) {
    for (const CodeEntry& script : *list) {
      scripts.push_back({true, script.name.substr(std::strlen("gml_Script_")), static_cast<uint32_t>(codes.size())});
      codes.push_back(script);
    }
  }
  LoadGame(codes, scripts);
  int errors = 0;
  for (uint32_t i = 0; i < kPrograms; ++i) {
    const std::string reference = RunIn(true, static_cast<int>(i));
    const std::string fast = RunIn(false, static_cast<int>(i));
    const std::string compiled = RunIn(false, static_cast<int>(i), true);
    const std::string compiledAgain = RunIn(false, static_cast<int>(i), true);
    EXPECT_EQ(fast, reference) << "seed " << 9000 + i + 1 << "\n" << programs[i];
    EXPECT_EQ(compiled, reference) << "native, seed " << 9000 + i + 1 << "\n" << programs[i];
    EXPECT_EQ(compiledAgain, reference) << "native again, seed " << 9000 + i + 1 << "\n" << programs[i];
    if (reference.find("errors \n") == std::string::npos) ++errors;
    if (HasFailure()) break;
  }
  EXPECT_GT(errors, 20);
  EXPECT_LT(errors, static_cast<int>(kPrograms) - 20);
}

TEST_F(VMDifferentialTest, RandomStringProgramsRunAlikeOnBothLoops) {
  Math_Register();
  AddObject(0, "obj");
  constexpr uint32_t kPrograms = 200;
  std::vector<CodeEntry> codes;
  std::vector<std::string> programs;
  for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
    StringGenerator g(5000 + seed);
    programs.push_back(g.Program());
    codes.push_back({"gml_Object_obj_Step_" + std::to_string(seed), programs.back()});
  }
  LoadGame(codes, {});
  int counted = 0;
  for (uint32_t i = 0; i < kPrograms; ++i) {
    const std::string reference = RunIn(true, static_cast<int>(i));
    const std::string fast = RunIn(false, static_cast<int>(i));
    const std::string again = RunIn(false, static_cast<int>(i));
    const std::string compiled = RunIn(false, static_cast<int>(i), true);
    EXPECT_EQ(fast, reference) << "seed " << 5000 + i + 1 << "\n" << programs[i];
    EXPECT_EQ(again, reference) << "seed " << 5000 + i + 1 << "\n" << programs[i];
    EXPECT_EQ(compiled, reference) << "native, seed " << 5000 + i + 1 << "\n" << programs[i];
    EXPECT_NE(reference.find("errors \n"), std::string::npos) << "seed " << 5000 + i + 1 << "\n" << reference;
    const bool none = reference.find("result 0/0/0\n") != std::string::npos ||
                      reference.find("result 7/0/0\n") != std::string::npos;
    if (!none) ++counted;
    if (HasFailure()) break;
  }
  // The compares go both ways.
  EXPECT_GT(counted, 20);
  EXPECT_LT(counted, static_cast<int>(kPrograms) - 20);
}

// The references that the shared one-byte values and the kept values of
// the string table's entries hold: a run that lets go of every string it
// made leaves them as it found them.
int64_t SharedReferences() {
  // The table's kept values are made before anything is counted: a one-byte
  // entry takes a reference to a shared value when it is made.
  for (uint32_t i = 0; i < 64; ++i) {
    if (RefString* s = VM_StringConstant(i)) RefString_Release(s);
  }
  int64_t sum = 0;
  for (int c = 0; c < 256; ++c) {
    RefString* s = RefString_Byte(static_cast<unsigned char>(c));
    sum += s->refCount - 1;
    RefString_Release(s);
  }
  for (uint32_t i = 0; i < 64; ++i) {
    if (RefString* s = VM_StringConstant(i)) {
      sum += s->refCount - 1;
      RefString_Release(s);
    }
  }
  return sum;
}

TEST_F(VMDifferentialTest, RandomTextFunctionProgramsRunAlikeOnBothLoops) {
  Math_Register();
  AddObject(0, "obj");
  constexpr uint32_t kPrograms = 200;
  std::vector<CodeEntry> codes;
  std::vector<std::string> programs;
  for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
    StringGenerator g(9000 + seed, true);
    programs.push_back(g.Program());
    codes.push_back({"gml_Object_obj_Step_" + std::to_string(seed), programs.back()});
  }
  LoadGame(codes, {});
  int errors = 0;
  for (uint32_t i = 0; i < kPrograms; ++i) {
    std::string runs[4];
    int64_t held[4];
    // A first run makes what every later run finds made (the decoded form,
    // the shared values it reached for the first time).
    RunIn(true, static_cast<int>(i));
    for (int r = 0; r < 4; ++r) {
      const int64_t before = SharedReferences();
      runs[r] = RunIn(r == 0, static_cast<int>(i), r == 3);
      held[r] = SharedReferences() - before;
    }
    const uint32_t seed = 9000 + i + 1;
    for (int r = 1; r < 4; ++r) {
      EXPECT_EQ(runs[r], runs[0]) << (r == 3 ? "native, " : "") << "seed " << seed << "\n" << programs[i];
      EXPECT_EQ(held[r], held[0]) << "references, run " << r << ", seed " << seed << "\n" << programs[i];
    }
    if (runs[0].find("errors \n") == std::string::npos) ++errors;
    if (HasFailure()) break;
  }
  // Some runs end at a number given for a text, most do not.
  EXPECT_GT(errors, 5);
  EXPECT_LT(errors, static_cast<int>(kPrograms) / 2);
}

}  // namespace
