// Vertex formats and vertex buffers as the game's code reaches them: format
// ids and layouts, the checked and unchecked writers, the messages of the
// argument checks, formats deleted under a builder, and the conversions
// between buffers and vertex buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_startup.h"
#include "gfx/gfx_startup.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_format.h"
#include "gfx/vertex_functions.h"
#include "platform/gl_device.h"
#include "support/error_capture.h"
#include "support/function_call.h"

namespace {

// Drives the vertex and buffer functions by name through the function table and then looks at the
// C++ objects behind the ids they return. A typical run opens a format, adds elements and ends it
// for an id, begins a builder on that id, writes each element, ends it, and compares counts, sizes
// or raw bytes. The function table, format table, builders and buffers are shared by the whole
// process, so they are rebuilt before each test and emptied after it. Failures are read as message
// text through ErrorCapture, whose Take also clears what it returns.
class VertexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty table, so the names a test can call are the ones registered by the
    // three calls below.
    Function_FreeTable();
    InitBufferFunctions();
    InitVertexBufferFunctions();
    InitVertexFormatFunctions();
  }
  void TearDown() override {
    // Emptying the tables between tests is what lets a test expect fixed ids, such as 16777216 for
    // its first format.
    VertexBuilder_FreeAll();
    VertexFormat_Reset();
    Buffer_FreeAll();
    Function_FreeTable();
  }

  // Results come back as doubles, the number type of the calls, so ids need a cast before they
  // reach the C++ lookups. A failed call still returns a number, commonly -1, and the reason has
  // to be read from the capture.
  static double Call(const char* name, const std::vector<TestValue>& args = {}) {
    const TestValue r = CallFunction(name, args);
    return r.Real();
  }

  // A format of position, colour and texture coordinate (stride 20).
  static double PositionColourUv() {
    // Only one format can be open at a time, so this must not be called between another begin and
    // end. The order of the adds fixes the offsets: position at 0 (two floats), colour at 8 (four
    // bytes), texture coordinate at 12 (two floats).
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_textcoord");
    return Call("vertex_format_end");
  }

  // A builder holding n vertices of the format, written through the checked writers.
  static double Filled(double format, int n) {
    // The format must hold exactly the three elements written here: a missing one makes a writer
    // report an error, and an extra one leaves the vertex unfinished, so vertex_end refuses.
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, format});
    for (int i = 0; i < n; ++i) {
      // Positions differ from vertex to vertex, (0, 0.5), (1, 1.5) and so on, so a copy that
      // starts at the wrong vertex shows up in a byte comparison.
      Call("vertex_position", {vb, i, i + 0.5});
      Call("vertex_colour", {vb, 0x0000FF, 0.5});
      Call("vertex_texcoord", {vb, 0.25, 0.75});
    }
    Call("vertex_end", {vb});
    return vb;
  }

  // Gives null once the index has been deleted. Tests look the builder up again for each check
  // rather than keep a pointer across calls that may grow or free it.
  static VertexBuilder* Builder(double index) { return VertexBuilder_Get(static_cast<int64_t>(index)); }
};

TEST_F(VertexTest, RegistersEveryName) {
  const char* const names[] = {
      "vertex_format_begin", "vertex_format_add_position", "vertex_format_add_position_3d",
      "vertex_format_add_colour", "vertex_format_add_normal", "vertex_format_add_textcoord",
      "vertex_format_add_custom", "vertex_format_end", "vertex_format_delete", "vertex_create_buffer",
      "vertex_create_buffer_ext", "vertex_delete_buffer", "vertex_begin", "vertex_end", "vertex_position",
      "vertex_position_3d", "vertex_colour", "vertex_argb", "vertex_texcoord", "vertex_normal", "vertex_float1",
      "vertex_float2", "vertex_float3", "vertex_float4", "vertex_ubyte4", "vertex_submit", "vertex_freeze",
      "vertex_get_number", "vertex_get_buffer_size", "vertex_create_buffer_from_buffer",
      "vertex_create_buffer_from_buffer_ext", "buffer_create_from_vertex_buffer",
      "buffer_create_from_vertex_buffer_ext", "buffer_copy_from_vertex_buffer"};
  for (const char* name : names) {
    int id = -1;
    // An EXPECT with the name attached lets the loop go on, so one run lists each name that is not
    // registered.
    EXPECT_TRUE(Function_Find(name, &id)) << name;
  }
}

