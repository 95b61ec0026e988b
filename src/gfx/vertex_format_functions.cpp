// The vertex format script functions ("Shaders.." group).
#include <string>

#include "core/function_table.h"
#include "gfx/gfx_startup.h"
#include "gfx/vertex_format.h"
#include "gfx/vertex_functions.h"
#include "core/runtime_error.h"

namespace {

// The message is the function name with the text appended, so each text brings its own
// punctuation, such as "(): ".
void VertexFormatReport(const char* name, const char* what, bool fatal = false) {
  const std::string message = std::string(name) + what;
  Error_Report(message.c_str(), fatal);
}

// The checks every add function makes, in order: the count, a format being
// built, a free element bit.
bool CanAddFormatElement(const char* name, int argc, int count, const RValue* args) {
  // Tested first, because the loop below reads count arguments and must not run past those given.
  if (argc != count) {
    VertexFormatReport(name, "(): Illegal argument count");
    return false;
  }
  // Does nothing for the fixed element functions, which pass a count of 0.
  for (int i = 0; i < count; ++i) {
    if (!RValue_IsNumber(args[i])) {
      VertexFormatReport(name, "(): incorrect formats.");
      return false;
    }
  }
  if (!VertexFormat_Building()) {
    VertexFormatReport(name, "(): haven't started a new format.");
    return false;
  }
  // All 32 element bits are taken, so a further element could not be tracked in a vertex's written
  // mask.
  if (VertexFormat_NextBit() == 0) {
    VertexFormatReport(name, "(): Too many elements");
    return false;
  }
  return true;
}

// Shared body of the add functions without arguments. The result is -1 whether or not the element
// was added, so a failure shows only in the reported error.
void AddFormatElement(RValue* result, int argc, const RValue* args, const char* name, int32_t type, int32_t usage) {
  RValue_SetReal(result, -1);
  if (CanAddFormatElement(name, argc, 0, args)) VertexFormat_AddToBuilding(type, usage);
}

QZ_HANDLER(F_VertexFormatBegin) {
  RValue_SetReal(result, -1);
  if (argc != 0) {
    VertexFormatReport("vertex_format_begin", "(): Illegal argument count");
    return;
  }
  // Only one format can be under construction; starting another would discard the elements added
  // so far.
  if (VertexFormat_Building()) {
    VertexFormatReport("vertex_format_begin", "(): Can't start a new format, still creating another one.");
    return;
  }
  VertexFormat_Begin();
}

// Adds an x, y position of 8 bytes; the 3d form below adds z and takes 12.
QZ_HANDLER(F_VertexFormatAddPosition) {
  AddFormatElement(result, argc, args, "vertex_format_add_position", kVertexTypeFloat2, kVertexUsagePosition);
}
QZ_HANDLER(F_VertexFormatAddPosition3d) {
  AddFormatElement(result, argc, args, "vertex_format_add_position_3d", kVertexTypeFloat3, kVertexUsagePosition);
}
// Adds a colour packed in 4 bytes.
QZ_HANDLER(F_VertexFormatAddColour) {
  AddFormatElement(result, argc, args, "vertex_format_add_colour", kVertexTypeColour, kVertexUsageColour);
}
QZ_HANDLER(F_VertexFormatAddNormal) {
  AddFormatElement(result, argc, args, "vertex_format_add_normal", kVertexTypeFloat3, kVertexUsageNormal);
}
QZ_HANDLER(F_VertexFormatAddTextcoord) {
  AddFormatElement(result, argc, args, "vertex_format_add_textcoord", kVertexTypeFloat2, kVertexUsageTexcoord);
}

// Adds an element with the type and usage given by the script. Both are truncated toward zero, so
// 3.9 counts as type 3.
QZ_HANDLER(F_VertexFormatAddCustom) {
  static const char* const kName = "vertex_format_add_custom";
  RValue_SetReal(result, -1);
  if (!CanAddFormatElement(kName, argc, 2, args)) return;
  const int64_t type = Vertex_Int64(args[0]);
  const int64_t usage = Vertex_Int64(args[1]);
  // Checked while still 64 bits wide: narrowed first, 4294967297 would become 1 and pass as a
  // valid type.
  if (type < kVertexTypeFloat1 || type > kVertexTypeUByte4) {
    VertexFormatReport(kName, "(): illegal types");
    return;
  }
  // Together with the type check this guarantees that BuildDeclaration accepts each element when
  // the format ends.
  if (usage < 1 || usage > kVertexUsageLast) {
    VertexFormatReport(kName, "(): illegal usage");
    return;
  }
  VertexFormat_AddToBuilding(static_cast<int32_t>(type), static_cast<int32_t>(usage));
}

// Finishes the format and returns its id, the value scripts use to name it from then on; -1 means
// nothing was finished.
QZ_HANDLER(F_VertexFormatEnd) {
  RValue_SetReal(result, -1);
  if (argc != 0) {
    VertexFormatReport("vertex_format_end", "(): Illegal argument count");
    return;
  }
  if (!VertexFormat_Building()) {
    VertexFormatReport("vertex_format_end", "(): Can't end format, you haven't started one yet.");
    return;
  }
  RValue_SetReal(result, VertexFormat_End());
}

// Unlike the other functions here, its argument errors are reported as fatal. The result is -1
// even after a successful delete.
QZ_HANDLER(F_VertexFormatDelete) {
  RValue_SetReal(result, -1);
  if (argc != 1) {
    VertexFormatReport("vertex_format_delete", ": Illegal argument count", true);
    return;
  }
  if (!RValue_IsNumber(args[0])) {
    VertexFormatReport("vertex_format_delete", ": Illegal argument type", true);
    return;
  }
  // An id that names no format is ignored without an error.
  VertexFormat_Delete(Vertex_Int64(args[0]));
}

// Each row gives the script name, its handler and the argument count, which matches the count the
// handler itself tests.
constexpr FunctionRegistration kVertexFormatFunctions[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
};

}  // namespace

void InitVertexFormatFunctions() { Function_AddAll<kVertexFormatFunctions>(); }
