// Vertex layouts, vertex buffers and the draws from them (device_state.h).
#include "platform/gl/device_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gl_device {

namespace {

// Draws primitives from stored vertex buffers or from the caller's memory, with the vertices
// described by fvf bits or by a layout id marked with DEVFVF_LAYOUT. A lock hands out a shadow
// copy in memory, and the unlock uploads what was written to the GL buffer. Both draw calls check
// their input, realize the device and end in Draw, which chooses the program, sets the layout and
// issues the GL call. Code here that rebinds the array buffer also zeroes g_device.layoutBuffer.
uint32_t g_nextLayout = 1;

// Never destroyed: formats still held at process end release their layouts
// whatever the order of static destruction.
std::unordered_map<uint32_t, LayoutRecord>& Layouts() {
  static auto* layouts = new std::unordered_map<uint32_t, LayoutRecord>;
  return *layouts;
}

// The quads one indexed draw takes: their vertices are numbered in 16 bits.
constexpr int kQuadsPerDraw = 16384;

// Each early return comes before MarkDrawn, so that is reached only once GL draw calls have been
// issued.
void Draw(int kind, GLuint buffer, uintptr_t offset, uint32_t stride, uint32_t fvf, int primitiveCount) {
  const int count = Device_VertexCount(kind, primitiveCount);
  if (count <= 0) return;
  // Depth is written only where it is tested, and stencil likewise.
  if (g_device.windowClearPending && g_device.lowerLeft &&
      (g_device.renderStates[DEVRS_ZENABLE] || g_device.renderStates[DEVRS_STENCILENABLE])) {
    ClearWindowDepthNow();
  }
  if ((fvf & DEVFVF_LAYOUT) && !FindLayout(fvf)) return;
  ResolveBoundTextures();
  const bool game = g_device.gameProgram != 0;
  if (game) {
    UseViewport(false);
    if (!UseGameProgram(kind)) return;
    DrawOutputs(FindGameProgram(g_device.gameProgram)->outputs);
  } else {
    if (!UseProgram(kind, fvf)) return;
    DrawOutputs(1);
  }
  auto layout = [&](uintptr_t at) {
    if (game) {
      SetGameLayout(buffer, at, stride, fvf);
    } else {
      SetLayout(buffer, at, stride, fvf);
    }
  };
  if (kind == DEVPT_QUADLIST) {
    // Each run of quads starts its vertices where the index list starts.
    for (int done = 0; done < primitiveCount; done += kQuadsPerDraw) {
      // For example, 40000 quads go out as runs of 16384, 16384 and 7232.
      const int quads = std::min(kQuadsPerDraw, primitiveCount - done);
      // The second run begins 65536 vertices in, past the reach of a 16-bit index, so the layout's
      // start is moved instead: at stride 24, by 1572864 bytes.
      layout(offset + static_cast<uintptr_t>(done) * 4 * stride);
      // The null pointer is a byte offset of 0 into the bound index buffer.
      gl.glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
    }
  } else {
    layout(offset);
    gl.glDrawArrays(PrimitiveMode(kind), 0, count);
  }
  MarkDrawn();
}

}  // namespace

// Creations still to refuse (a test's stand-in for a device out of memory).
int g_failVertexBufferCreations = 0;

std::vector<VertexBufferRecord> g_buffers(1);

// Gives null for a plain fvf and for a released id. The pointer stays valid until that layout is
// released, as adding others does not move map entries.
const LayoutRecord* FindLayout(uint32_t fvf) {
  if (!(fvf & DEVFVF_LAYOUT)) return nullptr;
  const auto at = Layouts().find(fvf & ~DEVFVF_LAYOUT);
  return at == Layouts().end() ? nullptr : &at->second;
}

// Quad q becomes two triangles over vertices 4q to 4q + 3: quad 1 gives 4, 5, 6, 6, 7, 4. The last
// quad, 16383, ends at vertex 65535, the highest a 16-bit index can name, so kQuadsPerDraw cannot
// grow without wider indices.
bool MakeQuadIndices() {
  std::vector<uint16_t> indices(static_cast<size_t>(kQuadsPerDraw) * 6);
  for (int q = 0; q < kQuadsPerDraw; ++q) {
    const uint16_t v = static_cast<uint16_t>(q * 4);
    const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                              static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3), v};
    std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q) * 6);
  }
  gl.glGenBuffers(1, &g_device.quadIndices);
  // GL keeps this binding in the vertex array object current at the time.
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_device.quadIndices);
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                  GL_STATIC_DRAW);
  return gl.glGetError() == GL_NO_ERROR;
}

}  // namespace gl_device

