// The ROOM chunk reader on containers written by mkgame, and on damaged ones.
#include <gtest/gtest.h>

#include <functional>

#include "vm/code.h"
#include "app/game_loading.h"
#include "vm/code_record.h"
#include "draw/background.h"
#include "physics/physics_world.h"
#include "mkgame/recipe.h"
#include "support/room_fixture.h"

namespace {

using mkgame::RoomFields;

// Builds a room in which neighbouring fields get different values, so a reader that swaps two
// words or reads one at the wrong offset fails a check. Flags are set against what an untouched
// field reads back as where that helps: showColour and htiled are false here, though a new room
// has both on.
RoomFields FullRoom() {
  RoomFields r;
  r.name = "rmFull";
  r.caption = "The Hall";
  r.width = 1024;
  r.height = 768;
  r.speed = 60;
  r.persistent = true;
  r.colour = 0x123456;
  r.showColour = false;
  r.creationCode = 4;
  r.viewsEnabled = true;
  r.clearBeforeViews = true;
  r.clearDisplay = false;
  // This background goes into slot 1 behind a default one, which shows that the reader fills slots
  // by list position. With stretch set, the scale comes from the room size and the size of
  // background 0, so that background has to exist before the rooms are read.
  mkgame::RoomBackgroundFields b;
  b.visible = true;
  b.foreground = true;
  b.index = 0;
  b.x = -5;
  b.y = 7;
  b.htiled = false;
  b.hspeed = 2;
  b.vspeed = -3;
  b.stretch = true;
  r.backgrounds = {mkgame::RoomBackgroundFields{}, b};
  mkgame::RoomViewFields v;
  v.visible = true;
  v.xview = 10;
  v.yview = 20;
  v.wview = 320;
  v.hview = 240;
  v.xport = 1;
  v.yport = 2;
  v.wport = 800;
  v.hport = 600;
  v.hborder = 64;
  v.vborder = 48;
  v.hspeed = 4;
  v.vspeed = 5;
  v.object = 3;
  r.views = {v};
  // The first instance sets its fields explicitly. The second sets just its id, so it also covers
  // the case of an instance without creation code.
  mkgame::RoomInstanceFields a;
  a.x = 32;
  a.y = -16;
  a.objectIndex = 1;
  a.id = 100010;
  a.creationCode = 2;
  a.xscale = 2.0f;
  a.yscale = 0.5f;
  a.colour = 0x80FF0000;
  a.rotation = 45.0f;
  mkgame::RoomInstanceFields c;
  c.id = 100011;
  r.instances = {a, c};
  mkgame::RoomTileFields t;
  t.x = 64;
  t.y = 96;
  t.background = 2;
  t.left = 16;
  t.top = 32;
  t.width = 8;
  t.height = 24;
  t.depth = 1000;
  t.id = 10000005;
  t.xscale = 3.0f;
  // The top byte is alpha and the low three bytes are the colour. The tile entry keeps the word
  // whole; it is split when a run-time tile is made from the entry.
  t.colour = 0x40112233;
  r.tiles = {t};
  r.physics = true;
  r.gravityX = 0.0f;
  r.gravityY = 9.8f;
  r.pixelsToMetres = 0.25f;
  // The layers cover kinds 1, 2 and 3 with their own contents and kind 4 without any. Their depths
  // 2, -1 and 5 are stored values, which the reader converts.
  mkgame::RoomLayerFields background;
  background.id = 7;
  background.kind = 1;
  background.depth = 2;
  background.background.visible = true;
  background.background.index = 0;
  background.background.stretch = true;
  // The reader splits this word: 0x7F becomes the alpha, 127 / 255, and 0x00FF00 the blend colour.
  background.background.colour = 0x7F00FF00;
  mkgame::RoomLayerFields instances;
  instances.id = 8;
  instances.kind = 2;
  instances.depth = -1;
  instances.instanceIds = {100010, 100011};
  mkgame::RoomLayerFields tiles;
  tiles.id = 9;
  tiles.kind = 3;
  tiles.depth = 5;
  // The same tile is listed twice, so the layer should hold two tiles with equal ids, and the
  // reader must not merge them.
  tiles.tiles = {t, t};
  mkgame::RoomLayerFields other;
  other.id = 10;
  other.kind = 4;
  r.layers = {background, instances, tiles, other};
  return r;
}

// The using-declarations make these helpers public. The damage functions below reach them through
// a RoomChunkTest reference from inside a derived test class, where protected members of the base
// would not be accessible.
class RoomChunkTest : public RoomFixture {
 public:
  using RoomFixture::ChunkBody;
  using RoomFixture::SetWord;
  using RoomFixture::Word;
};

// Reads one full room back and checks the stored entry, the objects made from it (creation code,
// physics world, layers) and the defaults of what the room left out.
TEST_F(RoomChunkTest, ReadsEveryFieldOfAnEntry) {
  // The room names background 0: start from an empty table.
  Background_Shutdown();
  // The room is 1024 wide and this background 256, so stretching gives a horizontal scale of 1024
  // / 256 = 4. The zero height is the edge case: there is nothing to divide by, and the vertical
  // scale has to stay 1.
  CBackground* background = Background_Get(Background_New());
  background->width = 256;
  background->height = 0;
  Load(Container({FullRoom()}));
  // Set before LoadRooms, because creation codes are resolved while the rooms are read. The
  // indexes used by FullRoom, 4 and 2, both lie below the count of 8.
  g_gameData.codePresent = true;
  g_gameData.codeCount = 8;
  ASSERT_TRUE(LoadRooms());

  ASSERT_EQ(Room_Count(), 1);
  const CRoom* r = Room_Get(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(Room_GetName(0), "rmFull");
  EXPECT_STREQ(r->name, "rmFull");
  EXPECT_STREQ(r->caption, "The Hall");
  EXPECT_EQ(r->width, 1024);
  EXPECT_EQ(r->height, 768);
  EXPECT_EQ(r->speed, 60);
  EXPECT_EQ(r->persistent, 1);
  EXPECT_EQ(r->colour, 0x123456u);
  EXPECT_EQ(r->showColour, 0);
  // With code present the text is an empty string and not null. Without code both the text and the
  // record are null, as WithoutCodeARoomHasNoCreationCode checks.
  ASSERT_NE(r->creationCodeText, nullptr);
  EXPECT_STREQ(r->creationCodeText, "");
  ASSERT_NE(r->creationCode, nullptr);
  EXPECT_EQ(r->creationCode->codeIndex, 4);
  EXPECT_EQ(r->viewsEnabled, 1);
  EXPECT_EQ(r->clearBeforeViews, 1);
  EXPECT_EQ(r->clearDisplay, 0);

  // Slot 0 keeps its defaults; slot 1 is stretched across the room's width
  // (the background has no height, so that scale stays).
  EXPECT_EQ(r->backgrounds[0].visible, 0);
  EXPECT_EQ(r->backgrounds[0].index, -1);
  const RoomBackground& b = r->backgrounds[1];
  EXPECT_EQ(b.visible, 1);
  EXPECT_EQ(b.foreground, 1);
  EXPECT_EQ(b.index, 0);
  EXPECT_EQ(b.x, -5.0f);
  EXPECT_EQ(b.y, 7.0f);
  EXPECT_EQ(b.htiled, 0);
  EXPECT_EQ(b.vtiled, 1);
  EXPECT_EQ(b.hspeed, 2.0f);
  EXPECT_EQ(b.vspeed, -3.0f);
  EXPECT_EQ(b.xscale, 4.0f);
  EXPECT_EQ(b.yscale, 1.0f);
  EXPECT_EQ(b.blend, 0xFFFFFFu);
  EXPECT_EQ(b.alpha, 1.0f);

  const RoomView& v = r->views[0];
  EXPECT_EQ(v.visible, 1);
  EXPECT_EQ(v.xview, 10.0f);
  EXPECT_EQ(v.yview, 20.0f);
  EXPECT_EQ(v.wview, 320.0f);
  EXPECT_EQ(v.hview, 240.0f);
  EXPECT_EQ(v.xport, 1);
  EXPECT_EQ(v.yport, 2);
  EXPECT_EQ(v.wport, 800);
  EXPECT_EQ(v.hport, 600);
  EXPECT_EQ(v.angle, 0.0f);
  EXPECT_EQ(v.hborder, 64);
  EXPECT_EQ(v.vborder, 48);
  EXPECT_EQ(v.hspeed, 4);
  EXPECT_EQ(v.vspeed, 5);
  EXPECT_EQ(v.object, 3);
  // FullRoom gives the view no surface, so the entry must show -1, the same value a new room has.
  EXPECT_EQ(v.surfaceId, -1);
  EXPECT_EQ(r->views[1].visible, 0);

  ASSERT_EQ(r->instanceEntryCount, 2);
  const RoomInstanceEntry& a = r->instanceEntries[0];
  EXPECT_EQ(a.x, 32);
  EXPECT_EQ(a.y, -16);
  EXPECT_EQ(a.objectIndex, 1);
  EXPECT_EQ(a.id, 100010);
  EXPECT_EQ(a.xscale, 2.0f);
  EXPECT_EQ(a.yscale, 0.5f);
  EXPECT_EQ(a.colour, 0x80FF0000u);
  EXPECT_EQ(a.rotation, 45.0f);
  // Creation code indexes become slots of the room code table; -1 takes an
  // empty slot.
  ASSERT_NE(Code_Get(a.creationCode), nullptr);
  EXPECT_EQ(Code_Get(a.creationCode)->codeIndex, 2);
  // The instance without code still gets a slot number of its own, and looking that slot up gives
  // null. Callers therefore have to test the result of Code_Get and not the number.
  EXPECT_NE(r->instanceEntries[1].creationCode, a.creationCode);
  EXPECT_EQ(Code_Get(r->instanceEntries[1].creationCode), nullptr);

  ASSERT_EQ(r->tileEntryCount, 1);
  const RoomTileEntry& t = r->tileEntries[0];
  EXPECT_EQ(t.x, 64);
  EXPECT_EQ(t.y, 96);
  EXPECT_EQ(t.background, 2);
  EXPECT_EQ(t.left, 16);
  EXPECT_EQ(t.top, 32);
  EXPECT_EQ(t.width, 8);
  EXPECT_EQ(t.height, 24);
  EXPECT_EQ(t.depth, 1000);
  EXPECT_EQ(t.id, 10000005);
  EXPECT_EQ(t.xscale, 3.0f);
  EXPECT_EQ(t.yscale, 1.0f);
  EXPECT_EQ(t.colour, 0x40112233u);

  // Gravity is truncated to whole numbers: 9.8 gives 9.
  EXPECT_EQ(r->physics, 1);
  EXPECT_EQ(r->gravityX, 0);
  EXPECT_EQ(r->gravityY, 9);
  EXPECT_EQ(r->pixelsToMetres, 0.25f);
  ASSERT_NE(r->physicsWorld, nullptr);
  // Starting at -1 makes sure the 0 expected for gx was really written by GetGravity.
  float gx = -1.0f, gy = -1.0f;
  r->physicsWorld->GetGravity(&gx, &gy);
  EXPECT_EQ(gx, 0.0f);
  // The world gets the truncated gravity, 9, and not the 9.8 from the file. Its update speed
  // equals the room's speed of 60.
  EXPECT_EQ(gy, 9.0f);
  EXPECT_EQ(r->physicsWorld->scale, 0.25f);
  EXPECT_EQ(r->physicsWorld->updateSpeed, 60);

  ASSERT_EQ(r->storedLayers.count, 4);
  const RoomLayerRecord* layer = r->storedLayers.first;
  EXPECT_EQ(layer->id, 7);
  EXPECT_EQ(layer->kind, kLayerKindBackground);
  // A stored depth d becomes (d + 1) * 100: here 2 gives 300, and below -1 gives 0 and 5 gives
  // 600.
  EXPECT_EQ(layer->depth, 300);
  EXPECT_EQ(layer->visible, 1);
  ASSERT_EQ(layer->elementCount, 1);
  ASSERT_NE(layer->first->background, nullptr);
  EXPECT_EQ(layer->first->background->visible, 1);
  // A layer background is stretched by the same rule as a room background: 1024 / 256 = 4.
  EXPECT_EQ(layer->first->background->xscale, 4.0f);
  EXPECT_EQ(layer->first->background->blend, 0x00FF00u);
  EXPECT_FLOAT_EQ(layer->first->background->alpha, 127.0f / 255.0f);
  layer = layer->next;
  EXPECT_EQ(layer->kind, kLayerKindInstances);
  EXPECT_EQ(layer->depth, 0);
  ASSERT_EQ(layer->elementCount, 2);
  EXPECT_EQ(layer->first->instanceId, 100010);
  EXPECT_EQ(layer->last->instanceId, 100011);
  layer = layer->next;
  EXPECT_EQ(layer->kind, kLayerKindTiles);
  EXPECT_EQ(layer->depth, 600);
  // The whole tile list of a layer becomes one element that holds an array, so the element count
  // is 1 although there are two tiles.
  ASSERT_EQ(layer->elementCount, 1);
  EXPECT_EQ(layer->first->tileCount, 2);
  EXPECT_EQ(layer->first->tiles[1].id, 10000005);
  layer = layer->next;
  // A layer of kind 4 keeps its place in the list but gets no elements.
  EXPECT_EQ(layer->kind, 4);
  EXPECT_EQ(layer->elementCount, 0);
  // The result is the id of the layer that lists the instance, 8, and not its position in the
  // list. An instance that no layer lists gives -1.
  EXPECT_EQ(r->FindInstanceLayer(100011), 8);
  EXPECT_EQ(r->FindInstanceLayer(100012), -1);
}

// Two versions shape an entry independently: the bytecode version decides whether the physics
// words are there, and the entry version whether the layer word is. The cases cover the four
// combinations of the two.
TEST_F(RoomChunkTest, LayoutFollowsTheBytecodeAndEntryVersions) {
  struct Case {
    int bytecodeVersion;
    uint32_t entryVersion;
    bool physicsRead;
    // In these cases entry versions 0 and 1 have no layers and version 2 has them.
    bool layersRead;
  } cases[] = {
      {5, 0, false, false},   // 14 words
      {5, 2, false, true},    // the layer word without physics
      {6, 1, true, false},    // 22 words: what follows is the first list
      {15, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bytecode " << c.bytecodeVersion << " entry " << c.entryVersion);
    RoomFields r;
    r.entryVersion = c.entryVersion;
    // Physics and a layer are requested in each case, so a zero result can come from the layout
    // alone and not from an empty input.
    r.physics = true;
    r.gravityY = 10.0f;
    r.layers.resize(1);
    r.layers[0].instanceIds = {100001};
    r.instances.resize(1);
    ASSERT_TRUE(WriteAndLoad({r}, c.bytecodeVersion));
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->physics, c.physicsRead ? 1 : 0);
    EXPECT_EQ(room->gravityY, c.physicsRead ? 10 : 0);
    EXPECT_EQ(room->physicsWorld != nullptr, c.physicsRead);
    EXPECT_EQ(room->storedLayers.count, c.layersRead ? 1 : 0);
    // The instance list must be found whatever the layout, which shows that the optional words did
    // not shift the list offsets.
    EXPECT_EQ(room->instanceEntryCount, 1);
    // Empties the room table so that the next case starts from nothing.
    Room_FreeAll();
  }
}

// The room asks for code 3, but the test never marks code as present. The index is then dropped
// and loading still succeeds.
TEST_F(RoomChunkTest, WithoutCodeARoomHasNoCreationCode) {
  RoomFields r;
  r.creationCode = 3;
  ASSERT_TRUE(WriteAndLoad({r}));
  EXPECT_EQ(Room_Get(0)->creationCode, nullptr);
  EXPECT_EQ(Room_Get(0)->creationCodeText, nullptr);
}

// A missing room keeps its index. Other data refers to rooms by number, so "second" must stay room
// 2 and not move down to 1.
TEST_F(RoomChunkTest, ZeroOffsetsLeaveEmptySlots) {
  RoomFields a;
  a.name = "first";
  RoomFields gap;
  gap.present = false;
  RoomFields b;
  b.name = "second";
  // A caption that is absent reads back as null, which is different from an empty string.
  b.caption.reset();
  ASSERT_TRUE(WriteAndLoad({a, gap, b}));
  ASSERT_EQ(Room_Count(), 3);
  EXPECT_TRUE(Room_Exists(0));
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_EQ(Room_Get(1), nullptr);
  // An empty slot and an index past the end give the same placeholder name, so the name alone
  // cannot tell them apart.
  EXPECT_STREQ(Room_GetName(1), "<undefined>");
  EXPECT_STREQ(Room_GetName(7), "<undefined>");
  EXPECT_EQ(Room_Find("second"), 2);
  // The search is case-sensitive, and a miss gives -1.
  EXPECT_EQ(Room_Find("Second"), -1);
  EXPECT_EQ(Room_Get(2)->caption, nullptr);
}

TEST_F(RoomChunkTest, AnEmptyInstanceListMakesNoInstances) {
  // The object exists, so the lack of instances below can only come from the empty list.
  AddObject(0, "obj");
  ASSERT_TRUE(WriteAndLoad({RoomFields{}}));
  const CRoom* stored = Room_Get(0);
  EXPECT_EQ(stored->instanceEntryCount, 0);
  CRoom played;
  // Copying with true is the step that turns entries into instances. With no entries both the
  // active list and the list of created ids stay empty.
  played.CopyFrom(stored, true);
  EXPECT_EQ(played.activeList.count, 0);
  EXPECT_EQ(played.createdIdCount, 0);
}

// Each case damages a container of one full room; the reader must refuse it
// with a message naming the chunk, and read nothing outside it.
TEST_F(RoomChunkTest, DamagedEntriesAreLoadErrors) {
  // Two cases move the entry offset towards the end of the chunk. With 8 bytes left not even the
  // shortest entry of 14 words, 56 bytes, fits, and the offset itself is refused. With 60 bytes
  // left those words fit, but the longer entry written here, whose layer word sits at byte 88,
  // does not, and the reader reports that it runs past the end.
  struct Case {
    const char* name;
    const char* message;
    // Offsets count from the start of the container. At chunk lies the room count, at chunk + 4
    // the offset of the first entry, and at chunk - 4 the size of the chunk body. In the entry,
    // bytes 40, 44, 48 and 52 point to the background, view, instance and tile lists and byte 88
    // to the layers. A list starts with its count, so item 0 is at + 4 and item 1 at + 8.
    std::function<void(RoomChunkTest&, uint32_t chunk, uint32_t entry)> damage;
  } cases[] = {
      {"room count", "counts more rooms", [](RoomChunkTest& t, uint32_t chunk, uint32_t) { t.SetWord(chunk, 0x40000000); }},
      {"entry offset", "lies outside the chunk",
       [](RoomChunkTest& t, uint32_t chunk, uint32_t) { t.SetWord(chunk + 4, t.Word(chunk - 4) + chunk - 8); }},
      {"entry before the chunk", "lies outside the chunk",
       [](RoomChunkTest& t, uint32_t chunk, uint32_t) { t.SetWord(chunk + 4, 12); }},
      {"background count", "counts 1073741824 items",
       [](RoomChunkTest& t, uint32_t, uint32_t entry) { t.SetWord(t.Word(entry + 40), 0x40000000); }},
      {"nine backgrounds", "more than 8",
       [](RoomChunkTest& t, uint32_t, uint32_t entry) { t.SetWord(t.Word(entry + 40), 9); }},
      {"view item", "item 0 of its view list",
       [](RoomChunkTest& t, uint32_t chunk, uint32_t entry) {
         // Points view 0 at the last 8 bytes of the chunk. The offset is inside, but a whole view
         // does not fit there, so the check must cover the item's length and not just its start.
         t.SetWord(t.Word(entry + 44) + 4, chunk + t.Word(chunk - 4) - 8);
       }},
      {"instance item", "item 1 of its instance list",
       [](RoomChunkTest& t, uint32_t, uint32_t entry) { t.SetWord(t.Word(entry + 48) + 8, 0xFFFFFFF0u); }},
      {"tile list in another chunk", "tile list",
       [](RoomChunkTest& t, uint32_t, uint32_t entry) { t.SetWord(entry + 52, t.ChunkBody("STRG")); }},
      {"name", "name", [](RoomChunkTest& t, uint32_t, uint32_t entry) { t.SetWord(entry, 0xFFFFFFF0u); }},
      {"caption", "caption", [](RoomChunkTest& t, uint32_t, uint32_t entry) { t.SetWord(entry + 4, 0xFFFFFFFFu); }},
      {"layer list", "layer list", [](RoomChunkTest& t, uint32_t, uint32_t entry) { t.SetWord(entry + 88, 3); }},
      {"layer instance count", "counts 268435456 instances",
       [](RoomChunkTest& t, uint32_t, uint32_t entry) {
         // Word + 8 of the layer list is the second layer, the one with instances, and its word at
         // + 12 is the instance count. 0x10000000 is the 268435456 in the message.
         const uint32_t layers = t.Word(entry + 88);
         t.SetWord(t.Word(layers + 8) + 12, 0x10000000);
       }},
      {"layer tile list", "layer tile list",
       [](RoomChunkTest& t, uint32_t, uint32_t entry) {
         // Word + 12 of the layer list is the third layer, the one with tiles. Its word at + 12
         // points to the tile list, whose first word is overwritten here.
         const uint32_t layers = t.Word(entry + 88);
         t.SetWord(t.Word(t.Word(layers + 12) + 12), 77777);
       }},
      {"entry cut short", "runs past the end of the chunk",
       [](RoomChunkTest& t, uint32_t chunk, uint32_t) { t.SetWord(chunk + 4, chunk + t.Word(chunk - 4) - 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The damage is done in place, so each case needs a freshly built container.
    Load(Container({FullRoom()}));
    const uint32_t chunk = ChunkBody("ROOM");
    // The entry offset is read before the call, since some cases overwrite that very word.
    c.damage(*this, chunk, Word(chunk + 4));
    // Capturing has to begin before LoadRooms, which prints its message to standard output.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadRooms());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("The game data is damaged: the ROOM chunk"), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // A failed load must not leave a partly read room behind in the table.
    EXPECT_EQ(Room_Get(0), nullptr);
    Room_FreeAll();
  }
}

// Rooms that all point at one entry would multiply its lists; the reader
// stops once they ask for more than the chunk holds.
TEST_F(RoomChunkTest, SharedEntriesCannotMultiplyTheChunk) {
  // One room with 50 instances and three small ones. Pointing all four at the big entry asks for 4
  // * 50 = 200 instances from a chunk that holds 50.
  RoomFields big;
  big.instances.resize(50);
  std::vector<RoomFields> rooms(4, RoomFields{});
  rooms[0] = big;
  Load(Container(rooms));
  const uint32_t chunk = ChunkBody("ROOM");
  // The untouched container has to load first. That proves the later failure comes from the shared
  // offsets and not from the size of the big room.
  ASSERT_TRUE(LoadRooms());
  Room_FreeAll();
  // Slots 1 to 3 now repeat the offset of slot 0. Each offset is valid by itself, so only a
  // running total over the rooms can catch this.
  for (uint32_t i = 1; i < 4; ++i) SetWord(chunk + 4 + 4 * i, Word(chunk + 4));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(LoadRooms());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("more data than the chunk holds"), std::string::npos) << out;
}

// Goes the whole way from recipe text through the container to the room table. It also covers
// fields the recipe omits and a null room, which leaves slot 0 empty.
TEST_F(RoomChunkTest, ARecipeRoomReadsBack) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(mkgame::BuildFromRecipe(R"({"chunks": [
      {"tag": "GEN8", "version": 14, "room_order": [1]},
      {"tag": "ROOM", "version": 14, "rooms": [null, {
        "name": "rmStart", "caption": "Start", "width": 320, "height": 200, "speed": 15,
        "persistent": true, "colour": 255, "show_colour": false, "creation_code": -1,
        "views_enabled": true,
        "backgrounds": [{"visible": true, "index": 3, "x": 4, "hspeed": -1}],
        "views": [{"visible": true, "wview": 160, "hview": 100, "object": 0}],
        "instances": [{"x": 8, "y": 9, "object": 0, "id": 100005, "rotation": 30.5}],
        "tiles": [{"x": 1, "y": 2, "background": 3, "depth": 50, "id": 10000009}],
        "physics": {"gravity_x": 1, "gravity_y": -2.5, "pixels_to_metres": 0.5},
        "layers": [{"id": 4, "kind": "instances", "depth": 1, "instances": [100005]},
                   {"id": 5, "kind": "tiles", "tiles": [{"id": 3}]},
                   {"id": 6, "kind": "background", "background": {"index": 3, "colour": 4278190335}}]}]}]})",
                                      bytes, error))
      << error;
  // The version passed here matches the 14 in the recipe, since the layout of an entry depends on
  // it.
  Load(bytes, 14);
  ASSERT_TRUE(LoadRooms());
  const uint32_t header = ChunkBody("GEN8");
  // The room order is in the header chunk and not in the room chunk, so it is applied separately.
  // The word just before the body is the body's size.
  ASSERT_TRUE(GameData_ApplyHeader(g_gameData.bytes + header, Word(header - 4)));
  EXPECT_EQ(Room_First(), 1);
  EXPECT_FALSE(Room_Exists(0));
  const CRoom* r = Room_Get(1);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "rmStart");
  EXPECT_STREQ(r->caption, "Start");
  EXPECT_EQ(r->width, 320);
  EXPECT_EQ(r->speed, 15);
  EXPECT_EQ(r->persistent, 1);
  EXPECT_EQ(r->colour, 255u);
  EXPECT_EQ(r->showColour, 0);
  EXPECT_EQ(r->viewsEnabled, 1);
  // The recipe does not mention clear_display, so this is the default.
  EXPECT_EQ(r->clearDisplay, 1);
  EXPECT_EQ(r->backgrounds[0].index, 3);
  EXPECT_EQ(r->backgrounds[0].hspeed, -1.0f);
  EXPECT_EQ(r->views[0].wview, 160.0f);
  EXPECT_EQ(r->views[0].object, 0);
  ASSERT_EQ(r->instanceEntryCount, 1);
  EXPECT_EQ(r->instanceEntries[0].id, 100005);
  EXPECT_EQ(r->instanceEntries[0].rotation, 30.5f);
  ASSERT_EQ(r->tileEntryCount, 1);
  EXPECT_EQ(r->tileEntries[0].depth, 50);
  EXPECT_EQ(r->gravityX, 1);
  // Truncation goes towards zero: -2.5 gives -2, not -3.
  EXPECT_EQ(r->gravityY, -2);
  EXPECT_EQ(r->pixelsToMetres, 0.5f);
  ASSERT_EQ(r->storedLayers.count, 3);
  EXPECT_EQ(r->FindInstanceLayer(100005), 4);
  // The recipe's depth 1 becomes (1 + 1) * 100 = 200.
  EXPECT_EQ(r->storedLayers.first->depth, 200);
  EXPECT_EQ(r->storedLayers.first->next->first->tiles[0].id, 3);
  // The recipe's colour 4278190335 is 0xFF0000FF: the top byte gives alpha 255 / 255 = 1, the rest
  // the blend 0x0000FF.
  EXPECT_EQ(r->storedLayers.last->first->background->alpha, 1.0f);
  EXPECT_EQ(r->storedLayers.last->first->background->blend, 0xFFu);
}

// The cases above call LoadRooms directly. This one goes through GameData_ProcessChunks and checks
// that a refused room chunk makes the whole load fail, with its message still printed.
TEST_F(RoomChunkTest, TheLoaderFailsOnADamagedRoomChunk) {
  Load(Container({FullRoom()}));
  const uint32_t chunk = ChunkBody("ROOM");
  // Claims 1000 rooms in a chunk that was written with one.
  SetWord(chunk, 1000);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(GameData_ProcessChunks(g_gameData.bytes, g_gameData.size));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("the ROOM chunk counts more rooms"), std::string::npos) << out;
}

}  // namespace
