// 3D models: the text file they save to and load from, the recorders their
// draws make, what a draw puts on the screen and what it costs the device,
// and the script functions that reach them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/memory_manager.h"
#include "gfx/graphics_recorder.h"
#include "gfx/matrix.h"
#include "gfx/model.h"
#include "gfx/primitives.h"
#include "gfx/primitives3d.h"
#include "gfx/read_back.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "platform/gl_device.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/game_folder.h"
#include "support/run_process.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

// The text comes in a buffer the caller must release with MemoryManager_Free; it is copied by its
// reported size, not up to a terminator.
std::string Text(const Model3D* m) {
  size_t size = 0;
  char* text = Model_ToText(m, &size);
  std::string s(text, size);
  MemoryManager_Free(text);
  return s;
}

bool LoadText(Model3D* m, const std::string& text) {
  return Model_LoadFromBytes(m, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Binary mode keeps the CR LF pairs as they are on disk. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test starts with one fresh, empty model; the teardown also removes the others a test
// creates.
class Models : public ::testing::Test {
 protected:
  void SetUp() override { id_ = Model_Create(); }
  void TearDown() override { Model_DestroyAll(); }
  // Looked up on each call, since the id may have been destroyed or given to a new model in
  // between.
  Model3D* M() { return Model_Get(id_); }
  int id_ = -1;
};

// A line is the command's kind and ten fields of 11 characters with four decimals, whatever the
// kind uses. The vertex fills three, so z and the seven unused fields make the eight zeros; the
// integer colour 255 is written as 255.0000.
TEST_F(Models, TheFileHoldsAHeaderTheCountAndOneFixedWidthLinePerCommand) {
  EXPECT_EQ(Text(M()), "100\r\n0\r\n");
  Model_Vertex(id_, 1.5f, -2, 0);
  Model_VertexColour(id_, 0, 0, 0, 255, 0.5f);
  std::string zeros;
  for (int i = 0; i < 8; ++i) zeros += "     0.0000";
  EXPECT_EQ(Text(M()), "100\r\n2\r\n2     1.5000    -2.0000" + zeros +
                           "\r\n3     0.0000     0.0000     0.0000   255.0000     0.5000     0.0000     0.0000     "
                           "0.0000     0.0000     0.0000\r\n");
}

TEST_F(Models, LineEndsOfAnyKindAndBlankLinesLoadTheSame) {
  const char* texts[] = {
      "100\r\n2\r\n2 1.5 -2 0\r\n11 1 2 3 4 5 6 7 8 1 24\r\n",
      "100\n2\n2 1.5 -2 0\n11 1 2 3 4 5 6 7 8 1 24\n",
      "\n100\n\n\r\n2\n2 1.5 -2 0\r\n\r\n11 1 2 3 4 5 6 7 8 1 24",
  };
  // The first text's saved form is the reference; the others must save to exactly the same bytes.
  std::string first;
  for (const char* t : texts) {
    ASSERT_TRUE(LoadText(M(), t)) << t;
    ASSERT_EQ(M()->count, 2);
    if (first.empty()) first = Text(M());
    EXPECT_EQ(Text(M()), first) << t;
  }
  EXPECT_EQ(M()->commands[1].kind, MODEL_CYLINDER);
  EXPECT_EQ(M()->commands[1].values[8].i, 1);
  EXPECT_EQ(M()->commands[1].values[9].i, 24);
  EXPECT_EQ(M()->commands[0].values[1].f, -2.0f);
}

// The header line must be exactly 100: a trailing space or a further digit refuses the file. The
// count is read leniently: a missing, negative or non-numeric one gives 0, and "  +1xyz" gives 1.
TEST_F(Models, BadHeadersAreRefusedAndLeaveTheModelEmpty) {
  struct Case {
    const char* text;
    bool loads;
    int count;
  };
  const Case cases[] = {
      {"100 \r\n1\r\n2 1 2 3\r\n", false, 0},
      {"1000\r\n1\r\n2 1 2 3\r\n", false, 0},
      {"", false, 0},
      {"\r\n\r\n", false, 0},
      {"100", true, 0},
      {"100\r\n-3\r\n2 1 2 3\r\n", true, 0},
      {"100\r\nabc\r\n2 1 2 3\r\n", true, 0},
      {"100\r\n  +1xyz\r\n2 1 2 3\r\n", true, 1},
  };
  for (const Case& c : cases) {
    // Gives the model a command before each load, so that a count of 0 shows the load emptied it.
    Model_Block(id_, 0, 0, 0, 1, 1, 1, 1, 1);
    EXPECT_EQ(LoadText(M(), c.text), c.loads) << c.text;
    EXPECT_EQ(M()->count, c.count) << c.text;
  }
}

TEST_F(Models, ACountBeyondTheLinesOfTheFileIsCutToThem) {
  ASSERT_TRUE(LoadText(M(), "100\r\n2000000000\r\n2 1 2 3\r\n4 1 2\r\n"));
  EXPECT_EQ(M()->count, 2);
  // The array is sized by the two lines found, not by the two thousand million the file claims.
  EXPECT_EQ(M()->capacity, 2);
  // Fields a line lacks stay 0; junk ends the line's numbers.
  EXPECT_EQ(M()->commands[1].kind, MODEL_VERTEX_TEXTURE);
  EXPECT_EQ(M()->commands[1].values[1].f, 2.0f);
  EXPECT_EQ(M()->commands[1].values[2].f, 0.0f);
  ASSERT_TRUE(LoadText(M(), "100\r\n1\r\n3 1 2 x 4\r\n"));
  EXPECT_EQ(M()->commands[0].values[1].f, 2.0f);
  // The 4 stands after the junk, so it does not slip into the colour field.
  EXPECT_EQ(M()->commands[0].values[3].i, 0);
}

// Integer and float fields share the values array, so the loader has to know by kind which fields
// to store as integers: 8 and 9 of a cylinder, 8 of a coloured vertex with normal and texture, 8
// of an ellipsoid. Read as the wrong type, the bits would mean another number.
TEST_F(Models, SavedModelsLoadBackWithTheirIntegerFields) {
  TempFolder folder;
  Model_Cylinder(id_, 1, 2, 3, 4, 5, 6, 7, 8, 1, 24);
  Model_VertexNormalTextureColour(id_, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFF, 1);
  Model_Ellipsoid(id_, 0, 0, 0, 1, 1, 1, 1, 1, 30);
  const std::string path = folder / "m.txt";
  ASSERT_TRUE(Model_Save(id_, path.c_str()));
  const int other = Model_Create();
  ASSERT_TRUE(Model_Load(other, path.c_str()));
  ASSERT_EQ(Model_Get(other)->count, 3);
  const Model3DCommand& c = Model_Get(other)->commands[0];
  EXPECT_EQ(c.kind, MODEL_CYLINDER);
  EXPECT_EQ(c.values[8].i, 1);
  EXPECT_EQ(c.values[9].i, 24);
  EXPECT_EQ(c.values[6].f, 7.0f);
  EXPECT_EQ(Model_Get(other)->commands[1].values[8].i, 0xFFFFFF);
  EXPECT_EQ(Model_Get(other)->commands[2].values[8].i, 30);
  EXPECT_EQ(Text(Model_Get(other)), Text(M()));
  // A folder that does not exist cannot take the file; a missing file loads
  // nothing and empties the model.
  EXPECT_FALSE(Model_Save(id_, (folder / "none/m.txt").c_str()));
  EXPECT_FALSE(Model_Load(other, (folder / "missing.txt").c_str()));
  EXPECT_EQ(Model_Get(other)->count, 0);
  EXPECT_FALSE(Model_Save(9999, path.c_str()));
  EXPECT_FALSE(Model_Load(-1, path.c_str()));
}

TEST_F(Models, IdsAreReusedAndTheCommandArrayStartsAt32) {
  Model_Vertex(id_, 0, 0, 0);
  EXPECT_EQ(M()->capacity, 32);
  // With the one above this makes 33 commands, one more than fits in 32, so the array doubles.
  for (int i = 0; i < 32; ++i) Model_Vertex(id_, 0, 0, 0);
  EXPECT_EQ(M()->capacity, 64);
  // A second live model keeps its own id, so the next create must fill the gap the destroyed one
  // leaves.
  const int second = Model_Create();
  Model_Destroy(id_);
  EXPECT_EQ(Model_Get(id_), nullptr);
  EXPECT_EQ(Model_Create(), id_);
  EXPECT_NE(second, id_);
  EXPECT_EQ(Model_Get(id_)->count, 0);
  // Commands for ids with no model go nowhere.
  Model_Vertex(-1, 0, 0, 0);
  Model_Vertex(5000, 0, 0, 0);
  Model_Draw(5000, 0, 0, 0, -1);
}

// The first draw with a texture records the commands; later draws with it replay that recorder. A
// vertex without its own colour is stored with bit 0 clear, one with its own colour with the low
// red bit set, so 0x00FF00 becomes 0xFF01FF00. This keeps the two apart when the draw colour
// changes.
TEST_F(Models, EachTextureGetsItsOwnRecorderAndColourChangesRecolourOnlyFollowingVertices) {
  Graphics_SetAlpha(1.0f);
  Graphics_SetColour(0x0000FF);
  Model_PrimitiveBegin(id_, DEVPT_TRIANGLELIST);
  Model_Vertex(id_, 0, 0, 0);
  Model_VertexColour(id_, 1, 0, 0, 0x00FF00, 1);
  Model_Vertex(id_, 0, 1, 0);
  Model_PrimitiveEnd(id_);
  Model_Draw(id_, 0, 0, 0, -1);
  Model_Draw(id_, 0, 0, 0, 7);
  Model_Draw(id_, 0, 0, 0, -1);
  // Three draws but two textures, -1 and 7: the third draw finds the recorder of the first.
  EXPECT_EQ(M()->recorderCount, 2);
  GraphicsRecorder* r = M()->first;
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->lists[RECORDER_TRIANGLES].count, 3);
  // Held across the next draw: recolouring changes the vertices in place, so the pointer sees the
  // new colours.
  const SVertexNormalTexColour* v = r->lists[RECORDER_TRIANGLES].vertices;
  EXPECT_EQ(v[0].colour, 0xFFFF0000u & ~1u);
  EXPECT_EQ(v[1].colour, 0xFF01FF00u);

  Graphics_SetColour(0xFF0000);  // blue
  Model_Draw(id_, 0, 0, 0, -1);
  // Blue is 0xFF0000FF, and clearing bit 0 makes it 0xFF0000FE.
  EXPECT_EQ(v[0].colour, 0xFF0000FEu);
  EXPECT_EQ(v[2].colour, 0xFF0000FEu);
  EXPECT_EQ(v[1].colour, 0xFF01FF00u);

  // Commands added after a draw appear only for textures not drawn with yet.
  Model_Block(id_, 0, 0, 0, 1, 1, 1, 1, 1);
  Model_Draw(id_, 0, 0, 0, -1);
  EXPECT_EQ(r->lists[RECORDER_TRIANGLES].count, 3);
  Model_Draw(id_, 0, 0, 0, 8);
  // Texture 8 is new, so its recorder takes the whole command list: the triangle's 3 vertices and
  // the block's 6 faces of 2 triangles, 36 vertices.
  EXPECT_EQ(M()->last->lists[RECORDER_TRIANGLES].count, 3 + 36);
  // Clearing drops the recorders too, so r and v must not be used after this.
  Model_Clear(id_);
  EXPECT_EQ(M()->recorderCount, 0);
  EXPECT_EQ(M()->first, nullptr);
}

TEST_F(Models, AModelWithOnlyOwnColoursRecordsColourZero) {
  Model_PrimitiveBegin(id_, DEVPT_POINTLIST);
  Model_VertexColour(id_, 0, 0, 0, 0x123456, 1);
  Model_PrimitiveEnd(id_);
  Model_Draw(id_, 0, 0, 0, -1);
  ASSERT_NE(M()->first, nullptr);
  EXPECT_EQ(M()->first->colour, 0u);
  // The draw must detach its recorder from the builder, or later primitives would be recorded
  // instead of drawn.
  EXPECT_EQ(D3D_Primitive().recorder, nullptr);
}

// Draws in 3D mode on a real device, with one unit to a pixel, a black screen and opaque red as
// the draw colour.
class ModelPixels : public GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDevice());
    ASSERT_TRUE(D3D_SetMode(true));
    D3D_SetProjectionOrtho(0, 0, kWidth, kHeight, 0);
    Graphics_Clear(0xFF000000);
    Graphics_SetAlpha(1.0f);
    Graphics_SetColour(0x0000FF);
  }
  // The transform and the mode are global, so they are reset here, before the base class ends its
  // own part.
  void TearDown() override {
    Model_DestroyAll();
    D3D_TransformSetIdentity();
    D3D_SetMode(false);
    GfxTest::TearDown();
  }
};

