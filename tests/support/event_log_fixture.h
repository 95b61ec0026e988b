// A world whose objects' events write what ran into a log: "<event> <object>
// <instance id>", with the event named from the context PerformEvent sets
// (for example "step1 A 100001" for a begin step, "other7" for Animation
// End, "moment5" for a time line moment at 5). Objects get events with
// Give (the recorder) or On (a function of the test's own); Build makes the
// per-event object lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/builtin_variables.h"
#include "world/object_event_lists.h"
#include "world/timeline.h"
#include "mkgame/timeline_writer.h"
#include "support/native_events.h"
#include "support/room_fixture.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/run_state.h"

inline std::vector<std::string> g_eventLog;

inline std::string EventLog_Describe(CInstance* self) {
  static const char* const kTypes[] = {"create", "destroy", "alarm", "step", "collision", "keyboard",
                                       "mouse", "other", "draw", "keypress", "keyrelease", "trigger"};
  const HeldVariableState& c = g_heldVariables;
  std::string what = c.eventType == kEventTypeTimeLine              ? std::string("moment")
                     : c.eventType >= 0 && c.eventType < EVENT_TYPE_COUNT ? kTypes[c.eventType]
                                                                          : "?";
  what += std::to_string(c.eventNumber);
  const char* name = self && self->object && self->object->name ? self->object->name : "-";
  return what + " " + name + " " + std::to_string(self ? self->id : 0);
}

inline void EventLog_Record(CInstance* self, CInstance*) { g_eventLog.push_back(EventLog_Describe(self)); }

class EventLogFixture : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    g_eventLog.clear();
    g_runState.pendingRoomCode = kRoomCodeNone;
    record_ = native_.Add(EventLog_Record);
  }
  void TearDown() override {
    Object_FreeEventLists();
    TimeLine_Finalize();
    g_runState.pendingRoomCode = kRoomCodeNone;
    // The link record is the native events' own, not the loader's to free.
    g_gameData.link = nullptr;
    RoomFixture::TearDown();
  }

  // Holds a container of a header and the time lines, and reads them.
  void LoadTimeLines(const std::vector<mkgame::TimeLineFields>& lines) {
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    mkgame::WriteTimeLines(game, lines);
    GameLinkRecord* link = g_gameData.link;
    const uint32_t codeCount = g_gameData.codeCount;
    g_gameData.link = nullptr;
    Load(game.Build());
    g_gameData.link = link;
    g_gameData.codeCount = codeCount;
    const uint32_t body = ChunkBody("TMLN");
    ASSERT_TRUE(TimeLine_Load(g_gameData.bytes + body, Word(body - 4), g_gameData.bytes));
  }

  CObject* Obj(int32_t index, const char* name, int32_t depth = 0, int32_t sprite = -1) {
    CObject* o = AddObject(index, name, depth, sprite);
    if (index >= g_objectCount) g_objectCount = index + 1;
    return o;
  }
  void Give(CObject* o, int type, int subtype) { NativeEvents::Give(o, type, subtype, record_); }
  void On(CObject* o, int type, int subtype, NativeEventFunction fn) {
    NativeEvents::Give(o, type, subtype, native_.Add(fn));
  }
  static void Build() { Object_BuildEventLists(); }
  // The log so far, emptied.
  static std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(g_eventLog);
    return out;
  }

  NativeEvents native_;
  int record_ = 0;
};
