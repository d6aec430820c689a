#include <fmt/format.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/Handle.h"

Object::Object() { handleIndex_ = HandleTable::Acquire(this, handleGeneration_); }

Object::~Object() { HandleTable::Release(handleIndex_); }

uint32_t HandleTable::Acquire(Object* object, uint32_t& generation) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
    // Room to free every slot, so that destroying an object never allocates.
    if (free_.capacity() < slots_.capacity()) free_.reserve(slots_.capacity());
  }
  slots_[index].object = object;
  generation = slots_[index].generation;
  ++live_;
  return index;
}

void HandleTable::Release(uint32_t index) {
  Slot& s = slots_[index];
  s.object = nullptr;
  // Generation 0 is never handed out, so a default handle can never match a slot.
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(index);
  --live_;
}

void ThrowEmptyHandle(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  throw EmptyHandleError(fmt::format("empty or destroyed {} handle dereferenced", status == 0 ? name.get() : type.name()));
}
