#pragma once
// The world's assets: the folder files are read from, the kinds of asset a scene may
// declare, and the registered assets by kind and name. Its code is WorldAssets.cpp.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Asset.h"
#include "platform/World.h"

struct WorldAssets {
  std::string assetsFolder = "assets";
  struct AssetKind {
    std::function<std::unique_ptr<Asset>()> make;
    const TypeInfo* info;
    void* (*cast)(Asset*);
  };
  std::map<std::string, AssetKind, std::less<>> assetKinds;
  std::map<std::string, std::map<std::string, std::unique_ptr<Asset>, std::less<>>, std::less<>> assets;
};
