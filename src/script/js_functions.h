// The handlers of the script object runtime: the internal script functions
// that compiled JavaScript-mode code calls ("@@...@@"), and the handlers the
// built-in objects are made of. Each has the shape of every built-in script
// function (result, this object, other object, argument count, arguments).
#pragma once

#include "core/function_table.h"

#include <cstdint>

class CInstance;
struct RValue;
struct VMLiteralCache;

// Object.prototype
QZ_HANDLER(JS_ObjectProto_ValueOf);
QZ_HANDLER(JS_ObjectProto_ToString);
QZ_HANDLER(JS_ObjectProto_HasOwnProperty);
QZ_HANDLER(JS_ObjectProto_PropertyIsEnumerable);
QZ_HANDLER(JS_ObjectProto_IsPrototypeOf);

// Conversions
QZ_HANDLER(JS_Boolean_Call);
QZ_HANDLER(JS_Boolean_Construct);
QZ_HANDLER(JS_Global_IsNaN);
QZ_HANDLER(JS_Global_IsFinite);

// Functions
QZ_HANDLER(JS_FunctionProto_Call);
QZ_HANDLER(JS_ScriptRef);

// Exceptions and the Error types' construct handlers
QZ_HANDLER(JS_Error_Construct);
QZ_HANDLER(JS_EvalError_Construct);
QZ_HANDLER(JS_RangeError_Construct);
QZ_HANDLER(JS_ReferenceError_Construct);
QZ_HANDLER(JS_SyntaxError_Construct);
QZ_HANDLER(JS_TypeError_Construct);
QZ_HANDLER(JS_URIError_Construct);
QZ_HANDLER(JS_TryHook);
QZ_HANDLER(JS_TryUnhook);
QZ_HANDLER(JS_ThrowFunction);
QZ_HANDLER(JS_FinishCatch);
QZ_HANDLER(JS_FinishFinally);
QZ_HANDLER(JS_TestFailed);

// Internal script functions
QZ_HANDLER(JS_This);
QZ_HANDLER(JS_GlobalScopeFunction);
QZ_HANDLER(JS_NewObjectFunction);
// Its call by an object literal taken at once (the machine's newObject route):
// the new stack pointer, or null, nothing changed, when the handler is to run.
uint8_t* JS_NewObjectAtOnce(int argc, uint8_t* sp, VMLiteralCache* cache);
QZ_HANDLER(JS_NewProperty);
QZ_HANDLER(JS_TypeOf);
QZ_HANDLER(JS_DeleteFunction);
QZ_HANDLER(JS_New);
QZ_HANDLER(JS_InstanceOf);
QZ_HANDLER(JS_ForInIterator);
QZ_HANDLER(JS_ForInIteratorGetNext);
QZ_HANDLER(JS_ForInIteratorDelete);

// Arrays
QZ_HANDLER(JS_NewArrayFunction);
QZ_HANDLER(JS_Array_IsArray);
QZ_HANDLER(JS_ArrayProto_GetLength);
QZ_HANDLER(JS_ArrayProto_SetLength);
QZ_HANDLER(JS_ArrayProto_IndexOf);
QZ_HANDLER(JS_ArrayProto_LastIndexOf);
QZ_HANDLER(JS_ArrayProto_Unshift);
QZ_HANDLER(JS_ArrayProto_ToString);

// Dates
QZ_HANDLER(JS_Date_Construct);
QZ_HANDLER(JS_Date_Call);
QZ_HANDLER(JS_Date_Now);
QZ_HANDLER(JS_Date_UTC);

// The global object's functions
QZ_HANDLER(JS_Unimplemented);
QZ_HANDLER(JS_Global_ParseInt);
QZ_HANDLER(JS_Global_ParseFloat);

// Object and Function
QZ_HANDLER(JS_ObjectProto_ToLocaleString);
QZ_HANDLER(JS_Object_Call);
QZ_HANDLER(JS_Object_Construct);
QZ_HANDLER(JS_Object_GetPrototypeOf);
QZ_HANDLER(JS_Object_GetOwnPropertyDescriptor);
QZ_HANDLER(JS_Object_GetOwnPropertyNames);
QZ_HANDLER(JS_Object_Create);
QZ_HANDLER(JS_Object_DefineProperty);
QZ_HANDLER(JS_Object_DefineProperties);
QZ_HANDLER(JS_Object_Seal);
QZ_HANDLER(JS_Object_Freeze);
QZ_HANDLER(JS_Object_PreventExtensions);
QZ_HANDLER(JS_Object_IsSealed);
QZ_HANDLER(JS_Object_IsFrozen);
QZ_HANDLER(JS_Object_IsExtensible);
QZ_HANDLER(JS_Object_Keys);
QZ_HANDLER(JS_FunctionProto_ToString);
QZ_HANDLER(JS_FunctionProto_Apply);
QZ_HANDLER(JS_FunctionProto_CallMethod);
QZ_HANDLER(JS_Function_Nothing);