using namespace gl_device;

// Adds up the sizes of the parts named by the bits: XYZ, DIFFUSE and TEX1 make 12 + 4 + 8 = 24. An
// unknown layout gives 0, a stride both draw calls refuse.
uint32_t Device_FormatStride(uint32_t fvf) {
  if (fvf & DEVFVF_LAYOUT) {
    const LayoutRecord* layout = FindLayout(fvf);
    return layout ? layout->stride : 0;
  }
  uint32_t stride = 0;
  if (fvf & DEVFVF_XYZ) stride += 12;
  if (fvf & DEVFVF_XYZRHW) stride += 16;
  if (fvf & DEVFVF_NORMAL) stride += 12;
  if (fvf & DEVFVF_DIFFUSE) stride += 4;
  if (fvf & DEVFVF_TEX1) stride += 8;
  return stride;
}

// Checks the elements one by one and registers nothing until all have passed, so a bad one returns
// 0 and uses up no id.
uint32_t Device_CreateVertexLayout(const DeviceVertexElement* elements, int count, uint32_t stride) {
  // Indexed by element type, so the range test on e.type must come before the lookup.
  static const uint32_t kTypeBytes[] = {4, 8, 12, 16, 4, 4};
  if (count < 0 || (count > 0 && !elements) || stride == 0 || stride > 0xFFFF) return 0;
  LayoutRecord layout;
  layout.stride = stride;
  for (int i = 0; i < count; ++i) {
    const DeviceVertexElement& e = elements[i];
    if (e.type > DEVDECLTYPE_UBYTE4 || e.usage > DEVDECLUSAGE_SAMPLE) return 0;
    // Summed in 64 bits so that a huge offset cannot wrap. A 12-byte element at offset 20 needs a
    // stride of at least 32.
    if (static_cast<uint64_t>(e.offset) + kTypeBytes[e.type] > stride) return 0;
    // Such an element must still fit the stride and stays in the stored list, but feeds no input.
    if (e.usageIndex != 0) continue;
    int input = -1;
    switch (e.usage) {
      case DEVDECLUSAGE_POSITION: input = 0; break;
      case DEVDECLUSAGE_NORMAL: input = 1; break;
      case DEVDECLUSAGE_COLOR: input = 2; break;
      case DEVDECLUSAGE_TEXCOORD: input = 3; break;
      default: break;
    }
    if (input < 0) continue;
    // When two elements share a usage, the later one overwrites the earlier.
    LayoutAttribute& a = layout.inputs[input];
    a.offset = e.offset;
    if (e.type <= DEVDECLTYPE_FLOAT4) {
      // Float types count up from 0, so type 2 has three components, matching its 12 bytes in
      // kTypeBytes.
      a.size = e.type + 1;
      a.type = GL_FLOAT;
      a.normalized = GL_FALSE;
    } else if (e.type == DEVDECLTYPE_COLOR) {
      // An ARGB word: bytes blue, green, red, alpha in memory.
      a.size = GL_BGRA;
      a.type = GL_UNSIGNED_BYTE;
      // GL accepts GL_BGRA as a size only for normalized data.
      a.normalized = GL_TRUE;
    } else {
      a.size = 4;
      a.type = GL_UNSIGNED_BYTE;
      // On the colour input a byte of 255 means 1.0; on the others the bytes keep their plain
      // values.
      a.normalized = input == 2 ? GL_TRUE : GL_FALSE;
    }
    a.present = true;
  }
  // Ids run up and are never handed out twice, so a draw that names a released
  // layout finds nothing rather than another layout.
  if (g_nextLayout >= DEVFVF_LAYOUT) return 0;
  const uint32_t id = g_nextLayout++;
  layout.elements.assign(elements, elements + count);
  Layouts().emplace(id, layout);
  // The id is below the flag bit, so FindLayout can split the two again, and the result is never
  // 0, the value for failure.
  return DEVFVF_LAYOUT | id;
}

