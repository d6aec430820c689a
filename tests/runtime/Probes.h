/*
 * Components whose lifecycle hooks append to one shared journal, so call order can be compared
 * across objects. Update only counts and leaves no entry. Nothing here empties the journal, so
 * entries pile up until a caller clears it.
 */
#pragma once
// Small components that record what the engine does to them.

#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"

/// Shared journal of hook calls: "name:Hook".
inline std::vector<std::string>& Journal() {
  // A static in an inline function is one object across all source files that include it.
  static std::vector<std::string> j;
  return j;
}

class Probe : public Component {
  COMPONENT(Probe)
 public:
  std::string label = "probe";
  int updates = 0;
  int counter = 0;
  float speed = 0;
  bool flag = false;
  Ref<GameObject> target;
  Ref<Transform> place;
  std::vector<int> numbers;
  bool throwInUpdate = false;

  // Leaves out updates and throwInUpdate, so neither is registered by name.
  static void Describe(TypeBuilder<Probe>& b) {
    b.Field("label", &Probe::label)
        .Field("counter", &Probe::counter)
        .Field("speed", &Probe::speed)
        .Field("flag", &Probe::flag)
        .Field("target", &Probe::target)
        .Field("place", &Probe::place)
        .Field("numbers", &Probe::numbers);
    b.Method<&Probe::Ping>("Ping").Method<&Probe::Pong>("Pong").Method<&Probe::Add>("Add");
  }

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    // Counted before the throw, so a failing update still adds one.
    ++updates;
    if (throwInUpdate) throw std::runtime_error("boom");
  }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Ping() { Note("Ping"); }
  void Pong() { Note("Pong"); }
  void Add(int n) { counter += n; }

  // Reads label at call time: the default gives "probe:Awake", and a later rename affects only new
  // entries.
  void Note(const std::string& hook) { Journal().push_back(label + ":" + hook); }
};

/// References another probe by component type.
class Linker : public Component {
  COMPONENT(Linker)
 public:
  Ref<Probe> probe;
  std::vector<Ref<GameObject>> things;
  static void Describe(TypeBuilder<Linker>& b) { b.Field("probe", &Linker::probe).Field("things", &Linker::things); }
};