TEST_F(VertexTest, FormatLaysOutElementsAndTakesIdsFromFreedSlots) {
  const double first = PositionColourUv();
  // Format ids start at 16777216 (2 to the power 24), well away from small numbers such as buffer
  // indices. The slot is the id minus this base.
  EXPECT_EQ(first, 16777216);
  const VertexFormat* f = VertexFormat_Get(16777216);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->elements.size(), 3u);
  EXPECT_EQ(f->elements[0].offset, 0);
  EXPECT_EQ(f->elements[1].offset, 8);
  EXPECT_EQ(f->elements[2].offset, 12);
  EXPECT_EQ(f->stride, 20);
  // The mask has one bit for each element, so three elements give binary 111, which is 7. It is
  // the pattern a vertex reaches when nothing is left to write.
  EXPECT_EQ(f->elementMask, 7u);
  // The device side has to agree with the format: the declaration carries the layout flag, and the
  // stride looked up through it is the same 20 bytes.
  EXPECT_NE(f->declaration & DEVFVF_LAYOUT, 0u);
  EXPECT_EQ(Device_FormatStride(f->declaration), 20u);
  EXPECT_EQ(PositionColourUv(), 16777217);
  EXPECT_EQ(Call("vertex_format_delete", {first}), -1);
  EXPECT_EQ(VertexFormat_Get(16777216), nullptr);
  // With slot 0 freed and slot 1 still in use, the next format takes slot 0 again, so an id held
  // after a delete can come to name another format.
  EXPECT_EQ(PositionColourUv(), 16777216);
  // Ids below the base or past the table name nothing.
  EXPECT_EQ(VertexFormat_Get(0), nullptr);
  EXPECT_EQ(VertexFormat_Get(16777216 + 5), nullptr);
}

TEST_F(VertexTest, FormatFunctionsReportMisuse) {
  ErrorCapture capture;
  EXPECT_EQ(Call("vertex_format_end"), -1);
  EXPECT_NE(capture.Take().find("vertex_format_end(): Can't end format, you haven't started one yet."),
            std::string::npos);
  Call("vertex_format_add_normal");
  EXPECT_NE(capture.Take().find("vertex_format_add_normal(): haven't started a new format."), std::string::npos);
  Call("vertex_format_begin");
  // The second begin is refused, but the format opened by the first stays open, and the rest of
  // the test adds to it.
  Call("vertex_format_begin");
  EXPECT_NE(capture.Take().find("vertex_format_begin(): Can't start a new format, still creating another one."),
            std::string::npos);
  Call("vertex_format_add_position", {1});
  EXPECT_NE(capture.Take().find("vertex_format_add_position(): Illegal argument count"), std::string::npos);
  const struct {
    std::vector<TestValue> args;
    const char* message;
  } custom[] = {
      {{"x", 1}, "vertex_format_add_custom(): incorrect formats."},
      {{7, 1}, "vertex_format_add_custom(): illegal types"},
      {{0, 1}, "vertex_format_add_custom(): illegal types"},
      {{1, 15}, "vertex_format_add_custom(): illegal usage"},
      {{1}, "vertex_format_add_custom(): Illegal argument count"},
  };
  for (const auto& c : custom) {
    Call("vertex_format_add_custom", c.args);
    EXPECT_NE(capture.Take().find(c.message), std::string::npos) << c.message;
  }
  // 32 elements fit; the 33rd is refused by the function that asked.
  for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", {1, 4});
  EXPECT_EQ(capture.Take().find("Too many"), std::string::npos);
  Call("vertex_format_add_normal");
  EXPECT_NE(capture.Take().find("vertex_format_add_normal(): Too many elements"), std::string::npos);
  const double id = Call("vertex_format_end");
  ASSERT_NE(VertexFormat_Get(static_cast<int64_t>(id)), nullptr);
  EXPECT_EQ(VertexFormat_Get(static_cast<int64_t>(id))->elements.size(), 32u);
  // 32 elements use each bit of a 32-bit mask, which is why a 33rd has no place.
  EXPECT_EQ(VertexFormat_Get(static_cast<int64_t>(id))->elementMask, 0xFFFFFFFFu);
}

