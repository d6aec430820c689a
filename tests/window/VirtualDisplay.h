#pragma once
// A private X server for tests that open a real window: Xvfb on a display number it picks
// itself (-displayfd), 1280x720x24, with Mesa's software renderer selected for GL. Started once
// per test process by the window suites' environment; any suite can use it.

#include <string>

class VirtualDisplay {
 public:
  /// The process's display, started on first use ("" from Name() when Xvfb could not start).
  static VirtualDisplay& Shared();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  /// ":N" once running.
  const std::string& Name() const { return name_; }
  /// Why it is not running (empty when it is).
  const std::string& Error() const { return error_; }
  /// Stops the server (also done at process exit).
  void Stop();

 private:
  VirtualDisplay();
  int pid_ = -1;
  std::string name_;
  std::string error_;
};
