// The vertex buffer script functions ("Buffers.." group): builders, the
// writers in their checked and unchecked forms, drawing, and the conversions
// between buffers and vertex buffers.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/runtime_error.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_functions.h"
#include "gfx/gfx_startup.h"
#include "gfx/texture_table.h"

namespace {

// The messages of the vertex buffer functions are fatal; those of the buffer
// conversions are not.
void VertexFatal(const std::string& message) { Error_Report(message.c_str(), true); }
void VertexBufferReport(const std::string& message) { Error_Report(message.c_str(), false); }

// Stops at the first value that is not a number. An empty argument list counts as all numbers, so
// a function taking no arguments would pass.
bool VertexAllNumbers(int argc, const RValue* args) {
  for (int i = 0; i < argc; ++i) {
    if (!RValue_IsNumber(args[i])) return false;
  }
  return true;
}

// The count and kind checks with the function's messages.
bool VertexCheckArgs(const char* name, int argc, const RValue* args, int count, bool fatal = true) {
  const std::string prefix(name);
  // The count is tested before the kinds, so a true result promises that args[0] to args[count -
  // 1] exist and are numbers. Callers index args straight after it on that promise.
  if (argc != count) {
    (fatal ? VertexFatal : VertexBufferReport)(prefix + ": Illegal argument count");
    return false;
  }
  if (!VertexAllNumbers(argc, args)) {
    (fatal ? VertexFatal : VertexBufferReport)(prefix + ": Illegal argument type");
    return false;
  }
  return true;
}

// The index stays 64 bits wide up to the table lookup. A null result means that it names no
// builder, and the checked functions test for that before they touch the fields.
VertexBuilder* VertexBuilderOf(const RValue& v) { return VertexBuilder_Get(Vertex_Int64(v)); }

// Saturates instead of wrapping: 5000000000 becomes 2147483647, where a plain cast would give
// 705032704 and could name an unrelated buffer or offset.
int32_t VertexClampInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// --- writers ---

// The bytes one writer stores, from its values.
struct VertexWriterValues {
  // Sized for the largest writer, vertex_float4, with 4 floats of 4 bytes. A writer that stores
  // more has to enlarge this array, since the functions filling it do not test for room.
  uint8_t bytes[16];
  uint32_t size;
};

// The values start at args[1] because args[0] is the builder. Each is narrowed to a 4-byte float,
// so with n = 3 the floats land at offsets 0, 4 and 8 and the size is 12. n must not exceed 4.
VertexWriterValues WriterFloats(const RValue* args, int n) {
  VertexWriterValues w{};
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(Vertex_Number(args[1 + i]));
    std::memcpy(w.bytes + 4 * i, &f, 4);
  }
  w.size = static_cast<uint32_t>(4 * n);
  return w;
}

// The word is copied in the machine's own byte order, not taken apart into bytes as WriterUByte4
// does with its values.
VertexWriterValues WriterWord(uint32_t word) {
  VertexWriterValues w{};
  std::memcpy(w.bytes, &word, 4);
  w.size = 4;
  return w;
}

// Merges two script values into one stored word through Vertex_ColourWord. The first is cut to its
// low 32 bits; the second goes in as a number and is not rounded here.
VertexWriterValues WriterColour(const RValue* args) {
  return WriterWord(Vertex_ColourWord(static_cast<uint32_t>(Vertex_Int64(args[1])), Vertex_Number(args[2])));
}

// The value is stored as given, without the Vertex_ColourWord step of WriterColour. The low 32
// bits are kept, so -1 is stored as 0xFFFFFFFF.
VertexWriterValues WriterArgb(const RValue* args) {
  return WriterWord(static_cast<uint32_t>(Vertex_Int64(args[1])));
}

VertexWriterValues WriterUByte4(const RValue* args) {
  VertexWriterValues w{};
  // Each value keeps its low 8 bits and is not clamped: 300 becomes 44 and -1 becomes 255. The
  // bytes lie in argument order.
  for (int i = 0; i < 4; ++i) w.bytes[i] = static_cast<uint8_t>(Vertex_Int64(args[1 + i]) & 0xFF);
  w.size = 4;
  return w;
}

