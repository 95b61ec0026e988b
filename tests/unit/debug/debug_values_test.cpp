// The debugger's encoding of values, the paged views of the data structures
// and the setters that change one element for the debugger.
#include "debug/debug_values.h"

#include <string>
#include <vector>

#include "core/debug_handles.h"
#include "ds/buffer.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "support/view_reader.h"
#include "unit/ds/ds_test_values.h"
#include "vm/breakpoints.h"
#include "world/object_base.h"

namespace {

// Checks how values and data structures are encoded for the debugger, and how the debugger changes
// a single element. Several views are usually written into one buffer and read back in the same
// order, ending with a check that no bytes are left. A view starts with the size of its structure
// and the number of elements sent, while an id that names nothing gives this one word alone. The
// setter test then looks at the structures directly to see what changed.
constexpr uint32_t kNotFound = 0xFFFFFFFFu;

class DebugValuesTest : public DsTest {
 protected:
  // References handed out by one test must not resolve in the next, so the handle table is emptied
  // before the base fixture clears up.
  void TearDown() override {
    DebugHandles_Reset();
    DsTest::TearDown();
  }
  Buffer_Standard out_{0, kBufferGrow, 1};
};

// Each element equals its index, so the values in a view show directly where its window began.
int32_t NewList(int n) {
  auto* list = new CDS_List();
  for (int i = 0; i < n; ++i) list->Add(&Val(i));
  return DsList_AllocId(list);
}

// One real value as the encoding has it.
double ReadReal(ViewReader& r) {
  // A real takes twelve bytes, the kind word and a double. The check does not stop the read, so a
  // wrong kind is reported and the eight bytes are consumed all the same.
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
  return r.F64();
}

TEST_F(DebugValuesTest, ValueEncodingByKind) {
  Debug_WriteValue(&out_, &Val("abc"));
  Debug_WriteValue(&out_, &Val(2.5));
  Debug_WriteValue(&out_, &Val::Int32(-3));
  Val undefined;
  Debug_WriteValue(&out_, &undefined);
  Debug_WriteValue(&out_, &Val::Int64(-5));
  Val truth;
  RValue_SetBool(&truth.v, true);
  Debug_WriteValue(&out_, &truth);
  Val marked(7);
  marked.v.kind |= kValueMarkMap;  // the whole kind word goes, the mark with it
  Debug_WriteValue(&out_, &marked);
  Val noText;
  // Sets the string kind with no string behind it; the view must send a placeholder text and not
  // follow the pointer.
  noText.v.kind = VALUE_STRING;
  Debug_WriteValue(&out_, &noText);

  ViewReader r(out_);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Text(), "abc");  // u32 4, a, b, c and a zero byte
  EXPECT_EQ(ReadReal(r), 2.5);
  EXPECT_EQ(r.U32(), 7u);
  // An int32 carries four bytes, whereas the int64 below carries eight and the bool is widened to
  // a double.
  EXPECT_EQ(r.S32(), -3);
  EXPECT_EQ(r.U32(), 5u) << "undefined carries nothing more";
  EXPECT_EQ(r.U32(), 10u);
  EXPECT_EQ(r.U64(), static_cast<uint64_t>(-5));
  EXPECT_EQ(r.U32(), 13u);
  EXPECT_EQ(r.F64(), 1.0);
  EXPECT_EQ(r.U32(), kValueMarkMap | VALUE_REAL);
  EXPECT_EQ(r.F64(), 7.0);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Text(), "<null>");
  EXPECT_EQ(r.Left(), 0);
}

