#include "app/Settings.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/GamepadButtons.h"
#include "platform/Log.h"
#include "platform/input/Input.h"

namespace {
using json = nlohmann::json;

template <class T>
void ReadNumber(const json& doc, const char* key, T& out, T lo, T hi) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number()) return;
  T v = it->get<T>();
  if (v >= lo && v <= hi) out = v;
}
}  // namespace

std::vector<KeyBinding> Settings::DefaultBindings() {
  std::vector<KeyBinding> bindings = {
      {"forward", "Walk forward", KeyCode::W, KeyCode::W, {}},
      {"back", "Walk back", KeyCode::S, KeyCode::S, {}},
      {"left", "Walk left", KeyCode::A, KeyCode::A, {}},
      {"right", "Walk right", KeyCode::D, KeyCode::D, {}},
      {"run", "Run", KeyCode::LeftShift, KeyCode::LeftShift, {}},
      {"jump", "Jump", KeyCode::Space, KeyCode::Space, {}, -1, {"Jump"}},
      {"fire", "Fire", KeyCode::LeftControl, KeyCode::LeftControl, {}, -1, {"Fire"}},
      {"getInOut", "Get in / out", KeyCode::F, KeyCode::F, {}, -1, {"EnterVehicle", "ExitVehicle"}},
      {"ropeTornado", "Rope and tornado", KeyCode::T, KeyCode::T, {}, -1, {"Rope", "Tornado"}},
      {"weaponsPanel", "Weapons panel", KeyCode::V, KeyCode::V, {}, -1, {"Weapons"}},
      {"nextWeapon", "Next weapon", KeyCode::Q, 0, {"NextWeapon"}},
      {"pause", "Pause", KeyCode::Escape, 0, {"ResumeGame", "Pause"}},
      {"map", "Map", KeyCode::M, 0, {"CloseMap", "OpenMap"}},
      {"zoomIn", "Zoom the map in", '=', 0, {"ZoomIn"}},
      {"zoomOut", "Zoom the map out", '-', 0, {"ZoomOut"}},
      {"sideMission", "Side mission", KeyCode::N, 0, {"SideMission"}},
      {"unarm", "Unarm", KeyCode::U, 0, {"Unarm"}},
      {"equipPistol", "Pistol", KeyCode::Digit1, 0, {"EquipPistol"}},
      {"equipRifle", "Rifle", KeyCode::Digit2, 0, {"EquipRifle"}},
      {"equipSniper", "Sniper", KeyCode::Digit3, 0, {"EquipSniper"}},
      {"equipShotgun", "Shotgun", KeyCode::Digit4, 0, {"EquipShotgun"}},
      {"removeWeapons", "Put weapons away", KeyCode::Digit5, 0, {"RemoveWeapons"}},
      {"houseAd", "House ad", KeyCode::H, 0, {"HouseAdIcon"}},
  };
  for (KeyBinding& b : bindings) b.padButton = DefaultPadButton(b.action);
  return bindings;
}

