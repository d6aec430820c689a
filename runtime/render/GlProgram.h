#pragma once
// A linked GL program from a vertex and a fragment shader, compiled under a name that failures
// report together with the driver's message. Uniform locations are looked up once per name.

#include <string>
#include <utility>
#include <vector>

class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  /// Compiles and links; false with "shader <name> (<stage>): <driver log>" in `error`. A
  /// successful build replaces (and frees) the program built before; a failed one keeps it.
  bool Build(const std::string& name, const char* vertexSource, const char* fragmentSource, std::string& error);
  /// The GL program name (0 before a successful Build).
  unsigned Id() const { return id_; }
  /// The location of a uniform (-1 when the program has none of that name), asked of the
  /// driver the first time each name is used.
  int Uniform(const char* name) const;
  /// Names whose locations have been asked of the driver since the last build.
  size_t CachedUniforms() const { return uniforms_.size(); }

 private:
  unsigned id_ = 0;
  mutable std::vector<std::pair<std::string, int>> uniforms_;
};