TEST_F(ModelPixels, ARedBlockHasARedCentre) {
  D3D_DrawBlock(16, 16, -10, 48, 48, 10, -1, 1, 1);
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(32, 32), 0xFF0000u);
  EXPECT_EQ(image.Rgb(4, 4), 0u);
  EXPECT_EQ(image.Rgb(60, 32), 0u);
}

// A recorder keeps one list each for triangles, lines and points, and this model fills all three,
// so a draw costs three calls at most however many commands it has.
TEST_F(ModelPixels, AModelDrawsWhereItIsPutWithAtMostThreeDrawCalls) {
  const int id = Model_Create();
  Model_Block(id, 0, 0, -5, 8, 8, 5, 1, 1);
  Model_PrimitiveBegin(id, DEVPT_LINELIST);
  Model_Vertex(id, 0, 20, 0);
  Model_Vertex(id, 8, 20, 0);
  Model_PrimitiveEnd(id);
  Model_PrimitiveBegin(id, DEVPT_POINTLIST);
  Model_Vertex(id, 0, 30, 0);
  Model_PrimitiveEnd(id);
  Model_Draw(id, 40, 10, 0, -1);
  // Sends off what the first draw left pending, so that the statistics count only the three draws
  // that follow.
  GraphicsFlush();
  Device_ResetStats();
  for (int i = 0; i < 3; ++i) Model_Draw(id, 10, 10, 0, -1);
  GraphicsFlush();
  EXPECT_EQ(Device_GetStats().drawCalls, 3u * 3u);
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(14, 14), 0xFF0000u);
  EXPECT_EQ(image.Rgb(44, 14), 0xFF0000u);
  EXPECT_EQ(image.Rgb(30, 14), 0u);
  // The world transform applies after the model's own move: a world scale of
  // 2 puts the block drawn at (10, 0) at 20 to 36.
  Graphics_Clear(0xFF000000);
  D3D_TransformSetScaling(2, 2, 1);
  Model_Draw(id, 10, 0, 0, -1);
  const Image scaled = ReadScreen();
  EXPECT_EQ(scaled.Rgb(24, 8), 0xFF0000u);
  // Tells the two orders apart: scaling before the move would put the block at 10 to 26, which
  // covers x = 14.
  EXPECT_EQ(scaled.Rgb(14, 8), 0u);
}

