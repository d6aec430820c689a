#pragma once
// A scene object: a name, a tag, a layer, an own active flag, one transform and components.
// Pointers returned here stay valid until the end of the frame (destruction is deferred);
// keep a Ref<> to hold on to anything across frames.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Transform.h"

class World;

class GameObject : public Object {
 public:
  ~GameObject() override;

  /// The object's name (unique names make lookups by name unambiguous).
  std::string name;
  /// The object's tag ("Untagged" by default); compare with CompareTag.
  std::string tag = "Untagged";

  /// The layer, 0 to 31.
  int GetLayer() const { return layer_; }
  /// Sets the layer; values outside 0 to 31 are clamped into range.
  void SetLayer(int layer);
  bool CompareTag(std::string_view t) const { return tag == t; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  /// The own active flag.
  bool ActiveSelf() const { return activeSelf_; }
  /// Active itself and every ancestor active.
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  /// Sets the own active flag; components get OnEnable/OnDisable (and Awake the first time).
  void SetActive(bool value);

  /// Adds a component of type T (its Awake and OnEnable run now when the object is active).
  template <class T>
  T* AddComponent();
  /// Adds a component of a registered type (scene loading uses this).
  Component* AddComponentOfType(const TypeInfo& info);
  /// The first component of type T (or a subtype) on this object, or nullptr.
  template <class T>
  T* GetComponent() const;
  /// Every component of type T on this object.
  template <class T>
  void GetComponents(std::vector<T*>& out) const;
  /// The first T on this object or below it, depth first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  /// Every T on this object and below it; inactive objects only when asked.
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  /// The first T on this object or an ancestor.
  template <class T>
  T* GetComponentInParent() const;

  /// All components of this object, in the order they were added.
  const std::vector<Component*>& Components() const { return components_; }
  /// True once Destroy was called on it (it goes at the end of the frame).
  bool IsDestroying() const { return destroying_; }
  /// True when marked to survive scene loads.
  bool SurvivesSceneLoad() const { return dontDestroyOnLoad_; }
  World& world() const { return *world_; }

 private:
  friend class World;
  friend class Component;
  friend struct WorldImpl;
  friend class SceneLoader;
  friend class Transform;
  template <class T>
  friend class ComponentPool;
  GameObject() = default;

  /// Recomputes the hierarchy's active state after a reparent.
  void OnParentChanged();
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const;

  World* world_ = nullptr;
  Transform transform_;
  std::vector<Component*> components_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroying_ = false;
  bool dontDestroyOnLoad_ = false;
  bool loading_ = false;  // created by a scene load that has not been committed yet
  size_t worldIndex_ = 0;  // position in the world's object list
};

template <class T>
T* GameObject::AddComponent() {
  return static_cast<T*>(AddComponentOfType(TypeInfoOf<T>()));
}

template <class T>
T* GameObject::GetComponent() const {
  for (Component* c : components_)
    if (T* t = dynamic_cast<T*>(c); t && !c->IsDestroying()) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponents(std::vector<T*>& out) const {
  for (Component* c : components_)
    if (T* t = dynamic_cast<T*>(c); t && !c->IsDestroying()) out.push_back(t);
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  GetComponents(out);
  for (Transform* child : transform_.Children()) child->gameObject().CollectInChildren(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform_.Children())
    if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  CollectInChildren(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->Parent())
    if (T* c = t->gameObject().GetComponent<T>()) return c;
  return nullptr;
}
