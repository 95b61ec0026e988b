/*
 * Lets native code create and fill maps, lists and queues by id. Most calls lay out their
 * arguments in a CallArgs, which passes them to the matching handler and releases arguments and
 * result when it goes out of scope. Creating maps, putting map values and adding a map to a list
 * work on the structures directly instead. Ids that handlers return as script reals pass through
 * RoundId, where -1 stands for no usable id.
 */
#include "ds/ds_api.h"

#include <cmath>
#include <cstdarg>

#include "ds/ds_functions.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"

namespace {

// The argument values of one script call, released afterwards.
class CallArgs {
 public:
  // The slots must be marked empty before use: Pointer and the destructor call RValue_Clear on
  // them, even on those no setter has filled.
  CallArgs() {
    for (RValue& v : m_values) RValue_MarkEmpty(&v);
    RValue_MarkEmpty(&m_result);
  }
  ~CallArgs() {
    for (RValue& v : m_values) RValue_Clear(&v);
    RValue_Clear(&m_result);
  }
  CallArgs(const CallArgs&) = delete;
  CallArgs& operator=(const CallArgs&) = delete;

  CallArgs& Real(double value) {
    RValue_SetReal(Next(), value);
    return *this;
  }
  CallArgs& Text(const char* text) {
    RValue_SetString(Next(), text);
    return *this;
  }
  CallArgs& Int64(int64_t value) {
    RValue_SetInt64(Next(), value);
    return *this;
  }
  CallArgs& Pointer(void* pointer) {
    RValue* v = Next();
    RValue_Clear(v);
    v->ptr = pointer;
    v->kind = VALUE_PTR;
    return *this;
  }
  void Call(TRoutine handler, RValue* result = nullptr) {
    // Self and other are null, so only handlers that need no instance can be run this way. Without
    // a result argument the answer lands in m_result and lives as long as this object.
    handler(result ? result : &m_result, nullptr, nullptr, m_count, m_values);
  }
  const RValue& Result() const { return m_result; }

 private:
  RValue* Next() { return &m_values[m_count++]; }

  RValue m_values[3];
  RValue m_result;
  int m_count = 0;
};

int32_t RoundId(const RValue& v) {
  // Anything but a finite real gives -1; ties round to even, so 2.5 becomes 2.
  if (v.Kind() != VALUE_REAL || !std::isfinite(v.real)) return -1;
  return static_cast<int32_t>(std::nearbyint(v.real));
}

}  // namespace

int32_t DsApi_MapCreateFromEntries(int32_t count, const DsMapEntry* entries) {
  auto* map = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) map->AddNamed(entries[i].key, entries[i].number, entries[i].text);
  return DsMap_AllocId(map);
}

int32_t DsApi_MapCreateFromEntries(std::initializer_list<DsMapEntry> entries) {
  return DsApi_MapCreateFromEntries(static_cast<int32_t>(entries.size()), entries.begin());
}

int32_t DsApi_ExtMapCreateFromEntries(int32_t count, ...) {
  auto* map = new CDS_Map();
  va_list list;
  va_start(list, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(list, const char*);
    const double number = va_arg(list, double);
    const char* text = va_arg(list, const char*);
    // All three arguments are read before the key is tested, so a null key drops its own entry
    // without misaligning the ones after it.
    if (key) map->AddNamed(key, number, text);
  }
  va_end(list);
  return DsMap_AllocId(map);
}

int32_t DsApi_MapCreate() { return DsMap_AllocId(new CDS_Map()); }

void DsApi_MapDestroy(int32_t map) { CallArgs().Real(map).Call(F_DsMapDestroy); }

void DsApi_MapClear(int32_t map) { CallArgs().Real(map).Call(F_DsMapClear); }

void DsApi_MapAddInt(int32_t map, const char* key, int32_t value) {
  CallArgs().Real(map).Text(key).Real(value).Call(F_DsMapAdd);
}

void DsApi_MapAddDouble(int32_t map, const char* key, double value) {
  CallArgs().Real(map).Text(key).Real(value).Call(F_DsMapAdd);
}

void DsApi_MapAddInt64(int32_t map, const char* key, int64_t value) {
  CallArgs().Real(map).Text(key).Int64(value).Call(F_DsMapAdd);
}

void DsApi_MapAddString(int32_t map, const char* key, const char* value) {
  CallArgs().Real(map).Text(key).Text(value).Call(F_DsMapAdd);
}

void DsApi_MapAddList(int32_t map, const char* key, int32_t list) {
  CallArgs().Real(map).Text(key).Real(list).Call(F_DsMapAddList);
}

bool DsApi_MapPutNumber(int32_t map, const char* key, double value) {
  CDS_Map* target = DsMap_Lookup(map);
  return target && target->AddNamed(key, value, nullptr);
}

bool DsApi_MapPutString(int32_t map, const char* key, const char* value) {
  CDS_Map* target = DsMap_Lookup(map);
  // AddNamed takes the number when its text is null, so a null value is passed as an empty text to
  // keep the entry a string.
  return target && target->AddNamed(key, 0, value ? value : "");
}

int32_t DsApi_ListCreate() {
  CallArgs call;
  call.Call(F_DsListCreate);
  return RoundId(call.Result());
}

void DsApi_ListClear(int32_t list) { CallArgs().Real(list).Call(F_DsListClear); }

void DsApi_ListAddInt64(int32_t list, int64_t value) { CallArgs().Real(list).Int64(value).Call(F_DsListAdd); }

void DsApi_ListAddMap(int32_t list, int32_t map) {
  CDS_List* target = Ds_Find(g_dsLists, list);
  if (!target) return;
  RValue id;
  RValue_MarkEmpty(&id);
  RValue_SetReal(&id, map);
  target->Add(&id);
  // The mark goes on the list's own element, the last one after Add, rather than on the local id.
  if (RValue* added = target->Writable(target->Size() - 1)) added->kind |= kValueMarkMap;
}

int32_t DsApi_QueueCreate() {
  CallArgs call;
  call.Call(F_DsQueueCreate);
  return RoundId(call.Result());
}

void DsApi_QueueEnqueue(int32_t queue, int32_t count, const DsQueueItem* items) {
  if (queue < 0) return;
  for (int32_t i = 0; i < count; ++i) {
    CallArgs call;
    call.Real(queue);
    if (items[i].pointer) call.Pointer(items[i].pointer); else call.Real(items[i].number);
    call.Call(F_DsQueueEnqueue);
  }
}

void DsApi_QueueEnqueue(int32_t queue, std::initializer_list<DsQueueItem> items) {
  DsApi_QueueEnqueue(queue, static_cast<int32_t>(items.size()), items.begin());
}

void DsApi_QueueDequeue(int32_t queue, RValue* out) {
  // A negative id returns before the handler runs, so out keeps whatever the caller put there.
  if (queue < 0) return;
  CallArgs().Real(queue).Call(F_DsQueueDequeue, out);
}

int32_t DsApi_QueueSize(int32_t queue) {
  if (queue < 0) return 0;
  CallArgs call;
  RValue size;
  RValue_MarkEmpty(&size);
  // Presetting 0 gives a readable size even if the handler leaves the result alone; a negative
  // answer from RoundId also becomes 0.
  RValue_SetReal(&size, 0);
  call.Real(queue).Call(F_DsQueueSize, &size);
  return RoundId(size) < 0 ? 0 : RoundId(size);
}

void DsApi_QueueClear(int32_t queue) {
  if (queue < 0) return;
  CallArgs().Real(queue).Call(F_DsQueueClear);
}
