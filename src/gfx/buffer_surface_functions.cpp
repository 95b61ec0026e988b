// The copies between buffers and surfaces among the buffer script functions
// ("Buffers.." group), with the buffer handlers' checks and messages.
#include "core/function_table.h"
#include "core/value.h"
#include "ds/buffer_functions.h"
#include "gfx/buffer_surface.h"
#include "gfx/gfx_startup.h"
#include "gfx/surface.h"

namespace {

// The result is set to -1 first and not written again here, so a script reads -1 whether or not
// the copy ran. Arguments 1 to 4 are read only after Buffer_CheckedArgument has returned a buffer.
QZ_HANDLER(F_BufferGetSurface) {
  RValue_SetReal(result, -1);
  const char* prefix = "Error in buffer_get_surface(): ";
  IBuffer* buffer = Buffer_CheckedArgument(argc, args, 5, prefix);
  if (!buffer) return;
  const int surface = Buffer_ArgumentInt(args[1]);
  // Checked before the copy, so a bad surface id ends in a message and leaves the buffer
  // untouched.
  if (!Surface_Exists(surface)) {
    Buffer_ReportArgument(prefix, "surface does not exist");
    return;
  }
  Buffer_GetSurface(buffer, surface, Buffer_ArgumentInt(args[2]), Buffer_ArgumentInt(args[3]),
                    Buffer_ArgumentInt(args[4]));
}

// Goes through the same checks as F_BufferGetSurface and copies the other way. Five arguments are
// declared, but args[2] is not read: the last two numbers passed on come from args[3] and args[4].
QZ_HANDLER(F_BufferSetSurface) {
  RValue_SetReal(result, -1);
  const char* prefix = "Error in buffer_set_surface(): ";
  IBuffer* buffer = Buffer_CheckedArgument(argc, args, 5, prefix);
  if (!buffer) return;
  const int surface = Buffer_ArgumentInt(args[1]);
  if (!Surface_Exists(surface)) {
    Buffer_ReportArgument(prefix, "surface does not exist");
    return;
  }
  Buffer_SetSurface(buffer, surface, Buffer_ArgumentInt(args[3]), Buffer_ArgumentInt(args[4]));
}

constexpr FunctionRegistration kBufferSurfaceFunctions[] = {
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
};

}  // namespace

void InitBufferSurfaceFunctions() { Function_AddAll<kBufferSurfaceFunctions>(); }
