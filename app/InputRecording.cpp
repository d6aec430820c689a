/*
 * Records a run's input as text, one JSON object per line, and loads it back for a replay.
 * RecordingInput sits between the game and another input source: Poll passes the inner source's
 * events on and appends them to the file with their frame number. The first line is a header with
 * the options and version of the run, written before any event. LoadRecording checks the header,
 * then feeds the event lines to a ScriptedInput, and Differences tells how the recorded run's
 * setup departs from the present one.
 */
#include "app/InputRecording.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/HeadlessSession.h"
#include "platform/Log.h"

#ifndef CITYGAME_VERSION
// Builds without a version all record this same text, so Differences cannot tell them apart.
#define CITYGAME_VERSION "unknown"
#endif

namespace {
// In the order of InputEvent::Kind: ToJson indexes this by the enum's value and LoadRecording
// casts the index back, so a new kind needs its name at the matching place.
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

// The ordered type writes the fields as listed here; a plain json object would sort them by name.
nlohmann::ordered_json HeaderJson(const RecordingHeader& h) {
  return {{"recording", 1},  {"version", h.version},   {"seed", h.seed},         {"seconds", h.seconds},
          {"frameTime", h.frameTime}, {"graphics", h.graphics}, {"remote", h.remote}, {"store", h.store}};
}

// The header from line 1, or why it is not one.
std::string ReadHeader(const nlohmann::json& j, RecordingHeader& h) {
  // A line that is not JSON arrives as a discarded value, which is no object, so it ends here too.
  if (!j.is_object() || !j.contains("recording"))
    return "no header line (the seed, options and version that made it): recorded by an older game, or not a "
           "recording";
  if (j["recording"] != 1) return "a recording of another format";
  // Checks the type before converting, so get does not throw on a wrong one. An empty result means
  // the field was read.
  auto field = [&](const char* name, auto& out, auto check) -> std::string {
    auto it = j.find(name);
    if (it == j.end() || !check(*it)) return fmt::format("the header's {} is missing or of the wrong kind", name);
    out = it->template get<std::decay_t<decltype(out)>>();
    return {};
  };
  auto isString = [](const nlohmann::json& v) { return v.is_string(); };
  auto isNumber = [](const nlohmann::json& v) { return v.is_number(); };
  std::string e;
  // The chain stops at the first field that fails, and e keeps that field's message. A negative
  // seed fails, as it does not parse as unsigned.
  if ((e = field("version", h.version, isString)).empty() &&
      (e = field("seed", h.seed, [](const nlohmann::json& v) { return v.is_number_unsigned(); })).empty() &&
      (e = field("seconds", h.seconds, isNumber)).empty() && (e = field("frameTime", h.frameTime, isNumber)).empty() &&
      (e = field("graphics", h.graphics, [](const nlohmann::json& v) { return v.is_number_integer(); })).empty() &&
      (e = field("remote", h.remote, isString)).empty())
    e = field("store", h.store, isString);
  return e;
}
}  // namespace

RecordingHeader::RecordingHeader() : version(CITYGAME_VERSION) {}

RecordingHeader RecordingHeader::For(const SessionOptions& o) {
  RecordingHeader h;
  h.seed = o.seed;
  h.seconds = o.seconds;
  h.frameTime = o.frameTime;
  h.graphics = o.graphics;
  // The prefix keeps a local file distinct from an address. The store is not filled in here, and
  // Differences skips it while either side is empty.
  h.remote = !o.remoteFile.empty() ? "file:" + o.remoteFile : o.remote;
  return h;
}

