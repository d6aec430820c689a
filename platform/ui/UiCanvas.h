#pragma once
// The top of a tree of UI objects drawn over the game. Every UI control (text, image, button,
// value bar, screen) on the canvas object or below it must carry a UiRect; a scene file that
// leaves one out fails to load, naming the object. Canvases draw in ascending sortOrder
// (later ones above earlier ones), objects within one in hierarchy order, children above
// their parent.

#include <string>

#include "platform/Engine.h"

class UiCanvas : public Component {
  COMPONENT(UiCanvas)
 public:
  int sortOrder = 0;
  /// When set, the path of an object: the canvas is drawn (and takes presses) only while
  /// that object exists and is active in its hierarchy (texts of a screen whose controls live
  /// on another canvas). A path, not a reference: the object may belong to another scene.
  std::string visibleWith;

  /// True when the canvas is drawn now.
  bool Visible() const;

  static void Describe(TypeBuilder<UiCanvas>& b) {
    b.Field("sortOrder", &UiCanvas::sortOrder).Field("visibleWith", &UiCanvas::visibleWith);
  }
};

/// "" when the control's object has the rectangle its canvas asks for; otherwise the problem.
/// The check UI control types run at load.
std::string UiRectProblem(const Component& control);
