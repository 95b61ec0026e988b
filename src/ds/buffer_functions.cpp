// The buffer script functions ("Buffers.." group): thin handlers over the
// buffer table and IBuffer. Each sets its default result, checks the argument
// count, the argument kinds and the buffer id in that order, and reports the
// first failure without being fatal.
#include <cmath>
#include <string>

#include "core/function_table.h"
#include "core/value.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/buffer_functions.h"
#include "ds/ds_startup.h"
#include "core/runtime_error.h"

namespace {

// Numbers of every kind count as reals here: bytecode pushes small constants
// as 32-bit integers.
double NumberOf(const RValue& v) {
  // Takes the payload by kind. Every kind other than the two integers is read through the real
  // field, so a string must be refused by CheckArguments before it gets here. NaN becomes 0, which
  // keeps the comparisons and the cast in IntOf well defined. A 64-bit integer beyond 2^53 may
  // lose its low digits.
  switch (v.Kind()) {
    case VALUE_INT32:
      return v.v32;
    case VALUE_INT64:
      return static_cast<double>(v.v64);
    default:
      return std::isnan(v.real) ? 0.0 : v.real;
  }
}

// Truncation toward zero, held inside the int32 range.
int32_t IntOf(const RValue& v) {
  const double d = std::trunc(NumberOf(v));
  // Both limits are tested before the cast, since converting a double outside the int32 range is
  // undefined in C++. So 3e9 and infinity give INT32_MAX, while -2.7 gives -2.
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

void Report(const char* prefix, const char* what) {
  // The joined text lives in a local string, so the pointer passed on is valid only until this
  // function returns.
  const std::string message = std::string(prefix) + what;
  Error_Report(message.c_str(), false);
}

// The count and kind checks. Bit i of stringArgs marks argument i as a
// string; bit i of anyArgs lets argument i be of any kind.
bool CheckArguments(int argc, const RValue* args, int count, unsigned stringArgs, const char* prefix = "",
                    unsigned anyArgs = 0) {
  // The count comes first because the loop reads args[0] to args[count - 1]; with fewer arguments
  // it would run past the array.
  if (argc != count) {
    Report(prefix, "Illegal argument count");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    // An anyArgs bit wins over a stringArgs bit for the same argument. With neither bit set the
    // argument has to be a number, so a mask of 0 means numbers throughout.
    if (anyArgs & (1u << i)) continue;
    const bool ok = (stringArgs & (1u << i)) ? args[i].Kind() == VALUE_STRING : RValue_IsNumber(args[i]);
    if (!ok) {
      Report(prefix, "Illegal argument type");
      return false;
    }
  }
  return true;
}

// Reads args[0] without looking at its kind, so it has to run after CheckArguments. The id is
// truncated like other numbers: 2.9 finds buffer 2.
IBuffer* BufferArgument(const RValue* args, const char* prefix = "") {
  IBuffer* buffer = Buffer_Get(IntOf(args[0]));
  if (!buffer) Report(prefix, "Illegal Buffer Index");
  return buffer;
}

// The checks of a handler whose argument 0 is a buffer.
IBuffer* CheckedBuffer(int argc, const RValue* args, int count, unsigned stringArgs = 0, const char* prefix = "",
                       unsigned anyArgs = 0) {
  // A null return means the failure has already been reported. The handler just returns, and the
  // default result it set beforehand is what the script receives.
  if (!CheckArguments(argc, args, count, stringArgs, prefix, anyArgs)) return nullptr;
  return BufferArgument(args, prefix);
}

// Used only on arguments whose string bit was set in the preceding check.
const char* TextOf(const RValue& v) { return RValue_GetString(&v); }

// An empty grow buffer filled by fill; its new id, or -1 with the message.
template <typename Fill>
void NewFilledBuffer(RValue* result, Fill fill) {
  // The buffer gets no id until fill has succeeded, so a failed one can simply be deleted without
  // touching the table. On that path result is left alone, which is why callers must set -1 first.
  auto* buffer = new Buffer_Standard();
  if (!fill(buffer)) {
    delete buffer;
    Error_Report("Cannot load buffer file", false);
    return;
  }
  RValue_SetReal(result, Buffer_Adopt(buffer));
}

QZ_HANDLER(F_BufferCreate) {
  RValue_SetReal(result, -1);
  const char* prefix = "buffer_create: ";
  if (!CheckArguments(argc, args, 3, 0, prefix)) return;
  // The range checks work on the doubles, before IntOf clamps. A size of 3e9 is therefore refused
  // instead of being turned into INT32_MAX; 0.5 is refused too, while 16.9 passes and becomes 16.
  const double size = NumberOf(args[0]);
  const double alignment = NumberOf(args[2]);
  // A size past what a block can hold is as illegal as one below 1.
  if (size < 1 || size > kBufferMaxSize) {
    Report(prefix, "Illegal size");
    return;
  }
  if (alignment < 1 || alignment > kBufferMaxAlignment) {
    Report(prefix, "Illegal alignment size");
    return;
  }
  RValue_SetReal(result, Buffer_New(IntOf(args[0]), IntOf(args[1]), IntOf(args[2])));
}

QZ_HANDLER(F_BufferDelete) {
  RValue_SetReal(result, 0);
  if (!CheckArguments(argc, args, 1, 0)) return;
  const int32_t id = IntOf(args[0]);
  IBuffer* buffer = Buffer_Get(id);
  // An unknown id is passed over without a message here, unlike in the handlers that go through
  // CheckedBuffer.
  if (!buffer) return;
  // The use count must be tested before Buffer_Free: users counted by IncUseCount still hold this
  // buffer.
  if (buffer->useCount > 0) {
    Error_Report("Cannot delete buffer, it's in use", false);
    return;
  }
  Buffer_Free(id);
}

QZ_HANDLER(F_BufferWrite) {
  RValue_SetReal(result, -1);
  // The value is exempt from the kind check because the kind it needs depends on the data type in
  // argument 1, which is examined below.
  IBuffer* buffer = CheckedBuffer(argc, args, 3, 0, "", 1u << 2);
  if (!buffer) return;
  const int type = IntOf(args[1]);
  const RValue& value = args[2];
  bool fits;
  if (type == kBufferString) {
    fits = value.Kind() == VALUE_STRING;
  } else if (type == kBufferText) {
    // Text accepts a number as well as a string, but the NUL-terminated string type does not:
    // writing 5 as type 13 goes on to Write, as type 11 it is reported.
    fits = value.Kind() == VALUE_STRING || RValue_IsNumber(value);
  } else {
    fits = RValue_IsNumber(value);
  }
  if (!fits) {
    Error_Report("Wrong twl type for buffer type", false);
    return;
  }
  // The script gets Write's own code: 0 for success, negative for failure.
  RValue_SetReal(result, buffer->Write(type, &value));
}

QZ_HANDLER(F_BufferRead) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 2);
  if (!buffer) return;
  // Read stores straight into result, so a failure has to be overwritten with 0 afterwards. The
  // -3.0 marker is looked at only when Read fails, so a genuine -3.0 stored in the buffer is
  // returned untouched. Other failures give 0 without a message.
  if (buffer->Read(IntOf(args[1]), result) != 0) {
    if (result->Kind() == VALUE_REAL && result->real == kBufferReadPastEnd) {
      Error_Report("Attempting to read from outside the buffer, returning 0", false);
    }
    RValue_SetReal(result, 0);
  }
}

