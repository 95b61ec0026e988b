// The ds_list, ds_stack and ds_queue script functions.
#include "ds/ds_handler.h"
#include "ds/ds_list.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"

namespace {

// The stored value into the result, or undefined when there is none.
void ReturnStored(RValue* result, const RValue* stored, bool clearMarks) {
  // A null pointer, such as Get gives for an index past the end, becomes undefined. The value
  // callers hand over may live in a slot of the container, so it is copied out here before
  // anything else can change that container.
  if (stored) DsValue_CopyOut(result, stored, clearMarks); else RValue_SetUndefined(result);
}

// The id arrives already converted, because the two callers convert argument 0 in different ways.
// When the id finds no list, the function leaves before touching the result.
void Mark(RValue* result, const RValue* args, int32_t id, uint32_t mark) {
  CDS_List* list = Ds_Find(g_dsLists, id);
  if (!list) return;
  // Writable and not Get: the list must learn that this slot may no longer hold a plain number, or
  // a later Clear would skip the walk that destroys what marked values name.
  RValue* element = list->Writable(Arg_GetInt32(args, 1));
  // The mark is or-ed into the kind word, so the type already there and earlier marks stay. The
  // payload is untouched.
  if (element) element->kind |= mark;
  // The script gets the element without its marks, while the stored one keeps them. A null element
  // gives undefined.
  ReturnStored(result, element, true);
}

}  // namespace

// --- lists ---

QZ_HANDLER(F_DsListCreate) { RValue_SetReal(result, DsList_AllocId(new CDS_List)); }

DS_FUNCTION(F_DsListDestroy, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  // A destroyed id inside the table is passed over in silence.
  if (!g_dsLists.InRange(id)) {
    Ds_ReportMissing();
    return;
  }
  // Reached for an id inside the table's range, whether or not a list still lives there.
  DsList_Destroy(id);
}

DS_FUNCTION(F_DsListClear, 1) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Clear();
}

DS_FUNCTION(F_DsListCopy, 2) {
  CDS_List* to;
  CDS_List* from;
  // The first argument is the list written to and the second the one read. Both pointers are unset
  // until Ds_FindPair succeeds, so they may be used only inside this condition.
  if (Ds_FindPair(g_dsLists, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsListSize, 1) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) RValue_SetReal(result, list->Size());
}

DS_FUNCTION(F_DsListEmpty, 1) {
  // The answer is a real 1 or 0, not a bool value. When no list is found, the result is not
  // written here.
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) RValue_SetReal(result, list->Empty() ? 1 : 0);
}

DS_FUNCTION(F_DsListAdd, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  // The declared minimum of one argument lets a call with just an id through, so the case of no
  // values is caught here and reported.
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  if (CDS_List* list = Ds_Find(g_dsLists, id)) {
    // Values go in by argument order: with argc 4, args[1], args[2] and args[3] are appended, and
    // the last one ends up at the end of the list.
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
  }
}

DS_FUNCTION(F_DsListInsert, 3) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

DS_FUNCTION(F_DsListReplace, 3) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

DS_FUNCTION(F_DsListDelete, 2) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Delete(Arg_GetInt32(args, 1));
}

DS_FUNCTION(F_DsListFindIndex, 2) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) RValue_SetReal(result, list->Find(&args[1]));
}

DS_FUNCTION(F_DsListFindValue, 2) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) {
    // An index outside 0 .. size - 1 reads as undefined: in a list of 3, both -1 and 3 do. The
    // marks are stripped from the copy, so a script that stores it elsewhere does not pass on the
    // mark.
    ReturnStored(result, list->Get(Arg_GetInt32(args, 1)), true);
  }
}

// The list id goes through DsArg_RoundedId, while the map variant below uses Arg_GetInt32, so a
// fractional id need not be treated alike by the two.
DS_FUNCTION(F_DsListMarkAsList, 2) { Mark(result, args, DsArg_RoundedId(args, 0), kValueMarkList); }

DS_FUNCTION(F_DsListMarkAsMap, 2) { Mark(result, args, Arg_GetInt32(args, 0), kValueMarkMap); }

DS_FUNCTION(F_DsListSort, 2) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Sort(Arg_GetBool(args, 1));
}

DS_FUNCTION(F_DsListShuffle, 1) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Shuffle();
}

DS_FUNCTION(F_DsListWrite, 1) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) Ds_ReturnText(result, list->WriteToString());
}

DS_FUNCTION(F_DsListRead, 2) {
  CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0));
  if (!list) return;
  const char* text = Arg_GetString(args, 1);
  // A null text leaves the list as it was. The success flag of the reader is dropped, so the
  // script is not told whether the text was accepted.
  if (text) list->ReadFromString(text, DsArg_Legacy(argc, args));
}

DS_FUNCTION(F_DsListSet, 3) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) list->Set(Arg_GetInt32(args, 1), &args[2]);
}

