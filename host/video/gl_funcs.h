// The OpenGL 3.3 core entry points the back end, the shader presets and the GPU Mode 7 renderer
// use, loaded through SDL at run time once a context is current.
#pragma once
#include <GL/glcorearb.h>

// An X-macro list in which each entry pairs a pointer type from glcorearb.h with the exact GL
// symbol; gl_load stringifies that symbol for the SDL lookup. The list is expanded twice, into the
// fields of GlFuncs and into the loading steps of gl_load, so one added line both declares and
// loads an entry. List order is load order, so it decides which absent entry gets reported. Every
// entry is required, and a driver lacking any one of them fails the whole load.
#define QL_GL_FUNCS(X)                                              \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                            \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                      \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                            \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                        \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                        \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                              \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                        \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                            \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                              \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                        \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                              \
  X(PFNGLBUFFERDATAPROC, glBufferData)                              \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                    \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)              \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)            \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)    \
  X(PFNGLCREATESHADERPROC, glCreateShader)                          \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                          \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                        \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                            \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                  \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                          \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                        \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                          \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                            \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                          \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                        \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                              \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)              \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                \
  X(PFNGLUNIFORM4IPROC, glUniform4i)                                \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                \
  X(PFNGLVIEWPORTPROC, glViewport)                                  \
  X(PFNGLCLEARCOLORPROC, glClearColor)                              \
  X(PFNGLCLEARPROC, glClear)                                        \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                              \
  X(PFNGLENABLEPROC, glEnable)                                      \
  X(PFNGLDISABLEPROC, glDisable)                                    \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                \
  X(PFNGLREADPIXELSPROC, glReadPixels)                              \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                              \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                    \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                    \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)              \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)          \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)      \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                            \
  X(PFNGLGETERRORPROC, glGetError)                                  \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                  \
  X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)                \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)  \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                      \
  X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                              \
  X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D)                        \
  X(PFNGLGETSTRINGPROC, glGetString)                                \
  X(PFNGLUNIFORM2IPROC, glUniform2i)                                \
  X(PFNGLISENABLEDPROC, glIsEnabled)

// Holds one pointer field per list entry, named like the GL function, so callers write
// gl.glDrawArrays(...) instead of calling the symbol directly.
struct GlFuncs {
// Expands each entry into a field declaration; the macro is undefined right after so the name
// stays free for other uses.
#define QL_GL_DECLARE(type, name) type name;
  QL_GL_FUNCS(QL_GL_DECLARE)
#undef QL_GL_DECLARE
};
// The single table, defined in gl_funcs.cpp. As a global it starts with every pointer null.
// gl_load fills it in list order, and on a missing entry it returns with the earlier pointers set
// and the later ones as they were. So nothing may be called through it until gl_load has returned
// true with the current context.
extern GlFuncs gl;

// Loads every entry point; false (naming the first missing one on standard error) when any is missing.
bool gl_load();