QZ_HANDLER(F_BufferPoke) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 4);
  if (!buffer) return;
  // The value in argument 3 has passed the number check, so a string never reaches Poke from here.
  buffer->Poke(IntOf(args[1]), IntOf(args[2]), &args[3]);
}

QZ_HANDLER(F_BufferPeek) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 3);
  if (!buffer) return;
  buffer->Peek(IntOf(args[1]), IntOf(args[2]), result);
}

QZ_HANDLER(F_BufferSeek) {
  RValue_SetReal(result, -1);
  IBuffer* buffer = CheckedBuffer(argc, args, 3);
  if (!buffer) return;
  RValue_SetReal(result, buffer->Seek(IntOf(args[1]), IntOf(args[2])));
}

QZ_HANDLER(F_BufferSave) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 2, 1u << 1);
  if (!buffer) return;
  // Save's outcome is not passed on: the script gets 0 either way.
  buffer->Save(TextOf(args[1]), 0, -1);
}

QZ_HANDLER(F_BufferSaveExt) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 4, 1u << 1);
  if (!buffer) return;
  buffer->Save(TextOf(args[1]), IntOf(args[2]), IntOf(args[3]));
}

QZ_HANDLER(F_BufferLoad) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 1, 1u << 0)) return;
  const char* name = TextOf(args[0]);
  // The lambda keeps only the pointer to the name, which is enough because NewFilledBuffer calls
  // it before returning.
  NewFilledBuffer(result, [name](IBuffer* b) { return b->Load(name, 0, -1, 0); });
}

QZ_HANDLER(F_BufferLoadExt) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 3, 1u << 1);
  if (!buffer) return;
  // Loads into an existing buffer at the offset in argument 2, so no new id is made and the result
  // stays 0.
  buffer->Load(TextOf(args[1]), 0, -1, IntOf(args[2]));
}

QZ_HANDLER(F_BufferLoadPartial) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 5, 1u << 1);
  if (!buffer) return;
  buffer->Load(TextOf(args[1]), IntOf(args[2]), IntOf(args[3]), IntOf(args[4]));
}

