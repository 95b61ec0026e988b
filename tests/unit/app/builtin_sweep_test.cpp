// Every built-in the start registers (the compiler's internal "@@...@@" ones
// too) called through the function table with each kind of value a hostile
// game can hand it, in plain and in JavaScript mode, as native game code and
// the machine call them: arrays, texts, not a number, numbers far out of
// range, -1, the id of an instance and of a resource that are gone, and in
// JavaScript mode a script object and a for-in iterator. Nothing may crash,
// read or write out of bounds, take undefined behaviour or lose memory (the
// sanitizer build runs this with leak checks). The calls are a fixed set:
// each built-in once with no argument, then once a kind with its own
// argument count and with one fewer (a built-in of no or any count with one
// argument and with four). Each mode plays in a process of its own, as a
// game would: what the calls change stays there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/runner.h"
#include "audio/audio_startup.h"
#include "core/function_table.h"
#include "draw/draw_startup.h"
#include "gameplay/gameplay_startup.h"
#include "gfx/model.h"
#include "gfx/vertex_builder.h"
#include "io/file_slots.h"
#include "io/io_startup.h"
#include "io/program_paths.h"
#include "physics/physics_startup.h"
#include "script/js_runtime.h"
#include "script/script_startup.h"
#include "support/function_call.h"
#include "support/run_process.h"
#include "support/vm_fixture.h"
#include "unit/gfx/gfx_fixture.h"
#include "vm/code.h"
#include "vm/function_lookup.h"
#include "world/object_base.h"

namespace {

// Built-ins the sweep leaves out, for what they would do to the test's
// process or to the machine it runs on.
struct NotSwept {
  const char* name;
  const char* reason;
};
constexpr NotSwept kNotSwept[] = {
    {"game_end", "ends the run"},
    {"action_end_game", "ends the run"},
    {"game_restart", "starts the game again"},
    {"action_restart_game", "starts the game again"},
    {"game_load", "replaces the game's state with a saved one"},
    {"game_load_buffer", "replaces the game's state with a saved one"},
    {"action_load_game", "replaces the game's state with a saved one"},
    {"room_goto", "changes the room"},
    {"room_goto_next", "changes the room"},
    {"room_goto_previous", "changes the room"},
    {"room_restart", "changes the room"},
    {"action_another_room", "changes the room"},
    {"action_next_room", "changes the room"},
    {"action_previous_room", "changes the room"},
    {"action_current_room", "changes the room"},
    {"sleep", "sleeps"},
    {"action_sleep", "sleeps"},
    {"keyboard_wait", "waits for a key"},
    {"mouse_wait", "waits for a mouse button"},
    {"show_message", "opens a dialog"},
    {"show_message_ext", "opens a dialog"},
    {"show_question", "opens a dialog"},
    {"show_error", "opens a dialog"},
    {"show_info", "opens a dialog"},
    {"show_menu", "opens a dialog"},
    {"show_menu_pos", "opens a dialog"},
    {"get_string", "opens a dialog"},
    {"get_integer", "opens a dialog"},
    {"get_color", "opens a dialog"},
    {"get_open_filename", "opens a dialog"},
    {"get_open_filename_ext", "opens a dialog"},
    {"get_save_filename", "opens a dialog"},
    {"get_save_filename_ext", "opens a dialog"},
    {"get_directory", "opens a dialog"},
    {"get_directory_alt", "opens a dialog"},
    {"show_message_async", "opens a dialog"},
    {"show_question_async", "opens a dialog"},
    {"get_string_async", "opens a dialog"},
    {"get_integer_async", "opens a dialog"},
    {"get_login_async", "opens a dialog"},
    {"highscore_show", "opens a dialog"},
    {"highscore_show_ext", "opens a dialog"},
    {"action_highscore_show", "opens a dialog"},
    {"action_message", "opens a dialog"},
    {"action_if_question", "opens a dialog"},
    {"action_show_info", "opens a dialog"},
    {"execute_program", "runs a program"},
    {"execute_shell", "runs a program"},
    {"url_open", "opens a web browser"},
    {"url_open_ext", "opens a web browser"},
    {"url_open_full", "opens a web browser"},
    {"action_webpage", "opens a web browser"},
    {"http_get", "connects to the host its text names"},
    {"http_get_file", "connects to the host its text names"},
    {"http_post_string", "connects to the host its text names"},
    {"http_request", "connects to the host its text names"},
    {"network_connect", "connects to the host its text names"},
    {"network_connect_raw", "connects to the host its text names"},
    {"network_resolve", "asks the name service for the host its text names"},
    {"network_send_udp", "sends to the host its text names"},
    {"network_send_udp_raw", "sends to the host its text names"},
    {"network_send_broadcast", "sends to the whole local network"},
    {"network_create_server", "listens on every network interface"},
    {"network_create_server_raw", "listens on every network interface"},
};

bool Listed(const char* name) {
  for (const NotSwept& n : kNotSwept) {
    if (std::strcmp(n.name, name) == 0) return true;
  }
  return false;
}

enum class Hostile {
  kArray,
  kText,
  kNotANumber,
  kHuge,
  kHugeNegative,
  kMinusOne,
  kGoneInstance,
  kGoneResource,
  kScriptObject,  // JavaScript mode only, as the two below
  kIterator,
  kGoneInstanceObject,  // the object value of an instance the room has freed
};
constexpr Hostile kPlainKinds[] = {Hostile::kArray,    Hostile::kText,         Hostile::kNotANumber,
                                   Hostile::kHuge,     Hostile::kHugeNegative, Hostile::kMinusOne,
                                   Hostile::kGoneInstance, Hostile::kGoneResource};
constexpr Hostile kScriptKinds[] = {Hostile::kScriptObject, Hostile::kIterator, Hostile::kGoneInstanceObject};

class BuiltinSweep : public VMTest {
 protected:
  // In the process of the sweep: a game of one object and one instance, its
  // folders, a device, and every built-in registered.
  bool Start() {
    work_.emplace();
    data_.emplace();
    // Whatever a built-in writes lands in folders of the sweep's own.
    if (!Check(chdir(work_->path().c_str()) == 0, "cannot enter the working folder")) return false;
    setenv("XDG_DATA_HOME", data_->path().c_str(), 1);
    if (!Check(device_.Start(), "no device")) return false;
    g_startupSettings.gameFileName = *work_ / "data.win";
    // An error ends the call, not the process, and asks no one.
    g_startupSettings.returnToLauncher = true;
    g_startupSettings.headlessNoDialogs = true;
    g_gameHeader.gameName = "sweep";
    SavePrePend_Set("");
    Program_ForgetDirectory();
    Function_FreeTable();
    InitTWLFunctions();
    AddObject(0, "obj_sweep");
    self_ = AddInstance(100001, 0, 10.0f, 10.0f);
    caller_ = self_;
    // An instance that was, and is no more.
    CInstance* gone = AddInstance(100002, 0);
    gone->markedForDestruction = 1;
    room.RemoveDeadInstances();
    return true;
  }

