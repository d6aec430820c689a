#pragma once
// The world's scenes and templates: registered scenes, the active and the requested one,
// loaded templates and the component types files may name. Its code (loading, committing a
// load, instantiating) is WorldScenes.cpp; reading the files is SceneLoader's.

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/World.h"
#include "runtime/engine/TemplateImpl.h"

struct WorldScenes {
  std::map<int, std::variant<std::string, SceneBuilder>> scenes;
  int pendingScene = -1;
  int activeScene = -1;
  std::map<std::string, std::unique_ptr<TemplateImpl>, std::less<>> templates;
  std::vector<std::string> templatesLoading;  // guards against templates that contain themselves
  std::map<std::string, const TypeInfo*, std::less<>> componentTypes;
};