void Device_ReleaseVertexLayout(uint32_t layout) {
  if (!(layout & DEVFVF_LAYOUT)) return;
  Layouts().erase(layout & ~DEVFVF_LAYOUT);
  if (g_device.layoutFvf == layout) g_device.layoutBuffer = 0;
}

int Device_VertexLayoutCount() { return static_cast<int>(Layouts().size()); }

void Device_FailVertexBufferCreations(int count) { g_failVertexBufferCreations = count; }

DeviceVertexBuffer Device_CreateVertexBuffer(uint32_t bytes, bool dynamic) {
  if (!g_device.exists || bytes == 0) return 0;
  // Counted down before Realize, so a refusal needs no context. With a count of 2, the next two
  // valid requests fail and the third goes ahead.
  if (g_failVertexBufferCreations > 0) {
    --g_failVertexBufferCreations;
    return 0;
  }
  // A buffer has no early form as textures do: its GL object is made at once, so the context must
  // exist.
  if (!Realize()) return 0;
  size_t slot = 1;
  while (slot < g_buffers.size() && g_buffers[slot].used) ++slot;
  if (slot == g_buffers.size()) g_buffers.emplace_back();
  VertexBufferRecord& b = g_buffers[slot];
  b = VertexBufferRecord{};
  gl.glGenBuffers(1, &b.name);
  gl.glBindBuffer(GL_ARRAY_BUFFER, b.name);
  // This only reserves the store; its contents are undefined until an unlock uploads some.
  gl.glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  g_device.layoutBuffer = 0;
  if (gl.glGetError() != GL_NO_ERROR) {
    gl.glDeleteBuffers(1, &b.name);
    b = VertexBufferRecord{};
    return 0;
  }
  b.bytes = bytes;
  b.dynamic = dynamic;
  b.used = true;
  return static_cast<DeviceVertexBuffer>(slot);
}

void Device_ReleaseVertexBuffer(DeviceVertexBuffer buffer) {
  if (buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].used) return;
  VertexBufferRecord& b = g_buffers[buffer];
  if (b.mapped) Device_UnlockVertexBuffer(buffer);
  gl.glDeleteBuffers(1, &b.name);
  // GL may give the freed name to a new buffer, which must not be mistaken for this one. The test
  // needs b.name, so it comes before the record is cleared.
  if (g_device.layoutBuffer == b.name) g_device.layoutBuffer = 0;
  b = VertexBufferRecord{};
}

// Returns shadow memory, not GL memory, and allows one lock at a time per buffer.
void* Device_LockVertexBuffer(DeviceVertexBuffer buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  if (buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].used) return nullptr;
  VertexBufferRecord& b = g_buffers[buffer];
  if (b.mapped || offset >= b.bytes) return nullptr;
  // Size 0 or one past the end means the rest: in 1000 bytes, offset 900 with size 200 locks 100.
  // The subtraction cannot wrap, as offset is below b.bytes here.
  if (size == 0 || size > b.bytes - offset) size = b.bytes - offset;
  // Allocated zeroed at the first lock and kept, so later locks see what earlier ones wrote.
  if (b.shadow.size() != b.bytes) b.shadow.resize(b.bytes);
  b.lockOffset = offset;
  b.lockSize = size;
  b.lockFlags = flags;
  b.mapped = true;
  return b.shadow.data() + offset;
}

// The largest count is cut to the lock size, so the whole locked range is uploaded.
void Device_UnlockVertexBuffer(DeviceVertexBuffer buffer) { Device_UnlockVertexBufferWritten(buffer, ~0u); }

// The count runs from the start of the lock, not of the buffer: 64 written in a lock at 256
// uploads bytes 256 to 319.
void Device_UnlockVertexBufferWritten(DeviceVertexBuffer buffer, uint32_t written) {
  if (buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].mapped) return;
  VertexBufferRecord& b = g_buffers[buffer];
  b.mapped = false;
  if (!g_device.ready) return;
  if (written > b.lockSize) written = b.lockSize;
  gl.glBindBuffer(GL_ARRAY_BUFFER, b.name);
  g_device.layoutBuffer = 0;
  if (b.lockFlags & DEVLOCK_DISCARD) {
    // A discarding lock gives the driver leave to drop the old store, so it
    // never waits for draws still reading it. Mapped with the whole buffer
    // invalidated, the driver keeps the store when nothing reads it (a
    // software renderer) and replaces it when something does; a store made
    // anew each time would be cleared each time.
    if (written == 0) return;
    void* to = gl.glMapBufferRange(GL_ARRAY_BUFFER, b.lockOffset, written,
                                   GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (to) {
      std::memcpy(to, b.shadow.data() + b.lockOffset, written);
      // GL_FALSE means the store's contents were lost while mapped. That case and a failed mapping
      // both go on to a fresh store and a plain upload.
      if (gl.glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) return;
    }
    gl.glBufferData(GL_ARRAY_BUFFER, b.bytes, nullptr, GL_STREAM_DRAW);
  }
  if (written > 0) gl.glBufferSubData(GL_ARRAY_BUFFER, b.lockOffset, written, b.shadow.data() + b.lockOffset);
}

