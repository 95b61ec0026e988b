/*
 * Turns script calls to save or load buffers into requests that do their file work later. Each
 * call builds an item and pushes it on one of two pending lists; outside a group the list is
 * handed over at once, inside one it waits for BufferAsync_GroupEnd. AsyncSaveLoad_Start moves the
 * list into a request, AsyncSaveLoad_Process reads or writes its files, and AsyncSaveLoad_Complete
 * turns the outcome into an event map. The pending state is one global without a lock, and at most
 * one of its lists is filled at a time.
 */
#include "io/buffer_async.h"

#include <cstring>
#include <utility>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/console.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "io/load_save.h"

namespace {

constexpr int32_t kAsyncSaveLoadEvent = 72;
constexpr const char* kDefaultGroup = "default";

struct PendingState {
  std::unique_ptr<AsyncSaveLoadItem> saves;  // newest first
  std::unique_ptr<AsyncSaveLoadItem> loads;
  bool groupOpen = false;
  std::string group;
};
PendingState g_pendingSaveLoad;

// Adding at the head means a request works through its files in reverse order of the calls:
// pushing A, then B gives B, A.
void Push(std::unique_ptr<AsyncSaveLoadItem>& list, std::unique_ptr<AsyncSaveLoadItem> item) {
  item->next = std::move(list);
  list = std::move(item);
}

// The file a request reads: from the save area when it is there, else from
// the program folder.
void* ReadEither(const std::string& name, size_t* size) {
  return LoadSave_ReadSaveOrBundleFile(name.c_str(), size);
}

bool SaveItem(const ASYNC_SAVE_LOAD_REQ_CONTEXT& r, const AsyncSaveLoadItem& item) {
  // BufferAsync_Save marks a negative size unusable, so the cast of size to size_t below cannot
  // wrap.
  if (!item.usable) return false;
  // The group and the name are one path of the save area: a name cannot
  // climb out of it.
  const std::string path = r.groupName + "/" + item.name;
  const std::string resolved = LoadSave_GetSavePath(path.c_str());
  if (resolved.empty()) return false;
  return LoadSave_WriteSaveFile(resolved.c_str(), item.data.get(), static_cast<size_t>(item.size));
}

bool LoadItem(const ASYNC_SAVE_LOAD_REQ_CONTEXT& r, const AsyncSaveLoadItem& item) {
  if (!item.usable) return false;
  size_t size = 0;
  void* bytes = ReadEither(r.groupName + "/" + item.name, &size);
  // With group "default", a load of "a.sav" tries "default/a.sav" first and then plain "a.sav".
  if (!bytes) bytes = ReadEither(item.name, &size);
  if (!bytes) return false;
  IBuffer* buffer = Buffer_FromHandle(item.buffer);
  // The copy takes its length as an int32_t, so a larger file fails here instead of being cut by
  // the cast.
  bool ok = buffer != nullptr && size <= static_cast<size_t>(INT32_MAX);
  if (ok) {
    const int32_t copied = Buffer_CopyMemory(buffer, bytes, static_cast<int32_t>(size), 0, item.size, item.offset,
                                             true, false, false);
    // An empty file counts as loaded whatever the copy answers, as long as the buffer still
    // exists.
    ok = copied >= 0 || size == 0;
  }
  MemoryManager_Free(bytes);
  return ok;
}

// Slashes are refused because the name becomes a single folder level in front of "/" and the
// item's name. An empty name passes.
bool ValidGroupName(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\\' || *p == '/') return false;
  }
  return true;
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(std::unique_ptr<AsyncSaveLoadItem> list,
                                                         const std::string& group, bool isSave, bool isGrouped)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Complete, nullptr, nullptr, false),
      items(std::move(list)),
      groupName(group),
      save(isSave),
      grouped(isGrouped) {
  perFrame = AsyncSaveLoad_Process;
}

int32_t AsyncSaveLoad_Start(bool save, std::unique_ptr<AsyncSaveLoadItem> items, const std::string& group,
                            bool grouped) {
  // The caller has already moved its list into the items parameter, so these resets cannot destroy
  // the files of the new request.
  g_pendingSaveLoad.saves.reset();
  g_pendingSaveLoad.loads.reset();
  return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(items), group, save, grouped))->id;
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  // Makes any later visit do nothing, so the files are handled once.
  if (r->state == kAsyncStateDone) return;
  for (const AsyncSaveLoadItem* item = r->items.get(); item; item = item->next.get()) {
    const bool ok = r->save ? SaveItem(*r, *item) : LoadItem(*r, *item);
    // A failure does not end the loop: if the second of three files fails, the third is still
    // tried. Status never goes back to 1.
    if (!ok) r->status = 0;
  }
  r->state = kAsyncStateDone;
}

// The map carries one status for the whole request, so a group with one failed file reports 0
// without telling which.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  const auto* r = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  *mapId = DsApi_MapCreateFromEntries({{"id", static_cast<double>(r->id), nullptr},
                                       {"status", static_cast<double>(r->status), nullptr},
                                       {"error", static_cast<double>(r->error), nullptr}});
  return kAsyncSaveLoadEvent;
}

