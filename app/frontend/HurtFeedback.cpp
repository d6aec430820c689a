/*
 * Turns changes in the player's hit counter into a fading red border and a wedge pointing at the
 * hit. Update records the time, and on a new hit its origin; Draw only reads that state, so Update
 * has to come first in a frame. The wedge's angle is worked out from the current camera each time,
 * so it swings as the view turns.
 */
#include "app/frontend/HurtFeedback.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/physics/Camera.h"
#include "runtime/ui/UiRenderer.h"

void HurtFeedback::Update(double now) {
  now_ = now;
  PlayerCharacter* player = PlayerCharacter::Instance();
  const PlayerHealth* health = player ? player->gameObject().GetComponent<PlayerHealth>() : nullptr;
  if (!health) return;
  // A different health component only has its count adopted, so hits it took earlier raise no
  // flash.
  if (health != player_) {
    player_ = health;
    hitsSeen_ = health->hitsTaken;
    hitAt_ = -100;
    return;
  }
  // Several hits between two updates make one flash, with the last one's direction.
  if (health->hitsTaken == hitsSeen_) return;
  hitsSeen_ = health->hitsTaken;
  hitAt_ = now;
  hasDirection_ = health->lastHitHasSender;
  from_ = health->lastHitFrom;
}

void HurtFeedback::Draw(UiRenderer& ui, Vec2 size) const {
  const double since = now_ - hitAt_;
  if (since < 0 || since > PointerSeconds) return;
  const float edge = std::max(size.x, size.y) * 0.06f;
  if (since < FlashSeconds) {
    const float a = 0.7f * static_cast<float>(1 - since / FlashSeconds);
    const Color red{0.85f, 0.05f, 0.05f, a};
    ui.FillRect({0, 0, size.x, edge}, red);
    ui.FillRect({0, size.y - edge, size.x, edge}, red);
    // The side strips leave out the corners, which would otherwise be blended twice and look
    // darker.
    ui.FillRect({0, edge, edge, size.y - 2 * edge}, red);
    ui.FillRect({size.x - edge, edge, edge, size.y - 2 * edge}, red);
  }
  const Camera* camera = Camera::Main();
  if (!hasDirection_ || !camera) return;
  // The hit's direction on the ground, against the camera's forward and right: 0 is ahead.
  const Transform& view = camera->gameObject().transform();
  const Vec3 d = from_ - view.GetPosition();
  const float ahead = Vec3::Dot(d, view.Forward());
  const float right = Vec3::Dot(d, view.Right());
  // With both parts near zero the hit has no bearing in this plane, and the angle would be noise.
  if (std::fabs(ahead) + std::fabs(right) < 1e-3f) return;
  // A hit straight to the right has ahead 0, giving a quarter turn, which at() places right of the
  // middle.
  const float angle = std::atan2(right, ahead);
  const float alpha = static_cast<float>(1 - since / PointerSeconds);
  // A wedge on a ring round the screen's middle, pointing out towards the hit (screen y down).
  const ImVec2 middle{size.x / 2, size.y / 2};
  const float ring = std::min(size.x, size.y) * 0.36f;
  const float half = 0.22f;
  auto at = [&](float a, float r) { return ImVec2{middle.x + std::sin(a) * r, middle.y - std::cos(a) * r}; };
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const ImU32 colour = IM_COL32(235, 30, 30, static_cast<int>(220 * alpha));
  list->AddTriangleFilled(at(angle - half, ring), at(angle, ring * 1.18f), at(angle + half, ring), colour);
}
