// The handlers of the script object runtime: the internal script functions
// that compiled JavaScript-mode code calls ("@@...@@"), and the handlers the
// built-in objects are made of. Each has the shape of every built-in script
// function (result, this object, other object, argument count, arguments).
#pragma once

class CInstance;
struct RValue;

#define QZ_JS_HANDLER(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// Object.prototype
QZ_JS_HANDLER(JS_ObjectProto_ValueOf);
QZ_JS_HANDLER(JS_ObjectProto_ToString);
QZ_JS_HANDLER(JS_ObjectProto_HasOwnProperty);
QZ_JS_HANDLER(JS_ObjectProto_PropertyIsEnumerable);
QZ_JS_HANDLER(JS_ObjectProto_IsPrototypeOf);

// Conversions
QZ_JS_HANDLER(JS_Boolean_Call);
QZ_JS_HANDLER(JS_Boolean_Construct);
QZ_JS_HANDLER(JS_Global_IsNaN);
QZ_JS_HANDLER(JS_Global_IsFinite);

// Functions
QZ_JS_HANDLER(JS_FunctionProto_Call);
QZ_JS_HANDLER(JS_ScriptRef);

// Exceptions and the Error types' construct handlers
QZ_JS_HANDLER(JS_Error_Construct);
QZ_JS_HANDLER(JS_EvalError_Construct);
QZ_JS_HANDLER(JS_RangeError_Construct);
QZ_JS_HANDLER(JS_ReferenceError_Construct);
QZ_JS_HANDLER(JS_SyntaxError_Construct);
QZ_JS_HANDLER(JS_TypeError_Construct);
QZ_JS_HANDLER(JS_URIError_Construct);
QZ_JS_HANDLER(JS_TryHook);
QZ_JS_HANDLER(JS_TryUnhook);
QZ_JS_HANDLER(JS_ThrowFunction);
QZ_JS_HANDLER(JS_FinishCatch);
QZ_JS_HANDLER(JS_FinishFinally);
QZ_JS_HANDLER(JS_TestFailed);

// Internal script functions
QZ_JS_HANDLER(JS_This);
QZ_JS_HANDLER(JS_GlobalScopeFunction);
QZ_JS_HANDLER(JS_NewObjectFunction);
QZ_JS_HANDLER(JS_NewProperty);
QZ_JS_HANDLER(JS_TypeOf);
QZ_JS_HANDLER(JS_DeleteFunction);
QZ_JS_HANDLER(JS_New);
QZ_JS_HANDLER(JS_InstanceOf);
QZ_JS_HANDLER(JS_ForInIterator);
QZ_JS_HANDLER(JS_ForInIteratorGetNext);
QZ_JS_HANDLER(JS_ForInIteratorDelete);

// Arrays
QZ_JS_HANDLER(JS_NewArrayFunction);
QZ_JS_HANDLER(JS_Array_IsArray);
QZ_JS_HANDLER(JS_ArrayProto_GetLength);
QZ_JS_HANDLER(JS_ArrayProto_SetLength);
QZ_JS_HANDLER(JS_ArrayProto_IndexOf);
QZ_JS_HANDLER(JS_ArrayProto_LastIndexOf);
QZ_JS_HANDLER(JS_ArrayProto_Unshift);
QZ_JS_HANDLER(JS_ArrayProto_ToString);

// Dates
QZ_JS_HANDLER(JS_Date_Construct);
QZ_JS_HANDLER(JS_Date_Call);
QZ_JS_HANDLER(JS_Date_Now);
QZ_JS_HANDLER(JS_Date_UTC);

// Registers the internal script functions (every start, in any mode).
void JS_RegisterInternalFunctions();