TEST_F(VertexTest, FormatDeleteChecksAreFatalAndUnknownIdsAreIgnored) {
  ErrorCapture capture;
  // These messages have the form "name: text", while the other format functions write "name():
  // text", so the strings must be matched as they are.
  Call("vertex_format_delete");
  EXPECT_NE(capture.Take().find("vertex_format_delete: Illegal argument count"), std::string::npos);
  Call("vertex_format_delete", {"a"});
  EXPECT_NE(capture.Take().find("vertex_format_delete: Illegal argument type"), std::string::npos);
  const double id = PositionColourUv();
  Call("vertex_format_delete", {12345});
  // Take has already cleared the two earlier messages, so an empty string here means that the
  // unknown id 12345 raised nothing.
  EXPECT_EQ(capture.Take(), "");
  EXPECT_NE(VertexFormat_Get(static_cast<int64_t>(id)), nullptr);
}

TEST_F(VertexTest, RepeatedUsagesMakeOneLayout) {
  // Two texture coordinates and blend weights of codes 5 and 6 (which meet in
  // one device usage) lay out one after the other; which texture coordinate
  // the shader reads is seen on the device (vertex_draw_test).
  Call("vertex_format_begin");
  // Two elements of two floats and two of one float give 8 + 8 + 4 + 4 = 24 bytes.
  Call("vertex_format_add_custom", {2, 4});
  Call("vertex_format_add_custom", {2, 4});
  Call("vertex_format_add_custom", {1, 5});
  Call("vertex_format_add_custom", {1, 6});
  const double id = Call("vertex_format_end");
  const VertexFormat* f = VertexFormat_Get(static_cast<int64_t>(id));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->stride, 24);
  EXPECT_NE(f->declaration, 0u);
  // A stride of 24 from the device shows that the repeated usages were kept as separate elements
  // and not merged.
  EXPECT_EQ(Device_FormatStride(f->declaration), 24u);
}

TEST_F(VertexTest, CheckedWritersFillElementsInAnyOrder) {
  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  const double format = Call("vertex_format_end");
  const double a = Call("vertex_create_buffer");
  const double b = Call("vertex_create_buffer");
  Call("vertex_begin", {a, format});
  Call("vertex_begin", {b, format});
  // Builder a is written in format order and builder b in reverse. Each writer finds its element's
  // own offset, so both blocks must end up with the same 12 bytes.
  Call("vertex_position", {a, 1.5, -2});
  Call("vertex_colour", {a, 0x0000FF, 0.5});
  Call("vertex_colour", {b, 0x0000FF, 0.5});
  Call("vertex_position", {b, 1.5, -2});
  Call("vertex_end", {a});
  Call("vertex_end", {b});
  EXPECT_EQ(Call("vertex_get_number", {a}), 1);
  // The vertex is 8 bytes of position and 4 of colour. Asserting this first keeps the comparisons
  // below within bytes that were written.
  ASSERT_EQ(Builder(a)->writeOffset, 12u);
  EXPECT_EQ(std::memcmp(Builder(a)->data, Builder(b)->data, 12), 0);
  float xy[2];
  uint32_t colour;
  std::memcpy(xy, Builder(a)->data, 8);
  std::memcpy(&colour, Builder(a)->data + 8, 4);
  EXPECT_EQ(xy[0], 1.5f);
  EXPECT_EQ(xy[1], -2.0f);
  // The colour argument has red in its low byte, and the stored word has alpha on top, then red,
  // green and blue. Red 0xFF moves to bits 16 to 23, and alpha 0.5 * 255 = 127.5 is cut to 127, or
  // 0x7F.
  EXPECT_EQ(colour, 0x7FFF0000u);
}

