/*
 * Sends each message to a coloured stderr console and to every registered LogCapture, with control
 * characters turned into visible escapes so that a message stays on one line. The shared state is
 * built on first use; an atomic flag switches the console and a mutex guards the list of captures.
 * A capture registers itself when constructed, unregisters when destroyed, and guards its entries
 * with its own lock. Write takes the list's lock first and then each capture's in turn, an order
 * to keep.
 */
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "runtime/LogCapture.h"

namespace {
struct LogState {
  std::shared_ptr<spdlog::logger> console;
  std::atomic<bool> consoleEnabled{true};
  std::mutex capturesMutex;
  std::vector<LogCapture*> captures;

  LogState() {
    console = std::make_shared<spdlog::logger>("game", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    console->set_pattern("[%l] %v");
    console->set_level(spdlog::level::info);
  }
};

LogState& State() {
  // A local static is built on first use, and by one thread only, so even a message logged during
  // static initialisation finds it ready.
  static LogState s;
  return s;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // Two hex digits, high half first: byte 27 comes out as the four characters \x1b.
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// The unsigned type matters: as negative signed chars, UTF-8 bytes from 0x80 up would compare
// below 0x20 and be escaped.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A C1 control in UTF-8 (U+0080 to U+009F: C2 80 to C2 9F) is read as an escape by some terminals.
bool IsC1At(std::string_view text, size_t i) {
  // The length is checked before the second byte is read, so a lone C2 at the end of the text does
  // not match.
  return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

// The message as one line: control characters escaped (a tab stays a tab unless `tabs`).
std::string OneLine(std::string_view message, bool tabs = false) {
  std::string out;
  out.reserve(message.size());
  for (size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    if (IsC1At(message, i)) {
      AppendEscaped(out, c);
      // The index moves past the second byte here, so the pair is written once: C2 85 becomes
      // \xc2\x85.
      AppendEscaped(out, static_cast<unsigned char>(message[++i]));
    } else if (IsControl(c) && (tabs || c != '\t')) {
      AppendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Must apply the same tests as OneLine without `tabs`; Write relies on it to pass ordinary
// messages through without a copy.
bool NeedsEscaping(std::string_view message) {
  for (size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    if ((IsControl(c) && c != '\t') || IsC1At(message, i)) return true;
  }
  return false;
}

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}
}  // namespace

std::string EscapeControls(std::string_view text) { return OneLine(text, /*tabs=*/true); }

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Escaping the backslash too keeps the result unambiguous: a typed backslash and n come out as
    // \\n, a real newline as \n.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsC1At(text, i)) {
      AppendEscaped(out, c);
      AppendEscaped(out, static_cast<unsigned char>(text[++i]));
    } else if (IsControl(c)) {
      AppendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void Log::Write(LogLevel level, std::string_view raw) {
  // Whatever a message carries, it cannot forge a line of its own.
  std::string escaped;
  std::string_view message = raw;
  // The view may point into `escaped`, so that string is declared outside the branch and lives to
  // the end of the function.
  if (NeedsEscaping(raw)) message = escaped = OneLine(raw);
  LogState& s = State();
  // Passed as an argument, not as the format, so braces in a message are printed as they stand.
  if (s.consoleEnabled.load(std::memory_order_relaxed)) s.console->log(ToSpd(level), "{}", message);
  // Held during delivery, so a capture being destroyed waits in its destructor until Add has
  // returned.
  std::lock_guard lock(s.capturesMutex);
  if (s.captures.empty()) return;
  std::string text(message);
  for (LogCapture* c : s.captures) c->Add(level, text);
}

void LogConfig::SetConsoleEnabled(bool enabled) { State().consoleEnabled = enabled; }

// Filters the console only: captures still receive messages below this level.
void LogConfig::SetConsoleLevel(LogLevel level) { State().console->set_level(ToSpd(level)); }

LogCapture::LogCapture() {
  std::lock_guard lock(State().capturesMutex);
  State().captures.push_back(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(State().capturesMutex);
  auto& v = State().captures;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void LogCapture::Add(LogLevel level, const std::string& message) {
  std::lock_guard lock(mutex_);
  entries_.push_back({level, message});
}

// Returns a copy, so the caller can walk it while other threads go on logging.
std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

size_t LogCapture::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<LogEntry> LogCapture::EntriesSince(size_t first) const {
  std::lock_guard lock(mutex_);
  // A start at or past the end gives nothing, as can happen after Clear. With a Size of 5 kept
  // from earlier and 7 entries now, the last 2 are returned.
  if (first >= entries_.size()) return {};
  return {entries_.begin() + static_cast<long>(first), entries_.end()};
}

std::vector<std::string> LogCapture::Messages(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (e.level == level) out.push_back(e.message);
  return out;
}

// The whole text must match, in the escaped form that Write stored, not just a part of it.
bool LogCapture::Contains(LogLevel level, const std::string& message) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.level == level && e.message == message; });
}

size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.level == level; }));
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}
