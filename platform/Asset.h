#pragma once
// Named assets that scene files reference by name (audio clips, sprites, materials...).

#include <string>

/// Base of every named asset; concrete kinds declare a static AssetKind.
class Asset {
 public:
  virtual ~Asset() = default;
  /// The name under which scene files reference the asset.
  std::string name;
};

/// A spawnable object description (a template file); copies are made with World::Instantiate.
class Template {
 public:
  virtual ~Template() = default;
  /// The template's file name, relative to the assets folder.
  virtual const std::string& Name() const = 0;
};