Settings Settings::Load(const std::filesystem::path& file) {
  Settings s;
  std::ifstream in(file);
  if (!in) return s;
  json doc = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    in.close();
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::filesystem::path aside = file;
    aside += ".damaged-" + std::to_string(stamp.count());
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    Log::Warning("Settings file {} is damaged; set aside as {}; using the defaults", file.string(), aside.string());
    return s;
  }
  ReadNumber(doc, "mouseSensitivity", s.mouseSensitivity, 0.05f, 10.0f);
  if (auto it = doc.find("invertY"); it != doc.end() && it->is_boolean()) s.invertY = it->get<bool>();
  if (auto it = doc.find("windowMode"); it != doc.end() && it->is_string())
    s.windowMode = it->get<std::string>() == "fullscreen" ? WindowMode::Fullscreen : WindowMode::Windowed;
  ReadNumber(doc, "width", s.width, 64, 16384);
  ReadNumber(doc, "height", s.height, 64, 16384);
  ReadNumber(doc, "masterVolume", s.masterVolume, 0.0f, 1.0f);
  ReadNumber(doc, "effectsVolume", s.effectsVolume, 0.0f, 1.0f);
  ReadNumber(doc, "musicVolume", s.musicVolume, 0.0f, 1.0f);
  if (auto it = doc.find("bindings"); it != doc.end() && it->is_object())
    for (auto b = it->begin(); b != it->end(); ++b) {
      if (!b.value().is_string()) continue;
      int key = KeyFromName(b.value().get<std::string>());
      if (key && s.Find(b.key())) s.Rebind(b.key(), key);
    }
  if (auto it = doc.find("padBindings"); it != doc.end() && it->is_object())
    for (auto b = it->begin(); b != it->end(); ++b) {
      if (!b.value().is_string()) continue;
      const int button = PadButtonFromName(b.value().get<std::string>());
      if (button != PadButton::None && s.Find(b.key())) s.RebindPad(b.key(), button);
    }
  return s;
}

bool Settings::Save(const std::filesystem::path& file) const {
  json doc;
  doc["mouseSensitivity"] = mouseSensitivity;
  doc["invertY"] = invertY;
  doc["windowMode"] = windowMode == WindowMode::Fullscreen ? "fullscreen" : "windowed";
  doc["width"] = width;
  doc["height"] = height;
  doc["masterVolume"] = masterVolume;
  doc["effectsVolume"] = effectsVolume;
  doc["musicVolume"] = musicVolume;
  json keys = json::object();
  for (const KeyBinding& b : bindings) keys[b.action] = KeyName(b.key);
  doc["bindings"] = keys;
  json pad = json::object();
  for (const KeyBinding& b : bindings)
    if (b.padButton != PadButton::None) pad[b.action] = PadButtonName(b.padButton);
  doc["padBindings"] = pad;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path temp = file;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << doc.dump(2) << "\n";
    if (!out) {
      Log::Warning("Cannot write the settings file {}", temp.string());
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) Log::Warning("Cannot replace the settings file {}: {}", file.string(), ec.message());
  return !ec;
}

KeyBinding* Settings::Find(std::string_view action) {
  for (KeyBinding& b : bindings)
    if (b.action == action) return &b;
  return nullptr;
}

const KeyBinding* Settings::Find(std::string_view action) const { return const_cast<Settings*>(this)->Find(action); }

const KeyBinding* Settings::ShownOn(std::string_view control) const {
  for (const KeyBinding& b : bindings) {
    if (std::find(b.buttons.begin(), b.buttons.end(), control) != b.buttons.end()) return &b;
    if (std::find(b.shownOn.begin(), b.shownOn.end(), control) != b.shownOn.end()) return &b;
  }
  return nullptr;
}

const KeyBinding* Settings::ForKey(int key) const {
  for (const KeyBinding& b : bindings)
    if (b.key == key) return &b;
  return nullptr;
}

void Settings::Rebind(std::string_view action, int key) {
  KeyBinding* b = Find(action);
  if (!b || key == 0) return;
  for (KeyBinding& other : bindings)
    if (&other != b && other.key == key) other.key = b->key;
  b->key = key;
}

void Settings::RebindPad(std::string_view action, int button) {
  KeyBinding* b = Find(action);
  if (!b || button < 0 || button >= PadButton::Count) return;
  for (KeyBinding& other : bindings)
    if (&other != b && other.padButton == button) other.padButton = b->padButton;
  b->padButton = button;
}

const KeyBinding* Settings::ForPadButton(int button) const {
  for (const KeyBinding& b : bindings)
    if (button != PadButton::None && b.padButton == button) return &b;
  return nullptr;
}

int Settings::GameKeyFor(int key) const {
  if (const KeyBinding* b = ForKey(key)) return b->gameKey;
  for (const KeyBinding& b : bindings)
    if (b.gameKey == key) return 0;
  return key;
}
