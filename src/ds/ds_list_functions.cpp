// The ds_list, ds_stack and ds_queue script functions.
#include "ds/ds_handler.h"
#include "ds/ds_list.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"

namespace {

// The stored value into the result, or undefined when there is none.
void ReturnStored(RValue* result, const RValue* stored, bool clearMarks) {
  if (stored) DsValue_CopyOut(result, stored, clearMarks); else RValue_SetUndefined(result);
}

void Mark(RValue* result, RValue* args, int32_t id, uint32_t mark) {
  CDS_List* list = Ds_Find(g_dsLists, id);
  if (!list) return;
  RValue* element = list->Get(Arg_GetInt32(args, 1));
  if (element) element->kind |= mark;
  ReturnStored(result, element, true);
}

}  // namespace

// --- lists ---

DS_FUNCTION(F_DsListCreate) { RValue_SetReal(result, DsList_AllocId(new CDS_List)); }

DS_FUNCTION(F_DsListDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  // A destroyed id inside the table is passed over in silence.
  if (!g_dsLists.InRange(id)) {
    Ds_ReportMissing();
    return;
  }
  DsList_Destroy(id);
}

DS_FUNCTION(F_DsListClear) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Clear();
}

DS_FUNCTION(F_DsListCopy) {
  CDS_List* to;
  CDS_List* from;
  if (Ds_FindPair(g_dsLists, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsListSize) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) RValue_SetReal(result, list->Size());
}

DS_FUNCTION(F_DsListEmpty) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) RValue_SetReal(result, list->Empty() ? 1 : 0);
}

DS_FUNCTION(F_DsListAdd) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  if (CDS_List* list = Ds_Find(g_dsLists, id)) {
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
  }
}

DS_FUNCTION(F_DsListInsert) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

DS_FUNCTION(F_DsListReplace) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

DS_FUNCTION(F_DsListDelete) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Delete(Arg_GetInt32(args, 1));
}

DS_FUNCTION(F_DsListFindIndex) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) RValue_SetReal(result, list->Find(&args[1]));
}

DS_FUNCTION(F_DsListFindValue) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) {
    ReturnStored(result, list->Get(Arg_GetInt32(args, 1)), true);
  }
}

DS_FUNCTION(F_DsListMarkAsList) { Mark(result, args, DsArg_RoundedId(args, 0), kValueMarkList); }

DS_FUNCTION(F_DsListMarkAsMap) { Mark(result, args, Arg_GetInt32(args, 0), kValueMarkMap); }

DS_FUNCTION(F_DsListSort) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Sort(Arg_GetBool(args, 1));
}

DS_FUNCTION(F_DsListShuffle) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Shuffle();
}

DS_FUNCTION(F_DsListWrite) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) Ds_ReturnText(result, list->WriteToString());
}

DS_FUNCTION(F_DsListRead) {
  CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0));
  if (!list) return;
  const char* text = Arg_GetString(args, 1);
  if (text) list->ReadFromString(text, DsArg_Legacy(argc, args));
}

DS_FUNCTION(F_DsListSet) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Set(Arg_GetInt32(args, 1), &args[2]);
}

DS_FUNCTION(F_DsListSetPost) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) {
    list->Set(Arg_GetInt32(args, 1), &args[2], result);
  }
}

DS_FUNCTION(F_DsListSetPre) {
  CDS_List* list = Ds_Find(g_dsLists, DsArg_RoundedId(args, 0));
  if (!list) return;
  list->Set(Arg_GetInt32(args, 1), &args[2]);
  Value_Assign(result, &args[2]);
}

// --- stacks ---

DS_FUNCTION(F_DsStackCreate) { RValue_SetReal(result, DsStack_Create()); }

DS_FUNCTION(F_DsStackDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (Ds_Find(g_dsStacks, id)) delete g_dsStacks.Take(id);
}

DS_FUNCTION(F_DsStackClear) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) stack->Clear();
}

DS_FUNCTION(F_DsStackCopy) {
  CDS_Stack* to;
  CDS_Stack* from;
  if (Ds_FindPair(g_dsStacks, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsStackSize) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) RValue_SetReal(result, stack->Size());
}

DS_FUNCTION(F_DsStackEmpty) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) {
    RValue_SetReal(result, stack->Empty() ? 1 : 0);
  }
}

DS_FUNCTION(F_DsStackPush) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, id)) {
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
  }
}

DS_FUNCTION(F_DsStackPop) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) ReturnStored(result, stack->Pop(), false);
}

DS_FUNCTION(F_DsStackTop) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) ReturnStored(result, stack->Top(), false);
}

DS_FUNCTION(F_DsStackWrite) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) Ds_ReturnText(result, stack->WriteToString());
}

DS_FUNCTION(F_DsStackRead) {
  CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0));
  if (!stack) return;
  const char* text = Arg_GetString(args, 1);
  if (text) stack->ReadFromString(text, DsArg_Legacy(argc, args));
}

// --- queues ---

DS_FUNCTION(F_DsQueueCreate) { RValue_SetReal(result, g_dsQueues.Add(new CDS_Queue)); }

DS_FUNCTION(F_DsQueueDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (Ds_Find(g_dsQueues, id)) delete g_dsQueues.Take(id);
}

DS_FUNCTION(F_DsQueueClear) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) queue->Clear();
}

DS_FUNCTION(F_DsQueueCopy) {
  CDS_Queue* to;
  CDS_Queue* from;
  if (Ds_FindPair(g_dsQueues, Arg_GetInt32(args, 0), DsArg_RoundedId(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsQueueSize) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) RValue_SetReal(result, queue->Size());
}

DS_FUNCTION(F_DsQueueEmpty) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) {
    RValue_SetReal(result, queue->Empty() ? 1 : 0);
  }
}

DS_FUNCTION(F_DsQueueEnqueue) {
  if (argc < 2) return;
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) {
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
  }
}

DS_FUNCTION(F_DsQueueDequeue) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) ReturnStored(result, queue->Dequeue(), false);
}

DS_FUNCTION(F_DsQueueHead) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) ReturnStored(result, queue->Head(), false);
}

DS_FUNCTION(F_DsQueueTail) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) ReturnStored(result, queue->Tail(), false);
}

DS_FUNCTION(F_DsQueueWrite) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) Ds_ReturnText(result, queue->WriteToString());
}

DS_FUNCTION(F_DsQueueRead) {
  CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0));
  if (!queue) return;
  const char* text = Arg_GetString(args, 1);
  if (text) queue->ReadFromString(text, DsArg_Legacy(argc, args));
}