std::string RecordingHeader::Differences(const RecordingHeader& now) const {
  std::string out;
  // Compares the printed forms, so seconds that agree to the six digits of {:g} count as equal.
  auto differ = [&](const char* what, const std::string& then, const std::string& current) {
    if (then == current) return;
    if (!out.empty()) out += "; ";
    out += fmt::format("{} {}, this run {}", what, then, current);
  };
  auto shown = [](const std::string& s) { return s.empty() ? std::string("(the shipped one)") : Quoted(s); };
  differ("version", version, now.version);
  differ("seed", std::to_string(seed), std::to_string(now.seed));
  differ("seconds", fmt::format("{:g}", seconds), fmt::format("{:g}", now.seconds));
  // Compared as numbers first; the default format prints enough digits to show even a tiny
  // difference.
  if (frameTime != now.frameTime) differ("frame time", fmt::format("{}", frameTime), fmt::format("{}", now.frameTime));
  differ("graphics", std::to_string(graphics), std::to_string(now.graphics));
  differ("remote document", shown(remote), shown(now.remote));
  if (!store.empty() && !now.store.empty() && store != now.store) {
    if (!out.empty()) out += "; ";
    out += "the save store holds other values than the recorded run started with";
  }
  return out;
}

RecordingInput::RecordingInput(InputSource& inner, const std::string& path, const RecordingHeader& header)
    : inner_(inner), path_(path) {
  // An existing file at this path is emptied. If the open fails the constructor throws, so the
  // destructor does not run and there is no descriptor to close.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) throw std::runtime_error(fmt::format("{}: cannot be written ({})", path, std::strerror(errno)));
  Write(HeaderJson(header).dump() + '\n');
}

RecordingInput::~RecordingInput() {
  // Closing can report a write error that came late. After a failed Write the loss is already
  // logged, so it is not reported twice.
  if (fd_ >= 0 && ::close(fd_) != 0 && !failed_)
    Log::Error("Recording {} could not be written ({}); it does not hold the whole run", Quoted(path_),
               std::strerror(errno));
}

void RecordingInput::Write(const std::string& text) {
  // After one failure nothing more is written, so the file has no gap with later events behind it.
  if (failed_) return;
  size_t done = 0;
  while (done < text.size()) {
    // A write may take just part of the text: if 60 of 100 bytes go out, the next round sends the
    // remaining 40. An interrupted call is simply repeated.
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      Log::Error("Recording {} could not be written ({}); the run goes on, but the recording does not hold it",
                 Quoted(path_), n < 0 ? std::strerror(errno) : "nothing written");
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void RecordingInput::Poll(long long frame, std::vector<InputEvent>& out) {
  // The vector may already hold events from elsewhere. If it held 2 and the inner source adds 3,
  // indexes 2 to 4 are recorded.
  size_t first = out.size();
  inner_.Poll(frame, out);
  if (out.size() == first) return;
  std::string lines;
  for (size_t i = first; i < out.size(); ++i) lines += ToJson(frame, out[i]).dump() + '\n';
  Write(lines);
}

// Throws std::runtime_error with the path, and the line where there is one. Events of the lines
// before a bad one are already in `into` by then.
RecordingHeader LoadRecording(const std::string& path, ScriptedInput& into) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(fmt::format("{}: cannot be opened", path));
  RecordingHeader header;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Always throws, so the code after a failed check can rely on the value being of the right
    // kind.
    auto fail = [&](const std::string& why) { throw std::runtime_error(fmt::format("{}:{}: {}", path, number, why)); };
    if (number == 1) {
      if (std::string why = ReadHeader(nlohmann::json::parse(line, nullptr, false), header); !why.empty()) fail(why);
      continue;
    }
    // Blank lines are skipped but still counted, so the numbers in messages match the file.
    if (line.empty()) continue;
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
      // Indexing a missing field yields null, which the array test below rejects.
      const auto& v = j[name];
      auto finite = [](const nlohmann::json& n) { return n.is_number() && std::abs(n.get<double>()) <= 1e9; };
      if (!v.is_array() || v.size() != 2 || !finite(v[0]) || !finite(v[1])) fail("expected two numbers");
      return Vec2{static_cast<float>(v[0].get<double>()), static_cast<float>(v[1].get<double>())};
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
  // Without a line the loop checks no header, and the default one would pass for a recorded one.
  if (number == 0) throw std::runtime_error(fmt::format("{}: empty, not a recording", path));
  return header;
}