TEST_F(VertexTest, WritersStoreTheirBytes) {
  Call("vertex_format_begin");
  Call("vertex_format_add_custom", {5, 2});  // argb
  Call("vertex_format_add_custom", {6, 5});  // ubyte4
  Call("vertex_format_add_custom", {4, 5});  // float4
  Call("vertex_format_add_normal");
  const double format = Call("vertex_format_end");
  const double vb = Call("vertex_create_buffer");
  Call("vertex_begin", {vb, format});
  // The value lies above 32 bits on purpose: only the low 32 bits are stored, so the added
  // 4294967296 disappears and 0x80112233 remains.
  Call("vertex_argb", {vb, 4294967296.0 + 0x80112233});
  // Each argument is cut to a whole number and then to its low byte: 258 becomes 2, -1 becomes
  // 0xFF and 3.9 becomes 3.
  Call("vertex_ubyte4", {vb, 1, 258, -1, 3.9});
  Call("vertex_float4", {vb, 1, 2, 3, 0.1});
  Call("vertex_normal", {vb, 0, 0, -1});
  Call("vertex_end", {vb});
  ASSERT_EQ(Call("vertex_get_number", {vb}), 1);
  const uint8_t* d = Builder(vb)->data;
  uint32_t argb;
  std::memcpy(&argb, d, 4);
  EXPECT_EQ(argb, 0x80112233u);
  EXPECT_EQ(d[4], 1);
  EXPECT_EQ(d[5], 2);
  EXPECT_EQ(d[6], 0xFF);
  EXPECT_EQ(d[7], 3);
  float f[7];
  // The colour word and the four bytes take offsets 0 to 7, so the floats start at 8. f[0] to f[3]
  // are the float4 and f[4] to f[6] the normal, which makes f[6] its z.
  std::memcpy(f, d + 8, sizeof f);
  EXPECT_EQ(f[3], 0.1f);
  EXPECT_EQ(f[6], -1.0f);
}

TEST_F(VertexTest, ColourWordClampsAlpha) {
  EXPECT_EQ(Vertex_ColourWord(0x0000FF, 0.5), 0x7FFF0000u);
  // Alpha 2.0 is held at 0xFF and -1.0 at 0x00 instead of spilling into the colour bits. The
  // colour bytes are reversed, 0x123456 to 0x563412.
  EXPECT_EQ(Vertex_ColourWord(0x123456, 2.0), 0xFF563412u);
  EXPECT_EQ(Vertex_ColourWord(0x123456, -1.0), 0x00563412u);
}