// A checked write: the arguments, the builder, the element.
void WriteCheckedElement(int argc, const RValue* args, int values, int32_t usage, int32_t type,
                         const VertexWriterValues& w) {
  // values leaves out the builder, hence the one added here. vertex_position passes 2 and so
  // expects 3 arguments.
  if (argc != values + 1) {
    VertexFatal("VERTEX BUILDER: Illegal argument count");
    return;
  }
  if (!VertexAllNumbers(argc, args)) {
    VertexFatal("VERTEX BUILDER: Illegal argument type");
    return;
  }
  VertexBuilder* b = VertexBuilderOf(args[0]);
  // A frozen builder takes no more vertices, and the script gets the same message as for an index
  // that names none.
  if (!b || b->frozen) {
    VertexFatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    return;
  }
  // writing holds the format of an open vertex_begin. Without it there is no layout to find the
  // element's place in, so this test has to come before the write.
  if (!b->writing) {
    VertexFatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return;
  }
  // The builder decides where the element goes from its usage and type; each refusal has its own
  // message so that a script can tell a wrong format from a repeated element.
  switch (VertexBuilder_WriteChecked(b, usage, type, w.bytes, w.size)) {
    case VertexSlotResult::kOk: break;
    case VertexSlotResult::kNoSuchElement:
      VertexFatal("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
      break;
    case VertexSlotResult::kAlreadyWritten:
      VertexFatal("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
      break;
    case VertexSlotResult::kNoRoom: VertexFatal("VERTEX BUILDER: Out of memory growing the vertex buffer."); break;
  }
}

// The writers read their values before the checks; a value that is not a
// number reads as 0 and the check then refuses the call.
#define VERTEX_WRITER(Name, values, usage, type, make)                           \
  QZ_HANDLER(F_VertexWrite##Name) {                                         \
    RValue_SetReal(result, 0);                                                   \
    const HandlerArgs<(values) + 1> a(argc, args);                               \
    WriteCheckedElement(argc, a, values, usage, type, make);                     \
  }                                                                              \
  QZ_HANDLER(F_VertexWrite##Name##Unchecked) {                              \
    RValue_SetReal(result, 0);                                                   \
    const HandlerArgs<(values) + 1> a(argc, args);                               \
    const VertexWriterValues w = make;                                           \
    VertexBuilder_WriteUnchecked(VertexBuilderOf(a[0]), w.bytes, w.size);        \
  }

// Each line makes two handlers, here F_VertexWritePosition and F_VertexWritePositionUnchecked. The
// a in the last argument is the macro's local argument array, so that name must match. The number
// of values excludes the builder and has to stay one below the count in kVertexWriters. The
// unchecked form drops usage and type and appends the bytes without matching them to the format,
// so the script must write elements in format order.
VERTEX_WRITER(Position, 2, kVertexUsagePosition, kVertexTypeFloat2, WriterFloats(a, 2))
VERTEX_WRITER(Position3d, 3, kVertexUsagePosition, kVertexTypeFloat3, WriterFloats(a, 3))
VERTEX_WRITER(Colour, 2, kVertexUsageColour, kVertexTypeColour, WriterColour(a))
VERTEX_WRITER(Argb, 1, kVertexUsageColour, kVertexTypeColour, WriterArgb(a))
VERTEX_WRITER(Texcoord, 2, kVertexUsageTexcoord, kVertexTypeFloat2, WriterFloats(a, 2))
VERTEX_WRITER(Normal, 3, kVertexUsageNormal, kVertexTypeFloat3, WriterFloats(a, 3))
VERTEX_WRITER(Float1, 1, 0, kVertexTypeFloat1, WriterFloats(a, 1))
VERTEX_WRITER(Float2, 2, 0, kVertexTypeFloat2, WriterFloats(a, 2))
VERTEX_WRITER(Float3, 3, 0, kVertexTypeFloat3, WriterFloats(a, 3))
VERTEX_WRITER(Float4, 4, 0, kVertexTypeFloat4, WriterFloats(a, 4))
VERTEX_WRITER(UByte4, 4, 0, kVertexTypeUByte4, WriterUByte4(a))

// --- builders ---

QZ_HANDLER(F_VertexCreateBuffer) {
  // The result is set to -1 first, so that an early return leaves the script with an index that
  // signals failure.
  RValue_SetReal(result, -1);
  if (argc != 0) {
    VertexFatal("vertex_create_buffer: Illegal argument count");
    return;
  }
  RValue_SetReal(result, VertexBuilder_Create(kVertexBuilderDefaultSize));
}

QZ_HANDLER(F_VertexCreateBufferExt) {
  RValue_SetReal(result, -1);
  if (!VertexCheckArgs("vertex_create_buffer", argc, args, 1)) return;
  // Zero, negative and very small requests are raised to the least size instead of being refused.
  const int64_t size = std::max<int64_t>(Vertex_Int64(args[0]), kVertexBuilderMinSize);
  // The range is tested before the cast, as 4294967296 would otherwise turn into a request for 0
  // bytes. An oversized request shares the failure path of a creation that did not succeed.
  const int32_t index = size > UINT32_MAX ? -1 : VertexBuilder_Create(static_cast<uint32_t>(size));
  if (index < 0) {
    VertexFatal("vertex_create_buffer: could not create vertex buffer");
    return;
  }
  RValue_SetReal(result, index);
}

QZ_HANDLER(F_VertexDeleteBuffer) {
  // The result remains -1 after a successful delete too, so it says nothing about the outcome.
  RValue_SetReal(result, -1);
  if (!VertexCheckArgs("vertex_delete_buffer", argc, args, 1)) return;
  if (!VertexBuilder_Delete(Vertex_Int64(args[0]))) {
    VertexFatal("vertex_delete_buffer: Invalid vertex buffer specified");
  }
}

QZ_HANDLER(F_VertexBegin) {
  RValue_SetReal(result, 0);
  if (!VertexCheckArgs("vertex_begin", argc, args, 2)) return;
  VertexBuilder* b = VertexBuilderOf(args[0]);
  if (!b || b->frozen) {
    VertexFatal("vertex_begin: Illegal vertex buffer specified.");
    return;
  }
  VertexFormatRef format = VertexFormat_GetRef(Vertex_Int64(args[1]));
  if (!format) {
    VertexFatal("vertex_begin: Illegal vertex format specified.");
    return;
  }
  // The reference is handed over, not copied, so format must not be used after this call.
  VertexBuilder_Begin(b, std::move(format));
}

QZ_HANDLER(F_VertexEnd) {
  RValue_SetReal(result, 0);
  if (!VertexCheckArgs("vertex_end", argc, args, 1)) return;
  VertexBuilder* b = VertexBuilderOf(args[0]);
  if (!b || b->frozen) {
    VertexFatal("vertex_end: Illegal vertex buffer specified.");
    return;
  }
  // A mask other than zero means that some elements of the current vertex are written and others
  // are still due. Ending now would leave a partial vertex at the end of the data.
  if (b->writtenMask != 0) {
    VertexFatal("vertex_end: Must finish writing vertex before end.");
    return;
  }
  VertexBuilder_End(b);
}

// The texture a value names: a texture id, a texture-page entry's handle or
// -1, each looked up in the texture table; anything else draws untextured.
TextureM* VertexTextureOf(const RValue& v) {
  int64_t handle;
  // A pointer value carries the handle in its address bits. It is read as an integer and not
  // followed; the texture table decides whether it means anything.
  if (v.Kind() == VALUE_PTR) {
    handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(v.ptr));
  } else {
    handle = Vertex_Int64(v);
  }
  const int id = Texture_HandleToId(handle);
  return id >= 0 ? Texture_GetTexture(id) : nullptr;
}

// The texture is the one argument of vertex_submit that may be a pointer. VertexCheckArgs would
// refuse it, which is why that function makes its own checks.
bool IsVertexTextureArgument(const RValue& v) { return RValue_IsNumber(v) || v.Kind() == VALUE_PTR; }

QZ_HANDLER(F_VertexSubmit) {
  RValue_SetReal(result, -1);
  if (argc != 3) {
    VertexFatal("vertex_submit: Illegal argument count");
    return;
  }
  if (!RValue_IsNumber(args[0]) || !RValue_IsNumber(args[1]) || !IsVertexTextureArgument(args[2])) {
    VertexFatal("vertex_submit: Illegal argument type");
    return;
  }
  VertexBuilder* b = VertexBuilderOf(args[0]);
  if (!b) {
    VertexFatal("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  // contents is the format of finished vertices. Builders made from a buffer get it from
  // FinishFromBytes, so they can be submitted without a vertex_begin and vertex_end pair.
  if (!b->contents) {
    VertexFatal("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  const int64_t kind = Vertex_Int64(args[1]);
  // The kind is compared while still 64 bits wide. After a cast to int, 4294967297 would look like
  // the valid kind 1.
  if (kind < 1 || kind > 5) {
    VertexFatal("vertex_submit: Primitive type error.");
    return;
  }
  VertexBuilder_Submit(b, static_cast<int>(kind), VertexTextureOf(args[2]));
}

QZ_HANDLER(F_VertexSubmitUnchecked) {
  RValue_SetReal(result, -1);
  const HandlerArgs<3> a(argc, args);
  const int64_t kind = Vertex_Int64(a[1]);
  // A kind outside 1 to 5 draws nothing and gives no message, unlike in the checked form. This is
  // the one range test kept here.
  if (kind < 1 || kind > 5) return;
  VertexBuilder_Submit(VertexBuilderOf(a[0]), static_cast<int>(kind), VertexTextureOf(a[2]));
}

QZ_HANDLER(F_VertexFreeze) {
  RValue_SetReal(result, -1);
  if (!VertexCheckArgs("vertex_freeze", argc, args, 1)) return;
  VertexBuilder* b = VertexBuilderOf(args[0]);
  if (!b || b->frozen) {
    VertexFatal("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  // Freezing needs finished vertices, so an open vertex_begin has to be closed by vertex_end
  // first.
  if (b->writing) {
    VertexFatal("vertex_freeze: must end the vertex builder first");
    return;
  }
  VertexBuilder_Freeze(b);
}

QZ_HANDLER(F_VertexFreezeUnchecked) {
  RValue_SetReal(result, -1);
  const HandlerArgs<1> a(argc, args);
  VertexBuilder_Freeze(VertexBuilderOf(a[0]));
}

QZ_HANDLER(F_VertexGetNumber) {
  RValue_SetReal(result, 0);
  if (!VertexCheckArgs("vertex_get_number", argc, args, 1)) return;
  VertexBuilder* b = VertexBuilderOf(args[0]);
  // Frozen builders are accepted here, as the count is still held in the builder after freezing.
  if (!b) {
    VertexFatal("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  RValue_SetReal(result, b->vertexCount);
}

QZ_HANDLER(F_VertexGetBufferSize) {
  RValue_SetReal(result, -1);
  const HandlerArgs<1> a(argc, args);
  VertexBuilder* b = VertexBuilder_Get(Arg_GetInt32(a, 0));
  if (!b) {
    Runtime_Error("Vertex Buffer index is out of range");
    return;
  }
  // Reports capacity, not writeOffset, so the number does not tell how many bytes of vertices have
  // been written.
  RValue_SetReal(result, b->capacity);
}

// --- conversions ---

// The checks the two buffer-making conversions share; the builder or null.
VertexBuilder* ConversionSourceBuilder(const std::string& name, int argc, const RValue* args, int count) {
  if (!VertexCheckArgs(name.c_str(), argc, args, count, false)) return nullptr;
  VertexBuilder* b = VertexBuilderOf(args[0]);
  if (!b) {
    VertexBufferReport(name + ": Specified vertex buffer doesn't exist.");
    return nullptr;
  }
  if (b->frozen) {
    VertexBufferReport(name + ": Can't create buffer from frozen vertex buffer.");
    return nullptr;
  }
  // The code that follows reads b->contents without a null test, so a count of 1 or more has to
  // mean that a finished format is present. Keep this check ahead of any use of the stride.
  if (VertexBuilder_UsableVertices(b) < 1) {
    VertexBufferReport(name + ": Can't create buffer from empty vertex buffer.");
    return nullptr;
  }
  // Both callers have the alignment in args[2]. Bounding it here is what lets BufferFromVertices
  // cast it to 32 bits without loss.
  const int64_t alignment = Vertex_Int64(args[2]);
  if (alignment < 1 || alignment > kBufferMaxAlignment) {
    VertexBufferReport(name + ": Illegal alignment size");
    return nullptr;
  }
  return b;
}

// A new buffer holding count vertices of the builder from start; its id.
void BufferFromVertices(RValue* result, const std::string& name, const VertexBuilder* b, const RValue* args,
                        int64_t start, int64_t count, const char* failure) {
  // The product is formed in 64 bits and weighed against the largest buffer before any cast. With
  // a stride of 24, 100 vertices need 2400 bytes.
  const int64_t stride = b->contents->stride;
  const int64_t n = stride * count;
  if (n > kBufferMaxSize) {
    VertexBufferReport(name + failure);
    return;
  }
  // The buffer type is clamped to 32 bits but not checked here; whether it is acceptable is left
  // to Buffer_New, and the lookup below catches a failure.
  const int32_t id = Buffer_New(static_cast<int32_t>(n), VertexClampInt32(Vertex_Int64(args[1])),
                                static_cast<int32_t>(Vertex_Int64(args[2])));
  RValue_SetReal(result, id);
  IBuffer* buffer = Buffer_Get(id);
  if (!buffer) {
    VertexBufferReport(name + failure);
    return;
  }
  // start counts vertices and is scaled to bytes for the copy: start 2 with a stride of 24 reads
  // from byte 48. The caller must have kept start + count within the usable vertices, as no bound
  // is tested here.
  if (n > 0) {
    Buffer_CopyMemory(buffer, b->data + start * stride, static_cast<int32_t>(n), 0, static_cast<int32_t>(n), 0, false,
                      false, false);
  }
}

QZ_HANDLER(F_BufferCreateFromVertexBuffer) {
  static const std::string kName = "buffer_create_from_vertex_buffer";
  RValue_SetReal(result, -1);
  const VertexBuilder* b = ConversionSourceBuilder(kName, argc, args, 3);
  if (!b) return;
  BufferFromVertices(result, kName, b, args, 0, VertexBuilder_UsableVertices(b), ": Error occurred created buffer");
}

QZ_HANDLER(F_BufferCreateFromVertexBufferExt) {
  static const std::string kName = "buffer_create_from_vertex_buffer_ext";
  RValue_SetReal(result, -1);
  const VertexBuilder* b = ConversionSourceBuilder(kName, argc, args, 5);
  if (!b) return;
  const int64_t vertices = VertexBuilder_UsableVertices(b);
  const int64_t start = Vertex_Int64(args[3]);
  int64_t count = Vertex_Int64(args[4]);
  if (count < 1) {
    VertexBufferReport(kName + ": Specified number of verts invalid.");
    return;
  }
  if (start < 0 || start >= vertices) {
    VertexBufferReport(kName + ": Specified start vertex out of range.");
    return;
  }
  // A count past the end is shortened, while a start past the end is an error. With 10 vertices,
  // start 7 and count 5, 3 are copied. Subtracting avoids the overflow that start + count could
  // meet with huge values.
  count = std::min(count, vertices - start);
  BufferFromVertices(result, kName, b, args, start, count, ": Error occurred creating buffer");
}

// Copies into an existing buffer, so no result is set. The arguments are the builder, first
// vertex, vertex count, destination buffer and destination offset. The offset is passed on as it
// stands, while start and count are multiplied by the stride.
QZ_HANDLER(F_BufferCopyFromVertexBuffer) {
  static const std::string kName = "buffer_copy_from_vertex_buffer";
  const HandlerArgs<5> a(argc, args);
  VertexBuilder* b = VertexBuilder_Get(Arg_GetInt32(a, 0));
  if (!b) {
    VertexBufferReport(kName + ": Illegal Vertex Buffer Index");
    return;
  }
  if (b->frozen) {
    VertexBufferReport(kName + ": Can't copy from frozen vertex buffer.");
    return;
  }
  const int64_t vertices = VertexBuilder_UsableVertices(b);
  if (vertices < 1) {
    VertexBufferReport(kName + ": Can't copy from empty vertex buffer.");
    return;
  }
  const int64_t start = Arg_GetInt32(a, 1);
  int64_t count = Arg_GetInt32(a, 2);
  if (count < 1) {
    VertexBufferReport(kName + ": Specified number of verts invalid.");
    return;
  }
  if (start < 0 || start >= vertices) {
    VertexBufferReport(kName + ": Specified start vertex out of range.");
    return;
  }
  // Keeps the source range inside the finished vertices; start is already below vertices, so at
  // least one is left to copy.
  count = std::min(count, vertices - start);
  IBuffer* dest = Buffer_Get(Arg_GetInt32(a, 3));
  if (!dest) {
    VertexBufferReport(kName + ": Illegal Destination Buffer Index");
    return;
  }
  // Turns vertices into bytes for the copy: with a stride of 20, 10 vertices, start 4 and count 3,
  // the source is 200 bytes long and 60 are taken from byte 80. A growing or zero-sized
  // destination is flagged as such, and so is a wrapping one.
  const int64_t stride = b->contents->stride;
  // Every size here is within the builder's block, which fits in an int32.
  Buffer_CopyMemory(dest, b->data, static_cast<int32_t>(stride * vertices), static_cast<int32_t>(stride * start),
                    static_cast<int32_t>(stride * count), Arg_GetInt32(a, 4),
                    dest->type == kBufferGrow || dest->size == 0, dest->type == kBufferWrap, false);
}

// A builder holding finished vertices of the format over a copy of bytes.
void FinishFromBytes(VertexBuilder* b, VertexFormatRef format, int32_t vertices) {
  // Puts the builder in a finished state: no vertex open, no format being written, contents set.
  // The caller must already have filled b->data. The write offset covers whole vertices, so 4
  // vertices at a stride of 24 give 96.
  b->vertexCount = vertices;
  b->writeOffset = static_cast<uint32_t>(vertices) * static_cast<uint32_t>(std::max(format->stride, 0));
  b->writtenMask = 0;
  b->elementIndex = 0;
  b->elementsPerVertex = static_cast<int32_t>(format->elements.size());
  b->writing.reset();
  // The move comes last because the stride and the element count are read from format above.
  b->contents = std::move(format);
}

QZ_HANDLER(F_VertexCreateBufferFromBuffer) {
  static const std::string kName = "vertex_create_buffer_from_buffer";
  RValue_SetReal(result, -1);
  if (!VertexCheckArgs(kName.c_str(), argc, args, 2)) return;
  IBuffer* buffer = Buffer_Get(VertexClampInt32(Vertex_Int64(args[0])));
  if (!buffer) {
    VertexFatal(kName + ": specified buffer doesn't exists");
    return;
  }
  VertexFormatRef format = VertexFormat_GetRef(Vertex_Int64(args[1]));
  if (!format) {
    VertexFatal(kName + ": specified vertex format doesn't exist");
    return;
  }
  // The used size is held between 0 and the buffer's real size, so the copy below cannot read past
  // the source block.
  const uint32_t used = static_cast<uint32_t>(std::clamp(buffer->GetUsedSize(), 0, buffer->size));
  const int32_t index = VertexBuilder_Create(std::max(used, kVertexBuilderMinSize));
  // The index is not tested by itself: a creation that failed shows up as a null builder here.
  VertexBuilder* b = VertexBuilder_Get(index);
  if (!b) {
    VertexFatal(kName + ": could not create vertex buffer");
    return;
  }
  // The bytes are taken over whole, but only full vertices are counted: 100 bytes at a stride of
  // 24 give 4 vertices, and the last 4 bytes belong to none.
  if (used > 0) std::memcpy(b->data, buffer->data, used);
  // A format without elements holds no vertices.
  const int32_t vertices = format->stride > 0 ? static_cast<int32_t>(used / static_cast<uint32_t>(format->stride)) : 0;
  FinishFromBytes(b, std::move(format), vertices);
  RValue_SetReal(result, index);
}

QZ_HANDLER(F_VertexCreateBufferFromBufferExt) {
  static const std::string kName = "vertex_create_buffer_from_buffer_ext";
  RValue_SetReal(result, -1);
  if (!VertexCheckArgs(kName.c_str(), argc, args, 4)) return;
  IBuffer* buffer = Buffer_Get(VertexClampInt32(Vertex_Int64(args[0])));
  if (!buffer) {
    VertexFatal(kName + ": specified buffer doesn't exists");
    return;
  }
  VertexFormatRef format = VertexFormat_GetRef(Vertex_Int64(args[1]));
  if (!format) {
    VertexFatal(kName + ": specified vertex format doesn't exist");
    return;
  }
  // A count below 1 (or a format without elements) gives a builder of no
  // vertices. The count is weighed against the largest block before it is
  // multiplied, so that no count wraps round to a small size.
  const uint64_t count =
      format->stride > 0 ? static_cast<uint64_t>(std::max<int64_t>(Vertex_Int64(args[3]), 0)) : 0;
  const uint64_t stride = format->stride > 0 ? static_cast<uint64_t>(format->stride) : 0;
  // Dividing the limit by the stride avoids a product that could overflow. The zero stride is
  // tested first because it would divide by zero; its count is already 0, so it fits.
  const bool fits = stride == 0 || count <= static_cast<uint64_t>(kBufferMaxSize) / stride;
  const uint64_t n = fits ? count * stride : 0;
  const int32_t index = fits ? VertexBuilder_Create(static_cast<uint32_t>(n)) : -1;
  // A request that does not fit has index -1, so this lookup covers both that case and a failed
  // creation.
  VertexBuilder* b = VertexBuilder_Get(index);
  if (!b) {
    VertexFatal(kName + ": could not create vertex buffer");
    return;
  }
  // The source extends over buffer->size here, where the form without a count goes by the used
  // size. The offset in args[2] is clamped to 32 bits, and a wrapping source is flagged for the
  // copy.
  if (n > 0 && buffer->size > 0) {
    Buffer_CopyRawMemory(b->data, static_cast<int32_t>(n), buffer->data, buffer->size,
                         VertexClampInt32(Vertex_Int64(args[2])), static_cast<int32_t>(n), 0, false,
                         buffer->type == kBufferWrap);
  }
  // The cast loses nothing: count times a stride of at least 1 has passed the size limit, or count
  // is 0.
  FinishFromBytes(b, std::move(format), static_cast<int32_t>(count));
  RValue_SetReal(result, index);
}

// One script function that exists in two forms, so that Vertex_RegisterWriters can swap them under
// the same name.
struct VertexWriter {
  const char* name;
  TRoutine checked;
  TRoutine unchecked;
  // Includes the builder: vertex_float4 has 5, one for the builder and four for the values. Both
  // forms share it.
  int argumentCount;
};

// vertex_submit and vertex_freeze write no elements but stand here because they too have an
// unchecked form to switch to. A function with a single form belongs in kVertexBufferFunctions.
constexpr VertexWriter kVertexWriters[] = {
    {"vertex_position", F_VertexWritePosition, F_VertexWritePositionUnchecked, 3},
    {"vertex_position_3d", F_VertexWritePosition3d, F_VertexWritePosition3dUnchecked, 4},
    {"vertex_colour", F_VertexWriteColour, F_VertexWriteColourUnchecked, 3},
    {"vertex_argb", F_VertexWriteArgb, F_VertexWriteArgbUnchecked, 2},
    {"vertex_texcoord", F_VertexWriteTexcoord, F_VertexWriteTexcoordUnchecked, 3},
    {"vertex_normal", F_VertexWriteNormal, F_VertexWriteNormalUnchecked, 4},
    {"vertex_float1", F_VertexWriteFloat1, F_VertexWriteFloat1Unchecked, 2},
    {"vertex_float2", F_VertexWriteFloat2, F_VertexWriteFloat2Unchecked, 3},
    {"vertex_float3", F_VertexWriteFloat3, F_VertexWriteFloat3Unchecked, 4},
    {"vertex_float4", F_VertexWriteFloat4, F_VertexWriteFloat4Unchecked, 5},
    {"vertex_ubyte4", F_VertexWriteUByte4, F_VertexWriteUByte4Unchecked, 5},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitUnchecked, 3},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeUnchecked, 1},
};

constexpr FunctionRegistration kVertexBufferFunctions[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
};

}  // namespace

void Vertex_RegisterWriters(bool checked) {
  // Swaps the handlers by name in either direction. The argument count is not passed, so the two
  // forms of a row must take the same arguments.
  for (const VertexWriter& w : kVertexWriters) Function_Replace(w.name, checked ? w.checked : w.unchecked);
}

// Derived from kVertexWriters at compile time, so names and counts are kept in one place. It has
// to be a constant because Function_AddAll takes the table as a template argument.
constexpr auto kVertexWriterFunctions = [] {
  std::array<FunctionRegistration, std::size(kVertexWriters)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {kVertexWriters[i].name, kVertexWriters[i].checked, kVertexWriters[i].argumentCount};
  }
  return table;
}();

void InitVertexBufferFunctions() {
  // The writers are registered in their checked form; Vertex_RegisterWriters(false) is what
  // switches them to the unchecked one.
  Function_AddAll<kVertexWriterFunctions>();
  Function_AddAll<kVertexBufferFunctions>();
}