// The script functions, with the save area and program folder of a game.
class ModelFunctions : public GameFolderTest {
 protected:
  // Empties the function table first, so that only the functions registered here can be called.
  void SetUp() override {
    GameFolderTest::SetUp();
    Function_FreeTable();
    InitD3DPrimitiveFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    Model_DestroyAll();
    GameFolderTest::TearDown();
  }
};

TEST_F(ModelFunctions, SaveWritesUnderTheSaveAreaAndLoadPrefersItToTheProgramFolder) {
  const double id = CallReal("d3d_model_create", {});
  CallFunction("d3d_model_vertex_colour", {id, 1, 2, 3, 16777215.5, 1});
  // Halves round to even: the colour passed is 16777216.
  EXPECT_EQ(Model_Get(static_cast<int>(id))->commands[0].values[3].i, 16777216);
  // A save that works returns -1, just as one with wrong arguments does, so the file's content is
  // the proof.
  EXPECT_EQ(CallReal("d3d_model_save", {id, "models/a.txt"}), -1.0);
  EXPECT_EQ(ReadFile(Save("models/a.txt")).substr(0, 8), "100\r\n1\r\n");

  {
    // The inner block closes the stream, which writes the file out before the load reads it. This
    // copy holds two commands and the one in the save area three, so the count tells which was
    // loaded.
    std::ofstream bundle(game_ / "b.txt", std::ios::binary);
    bundle << "100\n2\n2 1 1 1\n2 2 2 2\n";
  }
  EXPECT_EQ(CallReal("d3d_model_load", {id, "b.txt"}), 1.0);
  EXPECT_EQ(Model_Get(static_cast<int>(id))->count, 2);
  {
    std::ofstream save(Save("b.txt"), std::ios::binary);
    save << "100\n3\n2 1 1 1\n2 2 2 2\n2 3 3 3\n";
  }
  EXPECT_EQ(CallReal("d3d_model_load", {id, "b.txt"}), 1.0);
  EXPECT_EQ(Model_Get(static_cast<int>(id))->count, 3);

  ErrorCapture capture;
  EXPECT_EQ(CallReal("d3d_model_load", {id, "nothing.txt"}), 0.0);
  EXPECT_NE(capture.Take().find("d3d_model_load - unable to find file nothing.txt\n"), std::string::npos);
  // The model keeps its commands here, whereas Model_Load on a missing path empties it.
  EXPECT_EQ(Model_Get(static_cast<int>(id))->count, 3);
  // Arguments of the wrong kinds: nothing happens.
  EXPECT_EQ(CallReal("d3d_model_load", {"0", "b.txt"}), -1.0);
  EXPECT_EQ(CallReal("d3d_model_load", {id, 3}), -1.0);
  EXPECT_EQ(CallReal("d3d_model_save", {id, 3}), -1.0);
  EXPECT_EQ(Model_Get(static_cast<int>(id))->count, 3);
}

