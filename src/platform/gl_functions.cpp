/*
 * Fills the table by asking the lookup for each listed name in turn, going on to the end even
 * after a miss.
 */
#include "platform/gl_functions.h"

bool GLFunctions_Load(GLFunctions& gl, GLLookup lookup, const char** missing) {
  bool ok = true;
// Testing ok keeps the first missing name: later misses leave *missing alone, and a full load
// never writes it.
#define QZ_GL_LOAD(type, name)                                     \
  gl.name = reinterpret_cast<type>(lookup(#name));                 \
  if (!gl.name && ok) {                                            \
    ok = false;                                                    \
    if (missing) *missing = #name;                                 \
  }
  QZ_GL_FUNCTIONS(QZ_GL_LOAD)
#undef QZ_GL_LOAD
  return ok;
}
