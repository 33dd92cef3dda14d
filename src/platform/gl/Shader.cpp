/*
 * Turns a pair of GLSL sources into one linked GL program and hands back the driver's log as text
 * when a stage fails. Build drops the old program before anything else, so a failed Build leaves
 * the id at 0 and not at the earlier program.
 */
#include "platform/gl/Shader.h"

#include <algorithm>
#include <vector>

namespace ml::desktop {

namespace {
GLuint Compile(GLenum type, const char* source, const char* name, std::string* error) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  GLint len = 0;
  glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
  // GL gives length 0 when there is no log; one zeroed char still makes log.data() a valid empty
  // string.
  std::vector<char> log(static_cast<size_t>(std::max(len, 1)));
  glGetShaderInfoLog(s, len, nullptr, log.data());
  if (error)
    *error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
             " shader: " + log.data();
  glDeleteShader(s);
  return 0;
}
}  // namespace

bool Program::Build(const char* name, const char* vertexSource, const char* fragmentSource,
                    std::string* error) {
  Destroy();
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, name, error);
  if (!vs) return false;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  glLinkProgram(id_);
  // The shaders are still attached, so this only marks them; GL frees them together with the
  // program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (ok) return true;
  GLint len = 0;
  glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &len);
  std::vector<char> log(static_cast<size_t>(std::max(len, 1)));
  glGetProgramInfoLog(id_, len, nullptr, log.data());
  if (error) *error = std::string(name) + " program: " + log.data();
  Destroy();
  return false;
}

void Program::Destroy() {
  if (id_ && gl::Loaded()) glDeleteProgram(id_);
  id_ = 0;
}

}  // namespace ml::desktop
