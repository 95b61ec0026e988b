/*
 * Keeps 3D models in a table indexed by id and turns their command lists into drawable recorders.
 * The building calls pack their arguments into a ten-word command and append it to the model. The
 * first draw with a given texture replays the list through the shared 3D primitive builder into a
 * new recorder; later draws with that texture find the recorder and reuse it, recolouring it if
 * the draw colour differs. Clearing a model drops both its commands and its recorders. Saving and
 * loading go through a text form whose integer fields are told apart by the same table the replay
 * relies on.
 */
#include "gfx/model.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/graphics_recorder.h"
#include "gfx/primitives.h"
#include "gfx/primitives3d.h"
#include "gfx/texture_table.h"
#include "io/load_save.h"

namespace {

// The position in this vector is the model's id. A destroyed model leaves a null slot, so the
// other ids stay put.
std::vector<Model3D*> g_models;

using Word = Model3DCommand::Word;

Word F(float f) {
  Word w;
  w.f = f;
  return w;
}
Word I(int32_t i) {
  Word w;
  w.i = i;
  return w;
}

// Words not given stay 0. The list may hold at most ten values, which nothing here checks; the
// longest callers pass exactly ten. An id without a model is ignored.
void Add(int id, int32_t kind, std::initializer_list<Word> values) {
  Model3D* m = Model_Get(id);
  if (!m) return;
  Word all[10] = {};
  int n = 0;
  for (const Word& w : values) all[n++] = w;
  Model_AddCommand(m, kind, all);
}

// A number read back into an integer field, truncated toward zero; values
// out of range saturate.
int32_t TruncateToInt(float f) {
  // Only NaN differs from itself; it becomes 0.
  if (!(f == f)) return 0;
  // The bound is 2^31 because INT32_MAX has no exact float. The next float below it, 2147483520,
  // still fits, so the cast at the end never meets a value out of range, which would be undefined.
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// The next non-empty line of the data from pos: bytes up to the next CR, LF
// or NUL. False when only line ends are left.
bool Model_ReadLine(const uint8_t* data, size_t size, size_t& pos, size_t& start, size_t& length) {
  while (pos < size && (data[pos] == '\r' || data[pos] == '\n' || data[pos] == 0)) ++pos;
  if (pos >= size) return false;
  start = pos;
  while (pos < size && data[pos] != '\r' && data[pos] != '\n' && data[pos] != 0) ++pos;
  // pos is left on the line end and the next call skips it, so blank lines and CR LF pairs yield
  // nothing. With "100\r\n5" the first call gives start 0 and length 3, the second start 5 and
  // length 1.
  length = pos - start;
  return true;
}

// pos is a copy, so counting ahead does not move the caller's place in the data.
size_t CountLines(const uint8_t* data, size_t size, size_t pos) {
  size_t lines = 0, start = 0, length = 0;
  while (Model_ReadLine(data, size, pos, start, length)) ++lines;
  return lines;
}

// A decimal integer as the C library reads one: leading blanks, a sign, then
// digits; anything after them is ignored. Saturates at the int32 range.
bool ParseInt(const char*& p, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  // Without digits p stays where it was and *out is not written, so the caller must supply its own
  // fallback.
  if (end == p) return false;
  p = end;
  *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return true;
}

// The kind and up to ten numbers of a command line; the fields it lacks stay 0.
void ParseCommand(const char* line, Model3DCommand* c) {
  // A line that does not begin with a number leaves the command untouched; the loader hands in
  // zeroed memory, so such a command stays all zero.
  const char* p = line;
  float read[10] = {};
  if (!ParseInt(p, &c->kind)) return;
  for (float& value : read) {
    char* end = nullptr;
    value = std::strtof(p, &end);
    // Text that is no number ends the reading, and the fields after it keep their 0.
    if (end == p) {
      value = 0;
      break;
    }
    p = end;
  }
  // Integer fields are written with decimals too, so all are read as floats first and converted
  // here: a colour saved as "255.0000" comes back as the integer 255. A float holds integers up to
  // 2^24 exactly, which covers a 24-bit colour.
  for (int i = 0; i < 10; ++i) {
    if (Model3DCommand_IsInt(c->kind, i)) {
      c->values[i].i = TruncateToInt(read[i]);
    } else {
      c->values[i].f = read[i];
    }
  }
}

}  // namespace

// This table must agree with the order in which the building calls pack their values and
// Model_Draw unpacks them. A coloured vertex is x, y, z, colour, alpha, so its index 3 is the
// integer. A wrong entry would make save and load read float bits as an integer or the reverse.
// The kind given to MODEL_PRIMITIVE_BEGIN is absent because it is kept as a float.
bool Model3DCommand_IsInt(int32_t kind, int index) {
  switch (kind) {
    case MODEL_VERTEX_COLOUR: return index == 3;
    case MODEL_VERTEX_TEXTURE_COLOUR: return index == 5;
    case MODEL_VERTEX_NORMAL_COLOUR: return index == 6;
    case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR: return index == 8;
    case MODEL_CYLINDER:
    case MODEL_CONE: return index == 8 || index == 9;
    case MODEL_ELLIPSOID: return index == 8;
    default: return false;
  }
}

// The lowest empty slot is reused first, so the id of a destroyed model can later name a new one.
int Model_Create() {
  Model3D* m = new Model3D;
  for (size_t i = 0; i < g_models.size(); ++i) {
    if (!g_models[i]) {
      g_models[i] = m;
      return static_cast<int>(i);
    }
  }
  // Room is made for 16 more slots at a time.
  if (g_models.size() == g_models.capacity()) g_models.reserve(g_models.size() + 16);
  g_models.push_back(m);
  return static_cast<int>(g_models.size() - 1);
}

// Gives null both for an id out of range and for a destroyed model, so callers need one check. The
// pointer outlives growth of the table, since the vector holds pointers and not the models.
Model3D* Model_Get(int id) {
  if (id < 0 || static_cast<size_t>(id) >= g_models.size()) return nullptr;
  return g_models[static_cast<size_t>(id)];
}

// Counts slots, empty ones included: it is the upper bound for ids, not the number of living
// models.
int Model_Count() { return static_cast<int>(g_models.size()); }

void Model_Destroy(int id) {
  Model3D* m = Model_Get(id);
  if (!m) return;
  Model3D_Clear(m);
  delete m;
  g_models[static_cast<size_t>(id)] = nullptr;
}

// Destroying leaves null slots behind; clearing the vector afterwards makes ids start from 0
// again.
void Model_DestroyAll() {
  for (size_t i = 0; i < g_models.size(); ++i) Model_Destroy(static_cast<int>(i));
  g_models.clear();
  g_models.shrink_to_fit();
}

void Model_Clear(int id) {
  if (Model3D* m = Model_Get(id)) Model3D_Clear(m);
}

// Releases what the model owns but not the model itself, which is left empty and ready for new
// commands.
void Model3D_Clear(Model3D* m) {
  MemoryManager_Free(m->commands);
  m->commands = nullptr;
  m->count = m->capacity = 0;
  GraphicsRecorder* r = m->first;
  while (r) {
    // The link is read before the recorder is deleted.
    GraphicsRecorder* next = r->next;
    // The builder may still be recording into this one; without the reset it would keep a dangling
    // pointer.
    if (D3D_Primitive().recorder == r) D3D_Primitive().recorder = nullptr;
    GraphicsRecorder_Free(r);
    delete r;
    r = next;
  }
  m->first = m->last = nullptr;
  m->recorderCount = 0;
}

void Model_AddCommand(Model3D* m, int32_t kind, const Word values[10]) {
  if (!m) return;
  if (m->count >= m->capacity) {
    // Below this limit doubling cannot overflow an int32; at the limit the command is dropped.
    if (m->count >= INT32_MAX / 2) return;
    // Capacity goes 32, 64, 128 and so on. A loaded model starts with room for exactly its
    // commands, so the first one added to a model of 5 makes room for 10.
    const int32_t capacity = m->count == 0 ? 32 : m->count * 2;
    auto* grown = static_cast<Model3DCommand*>(QZ_ALLOC(sizeof(Model3DCommand) * static_cast<size_t>(capacity)));
    // Skipped for an empty model, whose old block may be null.
    if (m->count > 0) std::memcpy(grown, m->commands, sizeof(Model3DCommand) * static_cast<size_t>(m->count));
    MemoryManager_Free(m->commands);
    m->commands = grown;
    m->capacity = capacity;
  }
  Model3DCommand& c = m->commands[m->count++];
  c.kind = kind;
  std::memcpy(c.values, values, sizeof(c.values));
}

// The kind travels as a float, and Model_Draw rounds it back to an integer.
void Model_PrimitiveBegin(int id, int kind) { Add(id, MODEL_PRIMITIVE_BEGIN, {F(static_cast<float>(kind))}); }
void Model_PrimitiveEnd(int id) { Add(id, MODEL_PRIMITIVE_END, {}); }
void Model_Vertex(int id, float x, float y, float z) { Add(id, MODEL_VERTEX, {F(x), F(y), F(z)}); }
void Model_VertexColour(int id, float x, float y, float z, int32_t colour, float alpha) {
  Add(id, MODEL_VERTEX_COLOUR, {F(x), F(y), F(z), I(colour), F(alpha)});
}
void Model_VertexTexture(int id, float x, float y, float z, float u, float v) {
  Add(id, MODEL_VERTEX_TEXTURE, {F(x), F(y), F(z), F(u), F(v)});
}
void Model_VertexTextureColour(int id, float x, float y, float z, float u, float v, int32_t colour, float alpha) {
  Add(id, MODEL_VERTEX_TEXTURE_COLOUR, {F(x), F(y), F(z), F(u), F(v), I(colour), F(alpha)});
}
void Model_VertexNormal(int id, float x, float y, float z, float nx, float ny, float nz) {
  Add(id, MODEL_VERTEX_NORMAL, {F(x), F(y), F(z), F(nx), F(ny), F(nz)});
}
void Model_VertexNormalColour(int id, float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                              float alpha) {
  Add(id, MODEL_VERTEX_NORMAL_COLOUR, {F(x), F(y), F(z), F(nx), F(ny), F(nz), I(colour), F(alpha)});
}
void Model_VertexNormalTexture(int id, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Add(id, MODEL_VERTEX_NORMAL_TEXTURE, {F(x), F(y), F(z), F(nx), F(ny), F(nz), F(u), F(v)});
}
void Model_VertexNormalTextureColour(int id, float x, float y, float z, float nx, float ny, float nz, float u,
                                     float v, int32_t colour, float alpha) {
  Add(id, MODEL_VERTEX_NORMAL_TEXTURE_COLOUR,
      {F(x), F(y), F(z), F(nx), F(ny), F(nz), F(u), F(v), I(colour), F(alpha)});
}
void Model_Block(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v) {
  Add(id, MODEL_BLOCK, {F(x1), F(y1), F(z1), F(x2), F(y2), F(z2), F(h), F(v)});
}
// closed is stored as given; at the draw only the value 1 counts as closed.
void Model_Cylinder(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v,
                    int32_t closed, int32_t steps) {
  Add(id, MODEL_CYLINDER, {F(x1), F(y1), F(z1), F(x2), F(y2), F(z2), F(h), F(v), I(closed), I(steps)});
}
void Model_Cone(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v, int32_t closed,
                int32_t steps) {
  Add(id, MODEL_CONE, {F(x1), F(y1), F(z1), F(x2), F(y2), F(z2), F(h), F(v), I(closed), I(steps)});
}
void Model_Ellipsoid(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v,
                     int32_t steps) {
  Add(id, MODEL_ELLIPSOID, {F(x1), F(y1), F(z1), F(x2), F(y2), F(z2), F(h), F(v), I(steps)});
}
void Model_Wall(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v) {
  Add(id, MODEL_WALL, {F(x1), F(y1), F(z1), F(x2), F(y2), F(z2), F(h), F(v)});
}
void Model_Floor(int id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v) {
  Add(id, MODEL_FLOOR, {F(x1), F(y1), F(z1), F(x2), F(y2), F(z2), F(h), F(v)});
}

// Finds the recorder for this texture or builds one by replaying the commands as they stand now,
// then draws it at the position. The position is not recorded, so one recorder serves every place
// the model is drawn.
void Model_Draw(int id, float x, float y, float z, int64_t texture) {
  Model3D* m = Model_Get(id);
  if (!m) return;
  const uint32_t drawColour = D3D_DrawColourForVertex();
  for (GraphicsRecorder* r = m->first; r; r = r->next) {
    if (r->texture != texture) continue;
    if (r->colour != drawColour) GraphicsRecorder_SetColour(r, drawColour);
    Model_DrawRecorded(r, x, y, z);
    return;
  }
  GraphicsRecorder* r = new GraphicsRecorder;
  r->colour = drawColour;
  r->texture = texture;
  r->previous = m->last;
  if (m->last) {
    m->last->next = r;
  } else {
    m->first = r;
  }
  m->last = r;
  ++m->recorderCount;
  Primitive3D& builder = D3D_Primitive();
  // The caller may itself be recording. Its recorder is put aside during the replay and put back
  // before the final draw, so that draw does not go into the new recorder.
  GraphicsRecorder* const outer = builder.recorder;
  builder.recorder = r;
  bool tookDrawColour = false;
  for (int32_t i = 0; i < m->count; ++i) {
    const Model3DCommand& c = m->commands[i];
    const Word* w = c.values;
    switch (c.kind) {
      // Rounded, not truncated, as the number may come from a file: 3.9999 gives 4.
      case MODEL_PRIMITIVE_BEGIN: D3D_PrimitiveBegin(static_cast<int>(std::nearbyint(w[0].f)), texture); break;
      case MODEL_PRIMITIVE_END: D3D_PrimitiveEnd(); break;
      case MODEL_VERTEX: D3D_Vertex(w[0].f, w[1].f, w[2].f); break;
      case MODEL_VERTEX_COLOUR: D3D_VertexColour(w[0].f, w[1].f, w[2].f, w[3].i, w[4].f); break;
      case MODEL_VERTEX_TEXTURE: D3D_VertexTexture(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f); break;
      case MODEL_VERTEX_TEXTURE_COLOUR:
        D3D_VertexTextureColour(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].i, w[6].f);
        break;
      case MODEL_VERTEX_NORMAL: D3D_VertexNormal(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f); break;
      case MODEL_VERTEX_NORMAL_COLOUR:
        D3D_VertexNormalColour(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, w[6].i, w[7].f);
        break;
      case MODEL_VERTEX_NORMAL_TEXTURE:
        D3D_VertexNormalTexture(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, w[6].f, w[7].f);
        break;
      case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR:
        D3D_VertexNormalTextureColour(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, w[6].f, w[7].f, w[8].i,
                                      w[9].f);
        break;
      case MODEL_BLOCK:
        D3D_DrawBlock(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f);
        break;
      case MODEL_CYLINDER:
        D3D_DrawCylinder(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f, w[8].i == 1,
                         w[9].i);
        break;
      case MODEL_CONE:
        D3D_DrawCone(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f, w[8].i == 1, w[9].i);
        break;
      case MODEL_ELLIPSOID:
        D3D_DrawEllipsoid(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f, w[8].i);
        break;
      case MODEL_WALL:
        D3D_DrawWall(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f);
        break;
      case MODEL_FLOOR:
        D3D_DrawFloor(w[0].f, w[1].f, w[2].f, w[3].f, w[4].f, w[5].f, texture, w[6].f, w[7].f);
        break;
      // A loaded file can hold a kind that is not known here; it is stepped over.
      default: continue;
    }
    // These kinds carry no colour of their own, so their vertices depend on the draw colour. A new
    // kind without a colour must be listed here as well as above.
    switch (c.kind) {
      case MODEL_VERTEX: case MODEL_VERTEX_TEXTURE: case MODEL_VERTEX_NORMAL: case MODEL_VERTEX_NORMAL_TEXTURE:
      case MODEL_BLOCK: case MODEL_CYLINDER: case MODEL_CONE: case MODEL_ELLIPSOID: case MODEL_WALL:
      case MODEL_FLOOR:
        tookDrawColour = true;
        break;
      default:
        break;
    }
  }
  // Reached with false when each vertex brought its own colour and no shape was used, or when the
  // model is empty.
  if (!tookDrawColour) r->colour = 0;
  builder.recorder = outer;
  Model_DrawRecorded(r, x, y, z);
}

