#pragma once
// A UI image: a sprite tinted by a colour. Plain state that tests read and a renderer draws.

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/Engine.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/UiCanvas.h"

class UiImage : public Component {
  COMPONENT(UiImage)
 public:
  /// The sprite shown (nullptr: a plain rectangle of `color`). Assign world-owned sprite
  /// assets directly; give sprites made at run time to SetSprite, which keeps them alive.
  const Sprite* sprite = nullptr;
  Color color = Color::White();
  /// Fill the rectangle with the picture's middle at its own proportions (cropping what
  /// sticks out) instead of stretching it (a background at every window shape).
  bool preserveAspect = false;

  void SetSprite(const Sprite* s) {
    owned_.reset();
    sprite = s;
  }
  void SetSprite(std::shared_ptr<const Sprite> s) {
    owned_ = std::move(s);
    sprite = owned_.get();
  }
  void SetSprite(std::nullptr_t) { SetSprite(static_cast<const Sprite*>(nullptr)); }

  static void Describe(TypeBuilder<UiImage>& b) { b.Field("sprite", &UiImage::sprite)
        .Field("color", &UiImage::color)
        .Field("preserveAspect", &UiImage::preserveAspect)
        .Check("rect", [](const UiImage& c) { return UiRectProblem(c); });
  }

 private:
  std::shared_ptr<const Sprite> owned_;
};
