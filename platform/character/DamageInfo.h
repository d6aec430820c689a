#pragma once
// The kit's damage record: what one hit carries to the player or to a hit receiver.

#include "platform/Engine.h"

struct DamageInfo {
  /// Damage points.
  int value = 0;
  /// Who dealt the hit (empty for none).
  Ref<Transform> sender;
  /// The hit reaction the target plays; a receiver may override it.
  int reactionId = 0;

  static void Describe(TypeBuilder<DamageInfo>& b) {
    b.Field("value", &DamageInfo::value).Field("sender", &DamageInfo::sender).Field("reactionId", &DamageInfo::reactionId);
  }
};
