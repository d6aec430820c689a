#pragma once
// The engine log at debug, information, warning and error level (the console shows debug
// lines only when asked to).

#include <fmt/format.h>

#include <string>
#include <string_view>

/// `text` in double quotes, with quotes, backslashes and control characters escaped: how text
/// from outside (addresses, paths, ids, names from a document) goes into a log line, so that
/// one event stays one line whatever it holds.
std::string Quoted(std::string_view text);

/// `text` with its control characters escaped (no quotes added): a one-line error that names
/// what the user typed stays one line.
std::string EscapeControls(std::string_view text);

enum class LogLevel { Debug, Info, Warning, Error };

struct Log {
  /// Writes one line at a level (control characters in it are escaped: one event, one line).
  static void Write(LogLevel level, std::string_view message);
  static void Debug(std::string_view m) { Write(LogLevel::Debug, m); }
  static void Info(std::string_view m) { Write(LogLevel::Info, m); }
  static void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
  static void Error(std::string_view m) { Write(LogLevel::Error, m); }
  template <class... A>
  static void Debug(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...)); }
  template <class... A>
  static void Info(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...)); }
  template <class... A>
  static void Warning(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...)); }
  template <class... A>
  static void Error(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }
};
