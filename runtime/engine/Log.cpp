#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <memory>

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
  static LogState s;
  return s;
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

void Log::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  if (s.consoleEnabled.load(std::memory_order_relaxed)) s.console->log(ToSpd(level), "{}", message);
  std::lock_guard lock(s.capturesMutex);
  if (s.captures.empty()) return;
  std::string text(message);
  for (LogCapture* c : s.captures) c->Add(level, text);
}

void LogConfig::SetConsoleEnabled(bool enabled) { State().consoleEnabled = enabled; }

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
