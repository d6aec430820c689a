#include "app/KeyNames.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_stdinc.h>

#include "platform/input/Input.h"

namespace {

struct KeyPair {
  int code;
  SDL_Keycode sdl;
};
// The keys whose input kit code differs from SDL's (the rest are the same number).
constexpr KeyPair kMoved[] = {
    {KeyCode::UpArrow, SDLK_UP},         {KeyCode::DownArrow, SDLK_DOWN},     {KeyCode::LeftArrow, SDLK_LEFT},
    {KeyCode::RightArrow, SDLK_RIGHT},   {KeyCode::LeftShift, SDLK_LSHIFT},   {KeyCode::RightShift, SDLK_RSHIFT},
    {KeyCode::LeftControl, SDLK_LCTRL},  {KeyCode::RightControl, SDLK_RCTRL},
};

struct OldName {
  const char* name;
  int code;
};
// Names the settings file used before SDL's names.
constexpr OldName kOldNames[] = {
    {"LeftShift", KeyCode::LeftShift},     {"RightShift", KeyCode::RightShift},
    {"LeftControl", KeyCode::LeftControl}, {"RightControl", KeyCode::RightControl},
};

// A layout's letter whose Unicode code point is one of the kit's codes above 255 (Lithuanian
// keyboards have U+0105) moves out of their way.
constexpr int kUnicodeAside = 0x20000000;

}  // namespace

int KeyCodeFromSdl(int sdlKey) {
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return sdlKey;
  if (sdlKey == SDLK_KP_ENTER) return KeyCode::Return;
  for (const KeyPair& k : kMoved)
    if (k.sdl == sdlKey) return k.code;
  if (sdlKey >= KeyCode::UpArrow && sdlKey <= KeyCode::RightControl) return sdlKey + kUnicodeAside;
  return sdlKey;
}

int SdlKeyFromCode(int keyCode) {
  for (const KeyPair& k : kMoved)
    if (k.code == keyCode) return k.sdl;
  if (keyCode >= KeyCode::UpArrow + kUnicodeAside && keyCode <= KeyCode::RightControl + kUnicodeAside)
    return keyCode - kUnicodeAside;
  return keyCode;
}

std::string KeyName(int keyCode) {
  const char* name = SDL_GetKeyName(SdlKeyFromCode(keyCode));
  if (name && *name) return name;
  return "Key" + std::to_string(keyCode);
}

int KeyFromName(std::string_view name) {
  for (const OldName& k : kOldNames)
    if (name == k.name) return k.code;
  if (name.size() > 3 && name.size() < 9 && name.starts_with("Key") &&
      name.find_first_not_of("0123456789", 3) == std::string_view::npos) {
    // Before SDL's names an unnamed key was stored by number; only the kit's own codes exist.
    int v = 0;
    for (char c : name.substr(3)) v = v * 10 + (c - '0');
    return v > 0 && v < 1024 ? v : 0;
  }
  if (name.empty()) return 0;
  const std::string text(name);
  SDL_Keycode sdl = SDL_GetKeyFromName(text.c_str());
  // Named keys go through the keyboard's map, which is empty until SDL's video starts: look
  // the name up among the default keys instead (characters first, then every scancode).
  for (int c = 1; sdl == SDLK_UNKNOWN && c < 128; ++c)
    if (SDL_strcasecmp(SDL_GetKeyName(c), text.c_str()) == 0) sdl = c;
  for (int sc = 1; sdl == SDLK_UNKNOWN && sc < SDL_NUM_SCANCODES; ++sc) {
    const SDL_Keycode k = SDL_SCANCODE_TO_KEYCODE(static_cast<SDL_Scancode>(sc));
    if (SDL_strcasecmp(SDL_GetKeyName(k), text.c_str()) == 0) sdl = k;
  }
  return sdl == SDLK_UNKNOWN ? 0 : KeyCodeFromSdl(sdl);
}
