#pragma once
// Checks of GL objects that fail quietly otherwise.

#include <string>

/// Empty when the bound draw framebuffer is complete; otherwise "framebuffer <which> is
/// incomplete: <GL's reason>".
std::string FramebufferProblem(const std::string& which);