DS_FUNCTION(F_DsListSetPost, 3) {
  if (CDS_List* list = Ds_Find(g_dsLists, Arg_GetInt32(args, 0))) {
    // The result is handed to Set as its out slot; this handler writes nothing to it itself.
    list->Set(Arg_GetInt32(args, 1), &args[2], result);
  }
}

DS_FUNCTION(F_DsListSetPre, 3) {
  CDS_List* list = Ds_Find(g_dsLists, DsArg_RoundedId(args, 0));
  if (!list) return;
  list->Set(Arg_GetInt32(args, 1), &args[2]);
  // The result is the new value, copied from the argument and not from the list. It is returned
  // whatever Set did with the index.
  Value_Assign(result, &args[2]);
}

// --- stacks ---

QZ_HANDLER(F_DsStackCreate) { RValue_SetReal(result, DsStack_Create()); }

DS_FUNCTION(F_DsStackDestroy, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  // The lookup guards Take, so only an id that finds a stack has its table entry taken and the
  // object deleted.
  if (Ds_Find(g_dsStacks, id)) delete g_dsStacks.Take(id);
}

DS_FUNCTION(F_DsStackClear, 1) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) stack->Clear();
}

DS_FUNCTION(F_DsStackCopy, 2) {
  CDS_Stack* to;
  CDS_Stack* from;
  if (Ds_FindPair(g_dsStacks, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsStackSize, 1) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) RValue_SetReal(result, stack->Size());
}

DS_FUNCTION(F_DsStackEmpty, 1) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) {
    RValue_SetReal(result, stack->Empty() ? 1 : 0);
  }
}

DS_FUNCTION(F_DsStackPush, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, id)) {
    // Pushed in argument order, so the last argument is the last one pushed.
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
  }
}

DS_FUNCTION(F_DsStackPop, 1) {
  // Unlike a list lookup, this passes false for clearMarks, so marks on the value are not asked to
  // be stripped. A null from Pop gives undefined.
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) ReturnStored(result, stack->Pop(), false);
}

DS_FUNCTION(F_DsStackTop, 1) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) ReturnStored(result, stack->Top(), false);
}

DS_FUNCTION(F_DsStackWrite, 1) {
  if (CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0))) Ds_ReturnText(result, stack->WriteToString());
}

DS_FUNCTION(F_DsStackRead, 2) {
  CDS_Stack* stack = Ds_Find(g_dsStacks, Arg_GetInt32(args, 0));
  if (!stack) return;
  const char* text = Arg_GetString(args, 1);
  if (text) stack->ReadFromString(text, DsArg_Legacy(argc, args));
}

// --- queues ---

QZ_HANDLER(F_DsQueueCreate) { RValue_SetReal(result, g_dsQueues.Add(new CDS_Queue)); }

DS_FUNCTION(F_DsQueueDestroy, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (Ds_Find(g_dsQueues, id)) delete g_dsQueues.Take(id);
}

DS_FUNCTION(F_DsQueueClear, 1) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) queue->Clear();
}

DS_FUNCTION(F_DsQueueCopy, 2) {
  CDS_Queue* to;
  CDS_Queue* from;
  // The target id is converted by Arg_GetInt32 but the source id by DsArg_RoundedId; keep the two
  // apart when changing either.
  if (Ds_FindPair(g_dsQueues, Arg_GetInt32(args, 0), DsArg_RoundedId(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsQueueSize, 1) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) RValue_SetReal(result, queue->Size());
}

DS_FUNCTION(F_DsQueueEmpty, 1) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) {
    RValue_SetReal(result, queue->Empty() ? 1 : 0);
  }
}

DS_FUNCTION(F_DsQueueEnqueue, 1) {
  // With no values the call ends in silence, before the id is even read. The list and stack
  // versions report this case instead.
  if (argc < 2) return;
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) {
    // Enqueued in argument order, so args[1] goes in before args[2].
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
  }
}

DS_FUNCTION(F_DsQueueDequeue, 1) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) ReturnStored(result, queue->Dequeue(), false);
}

DS_FUNCTION(F_DsQueueHead, 1) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) ReturnStored(result, queue->Head(), false);
}

DS_FUNCTION(F_DsQueueTail, 1) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) ReturnStored(result, queue->Tail(), false);
}

DS_FUNCTION(F_DsQueueWrite, 1) {
  if (CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0))) Ds_ReturnText(result, queue->WriteToString());
}

DS_FUNCTION(F_DsQueueRead, 2) {
  CDS_Queue* queue = Ds_Find(g_dsQueues, Arg_GetInt32(args, 0));
  if (!queue) return;
  const char* text = Arg_GetString(args, 1);
  // As with lists and stacks, a null text changes nothing and the reader's success flag is not
  // passed on.
  if (text) queue->ReadFromString(text, DsArg_Legacy(argc, args));
}