TEST_F(VertexTest, CheckedWritersReportWhatIsWrong) {
  ErrorCapture capture;
  const double format = PositionColourUv();
  const double vb = Call("vertex_create_buffer");
  // The builder exists but has not been begun, so there is no format to write against and the
  // write is refused.
  Call("vertex_position", {vb, 1, 2});
  EXPECT_NE(capture.Take().find("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"),
            std::string::npos);
  Call("vertex_begin", {vb, format});
  const struct {
    const char* name;
    std::vector<TestValue> args;
    const char* message;
  } cases[] = {
      {"vertex_position", {vb, 1}, "VERTEX BUILDER: Illegal argument count"},
      {"vertex_position", {vb, "1", 2}, "VERTEX BUILDER: Illegal argument type"},
      {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_normal", {vb, 1, 2, 3}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"vertex_float3", {vb, 1, 2, 3}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
  };
  // The refused writes must leave the open vertex untouched; the two vertex_float2 calls after the
  // loop rely on both two-float elements still being free.
  for (const auto& c : cases) {
    Call(c.name, c.args);
    EXPECT_NE(capture.Take().find(c.message), std::string::npos) << c.name << " " << c.message;
  }
  // vertex_float2 fills the first two-float element: the position, then the
  // texture coordinate; a third finds both written.
  Call("vertex_float2", {vb, 1, 2});
  Call("vertex_float2", {vb, 3, 4});
  EXPECT_EQ(capture.Take(), "");
  Call("vertex_position", {vb, 1, 2});
  EXPECT_NE(capture.Take().find("VERTEX BUILDER: element already written, must write the whole vertex first\n\n"),
            std::string::npos);
  // Position and texture coordinate are written but the colour is not, so the end is refused and
  // the builder stays open. The vertex can then still be completed below.
  Call("vertex_end", {vb});
  EXPECT_NE(capture.Take().find("vertex_end: Must finish writing vertex before end."), std::string::npos);
  // vertex_argb fills the element added by vertex_format_add_colour, since both store one colour
  // word. It completes the vertex, which is counted at once, before vertex_end.
  Call("vertex_argb", {vb, 4294967295.0});
  EXPECT_EQ(Call("vertex_get_number", {vb}), 1);
  float uv[2];
  std::memcpy(uv, Builder(vb)->data + 12, 8);
  // The second vertex_float2 call, with 3 and 4, went to the texture coordinate at offset 12.
  EXPECT_EQ(uv[0], 3.0f);
  Call("vertex_end", {vb});
  EXPECT_EQ(capture.Take(), "");
}

TEST_F(VertexTest, BuilderFunctionsReportWhatIsWrong) {
  ErrorCapture capture;
  const double format = PositionColourUv();
  // The builder is finished and holds vertices, so the submit cases fail on their own bad argument
  // and not on the builder's state.
  const double vb = Filled(format, 3);
  const struct {
    const char* name;
    std::vector<TestValue> args;
    const char* message;
  } cases[] = {
      {"vertex_begin", {vb, 16777216 + 40}, "vertex_begin: Illegal vertex format specified."},
      {"vertex_begin", {vb, 3}, "vertex_begin: Illegal vertex format specified."},
      {"vertex_begin", {50, format}, "vertex_begin: Illegal vertex buffer specified."},
      {"vertex_begin", {vb}, "vertex_begin: Illegal argument count"},
      {"vertex_end", {"x"}, "vertex_end: Illegal argument type"},
      {"vertex_submit", {vb, 6, -1}, "vertex_submit: Primitive type error."},
      {"vertex_submit", {vb, 0, -1}, "vertex_submit: Primitive type error."},
      {"vertex_submit", {vb, 4}, "vertex_submit: Illegal argument count"},
      {"vertex_submit", {vb, 4, "t"}, "vertex_submit: Illegal argument type"},
      {"vertex_submit", {77, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
      {"vertex_delete_buffer", {77}, "vertex_delete_buffer: Invalid vertex buffer specified"},
      {"vertex_get_number", {77}, "vertex_get_number: specified vertex buffer doesn't exists"},
      {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
      {"vertex_freeze", {77}, "vertex_freeze: Illegal vertex buffer specified."},
  };
  for (const auto& c : cases) {
    Call(c.name, c.args);
    EXPECT_NE(capture.Take().find(c.message), std::string::npos) << c.name << " " << c.message;
  }
  // This builder has not been begun or ended, so submit refuses it even though the index is good.
  // After the begin below it is open, which freeze refuses in turn.
  const double empty = Call("vertex_create_buffer");
  Call("vertex_submit", {empty, 4, -1});
  EXPECT_NE(capture.Take().find("vertex_submit: Must finish with vertex_end() before submitting."),
            std::string::npos);
  Call("vertex_begin", {empty, format});
  Call("vertex_freeze", {empty});
  EXPECT_NE(capture.Take().find("vertex_freeze: must end the vertex builder first"), std::string::npos);
  EXPECT_EQ(Call("vertex_get_buffer_size", {77}), -1);
  EXPECT_NE(capture.Take().find("Vertex Buffer index is out of range"), std::string::npos);
}

TEST_F(VertexTest, BuffersGrowAndAreDeleted) {
  const double format = PositionColourUv();
  const double vb = Call("vertex_create_buffer_ext", {10});
  // A request for 10 bytes is raised to the smallest block, 256.
  EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), 256);
  Call("vertex_begin", {vb, format});
  for (int i = 0; i < 100; ++i) {
    Call("vertex_position", {vb, i, i});
    Call("vertex_colour", {vb, 0xFFFFFF, 1});
    Call("vertex_texcoord", {vb, 0, 0});
  }
  Call("vertex_end", {vb});
  EXPECT_EQ(Call("vertex_get_number", {vb}), 100);
  // 100 vertices of 20 bytes need 2000 bytes, so the 256-byte block has to grow while vertices are
  // being written.
  EXPECT_GE(Call("vertex_get_buffer_size", {vb}), 2000);
  float x;
  // The last vertex starts at 99 * 20 = 1980. Finding its x intact shows that late writes landed
  // in the grown block.
  std::memcpy(&x, Builder(vb)->data + 99 * 20, 4);
  EXPECT_EQ(x, 99.0f);
  // A new begin keeps the block and starts again.
  const double capacity = Call("vertex_get_buffer_size", {vb});
  Call("vertex_begin", {vb, format});
  EXPECT_EQ(Call("vertex_get_number", {vb}), 0);
  EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), capacity);
  EXPECT_EQ(Call("vertex_delete_buffer", {vb}), -1);
  EXPECT_EQ(Builder(vb), nullptr);
  // The lowest free index is taken again.
  EXPECT_EQ(Call("vertex_create_buffer"), vb);
}

