// The OpenGL entry points the device uses, loaded through the context's own
// lookup (SDL or EGL) so that nothing links against a GL library directly.
#pragma once

#include <GL/glcorearb.h>

// One list serves as the source for both the table's members and the loader's lookups: X is the
// name of a two-argument macro, applied once to each entry. For X(PFNGLFLUSHPROC, glFlush) the
// struct gets a null member glFlush of that type, and the loader stores lookup("glFlush") in it.
// The name is also turned into the string looked up, so it must be spelled exactly as GL spells
// it. The loader casts the address to the type given here, so a type that belongs to another
// function compiles and goes wrong only when called. Every line but the last needs its backslash,
// and a // comment inside would swallow the entries after it.
#define QZ_GL_FUNCTIONS(X)                                               \
  X(PFNGLGETSTRINGPROC, glGetString)                                     \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                   \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                 \
  X(PFNGLGETERRORPROC, glGetError)                                       \
  X(PFNGLENABLEPROC, glEnable)                                           \
  X(PFNGLDISABLEPROC, glDisable)                                         \
  X(PFNGLVIEWPORTPROC, glViewport)                                       \
  X(PFNGLDEPTHRANGEPROC, glDepthRange)                                   \
  X(PFNGLSCISSORPROC, glScissor)                                         \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                   \
  X(PFNGLCLEARDEPTHPROC, glClearDepth)                                   \
  X(PFNGLCLEARSTENCILPROC, glClearStencil)                               \
  X(PFNGLCLEARPROC, glClear)                                             \
  X(PFNGLCOLORMASKPROC, glColorMask)                                     \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                     \
  X(PFNGLSTENCILMASKPROC, glStencilMask)                                 \
  X(PFNGLSTENCILFUNCPROC, glStencilFunc)                                 \
  X(PFNGLSTENCILOPPROC, glStencilOp)                                     \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                     \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                     \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                                   \
  X(PFNGLCULLFACEPROC, glCullFace)                                       \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                     \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                 \
  X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                         \
  X(PFNGLPOINTSIZEPROC, glPointSize)                                     \
  X(PFNGLLINEWIDTHPROC, glLineWidth)                                     \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                                 \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                 \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                           \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                 \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                             \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                   \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                             \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                             \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                 \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                   \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                         \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                   \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                         \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)               \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)         \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)           \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                       \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                 \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                       \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                 \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
  X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv)   \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                         \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                   \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv) \
  X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                   \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                 \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                   \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                             \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                   \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                   \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                             \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                           \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                 \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                         \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                         \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                 \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)         \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)       \
  X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                           \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                   \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                               \
  X(PFNGLCREATESHADERPROC, glCreateShader)                               \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                               \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                             \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                 \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                       \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                             \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                               \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                 \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                               \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                     \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                   \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                               \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                             \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                   \
  X(PFNGLGETFRAGDATALOCATIONPROC, glGetFragDataLocation)                 \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                     \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                     \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                     \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                   \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                   \
  X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                   \
  X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                   \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                       \
  X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                   \
  X(PFNGLUNIFORM2IVPROC, glUniform2iv)                                   \
  X(PFNGLUNIFORM3IVPROC, glUniform3iv)                                   \
  X(PFNGLUNIFORM4IVPROC, glUniform4iv)                                   \
  X(PFNGLUNIFORM1UIVPROC, glUniform1uiv)                                 \
  X(PFNGLUNIFORM2UIVPROC, glUniform2uiv)                                 \
  X(PFNGLUNIFORM3UIVPROC, glUniform3uiv)                                 \
  X(PFNGLUNIFORM4UIVPROC, glUniform4uiv)                                 \
  X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                       \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                       \
  X(PFNGLUNIFORMMATRIX2X3FVPROC, glUniformMatrix2x3fv)                   \
  X(PFNGLUNIFORMMATRIX3X2FVPROC, glUniformMatrix3x2fv)                   \
  X(PFNGLUNIFORMMATRIX2X4FVPROC, glUniformMatrix2x4fv)                   \
  X(PFNGLUNIFORMMATRIX4X2FVPROC, glUniformMatrix4x2fv)                   \
  X(PFNGLUNIFORMMATRIX3X4FVPROC, glUniformMatrix3x4fv)                   \
  X(PFNGLUNIFORMMATRIX4X3FVPROC, glUniformMatrix4x3fv)                   \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                 \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                           \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                 \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                     \
  X(PFNGLFINISHPROC, glFinish)                                           \
  X(PFNGLFLUSHPROC, glFlush)

// A table of plain function pointers, called through an instance as in gl.glClear(mask). Every
// entry is null until GLFunctions_Load has run, and calling a null one is undefined behaviour.
// After a load that answered false the table is partly filled: the entries that were found are set
// and the absent ones are null. A second load overwrites every entry, with null too where the
// lookup now finds nothing. On some platforms the addresses belong to the context they were asked
// from, so the lookup should run with that context current, and a new context calls for a new
// load. The struct owns nothing, so a copy just repeats the addresses.
struct GLFunctions {
// Turns one entry into one member, so X(PFNGLGETSTRINGPROC, glGetString) becomes
// PFNGLGETSTRINGPROC glGetString = nullptr; in the struct. The semicolon has to be part of this
// macro because the list puts no separator between its entries. The null initialiser gives a table
// made without a load a known state rather than stray addresses. The members share their names
// with the GL functions, which does not clash with global declarations since they live in the
// scope of the struct. The pointer types from the GL header also carry the platform's calling
// convention, which a hand-written function type could easily lose.
#define QZ_GL_DECLARE(type, name) type name = nullptr;
  // Expanding the same list as the loader means that an added entry is declared and looked up
  // together, and that it becomes a requirement: one absent name makes the whole load answer
  // false. This holds for glClipControl too, which a context below GL 4.5 has only through an
  // extension. The order of the list is the order of the members and of the lookups, so if
  // glClipControl and glGenSamplers were both absent, glClipControl would be the one reported.
  // Changing the list changes the layout of the struct, so all code that includes it must be
  // rebuilt. The helper macro is dropped afterwards, while the list stays defined for the loader.
  QZ_GL_FUNCTIONS(QZ_GL_DECLARE)
#undef QZ_GL_DECLARE
};

using GLLookup = void* (*)(const char* name);
// Fills every entry; false (naming the first missing one) when one is absent.
bool GLFunctions_Load(GLFunctions& gl, GLLookup lookup, const char** missing);
