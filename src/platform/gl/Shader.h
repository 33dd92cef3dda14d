#pragma once
// GLSL ES 3.00 programs.
//   Program   compiles and links a vertex and a fragment shader; uniform locations by name
#include <string>

#include "platform/gl/gl.h"

namespace ml::desktop {

class Program {
 public:
  Program() = default;
  ~Program() { Destroy(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Compiles and links; on failure returns false and fills `error` with the driver's log.
  /// Needs a current context.
  bool Build(const char* name, const char* vertexSource, const char* fragmentSource,
             std::string* error);
  void Destroy();
  void Use() const { glUseProgram(id_); }
  /// Location of a uniform, -1 when the program has none of that name (optimised out).
  GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
};

}  // namespace ml::desktop
