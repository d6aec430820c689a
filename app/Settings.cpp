/*
 * Holds the player's bindings, sensitivities and volumes, and carries them to and from a JSON
 * file. Loading starts from complete defaults and lays over them only the values that pass their
 * checks, so every outcome gives usable settings. When the existing file has to stay as it is,
 * loading clears writable, and saving checks that flag first. Rebinding, by the player or from the
 * file, swaps keys instead of copying them, which keeps them unique. Lookups return pointers into
 * the bindings list, so they hold only until that list is replaced or resized.
 */
#include "app/Settings.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/GamepadButtons.h"
#include "platform/Log.h"
#include "platform/input/Input.h"
#include "runtime/prefs/DataPaths.h"
#include "runtime/prefs/UserFile.h"

namespace {
using json = nlohmann::json;

// Bigger than any settings file of ours: anything larger is not one.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

// Read as a double and range-checked before the conversion, which would be undefined for a
// value out of the target's range.
void ReadNumber(const json& doc, const char* key, float& out, float lo, float hi) {
  // A value out of range is dropped, not clamped: a musicVolume of 1.5 leaves the default 0.8. A
  // boolean or a string is not a number here and is dropped as well.
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number()) return;
  const double v = it->get<double>();
  if (std::isfinite(v) && v >= lo && v <= hi) out = static_cast<float>(v);
}
}  // namespace

std::vector<KeyBinding> Settings::DefaultBindings() {
  // Each row gives the action, label, key, game key, controls it presses, pad button and controls
  // it is shown on. A row has either a game key or controls to press, with 0 as its game key. No
  // key appears twice, and the swap in Rebind relies on that. The -1 only fills the place of the
  // pad button until the loop below sets it.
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
  // Pad defaults are found by action name, so an action renamed above has to be renamed there too.
  for (KeyBinding& b : bindings) b.padButton = DefaultPadButton(b.action);
  return bindings;
}

