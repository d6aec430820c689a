#pragma once
// Built navigation meshes by the hash of their input: a few in memory, and optionally every
// one as a file in a cache folder, so loading the same scene again skips the build.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "runtime/navigation/NavMeshBuilder.h"

/// A 64-bit hash over 32-bit words (not cryptographic; a cache key and a file check).
class Hash64 {
 public:
  explicit Hash64(uint64_t seed = 0x9e3779b97f4a7c15ull) : h_(seed) {}
  void Add32(uint32_t word);
  void AddFloat(float value);
  void Add64(uint64_t value);
  void AddBytes(const void* data, size_t size);
  uint64_t Value() const;

 private:
  uint64_t h_;
};

class NavMeshCache {
 public:
  enum class Source { None, Memory, Disk };

  /// Entries kept in memory (least recently used goes first).
  void SetMemoryCapacity(size_t entries);
  /// Folder for cache files; empty turns the disk cache off.
  void SetFolder(std::string folder) { folder_ = std::move(folder); }
  const std::string& Folder() const { return folder_; }

  /// The mesh built from input with this hash if it is among the memory entries.
  std::shared_ptr<const BuiltNavMesh> FindInMemory(uint64_t hash);
  /// The mesh built from input with this hash, from memory or else from disk.
  std::shared_ptr<const BuiltNavMesh> Find(uint64_t hash, Source& from);
  /// Keeps a freshly built mesh in memory and writes it to the folder.
  void Store(const std::shared_ptr<const BuiltNavMesh>& mesh);
  void ClearMemory() { memory_.clear(); }
  size_t MemoryEntries() const { return memory_.size(); }

  /// The cache file of a hash.
  std::string PathFor(uint64_t hash) const;

  // The file half alone, safe on a worker thread (it touches neither the memory entries nor
  // the log): what went wrong is handed back instead.
  /// The mesh in the cache folder for this hash, or nullptr (`problem` says why when a file
  /// was there but unusable).
  std::shared_ptr<const BuiltNavMesh> ReadFile(uint64_t hash, std::string& problem) const;
  /// Writes the mesh's file through a temporary of its own, renamed into place, so that
  /// processes sharing the folder never read half a file; "" or what went wrong.
  std::string WriteFile(const BuiltNavMesh& mesh) const;
  /// Keeps a mesh among the memory entries.
  void Remember(const std::shared_ptr<const BuiltNavMesh>& mesh);

 private:

  std::list<std::shared_ptr<const BuiltNavMesh>> memory_;  // most recent first
  size_t capacity_ = 4;
  std::string folder_;
};
