#pragma once
// SDL's one owner. Every part that needs SDL (the window's video, the sound's audio) holds a
// SdlSubsystem for as long as it uses it; SDL itself is shut down (SDL_Quit) only when the last
// one goes, so closing the window never stops the sound.

#include <cstdint>
#include <string>

class SdlSubsystem {
 public:
  /// Starts the subsystem (SDL_INIT_VIDEO, SDL_INIT_AUDIO, ...); Ok() says whether it did.
  explicit SdlSubsystem(uint32_t flags);
  /// Stops the subsystem; the last holder of any subsystem shuts SDL down.
  ~SdlSubsystem();
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;

  bool Ok() const { return ok_; }
  /// SDL's reason when it could not start ("" when it did).
  const std::string& Error() const { return error_; }

  /// Subsystems held now, across the process (tests).
  static int Holders();

 private:
  uint32_t flags_;
  bool ok_ = false;
  std::string error_;
};
