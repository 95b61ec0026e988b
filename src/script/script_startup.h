// Start-up entries of the script object runtime.
#pragma once

class QZObjectBase;
struct ObjectRoutes;
struct VMObjectMode;

// Makes the runtime's kept prototypes and sets up the global object and scope
// (JavaScript mode, once per load).
void JS_InitRuntime();
// Forgets them (a new game, shutdown).
void JS_ShutdownRuntime();
// What the core's object routes answer with: an object's number and text.
ObjectRoutes JS_ObjectRoutes();
// What the machine's object mode answers with: the object mode of its
// instructions, the accessor calls and the function objects of scripts
// (js_instructions.cpp).
VMObjectMode JS_MachineRoutes();
void JS_PublishResourceNames();
// In JavaScript mode, gives a new instance its built-in variables as
// enumerable accessor properties (every registered built-in variable that is
// not a global name: x, y, speed ...); does nothing in any other mode.
void JS_AddInstanceAccessors(QZObjectBase* instance);