QZ_HANDLER(F_BufferCopy) {
  RValue_SetReal(result, 0);
  // Two arguments are buffer ids, at positions 0 and 3, so CheckedBuffer, which looks up only
  // argument 0, does not suffice. One message covers either id being unknown.
  if (!CheckArguments(argc, args, 5, 0)) return;
  const int32_t sourceId = IntOf(args[0]);
  const int32_t destId = IntOf(args[3]);
  IBuffer* source = Buffer_Get(sourceId);
  IBuffer* dest = Buffer_Get(destId);
  if (!source || !dest) {
    Error_Report("Illegal Source Buffer Index", false);
    return;
  }
  // Compares the truncated ids, so 2 and 2.4 count as the same buffer.
  if (sourceId == destId) {
    Error_Report("Source and Destination buffers can't be the same", false);
    return;
  }
  source->Copy(IntOf(args[1]), IntOf(args[2]), dest, IntOf(args[4]));
}

QZ_HANDLER(F_BufferFill) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 5);
  if (!buffer) return;
  // The script's order is offset, type, value, length, but Fill takes the length second, hence
  // argument 4 before argument 2.
  buffer->Fill(IntOf(args[1]), IntOf(args[4]), IntOf(args[2]), &args[3], -1, true);
}

QZ_HANDLER(F_BufferGetSize) {
  // The default of -1 lets a script tell a failed check from a buffer of size 0.
  RValue_SetReal(result, -1);
  IBuffer* buffer = CheckedBuffer(argc, args, 1);
  if (buffer) RValue_SetReal(result, buffer->size);
}

QZ_HANDLER(F_BufferTell) {
  RValue_SetReal(result, -1);
  IBuffer* buffer = CheckedBuffer(argc, args, 1);
  if (buffer) RValue_SetReal(result, buffer->position);
}

QZ_HANDLER(F_BufferResize) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 2);
  if (buffer) buffer->Resize(IntOf(args[1]));
}

QZ_HANDLER(F_BufferMD5) {
  // A failed check leaves a string here, not a number as in most handlers.
  RValue_SetString(result, "");
  IBuffer* buffer = CheckedBuffer(argc, args, 3);
  if (buffer) buffer->MD5(result, IntOf(args[1]), IntOf(args[2]));
}

QZ_HANDLER(F_BufferSHA1) {
  RValue_SetString(result, "");
  IBuffer* buffer = CheckedBuffer(argc, args, 3);
  if (buffer) buffer->SHA1(result, IntOf(args[1]), IntOf(args[2]));
}

QZ_HANDLER(F_BufferBase64Encode) {
  RValue_SetReal(result, -1);
  IBuffer* buffer = CheckedBuffer(argc, args, 3);
  if (buffer) buffer->Base64Encode(result, IntOf(args[1]), IntOf(args[2]));
}

QZ_HANDLER(F_BufferBase64Decode) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 1, 1u << 0)) return;
  const char* text = TextOf(args[0]);
  NewFilledBuffer(result, [text](IBuffer* b) { return b->Base64Decode(text, 0, -1); });
}

QZ_HANDLER(F_BufferBase64DecodeExt) {
  RValue_SetReal(result, 0);
  IBuffer* buffer = CheckedBuffer(argc, args, 3, 1u << 1);
  if (buffer) buffer->Base64Decode(TextOf(args[1]), IntOf(args[2]), -1);
}

QZ_HANDLER(F_BufferSizeof) {
  RValue_SetReal(result, -1);
  // Argument 0 is a data type, not a buffer id, so only count and kind are checked. String types
  // and unknown codes give 0; bad arguments give -1.
  if (CheckArguments(argc, args, 1, 0)) RValue_SetReal(result, Buffer_SizeOfType(IntOf(args[0])));
}

QZ_HANDLER(F_BufferGetAddress) {
  RValue_Clear(result);
  // The kind is set before the checks, so a script gets a pointer value even when they fail.
  result->kind = VALUE_PTR;
  const char* prefix = "buffer_get_address: ";
  IBuffer* buffer = CheckedBuffer(argc, args, 1, 0, prefix);
  // The buffer is looked up only to validate the id; the handle itself is made from the id, not
  // from the data pointer.
  if (buffer) result->v64 = static_cast<int64_t>(Buffer_AddressHandle(IntOf(args[0])));
}

// In registration order. The three conversions from vertex buffers are
// registered with the vertex buffer functions.
constexpr FunctionRegistration kBufferFunctions[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
};

}  // namespace

// The helpers above have internal linkage; these wrappers give other source files the same
// truncation, messages and order of checks.
int32_t Buffer_ArgumentInt(const RValue& v) { return IntOf(v); }

void Buffer_ReportArgument(const char* prefix, const char* what) { Report(prefix, what); }

IBuffer* Buffer_CheckedArgument(int argc, const RValue* args, int count, const char* prefix) {
  // With a string mask of 0, all arguments must be numbers. The count has to be at least 1,
  // because args[0] is read as the buffer id.
  return CheckedBuffer(argc, args, count, 0, prefix);
}

// The copies between buffers and surfaces follow, registered by the surfaces'
// floor (gfx/buffer_surface_functions.cpp), then the asynchronous saves and loads, with
// the file functions (io/buffer_async.h).
void InitBufferFunctions() { Function_AddAll<kBufferFunctions>(); }