TEST_F(ModelFunctions, ClosedIsAFlagFromOneHalfAndNonRealNumbersReadByValue) {
  GraphicsRecorder recorder;
  // Sends finished primitives to this local recorder. It must be detached before the function
  // returns, or the builder would keep a pointer to a dead object.
  D3D_Primitive().recorder = &recorder;
  CallFunction("d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 0.49, 4});
  // Four steps give 8 side triangles; from 0.5 on, the closed flag adds two caps of 4.
  EXPECT_EQ(recorder.lists[RECORDER_TRIANGLES].count, 3 * 8);
  // Empties the lists, so that each count below covers one shape only.
  GraphicsRecorder_Free(&recorder);
  CallFunction("d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 0.5, TestValue::OfKind(VALUE_INT32, 4)});
  EXPECT_EQ(recorder.lists[RECORDER_TRIANGLES].count, 3 * (8 + 4 + 4));
  GraphicsRecorder_Free(&recorder);
  // A string where a number belongs reads as 0, an int64 by its value.
  CallFunction("d3d_draw_block", {"10", TestValue::OfKind(VALUE_INT64, 7), 0, 20, 20, 20, -1, 1, 1});
  ASSERT_EQ(recorder.lists[RECORDER_TRIANGLES].count, 36);
  EXPECT_EQ(recorder.lists[RECORDER_TRIANGLES].vertices[0].x, 0.0f);
  EXPECT_EQ(recorder.lists[RECORDER_TRIANGLES].vertices[0].y, 7.0f);
  GraphicsRecorder_Free(&recorder);
  D3D_Primitive().recorder = nullptr;

  const double id = CallReal("d3d_model_create", {});
  CallFunction("d3d_model_cylinder", {id, 0, 0, 0, 1, 1, 1, 1, 1, 0.5, 24});
  CallFunction("d3d_model_cone", {id, 0, 0, 0, 1, 1, 1, 1, 1, 0.49, 2.5});
  const Model3D* m = Model_Get(static_cast<int>(id));
  ASSERT_EQ(m->count, 2);
  EXPECT_EQ(m->commands[0].values[8].i, 1);
  EXPECT_EQ(m->commands[1].values[8].i, 0);
  // The 2.5 steps round to the even 2.
  EXPECT_EQ(m->commands[1].values[9].i, 2);
}

}  // namespace
