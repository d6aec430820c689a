#include "runtime/sdl/SdlSubsystem.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace {
std::mutex gMutex;
int gHolders = 0;
}  // namespace

SdlSubsystem::SdlSubsystem(uint32_t flags) : flags_(flags) {
  std::lock_guard lock(gMutex);
  ok_ = SDL_InitSubSystem(flags_) == 0;
  if (!ok_) {
    error_ = SDL_GetError();
    if (gHolders == 0) SDL_Quit();  // a failed start may leave SDL half open
    return;
  }
  ++gHolders;
}

SdlSubsystem::~SdlSubsystem() {
  if (!ok_) return;
  std::lock_guard lock(gMutex);
  SDL_QuitSubSystem(flags_);
  // The last one out also closes what SDL keeps besides its subsystems (its bus connection).
  if (--gHolders == 0) SDL_Quit();
}

int SdlSubsystem::Holders() {
  std::lock_guard lock(gMutex);
  return gHolders;
}
