/*
 * Pairs a texture with a pivot and the part of it to draw; a rectangle without positive width and
 * height stands for the whole texture.
 */
#include "platform/ui/Sprite.h"

#include <utility>

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot) {
  auto sprite = std::make_shared<Sprite>();
  sprite->owned_.texture = std::move(texture);
  sprite->rect_ = rect;
  sprite->pivot_ = {pivot.x, pivot.y};
  return sprite;
}

Rect Sprite::GetRect() const {
  if (rect_.width > 0 && rect_.height > 0) return rect_;
  const Texture* t = GetTexture();
  if (!t) return rect_;
  return {0, 0, static_cast<float>(t->Width()), static_cast<float>(t->Height())};
}