void Device_DrawPrimitive(int kind, DeviceVertexBuffer buffer, uint32_t byteOffset, uint32_t stride, uint32_t fvf,
                          int primitiveCount) {
  ++g_stats.drawCalls;
  if (!g_device.exists || buffer == 0 || buffer >= g_buffers.size() || !g_buffers[buffer].used) return;
  VertexBufferRecord& b = g_buffers[buffer];
  // Ends an open lock first, so that the draw sees the bytes written through it.
  if (b.mapped) Device_UnlockVertexBuffer(buffer);
  // Worked out in 64 bits so the product cannot wrap: 100 quads at stride 24 need 9600 bytes.
  const uint64_t need = static_cast<uint64_t>(Device_VertexCount(kind, primitiveCount)) * stride;
  if (stride == 0 || byteOffset + need > b.bytes || !Realize()) return;
  Draw(kind, b.name, byteOffset, stride, fvf, primitiveCount);
}

void Device_DrawPrimitiveUP(int kind, int primitiveCount, const void* vertices, uint32_t stride, uint32_t fvf) {
  ++g_stats.drawCalls;
  if (!g_device.exists || !vertices || stride == 0) return;
  const int count = Device_VertexCount(kind, primitiveCount);
  if (count <= 0) return;
  if (!Realize()) return;
  const uint32_t bytes = static_cast<uint32_t>(count) * stride;
  DeviceState& d = g_device;
  gl.glBindBuffer(GL_ARRAY_BUFFER, d.streamBuffer);
  // At least doubles when it grows and never shrinks: from 65536, a draw of 70000 bytes makes it
  // 131072, one of 200000 makes it 200000.
  if (bytes > d.streamBytes) d.streamBytes = std::max(bytes, d.streamBytes * 2);
  // Orphaned each time, so the driver never waits for the previous draw.
  gl.glBufferData(GL_ARRAY_BUFFER, d.streamBytes, nullptr, GL_STREAM_DRAW);
  gl.glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices);
  d.layoutBuffer = 0;
  Draw(kind, d.streamBuffer, 0, stride, fvf, primitiveCount);
}

// Strips and fans share vertices: 5 triangles take 15 as a list but 7 as a strip. Kinds without a
// case take one vertex each.
int Device_VertexCount(int kind, int primitiveCount) {
  if (primitiveCount <= 0) return 0;
  switch (kind) {
    case DEVPT_LINELIST: return primitiveCount * 2;
    case DEVPT_LINESTRIP: return primitiveCount + 1;
    case DEVPT_TRIANGLELIST: return primitiveCount * 3;
    case DEVPT_TRIANGLESTRIP:
    case DEVPT_TRIANGLEFAN: return primitiveCount + 2;
    case DEVPT_QUADLIST: return primitiveCount * 4;
    default: return primitiveCount;
  }
}

// Leftover vertices are dropped: 10 make 3 triangles as a list, 8 as a strip. Too few for a strip
// or fan can give a negative count, as 1 vertex gives -1, which Device_VertexCount turns into 0.
int Device_PrimitiveCount(int kind, int vertexCount) {
  switch (kind) {
    case DEVPT_POINTLIST: return vertexCount;
    case DEVPT_LINELIST: return vertexCount / 2;
    case DEVPT_LINESTRIP: return vertexCount - 1;
    case DEVPT_TRIANGLELIST: return vertexCount / 3;
    case DEVPT_TRIANGLESTRIP:
    case DEVPT_TRIANGLEFAN: return vertexCount - 2;
    case DEVPT_QUADLIST: return vertexCount / 4;
    default: return vertexCount;
  }
}
