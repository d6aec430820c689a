/*
 * Starts the document's download and turns the text values it holds into something usable. Numbers
 * fall back to 0 when malformed, and a package id must pass a character check before it becomes
 * part of a store link. The functions keep no state, so they can be called in any order.
 */
#include "monetisation/RemoteDocument.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "monetisation/MonetisationSettings.h"
#include "platform/Application.h"
#include "platform/Log.h"

std::shared_ptr<HttpRequest> RequestRemoteDocument(const std::string& sceneUrl) {
  if (!sceneUrl.empty()) return Http::GetText(sceneUrl);
  std::string url = MonetisationSettings::DocumentUrl();
  // Only the setting may name a local file (the shipped offline document).
  const bool isFile = url.rfind("file://", 0) == 0;
  return Http::GetText(std::move(url), HttpOptions{.allowFile = isFile});
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

int ParseRemoteInt(std::string_view value) {
  while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  // from_chars would take a second sign; digits only from here.
  if (value.empty() || value.front() < '0' || value.front() > '9') return 0;
  // 64 bits hold 2147483648, the magnitude of the lowest 32-bit value, which would overflow an int
  // before the sign is applied.
  int64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), magnitude);
  // Digits too many for 64 bits set ec; trailing characters, as in "12abc", leave end short of the
  // text's end.
  if (ec != std::errc() || end != value.data() + value.size()) return 0;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int>(signedValue);
}

bool IsPlainPackageId(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    // Explicit ranges keep the test independent of the locale.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void OpenStorePage(std::string_view id, std::string_view who) {
  if (!IsPlainPackageId(id)) {
    Log::Warning("{}: the package id is not a plain package name; no store page is opened", who);
    return;
  }
  Application::OpenURL(Application::StoreWebPage(id));
}
