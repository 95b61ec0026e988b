// The asynchronous buffer script functions: buffer_save_async,
// buffer_load_async and the group that gathers several into one request.
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "io/buffer_async.h"

namespace {

QZ_HANDLER(F_BufferAsyncGroupBegin) {
  const HandlerArgs<1> a(argc, args);
  // BufferAsync_GroupBegin gives nothing back, so the script's result is set here.
  RValue_SetReal(result, 0);
  BufferAsync_GroupBegin(Arg_GetString(a, 0));
}

QZ_HANDLER(F_BufferAsyncGroupOption) {
  const HandlerArgs<2> a(argc, args);
  // Set before the type test, so the early return still leaves a number in the result. The second
  // argument is taken but not read.
  RValue_SetReal(result, 0);
  // An option that is no string does nothing, without a report.
  if (a[0].Kind() != VALUE_STRING) return;
  RValue_SetReal(result, BufferAsync_GroupOption(RValue_GetString(&a[0])));
}

QZ_HANDLER(F_BufferAsyncGroupEnd) {
  (void)argc;
  (void)args;
  RValue_SetReal(result, BufferAsync_GroupEnd());
}

// Inside a group the script gets -1 here and the request id from buffer_async_group_end; the same
// holds for loads.
QZ_HANDLER(F_BufferSaveAsync) {
  const HandlerArgs<4> a(argc, args);
  RValue_SetReal(result, BufferAsync_Save(Arg_GetInt32(a, 0), Arg_GetString(a, 1), Arg_GetInt32(a, 2),
                                          Arg_GetInt32(a, 3)));
}

QZ_HANDLER(F_BufferLoadAsync) {
  const HandlerArgs<4> a(argc, args);
  RValue_SetReal(result, BufferAsync_Load(Arg_GetInt32(a, 0), Arg_GetString(a, 1), Arg_GetInt32(a, 2),
                                          Arg_GetInt32(a, 3)));
}

// The number in each row is the argument count and agrees with the HandlerArgs size in its
// handler, so the two have to change together.
constexpr FunctionRegistration kBufferAsyncFunctions[] = {
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
};

}  // namespace

void InitBufferAsyncFunctions() { Function_AddAll<kBufferAsyncFunctions>(); }