TEST_F(VertexTest, DeletedFormatLivesOnForItsBuilder) {
  const double format = PositionColourUv();
  const double vb = Call("vertex_create_buffer");
  Call("vertex_begin", {vb, format});
  Call("vertex_position", {vb, 1, 2});
  // The delete comes in the middle of a vertex, with the position written and two elements still
  // to go.
  Call("vertex_format_delete", {format});
  EXPECT_EQ(VertexFormat_Get(static_cast<int64_t>(format)), nullptr);
  // The freed id goes to a new format of another layout at once.
  Call("vertex_format_begin");
  Call("vertex_format_add_position_3d");
  EXPECT_EQ(Call("vertex_format_end"), format);
  ErrorCapture capture;
  // These writes succeed only if the builder uses the layout it took at vertex_begin. Looking the
  // id up again would find the new format, which has neither a colour nor a texture coordinate.
  Call("vertex_colour", {vb, 0xFFFFFF, 1});
  Call("vertex_texcoord", {vb, 0, 1});
  Call("vertex_end", {vb});
  EXPECT_EQ(capture.Take(), "");
  EXPECT_EQ(Call("vertex_get_number", {vb}), 1);
  ASSERT_TRUE(Builder(vb)->contents);
  // The stride is still the old 20, not the 12 of the three-float position that now has the same
  // id.
  EXPECT_EQ(Builder(vb)->contents->stride, 20);
  EXPECT_NE(Builder(vb)->contents->declaration, 0u);
  // Its vertices still convert by the old stride.
  const double buffer = Call("buffer_create_from_vertex_buffer", {vb, 0, 1});
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(buffer))->size, 20);
  // A game restart empties the format table; builders keep theirs.
  VertexFormat_Reset();
  EXPECT_EQ(VertexFormat_TableCount(), 0);
  EXPECT_EQ(Builder(vb)->contents->stride, 20);
  // The layout goes with the last builder that holds it.
  const int layouts = Device_VertexLayoutCount();
  Call("vertex_delete_buffer", {vb});
  EXPECT_EQ(Device_VertexLayoutCount(), layouts - 1);
}

TEST_F(VertexTest, UncheckedWritersStayInsideTheBuilder) {
  const double format = PositionColourUv();
  const double vb = Call("vertex_create_buffer_ext", {256});
  // Replaces the writers behind the same names, so the calls below look the same but run the
  // unchecked forms. The switch lasts until the checked ones are registered again.
  Vertex_RegisterWriters(false);
  ErrorCapture capture;
  // Written in format order, the unchecked forms store what the checked ones do.
  Call("vertex_begin", {vb, format});
  Call("vertex_position", {vb, 1.5, -2});
  Call("vertex_colour", {vb, 0x0000FF, 0.5});
  Call("vertex_texcoord", {vb, 0.25, 0.75});
  Call("vertex_end", {vb});
  EXPECT_EQ(Call("vertex_get_number", {vb}), 1);
  uint32_t colour;
  std::memcpy(&colour, Builder(vb)->data + 8, 4);
  EXPECT_EQ(colour, 0x7FFF0000u);
  // Missing builders, builders not being written and missing arguments do
  // nothing; writing far more than the format holds grows the block.
  Call("vertex_position", {999, 1, 2});
  // The builder exists but was ended above, so this write must have no effect.
  Call("vertex_float4", {vb, 1, 2, 3, 4});
  Call("vertex_submit", {999, 4, -1});
  Call("vertex_freeze", {999});
  Call("vertex_begin", {vb, format});
  // 1000 writes of 16 bytes come to 16000 bytes for a format with a 20-byte stride and no float4
  // element. The block has to grow from 256 instead of being overrun.
  for (int i = 0; i < 1000; ++i) Call("vertex_float4", {vb, 1, 2, 3, 4});
  // The four values are missing, and the write is dropped without reading past the argument list.
  Call("vertex_ubyte4", {vb});
  Call("vertex_end", {vb});
  EXPECT_EQ(capture.Take(), "");
  const VertexBuilder* b = Builder(vb);
  EXPECT_LE(b->writeOffset, b->capacity);
  EXPECT_GE(b->capacity, 16000u);
  // Vertices the unchecked writers left short are cut to what the block holds.
  EXPECT_LE(static_cast<uint64_t>(VertexBuilder_UsableVertices(b)) * 20, b->capacity);
  // The checked forms come back.
  Vertex_RegisterWriters(true);
  Call("vertex_position", {999, 1, 2});
  EXPECT_NE(capture.Take().find("VERTEX BUILDER: Illegal vertex buffer specified."), std::string::npos);
}

