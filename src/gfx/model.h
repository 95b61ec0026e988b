// 3D models: lists of drawing commands built once and drawn many times. A
// draw replays the commands through the 3D primitive builder into a graphics
// recorder, one per texture the model is drawn with, and from then on draws
// the recorder. Models save to and load from a small text file.
#pragma once

#include <cstddef>
#include <cstdint>

struct GraphicsRecorder;

enum : int32_t {
  MODEL_PRIMITIVE_BEGIN = 0, MODEL_PRIMITIVE_END, MODEL_VERTEX, MODEL_VERTEX_COLOUR, MODEL_VERTEX_TEXTURE,
  MODEL_VERTEX_TEXTURE_COLOUR, MODEL_VERTEX_NORMAL, MODEL_VERTEX_NORMAL_COLOUR, MODEL_VERTEX_NORMAL_TEXTURE,
  MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, MODEL_BLOCK, MODEL_CYLINDER, MODEL_CONE, MODEL_ELLIPSOID, MODEL_WALL,
  MODEL_FLOOR,
};

// One command: its kind and ten words, each a float or (where the kind keeps
// a colour, a closed flag or a step count) an integer.
struct Model3DCommand {
  int32_t kind = 0;
  union Word {
    float f;
    int32_t i;
  } values[10] = {};
};

struct Model3D {
  int32_t count = 0;
  int32_t capacity = 0;
  Model3DCommand* commands = nullptr;  // memory-manager block
  // The recorders, in the order the draws made them; owned.
  GraphicsRecorder* first = nullptr;
  GraphicsRecorder* last = nullptr;
  int32_t recorderCount = 0;
};

// Whether value index (0-based) of a command kind is an integer.
bool Model3DCommand_IsInt(int32_t kind, int index);

int Model_Create();
void Model_Destroy(int id);
void Model_Clear(int id);
Model3D* Model_Get(int id);
int Model_Count();
// Destroys every model (end of the run, and tests).
void Model_DestroyAll();

void Model3D_Clear(Model3D* model);
void Model_AddCommand(Model3D* model, int32_t kind, const Model3DCommand::Word values[10]);

void Model_PrimitiveBegin(int id, int kind);
void Model_PrimitiveEnd(int id);
void Model_Vertex(int id, float x, float y, float z);
void Model_VertexColour(int id, float x, float y, float z, int32_t colour, float alpha);
void Model_VertexTexture(int id, float x, float y, float z, float u, float v);
void Model_VertexTextureColour(int id, float x, float y, float z, float u, float v, int32_t colour, float alpha);
void Model_VertexNormal(int id, float x, float y, float z, float nx, float ny, float nz);
void Model_VertexNormalColour(int id, float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                              float alpha);
void Model_VertexNormalTexture(int id, float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Model_VertexNormalTextureColour(int id, float x, float y, float z, float nx, float ny, float nz, float u,
                                     float v, int32_t colour, float alpha);
void Model_Block(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat);
void Model_Cylinder(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat,
                    int32_t closed, int32_t steps);
void Model_Cone(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat,
                int32_t closed, int32_t steps);
void Model_Ellipsoid(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat,
                     int32_t steps);
void Model_Wall(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat);
void Model_Floor(int id, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat, float vrepeat);

// Draws the model at (x, y, z) with a texture handle (texture id, -1 or a
// texture-page entry's handle).
void Model_Draw(int id, float x, float y, float z, int64_t texture);

// The file text of a model; the caller frees it with MemoryManager_Free.
char* Model_ToText(const Model3D* model, size_t* size);
bool Model_Save(int id, const char* path);
// Reads the model text from bytes (the model is cleared first, whatever
// follows); false for a refused header or no data.
bool Model_LoadFromBytes(Model3D* model, const uint8_t* data, size_t size);
bool Model_Load(int id, const char* path);
