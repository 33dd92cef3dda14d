/*
 * One list of type and name pairs drives the whole table: expanded here it declares the pointers,
 * and the same list expanded elsewhere defines and loads them, so the steps cannot drift apart.
 * The pointers start null and are shared by the whole program, with no lock around them.
 * LoadFunctions therefore has to succeed before the first GL call, while CheckErrors may be called
 * earlier and then simply returns 0. A failed load can leave some pointers set, so Loaded, not a
 * single pointer, tells whether the table is complete.
 */
#pragma once
// OpenGL ES 3.0 entry points, loaded at run time from the context (SDL_GL_GetProcAddress, or
// emscripten_webgl_get_proc_address in the browser).
//   ML_GL_FUNCTIONS   the list of functions the renderer uses
//   gl::LoadFunctions fills the table once a context is current
//   gl::CheckErrors   drains glGetError into the log (debug aid)
// The function pointers carry the GL names inside ml::desktop (the renderer's namespace), so
// renderer code reads like GL code; the system header gives types and constants only.
#include <string>

// This has to stand before the include, because gl3.h tests the macro to decide whether to declare
// the GL functions themselves. With 0 the header still gives the PFN...PROC pointer types that the
// list needs, but no global functions of the same names that code could bind to and then need at
// link time. A source that includes gl3.h earlier with other settings keeps those settings, since
// the header's include guard skips the second pass.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

// Calls X once for each pair, so the macro passed in decides what a pair becomes. With the
// declaring macro, (PFNGLCLEARPROC, glClear) turns into `extern PFNGLCLEARPROC glClear;`. The
// loader also turns the name into the string it looks up, so the spelling must match the GL entry
// point exactly, and its cast checks nothing, so the type must belong to that function. Each entry
// is required: one that the context lacks makes LoadFunctions return false. A new function needs
// only a line here, with a trailing backslash unless it is the last.
#define ML_GL_FUNCTIONS(X)                                                     \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                   \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                         \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                         \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                             \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                       \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                               \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                           \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                         \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                   \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                 \
  X(PFNGLCLEARPROC, glClear)                                                   \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                         \
  X(PFNGLCLEARDEPTHFPROC, glClearDepthf)                                       \
  X(PFNGLCOLORMASKPROC, glColorMask)                                           \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
  X(PFNGLCULLFACEPROC, glCullFace)                                             \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                 \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                           \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                           \
  X(PFNGLDISABLEPROC, glDisable)                                               \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                         \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)                       \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                       \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)                   \
  X(PFNGLENABLEPROC, glEnable)                                                 \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)               \
  X(PFNGLFINISHPROC, glFinish)                                                 \
  X(PFNGLFLUSHPROC, glFlush)                                                   \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)               \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                     \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                           \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                         \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                               \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                             \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                       \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                               \
  X(PFNGLGETERRORPROC, glGetError)                                             \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                       \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
  X(PFNGLGETSTRINGPROC, glGetString)                                           \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                         \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                       \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                   \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                         \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                         \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
  X(PFNGLSCISSORPROC, glScissor)                                               \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                         \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                   \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                   \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                           \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                           \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                           \
  X(PFNGLUNIFORM3FPROC, glUniform3f)                                           \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                           \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
  X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                 \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                       \
  X(PFNGLVIEWPORTPROC, glViewport)

namespace ml::desktop {

// `extern` keeps this a declaration. Without it each source that includes the header would define
// its own set of pointers, and the link would fail on duplicate symbols. The semicolon belongs to
// the macro because the list puts no separator between its entries.
#define ML_GL_DECLARE(type, name) extern type name;
// Expanded in ml::desktop rather than in its nested gl namespace, so code in either finds the
// names without a qualifier; code outside has to write ml::desktop::glClear. A call looks like a
// plain function call but goes through the variable, so before loading it would jump through null.
// ML_GL_FUNCTIONS stays defined after this point because the source that defines and loads the
// pointers expands it again.
ML_GL_FUNCTIONS(ML_GL_DECLARE)
#undef ML_GL_DECLARE

namespace gl {
/// Resolves every function of ML_GL_FUNCTIONS through `getProc` with the context current.
/// False when one is missing; `missing` then names the first one.
bool LoadFunctions(void* (*getProc)(const char*), std::string* missing = nullptr);
/// True once LoadFunctions succeeded.
bool Loaded();
/// Logs every pending GL error with `where`; returns the number found.
int CheckErrors(const char* where);
}  // namespace gl

}  // namespace ml::desktop