void BufferAsync_GroupBegin(const char* name) {
  if (!name) return;
  // Checked before anything is stored, so a refused second begin leaves the open group and its
  // name as they were.
  if (g_pendingSaveLoad.groupOpen) {
    Runtime_Error("only one buffer group at a time");
    return;
  }
  if (!ValidGroupName(name)) {
    Runtime_Error("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_pendingSaveLoad.groupOpen = true;
  g_pendingSaveLoad.group = name;
}

// Only answers and stores nothing: no option changes the group or its request.
int32_t BufferAsync_GroupOption(const char* option) {
  if (!option) return 0;
  for (const char* accepted : {"subtitle", "slottitle", "showdialog"}) {
    if (std::strcmp(option, accepted) == 0) return 1;
  }
  // "temprloc" would open a folder of the player's choice for writing: the
  // save area stays the only place written.
  for (const char* ignored : {"temprloc", "savepadindex", "saveslotsize"}) {
    if (std::strcmp(option, ignored) == 0) return 0;
  }
  DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  return 0;
}

int32_t BufferAsync_GroupEnd() {
  if (!g_pendingSaveLoad.groupOpen) {
    Runtime_Error("no matching buffer_group_begin");
    return -1;
  }
  // Copied first, because the stored name is cleared before the request is made. The group is
  // closed on every path from here, also when it turns out to be empty.
  const std::string group = g_pendingSaveLoad.group;
  g_pendingSaveLoad.groupOpen = false;
  g_pendingSaveLoad.group.clear();
  if (g_pendingSaveLoad.loads) return AsyncSaveLoad_Start(false, std::move(g_pendingSaveLoad.loads), group, true);
  if (g_pendingSaveLoad.saves) return AsyncSaveLoad_Start(true, std::move(g_pendingSaveLoad.saves), group, true);
  Runtime_Error("no content in group to save");
  return -1;
}

int32_t BufferAsync_Save(int32_t bufferId, const char* name, int32_t offset, int32_t size) {
  if (g_pendingSaveLoad.loads) {
    Runtime_Error("mixing async save and loads in the same group");
    return -1;
  }
  auto item = std::make_unique<AsyncSaveLoadItem>();
  item->name = name ? name : "";
  item->size = size;
  item->offset = offset;
  const IBuffer* buffer = Buffer_Get(bufferId);
  // An unusable save is still queued, so its failure arrives later as status 0 in the event, not
  // as an answer to this call.
  item->usable = buffer != nullptr && size >= 0 && name != nullptr;
  if (item->usable && size > 0) {
    // The memory comes from calloc because FreeDeleter gives it back with free, and because bytes
    // outside the buffer must read as 0.
    item->data.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
    if (!item->data) {
      item->usable = false;
    } else if (buffer->data) {
      // Only the part of the range inside the buffer is copied; the rest stays 0.
      const int64_t from = offset < 0 ? 0 : offset;
      // Worked out in 64 bits so that offset + size cannot overflow. With a buffer of 10 bytes,
      // offset 6 and size 8 copy bytes 6 to 9 and leave four zeros; offset -2 and size 5 copy
      // bytes 0 to 2 to position 2 of the data.
      const int64_t to = static_cast<int64_t>(offset) + size < buffer->size ? static_cast<int64_t>(offset) + size
                                                                             : buffer->size;
      if (to > from) std::memcpy(item->data.get() + (from - offset), buffer->data + from, static_cast<size_t>(to - from));
    }
  }
  Push(g_pendingSaveLoad.saves, std::move(item));
  // There is no request yet inside a group; its id comes from BufferAsync_GroupEnd.
  if (g_pendingSaveLoad.groupOpen) return -1;
  return AsyncSaveLoad_Start(true, std::move(g_pendingSaveLoad.saves), kDefaultGroup, false);
}

int32_t BufferAsync_Load(int32_t bufferId, const char* name, int32_t offset, int32_t size) {
  if (g_pendingSaveLoad.saves) {
    Runtime_Error("mixing async save and loads in the same group");
    return -1;
  }
  auto item = std::make_unique<AsyncSaveLoadItem>();
  item->name = name ? name : "";
  item->size = size;
  item->offset = offset;
  // A missing buffer is kept as handle 0 and the item stays usable; the handle is looked up again
  // in LoadItem, where a null buffer fails the file.
  item->buffer = Buffer_Get(bufferId) ? Buffer_AddressHandle(bufferId) : 0;
  item->usable = name != nullptr;
  Push(g_pendingSaveLoad.loads, std::move(item));
  if (g_pendingSaveLoad.groupOpen) return -1;
  return AsyncSaveLoad_Start(false, std::move(g_pendingSaveLoad.loads), kDefaultGroup, false);
}

// Frees the queued items with their copied bytes; requests already started are not touched.
void BufferAsync_Reset() { g_pendingSaveLoad = PendingState{}; }
