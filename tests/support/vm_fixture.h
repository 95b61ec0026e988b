// A small bytecode game for tests of the virtual machine: code entries and
// scripts written as assembler text are built into a container with mkgame,
// loaded through the loader's two passes (so the VARI and FUNC chains are
// patched as in a game), and run. Errors are captured instead of ending the
// process; built-in functions that the tests call are registered here.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "vm/vm_startup.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "vm/script.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "support/error_capture.h"
#include "support/world_fixture.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

// What the recording built-in was last called with.
struct RecordedCall {
  int count = 0;
  std::vector<RValue> args;  // copies (strings and arrays held)
  std::vector<CInstance*> selves;
};
extern RecordedCall g_recorded;

class VMTest : public WorldFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds and loads a game of these code entries and scripts.
  void LoadGame(const std::vector<mkgame::CodeEntry>& codes, const std::vector<mkgame::ScriptEntry>& scripts = {},
                int version = 15);
  // Runs code entry index; the value the code returned (undefined when none).
  RValue Run(int index = 0, CInstance* self = nullptr, CInstance* other = nullptr);
  // One code entry from the text, loaded and run.
  RValue RunAsm(const std::string& text, CInstance* self = nullptr);
  // The console text since the last call (error reports land here).
  std::string Errors() { return capture_->Take(); }
  void ExpectNoErrors() {
    const std::string text = Errors();
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  }
  // Forgets the loaded game.
  void Unload();

  std::vector<CCode*> codes_;
  // LoadGame checks the code as the loader does; a test of the machine's own
  // guards against code the check refuses turns it off.
  bool verifyCode_ = true;
  ErrorCapture* capture_ = nullptr;
  std::vector<RValue> results_;
};

inline double RealOf(const RValue& v) { return v.real; }
inline std::string TextOf(const RValue& v) {
  return v.Kind() == VALUE_STRING && v.str && v.str->text ? v.str->text : "";
}

// What a run left, as the loops are compared: the returned value's kind,
// flags and bits (a text by its characters), the error text and the
// branches counted.
struct VMOutcome {
  uint32_t kind = 0;
  uint32_t flags = 0;
  uint64_t bits = 0;
  std::string text;
  std::string errors;
  uint32_t branches = 0;
  bool operator==(const VMOutcome& o) const {
    return kind == o.kind && flags == o.flags && bits == o.bits && text == o.text && errors == o.errors &&
           branches == o.branches;
  }
};
inline std::ostream& operator<<(std::ostream& s, const VMOutcome& o) {
  return s << "kind " << o.kind << " flags " << o.flags << " bits " << o.bits << " text '" << o.text << "' errors '"
           << o.errors << "' branches " << o.branches;
}
inline VMOutcome VMOutcome_Of(const RValue& v, uint32_t branches, std::string errors) {
  VMOutcome o;
  o.branches = branches;
  o.kind = v.kind;
  o.flags = v.flags;
  std::memcpy(&o.bits, &v, 8);
  if (v.Kind() == VALUE_STRING) {
    o.text = TextOf(v);
    o.bits = 0;
  }
  o.errors = std::move(errors);
  return o;
}
