// The shader table read from a SHDR chunk, the uniform tables of compiled HLSL
// pairs, and uploads into the register files of the shader in force (no GL
// context is needed: programs keep their registers until they are drawn).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/matrix.h"
#include "gfx/shader.h"
#include "platform/gl_device.h"
#include "platform/shader_compiler.h"
#include "support/error_capture.h"
#include "support/function_call.h"

namespace {

// The main function reads every uniform, since a compiler may drop constants no instruction uses.
// The five matrices take four registers each, 0 to 19, which puts u_pair at register 20; the tests
// below rely on that layout.
const char kVertex[] = R"(float4x4 tw_Matrices[5];
float3 u_pair[2];
float4 u_shared;
float4 u_five[2];
float4x4 u_matrix;
float4 main(float4 pos : POSITION) : POSITION { return mul(tw_Matrices[4], pos) + u_pair[1].xxxx + u_shared + u_five[1] + u_matrix[0]; }
)";
// u_shared is declared here as well as in the vertex source, and col stands beside _col, so that
// the lookup test has a name found in both programs and a name with an underscored twin.
const char kPixel[] = R"(sampler2D tw_BaseTexture;
float4 u_shared;
float4 col;
float4 _col;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(tw_BaseTexture, uv) * u_shared * col * _col; }
)";

