/*
 * Exercises the C++ entry points to the ds structures and checks the effect by looking the
 * structure up by id. Ids are the only link between structures, so a nested list or map is stored
 * as its id plus a mark that makes the holder its owner. Errors are collected by the fixture;
 * taking them also empties the collection, so a test takes once to discard earlier text and again
 * to check.
 */
#include "ds/ds_api.h"

#include <gmock/gmock.h>

#include "ds/ds_functions.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_queue.h"
#include "ds_test_values.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using DsApiTest = DsErrorTest;

// An entry with a text stores the text and ignores the number; a null text selects the number. The
// second "pad_index" is dropped, which leaves two entries and the value 1.
TEST_F(DsApiTest, MapFromEntriesTakesTextsOrNumbersAndTheFirstOfAKey) {
  const int32_t id = DsApi_MapCreateFromEntries({
      {"event_type", 0, "gamepad discovered"},
      {"pad_index", 1, nullptr},
      {"pad_index", 2, nullptr},
  });
  CDS_Map* map = DsMap_Lookup(id);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 2);
  EXPECT_EQ(Val(map->Find(&Val("event_type"))->value).Text(), "gamepad discovered");
  EXPECT_EQ(map->Find(&Val("pad_index"))->value.real, 1);
  EXPECT_EQ(map->BucketCount(), kDsMapDefaultBuckets);
}

TEST_F(DsApiTest, AnEmptyEntryListStillGetsTheLowestFreeId) {
  DsApi_MapCreate();
  DsApi_MapCreate();
  DsApi_MapDestroy(0);
  const int32_t id = DsApi_MapCreateFromEntries(0, nullptr);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(DsMap_Lookup(id)->Size(), 0);
}

TEST_F(DsApiTest, ExtensionFormReadsVariableArguments) {
  // Each entry is a key, a number and a text. The null is cast and the zero written as 0.0 because
  // variable arguments are not converted to a parameter type.
  const int32_t id = DsApi_ExtMapCreateFromEntries(2, "a", 1.5, static_cast<const char*>(nullptr), "b", 0.0, "text");
  CDS_Map* map = DsMap_Lookup(id);
  EXPECT_EQ(map->Find(&Val("a"))->value.real, 1.5);
  EXPECT_EQ(Val(map->Find(&Val("b"))->value).Text(), "text");
  EXPECT_TRUE(DsApi_MapPutNumber(id, "n", 3));
  EXPECT_FALSE(DsApi_MapPutNumber(id, "n", 4));
  EXPECT_TRUE(DsApi_MapPutString(id, "s", "v"));
  EXPECT_FALSE(DsApi_MapPutString(77, "s", "v"));
  EXPECT_FALSE(DsApi_MapPutNumber(-1, "s", 1));
  EXPECT_EQ(map->Find(&Val("n"))->value.real, 3);
}

TEST_F(DsApiTest, AddFunctionsNeverReplace) {
  const int32_t id = DsApi_MapCreate();
  DsApi_MapAddInt(id, "k", 1);
  DsApi_MapAddInt(id, "k", 2);
  DsApi_MapAddDouble(id, "d", 0.5);
  DsApi_MapAddInt64(id, "big", 1LL << 40);
  DsApi_MapAddString(id, "s", "text");
  CDS_Map* map = DsMap_Lookup(id);
  EXPECT_EQ(map->Find(&Val("k"))->value.real, 1);
  EXPECT_EQ(map->Find(&Val("big"))->value.v64, 1LL << 40);
  // Four keys remain, "k", "d", "big" and "s", as the second "k" was refused.
  EXPECT_EQ(map->Size(), 4);
  errors_.Take();
  DsApi_MapAddInt(id + 1, "k", 1);
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
}

TEST_F(DsApiTest, ListsAndMapsNestedThroughTheAccessFunctions) {
  const int32_t map = DsApi_MapCreate();
  const int32_t list = DsApi_ListCreate();
  DsApi_ListAddInt64(list, 5);
  DsApi_ListAddInt64(list, 6);
  const int32_t inner = DsApi_MapCreate();
  DsApi_ListAddMap(list, inner);
  CDS_List* l = DsList_Lookup(list);
  ASSERT_EQ(l->Size(), 3);
  EXPECT_EQ(l->Get(0)->Kind(), VALUE_INT64);
  // The raw kind shows the ownership mark on top of the real that holds the id.
  EXPECT_EQ(l->Get(2)->kind, VALUE_REAL | kValueMarkMap);
  DsApi_MapAddList(map, "list", list);
  // Destruction follows the marks: the map takes the list with it, and the list takes the inner
  // map.
  DsApi_MapDestroy(map);
  EXPECT_EQ(DsList_Lookup(list), nullptr);
  EXPECT_EQ(DsMap_Lookup(inner), nullptr);
  errors_.Take();
  DsApi_ListAddMap(list, 0);
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
  DsApi_MapAddList(DsApi_MapCreate(), "gone", list);
  EXPECT_THAT(errors_.Take(), HasSubstr("Invalid list index for value"));
}

TEST_F(DsApiTest, QueueFunctionsSkipNegativeIds) {
  const int32_t queue = DsApi_QueueCreate();
  int pointee = 0;
  DsApi_QueueEnqueue(queue, {{1.5, nullptr}, {0, &pointee}});
  EXPECT_EQ(DsApi_QueueSize(queue), 2);
  Val out;
  DsApi_QueueDequeue(queue, &out.v);
  EXPECT_EQ(out.Real(), 1.5);
  DsApi_QueueDequeue(queue, &out.v);
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.v.ptr, &pointee);
  DsApi_QueueDequeue(queue, &out.v);
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  errors_.Take();
  // A negative id is skipped without a report and leaves the output value alone, whereas the id of
  // a destroyed queue, further down, is reported.
  EXPECT_EQ(DsApi_QueueSize(-1), 0);
  DsApi_QueueEnqueue(-1, {{1, nullptr}});
  Val untouched("kept");
  DsApi_QueueDequeue(-1, &untouched.v);
  EXPECT_EQ(untouched.Text(), "kept");
  EXPECT_THAT(errors_.Take(), Not(HasSubstr(kMissing)));
  CallDs(F_DsQueueDestroy, {queue});
  EXPECT_EQ(DsApi_QueueSize(queue), 0);
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
  // Clearing through ids that do not exist only has to return; no outcome is checked.
  DsApi_QueueClear(queue);
  DsApi_ListClear(55);
  DsApi_MapClear(55);
}

}  // namespace