  // The process of the sweep reports what fails on its standard error, which
  // the test shows.
  bool Check(bool holds, const std::string& what) {
    if (!holds) {
      std::fprintf(stderr, "sweep: %s\n", what.c_str());
      failed_ = true;
    }
    return holds;
  }

  // Sweeps in this process and ends it: 0 when every check held (the
  // sanitizers end it themselves on what they find, the leak check at the
  // exit).
  void Play(bool javaScript) {
    const bool started = Start();
    std::vector<Hostile> kinds(std::begin(kPlainKinds), std::end(kPlainKinds));
    std::optional<GcRootRange> rooted;
    if (javaScript && started) {
      g_javaScriptMode = true;
      JS_InitRuntime();
      const TestValue object = Call("@@NewObject@@", {});
      Check(object.Kind() == VALUE_OBJECT, "@@NewObject@@ made no object");
      object_ = object.v;
      // An instance named by a value, then freed by the room: its record
      // stays while the value names it, as no instance.
      CInstance* named = AddInstance(100003, 0);
      const TestValue gone = CallFunction("@@This@@", {}, named, named);
      Check(gone.Kind() == VALUE_OBJECT, "@@This@@ made no object");
      goneObject_ = gone.v;
      named->markedForDestruction = 1;
      room.RemoveDeadInstances();
      // The collector keeps both while the sweep runs.
      rooted.emplace(held_, 2);
      kinds.insert(kinds.end(), std::begin(kScriptKinds), std::end(kScriptKinds));
    }
    if (started) Sweep(kinds);
    rooted.reset();
    EndTheGame();
    Instance_DeleteAll();
    Function_FreeTable();
    device_.Stop();
    Check(chdir("/") == 0, "cannot leave the working folder");
    work_.reset();
    data_.reset();
    std::exit(failed_ ? 1 : 0);
  }

  // What the sweep made, freed as the end of a game frees it.
  void EndTheGame() {
    for (int slot = 1; slot < kFileSlotCount; ++slot) FileText_Close(slot);
    File_CloseAllBinary();
    FileLegacy_Close();
    Network_DestroyAll();
    MPGrid_DeleteAll();
    Physics_Shutdown();
    JS_ShutdownRuntime();
    g_javaScriptMode = false;
    Particle_Shutdown();
    Sound_FreeAll();
    VertexBuilder_ReleaseFrozenAll();
    VertexBuilder_FreeAll();
    Model_DestroyAll();
  }

  TestValue Call(const char* name, const std::vector<TestValue>& arguments) {
    return CallFunction(name, arguments, self_, self_);
  }

