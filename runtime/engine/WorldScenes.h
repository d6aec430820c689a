#pragma once
// The world's scenes and templates: registered scenes, the active and the requested one,
// loaded templates and the component types files may name. Its code (loading, committing a
// load, instantiating) is WorldScenes.cpp; reading the files is SceneLoader's.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Handle.h"
#include "platform/World.h"
#include "runtime/engine/TemplateImpl.h"

class GameObject;
class Transform;
class Component;

/// A reference read from a file, resolved once the file's (or the copy's) objects exist.
struct PendingRef {
  std::string where;                // "object 'X': component 'Y': field 'z'" for errors
  std::string_view target;          // object name or path, in the parsed file
  std::string_view componentType;   // for component references: the type expected
  std::string_view component;       // the type a reference names, or empty (any that fits)
  Ref<GameObject>* objectSlot = nullptr;
  Ref<Transform>* transformSlot = nullptr;
  std::function<bool(Component*)> assign;  // for component references
};

/// The lists one load or copy works in. The world keeps them (one set per nesting level), so
/// that spawning from a template reuses their storage.
struct LoadLists {
  std::vector<GameObject*> created;
  std::vector<PendingRef> refs;  // the first refCount are the load's; the rest keep their buffers
  size_t refCount = 0;
  std::string objectPath;
};

struct WorldScenes {
  std::map<int, std::variant<std::string, SceneBuilder>> scenes;
  int pendingScene = -1;
  int activeScene = -1;
  std::map<std::string, std::unique_ptr<TemplateImpl>, std::less<>> templates;
  std::vector<std::string> templatesLoading;  // guards against templates that contain themselves
  std::map<std::string, const TypeInfo*, std::less<>> componentTypes;
  std::deque<LoadLists> loadLists;  // a deque: an outer load's lists stay put while a nested one is added
  size_t loadDepth = 0;
};
