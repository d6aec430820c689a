/*
 * Asks GL whether the bound draw framebuffer can be drawn to and turns the answer into readable
 * text. The check reads GL state, so the framebuffer must be bound and its context current on the
 * calling thread.
 */
#include "runtime/render/GlChecks.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

namespace {

const char* Reason(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED:
      return "GL_FRAMEBUFFER_UNDEFINED (no default framebuffer)";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT (an attachment cannot be drawn to)";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT (nothing attached)";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
      return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER (a draw buffer has no attachment)";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
      return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER (the read buffer has no attachment)";
    case GL_FRAMEBUFFER_UNSUPPORTED:
      return "GL_FRAMEBUFFER_UNSUPPORTED (the driver refuses these formats together)";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE (attachments differ in sample count)";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
      return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS (layered and plain attachments mixed)";
    // GL returns 0 when the check itself fails, and that value lands here too.
    default:
      return "an unknown status";
  }
}

}  // namespace

std::string FramebufferProblem(const std::string& which) {
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return {};
  // The raw number stands beside the text, so a status that Reason does not list can still be told
  // apart.
  return fmt::format("framebuffer {} is incomplete: {} (0x{:x})", which, Reason(status), status);
}