// Writes the version line "100", the command count, then one line per command with its kind and
// ten numbers. Four decimals are kept, so 0.123456 is saved as 0.1235. The reported size leaves
// out the closing NUL.
char* Model_ToText(const Model3D* m, size_t* size) {
  std::string text = "100\r\n";
  char line[512];
  std::snprintf(line, sizeof line, "%d\r\n", m->count);
  text += line;
  for (int32_t i = 0; i < m->count; ++i) {
    const Model3DCommand& c = m->commands[i];
    std::snprintf(line, sizeof line, "%d", c.kind);
    text += line;
    for (int v = 0; v < 10; ++v) {
      const double value = Model3DCommand_IsInt(c.kind, v) ? static_cast<double>(c.values[v].i) : c.values[v].f;
      std::snprintf(line, sizeof line, " %10.4f", value);
      text += line;
    }
    text += "\r\n";
  }
  char* out = static_cast<char*>(QZ_ALLOC(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  if (size) *size = text.size();
  return out;
}

bool Model_Save(int id, const char* path) {
  const Model3D* m = Model_Get(id);
  if (!m || !path || !*path) return false;
  // Binary mode keeps the CR LF pairs as they are on platforms that translate line ends.
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  size_t size = 0;
  char* text = Model_ToText(m, &size);
  const bool written = std::fwrite(text, 1, size, f) == size;
  MemoryManager_Free(text);
  // fclose comes first so that the file is closed even after a short write; it can also fail
  // itself when it flushes buffered data.
  return std::fclose(f) == 0 && written;
}

bool Model_LoadFromBytes(Model3D* m, const uint8_t* data, size_t size) {
  if (!m) return false;
  Model3D_Clear(m);
  if (!data || size == 0) return false;
  size_t pos = 0, start = 0, length = 0;
  if (!Model_ReadLine(data, size, pos, start, length)) return false;
  // The version must match in full: "1000" or "100" followed by a blank is refused.
  if (length != 3 || std::memcmp(data + start, "100", 3) != 0) return false;
  int32_t count = 0;
  std::string line;
  if (Model_ReadLine(data, size, pos, start, length)) {
    // The bytes carry no terminator at the end of a line, which the C number functions need, so
    // the line is copied into a string.
    line.assign(reinterpret_cast<const char*>(data + start), length);
    const char* p = line.c_str();
    if (!ParseInt(p, &count)) count = 0;
  }
  // A missing, unreadable or zero count gives an empty model and still succeeds.
  if (count <= 0) return true;
  // A count larger than the lines the file holds cannot be met: room is made
  // only for the commands that are there.
  const size_t lines = CountLines(data, size, pos);
  // A count of 1000 over three lines becomes 3; lines beyond the count are not read.
  if (static_cast<size_t>(count) > lines) count = static_cast<int32_t>(lines);
  if (count == 0) return true;
  m->commands = static_cast<Model3DCommand*>(QZ_ALLOC_ZERO(sizeof(Model3DCommand) * static_cast<size_t>(count)));
  m->capacity = count;
  for (int32_t i = 0; i < count; ++i) {
    Model3DCommand& c = m->commands[i];
    if (Model_ReadLine(data, size, pos, start, length)) {
      line.assign(reinterpret_cast<const char*>(data + start), length);
      ParseCommand(line.c_str(), &c);
    }
    m->count = i + 1;
  }
  return true;
}

bool Model_Load(int id, const char* path) {
  Model3D* m = Model_Get(id);
  if (!m) return false;
  // Cleared before the file is read, so a failed load leaves an empty model and not the old one.
  Model3D_Clear(m);
  size_t size = 0;
  void* bytes = path && *path ? LoadSave_ReadFile(path, &size) : nullptr;
  const bool loaded = Model_LoadFromBytes(m, static_cast<const uint8_t*>(bytes), size);
  // The commands were parsed into their own block, so the file's bytes are no longer needed.
  MemoryManager_Free(bytes);
  return loaded;
}
