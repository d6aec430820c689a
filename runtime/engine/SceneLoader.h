#pragma once
// Reads scene and template files (JSON) into the world, all or nothing.
//
// A scene file:   {"assets": {"<Kind>": [{"name": "...", <fields>}...]}, "objects": [<object>...]}
// A template file: one <object>.
// An <object>:    {"name": "...", "tag": "...", "layer": 0-31, "active": true,
//                  "position": [x,y,z], "rotation": [x,y,z] (Euler degrees), "scale": [x,y,z],
//                  "persistent": false (survives scene loads), "template": "file.json",
//                  "components": [{"type": "<Type>", "enabled": true, <field>: <value>...}],
//                  "children": [<object>...]}
// References: an object or transform by "name" or "Parent/Child" path (within the file first,
// then among live objects); a component by {"object": "...", "component": "<Type>"} or just
// the object's name; a template by file name; an asset by name. null leaves a reference empty.

#include <string>
#include <string_view>
#include <vector>

#include "platform/World.h"

class SceneLoader {
 public:
  explicit SceneLoader(World& world) : world_(world) {}
  /// Loads a scene file's objects; throws SceneLoadError naming file, object and field.
  std::vector<GameObject*> LoadFile(const std::string& path);
  std::vector<GameObject*> LoadText(std::string_view json, const std::string& fileName);
  /// A template by file name, loaded, checked by a trial copy and cached.
  const Template& GetTemplate(const std::string& name);
  /// A live copy of a template at a placement (or under parent with its own local placement).
  GameObject* Instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent);

 private:
  std::string ResolvePath(const std::string& path) const;
  World& world_;
};
