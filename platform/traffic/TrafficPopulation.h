#pragma once
// What the traffic kit reads and maintains of the game scene's population manager (the game's
// AIContoller implements it): the limits, the live counts, the list of live vehicle roots and
// the templates to spawn. The manager registers itself when it wakes; a later registration
// replaces an earlier one, and a destroyed manager reads as none.

#include <vector>

#include "platform/Engine.h"

class TrafficPopulation {
 public:
  virtual int MaxVehicles() const = 0;
  virtual int MaxHumans() const = 0;
  virtual int& CurrentVehicles() = 0;
  virtual int& CurrentHumans() = 0;
  /// Root objects of the live traffic vehicles; whoever destroys one takes it out first.
  virtual std::vector<Ref<GameObject>>& ActiveVehicles() = 0;
  virtual const std::vector<const Template*>& VehicleTemplates() const = 0;
  virtual const std::vector<const Template*>& HumanTemplates() const = 0;

  /// The registered manager, or nullptr when none is registered or it has been destroyed.
  static TrafficPopulation* Active() { return owner_.Get() ? active_ : nullptr; }
  /// Registers `population`, which lives as long as the component `owner`.
  static void Register(Component* owner, TrafficPopulation* population) {
    owner_ = owner;
    active_ = population;
  }

 protected:
  ~TrafficPopulation() = default;

 private:
  static inline Ref<Component> owner_;
  static inline TrafficPopulation* active_ = nullptr;
};