TEST_F(DebugValuesTest, ArraysAndObjectsGoAsReferencesThatResolveOnlyWhileTheyLive) {
  Val array;
  array.v.arr = RefArray_Create(&array.v);
  array.v.kind = VALUE_ARRAY;
  ASSERT_NE(array.v.arr, nullptr);
  QZObjectBase* object = QZObjectBase::Alloc(0, VALUE_UNSET);
  RValue objectValue{};
  objectValue.obj = object;
  objectValue.kind = VALUE_OBJECT;
  Debug_WriteValue(&out_, &array);
  Debug_WriteValue(&out_, &objectValue);

  ViewReader r(out_);
  EXPECT_EQ(r.U32(), 2u);
  const uint64_t arrayRef = r.U64();
  EXPECT_EQ(r.U32(), 6u);
  const uint64_t objectRef = r.U64();
  EXPECT_NE(arrayRef, reinterpret_cast<uintptr_t>(array.v.arr)) << "a reference, not an address";
  // The debugger sends a reference back later, so it has to lead to the very same array or object.
  EXPECT_EQ(DebugHandle_Array(arrayRef), array.v.arr);
  EXPECT_EQ(DebugHandle_Object(objectRef), object);
  EXPECT_EQ(DebugHandle_Object(arrayRef), nullptr) << "a reference names one kind";
  // A number that was never handed out gives null, even right next to a valid one.
  EXPECT_EQ(DebugHandle_Array(arrayRef + 1), nullptr);

  // The references are looked up again after both targets are gone. They must give null, since a
  // stale pointer would let the debugger read freed memory.
  QZObjectBase::Free(object);
  RValue_Clear(&array.v);
  EXPECT_EQ(DebugHandle_Object(objectRef), nullptr);
  EXPECT_EQ(DebugHandle_Array(arrayRef), nullptr);
}

TEST_F(DebugValuesTest, RangeHeaderPagesFiftyAtATime) {
  struct Case {
    int32_t total, start, size, count, startAfter;
  };
  // From a start of 0 or more the count is the smaller of 50 and what is left: 60 from 20 gives
  // 40, 60 from 5 gives 50. A start of -1 asks for everything and becomes 0, but gives no elements
  // when there are more than 50. A start at or past the end gives 0 and stays as it was.
  const Case cases[] = {
      {60, -1, 60, 0, 0}, {60, 20, 60, 40, 20}, {100, 0, 100, 50, 0}, {60, 5, 60, 50, 5},
      {10, 8, 10, 2, 8},  {10, 10, 10, 0, 10},  {10, -1, 10, 10, 0},  {10, 12, 10, 0, 12},
  };
  for (const Case& c : cases) {
    Buffer_Standard out(0, kBufferGrow, 1);
    // The start goes in and comes out: the callee turns -1 into 0, so a caller can use it as the
    // first index.
    int32_t start = c.start;
    EXPECT_EQ(Debug_WriteRange(&out, c.total, &start), c.count) << c.total << " from " << c.start;
    EXPECT_EQ(start, c.startAfter);
    ViewReader r(out);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.size));
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.count));
    EXPECT_EQ(r.Left(), 0);
  }
}

TEST_F(DebugValuesTest, ListViewSendsItsWindow) {
  const int32_t sixty = NewList(60);
  GetDSList(&out_, sixty, -1);
  GetDSList(&out_, sixty, 5);
  GetDSList(&out_, NewList(10), 8);
  // Neither 99 nor -1 names a list, so each adds one word to the buffer with no count after it.
  GetDSList(&out_, 99, 0);
  GetDSList(&out_, -1, 0);

  ViewReader r(out_);
  EXPECT_EQ(r.U32(), 60u);
  EXPECT_EQ(r.U32(), 0u) << "more than 50 from -1 sends none";
  EXPECT_EQ(r.U32(), 60u);
  ASSERT_EQ(r.U32(), 50u);
  // Fifty elements from 5 are 5 to 54; the last five of the sixty are left for another request.
  for (int i = 5; i < 55; ++i) EXPECT_EQ(ReadReal(r), i);
  EXPECT_EQ(r.U32(), 10u);
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(ReadReal(r), 8.0);
  EXPECT_EQ(ReadReal(r), 9.0);
  EXPECT_EQ(r.U32(), kNotFound);
  EXPECT_EQ(r.U32(), kNotFound);
  EXPECT_EQ(r.Left(), 0);
}

