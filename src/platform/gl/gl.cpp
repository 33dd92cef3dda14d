/*
 * Defines the GL pointers as null, fills them by name through the caller's lookup, and reads GL
 * errors only after a complete load.
 */
#include "platform/gl/gl.h"

#include "platform/log.h"

namespace ml::desktop {

#define ML_GL_DEFINE(type, name) type name = nullptr;
ML_GL_FUNCTIONS(ML_GL_DEFINE)
#undef ML_GL_DEFINE

namespace gl {

namespace {
bool g_loaded = false;
}

bool LoadFunctions(void* (*getProc)(const char*), std::string* missing) {
  g_loaded = false;
  bool ok = true;
// Loading goes on after a miss, so later pointers are still filled; `ok` keeps the first missing
// name.
#define ML_GL_LOAD(type, name)                   \
  name = reinterpret_cast<type>(getProc(#name)); \
  if (!name && ok) {                             \
    ok = false;                                  \
    if (missing) *missing = #name;               \
  }
  ML_GL_FUNCTIONS(ML_GL_LOAD)
#undef ML_GL_LOAD
  g_loaded = ok;
  return ok;
}

bool Loaded() {
  return g_loaded;
}

int CheckErrors(const char* where) {
  if (!g_loaded) return 0;
  int n = 0;
  // The bound ends the loop even if glGetError never returns GL_NO_ERROR.
  for (GLenum e = glGetError(); e != GL_NO_ERROR && n < 16; e = glGetError(), ++n)
    Debug::LogError("gl: error ", static_cast<unsigned>(e), " at ", where);
  return n;
}

}  // namespace gl
}  // namespace ml::desktop