TEST_F(VertexTest, UncheckedWritersOnAFormatWithoutElements) {
  Call("vertex_format_begin");
  const double empty = Call("vertex_format_end");
  const double vb = Call("vertex_create_buffer_ext", {256});
  Vertex_RegisterWriters(false);
  Call("vertex_begin", {vb, empty});
  // Nothing in the format bounds these writes: 200 of 12 bytes ask for 2400 bytes of a 256-byte
  // block.
  for (int i = 0; i < 200; ++i) Call("vertex_position_3d", {vb, 1, 2, 3});
  Call("vertex_end", {vb});
  Vertex_RegisterWriters(true);
  const VertexBuilder* b = Builder(vb);
  EXPECT_LE(b->writeOffset, b->capacity);
  // With no elements the stride is 0, so a count cannot be had by dividing by it; the answer has
  // to be 0.
  EXPECT_EQ(VertexBuilder_UsableVertices(b), 0);
}

TEST_F(VertexTest, BufferFromVertexBufferCopiesTheVertices) {
  const double format = PositionColourUv();
  const double vb = Filled(format, 3);
  // After the builder come the buffer type, 0 for fixed, and the alignment, 1. Three vertices of
  // 20 bytes give the 60 bytes checked below.
  const double id = Call("buffer_create_from_vertex_buffer", {vb, 0, 1});
  IBuffer* buffer = Buffer_Get(static_cast<int32_t>(id));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size, 60);
  EXPECT_EQ(buffer->type, kBufferFixed);
  EXPECT_EQ(std::memcmp(buffer->data, Builder(vb)->data, 60), 0);
  // The ext form cuts the count to the vertices that are there.
  const double part = Call("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 2, 5});
  ASSERT_NE(Buffer_Get(static_cast<int32_t>(part)), nullptr);
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(part))->size, 20);
  EXPECT_EQ(std::memcmp(Buffer_Get(static_cast<int32_t>(part))->data, Builder(vb)->data + 40, 20), 0);
}