Settings Settings::Load(const std::filesystem::path& file) {
  Settings s;
  const std::string path = file.string();
  const UserFileText read = ReadUserFile(path, kMaxSettingsBytes);
  // writable stays true here, so the first Save creates the file.
  if (read.status == UserFileText::Missing) return s;
  if (read.status == UserFileText::NotAFile) {
    s.writable = false;
    Log::Warning("Settings file {} is {}, not a settings file; it is left alone and the defaults are used "
                 "(changes will not be saved)",
                 Quoted(path), DescribeKind(read.kind));
    return s;
  }
  if (read.status == UserFileText::Failed) {
    // A failed read says nothing about the contents, which may be good. With saving left on, the
    // defaults would replace them.
    s.writable = false;
    Log::Warning("Settings file {} cannot be read ({}); the defaults are used (changes will not be saved)", Quoted(path),
                 read.error);
    return s;
  }
  // Text that was not read in full becomes a discarded value, the same result the parser gives for
  // bad syntax, so one branch handles both. Valid JSON such as [1] is turned away there too,
  // because it is not an object.
  json doc = read.status == UserFileText::Ok ? json::parse(read.text, nullptr, /*allow_exceptions=*/false)
                                             : json(json::value_t::discarded);
  if (doc.is_discarded() || !doc.is_object()) {
    const std::string why = read.status == UserFileText::TooBig ? read.error : "not a JSON object";
    std::string error;
    const std::string aside = SetAsideUserFile(path, ".damaged-", error);
    // Once the file has been moved away its path is free, so writable stays true and the next Save
    // starts a new file. If the move fails, saving is turned off so that the damaged file is not
    // overwritten.
    if (aside.empty()) {
      s.writable = false;
      Log::Warning("Settings file {} is damaged ({}) and could not be set aside ({}); the defaults are used and the "
                   "file is left as it is (changes will not be saved)",
                   Quoted(path), why, error);
    } else {
      Log::Warning("Settings file {} is damaged ({}); set aside as {}; using the defaults", Quoted(path), why,
                   Quoted(aside));
    }
    return s;
  }
  ReadNumber(doc, "mouseSensitivity", s.mouseSensitivity, 0.05f, 10.0f);
  ReadNumber(doc, "stickSensitivity", s.stickSensitivity, 0.05f, 10.0f);
  if (auto it = doc.find("invertY"); it != doc.end() && it->is_boolean()) s.invertY = it->get<bool>();
  ReadNumber(doc, "masterVolume", s.masterVolume, 0.0f, 1.0f);
  ReadNumber(doc, "effectsVolume", s.effectsVolume, 0.0f, 1.0f);
  ReadNumber(doc, "musicVolume", s.musicVolume, 0.0f, 1.0f);
  if (auto it = doc.find("bindings"); it != doc.end() && it->is_object())
    for (auto b = it->begin(); b != it->end(); ++b) {
      if (!b.value().is_string()) continue;
      int key = KeyFromName(b.value().get<std::string>());
      // Entries go through Rebind on top of the defaults, so a partial file still leaves the keys
      // unique: with only jump set to F, getInOut takes Space. In a file that names no key twice,
      // a later entry cannot take a key that an earlier one assigned.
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
  if (!writable) return false;
  json doc;
  doc["mouseSensitivity"] = mouseSensitivity;
  doc["stickSensitivity"] = stickSensitivity;
  doc["invertY"] = invertY;
  doc["masterVolume"] = masterVolume;
  doc["effectsVolume"] = effectsVolume;
  doc["musicVolume"] = musicVolume;
  json keys = json::object();
  for (const KeyBinding& b : bindings) keys[b.action] = KeyName(b.key);
  doc["bindings"] = keys;
  json pad = json::object();
  // An action without a pad button is left out, and loading starts such an action from its default
  // button.
  for (const KeyBinding& b : bindings)
    if (b.padButton != PadButton::None) pad[b.action] = PadButtonName(b.padButton);
  doc["padBindings"] = pad;
  // WriteUserFile returns an error text, and an empty one means success.
  if (std::string error = WriteUserFile(file.string(), doc.dump(2) + "\n"); !error.empty()) {
    Log::Warning("Cannot write the settings file {}: {}", Quoted(file.string()), error);
    return false;
  }
  return true;
}

std::filesystem::path Settings::FileFor(const std::string& storePath) {
  return PlaceUserFile(storePath, UserConfigFolder(), "settings.json", "Settings file");
}

KeyBinding* Settings::Find(std::string_view action) {
  for (KeyBinding& b : bindings)
    if (b.action == action) return &b;
  return nullptr;
}

// The cast is sound because the other overload changes nothing, and the result is handed out as
// const again.
const KeyBinding* Settings::Find(std::string_view action) const { return const_cast<Settings*>(this)->Find(action); }

// Answers for controls the action presses and for those that merely stand for it: "OpenMap" finds
// map through buttons, "Tornado" finds ropeTornado through shownOn.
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
  // The other action must get b's old key before b->key is overwritten. With jump on Space and
  // fire on LeftControl, giving jump LeftControl moves fire to Space. Giving an action the key it
  // already has changes nothing.
  for (KeyBinding& other : bindings)
    if (&other != b && other.key == key) other.key = b->key;
  b->key = key;
}

void Settings::RebindPad(std::string_view action, int button) {
  KeyBinding* b = Find(action);
  // Negative values are refused, so this cannot clear a button. An action can still end up without
  // one, when its button goes to an action that had none.
  if (!b || button < 0 || button >= PadButton::Count) return;
  for (KeyBinding& other : bindings)
    if (&other != b && other.padButton == button) other.padButton = b->padButton;
  b->padButton = button;
}

const KeyBinding* Settings::ForPadButton(int button) const {
  // Without the test for None, a lookup of no button would match the first action that has no pad
  // button.
  for (const KeyBinding& b : bindings)
    if (button != PadButton::None && b.padButton == button) return &b;
  return nullptr;
}

int Settings::GameKeyFor(int key) const {
  // With jump moved from Space to an unbound J, J gives Space, and Space itself gives 0, so the
  // old key no longer jumps. A key that is neither bound nor a game key passes through unchanged.
  // An action that presses controls gives 0 here.
  if (const KeyBinding* b = ForKey(key)) return b->gameKey;
  for (const KeyBinding& b : bindings)
    if (b.gameKey == key) return 0;
  return key;
}
