/*
 * Fills the global gl table by asking SDL for each entry point in QL_GL_FUNCS, in list order, and
 * stops at the first missing one.
 */
#include "host/video/gl_funcs.h"

#include "platform/sdl_adapter.h"

#include <cstdio>

GlFuncs gl;

bool gl_load() {
#define QL_GL_LOAD(type, name)                                            \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));         \
  if (!gl.name) {                                                         \
    fprintf(stderr, "[video] OpenGL entry point %s is missing\n", #name); \
    return false;                                                         \
  }
  QL_GL_FUNCS(QL_GL_LOAD)
#undef QL_GL_LOAD
  return true;
}