TEST_F(DebugValuesTest, StackFromTheTopQueueFromTheHeadPriorityInStorageOrder) {
  const int32_t stack = DsStack_Create();
  auto* queue = new CDS_Queue();
  auto* priority = new CDS_Priority();
  for (int i = 1; i <= 3; ++i) {
    DsStack_Lookup(stack)->Push(&Val(i));
    queue->Enqueue(&Val(i));
  }
  // Added with priorities 1, 9, 5, which is neither rising nor falling, so a view that sorted its
  // entries would fail.
  priority->Add(&Val("low"), &Val(1));
  priority->Add(&Val("high"), &Val(9));
  priority->Add(&Val("mid"), &Val(5));
  const int32_t q = g_dsQueues.Add(queue);
  const int32_t p = g_dsPriorities.Add(priority);

  GetDSStack(&out_, stack, 0);
  GetDSQueue(&out_, q, 1);
  GetDSPriority(&out_, p, -1);

  ViewReader r(out_);
  EXPECT_EQ(r.U32(), 3u);
  ASSERT_EQ(r.U32(), 3u);
  // Pushed as 1, 2, 3, so index 0 of a stack view is the newest element.
  for (const double expected : {3.0, 2.0, 1.0}) EXPECT_EQ(ReadReal(r), expected);
  EXPECT_EQ(r.U32(), 3u);
  ASSERT_EQ(r.U32(), 2u);
  // A start of 1 skips the head of the queue, leaving two of the three elements.
  for (const double expected : {2.0, 3.0}) EXPECT_EQ(ReadReal(r), expected);
  EXPECT_EQ(r.U32(), 3u);
  ASSERT_EQ(r.U32(), 3u);
  const std::pair<const char*, double> entries[] = {{"low", 1}, {"high", 9}, {"mid", 5}};
  for (const auto& [text, weight] : entries) {
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.Text(), text);
    // The priority is a bare double with no kind word, unlike the value before it.
    EXPECT_EQ(r.F64(), weight);
  }
  EXPECT_EQ(r.Left(), 0);
}

TEST_F(DebugValuesTest, MapViewWalksTheIterationOrderFromTheStart) {
  auto* map = new CDS_Map();
  for (int i = 0; i < 5; ++i) map->Add(&Val(("k" + std::to_string(i)).c_str()), &Val(i * 10));
  std::vector<std::pair<std::string, double>> order;
  // The expected order is taken from the map itself, because it need not be the order in which the
  // keys were added.
  map->ForEach([&](MapPair* pair) { order.emplace_back(pair->key.str->text, pair->value.real); });
  const int32_t id = DsMap_AllocId(map);

  GetDSMap(&out_, id, 2);
  ViewReader r(out_);
  EXPECT_EQ(r.U32(), 5u);
  // Starting at 2 passes over the first two pairs of the iteration and leaves 5 - 2 = 3, each sent
  // as key and then value.
  ASSERT_EQ(r.U32(), 3u);
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.Text(), order[i].first);
    EXPECT_EQ(ReadReal(r), order[i].second);
  }
  EXPECT_EQ(r.Left(), 0);
}

TEST_F(DebugValuesTest, GridViewSendsWholeColumnsAndNoneOutsideTheGrid) {
  const int32_t big = DsGrid_Create(30, 20);
  CDS_Grid* grid = DsGrid_Lookup(big);
  for (int x = 0; x < 30; ++x) {
    // The value encodes the cell: column 4, row 7 holds 407, so a view that mixed up rows and
    // columns would show.
    for (int y = 0; y < 20; ++y) grid->SetCell(x, y, &Val(x * 100 + y));
  }
  const int32_t small = DsGrid_Create(20, 20);

  GetDSGrid(&out_, big, -1);  // 600 cells: too many to send all
  GetDSGrid(&out_, big, 4);
  GetDSGrid(&out_, big, 30);  // the width: no such column
  GetDSGrid(&out_, big, 29);
  GetDSGrid(&out_, small, -1);
  GetDSGrid(&out_, 77, 0);

  ViewReader r(out_);
  // The four views of the big grid in the order written. Each has width, height and a column
  // count; with a count of 0 the next view follows at once.
  for (const int32_t column : {-1, 4, 30, 29}) {
    EXPECT_EQ(r.U32(), 30u);
    EXPECT_EQ(r.U32(), 20u);
    const bool one = column == 4 || column == 29;
    ASSERT_EQ(r.U32(), one ? 1u : 0u) << column;
    if (!one) continue;
    for (int y = 0; y < 20; ++y) EXPECT_EQ(ReadReal(r), column * 100 + y);
  }
  EXPECT_EQ(r.U32(), 20u);
  EXPECT_EQ(r.U32(), 20u);
  // A 20 x 20 grid has 400 cells, few enough for -1 to send all its columns, while the 600 of the
  // big one were refused.
  ASSERT_EQ(r.U32(), 20u);
  for (int cell = 0; cell < 400; ++cell) EXPECT_EQ(ReadReal(r), 0.0);
  EXPECT_EQ(r.U32(), kNotFound);
  EXPECT_EQ(r.Left(), 0);
}