// Array.prototype and the Array constructor
QZ_HANDLER(JS_Array_Construct);
QZ_HANDLER(JS_ArrayProto_ToLocaleString);
QZ_HANDLER(JS_ArrayProto_Concat);
QZ_HANDLER(JS_ArrayProto_Join);
QZ_HANDLER(JS_ArrayProto_Pop);
QZ_HANDLER(JS_ArrayProto_Push);
QZ_HANDLER(JS_ArrayProto_Reverse);
QZ_HANDLER(JS_ArrayProto_Shift);
QZ_HANDLER(JS_ArrayProto_Slice);
QZ_HANDLER(JS_ArrayProto_Sort);
QZ_HANDLER(JS_ArrayProto_Splice);
QZ_HANDLER(JS_ArrayProto_Every);
QZ_HANDLER(JS_ArrayProto_Some);
QZ_HANDLER(JS_ArrayProto_ForEach);
QZ_HANDLER(JS_ArrayProto_Map);
QZ_HANDLER(JS_ArrayProto_Filter);
QZ_HANDLER(JS_ArrayProto_Reduce);
QZ_HANDLER(JS_ArrayProto_ReduceRight);

// String
QZ_HANDLER(JS_String_Call);
QZ_HANDLER(JS_String_Construct);
QZ_HANDLER(JS_String_FromCharCode);
QZ_HANDLER(JS_StringProto_ToString);
QZ_HANDLER(JS_StringProto_CharAt);
QZ_HANDLER(JS_StringProto_CharCodeAt);
QZ_HANDLER(JS_StringProto_Concat);
QZ_HANDLER(JS_StringProto_IndexOf);
QZ_HANDLER(JS_StringProto_LastIndexOf);
QZ_HANDLER(JS_StringProto_LocaleCompare);
QZ_HANDLER(JS_StringProto_Replace);
QZ_HANDLER(JS_StringProto_Slice);
QZ_HANDLER(JS_StringProto_Split);
QZ_HANDLER(JS_StringProto_Substring);
QZ_HANDLER(JS_StringProto_ToLowerCase);
QZ_HANDLER(JS_StringProto_ToUpperCase);
QZ_HANDLER(JS_StringProto_Trim);

// Number, Boolean and Math
QZ_HANDLER(JS_Number_Call);
QZ_HANDLER(JS_Number_Construct);
QZ_HANDLER(JS_NumberProto_ToString);
QZ_HANDLER(JS_NumberProto_ToLocaleString);
QZ_HANDLER(JS_NumberProto_ValueOf);
QZ_HANDLER(JS_NumberProto_ToFixed);
QZ_HANDLER(JS_NumberProto_ToExponential);
QZ_HANDLER(JS_NumberProto_ToPrecision);
QZ_HANDLER(JS_BooleanProto_ToString);
QZ_HANDLER(JS_BooleanProto_ValueOf);
QZ_HANDLER(JS_Math_Abs);
QZ_HANDLER(JS_Math_Acos);
QZ_HANDLER(JS_Math_Asin);
QZ_HANDLER(JS_Math_Atan);
QZ_HANDLER(JS_Math_Atan2);
QZ_HANDLER(JS_Math_Ceil);
QZ_HANDLER(JS_Math_Cos);
QZ_HANDLER(JS_Math_Exp);
QZ_HANDLER(JS_Math_Floor);
QZ_HANDLER(JS_Math_Log);
QZ_HANDLER(JS_Math_Max);
QZ_HANDLER(JS_Math_Min);
QZ_HANDLER(JS_Math_Pow);
QZ_HANDLER(JS_Math_Random);
QZ_HANDLER(JS_Math_Round);
QZ_HANDLER(JS_Math_Sin);
QZ_HANDLER(JS_Math_Sqrt);
QZ_HANDLER(JS_Math_Tan);

// Error
QZ_HANDLER(JS_ErrorProto_ToString);

// Date
QZ_HANDLER(JS_Date_Parse);
QZ_HANDLER(JS_DateProto_ToISOString);

// JSON
QZ_HANDLER(JS_JSON_Parse);
QZ_HANDLER(JS_JSON_Stringify);
// Whether parse and stringify work on the text directly (true) or always go
// through json-c's tree, whose results the direct ones must equal (false: for
// checking them against each other).
extern bool g_jsJsonDirect;

// Registers the internal script functions (every start, in any mode).
void JS_RegisterInternalFunctions();

// The steps of JS_InitBuiltins, in their order: 1 Function, 2 the global
// object and the tw object, 3 Object, 4 Array, 5 String, 6 Math, 7 Boolean,
// 8 the Error family, 9 Number, 10 Date, 11 RegExp, 12 JSON.
void JS_InitFunction();
void JS_InitGlobalObject();
void JS_InitObject();
void JS_InitArray();
void JS_InitString();
void JS_InitMath();
void JS_InitBoolean();
void JS_InitErrors();
void JS_InitNumber();
void JS_InitDate();
void JS_InitRegExp();
void JS_InitJSON();