// A container: "FORM", a text area, then the SHDR chunk built by the test.
class Container {
 public:
  // These eight bytes also keep offset 0 out of use: the first text lands at 8, so no text or
  // entry can be mistaken for the 0 that marks an empty slot.
  Container() { bytes_.assign({'F', 'O', 'R', 'M', 0, 0, 0, 0}); }
  // Returns the offset from the start of the container, which is what entries store. An offset
  // stays good while bytes_ grows, where a pointer into the vector would not.
  uint32_t Text(const std::string& text) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return at;
  }
  uint32_t Here() const { return static_cast<uint32_t>(bytes_.size()); }
  void Word(uint32_t w) {
    uint8_t b[4];
    std::memcpy(b, &w, 4);
    bytes_.insert(bytes_.end(), b, b + 4);
  }
  // Overwrites four bytes that were written earlier. The caller must pass an offset with a whole
  // word behind it, because nothing is checked or appended here.
  void Patch(uint32_t at, uint32_t w) { std::memcpy(&bytes_[at], &w, 4); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Offsets of the three texts within the container, as Container::Text returned them, or a bad
// offset on purpose in the damaged cases.
struct EntryTexts {
  uint32_t name, vertex, pixel;
};

// Writes an entry; version -1 writes none.
void Entry(Container& c, const EntryTexts& t, uint32_t kind, int version, const std::vector<uint32_t>& extra = {}) {
  c.Word(t.name);
  // The top bit announces a version block behind the fixed part: kind 1 with a version is stored
  // as 0x80000001. Without the bit the entry ends after its eleven words, 44 bytes.
  c.Word(kind | (version >= 0 ? 0x80000000u : 0));
  for (int i = 0; i < 4; ++i) c.Word(0);
  c.Word(t.vertex);
  c.Word(t.pixel);
  c.Word(0);
  c.Word(0);
  c.Word(0);  // no attributes
  if (version >= 0) c.Word(static_cast<uint32_t>(version));
  // The block's words follow the version number directly. Passing too few of them is how a test
  // makes a cut-off block.
  for (uint32_t w : extra) c.Word(w);
}

// Fixture that builds a chunk in memory, loads it into the shader table and reads registers back.
// The table is shared by all tests, so it is emptied after each one. TearDown runs before the
// members are destroyed, so the records are gone before chunk_, into which their blob pointers
// lead.
class ShaderTest : public ::testing::Test {
 protected:
  void TearDown() override { Shader_DeleteAll(); }

  // Loads a table of the given entries (0 for an empty slot) written by build.
  bool Load(Container& c, size_t count, const std::function<std::vector<uint32_t>(Container&)>& build) {
    // The count and its slots come first, but the entries' offsets are known only after build has
    // written them. The slots are therefore written as zeros and patched afterwards: with the
    // chunk at 100, slot 2 lies at 100 + 4 + 8 = 112. A 0 returned by build leaves its slot empty.
    const uint32_t chunkAt = c.Here();
    c.Word(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) c.Word(0);
    const std::vector<uint32_t> offsets = build(c);
    for (size_t i = 0; i < offsets.size(); ++i) c.Patch(chunkAt + 4 + static_cast<uint32_t>(i) * 4, offsets[i]);
    // The container belongs to the caller and may be a local, while loaded records keep pointers
    // into the data, so the fixture takes its own copy before the load.
    chunk_ = c.bytes();
    // The first pair is the chunk, from its count to the end of the data. The second is the whole
    // container, against which the offsets in the entries are counted.
    return Shader_LoadChunk(chunk_.data() + chunkAt, static_cast<uint32_t>(chunk_.size()) - chunkAt, chunk_.data(),
                            static_cast<uint32_t>(chunk_.size()));
  }

  // One sound shader of the given kind, applied.
  ShaderRecord* LoadSound(uint32_t kind) {
    Container c;
    const EntryTexts t{c.Text("sh_main"), c.Text(kVertex), c.Text(kPixel)};
    EXPECT_TRUE(Load(c, 1, [&](Container& cc) {
      const uint32_t at = cc.Here();
      Entry(cc, t, kind, -1);
      return std::vector<uint32_t>{at};
    }));
    ShaderRecord* record = Shader_Get(0);
    EXPECT_NE(record, nullptr);
    // Fatal assertions work only in functions returning void, so a failure here is reported and
    // passed on as null. Callers must check the result before they use it.
    if (!record) return nullptr;
    EXPECT_FALSE(record->hasError) << record->errorText;
    Shader_SetCurrent(record);
    // The upload functions take a uniform handle and no shader, so they act on the applied one.
    // Without this call the uploads in the tests would have no target.
    Shader_Apply();
    return record;
  }

  // Reads count registers from the first one of the named uniform, four floats each, so a count of
  // 2 gives eight floats. The record must have a program and the name must be in its table,
  // because the lookup's -1 is no index.
  std::vector<float> Registers(const ShaderRecord* record, const char* name, int count) {
    const ShaderUniform& u = record->program->uniforms[static_cast<size_t>(Shader_GetUniform(record, name))];
    std::vector<float> out;
    for (int r = 0; r < count; ++r) {
      float v[4];
      // Vertex and pixel programs have separate register files, and the uniform's vertex flag
      // chooses between them.
      EXPECT_TRUE(Device_GetShaderConstantF(record->program->device, u.vertex != 0, u.registerIndex + r, v));
      out.insert(out.end(), v, v + 4);
    }
    return out;
  }

  // The data behind the loaded records. It must not be replaced while the table still holds
  // records from an earlier load.
  std::vector<uint8_t> chunk_;
};

TEST_F(ShaderTest, EntriesTakeIdsInOrderSkippingEmptySlotsAndReadVersionBlocks) {
  Container c;
  const uint32_t blob = c.Text("blob bytes");
  const EntryTexts a{c.Text("sh_a"), c.Text(kVertex), c.Text(kPixel)};
  const EntryTexts b{c.Text("sh_b"), c.Text(kVertex), c.Text("")};
  ASSERT_TRUE(Load(c, 3, [&](Container& cc) {
    const uint32_t first = cc.Here();
    // Version 1 carries eight words, read as pairs of offset and length. The first pair gives blob
    // 0 with length 4, and the third gives blob 2 with length 5, the word "bytes" inside the same
    // text.
    Entry(cc, a, 1, 1, {blob, 4, 0, 0, blob + 5, 5, 0, 0});
    const uint32_t second = cc.Here();
    // Version 2 carries twelve words, two pairs more. The blob at word 8 is therefore the fifth
    // pair, index 4.
    Entry(cc, b, 0, 2, {0, 0, 0, 0, 0, 0, 0, 0, blob, 999999, 0, 0});
    return std::vector<uint32_t>{first, 0, second};
  }));
  ASSERT_EQ(Shader_Count(), 2);
  EXPECT_STREQ(Shader_Get(0)->name, "sh_a");
  EXPECT_EQ(Shader_Get(0)->blobLengths[0], 4u);
  EXPECT_EQ(Shader_Get(0)->blobLengths[2], 5u);
  EXPECT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->errorText;
  // The skipped slot's id goes to the next entry; an empty pixel source is an invalid shader.
  EXPECT_EQ(Shader_Find("sh_b"), 1);
  // A shader that fails to compile does not fail the load. It keeps its id and name, carries the
  // error, and answers every uniform lookup here with -1.
  EXPECT_TRUE(Shader_Get(1)->hasError);
  EXPECT_EQ(Shader_Get(1)->errorText, "Invalid shader");
  EXPECT_EQ(Shader_Get(1)->blobs[4], chunk_.data() + blob);
  EXPECT_EQ(Shader_GetUniform(Shader_Get(1), "u_shared"), -1);
  EXPECT_EQ(Shader_Find("sh_none"), -1);
}

TEST_F(ShaderTest, DamagedChunksFailTheLoad) {
  // One way of damaging a chunk that is otherwise sound. A nonzero nameOffset or entryOffset
  // replaces the right one, while version and extra shape the block behind the entry.
  struct Case {
    const char* what;
    uint32_t nameOffset;
    uint32_t entryOffset;  // 0: the entry as written
    std::vector<uint32_t> extra;
    int version;
  };
  // In the last case the version word is the final word of the data, so the eight words it
  // promises lie past the end.
  const std::vector<Case> cases = {
      {"name past the end", 0x7FFFFFF0u, 0, {}, -1},
      {"entry past the end", 0, 0x7FFFFFF0u, {}, -1},
      {"blob longer than the data", 0, 0, {8, 0x100000u, 0, 0, 0, 0, 0, 0}, 1},
      {"version block cut off", 0, 0, {}, 1},
  };
  for (const Case& k : cases) {
    Container c;
    const EntryTexts t{k.nameOffset ? k.nameOffset : c.Text("sh"), c.Text(kVertex), c.Text(kPixel)};
    EXPECT_FALSE(Load(c, 1, [&](Container& cc) {
      const uint32_t at = cc.Here();
      Entry(cc, t, 1, k.version, k.extra);
      return std::vector<uint32_t>{k.entryOffset ? k.entryOffset : at};
    })) << k.what;
  }
  // A count larger than the chunk holds.
  Container c;
  const uint32_t at = c.Here();
  c.Word(1000);
  chunk_ = c.bytes();
  // The chunk length given is 4, just the count word, while 1000 slots would need 4000 bytes more.
  EXPECT_FALSE(Shader_LoadChunk(chunk_.data() + at, 4, chunk_.data(), static_cast<uint32_t>(chunk_.size())));
}

TEST_F(ShaderTest, UniformTableCountsRegistersAndLooksUpUnderscoredNamesFirst) {
  const ShaderRecord* record = LoadSound(1);
  ASSERT_TRUE(record && record->program);
  const std::vector<ShaderUniform>& u = record->program->uniforms;
  const int32_t matrices = Shader_GetUniform(record, "tw_Matrices");
  ASSERT_EQ(matrices, 0);
  EXPECT_EQ(u[0].registerIndex, 0);
  // Five elements of four registers each make 20. The class is column order, the HLSL default for
  // matrices.
  EXPECT_EQ(u[0].registerCount, 20);
  EXPECT_EQ(u[0].rows, 4);
  EXPECT_EQ(u[0].columns, 4);
  EXPECT_EQ(u[0].elements, 5);
  EXPECT_EQ(u[0].cls, HLSL_CLASS_MATRIX_COLUMNS);
  const ShaderUniform& pair = u[static_cast<size_t>(Shader_GetUniform(record, "u_pair"))];
  EXPECT_EQ(pair.registerIndex, 20);
  // A float3 array element fills a whole register, so two elements take two registers although
  // only three columns of each are used.
  EXPECT_EQ(pair.registerCount, 2);
  EXPECT_EQ(pair.columns, 3);
  // Declared in both programs: the vertex program's entry answers.
  EXPECT_EQ(u[static_cast<size_t>(Shader_GetUniform(record, "u_shared"))].vertex, 1);
  // "col" finds "_col" first.
  EXPECT_EQ(u[static_cast<size_t>(Shader_GetUniform(record, "col"))].name, "_col");
  EXPECT_EQ(Shader_GetSamplerIndex(record, "tw_BaseTexture"), 0);
  EXPECT_EQ(record->baseTextureSampler, 0);
  EXPECT_EQ(Shader_GetUniform(record, "missing"), -1);
}

TEST_F(ShaderTest, ArrayUploadsPackByShapeAndStopAtTheRegisterCount) {
  const ShaderRecord* record = LoadSound(0);
  ASSERT_TRUE(record && record->program);
  const float six[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Shader_SetUniformFloatArray(Shader_GetUniform(record, "u_pair"), 6, six));
  // Three values go to each float3 and the fourth float of its register is filled with 0, so the
  // source index moves by 3 while the register moves by 4 floats.
  EXPECT_EQ(Registers(record, "u_pair", 2), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
  // Five values into two float4 are packed: the fifth alone in the second register.
  const float five[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(Shader_SetUniformFloatArray(Shader_GetUniform(record, "u_five"), 5, five));
  EXPECT_EQ(Registers(record, "u_five", 2), (std::vector<float>{1, 2, 3, 4, 5, 0, 0, 0}));
  // Twelve values into two registers leave the next constant alone.
  const float twelve[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // Two registers hold eight floats, so four of the twelve values have no place. The call still
  // succeeds, and the neighbouring registers must read the same before and after.
  const std::vector<float> after = Registers(record, "u_matrix", 1);
  ASSERT_TRUE(Shader_SetUniformFloatArray(Shader_GetUniform(record, "u_five"), 12, twelve));
  EXPECT_EQ(Registers(record, "u_matrix", 1), after);
  const int32_t count = record->program->UniformCount();
  // The count itself is the first handle past the table, and -1 is what a failed lookup returns,
  // so setting a uniform the shader lacks fails without touching a register.
  EXPECT_FALSE(Shader_SetUniformFloat(count, 1, 1, 0, 0, 0));
  EXPECT_FALSE(Shader_SetUniformFloat(-1, 1, 1, 0, 0, 0));
}

TEST_F(ShaderTest, SquareMatricesArriveTransposedOnlyForKindOne) {
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  std::vector<float> transposed(16);
  for (int r = 0; r < 4; ++r) {
    // Element 1 of the expected result is m[4], so row 0 reads 0, 4, 8, 12 where the plain upload
    // reads 0, 1, 2, 3.
    for (int c = 0; c < 4; ++c) transposed[static_cast<size_t>(r * 4 + c)] = m[c * 4 + r];
  }
  for (uint32_t kind : {1u, 0u}) {
    const ShaderRecord* record = LoadSound(kind);
    ASSERT_TRUE(record && record->program);
    ASSERT_TRUE(Shader_SetUniformFloatArray(Shader_GetUniform(record, "u_matrix"), 16, m));
    const std::vector<float> plain(m, m + 16);
    EXPECT_EQ(Registers(record, "u_matrix", 4), kind == 1 ? transposed : plain) << kind;
    // LoadSound always takes shader 0, so the table must be empty before the next round; it also
    // replaces chunk_, into which the old record may point.
    Shader_DeleteAll();
  }
}

TEST_F(ShaderTest, ApplyFillsTheMatrixTableAndResetGoesBackToTheDevicePair) {
  const ShaderRecord* record = LoadSound(0);
  ASSERT_TRUE(record && record->program);
  EXPECT_EQ(Device_GetProgram(), record->program->device);
  // The registers hold the matrix table, view first, each matrix row by row.
  const std::vector<float> regs = Registers(record, "tw_Matrices", 20);
  for (int k = 0; k < 5; ++k) {
    // Kind 0 uploads without transposing, so 20 registers of 4 floats equal 5 matrices of 16 in
    // the same order; matrix 4 starts at float 64.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(regs[static_cast<size_t>(k * 16 + i)], Graphics_MatrixTable(k)[i]);
  }
  // Choosing a shader only records the wish. The device keeps the old program until Shader_Apply,
  // and a null choice then brings back program 0.
  Shader_SetCurrent(nullptr);
  EXPECT_TRUE(Shader_IsDirty());
  Shader_Apply();
  EXPECT_EQ(Device_GetProgram(), 0u);
  EXPECT_EQ(Shader_GetApplied(), nullptr);
}

TEST_F(ShaderTest, ChoosingTheAppliedShaderAgainLeavesNothingToApply) {
  ShaderRecord* record = LoadSound(0);
  ASSERT_TRUE(record);
  // Dirty means that the chosen and the applied shader differ. Going to null and back without an
  // apply in between ends where it began, so nothing is left to do.
  Shader_SetCurrent(nullptr);
  EXPECT_TRUE(Shader_IsDirty());
  Shader_SetCurrent(record);
  EXPECT_FALSE(Shader_IsDirty());
  EXPECT_EQ(Shader_GetApplied(), record);
}

TEST_F(ShaderTest, UniformFunctionsCheckTheirArgumentCountsAndUploadTheValuesGiven) {
  // The function table is global, so it is emptied before the shader functions are registered and
  // again at the end of the test.
  Function_FreeTable();
  InitShaderFunctions();
  ErrorCapture capture;
  const ShaderRecord* record = LoadSound(0);
  ASSERT_TRUE(record);
  const double handle = Shader_GetUniform(record, "u_shared");
  CallFunction("shader_set_uniform_f", {handle, 1, 2, 3, 4});
  EXPECT_EQ(Registers(record, "u_shared", 1), (std::vector<float>{1, 2, 3, 4}));
  // Five values are one more than a register holds. The count is checked before the upload, so the
  // register still has 1, 2, 3, 4.
  CallFunction("shader_set_uniform_f", {handle, 5, 6, 7, 8, 9});
  EXPECT_NE(capture.Take().find("shader_set_uniform_f: Illegal argument count"), std::string::npos);
  EXPECT_EQ(Registers(record, "u_shared", 1), (std::vector<float>{1, 2, 3, 4}));
  CallFunction("shader_set_uniform_f", {handle, "text"});
  EXPECT_NE(capture.Take().find("Illegal argument type"), std::string::npos);
  // Only shader 0 is loaded. An unknown id reports an error and still returns a value, 0.
  EXPECT_EQ(CallReal("shader_is_compiled", {7}), 0.0);
  EXPECT_NE(capture.Take().find("Illegal shader handle"), std::string::npos);
  EXPECT_EQ(CallReal("shader_get_uniform", {0, "u_shared"}), handle);
  CallFunction("shader_reset", {});
  EXPECT_EQ(Shader_GetApplied(), nullptr);
  Function_FreeTable();
}

TEST_F(ShaderTest, LightsReachAShaderOnlyWhenItIsApplied) {
  const char* vertex = R"(float4 tw_Lights_Colour[8];
float4 tw_Lights_PosRange[8];
float4 main(float4 pos : POSITION) : POSITION { return pos + tw_Lights_Colour[0] + tw_Lights_PosRange[1]; }
)";
  Container c;
  const EntryTexts t{c.Text("sh_lit"), c.Text(vertex), c.Text(kPixel)};
  ASSERT_TRUE(Load(c, 1, [&](Container& cc) {
    const uint32_t at = cc.Here();
    Entry(cc, t, 0, -1);
    return std::vector<uint32_t>{at};
  }));
  ShaderRecord* record = Shader_Get(0);
  ASSERT_TRUE(record && record->program) << record->errorText;
  DeviceLight light;
  light.type = 1;
  light.colour[0] = 0.5f;
  light.colour[1] = 0.25f;
  light.colour[2] = 1.0f;
  light.colour[3] = 1.0f;
  light.position[0] = 3.0f;
  light.range = 9.0f;
  Device_SetLight(0, light);
  // Both slots get the same light, so any difference in the registers below comes from the enable
  // flag alone.
  Device_SetLight(1, light);
  Device_EnableLight(0, true);
  Device_EnableLight(1, false);
  Shader_SetCurrent(record);
  Shader_Apply();
  // Colours carry the enable factor; position and range go whether on or not.
  EXPECT_EQ(Registers(record, "tw_Lights_Colour", 2), (std::vector<float>{0.5f, 0.25f, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Registers(record, "tw_Lights_PosRange", 2), (std::vector<float>{3, 0, 0, 9, 3, 0, 0, 9}));
  // A light changed while the shader stays in force reaches it at the next apply.
  Device_EnableLight(1, true);
  // Float 4 is the red of the second light. It is still 0, since enabling a light does not write
  // to the shader's registers.
  EXPECT_EQ(Registers(record, "tw_Lights_Colour", 2)[4], 0.0f);
  // Choosing the applied shader again would leave nothing to apply, so the test goes through null
  // to force a fresh upload.
  Shader_SetCurrent(nullptr);
  Shader_Apply();
  Shader_SetCurrent(record);
  Shader_Apply();
  EXPECT_EQ(Registers(record, "tw_Lights_Colour", 2)[4], 0.5f);
  // The lights belong to the device and not to the shader table, so TearDown does not switch them
  // off.
  Device_EnableLight(0, false);
  Device_EnableLight(1, false);
}

TEST(HlslCompiler, WarningsAndErrorsFailWithTheCompilersMessage) {
  HlslStageResult out;
  std::string message;
  // The length is passed apart from the text; 25 is the whole of this broken line without its
  // closing null.
  EXPECT_FALSE(Hlsl_Compile(HlslStage::Vertex, "float4 main( : POSITION {", 25, &out, &message));
  EXPECT_NE(message.find("ERROR"), std::string::npos) << message;
  const char* good = "float4 main(float4 p : POSITION) : POSITION { return p; }";
  ASSERT_TRUE(Hlsl_Compile(HlslStage::Vertex, good, std::strlen(good), &out, &message)) << message;
  EXPECT_NE(out.glsl.find("gl_Position"), std::string::npos) << out.glsl;
  // The single parameter of main becomes the only input, and its POSITION semantic is turned into
  // the matching vertex declaration usage.
  ASSERT_EQ(out.inputs.size(), 1u);
  EXPECT_EQ(out.inputs[0].usage, DEVDECLUSAGE_POSITION);
}

}  // namespace
