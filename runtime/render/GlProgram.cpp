/*
 * Compiles two shaders, links them into a program and remembers where its uniforms live. Build
 * hands each source to Compile, links the results in a local and swaps it into the object after
 * success, so a failure leaves the old program and its locations in use. The GL calls, the
 * destructor's among them, need a current context.
 */
#include "runtime/render/GlProgram.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <cstring>
#include <vector>

namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // With no log the length is 0; one zero byte still gives a terminated, empty string.
  std::vector<char> text(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  return text.data();
}

GLuint Compile(GLenum stage, const char* source, const std::string& name, std::string& error) {
  GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    error = fmt::format("shader {} ({}): {}", name, stage == GL_VERTEX_SHADER ? "vertex" : "fragment", ShaderLog(s));
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GlProgram::~GlProgram() {
  if (id_ != 0) glDeleteProgram(id_);
}

bool GlProgram::Build(const std::string& name, const char* vertexSource, const char* fragmentSource, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, name, error);
  if (vs == 0) return false;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, name, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are just marked for deletion here and go when the program does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok == 0) {
    GLint length = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(p, length, nullptr, text.data());
    error = fmt::format("shader {} (link): {}", name, text.data());
    glDeleteProgram(p);
    return false;
  }
  if (id_ != 0) glDeleteProgram(id_);
  id_ = p;
  // Locations belong to one linked program, so the old ones would misdirect uniform writes.
  uniforms_.clear();
  return true;
}

int GlProgram::Uniform(const char* name) const {
  for (const auto& [known, location] : uniforms_)
    if (std::strcmp(known.c_str(), name) == 0) return location;
  // An absent name is stored as -1 too, which spares a second driver query.
  const int location = glGetUniformLocation(id_, name);
  uniforms_.emplace_back(name, location);
  return location;
}
