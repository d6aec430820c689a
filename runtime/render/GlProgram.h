#pragma once
// A linked GL program from a vertex and a fragment shader, compiled under a name that failures
// report together with the driver's message.

#include <string>

class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  /// Compiles and links; false with "shader <name> (<stage>): <driver log>" in `error`.
  bool Build(const std::string& name, const char* vertexSource, const char* fragmentSource, std::string& error);
  /// The GL program name (0 before a successful Build).
  unsigned Id() const { return id_; }
  /// The location of a uniform (-1 when the program has none of that name).
  int Uniform(const char* name) const;

 private:
  unsigned id_ = 0;
};