TEST_F(DebugValuesTest, SettersChangeOneElementInsideTheStructureOnly) {
  const int32_t list = NewList(3);
  const int32_t stack = DsStack_Create();
  for (int i = 1; i <= 3; ++i) DsStack_Lookup(stack)->Push(&Val(i));
  auto* queue = new CDS_Queue();
  for (int i = 1; i <= 3; ++i) queue->Enqueue(&Val(i));
  const int32_t q = g_dsQueues.Add(queue);
  auto* priority = new CDS_Priority();
  priority->Add(&Val(1), &Val(50));
  priority->Add(&Val(2), &Val(60));
  const int32_t p = g_dsPriorities.Add(priority);
  auto* map = new CDS_Map();
  for (int i = 0; i < 3; ++i) map->Add(&Val(i), &Val(i));
  const int32_t m = DsMap_AllocId(map);
  const int32_t g = DsGrid_Create(4, 3);
  // One string is used for every call, so its reference count at the end tells how many structures
  // took it.
  const Val text("edited");

  struct Case {
    const char* what;
    int kind, id, index, y;
    bool changed;
  };
  const Case cases[] = {
      {"list end", kDebugDsList, list, 3, 0, false},     {"list -1", kDebugDsList, list, -1, 0, false},
      {"missing list", kDebugDsList, 55, 0, 0, false},   {"queue size", kDebugDsQueue, q, 3, 0, false},
      {"map size", kDebugDsMap, m, 3, 0, false},         {"grid width", kDebugDsGrid, g, 4, 0, false},
      {"grid height", kDebugDsGrid, g, 0, 3, false},     {"unknown kind", 6, list, 0, 0, false},
      {"stack top", kDebugDsStack, stack, 0, 0, true},   {"queue second", kDebugDsQueue, q, 1, 0, true},
      {"list last", kDebugDsList, list, 2, 0, true},     {"priority second", kDebugDsPriority, p, 1, 0, true},
      {"map second", kDebugDsMap, m, 1, 0, true},        {"grid corner", kDebugDsGrid, g, 3, 2, true},
  };
  // The refused calls come first: an index equal to the size, a negative one, a missing id and a
  // kind that does not exist. For a grid the index is the column and y the row; the other kinds
  // are given 0 for y.
  for (const Case& c : cases) {
    EXPECT_EQ(Debug_SetDsValue(c.kind, c.id, c.index, c.y, &text.v), c.changed) << c.what;
  }
  // The null test comes first so that a lookup that finds nothing fails the check instead of
  // crashing.
  auto isText = [](const RValue* v) { return v && v->Kind() == VALUE_STRING && std::string(v->str->text) == "edited"; };
  EXPECT_TRUE(isText(DsStack_Lookup(stack)->Top()));
  EXPECT_TRUE(isText(queue->FromHead(1)));
  // The neighbour of the changed element keeps its value.
  EXPECT_EQ(queue->FromHead(0)->real, 1.0);
  EXPECT_TRUE(isText(DsList_Lookup(list)->Get(2)));
  EXPECT_TRUE(isText(priority->ValueAt(1)));
  EXPECT_EQ(priority->PriorityAt(1)->real, 60.0) << "the priority stays";
  EXPECT_TRUE(isText(DsGrid_Lookup(g)->Cell(3, 2)));
  int seen = 0;
  map->ForEach([&](MapPair* pair) {
    // Index 1 of a map means the second pair in iteration order, so the pairs are counted and only
    // that one is checked.
    if (seen++ != 1) return;
    EXPECT_EQ(pair->key.Kind(), VALUE_REAL) << "the key stays";
    EXPECT_TRUE(isText(&pair->value));
  });
  // Six structures hold the text now, each by a reference of its own.
  EXPECT_EQ(text.v.str->refCount, 7);
}

}  // namespace
