// Objects whose events run C++ functions: a link record of native code entries
// bound the way the loader binds a native game, and a helper that gives an
// object an event with one of those entries as its code.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "vm/code.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "world/event.h"
#include "io/game_data.h"
#include "world/object.h"

class NativeEvents {
 public:
  NativeEvents() {
    // Code records point into the entries: they must not move.
    entries_.reserve(64);
    g_gameData.link = &link_;
    g_nativeCodeMode = true;
  }
  ~NativeEvents() {
    g_gameData.link = nullptr;
    g_gameData.codeCount = 0;
    g_nativeCodeMode = false;
  }
  NativeEvents(const NativeEvents&) = delete;
  NativeEvents& operator=(const NativeEvents&) = delete;

  // Adds a code entry; its index.
  int Add(NativeEventFunction fn, const char* name = "twl_Object_test") {
    if (entries_.size() == entries_.capacity()) ADD_FAILURE() << "too many native entries";
    entries_.push_back(LinkCodeEntry{});
    entries_.back().name = name;
    entries_.back().event = fn;
    link_.code = entries_.data();
    link_.codeEntryCount = static_cast<int32_t>(entries_.size());
    g_gameData.codeCount = static_cast<uint32_t>(entries_.size());
    return link_.codeEntryCount - 1;
  }

  // Gives the object an event (type, subtype) whose code is entry codeIndex,
  // as the OBJT reader would.
  static CEvent* Give(CObject* object, int type, int subtype, int codeIndex) {
    ObjectEventList& list = object->eventLists[type];
    if (subtype >= list.count) {
      MemoryManager_Resize(list.events, sizeof(CEvent*) * (subtype + 1), __FILE__, __LINE__);
      for (int i = list.count; i <= subtype; ++i) list.events[i] = nullptr;
      list.count = subtype + 1;
    }
    CEvent*& event = list.events[subtype];
    if (!event) event = new CEvent;
    delete event->code;
    event->code = new CCode(codeIndex, 0);
    event->name = "";
    return event;
  }

 private:
  std::vector<LinkCodeEntry> entries_;
  GameLinkRecord link_;
};