TEST_F(VertexTest, BufferConversionsReportWhatIsWrong) {
  ErrorCapture capture;
  const double format = PositionColourUv();
  const double vb = Filled(format, 3);
  // Created but not begun, so it is a valid index with no vertices and gets the "empty" messages,
  // not the "doesn't exist" ones.
  const double empty = Call("vertex_create_buffer");
  const double fixed10 = Call("buffer_create", {10, kBufferFixed, 1});
  const struct {
    const char* name;
    std::vector<TestValue> args;
    const char* message;
  } cases[] = {
      {"buffer_create_from_vertex_buffer", {vb, 0}, "buffer_create_from_vertex_buffer: Illegal argument count"},
      {"buffer_create_from_vertex_buffer", {vb, "0", 1}, "buffer_create_from_vertex_buffer: Illegal argument type"},
      {"buffer_create_from_vertex_buffer", {40, 0, 1},
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer", {empty, 0, 1},
       "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer", {vb, 0, 2000},
       "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 0, 0},
       "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 3, 1},
       "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", {40, 0, 1, fixed10, 0},
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {"buffer_copy_from_vertex_buffer", {empty, 0, 1, fixed10, 0},
       "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
      {"buffer_copy_from_vertex_buffer", {vb, -1, 1, fixed10, 0},
       "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", {vb, 0, 0, fixed10, 0},
       "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
      {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 99, 0},
       "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
      {"vertex_create_buffer_from_buffer", {99, format},
       "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
      {"vertex_create_buffer_from_buffer", {fixed10, 5},
       "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
      {"vertex_create_buffer_from_buffer_ext", {fixed10, format, 0},
       "vertex_create_buffer_from_buffer_ext: Illegal argument count"},
  };
  for (const auto& c : cases) {
    // The copy function returns no id, so its failures give 0, while the functions that create
    // something give -1.
    EXPECT_EQ(Call(c.name, c.args), c.name[0] == 'b' && std::string(c.name) == "buffer_copy_from_vertex_buffer"
                                        ? 0
                                        : -1)
        << c.message;
    EXPECT_NE(capture.Take().find(c.message), std::string::npos) << c.message;
  }
}

TEST_F(VertexTest, CopyFromVertexBufferFillsFixedAndGrowBuffers) {
  const double vb = Filled(PositionColourUv(), 3);
  const double fixed10 = Call("buffer_create", {10, kBufferFixed, 1});
  // Asks for 60 bytes at offset 4 of a 10-byte fixed buffer. The size stays 10 and only the 6
  // bytes that fit are copied, with no part of a vertex rounded away.
  Call("buffer_copy_from_vertex_buffer", {vb, 0, 3, fixed10, 4});
  IBuffer* fixed = Buffer_Get(static_cast<int32_t>(fixed10));
  EXPECT_EQ(fixed->size, 10);
  EXPECT_EQ(std::memcmp(fixed->data + 4, Builder(vb)->data, 6), 0);
  const double grow10 = Call("buffer_create", {10, kBufferGrow, 1});
  // Two vertices from vertex 1 are 40 bytes. Written at offset 4, they make the grow buffer 4 + 40
  // = 44 bytes long.
  Call("buffer_copy_from_vertex_buffer", {vb, 1, 2, grow10, 4});
  IBuffer* grow = Buffer_Get(static_cast<int32_t>(grow10));
  EXPECT_EQ(grow->size, 44);
  EXPECT_EQ(std::memcmp(grow->data + 4, Builder(vb)->data + 20, 40), 0);
}

TEST_F(VertexTest, VertexBufferFromBuffer) {
  const double format = PositionColourUv();
  const double buffer = Call("buffer_create", {1, kBufferGrow, 1});
  IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
  for (int i = 0; i < 70; ++i) {
    RValue v;
    // The local value starts uninitialised, so it is marked empty before a number is put in it.
    RValue_MarkEmpty(&v);
    RValue_SetReal(&v, i);
    b->Write(1, &v);  // u8
  }
  ASSERT_EQ(b->GetUsedSize(), 70);
  const double vb = Call("vertex_create_buffer_from_buffer", {buffer, format});
  // 70 bytes hold three whole vertices of 20, and the 10 left over are not counted. They are still
  // copied, as the check of byte 69 shows, into a block of the minimum 256 bytes.
  EXPECT_EQ(Call("vertex_get_number", {vb}), 3);
  EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), 256);
  EXPECT_EQ(Builder(vb)->data[69], 69);
  // The result can be drawn and converted back.
  const double back = Call("buffer_create_from_vertex_buffer", {vb, 0, 1});
  // Only whole vertices are converted back, so the 10 spare bytes are dropped.
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(back))->size, 60);

  // The ext form: offset 60, two vertices; bytes past what was written stay 0.
  const double ext = Call("vertex_create_buffer_from_buffer_ext", {buffer, format, 60, 2});
  EXPECT_EQ(Call("vertex_get_number", {ext}), 2);
  // The ext form sizes the block exactly, 2 * 20 = 40 bytes, with no raise to 256. The source has
  // only bytes 60 to 69 to give, which fill the first 10.
  EXPECT_EQ(Builder(ext)->capacity, 40u);
  EXPECT_EQ(Builder(ext)->data[0], 60);
  EXPECT_EQ(Builder(ext)->data[9], 69);
  EXPECT_EQ(Builder(ext)->data[39], 0);
  // A count below 1 gives an empty builder; so does a format without elements.
  const double none = Call("vertex_create_buffer_from_buffer_ext", {buffer, format, 0, -5});
  EXPECT_EQ(Call("vertex_get_number", {none}), 0);
  EXPECT_EQ(Builder(none)->capacity, 0u);
  Call("vertex_format_begin");
  const double bare = Call("vertex_format_end");
  EXPECT_EQ(Call("vertex_get_number", {Call("vertex_create_buffer_from_buffer", {buffer, bare})}), 0);
  // With a stride of 0 even a count of 1e12 asks for no bytes, so this gives an empty builder and
  // not a size error.
  EXPECT_EQ(Call("vertex_get_number", {Call("vertex_create_buffer_from_buffer_ext", {buffer, bare, 0, 1e12})}), 0);
  // Sizes beyond what a block holds are refused, not wrapped.
  ErrorCapture capture;
  // Counts whose size in bytes wraps round 64 bits: 2^62 + 4096 vertices of
  // 20 bytes would wrap to 81920 bytes.
  for (double count : {4e9, 1e19, 4611686018427387904.0, 4611686018427392000.0}) {
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {buffer, format, 0, count}), -1) << count;
    EXPECT_NE(capture.Take().find("vertex_create_buffer_from_buffer_ext: could not create vertex buffer"),
              std::string::npos)
        << count;
  }
}

}  // namespace