  // The value of a kind, new for each call (a for-in iterator is used up).
  TestValue Make(Hostile kind) {
    switch (kind) {
      case Hostile::kArray: {
        TestValue array;
        const double elements[] = {1, -1, 1e10};
        Array_CreateReals(&array.v, 3, elements);
        return array;
      }
      case Hostile::kText: return TestValue("../%s%n\\x");
      case Hostile::kNotANumber: return TestValue(std::numeric_limits<double>::quiet_NaN());
      case Hostile::kHuge: return TestValue(1e10);
      case Hostile::kHugeNegative: return TestValue(-1e10);
      case Hostile::kMinusOne: return TestValue(-1);
      case Hostile::kGoneInstance: return TestValue(100002);
      case Hostile::kGoneResource: return TestValue(goneResource_);
      case Hostile::kScriptObject: return TestValue(object_);
      case Hostile::kIterator: return Call("@@ForInIterator@@", {TestValue(object_)});
      case Hostile::kGoneInstanceObject: return TestValue(goneObject_);
    }
    return TestValue();
  }

  // Each built-in not listed, with each kind; every listed name is one the
  // start registers.
  void Sweep(const std::vector<Hostile>& kinds) {
    int index = -1;
    for (const NotSwept& n : kNotSwept) Check(Function_FindBuiltin(n.name, &index), n.name + std::string(" is no built-in"));
    // A ds_map made and destroyed: its id names nothing.
    goneResource_ = Call("ds_map_create", {}).Real();
    Call("ds_map_destroy", {goneResource_});
    const int count = Function_Count();
    for (int id = 0; id < count; ++id) {
      const FunctionEntry* entry = Function_Entry(id);
      if (Listed(entry->name)) continue;
      std::vector<TestValue> none;
      CallEntry(id, none);
      // Code calls a built-in with as many arguments as it pushes, whatever
      // the count it was registered with: its own count and one fewer, and for
      // a built-in of no or any count, one and four.
      const int declared = entry->argumentCount;
      std::vector<int> counts{1, 4};
      if (declared >= 1) counts = {declared};
      if (declared >= 2) counts.push_back(declared - 1);
      for (Hostile kind : kinds) {
        for (int n : counts) {
          std::vector<TestValue> arguments;
          for (int i = 0; i < n; ++i) arguments.push_back(Make(kind));
          CallEntry(id, arguments);
          if (kind == Hostile::kIterator) {
            for (TestValue& a : arguments) Call("@@ForInIteratorDelete@@", {a});
          }
        }
      }
      // In JavaScript mode a script object, or the record of a freed
      // instance, may reach a built-in as its calling instance (a with-block
      // over the object, a method, a function value called with it as this).
      if (g_javaScriptMode) {
        for (const RValue* as : {&object_, &goneObject_}) {
          caller_ = reinterpret_cast<CInstance*>(as->obj);
          for (int n : counts) {
            std::vector<TestValue> arguments(n, TestValue(0.0));
            CallEntry(id, arguments);
          }
          caller_ = self_;
        }
      }
      ++swept_;
    }
    Check(swept_ + std::size(kNotSwept) == static_cast<size_t>(count),
          "swept " + std::to_string(swept_) + " of " + std::to_string(count) + " built-ins");
  }

  void CallEntry(int id, std::vector<TestValue>& arguments) {
    FunctionEntry* entry = nullptr;
    TRoutine handler = nullptr;
    int count = 0;
    Function_GetEntry(id, &entry, &handler, &count);
    std::vector<RValue> args(arguments.size());
    for (size_t i = 0; i < args.size(); ++i) {
      RValue_MarkEmpty(&args[i]);
      RValue_Copy(&args[i], &arguments[i].v);
    }
    GcRootRange rooted(args.data(), args.size());
    TestValue result;
    g_currentFunction = entry;
    handler(&result.v, caller_, caller_, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    g_currentFunction = nullptr;
    for (RValue& a : args) RValue_Free(&a);
    // A new iterator handed out is deleted, as compiled code deletes the one
    // it walks (one of the sweep's own given back is deleted with the rest).
    bool made = result.Kind() == VALUE_ITERATOR;
    for (const TestValue& a : arguments) made = made && !(a.Kind() == VALUE_ITERATOR && a.v.ptr == result.v.ptr);
    if (made) Call("@@ForInIteratorDelete@@", {result});
    if (g_javaScriptMode) JS_ResetExceptions();
    Errors();
  }

  std::optional<TempFolder> work_;
  std::optional<TempFolder> data_;
  TestDevice device_;
  CInstance* self_ = nullptr;
  CInstance* caller_ = nullptr;  // self and other of the calls swept
  double goneResource_ = -1;
  // A script object and the object value of a freed instance, side by side
  // for the collector.
  RValue held_[2] = {};
  RValue& object_ = held_[0];
  RValue& goneObject_ = held_[1];
  size_t swept_ = 0;
  bool failed_ = false;
};

TEST_F(BuiltinSweep, PlainMode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Play(false), testing::ExitedWithCode(0), "");
}

TEST_F(BuiltinSweep, JavaScriptMode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Play(true), testing::ExitedWithCode(0), "");
}

}  // namespace
