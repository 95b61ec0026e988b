// JSON text to and from ds_maps: the printed form, the value mapping both
// ways, the wrapping rules of json_decode, and structures that hold
// themselves.
#include "io/json.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <string>

#include "core/value.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"

namespace {

// Checks the conversion between ds_maps and JSON text without going through the script functions.
// Encoding tests build maps and lists, register them in the ds tables and compare the printed
// text; decoding tests take the id that comes back and look up the values through the tables. The
// mark bits in a value's kind connect the two directions: they tell the encoder to follow an id as
// a list or map, and the decoder sets them on the structures it makes. Registered structures
// belong to the tables, which TearDown empties, so no test deletes its maps or lists itself.
class JsonTest : public ::testing::Test {
 protected:
  void TearDown() override { DsTables_FreeAll(); }

  static RValue Real(double d) {
    RValue v;
    RValue_MarkEmpty(&v);
    RValue_SetReal(&v, d);
    return v;
  }
  // Stores the id as an ordinary real and sets the mark in its kind. Without the mark the same
  // value is just a number.
  static RValue Marked(int32_t id, uint32_t mark) {
    RValue v = Real(id);
    v.kind |= mark;
    return v;
  }
  // Adds a value under a key (the map shares it; this copy is released).
  static void Put(CDS_Map* map, RValue key, RValue value) {
    // Put uses up its arguments: since both copies are cleared here, a caller must not clear a
    // value it has passed in.
    map->Set(&key, &value);
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  static RValue Text(const char* s) {
    RValue v;
    RValue_MarkEmpty(&v);
    RValue_SetString(&v, s);
    return v;
  }
  // The table owns the new map from here on; the raw pointer handed back serves for filling it and
  // is good until the map is destroyed.
  static int32_t NewMap(CDS_Map** map) {
    *map = new CDS_Map;
    return DsMap_AllocId(*map);
  }
  static std::string Encode(int32_t id) {
    // The encoder leaves the text alone when the id names no map, so this start value shows up in
    // a failed comparison instead of an empty string.
    std::string text = "untouched";
    Json_EncodeMap(id, &text);
    return text;
  }
  // The text of the value under a string key of a map.
  static const RValue* Find(int32_t mapId, const char* key) {
    // Gives null both for an unknown map and for an absent key. Otherwise the pointer leads into
    // the map's own pair, so it must not be used once the map is destroyed.
    CDS_Map* map = DsMap_Lookup(mapId);
    if (!map) return nullptr;
    RValue k = Text(key);
    MapPair* pair = map->Find(&k);
    RValue_Clear(&k);
    return pair ? &pair->value : nullptr;
  }
  static std::string TextOf(const RValue* v) {
    const char* t = v ? RValue_GetString(v) : nullptr;
    return t ? t : "<none>";
  }
};

TEST_F(JsonTest, AMapPrintsInTheSpacedFormWithSixDecimals) {
  CDS_Map* map;
  const int32_t id = NewMap(&map);
  Put(map, Text("a"), Real(1));
  Put(map, Text("b"), Text("x"));
  // Members come in the map's iteration order: "b" hashes to bucket 6, "a"
  // to bucket 444.
  EXPECT_EQ(Encode(id), "{ \"b\": \"x\", \"a\": 1.000000 }");
  // Within one bucket (a map of one bucket), in the order of adding.
  CDS_Map* one = new CDS_Map(1);
  // With a single bucket the hash cannot affect the order, which makes the order of adding
  // visible.
  const int32_t oneId = DsMap_AllocId(one);
  Put(one, Text("a"), Real(1));
  Put(one, Text("b"), Text("x"));
  EXPECT_EQ(Encode(oneId), "{ \"a\": 1.000000, \"b\": \"x\" }");

  CDS_Map* empty;
  EXPECT_EQ(Encode(NewMap(&empty)), "{ }");
  // An id that names no map leaves the text alone.
  std::string text = "untouched";
  EXPECT_FALSE(Json_EncodeMap(999, &text));
  EXPECT_EQ(text, "untouched");
}

TEST_F(JsonTest, NestedListsAndMapsFollowTheirMarksOnly) {
  CDS_Map* map;
  const int32_t id = NewMap(&map);
  CDS_List* list = new CDS_List;
  const int32_t listId = DsList_AllocId(list);
  RValue one = Real(1.5), two = Text("t");
  list->Add(&one);
  list->Add(&two);
  // The list holds its own share of the string, so this copy can go; the real needs no release.
  RValue_Clear(&two);
  CDS_Map* inner;
  const int32_t innerId = NewMap(&inner);
  // The same list id goes in twice, with and without the mark: the first prints the list's
  // contents, the second the id as a number.
  Put(map, Text("list"), Marked(listId, kValueMarkList));
  Put(map, Text("plain"), Real(listId));
  // 77 names no map here. A marked id that leads nowhere prints as null, and its key stays.
  Put(map, Text("gone"), Marked(77, kValueMarkMap));
  Put(map, Text("m"), Marked(innerId, kValueMarkMap));
  // Four string keys come out in hash order, so each member is searched for by itself instead of
  // comparing the whole text.
  const std::string text = Encode(id);
  EXPECT_NE(text.find("\"list\": [ 1.500000, \"t\" ]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"plain\": " + std::to_string(listId) + ".000000"), std::string::npos) << text;
  EXPECT_NE(text.find("\"gone\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"m\": { }"), std::string::npos) << text;

  CDS_List* emptyList = new CDS_List;
  CDS_Map* holder;
  const int32_t holderId = NewMap(&holder);
  Put(holder, Text("e"), Marked(DsList_AllocId(emptyList), kValueMarkList));
  EXPECT_EQ(Encode(holderId), "{ \"e\": [ ] }");
}

TEST_F(JsonTest, KeysAreTextsOrWholeNumbers) {
  struct Case {
    double key;
    const char* text;
  } cases[] = {{2.7, "2"}, {-2.7, "-2"}, {0.25, "0"}, {1e20, "100000000000000000000"}};
  // Number keys are cut toward zero, so 2.7 gives "2" and -2.7 gives "-2". 1e20 is beyond the
  // 64-bit integers and must still print all its digits.
  for (const Case& c : cases) {
    CDS_Map* map;
    const int32_t id = NewMap(&map);
    Put(map, Real(c.key), Real(1));
    EXPECT_EQ(Encode(id), std::string("{ \"") + c.text + "\": 1.000000 }") << c.key;
  }
  CDS_Map* map;
  const int32_t id = NewMap(&map);
  RValue undefinedKey;
  RValue_MarkEmpty(&undefinedKey);
  // A member whose key is undefined is dropped, which leaves the map printing as empty.
  Put(map, undefinedKey, Real(1));
  EXPECT_EQ(Encode(id), "{ }");
}

TEST_F(JsonTest, StringsEscapeControlBytesSlashesAndQuotes) {
  // The literal is split after \x1f because a hex escape takes in every hex digit that follows,
  // and c, a and f are all hex digits.
  RValue v = Text("\b\t\n\r\"/\\\x01\x1f" "caf\xC3\xA9");
  json_object* json = Json_FromRValue(&v);
  EXPECT_EQ(Json_Print(json), "\"\\b\\t\\n\\r\\\"\\/\\\\\\u0001\\u001fcaf\xC3\xA9\"");
  // Drops this test's reference to the json-c object; the printed text has already been compared.
  json_object_put(json);
  RValue_Clear(&v);
}

TEST_F(JsonTest, ValuesOfEachKind) {
  RValue undefined;
  RValue_MarkEmpty(&undefined);
  RValue int64;
  RValue_MarkEmpty(&int64);
  RValue_SetInt64(&int64, 42);
  RValue pointer;
  RValue_MarkEmpty(&pointer);
  pointer.kind = VALUE_PTR;
  pointer.ptr = nullptr;
  RValue vec;
  RValue_MarkEmpty(&vec);
  vec.kind = VALUE_VEC3;
  char expectedPointer[32];
  // What %p prints for a null pointer differs between C libraries, so the expected text is made
  // with the same format instead of being written out.
  std::snprintf(expectedPointer, sizeof expectedPointer, "\"%p\"", static_cast<void*>(nullptr));
  struct Case {
    const RValue* value;
    std::string text;
  } cases[] = {{&undefined, "{ }"}, {&int64, "42.000000"}, {&pointer, expectedPointer}, {&vec, "null"}};
  // An undefined value becomes an empty object, a 64-bit integer prints with six decimals like a
  // real, and a vector has no JSON form and gives null.
  for (const Case& c : cases) {
    json_object* json = Json_FromRValue(c.value);
    EXPECT_EQ(Json_Print(json), c.text);
    json_object_put(json);
  }
}

TEST_F(JsonTest, AnArrayBecomesOneListOfAllItsRows) {
  RValue array;
  RValue_MarkEmpty(&array);
  RValue item = Real(1);
  Array_SetElement(&array, &item, 0);
  RValue_SetReal(&item, 2);
  // An array index is row * kArrayRowStride + column, so this is row 1, column 0. The printed list
  // runs through row 0 and then row 1 with nothing to show where a row ended.
  Array_SetElement(&array, &item, 1 * kArrayRowStride + 0);
  RValue_SetReal(&item, 3);
  Array_SetElement(&array, &item, 1 * kArrayRowStride + 1);
  json_object* json = Json_FromRValue(&array);
  EXPECT_EQ(Json_Print(json), "[ 1.000000, 2.000000, 3.000000 ]");
  json_object_put(json);
  RValue_Clear(&array);
  RValue_Clear(&item);
}

TEST_F(JsonTest, AStructureThatHoldsItselfEncodesTheInnerReachAsNull) {
  CDS_Map* map;
  const int32_t id = NewMap(&map);
  CDS_List* list = new CDS_List;
  const int32_t listId = DsList_AllocId(list);
  RValue back = Marked(id, kValueMarkMap);
  list->Add(&back);
  // The shortest loop: the map is still being encoded when its own id turns up, so the inner reach
  // becomes null instead of recursing without end.
  Put(map, Text("self"), Marked(id, kValueMarkMap));
  EXPECT_EQ(Encode(id), "{ \"self\": null }");
  // Now the loop goes through the list, which is printed normally; its element leads back to the
  // map being encoded and becomes null.
  Put(map, Text("self"), Marked(listId, kValueMarkList));
  EXPECT_EQ(Encode(id), "{ \"self\": [ null ] }");
  // The marks make the map own the list and the list own the map: take them
  // out of the tables before the fixture frees the tables.
  Put(map, Text("self"), Real(0));
  RValue zero = Real(0);
  list->Set(0, &zero);
}

TEST_F(JsonTest, NumbersThatAreNotFiniteComeBack) {
  CDS_Map* map;
  const int32_t id = NewMap(&map);
  Put(map, Text("n"), Real(NAN));
  Put(map, Text("i"), Real(INFINITY));
  Put(map, Text("m"), Real(-INFINITY));
  std::string text;
  ASSERT_TRUE(Json_EncodeMap(id, &text));
  EXPECT_NE(text.find("\"n\": NaN"), std::string::npos) << text;
  EXPECT_NE(text.find("\"i\": Infinity"), std::string::npos) << text;
  EXPECT_NE(text.find("\"m\": -Infinity"), std::string::npos) << text;
  const int32_t back = Json_DecodeToMap(text.c_str());
  ASSERT_GE(back, 0);
  // NaN is unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(Find(back, "n")->real));
  EXPECT_EQ(Find(back, "i")->real, INFINITY);
  EXPECT_EQ(Find(back, "m")->real, -INFINITY);
}

TEST_F(JsonTest, DecodingWrapsWhatIsNotAnObject) {
  struct Case {
    const char* text;
    const char* defaultText;  // the string under "default"; null: no such key
  } cases[] = {
      {"5", "5"},
      {"hello world", "hello world"},
      {"  {\"x\": 1}  ", nullptr},
      {"{ broken", "{ broken"},
      // Braces that do not parse: wrapped once more, as a string.
      {"{ not json }", "{ not json }"},
      {"", ""},
  };
  // Blanks around an object do not matter: it is decoded as it stands and gets no "default" key.
  // "{ broken" has no closing brace and comes back whole, as text.
  for (const Case& c : cases) {
    const int32_t id = Json_DecodeText(c.text);
    ASSERT_GE(id, 0) << c.text;
    if (c.defaultText) {
      EXPECT_EQ(TextOf(Find(id, "default")), c.defaultText) << c.text;
    } else {
      EXPECT_EQ(Find(id, "default"), nullptr) << c.text;
    }
  }
  EXPECT_EQ(Find(Json_DecodeText("  {\"x\": 1}  "), "x")->real, 1.0);
  // A double quote breaks both wrappings.
  EXPECT_EQ(Json_DecodeText("say \"hi\""), -1);
  EXPECT_EQ(TextOf(Find(Json_DecodeNumber(5), "default")), "5.00");
  // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
  EXPECT_EQ(TextOf(Find(Json_DecodeNumber(-1.005), "default")), "-1.00");
}

TEST_F(JsonTest, DecodedArraysAndObjectsBecomeMarkedListsAndMaps) {
  const int32_t id = Json_DecodeText("[1, null, \"a\", [true], {\"k\": false}]");
  ASSERT_GE(id, 0);
  const RValue* d = Find(id, "default");
  ASSERT_NE(d, nullptr);
  // Comparing the whole kind shows that the value is a real id with the list mark and no other
  // bit.
  ASSERT_EQ(d->kind, VALUE_REAL | kValueMarkList);
  CDS_List* list = DsList_Lookup(static_cast<int32_t>(d->real));
  ASSERT_NE(list, nullptr);
  // All five elements are counted, the null included; dropping it would shift the index of those
  // after it.
  ASSERT_EQ(list->Size(), 5);
  EXPECT_EQ(list->Get(0)->real, 1);
  // A null element keeps its place as 0.
  EXPECT_EQ(list->Get(1)->kind, VALUE_REAL);
  EXPECT_EQ(list->Get(1)->real, 0);
  EXPECT_EQ(TextOf(list->Get(2)), "a");
  ASSERT_EQ(list->Get(3)->kind, VALUE_REAL | kValueMarkList);
  // JSON has booleans but the decoded values do not: true becomes the real 1, and false, below,
  // the real 0.
  EXPECT_EQ(DsList_Lookup(static_cast<int32_t>(list->Get(3)->real))->Get(0)->real, 1);
  ASSERT_EQ(list->Get(4)->kind, VALUE_REAL | kValueMarkMap);
  const int32_t inner = static_cast<int32_t>(list->Get(4)->real);
  EXPECT_EQ(Find(inner, "k")->real, 0);
  EXPECT_EQ(Find(inner, "k")->kind, VALUE_REAL);
  // Destroying the outer map destroys everything made for it.
  ASSERT_TRUE(DsMap_Destroy(id));
  EXPECT_EQ(DsMap_Lookup(inner), nullptr);
}

TEST_F(JsonTest, NullMembersAreLeftOutAndNumbersAreReals) {
  const int32_t id = Json_DecodeToMap("{\"gone\": null, \"i\": 3, \"d\": 2.5, \"t\": true, \"s\": \"x\", \"i\": 4}");
  ASSERT_GE(id, 0);
  EXPECT_EQ(Find(id, "gone"), nullptr);
  // Six members are written, but "gone" is null and "i" appears twice, which leaves i, d, t and s.
  // In a list a null keeps its place; in a map it takes its key with it.
  EXPECT_EQ(DsMap_Lookup(id)->Size(), 4);
  // A key named twice keeps its last value.
  EXPECT_EQ(Find(id, "i")->kind, VALUE_REAL);
  EXPECT_EQ(Find(id, "i")->real, 4);
  EXPECT_EQ(Find(id, "d")->kind, VALUE_REAL);
  EXPECT_EQ(Find(id, "d")->real, 2.5);
  EXPECT_EQ(Find(id, "t")->real, 1);
  EXPECT_EQ(TextOf(Find(id, "s")), "x");
}

TEST_F(JsonTest, DecodeToMapWantsAnObject) {
  // Nothing is wrapped on this path: a valid number, array or string fails just like broken text,
  // because the outermost value has to be an object.
  for (const char* text : {"5", "[1]", "{", "", "\"s\"", "{\"a\": }"}) EXPECT_EQ(Json_DecodeToMap(text), -1) << text;
  EXPECT_EQ(Json_DecodeToMap(nullptr), -1);
  EXPECT_GE(Json_DecodeToMap("{ }"), 0);
}

TEST_F(JsonTest, DeepNestingIsRefusedWithoutRecursingAway) {
  // 100000 levels would use up the stack if a recursive conversion ever ran on them, so the
  // refusal has to come first.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(Json_DecodeToMap(("{\"a\": " + deep + "}").c_str()), -1);
  // The fallback wraps the first wrapping, quotes and all, which cannot parse.
  EXPECT_EQ(Json_DecodeText(deep.c_str()), -1);
  // Nesting within the limit decodes.
  const std::string fine = std::string(400, '[') + std::string(400, ']');
  EXPECT_GE(Json_DecodeText(fine.c_str()), 0);
}

TEST_F(JsonTest, EncodedMapsDecodeToTheSameContents) {
  CDS_Map* map;
  const int32_t id = NewMap(&map);
  // Holds a newline, a quote, a slash and a backslash, each of which has to be escaped on the way
  // out and restored on the way in.
  Put(map, Text("s"), Text("line\nquote\" slash/ back\\"));
  Put(map, Text("r"), Real(-12.5));
  CDS_Map* inner;
  const int32_t innerId = NewMap(&inner);
  Put(inner, Text("deep"), Real(3));
  Put(map, Text("m"), Marked(innerId, kValueMarkMap));
  std::string text;
  ASSERT_TRUE(Json_EncodeMap(id, &text));
  const int32_t back = Json_DecodeToMap(text.c_str());
  ASSERT_GE(back, 0);
  EXPECT_EQ(TextOf(Find(back, "s")), "line\nquote\" slash/ back\\");
  EXPECT_EQ(Find(back, "r")->real, -12.5);
  const RValue* m = Find(back, "m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, VALUE_REAL | kValueMarkMap);
  // The decoder makes a new inner map; the same id would mean that both outer maps share one.
  EXPECT_NE(static_cast<int32_t>(m->real), innerId);
  EXPECT_EQ(Find(static_cast<int32_t>(m->real), "deep")->real, 3);
  std::string again;
  ASSERT_TRUE(Json_EncodeMap(back, &again));
  // Ids do not appear in the text, so the copy prints the same although its inner map has another
  // id.
  EXPECT_EQ(again, text);
}

}  // namespace
