#include "app/InputRecording.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {
constexpr std::array<const char*, 6> kKinds = {"KeyDown", "KeyUp", "PointerDown", "PointerUp", "PointerMove", "ButtonPress"};

nlohmann::json ToJson(long long frame, const InputEvent& e) {
  nlohmann::json j;
  j["frame"] = frame;
  j["kind"] = kKinds[static_cast<size_t>(e.kind)];
  switch (e.kind) {
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp: j["key"] = e.key; break;
    case InputEvent::Kind::PointerDown: j["at"] = {e.position.x, e.position.y}; break;
    case InputEvent::Kind::PointerMove: j["by"] = {e.delta.x, e.delta.y}; break;
    case InputEvent::Kind::ButtonPress: j["button"] = e.button; break;
    case InputEvent::Kind::PointerUp: break;
  }
  return j;
}
}  // namespace

RecordingInput::RecordingInput(InputSource& inner, const std::string& path) : inner_(inner), file_(path) {
  if (!file_) throw std::runtime_error(fmt::format("{}: cannot be written", path));
}

void RecordingInput::Poll(long long frame, std::vector<InputEvent>& out) {
  size_t first = out.size();
  inner_.Poll(frame, out);
  for (size_t i = first; i < out.size(); ++i) file_ << ToJson(frame, out[i]).dump() << '\n';
  if (out.size() > first) file_.flush();
}

void LoadRecording(const std::string& path, ScriptedInput& into) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(fmt::format("{}: cannot be opened", path));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    auto fail = [&](const char* why) { throw std::runtime_error(fmt::format("{}:{}: {}", path, number, why)); };
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("frame") || !j["frame"].is_number_integer() || !j.contains("kind") ||
        !j["kind"].is_string())
      fail("expected {\"frame\": <integer>, \"kind\": <name>, ...}");
    auto kind = j["kind"].get<std::string>();
    size_t k = 0;
    while (k < kKinds.size() && kind != kKinds[k]) ++k;
    if (k == kKinds.size()) fail("unknown event kind");
    InputEvent e;
    e.kind = static_cast<InputEvent::Kind>(k);
    auto vec2 = [&](const char* name) {
      const auto& v = j[name];
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) fail("expected two numbers");
      return Vec2{v[0].get<float>(), v[1].get<float>()};
    };
    switch (e.kind) {
      case InputEvent::Kind::KeyDown:
      case InputEvent::Kind::KeyUp:
        if (!j.contains("key") || !j["key"].is_number_integer()) fail("expected an integer key");
        e.key = j["key"].get<int>();
        break;
      case InputEvent::Kind::PointerDown: e.position = vec2("at"); break;
      case InputEvent::Kind::PointerMove: e.delta = vec2("by"); break;
      case InputEvent::Kind::ButtonPress:
        if (!j.contains("button") || !j["button"].is_string()) fail("expected a button name");
        e.button = j["button"].get<std::string>();
        break;
      case InputEvent::Kind::PointerUp: break;
    }
    into.Add(j["frame"].get<long long>(), std::move(e));
  }
}
