#pragma once
// The face of whoever lands a hit on a hit receiver (the player's attacks). Blasts have none.

class Transform;

class Attacker {
 public:
  /// True while a melee weapon or a shooter is equipped; false for bare fists.
  virtual bool IsArmed() const = 0;
  /// The attacker's placement.
  virtual Transform& GetTransform() const = 0;

 protected:
  ~Attacker() = default;
};
