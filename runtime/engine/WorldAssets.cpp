// Assets: the folder files are read from, the kinds a scene may declare, assets by kind and name.
#include "runtime/engine/WorldImpl.h"

void World::SetAssetsFolder(std::string folder) { impl_->assetsFolder = std::move(folder); }
const std::string& World::AssetsFolder() const { return impl_->assetsFolder; }

Asset* World::AddAsset(std::string_view kind, std::unique_ptr<Asset> asset) {
  auto& byName = impl_->assets[std::string(kind)];
  auto it = byName.find(asset->name);
  if (it != byName.end()) return it->second.get();  // assets are immutable once registered
  Asset* raw = asset.get();
  byName.emplace(asset->name, std::move(asset));
  return raw;
}

Asset* World::FindAsset(std::string_view kind, std::string_view name) const {
  auto k = impl_->assets.find(kind);
  if (k == impl_->assets.end()) return nullptr;
  auto it = k->second.find(name);
  return it == k->second.end() ? nullptr : it->second.get();
}

void World::RegisterAssetKind(std::string kind, std::function<std::unique_ptr<Asset>()> make, const TypeInfo& info,
                              void* (*cast)(Asset*)) {
  impl_->assetKinds[std::move(kind)] = {std::move(make), &info, cast};
}
